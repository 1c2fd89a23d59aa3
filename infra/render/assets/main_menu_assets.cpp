/*
 * Loads the menus' pictures and their two typefaces into one record, sets up the single fire that
 * burns over the home artwork, and draws that fire with its glow. Some state lives outside the
 * record, in homeCardinal, homeBrazier and menuDisplayFonts; loading fills them and unloading
 * resets them together with it. The loaded flag turns a second load into a no-op until an unload
 * clears it. A picture that cannot be read becomes a texture with id 0, which the later steps test
 * instead of handling an error. Drawing the brazier returns early until its fire resources report
 * ready.
 */
#include "infra/render/assets/main_menu_assets.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "infra/render/assets/hub_collection.h"
#include "infra/render/assets/menu_icons.h"
#include "infra/render/brazier/brazier_fire.h"
#include "infra/render/brazier/brazier_light.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/rlgl.h"
#include "infra/files/data_folders.h"

namespace infra::ui {
// Sits outside MainMenuAssets, so clearing the record does not release it; UnloadMainMenuAssets
// frees it by name.
Texture2D homeCardinal{};
}

namespace infra::render_internal {

namespace {

constexpr const char* kBodyFace = "assets/font/Roboto/static/Roboto-Regular.ttf";
constexpr const char* kTitleFace = "assets/font/Rajdhani/Rajdhani-Bold.ttf";

// The one brazier over the home artwork, in its own frame: the origin is its
// base, one unit a pixel of the artwork as authored.
constexpr core::Vec2 kMenuBrazierCentre{0.0f, 10.678294f};
constexpr core::Vec2 kMenuBrazierSize{224.0f, 95.0f};
constexpr float kMenuFlameWidth = 78.0f;
constexpr float kMenuFlameHeight = 76.0f;
constexpr float kMenuBaseDepth = 4.0f;
// Where the glow sits and how far it reaches, local units.
constexpr Rectangle kMenuGlowBounds{-30.0f, -91.0f, 66.0f, 103.0f};
// Radius before the 0.67 horizontal squeeze in DrawMenuBrazier. Around (3, -36) the glow covers x
// from about -29.2 to 35.2 and y from -84 to 12, which kMenuGlowBounds must keep enclosing or the
// overlap test would drop a visible glow.
constexpr float kGlowRadius = 48.0f;
// OpenGL's own enum values, handed unchanged to rlSetBlendFactors. Together they give destination
// * (1 + source), so black leaves the picture as it is and brighter colours lighten it in
// proportion.
constexpr int kBlendDstColor = 0x0306;
constexpr int kBlendOne = 1;
constexpr int kBlendAdd = 0x8006;

// The name goes into the file path; the key is stored beside the texture in the record.
struct MapArtworkFile {
    const char* name;
    const char* key;
};
// The file of "varuzod" is keyed as the map's display name spells it.
constexpr std::array<MapArtworkFile, 2> kMapArtwork{{{"ziv5", "ziv5"}, {"varuzod", "Varuzod"}}};

// Its scene is null until BuildMenuBrazier runs and again after an unload, so code that
// dereferences it checks HomeBrazierReady first.
MapVisualRenderState homeBrazier;

// 224 points from the range and 12 from the list. Both sizes of a face are loaded with this one
// order, which lets LoadTypefaces pair their glyphs by index.
std::vector<int> BuildCodepoints() {
    std::vector<int> points;
    for (int c = 32; c <= 255; ++c) points.push_back(c);
    for (int c : {8212, 8217, 8230, 339, 338, 8226, 8216, 8211, 376, 8220, 8221, 8364}) points.push_back(c);
    return points;
}

// Built on the first call and never changed afterwards, so the pointer and the count handed out
// separately stay valid and in step.
const std::vector<int>& MenuCodepoints() {
    static const std::vector<int> points = BuildCodepoints();
    return points;
}

// Mipmaps are generated before the filter is set because raylib falls back to plain bilinear
// filtering when a texture has a single level.
Texture2D LoadMenuTexture(const std::string& name) {
    const std::string path = DataFile(name);
    if (!FileExists(path.c_str())) return Texture2D{};
    Texture2D texture = LoadTexture(path.c_str());
    if (texture.id == 0) return Texture2D{};
    GenTextureMipmaps(&texture);
    SetTextureFilter(texture, TEXTURE_FILTER_TRILINEAR);
    return texture;
}

// Clearing the handle makes a repeated call harmless.
void Free(Texture2D& texture) {
    if (texture.id != 0) UnloadTexture(texture);
    texture = Texture2D{};
}

void Free(Font& font) {
    if (font.texture.id != 0) UnloadFont(font);
    font = Font{};
}

Font Typography(const std::string& path, int size) {
    Font font = LoadFontEx(path.c_str(), size, const_cast<int*>(MenuFaceCodepoints()), MenuFaceCodepointCount());
    // raylib answers a font it cannot load with its built-in one. That font belongs to raylib, so
    // an empty Font is returned and Free never unloads it.
    if (font.texture.id == GetFontDefault().texture.id) return Font{};
    // Without an atlas texture the glyphs and rectangles are still allocated. They are released
    // here because Free(Font&) tests the texture id and would skip them.
    if (font.texture.id == 0) {
        UnloadFontData(font.glyphs, font.glyphCount);
        RL_FREE(font.recs);
        return Font{};
    }
    GenTextureMipmaps(&font.texture);
    SetTextureFilter(font.texture, TEXTURE_FILTER_TRILINEAR);
    SetTextureWrap(font.texture, TEXTURE_WRAP_CLAMP);
    return font;
}

// The display copy measures exactly like the body face scaled by 3: its
// advances are the body's times 3, and it keeps only its atlas.
void LoadTypefaces(const std::string& name, Font& body, Font& display) {
    const std::string path = DataFile(name);
    body = FileExists(path.c_str()) ? Typography(path, kMenuFaceSize) : Font{};
    // Without the body face there are no advances to copy, so the display copy is not attempted.
    if (body.texture.id == 0) return;
    display = FileExists(path.c_str()) ? Typography(path, kMenuDisplayFaceSize) : Font{};
    if (display.texture.id == 0) return;
    const int count = std::min(body.glyphCount, display.glyphCount);
    for (int i = 0; i < count; ++i) {
        GlyphInfo& glyph = display.glyphs[i];
        // A body advance of 35 at 64 pixels becomes 105 at 192, so text drawn at any size gets the
        // same width from either copy. Rounding in the larger rasterisation would otherwise make
        // them drift apart.
        glyph.advanceX = 3 * body.glyphs[i].advanceX;
        // UnloadImage takes the struct by value and leaves the pointer in place. UnloadFont frees
        // the glyph images again later, so the pointer must be nulled here to avoid a double free.
        UnloadImage(glyph.image);
        glyph.image.data = nullptr;
        glyph.image.width = 0;
        glyph.image.height = 0;
    }
}

// Stored as a function pointer in menuDisplayFonts, so the scale is computed from the current
// window sizes at each call.
float MenuFramebufferScale() {
    return MenuFramebufferScaleOf(GetScreenWidth(), GetScreenHeight(), GetRenderWidth(), GetRenderHeight());
}

// Creates a scene with exactly one anchor, the one DrawMenuBrazier takes with front(). The scene
// is installed in homeBrazier before the fire resources are prepared, since that call receives it
// through homeBrazier.
void BuildMenuBrazier(const std::string& root) {
    auto scene = std::make_shared<BrazierSceneState>();
    BrazierAnchor anchor;
    anchor.decor.position = kMenuBrazierCentre;
    anchor.decor.size = kMenuBrazierSize;
    anchor.bowlPoint = core::Vec2{0.0f, 0.0f};
    anchor.flameWidth = kMenuFlameWidth;
    anchor.flameHeight = kMenuFlameHeight;
    anchor.baseDepth = kMenuBaseDepth;
    scene->anchors.push_back(anchor);
    homeBrazier.brazierScene = std::move(scene);
    PrepareBrazierFireResources(homeBrazier, root);
}

// The comparisons are strict, so rectangles that only share an edge do not overlap: one ending at
// x = 10 and one starting there give false.
bool Overlaps(Rectangle a, Rectangle b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

int MenuFaceCodepointCount() { return static_cast<int>(MenuCodepoints().size()); }
const int* MenuFaceCodepoints() { return MenuCodepoints().data(); }

// A 1280 x 720 screen rendered at 2560 x 1440 gives 2. The size check prevents a division by zero,
// and a render size of zero also falls back to 1.
float MenuFramebufferScaleOf(int screenWidth, int screenHeight, int renderWidth, int renderHeight) {
    if (screenWidth <= 0 || screenHeight <= 0) return 1.0f;
    const float scale = std::max((float)renderHeight / (float)screenHeight, (float)renderWidth / (float)screenWidth);
    return scale > 0.0f ? scale : 1.0f;
}

void LoadMainMenuAssets(MainMenuAssets& assets) { LoadMainMenuAssetsFrom(assets, "."); }

void LoadMainMenuAssetsFrom(MainMenuAssets& assets, const std::string& root) {
    if (assets.loaded) return;
    // Set before any file is read, so a missing file is not tried again until an unload resets the
    // record.
    assets.loaded = true;
    // An empty root must add no slash, or the relative paths would become absolute.
    const std::string base = root.empty() ? std::string() : root + "/";
    LoadMenuIconAssetsFrom(assets.icons, root.c_str());

    ui::homeCardinal = LoadMenuTexture(base + "assets/ui/main_menu/home-cardinal.png");
    assets.homeArtwork = LoadMenuTexture(base + "assets/ui/main_menu/ziv5-home.png");
    assets.wordmark = LoadMenuTexture(base + "assets/ui/main_menu/wordmark-v2.png");
    if (assets.wordmark.id == 0) assets.wordmark = LoadMenuTexture(base + "assets/ui/main_menu/wordmark-v1.png");
    if (assets.homeArtwork.id != 0) BuildMenuBrazier(root);

    assets.playModes = LoadMenuTexture(base + "assets/ui/play_menu/modes-v2.png");
    assets.tutorialCourse = LoadMenuTexture(base + "assets/ui/tutorial/course-v1.png");

    for (const MapArtworkFile& file : kMapArtwork) {
        Texture2D texture = LoadMenuTexture(base + "assets/ui/maps/" + file.name + "-v1.png");
        // Maps without a picture get no entry, so each entry added here holds a real texture.
        if (texture.id == 0) continue;
        SetTextureWrap(texture, TEXTURE_WRAP_CLAMP);
        assets.mapArtwork.push_back(MenuMapArtwork{file.key, texture});
    }

    assets.achievementAtlas = LoadMenuTexture(base + "assets/ui/achievements/atlas-v2.png");
    // A missing file has width 0 and takes the else branch too, giving the same warning; Free then
    // does nothing.
    if (assets.achievementAtlas.width == kAchievementAtlasWidth &&
        assets.achievementAtlas.height == kAchievementAtlasHeight) {
        SetTextureWrap(assets.achievementAtlas, TEXTURE_WRAP_CLAMP);
    } else {
        TraceLog(LOG_WARNING, "PROFILE: achievement artwork atlas has invalid dimensions");
        Free(assets.achievementAtlas);
    }

    LoadTypefaces(base + kBodyFace, assets.bodyFont, menuDisplayFonts.regular);
    LoadTypefaces(base + kTitleFace, assets.titleFont, menuDisplayFonts.bold);
    menuDisplayFonts.framebufferScale = &MenuFramebufferScale;
}

// Also releases the map preview, thumbnails and tutorial chapters, which the loader above does not
// fill. The record is cleared last because the handles are read from it, and that also resets
// loaded so a new load reads the files again.
void UnloadMainMenuAssets(MainMenuAssets& assets) {
    ui::UnloadHubSheets();
    homeBrazier.brazierScene.reset();
    UnloadMenuIconAssets(assets.icons);
    if (assets.mapPreview.target.id != 0) UnloadRenderTexture(assets.mapPreview.target);
    for (MenuMapPicture& thumbnail : assets.thumbnails) {
        if (thumbnail.target.id != 0) UnloadRenderTexture(thumbnail.target);
    }
    Free(ui::homeCardinal);
    for (Texture2D* texture : {&assets.homeArtwork, &assets.wordmark, &assets.playModes, &assets.tutorialCourse,
                               &assets.achievementAtlas}) {
        Free(*texture);
    }
    for (MenuMapArtwork& artwork : assets.mapArtwork) Free(artwork.texture);
    for (Texture2D& chapter : assets.tutorialChapters) Free(chapter);
    Free(assets.bodyFont);
    Free(assets.titleFont);
    Free(menuDisplayFonts.regular);
    Free(menuDisplayFonts.bold);
    menuDisplayFonts = MenuDisplayFonts{};
    assets = MainMenuAssets{};
}

bool HomeBrazierReady() { return ReadBrazierFireResourceStats(homeBrazier).ready; }

void DrawMenuBrazier(Vector2 origin, Vector2 scale, Rectangle view, float time) {
    // Written as negated comparisons so that a NaN scale is refused along with zero and negative
    // ones, before the divisions below.
    if (!HomeBrazierReady() || !(scale.x > 0.0f) || !(scale.y > 0.0f)) return;
    BrazierSceneState& scene = *homeBrazier.brazierScene;
    SetBrazierFrameTime(homeBrazier, time);
    rlPushMatrix();
    rlTranslatef(origin.x, origin.y, 0.0f);
    rlScalef(scale.x, scale.y, 1.0f);
    // The view moved into the brazier's frame: with origin.x 100 and scale.x 2, a view from 0 to
    // 800 becomes -50 to 350.
    const Rectangle local{(view.x - origin.x) / scale.x, (view.y - origin.y) / scale.y, view.width / scale.x,
                          view.height / scale.y};
    DrawBrazierFires(homeBrazier, scene.visual, scene.anchors.front().receiverLayerId, time, local, Shader{});
    if (Overlaps(local, kMenuGlowBounds)) {
        const float g = scene.frameLightGain;
        // The factors must be set before BLEND_CUSTOM begins, because that mode applies the ones
        // stored last. With a gain of 1 the centre raises red by about 80% and blue by about 51%,
        // fading to no change at the black rim.
        rlSetBlendFactors(kBlendDstColor, kBlendOne, kBlendAdd);
        BeginBlendMode(BLEND_CUSTOM);
        rlPushMatrix();
        rlTranslatef(3.0f, -36.0f, 0.0f);
        rlScalef(0.67f, 1.0f, 1.0f);
        const Color inner{static_cast<unsigned char>(205.0f * g), static_cast<unsigned char>(184.0f * g),
                          static_cast<unsigned char>(129.0f * g), 255};
        DrawCircleGradient(0, 0, kGlowRadius, inner, Color{0, 0, 0, 255});
        rlPopMatrix();
        EndBlendMode();
    }
    rlPopMatrix();
}

}  // namespace infra::render_internal
