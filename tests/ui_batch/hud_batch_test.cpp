// The HUD batch under a real window: its begin checks, flush rules, restore of
// GL state and lifecycle, with the draw count read from its statistics.

#include <glad/gl.h>

#include <cmath>

#include <regex>
#include <string>
#include <vector>

#include "infra/draw/hud_batch_stream.h"
#include "infra/render/assets/assets.h"
#include "infra/ui/hud/hud_driver.h"
#include "raylib_core/raymath.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;

using HudBatchLifecycle = UiTest;
using HudBatchShader = UiTest;
using HudBatchPrimitives = UiTest;

int Query(GLenum name) {
    // v keeps its 0 if GL rejects the name, since a failed query writes nothing.
    int v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// The image lives in CPU memory and is freed after the upload; the texture belongs to the caller,
// who must unload it while its window is open.
Texture SolidTexture(Color c, int w = 4, int h = 4) {
    Image image = GenImageColor(w, h, c);
    Texture t = LoadTextureFromImage(image);
    UnloadImage(image);
    return t;
}

TEST_F(HudBatchLifecycle, BeginRefusesUnsuitableGlState) {
    BeginDrawing();
    ASSERT_TRUE(ui::BeginHudBatch());
    EXPECT_FALSE(ui::BeginHudBatch()) << "begins do not nest";
    EXPECT_FALSE(ui::BeginCharacterPreviewBatch());
    EXPECT_TRUE(ui::IsHudBatchActive());
    ui::EndHudBatch();
    EXPECT_FALSE(ui::IsHudBatchActive());

    // Each block sets one unsuitable state, expects a refusal and puts the state back before the
    // next, so a refusal has a single cause. Left in place, a state would make the blocks after it
    // pass for the wrong reason.
    BeginScissorMode(10, 10, 50, 50);
    EXPECT_FALSE(ui::BeginHudBatch());
    EXPECT_FALSE(ui::BeginWorldSpriteBatch());
    EXPECT_TRUE(ui::BeginCharacterPreviewBatch()) << "a preview may sit in a scissored panel";
    ui::EndHudBatch();
    EndScissorMode();

    rlPushMatrix();
    rlTranslatef(5.0f, 0.0f, 0.0f);
    EXPECT_FALSE(ui::BeginHudBatch()) << "a pushed transform";
    rlPopMatrix();

    BeginBlendMode(BLEND_ADDITIVE);
    EXPECT_FALSE(ui::BeginHudBatch()) << "additive blending";
    EndBlendMode();

    rlEnableDepthTest();
    EXPECT_FALSE(ui::BeginHudBatch()) << "depth test";
    rlDisableDepthTest();

    rlDisableColorBlend();
    EXPECT_FALSE(ui::BeginHudBatch()) << "blending off";
    rlEnableColorBlend();

    Shader custom = LoadShaderFromMemory(nullptr, "#version 330\nout vec4 finalColor;\nvoid main() { finalColor = vec4(1.0); }\n");
    // raylib hands back its default program when a shader fails to compile; enabling that would
    // not be a custom program, and the check below would test nothing.
    ASSERT_NE(custom.id, rlGetShaderIdDefault());
    rlEnableShader(custom.id);
    EXPECT_FALSE(ui::BeginHudBatch()) << "a custom program is current";
    rlDisableShader();
    UnloadShader(custom);

    EXPECT_TRUE(ui::BeginHudBatch()) << "the default state again";
    ui::EndHudBatch();
    EndDrawing();
}

TEST_F(HudBatchLifecycle, AnEmptyBatchDrawsNothingAndRestoresEveryBinding) {
    BeginDrawing();
    ASSERT_TRUE(ui::PrepareHudBatch());
    Texture a = SolidTexture(RED), b = SolidTexture(BLUE);
    unsigned int vao = rlLoadVertexArray();
    unsigned int vbo = rlLoadVertexBuffer(nullptr, 64, false);
    // Against bindings of zero, a batch that just unbinds everything would pass for one that
    // restores, so real objects are bound. Units 0 and 1 hold different textures and unit 3 is
    // active, so a mix-up of units shows too.
    rlEnableVertexArray(vao);
    rlEnableVertexBuffer(vbo);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, a.id);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, b.id);
    glActiveTexture(GL_TEXTURE3);
    const uint64_t draws = Draws();
    ASSERT_TRUE(ui::BeginHudBatch());
    ui::EndHudBatch();
    EXPECT_EQ(Draws(), draws);
    EXPECT_EQ(Query(GL_ACTIVE_TEXTURE), (int)GL_TEXTURE3);
    EXPECT_EQ(Query(GL_VERTEX_ARRAY_BINDING), (int)vao);
    EXPECT_EQ(Query(GL_ARRAY_BUFFER_BINDING), (int)vbo);
    EXPECT_EQ(Query(GL_CURRENT_PROGRAM), 0);

    // A batch that drew on units 0 and 1 puts their textures back.
    ASSERT_TRUE(ui::BeginHudBatch());
    Texture c = SolidTexture(GREEN), d = SolidTexture(WHITE);
    ui::DrawHudTexture(c, Rectangle{0, 0, 4, 4}, Rectangle{0, 0, 8, 8}, WHITE);
    ui::DrawHudTexture(d, Rectangle{0, 0, 4, 4}, Rectangle{8, 0, 8, 8}, WHITE);
    ui::EndHudBatch();
    EXPECT_EQ(Draws(), draws + 1);
    // The active unit has to be checked before the lines below switch it: GL reports a texture
    // binding for the active unit alone, so each unit is selected in turn.
    EXPECT_EQ(Query(GL_ACTIVE_TEXTURE), (int)GL_TEXTURE3);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(Query(GL_TEXTURE_BINDING_2D), (int)a.id);
    glActiveTexture(GL_TEXTURE1);
    EXPECT_EQ(Query(GL_TEXTURE_BINDING_2D), (int)b.id);
    EXPECT_EQ(Query(GL_VERTEX_ARRAY_BINDING), (int)vao);
    EXPECT_EQ(Query(GL_ARRAY_BUFFER_BINDING), (int)vbo);
    glActiveTexture(GL_TEXTURE0);
    rlDisableVertexArray();
    rlUnloadVertexBuffer(vbo);
    rlUnloadVertexArray(vao);
    EndDrawing();
    for (Texture t : {a, b, c, d}) UnloadTexture(t);
}

