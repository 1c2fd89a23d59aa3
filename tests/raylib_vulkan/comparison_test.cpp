// The same raylib scenes drawn on OpenGL and on Vulkan through the emulation,
// each API in a window of its own under the test's private Xvfb, compared
// pixel by pixel. Vulkan runs on lavapipe with validation on.
#include "infra/rhi/native_graphics.h"
#include "infra/rhi/vulkan/vulkan_device.h"
#include "tests/raylib/display.h"

#include "raylib_core/rlgl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zm_test {
namespace {

// Scenes and probes use fixed window coordinates laid out for this size; a smaller window would
// leave probes such as (280, 120) near or past the edge.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Rotates the colour channels and dims every other 16-pixel square by strength. The pixel at x 20,
// y 5 gives 1 + 0, an odd sum, so it is multiplied by strength; at x 5, y 5 the sum is 0 and the
// colour stays.
const char *const kTintFragment = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
uniform float strength;
out vec4 finalColor;
void main() {
    vec4 texel = texture(texture0, fragTexCoord) * colDiffuse * fragColor;
    // Window-space squares: gl_FragCoord keeps OpenGL's bottom-left origin.
    float square = mod(floor(gl_FragCoord.x / 16.0) + floor(gl_FragCoord.y / 16.0), 2.0);
    finalColor = vec4(texel.g, texel.b, texel.r, texel.a) * mix(1.0, strength, square);
}
)";

// The colour of its extra sampler "mask", whatever the vertex colour.
const char *const kMaskFragment = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
uniform sampler2D mask;
out vec4 finalColor;
void main() { finalColor = vec4(texture(mask, vec2(0.5)).rgb, 1.0); }
)";

// Everything the scenes share. The handles belong to the window open when Load ran, so each API's
// run fills and frees a set of its own.
struct Resources {
    Texture2D checker{};
    RenderTexture2D target{};
    Shader tint{};
    Shader mask{};
    int maskLocation = -1;
    // One-pixel textures for the mask sampler. The red decoy is a colour no probe expects, so a
    // stale binding shows up as a failed probe.
    Texture2D green{}, blue{}, decoy{};
};

// The image can go once the texture is made, because the upload has copied its pixels. The caller
// unloads the texture.
Texture2D Pixel(Color color) {
    Image image = GenImageColor(1, 1, color);
    Texture2D texture = LoadTextureFromImage(image);
    UnloadImage(image);
    return texture;
}

// Needs an open window, since textures and shaders are created on its graphics context.
void Load(Resources &r) {
    Image checker = GenImageChecked(64, 64, 8, 8, ORANGE, DARKBLUE);
    ImageDrawRectangle(&checker, 0, 0, 16, 16, RED);  // marks the image's first rows
    r.checker = LoadTextureFromImage(checker);
    UnloadImage(checker);
    r.target = LoadRenderTexture(128, 96);
    r.tint = LoadShaderFromMemory(nullptr, kTintFragment);
    const float strength = 0.5f;
    // Set once here: a uniform keeps its value in the program, so CustomShader does not set it
    // again.
    SetShaderValue(r.tint, GetShaderLocation(r.tint, "strength"), &strength, SHADER_UNIFORM_FLOAT);
    r.mask = LoadShaderFromMemory(nullptr, kMaskFragment);
    r.maskLocation = GetShaderLocation(r.mask, "mask");
    r.green = Pixel(Color{0, 255, 0, 255});
    r.blue = Pixel(Color{0, 0, 255, 255});
    r.decoy = Pixel(Color{255, 0, 0, 255});
}

// Has to run before CloseWindow, while the context that owns these objects still exists.
void Unload(Resources &r) {
    UnloadTexture(r.decoy);
    UnloadTexture(r.blue);
    UnloadTexture(r.green);
    UnloadShader(r.mask);
    UnloadShader(r.tint);
    UnloadRenderTexture(r.target);
    UnloadTexture(r.checker);
}

