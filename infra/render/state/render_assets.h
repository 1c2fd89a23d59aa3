#pragma once
// The renderer-wide assets: loaded once when the renderer starts, freed when
// it shuts down. Plain records over the drawing library's types; the loaders
// live in infra/render/assets/. A texture id of 0 means not loaded.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "infra/render/film/menu_film.h"
#include "raylib_core/raylib.h"

namespace core {
struct GameMap;
}

namespace infra::render_internal {

// The vignette's alpha, 120 t^2 truncated to a byte, ramps over t from 0 to 1
// between these distances from its centre, in units of its half side...
inline constexpr float kVignetteRampStart = 0.75f;
inline constexpr float kVignetteRampWidth = 0.55f;
// ...and stays 0 while 120 t^2 is below 1: fully transparent closer than this.
inline constexpr float kVignetteClearRadius = 0.80f;

inline constexpr int kVedavPartCount = 8;
inline constexpr int kVedavAuraPartCount = 6;  // head, torso, arms and legs
inline constexpr int kVedavAuraFrameCount = 6;
inline constexpr int kVedavColorwayCount = 16;

// The default robot's parts, in the order of its atlas file.
enum VedavPart : int {
    kVedavHead = 0,
    kVedavTorso = 1,
    kVedavUpperArm = 2,
    kVedavForearm = 3,
    kVedavThigh = 4,
    kVedavShin = 5,
    kVedavLauncher = 6,
    kVedavHook = 7,
};

struct VedavRegion {
    Rectangle source{};  // atlas pixels
    Vector2 root{};      // the joint, as a fraction of the source width and height
    Vector2 tip{};       // the far joint, same units
};

// The robot's colour atlas: a tinted copy of every part per colourway and six
// aura-mask frames per body part, all in one texture.
struct VedavSprites {
    Texture2D texture{};
    std::array<VedavRegion, kVedavPartCount> parts{};
    std::array<std::array<Rectangle, kVedavPartCount>, kVedavColorwayCount> colorwayFrames{};
    std::array<std::array<Rectangle, kVedavAuraPartCount>, kVedavAuraFrameCount> auraFrames{};
    bool loaded = false;  // set last; nothing draws from the atlas before
};

inline constexpr int kRankTierCount = 10;

struct RankFrameAssets {
    std::array<Texture2D, kRankTierCount> frames{};
    bool loaded = false;
};

enum TutorialImage : int { kTutorialExitArrow = 0, kTutorialCompletionEmblem = 1 };

struct TutorialAssets {
    std::array<Texture2D, 2> images{};
    bool loaded = false;
};

struct HudAssets {
    Texture2D rocket{};
    bool loaded = false;
};

enum SettingsIcon : int {
    kSettingsIconControls = 0,
    kSettingsIconDisplay,
    kSettingsIconKeyboard,
    kSettingsIconAudio,
    kSettingsIconGameplay,
    kSettingsIconChevronLeft,
    kSettingsIconChevronRight,
    kSettingsIconCount,
};

inline constexpr int kTutorialChapterArtCount = 5;

// A map drawn once into a render texture; redrawn when the map object or its
// revision changes. The shared map keeps the pointer comparison valid.
struct MenuMapPicture {
    RenderTexture2D target{};
    std::shared_ptr<const core::GameMap> map;
    uint32_t revision = 0;
    uint64_t lastUse = 0;  // thumbnails only: the use stamp of the least-recently-used reuse
};

// Hand-made artwork of a map, found by its display name.
struct MenuMapArtwork {
    std::string key;
    Texture2D texture{};
};

inline constexpr int kMenuIconTextureCount = 32;

// The menu icons as white textures whose alpha carries the shape, by icon
// number; an icon that shares another's picture holds a copy of its handle.
struct MenuIconAssets {
    std::array<Texture2D, kMenuIconTextureCount> textures{};
    bool loaded = false;
};

// The achievements' artwork in the order of the atlas cells.
inline constexpr std::array<const char*, 20> AchievementArtworkIds = {
    "tutorial_chapter_1", "tutorial_chapter_2", "tutorial_chapter_3", "tutorial_chapter_4", "tutorial_chapter_5",
    "matches_1",          "matches_10",         "matches_50",         "wins_1",             "wins_10",
    "wins_50",            "eliminations_1",     "eliminations_100",   "eliminations_500",   "rounds_1",
    "rounds_25",          "playtime_1h",        "playtime_10h",       "modes_2",            "modes_4"};

// The menus' artwork, faces, icons and map pictures.
struct MainMenuAssets {
    MenuIconAssets icons{};
    Texture2D wordmark{};          // the brand's word mark; id 0 draws the brand as text
    Texture2D homeArtwork{};       // the hub wallpaper behind the home page
    Texture2D playModes{};         // the 2 x 2 play-modes illustration
    Texture2D tutorialCourse{};    // the course artwork behind a missing chapter picture
    Texture2D achievementAtlas{};  // 4 x 5 cells of 272 pixels, exactly 1088 x 1360
    std::vector<MenuMapArtwork> mapArtwork;
    Font bodyFont{};   // 64-pixel atlases of the two menu faces
    Font titleFont{};
    std::array<Texture2D, kTutorialChapterArtCount> tutorialChapters{};
    std::array<bool, kTutorialChapterArtCount> tutorialChapterTried{};  // a missing file is not retried
    MenuMapPicture mapPreview;
    std::vector<MenuMapPicture> thumbnails;
    uint64_t thumbnailUses = 0;
    bool loaded = false;  // a second load does nothing until the unload
};

struct RenderAssets {
    VedavSprites vedav{};
    RankFrameAssets rankFrames{};
    TutorialAssets tutorial{};
    HudAssets hud{};
    Texture2D glow{};      // 96 x 96 soft radial glow
    Texture2D vignette{};  // 512 x 512 screen vignette
    Font uiFont{};         // the UI text font, or the drawing library's default font
    bool glowLoaded = false;
    bool vignetteLoaded = false;
    bool uiFontSdf = false;  // the UI font is a signed-distance atlas loaded from a file
    std::array<Texture2D, kSettingsIconCount> settingsIcons{};
    Texture2D logo{};
    MainMenuAssets mainMenu{};
    // The renderer's own menu film player (the home cinema keeps its own);
    // closed until something opens a film on it, shut down with the assets.
    VideoPlayer menuFilm{};
};

}  // namespace infra::render_internal