TEST_F(HudBatchLifecycle, PrepareOnceReleaseResetsAndTheNextBeginInitialisesAgain) {
    BeginDrawing();
    ASSERT_TRUE(ui::PrepareHudBatch());
    const ui::HudBatchStats prepared = ui::GetHudBatchStats();
    // Room for 4,096 quads: 4,096 x 4 vertices x 36 bytes = 589,824, plus 4,096 x 6 indices x 2
    // bytes = 49,152, together 638,976 or 0x9C000. A change to the vertex layout or the quad limit
    // changes this number.
    EXPECT_EQ(prepared.gpuBytes, 0x9C000u);
    EXPECT_GE(prepared.cpuBytes, 0x9C000u);
    // Ready already: true at once, without a begin that the scissor would refuse.
    BeginScissorMode(0, 0, 10, 10);
    EXPECT_TRUE(ui::PrepareHudBatch());
    EXPECT_FALSE(ui::IsHudBatchActive());
    EndScissorMode();

    ASSERT_TRUE(ui::BeginHudBatch());
    ui::DrawHudRectangle(Rectangle{10, 10, 20, 20}, RED);
    // Released in the middle of a batch with a quad queued: the batch is no longer active and its
    // counters read 0. No end follows, and the next begin has to work without another prepare.
    ui::ReleaseHudBatch();
    EXPECT_FALSE(ui::IsHudBatchActive());
    const ui::HudBatchStats released = ui::GetHudBatchStats();
    EXPECT_EQ(released.gpuBytes, 0u);
    EXPECT_EQ(released.draws, 0u);
    EXPECT_EQ(released.bytesUploaded, 0u);

    ASSERT_TRUE(ui::BeginHudBatch());
    ui::DrawHudRectangle(Rectangle{40, 10, 20, 20}, GREEN);
    Image shot = Capture();  // before the end: nothing of the batch drawn yet
    EXPECT_TRUE(ColorNear(PixelAt(shot, 50, 20), BLACK));
    UnloadImage(shot);
    ui::EndHudBatch();
    EXPECT_EQ(ui::GetHudBatchStats().draws, 1u);
    // One quad: four vertices of 36 bytes and six indices of two, 144 + 12 = 156 bytes. The red
    // quad is not in the count, which started again at the release.
    EXPECT_EQ(ui::GetHudBatchStats().bytesUploaded, 4u * 36u + 6u * 2u);
    shot = Capture();
    EndDrawing();
    EXPECT_TRUE(ColorNear(PixelAt(shot, 50, 20), GREEN));
    UnloadImage(shot);
}

TEST_F(HudBatchLifecycle, ReleaseAfterTheWindowClosedResetsWithoutTouchingGl) {
    BeginDrawing();
    ASSERT_TRUE(ui::PrepareHudBatch());
    ASSERT_TRUE(ui::IsUiSurfaceShaderReady());
    EndDrawing();
    CloseWindow();
    // CloseWindow has destroyed the GL context, so object ids still held name nothing. The three
    // releases must forget them without a GL call; ids kept into the next window could name its
    // objects instead.
    ui::ReleaseHudBatch();
    ui::UnloadBoxShader();
    ui::UnloadSdfShader();
    EXPECT_EQ(ui::GetHudBatchStats().gpuBytes, 0u);
    InitWindow(kWidth, kHeight, "again");
    ASSERT_TRUE(IsWindowReady());
    // A failed ASSERT inside a lambda returns from the lambda alone, so the test goes on to the
    // checks after it. The lambda must return void for that macro to compile.
    Image shot = Frame([] {
        ASSERT_TRUE(ui::BeginHudBatch()) << "the new window's batch initialises anew";
        ui::DrawHudRectangle(Rectangle{10, 10, 20, 20}, RED);
        ui::EndHudBatch();
    });
    EXPECT_TRUE(ColorNear(PixelAt(shot, 20, 20), RED));
    EXPECT_TRUE(ui::IsUiSurfaceShaderReady());
    UnloadImage(shot);
}