// Takes Resources without using it, so that it fits the function pointer in Scene.
void Shapes(Resources &) {
    ClearBackground(RAYWHITE);
    DrawRectangle(10, 10, 80, 50, RED);
    DrawRectanglePro({160, 60, 60, 30}, {30, 15}, 30.0f, DARKGREEN);
    DrawCircle(260, 60, 40, BLUE);
    DrawCircleSector({60, 160}, 50, 20, 250, 24, PURPLE);
    DrawTriangle({120, 120}, {110, 220}, {210, 200}, ORANGE);
    DrawLine(10, 230, 310, 130, BLACK);
    DrawRectangleLines(230, 140, 70, 70, MAROON);
    DrawRectangleRounded({230, 220, 80, 15}, 0.5f, 6, GRAY);
    DrawRectangleGradientV(130, 10, 60, 30, YELLOW, SKYBLUE);
}

void Textures(Resources &r) {
    ClearBackground(BLACK);
    DrawTexture(r.checker, 10, 10, WHITE);
    DrawTextureEx(r.checker, {100, 10}, 0.0f, 2.0f, WHITE);
    // Stretches a 32 x 32 part of the image to 64 x 96, with alpha 200 so that it also blends with
    // the black background.
    DrawTexturePro(r.checker, {8, 8, 32, 32}, {250, 130, 64, 96}, {0, 0}, 0.0f, Color{255, 255, 255, 200});
    // A negative source height makes raylib draw the part upside down.
    DrawTextureRec(r.checker, {0, 0, 32, -32}, {20, 150}, LIME);
}

void Text(Resources &) {
    ClearBackground(DARKGRAY);
    DrawText("Zelmoran 0.4.302", 10, 10, 20, RAYWHITE);
    DrawText("The quick brown fox", 10, 50, 10, YELLOW);
    DrawText("jumps over 13 lazy dogs", 10, 80, 30, SKYBLUE);
    DrawTextEx(GetFontDefault(), "spaced", {10, 150}, 40, 8, ORANGE);
}

void CameraAndBatch(Resources &) {
    ClearBackground(RAYWHITE);
    Camera2D camera{};
    // The camera puts the world point (100, 80) at the window's centre (160, 120), then rotates
    // and scales around it.
    camera.offset = {160, 120};
    camera.target = {100, 80};
    camera.rotation = 15.0f;
    camera.zoom = 1.5f;
    BeginMode2D(camera);
    for (int i = 0; i < 400; ++i) {
        const Color color{static_cast<unsigned char>(i * 37 % 256), static_cast<unsigned char>(i * 91 % 256),
                          static_cast<unsigned char>(i * 53 % 256), 255};
        // A grid of 20 columns and 20 rows: i = 45 is column 5, row 2, drawn at (55, 18) with
        // colour 129, 255, 81.
        DrawRectangle((i % 20) * 11, (i / 20) * 9, 9, 7, color);
    }
    DrawCircleLines(100, 80, 30, BLACK);
    EndMode2D();
}

void RenderTextures(Resources &r) {
    // Drawn while the back buffer waits; raylib flips render textures when drawing them.
    BeginTextureMode(r.target);
    // Cleared to alpha 0, so the beige background shows wherever nothing was drawn into the
    // texture.
    ClearBackground(Color{0, 0, 0, 0});
    DrawRectangle(0, 0, 40, 20, RED);
    DrawCircle(80, 50, 30, GREEN);
    DrawText("RT", 10, 60, 20, WHITE);
    EndTextureMode();
    ClearBackground(BEIGE);
    // The negative height turns the picture upright again, as a render texture is stored bottom
    // row first.
    DrawTextureRec(r.target.texture, {0, 0, 128, -96}, {10, 10}, WHITE);
    DrawTexturePro(r.target.texture, {0, 0, 128, -96}, {150, 20, 160, 200}, {0, 0}, 0.0f, WHITE);
}