TEST_F(HudBatchLifecycle, FullListsTexturesAndBoxesEachAddOneFlush) {
    BeginDrawing();
    ASSERT_TRUE(ui::BeginHudBatch());
    uint64_t before = Draws();
    // 4,096 quads make 16,384 vertices, within reach of a two-byte index. Reaching the limit does
    // not flush; the quad that no longer fits does, before it is added, so the list then holds its
    // four vertices alone.
    for (int i = 0; i < 4096; i++) ui::DrawHudRectangle(Rectangle{(float)(i % 64), 0, 1, 1}, RED);
    EXPECT_EQ(Draws(), before) << "4,096 quads fill the lists exactly";
    ui::DrawHudRectangle(Rectangle{0, 0, 1, 1}, RED);
    EXPECT_EQ(Draws(), before + 1) << "the 4,097th flushes the first 4,096";
    EXPECT_EQ(ui::batch::TheStream().vertices.size(), 4u);
    ui::EndHudBatch();

    Texture textures[17];
    for (int i = 0; i < 17; i++) textures[i] = SolidTexture(Color{(unsigned char)(i * 15), 0, 0, 255});
    ASSERT_TRUE(ui::BeginHudBatch());
    before = Draws();
    // One draw can sample 16 textures. The 17th distinct one flushes the quads queued so far and
    // starts a new slot table, so the total is two draws: one for the first 16, one at the end for
    // the last.
    for (int i = 0; i < 16; i++) ui::DrawHudTexture(textures[i], Rectangle{0, 0, 4, 4}, Rectangle{(float)i * 4, 0, 4, 4}, WHITE);
    EXPECT_EQ(Draws(), before);
    ui::DrawHudTexture(textures[16], Rectangle{0, 0, 4, 4}, Rectangle{64, 0, 4, 4}, WHITE);
    EXPECT_EQ(Draws(), before + 1);
    EXPECT_EQ(ui::batch::TheStream().vertices[0].slot, 0.0f) << "the 17th lands in slot 0";
    ui::EndHudBatch();
    EXPECT_EQ(Draws(), before + 2);

    ui::Modifier box;
    box.fill = BLUE;
    box.fillEnd = BLUE;
    ASSERT_TRUE(ui::BeginHudBatch());
    before = Draws();
    for (int i = 0; i < 16; i++) ASSERT_TRUE(ui::TryHudBatchSurface(Rectangle{(float)i * 10, 100, 8, 8}, box));
    EXPECT_EQ(Draws(), before);
    // The flush must come before the quad is queued: its vertices carry the index of its box, and
    // index 0 is right only in the new, emptied table. Queued first, it would go out in a draw
    // whose 16 boxes are already taken.
    ASSERT_TRUE(ui::TryHudBatchSurface(Rectangle{0, 120, 8, 8}, box));
    EXPECT_EQ(Draws(), before + 1) << "a 17th box flushes before its quad";
    EXPECT_EQ(ui::batch::TheStream().vertices.size(), 4u);
    EXPECT_EQ(ui::batch::TheStream().vertices[0].box, 0.0f);
    ui::EndHudBatch();
    EndDrawing();
    for (Texture t : textures) UnloadTexture(t);
}

TEST_F(HudBatchShader, AssembledFragmentCompilesWithFixedSamplerIndices) {
    const std::string fragment = ui::detail::HudFragment();
    // GLSL 3.30 accepts only constant indices into an array of samplers, so the shader must choose
    // through comparisons with fixed slot numbers. The next line looks for one such branch,
    // spelled without spaces as generated.
    EXPECT_FALSE(std::regex_search(fragment, std::regex(R"(images\[\s*[A-Za-z_])"))) << "no variable sampler index";
    EXPECT_NE(fragment.find("if(slot==14)return texture(images[14],uv,lodBias);"), std::string::npos);
    EXPECT_NE(fragment.find("void paintBox()"), std::string::npos);
    EXPECT_NE(fragment.find("#define u_borderColorLeft box4"), std::string::npos);
    EXPECT_EQ(fragment.find("void main()"), fragment.rfind("void main()")) << "one entry point";
    BeginDrawing();
    EXPECT_TRUE(ui::PrepareHudBatch());
    EndDrawing();
}

TEST_F(HudBatchPrimitives, WorldSpritesFollowThePushedTransformAsRaylibDoes) {
    Texture t = SolidTexture(WHITE);
    // The same calls run with and without a batch. Without one the drawing functions go through
    // raylib, which makes the plain picture the reference; EndHudBatch is called all the same,
    // with nothing begun.
    auto draw = [&](bool batched) {
        return Frame([&] {
            if (batched) {
                ASSERT_TRUE(ui::BeginWorldSpriteBatch());
            }
            rlPushMatrix();
            rlTranslatef(100.0f, 50.0f, 0.0f);
            rlRotatef(30.0f, 0.0f, 0.0f, 1.0f);
            ui::DrawBatchTexturePro(t, Rectangle{0, 0, 4, 4}, Rectangle{10, 10, 60, 30}, Vector2{0, 0}, 0.0f, YELLOW);
            // The transform is gone before the batch ends, so the batch must have applied it to
            // the corners as the sprite was added. Taken at the flush instead, the sprite would
            // come out untransformed.
            rlPopMatrix();
            ui::EndHudBatch();
        });
    };
    Image plain = draw(false), batched = draw(true);
    // Turned back by 30 degrees, the offset (40, 40) from the translated origin is about (54.6,
    // 14.6), inside the sprite's 10 to 70 by 10 to 40. Without this check two blank pictures would
    // compare equal.
    EXPECT_TRUE(ColorNear(PixelAt(plain, 140, 90), YELLOW)) << "the reference lands where it should";
    EXPECT_TRUE(SameRegion(plain, batched, Rectangle{60, 20, 140, 140}, 2));
    UnloadImage(plain);
    UnloadImage(batched);
    UnloadTexture(t);
}

TEST_F(HudBatchPrimitives, MirroredAndRotatedSpritesMatchRaylib) {
    // Two texels, red then blue. raylib samples a new texture by nearest texel, so the halves meet
    // in a hard edge and the probes well inside each half read pure colours.
    Image split = GenImageColor(2, 1, RED);
    ImageDrawPixel(&split, 1, 0, BLUE);
    Texture t = LoadTextureFromImage(split);
    UnloadImage(split);
    auto draw = [&](bool batched) {
        return Frame([&] {
            if (batched) {
                ASSERT_TRUE(ui::BeginHudBatch());
            }
            ui::DrawBatchTexturePro(t, Rectangle{0, 0, -2, 1}, Rectangle{20, 20, 40, 20}, Vector2{0, 0}, 0.0f, WHITE);
            ui::DrawBatchTexturePro(t, Rectangle{0, 0, 2, 1}, Rectangle{150, 100, 40, 20}, Vector2{0, 0}, 90.0f, WHITE);
            ui::EndHudBatch();
        });
    };
    Image plain = draw(false), batched = draw(true);
    for (const Image* shot : {&plain, &batched}) {
        EXPECT_TRUE(ColorNear(PixelAt(*shot, 25, 30), BLUE)) << "mirrored: the right texel on the left";
        EXPECT_TRUE(ColorNear(PixelAt(*shot, 55, 30), RED));
        // Turned a quarter about (150, 100): the sprite runs down from there, to the left.
        EXPECT_TRUE(ColorNear(PixelAt(*shot, 140, 105), RED));
        EXPECT_TRUE(ColorNear(PixelAt(*shot, 140, 135), BLUE));
        EXPECT_TRUE(ColorNear(PixelAt(*shot, 160, 110), BLACK));
    }
    UnloadImage(plain);
    UnloadImage(batched);
    UnloadTexture(t);
}

TEST_F(HudBatchPrimitives, RoundedRectanglesAndSectorsDrawAsRaylibDoes) {
    auto draw = [&](bool batched) {
        return Frame([&] {
            if (batched) {
                ASSERT_TRUE(ui::BeginHudBatch());
            }
            ui::DrawBatchRoundedRectangle(Rectangle{10, 10, 120, 70}, 0.6f, 7, ORANGE);
            ui::DrawBatchRoundedRectangle(Rectangle{150, 10, 80, 40}, 1.0f, 4, SKYBLUE);
            ui::DrawBatchCircleSector(Vector2{80, 160}, 50.0f, 20.0f, 250.0f, 9, GREEN);
            ui::DrawHudCircle(Vector2{230, 170}, 40.0f, PURPLE);
            ui::DrawBatchLine(Vector2{150, 80}, Vector2{300, 120}, 6.0f, WHITE);
            // A shape the batch cannot take ends it and leaves the drawing to raylib; the
            // comparison would then set raylib against itself. An active batch with 0 draws shows
            // that all the shapes are still queued.
            if (batched) {
                EXPECT_TRUE(ui::IsHudBatchActive());
                EXPECT_EQ(Draws(), 0u);
            }
            ui::EndHudBatch();
        });
    };
    Image plain = draw(false), batched = draw(true);
    EXPECT_TRUE(SameRegion(plain, batched, Rectangle{0, 0, 320, 240}));
    EXPECT_EQ(Draws(), 1u);
    UnloadImage(plain);
    UnloadImage(batched);
}

TEST_F(HudBatchPrimitives, ShapesOutsideTheirSegmentRangeEndTheBatch) {
    // Values just inside and just outside each range: a sector takes 4 to 256 segments, a rounded
    // rectangle 4 to 64. Outside, the call ends the batch, so every case needs a begin of its own
    // and the closing EndHudBatch may find no batch.
    const struct {
        int segments;
        bool sector;
        bool keepsBatch;
    } cases[] = {{3, true, false}, {4, true, true}, {256, true, true}, {257, true, false},
                 {3, false, false}, {4, false, true}, {64, false, true}, {65, false, false}};
    BeginDrawing();
    for (const auto& c : cases) {
        ASSERT_TRUE(ui::BeginHudBatch());
        if (c.sector) ui::DrawBatchCircleSector(Vector2{50, 50}, 20.0f, 0.0f, 180.0f, c.segments, RED);
        else ui::DrawBatchRoundedRectangle(Rectangle{10, 10, 50, 30}, 0.5f, c.segments, RED);
        EXPECT_EQ(ui::IsHudBatchActive(), c.keepsBatch) << c.segments << (c.sector ? " sector" : " rounded");
        ui::EndHudBatch();
    }
    EndDrawing();
}

TEST_F(HudBatchPrimitives, TextFallsBackAndSharpnessSplitsDraws) {
    const Font font = GetFontDefault();
    ASSERT_NE(font.texture.id, 0u);
    BeginDrawing();
    EXPECT_FALSE(ui::TryHudBatchText(font, "x", Vector2{}, 10, 1, WHITE, false, 0.6f)) << "no batch";
    ASSERT_TRUE(ui::BeginHudBatch());
    // An empty string counts as handled: true, no vertices, and the batch goes on. A line break or
    // more than 1,024 characters is refused and also ends the batch, so the caller must begin
    // again before adding more.
    EXPECT_TRUE(ui::TryHudBatchText(font, "", Vector2{}, 10, 1, WHITE, false, 0.6f));
    EXPECT_TRUE(ui::batch::TheStream().vertices.empty());
    EXPECT_FALSE(ui::TryHudBatchText(font, "deux\nlignes", Vector2{}, 10, 1, WHITE, false, 0.6f));
    EXPECT_FALSE(ui::IsHudBatchActive());
    ASSERT_TRUE(ui::BeginHudBatch());
    const std::string long1025(1025, 'a'), long1024(1024, 'a');
    EXPECT_TRUE(ui::TryHudBatchText(font, long1024.c_str(), Vector2{}, 10, 1, WHITE, false, 0.6f));
    EXPECT_FALSE(ui::TryHudBatchText(font, long1025.c_str(), Vector2{}, 10, 1, WHITE, false, 0.6f));
    EXPECT_FALSE(ui::IsHudBatchActive());

    uint64_t before = Draws();
    ASSERT_TRUE(ui::BeginHudBatch());
    EXPECT_TRUE(ui::TryHudBatchText(font, "Un", Vector2{10, 10}, 20, 1, WHITE, true, 0.6f));
    EXPECT_TRUE(ui::TryHudBatchText(font, "Deux", Vector2{10, 40}, 20, 1, WHITE, true, 0.6f));
    ui::EndHudBatch();
    EXPECT_EQ(Draws(), before + 1) << "one sharpness, one draw";
    before = Draws();
    ASSERT_TRUE(ui::BeginHudBatch());
    EXPECT_TRUE(ui::TryHudBatchText(font, "Un", Vector2{10, 10}, 20, 1, WHITE, true, 0.6f));
    // Font and texture are the same as before, so the sharpness alone forces the second draw: it
    // holds for a whole draw, not for a vertex.
    EXPECT_TRUE(ui::TryHudBatchText(font, "Deux", Vector2{10, 40}, 20, 1, WHITE, true, 0.3f));
    ui::EndHudBatch();
    EXPECT_EQ(Draws(), before + 2);
    EndDrawing();
}