void Blits(Resources &r) {
    BeginTextureMode(r.target);
    ClearBackground(ORANGE);
    DrawRectangle(0, 0, 64, 32, DARKBLUE);
    EndTextureMode();
    ClearBackground(BLACK);
    // Blits act at once while shapes wait in raylib's batch, so pending draws have to go out first
    // to keep the order.
    rlDrawRenderBatchActive();
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, r.target.id);
    // Framebuffer 0 is the window's own back buffer.
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, 0);
    rlBlitFramebuffer(0, 0, 128, 96, 0, 0, 128, 96, 0x00004000);
    // Scales 96 rows to 144 and keeps the width. Rows count from the bottom here, so 244 passes
    // the 240-row window by 4 and the blit has to be clipped.
    rlBlitFramebuffer(0, 0, 128, 96, 150, 100, 278, 244, 0x00004000);  // partly past the top edge
    // Puts both bindings back on the window, so that later drawing and the screenshot use it.
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, 0);
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, 0);
}

void BlendModes(Resources &) {
    ClearBackground(GRAY);
    const int modes[] = {BLEND_ALPHA, BLEND_ADDITIVE, BLEND_MULTIPLIED, BLEND_ADD_COLORS, BLEND_SUBTRACT_COLORS,
                         BLEND_ALPHA_PREMULTIPLY};
    for (int i = 0; i < 6; ++i) {
        // Three cells per row: i = 4 lands in column 1, row 1, at (110, 120).
        const int x = 10 + (i % 3) * 100, y = 10 + (i / 3) * 110;
        DrawRectangle(x, y, 60, 60, Color{200, 40, 40, 255});
        BeginBlendMode(modes[i]);
        // Offset by 20, so each mode blends partly over the red square and partly over the grey
        // background.
        DrawRectangle(x + 20, y + 20, 60, 60, Color{40, 120, 220, 160});
        EndBlendMode();
    }
}

void CustomShader(Resources &r) {
    ClearBackground(DARKGREEN);
    BeginShaderMode(r.tint);
    DrawTextureEx(r.checker, {20, 20}, 0.0f, 3.0f, WHITE);
    DrawRectangle(240, 20, 60, 200, Color{250, 200, 20, 255});
    EndShaderMode();
}

// Another pass's texture left on the extra units, as any earlier pass of a
// frame leaves its own: a program that lost its texture would show it.
void LeaveDecoyOnTheExtraUnits(Resources &r) {
    BeginShaderMode(r.mask);
    SetShaderValueTexture(r.mask, r.maskLocation, r.decoy);
    // The decoy needs a draw to be bound for. This small square lies away from every probe.
    DrawRectangle(300, 200, 8, 8, WHITE);
    EndShaderMode();
}

// An extra texture given to a program reaches its draws through every flush
// in between: a scissor, the shader mode beginning, a blend change. A
// sampler given another texture draws what was batched with the first.
void ExtraTextures(Resources &r) {
    ClearBackground(DARKGRAY);
    LeaveDecoyOnTheExtraUnits(r);
    BeginShaderMode(r.mask);
    SetShaderValueTexture(r.mask, r.maskLocation, r.green);
    BeginScissorMode(10, 10, 60, 60);
    // Larger than the scissor on purpose: the probe at (40, 40) must be green, while the one at
    // (5, 5) must keep the background.
    DrawRectangle(0, 0, 80, 80, WHITE);
    EndScissorMode();
    EndShaderMode();

    LeaveDecoyOnTheExtraUnits(r);
    // Here the texture is given before the shader mode begins, so it has to survive the flush that
    // the mode change causes.
    SetShaderValueTexture(r.mask, r.maskLocation, r.green);
    BeginShaderMode(r.mask);
    DrawRectangle(90, 10, 60, 60, WHITE);
    EndShaderMode();

    LeaveDecoyOnTheExtraUnits(r);
    BeginShaderMode(r.mask);
    SetShaderValueTexture(r.mask, r.maskLocation, r.green);
    // The change of blend mode comes between giving the texture and drawing. The mask's output is
    // opaque, so this mode leaves its green unchanged.
    BeginBlendMode(BLEND_ALPHA_PREMULTIPLY);
    DrawRectangle(170, 10, 60, 60, WHITE);
    EndBlendMode();
    EndShaderMode();

    LeaveDecoyOnTheExtraUnits(r);
    BeginShaderMode(r.mask);
    SetShaderValueTexture(r.mask, r.maskLocation, r.green);
    DrawRectangle(250, 10, 60, 60, WHITE);
    // The green square is still batched at this point. Unless it is drawn before the sampler
    // changes, both squares come out blue and the probe at (280, 40) fails.
    SetShaderValueTexture(r.mask, r.maskLocation, r.blue);
    DrawRectangle(250, 90, 60, 60, WHITE);
    EndShaderMode();
}