TEST_F(HudBatchPrimitives, SurfacesQualifyOrEndTheBatch) {
    BeginDrawing();
    ui::Modifier m;
    m.fill = m.fillEnd = RED;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = WHITE;
    m.borderWidths = {2, 2, 2, 2};
    // Half the smaller side of a 40 by 20 surface is 10: 50 is cut to 10, 3 stays, and -1 and NaN
    // both become 0. Ordered comparisons with NaN are false, so a clamp has to be written to catch
    // it.
    m.radii = {50, 3, -1, NAN};
    EXPECT_FALSE(ui::TryHudBatchSurface(Rectangle{10, 10, 40, 20}, m)) << "no batch";
    ASSERT_TRUE(ui::BeginHudBatch());
    ASSERT_TRUE(ui::TryHudBatchSurface(Rectangle{10, 10, 40, 20}, m));
    // Float 2 is the width, 4 to 7 are the radii and 16 is the red of the border. The pointer
    // stays good for the next batch, which fills the same array from the first box again; the
    // check under the camera reads it there.
    const float* box = ui::batch::TheStream().boxParameters;
    EXPECT_FLOAT_EQ(box[2], 42.0f) << "one pixel of margin each side";
    EXPECT_FLOAT_EQ(box[4], 10.0f) << "radii capped at half the smaller side";
    EXPECT_FLOAT_EQ(box[5], 3.0f);
    EXPECT_FLOAT_EQ(box[6], 0.0f);
    EXPECT_FLOAT_EQ(box[7], 0.0f);
    EXPECT_FLOAT_EQ(box[16], 1.0f) << "box4 is the border colour";
    ui::EndHudBatch();

    // A camera set by BeginMode2D is accepted, unlike the pushed transform that the begin checks
    // refuse. At zoom 2 the margin is half a unit each side, so the width is 40 + 1 = 41 and not
    // 42.
    BeginMode2D(Camera2D{Vector2{}, Vector2{}, 0.0f, 2.0f});
    ASSERT_TRUE(ui::BeginHudBatch());
    ASSERT_TRUE(ui::TryHudBatchSurface(Rectangle{10, 10, 40, 20}, m));
    EXPECT_FLOAT_EQ(box[2], 41.0f) << "a pixel is half a unit under a scale of 2";
    ui::EndHudBatch();
    EndMode2D();

    ui::Modifier shadowed = m;
    shadowed.shadow = BLACK;
    ui::Modifier mixed = m;
    mixed.borderLeft = BLUE;
    ui::Modifier frosted = m;
    frosted.blur = 1.0f;
    // A shadow, sides of different colours and a blur are each refused. Each variant differs from
    // the accepted m in one field, and each refusal ends the batch, hence the begin inside the
    // loop.
    for (const ui::Modifier* refused : {&shadowed, &mixed, &frosted}) {
        ASSERT_TRUE(ui::BeginHudBatch());
        EXPECT_FALSE(ui::TryHudBatchSurface(Rectangle{10, 10, 40, 20}, *refused));
        EXPECT_FALSE(ui::IsHudBatchActive());
    }
    EndDrawing();
}

TEST_F(HudBatchShader, PaintsByKindBoxesAurasReticleAndUnknownKinds) {
    Texture white = SolidTexture(WHITE, 8, 8);
    Image shot = Frame([&] {
        ASSERT_TRUE(ui::BeginCharacterPreviewBatch());
        // A box whose border is set but zero wide shows only its fill.
        ui::Modifier m;
        m.fill = m.fillEnd = Color{0, 0, 200, 255};
        m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = RED;
        ASSERT_TRUE(ui::TryHudBatchSurface(Rectangle{10, 10, 60, 40}, m));
        // Mask only: light in the tint's colour, the body never sampled.
        ASSERT_TRUE(ui::TryBatchAuraMask(white, Rectangle{0, 0, 8, 8}, Rectangle{100, 10, 60, 40}, Vector2{}, 0.0f,
                                         Color{255, 128, 0, 255}, Vector2{}, 0.0f));
        // Each box holds 7 groups of four floats, 28 in all. The mask took the second box, which
        // starts at 28; its group 2 starts 8 further on and w is 3 more: float 39.
        EXPECT_FLOAT_EQ(ui::batch::TheStream().boxParameters[7 * 4 + 8 + 3], 2.0f) << "box2.w of the second box";
        ASSERT_TRUE(ui::TryHudBatchReticle(Vector2{250.0f, 60.5f}));
        // An unknown kind paints as a tinted sprite.
        ui::batch::Vertex corners[4];
        const float xy[4][2] = {{10, 100}, {10, 140}, {70, 140}, {70, 100}};
        for (int i = 0; i < 4; i++) {
            corners[i].x = xy[i][0], corners[i].y = xy[i][1];
            corners[i].r = 0, corners[i].g = 255, corners[i].b = 0, corners[i].a = 255;
        }
        ui::batch::Quad(corners, white.id, 7, 0);
        ui::EndHudBatch();
    });
    EXPECT_TRUE(ColorNear(PixelAt(shot, 40, 30), Color{0, 0, 200, 255}));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 10, 30), Color{0, 0, 200, 255}, 110)) << "the fringe, not red";
    EXPECT_LT(PixelAt(shot, 10, 30).r, 20);
    EXPECT_TRUE(ColorNear(PixelAt(shot, 130, 30), Color{255, 128, 0, 255}, 3));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 40, 120), Color{0, 255, 0, 255}));
    // The reticle's ring at radius 8.65, clear at its centre.
    EXPECT_GT(PixelAt(shot, 250 + 8, 60).g, 200);
    EXPECT_TRUE(ColorNear(PixelAt(shot, 250, 60), BLACK, 4));
    UnloadImage(shot);

    BeginDrawing();
    ASSERT_TRUE(ui::BeginWorldSpriteBatch());
    // Unlike a refused surface or text, a refused mask leaves the batch running: the reticle below
    // is accepted without another begin.
    EXPECT_FALSE(ui::TryBatchAuraMask(white, Rectangle{0, 0, 8, 8}, Rectangle{0, 0, 8, 8}, Vector2{}, 0.0f, WHITE,
                                      Vector2{}, 0.0f))
        << "masks only in previews";
    ASSERT_TRUE(ui::TryHudBatchReticle(Vector2{100, 100}));
    // The vertices are read before the end, while still queued. Corner 0 is the top left and
    // corner 2 the bottom right, each 16 from the centre: 100 - 16 = 84, 100 + 16 = 116.
    const auto& v = ui::batch::TheStream().vertices;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].x, 84.0f);
    EXPECT_FLOAT_EQ(v[0].y, 84.0f);
    EXPECT_FLOAT_EQ(v[2].x, 116.0f);
    EXPECT_FLOAT_EQ(v[2].y, 116.0f);
    ui::EndHudBatch();
    EndDrawing();
    UnloadTexture(white);
}

TEST_F(HudBatchShader, AnEmissiveMaskLightsItsBodySprite) {
    // Left half of the atlas the blue body, right half the mask: lit in its
    // left half, dark in its right.
    Image atlas = GenImageColor(16, 8, BLUE);
    // These image draws replace pixels and do not blend, so the first one really turns the blue to
    // alpha 0 before the second puts the lit half, x 8 to 12, over it.
    ImageDrawRectangle(&atlas, 8, 0, 8, 8, Color{255, 255, 255, 0});
    ImageDrawRectangle(&atlas, 8, 0, 4, 8, WHITE);
    Texture t = LoadTextureFromImage(atlas);
    UnloadImage(atlas);
    ui::SpriteEmission emission;
    // The sprite is drawn from the mask half and finds its body by u x 1 - 0.5: mask u 0.5 to 1
    // gives body u 0 to 0.5, the same range that bodyUv names. With an offset of 0 the mask would
    // be sampled as the body.
    emission.bodyUvScale = Vector2{1.0f, 1.0f};
    emission.bodyUvOffset = Vector2{-0.5f, 0.0f};
    emission.bodyUv = Rectangle{0.0f, 0.0f, 0.5f, 1.0f};
    emission.light = Color{255, 0, 0, 255};
    Image shot = Frame([&] {
        EXPECT_FALSE(ui::TryBatchEmissiveSprite(t, Rectangle{8, 0, 8, 8}, Rectangle{20, 20, 80, 80}, Vector2{}, 0.0f,
                                                WHITE, emission))
            << "no batch";
        ASSERT_TRUE(ui::BeginHudBatch());
        ASSERT_TRUE(ui::TryBatchEmissiveSprite(t, Rectangle{8, 0, 8, 8}, Rectangle{20, 20, 80, 80}, Vector2{}, 0.0f,
                                               WHITE, emission));
        ui::EndHudBatch();
    });
    // Full energy: each channel of the body raised to min(1, light × 1.3 + peak × 0.1) = (1, 0.1, 0.1).
    EXPECT_TRUE(ColorNear(PixelAt(shot, 40, 60), Color{255, 121, 241, 255}, 2));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 80, 60), BLUE));
    UnloadImage(shot);
    UnloadTexture(t);
}

// Every set of paints builds, with one sampler and with all of them.
TEST_F(HudBatchShader, EveryNarrowedProgramBuilds) {
    for (unsigned kinds = 1; kinds <= ui::detail::kAllHudKinds; kinds++) {
        for (int samplers : {1, 7, 16}) {
            const std::string fragment = ui::detail::HudFragment(kinds, samplers);
            EXPECT_EQ(fragment.find("void main()"), fragment.rfind("void main()"));
            Shader shader = LoadShaderFromMemory(ui::detail::HudVertex(), fragment.c_str());
            EXPECT_NE(shader.id, 0u) << "kinds " << kinds << ", " << samplers << " samplers";
            // A failed build gives back raylib's default program, whose id is not 0, so the check
            // above alone would miss it. The default is not this loop's to unload.
            EXPECT_NE(shader.id, rlGetShaderIdDefault()) << "kinds " << kinds << ", " << samplers << " samplers";
            if (shader.id != rlGetShaderIdDefault()) UnloadShader(shader);
        }
    }
}