// A window pixel, counted from the top left, and the colour expected there.
struct Probe {
    int x, y;
    Color color;
};

// One entry of the comparison. The name also becomes part of the test's name, so it must be unique
// and use only letters, digits and spaces.
struct Scene {
    const char *name;
    void (*draw)(Resources &);
    std::vector<Probe> probes;  // pixels both APIs must show
};
const Color kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};
// The position in this table is also the index of the screenshots and the test parameter, so all
// three follow when a scene is added.
const Scene kScenes[] = {{"shapes", Shapes, {}},
                         {"textures", Textures, {}},
                         {"text", Text, {}},
                         {"camera and batch", CameraAndBatch, {}},
                         {"render textures", RenderTextures, {}},
                         {"blits", Blits, {}},
                         {"blend modes", BlendModes, {}},
                         {"custom shaders", CustomShader, {}},
                         {"extra textures", ExtraTextures,
                          {{40, 40, kGreen}, {120, 40, kGreen}, {200, 40, kGreen}, {280, 40, kGreen}, {280, 120, kBlue},
                           {5, 5, DARKGRAY}}}};
constexpr size_t kSceneCount = sizeof kScenes / sizeof kScenes[0];

// Draws every scene in one window of the given API and returns one screenshot per scene, in table
// order. The caller must unload the images. An empty result means the window did not open.
std::vector<Image> Render(infra::rhi::GraphicsApi api) {
    std::vector<Image> shots;
    // The API has to be chosen before InitWindow, which creates the window for it.
    infra::rhi::SelectGraphicsApi(api);
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(kWidth, kHeight, "compare");
    if (!IsWindowReady()) {
        // The choice is global, so this early return restores OpenGL just as the normal end does.
        infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::OpenGL);
        return shots;
    }
    PinLoadedLibraries();
    Resources resources;
    Load(resources);
    for (const Scene &scene : kScenes) {
        // Two frames: the second shows that nothing of the first remains.
        for (int frame = 0; frame < 2; ++frame) {
            BeginDrawing();
            scene.draw(resources);
            if (frame == 1) {
                // Shapes still in the batch are not in the back buffer yet; without this flush the
                // screenshot would miss them.
                rlDrawRenderBatchActive();
                // Taken before EndDrawing, which swaps the buffers.
                shots.push_back(LoadImageFromScreen());
            }
            EndDrawing();
        }
    }
    Unload(resources);
    CloseWindow();
    infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::OpenGL);
    return shots;
}

// Renders both APIs once for the whole suite; each parameter then compares one pair of
// screenshots.
class RaylibVulkan : public ::testing::TestWithParam<size_t> {
public:
    static void SetUpTestSuite() {
        // Holds the starting count for now. After both runs it becomes the number of messages they
        // added, including those from closing the windows.
        messages_ = infra::rhi::VulkanDevice::DebugMessageCount();
        openGl_ = Render(infra::rhi::GraphicsApi::OpenGL);
        vulkan_ = Render(infra::rhi::GraphicsApi::Vulkan);
        messages_ = infra::rhi::VulkanDevice::DebugMessageCount() - messages_;
    }
    static void TearDownTestSuite() {
        for (Image &image : openGl_) UnloadImage(image);
        for (Image &image : vulkan_) UnloadImage(image);
        openGl_.clear();
        vulkan_.clear();
    }

protected:
    static std::vector<Image> openGl_, vulkan_;
    static uint64_t messages_;
};

std::vector<Image> RaylibVulkan::openGl_, RaylibVulkan::vulkan_;
uint64_t RaylibVulkan::messages_ = 0;

TEST_P(RaylibVulkan, SceneAgreesWithOpenGlAndShowsItsProbes) {
    // Guards the indexing below: after a failed window the list is empty.
    ASSERT_EQ(openGl_.size(), kSceneCount) << "the OpenGL window did not open";
    ASSERT_EQ(vulkan_.size(), kSceneCount) << "the Vulkan window did not open";
    // The count covers the whole run, so a single message fails every scene, not just the one that
    // caused it.
    EXPECT_EQ(messages_, 0u) << "the validation layer reported problems";
    const size_t index = GetParam();
    const Image &gl = openGl_[index], &vk = vulkan_[index];
    ASSERT_EQ(gl.width, vk.width);
    ASSERT_EQ(gl.height, vk.height);
    struct Worst {
        int difference, x, y;
        Color gl, vk;
    };
    std::vector<Worst> worst;
    size_t agreeing = 0, drawn = 0;
    // The bottom-left pixel stands for the background, but only to count how much was drawn.
    const Color background = GetImageColor(gl, 0, gl.height - 1);
    for (int y = 0; y < gl.height; ++y) {
        for (int x = 0; x < gl.width; ++x) {
            const Color a = GetImageColor(gl, x, y), b = GetImageColor(vk, x, y);
            // The largest difference over the four channels. The bytes are promoted to int before
            // subtracting, so 10 - 13 gives 3 and does not wrap.
            const int difference = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b),
                                             std::abs(a.a - b.a)});
            if (difference <= 2) ++agreeing;
            if (a.r != background.r || a.g != background.g || a.b != background.b) ++drawn;
            // Every pixel is kept, 76800 in all, so the five entries sorted and printed below
            // always exist.
            worst.push_back({difference, x, y, a, b});
        }
    }
    std::partial_sort(worst.begin(), worst.begin() + 5, worst.end(),
                      [](const Worst &p, const Worst &q) { return p.difference > q.difference; });
    const double share = double(agreeing) / double(size_t(gl.width) * gl.height);
    std::printf("%s: %.3f %% of pixels within 2; worst:", kScenes[index].name, 100.0 * share);
    for (int i = 0; i < 5; ++i)
        std::printf(" (%d,%d) gl %d,%d,%d,%d vk %d,%d,%d,%d;", worst[i].x, worst[i].y, worst[i].gl.r, worst[i].gl.g,
                    worst[i].gl.b, worst[i].gl.a, worst[i].vk.r, worst[i].vk.g, worst[i].vk.b, worst[i].vk.a);
    std::printf("\n");
    // Of 76800 pixels, at most 384 may differ by more than 2.
    EXPECT_GE(share, 0.995) << kScenes[index].name;
    // More than 1536 pixels must differ from the background; otherwise two blank windows would
    // pass as equal.
    EXPECT_GT(drawn, size_t(gl.width) * gl.height / 50) << "the scene drew too little to compare";
    // Probes catch what the comparison cannot: both APIs showing the same wrong colour.
    for (const Probe &p : kScenes[index].probes) {
        EXPECT_TRUE(ColorNear(PixelAt(gl, p.x, p.y), p.color)) << "OpenGL at " << p.x << ", " << p.y;
        EXPECT_TRUE(ColorNear(PixelAt(vk, p.x, p.y), p.color)) << "Vulkan at " << p.x << ", " << p.y;
    }
}

// The end of the range is exclusive, so the parameters are exactly the table's indices.
INSTANTIATE_TEST_SUITE_P(Scenes, RaylibVulkan, ::testing::Range<size_t>(0, kSceneCount),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             std::string name = kScenes[info.param].name;
                             // Test names may not contain spaces: "camera and batch" becomes
                             // "camera_and_batch".
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

}  // namespace
}  // namespace zm_test