// A frame of every paint, with a screen-wide sprite over a reticle as the HUD
// draws its vignette and an aura over a large part of a preview: the programs
// narrowed to each draw's paints and slots paint exactly what the full
// program paints, and the wide quads are drawn by programs of their own.
TEST_F(HudBatchShader, NarrowedProgramsPaintWhatTheFullProgramPaints) {
    Image fade = GenImageGradientLinear(64, 64, 45, Color{0, 0, 0, 0}, Color{0, 0, 0, 200});
    Texture vignette = LoadTextureFromImage(fade);
    UnloadImage(fade);
    SetTextureFilter(vignette, TEXTURE_FILTER_BILINEAR);
    Texture white = SolidTexture(WHITE, 8, 8);
    Texture orange = SolidTexture(ORANGE, 8, 8);
    auto draw = [&](bool narrow) {
        // Releasing first empties the batch's state, so each picture is drawn with programs of its
        // own run. The flag is set again after each begin, so that it holds whatever an
        // initialisation in the begin leaves in it.
        ui::ReleaseHudBatch();
        ui::batch::TheStream().narrow = narrow;
        return Frame([&] {
            DrawRectangle(0, 0, 320, 240, Color{40, 90, 160, 255});
            ASSERT_TRUE(ui::BeginHudBatch());
            ui::batch::TheStream().narrow = narrow;
            ASSERT_TRUE(ui::TryHudBatchReticle(Vector2{160.0f, 120.5f}));
            ui::DrawHudTexture(vignette, Rectangle{0, 0, 64, 64}, Rectangle{0, 0, 320, 240}, Color{255, 255, 255, 240});
            ui::Modifier m;
            m.fill = Color{0, 0, 200, 255};
            m.fillEnd = Color{200, 0, 100, 255};
            m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = RED;
            m.borderWidths = {2.0f, 2.0f, 2.0f, 2.0f};
            m.radii = {6.0f, 6.0f, 6.0f, 6.0f};
            ASSERT_TRUE(ui::TryHudBatchSurface(Rectangle{10, 10, 90, 40}, m));
            ASSERT_TRUE(ui::TryHudBatchText(GetFontDefault(), "HUD 42", Vector2{14, 60}, 20.0f, 2.0f, WHITE, true, 0.6f));
            ui::DrawHudTexture(orange, Rectangle{0, 0, 8, 8}, Rectangle{250, 10, 30, 30}, WHITE);
            ui::DrawBatchLine(Vector2{200, 200}, Vector2{300, 220}, 4.0f, GREEN);
            ui::EndHudBatch();
            ASSERT_TRUE(ui::BeginCharacterPreviewBatch());
            ui::batch::TheStream().narrow = narrow;
            ASSERT_TRUE(ui::TryBatchAuraMask(white, Rectangle{0, 0, 8, 8}, Rectangle{10, 10, 300, 220}, Vector2{},
                                             0.0f, Color{255, 128, 0, 255}, Vector2{}, 0.0f));
            ASSERT_TRUE(ui::TryHudBatchReticle(Vector2{40.0f, 200.0f}));
            ui::EndHudBatch();
        });
    };
    // The narrowed run has to come last: the loop below reads the programs left in the stream, and
    // the release at the start of each run has cleared those of the run before.
    Image full = draw(false);
    Image narrowed = draw(true);
    EXPECT_TRUE(SameRegion(full, narrowed, Rectangle{0, 0, 320, 240}));
    int built = 0;
    bool spriteAlone = false, auraAlone = false;
    for (const ui::batch::NarrowProgram& p : ui::batch::TheStream().narrowPrograms) {
        built += p.ready ? 1 : 0;
        spriteAlone = spriteAlone || (p.ready && (p.key & ui::detail::kAllHudKinds) == ui::detail::HudKindBit(0));
        auraAlone = auraAlone || (p.ready && (p.key & ui::detail::kAllHudKinds) == ui::detail::HudKindBit(4));
    }
    EXPECT_EQ(built, 5) << "reticle; vignette; boxes, texts, sprites; aura; reticle";
    EXPECT_TRUE(spriteAlone) << "the vignette drawn by a sprite-only program";
    EXPECT_TRUE(auraAlone) << "the wide aura drawn by an aura-only program";
    UnloadImage(full);
    UnloadImage(narrowed);
    UnloadTexture(vignette);
    UnloadTexture(white);
    UnloadTexture(orange);
}

// The HUD's vignette drawn as the pieces that leave out its clear middle: on
// a checkered backdrop after a reticle, as the HUD draws it, it paints what
// the whole texture paints (within a unit where a piece's corners move the
// interpolated coordinates), in one draw of a sprite-only program. On a
// 1280 x 720 screen the pieces cover a little over half of it, without overlap.
TEST_F(HudBatchShader, TheVignetteInPiecesPaintsWhatTheWholeOnePaints) {
    Image image = infra::render_internal::MakeVignetteImage();
    Texture vignette = LoadTextureFromImage(image);
    UnloadImage(image);
    SetTextureFilter(vignette, TEXTURE_FILTER_BILINEAR);
    const Color tint{255, 255, 255, 240};
    auto draw = [&](bool pieces) {
        ui::ReleaseHudBatch();
        return Frame([&] {
            for (int y = 0; y < 240; y += 20) {
                for (int x = 0; x < 320; x += 20) {
                    DrawRectangle(x, y, 20, 20, (x + y) % 40 == 0 ? Color{200, 180, 60, 255} : Color{30, 90, 170, 255});
                }
            }
            ASSERT_TRUE(ui::BeginHudBatch());
            ASSERT_TRUE(ui::TryHudBatchReticle(Vector2{160.0f, 120.5f}));
            if (pieces) {
                Rectangle sources[ui::detail::kVignettePieces], dests[ui::detail::kVignettePieces];
                const int count = ui::detail::VignettePieces(320, 240, vignette.width, sources, dests);
                ui::DrawHudTexturePieces(vignette, sources, dests, count, tint);
            } else {
                ui::DrawHudTexture(vignette, Rectangle{0, 0, (float)vignette.width, (float)vignette.height},
                                   Rectangle{0, 0, 320, 240}, tint);
            }
            ui::EndHudBatch();
        });
    };
    Image whole = draw(false);
    Image pieces = draw(true);
    EXPECT_TRUE(SameRegion(whole, pieces, Rectangle{0, 0, 320, 240}, 1));
    int differing = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) differing += !ColorNear(PixelAt(whole, x, y), PixelAt(pieces, x, y), 0);
    }
    EXPECT_LT(differing, 320 * 240 / 100);
    // Pixel (2, 2) lies in a tile whose red is 200, so it must fall below 140. Without this check,
    // two runs that both painted no vignette would agree.
    EXPECT_LT(PixelAt(whole, 2, 2).r, 200 * 0.7f) << "the corners are darkened";
    const unsigned mixed = ui::detail::HudKindBit(0) | ui::detail::HudKindBit(ui::batch::kReticle);
    // The stream now holds the programs of the second run, the one in pieces. One with both the
    // sprite and the reticle bit would mean that the pieces, small one by one, were left in the
    // reticle's draw.
    for (const ui::batch::NarrowProgram& p : ui::batch::TheStream().narrowPrograms) {
        EXPECT_NE(p.key & ui::detail::kAllHudKinds, mixed) << "the pieces share the reticle's program";
    }

    Rectangle sources[ui::detail::kVignettePieces], dests[ui::detail::kVignettePieces];
    const int count = ui::detail::VignettePieces(1280, 720, 512, sources, dests);
    ASSERT_GT(count, 24);
    ASSERT_LE(count, ui::detail::kVignettePieces);
    std::vector<int> covered(1280 * 720, 0);
    for (int i = 0; i < count; ++i) {
        EXPECT_NEAR(sources[i].x, dests[i].x / 1280.0f * 512.0f, 1e-3f);
        EXPECT_NEAR(sources[i].height, dests[i].height / 720.0f * 512.0f, 1e-3f);
        for (int y = (int)dests[i].y; y < (int)(dests[i].y + dests[i].height); ++y) {
            for (int x = (int)dests[i].x; x < (int)(dests[i].x + dests[i].width); ++x) ++covered[y * 1280 + x];
        }
    }
    int area = 0, twice = 0;
    // A pixel under two pieces would be darkened twice, so none may count above 1. Of 921,600
    // pixels, more than 460,800 and fewer than 552,960 must be covered.
    for (int c : covered) area += c > 0, twice += c > 1;
    EXPECT_EQ(twice, 0);
    EXPECT_LT(area, 1280 * 720 * 6 / 10);
    EXPECT_GT(area, 1280 * 720 / 2);
    EXPECT_EQ(covered[0], 1);
    EXPECT_EQ(covered[360 * 1280 + 640], 0) << "the middle is left out";
    // The pieces leave out what the generated image holds clear, and no more than that.
    Image generated = infra::render_internal::MakeVignetteImage();
    const int side = generated.width;
    int clear = 0, tinted = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float u = ((x + 0.5f) / side - 0.5f) * 2.0f, v = ((y + 0.5f) / side - 0.5f) * 2.0f;
            const float r = std::sqrt(u * u + v * v);
            const unsigned char alpha = PixelAt(generated, x, y).a;
            // Despite its name, clear counts the texels inside the radius that are not clear, and
            // must end at 0. The second count, 0.01 further out, must find some: a radius too
            // large would cut visible tint away, one too small would keep areas that paint
            // nothing.
            if (r < infra::render_internal::kVignetteClearRadius) clear += alpha != 0;
            if (r < infra::render_internal::kVignetteClearRadius + 0.01f) tinted += alpha != 0;
        }
    }
    EXPECT_EQ(clear, 0) << "texels inside the clear radius with some alpha";
    EXPECT_GT(tinted, 0) << "the clear radius could grow";
    UnloadImage(generated);
    UnloadImage(whole);
    UnloadImage(pieces);
    UnloadTexture(vignette);
}

TEST_F(HudBatchLifecycle, LightModeAddsWhatFollows) {
    Image shot = Frame([&] {
        // A red of 100 under the quads tells the modes apart: a normal opaque quad replaces it and
        // gives (0, 100, 0), an added one keeps it and gives (100, 100, 0). The third quad shows
        // that normal blending is back after EndBatchLight.
        DrawRectangle(0, 0, 320, 240, Color{100, 0, 0, 255});
        ASSERT_TRUE(ui::BeginHudBatch());
        ui::DrawHudRectangle(Rectangle{10, 10, 50, 50}, Color{0, 100, 0, 255});
        ASSERT_TRUE(ui::TryBeginBatchLight());
        ui::DrawHudRectangle(Rectangle{100, 10, 50, 50}, Color{0, 100, 0, 255});
        ui::EndBatchLight();
        ui::DrawHudRectangle(Rectangle{200, 10, 50, 50}, Color{0, 100, 0, 255});
        ui::EndHudBatch();
        EXPECT_FALSE(ui::TryBeginBatchLight()) << "no batch";
    });
    EXPECT_TRUE(ColorNear(PixelAt(shot, 30, 30), Color{0, 100, 0, 255}));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 120, 30), Color{100, 100, 0, 255}));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 220, 30), Color{0, 100, 0, 255}));
    UnloadImage(shot);
}

}  // namespace
}  // namespace zm_test
