/*
 * Draws maps as flat pictures and manages the textures the menus show for them. A map's playable
 * bounds are fitted into a rectangle and its shapes filled through that transform, either straight
 * onto the page or into a cached render texture. The Prepare functions create and refresh
 * textures; the Draw functions for cached pictures only read them, so a picture has to be prepared
 * before it can appear. The textures of the preview, thumbnails and artwork belong to the main
 * menu assets in the render state.
 */
#include "infra/ui/menus/map_preview.h"

#include <algorithm>
#include <filesystem>

#include "application/client/session/session_setup.h"
#include "core/game_map.h"
#include "infra/draw/hud_batch.h"
#include "infra/draw/hud_batch.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/sdf_box.h"
#include "infra/files/data_folders.h"
#include "infra/render/state/render_state.h"

namespace infra::ui {

namespace {

// In the units of the rectangle passed in; the cached pictures are drawn at zoom 2, where it
// covers 24 texture pixels.
constexpr float kPreviewMargin = 12.0f;
constexpr Color kPanelFill{9, 17, 27, 195};
constexpr Color kPanelBorder{115, 150, 177, 60};
constexpr Color kSolid{75, 103, 121, 255};
constexpr Color kNoHook{138, 144, 167, 255};
constexpr Color kDeath{183, 68, 100, 255};
constexpr Color kTeleport{119, 225, 234, 255};

Vector2 Mapped(const detail::MenuMapTransform& t, core::Vec2 p) {
    return Vector2{t.origin.x + t.k * p.x, t.origin.y + t.k * p.y};
}

// Triangles take precedence; the rectangles are used only by a shape without any triangle indices.
void DrawShape(const core::MapShape& shape, const detail::MenuMapTransform& t, Color color) {
    if (shape.triangles.empty()) {
        for (const core::MapBounds& r : shape.rectangles) {
            const Vector2 a = Mapped(t, core::Vec2{r.minX, r.minY});
            const Vector2 b = Mapped(t, core::Vec2{r.maxX, r.maxY});
            DrawHudRectangle(Rectangle{a.x, a.y, b.x - a.x, b.y - a.y}, color);
        }
        return;
    }
    // Rounded down to whole triangles, so 8 indices give 6 and the loop never reads past the list.
    const size_t count = shape.triangles.size() / 3 * 3;
    for (size_t i = 0; i < count; i += 3) {
        const size_t i0 = shape.triangles[i], i1 = shape.triangles[i + 1], i2 = shape.triangles[i + 2];
        // A map file may carry an index past its outline: that triangle is skipped, never read out of bounds.
        if (i0 >= shape.points.size() || i1 >= shape.points.size() || i2 >= shape.points.size()) continue;
        const Vector2 a = Mapped(t, shape.points[i0]);
        const Vector2 b = Mapped(t, shape.points[i1]);
        const Vector2 c = Mapped(t, shape.points[i2]);
        // The drawing library fills one winding only.
        const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        // For a (0,0), b (1,0), c (0,1) the cross product is 1, so b and c are swapped. Without
        // this, triangles of that winding would be missing from the picture.
        if (cross > 0.0f) {
            DrawBatchTriangle(a, c, b, color);
        } else {
            DrawBatchTriangle(a, b, c, color);
        }
    }
}

}  // namespace

namespace detail {

// The smaller of the two scales wins, so the whole area fits undistorted and is centred on the
// other axis. Bounds of 1000 × 500 from zero in a 600 × 290 rectangle give k = min(0.532, 0.576) =
// 0.532 and an origin of (34, 12).
MenuMapTransform ResolveMenuMapTransform(Rectangle rect, const core::GameMap& map) {
    const core::MapBounds b = map.PlayableBounds();
    const float bw = b.maxX - b.minX, bh = b.maxY - b.minY;
    MenuMapTransform t;
    // The lower limit of 1 on each extent keeps empty bounds from dividing by zero.
    t.k = std::min((rect.height - 2.0f * kPreviewMargin) / std::max(bh, 1.0f),
                   (rect.width - 2.0f * kPreviewMargin) / std::max(bw, 1.0f));
    // Subtracting the scaled minimum moves bounds that do not start at zero back into the
    // rectangle.
    t.origin.x = rect.x + (rect.width - t.k * bw) * 0.5f - t.k * b.minX;
    t.origin.y = rect.y + (rect.height - t.k * bh) * 0.5f - t.k * b.minY;
    return t;
}

// Alpha 0 is the signal by which DrawMenuMapPreview skips a shape; an unlisted type is drawn as
// solid.
Color MenuMapShapeColor(uint8_t type) {
    switch (type) {
        case 0:
        case 6: return Color{0, 0, 0, 0};
        case 2: return kNoHook;
        case 3: return kDeath;
        case 4:
        case 5: return kTeleport;
        default: return kSolid;
    }
}

}  // namespace detail

void DrawMenuMapPreview(Rectangle rect, const core::GameMap* map, bool panel) {
    // Comes before the null test, so a missing map still shows its empty panel.
    if (panel) {
        Modifier box;
        box.fill = box.fillEnd = kPanelFill;
        box.borderTop = box.borderRight = box.borderBottom = box.borderLeft = kPanelBorder;
        box.borderWidths = {1.0f, 1.0f, 1.0f, 1.0f};
        box.radii = {8.0f, 8.0f, 8.0f, 8.0f};
        DrawSdfBox(rect, box, false);
    }
    if (map == nullptr) return;
    const detail::MenuMapTransform t = detail::ResolveMenuMapTransform(rect, *map);
    // Shapes are painted in list order, later ones over earlier ones.
    for (const core::MapShape& shape : map->shapes) {
        const Color color = detail::MenuMapShapeColor(shape.type);
        if (color.a == 0) continue;
        DrawShape(shape, t, color);
    }
}

}  // namespace infra::ui

namespace infra::render_internal {

namespace {

// Texture pixels. At zoom 2 the preview is laid out in 600 × 290 units and a thumbnail in 360 ×
// 190.
constexpr int kPreviewWidth = 1200;
constexpr int kPreviewHeight = 580;
constexpr int kThumbnailWidth = 720;
constexpr int kThumbnailHeight = 380;
constexpr Color kPreviewClear{13, 23, 43, 255};
constexpr Color kThumbnailClear{11, 23, 42, 255};
constexpr float kPictureZoom = 2.0f;

MainMenuAssets& Menu() { return GetRenderState().assets.mainMenu; }

// Drawn at zoom 2 into half the texture's size, so the lines stay sharp when
// the picture is shown large.
void Render(RenderTexture2D& target, const core::GameMap& map, Color clear) {
    BeginTextureMode(target);
    ClearBackground(clear);
    Camera2D camera{};
    // A zero-initialised camera has zoom 0, which would collapse the picture to a point; its zero
    // offset and target are what is wanted.
    camera.zoom = kPictureZoom;
    BeginMode2D(camera);
    ui::DrawMenuMapPreview(Rectangle{0.0f, 0.0f, (float)target.texture.width / kPictureZoom,
                                     (float)target.texture.height / kPictureZoom},
                           &map, false);
    EndMode2D();
    EndTextureMode();
}

// Creates the texture on first need; an existing one is kept without comparing its size. After a
// failure the target is empty again, so a later call retries.
bool EnsureTarget(RenderTexture2D& target, int width, int height) {
    if (target.id != 0) return true;
    target = LoadRenderTexture(width, height);
    if (target.id == 0 || target.texture.id == 0) {
        target = RenderTexture2D{};
        return false;
    }
    SetTextureFilter(target.texture, TEXTURE_FILTER_BILINEAR);
    return true;
}

// Render textures are stored upside down. While the HUD batch records, the
// picture goes into it, so it keeps its place among the page's boxes drawn
// before and after it; otherwise it is raylib's own textured quad.
void DrawPicture(const RenderTexture2D& target, Rectangle dest) {
    const Rectangle source{0.0f, 0.0f, (float)target.texture.width, -(float)target.texture.height};
    ui::DrawHudTexture(target.texture, source, dest, WHITE);
}

// An entry whose texture has id 0 counts as no artwork. The pointer leads into the render state's
// list and is meant for immediate use.
const MenuMapArtwork* FindArtwork(const std::string& name) {
    for (const MenuMapArtwork& artwork : Menu().mapArtwork) {
        if (artwork.key == name && artwork.texture.id != 0) return &artwork;
    }
    return nullptr;
}

}  // namespace

void PrepareMenuMapPreview(const std::shared_ptr<const core::GameMap>& map) {
    // A null map leaves the previous picture in place, and it goes on being drawn.
    if (!map) return;
    MenuMapPicture& preview = Menu().mapPreview;
    // Both tests are needed: another map object changes the pointer, a change within the same
    // object only its revision.
    if (preview.target.id != 0 && preview.map == map && preview.revision == map->revision) return;
    if (!EnsureTarget(preview.target, kPreviewWidth, kPreviewHeight)) return;
    Render(preview.target, *map, kPreviewClear);
    // Recorded only after rendering, so a failed texture creation is not mistaken for a finished
    // picture. Sharing ownership also keeps the map's address from being reused by another map.
    preview.map = map;
    preview.revision = map->revision;
}

bool MenuMapPreviewReady() { return Menu().mapPreview.target.id != 0; }

void DrawCachedMenuMapPreview(Rectangle dest) {
    const MenuMapPicture& preview = Menu().mapPreview;
    if (preview.target.id == 0) return;
    DrawPicture(preview.target, dest);
}

void PrepareCatalogThumbnail(const std::shared_ptr<const core::GameMap>& map) {
    if (!map) return;
    MainMenuAssets& menu = Menu();
    std::vector<MenuMapPicture>& cache = menu.thumbnails;
    auto entry = std::find_if(cache.begin(), cache.end(), [&](const MenuMapPicture& t) { return t.map == map; });
    // Decided before a slot is chosen: on a miss, the slot taken over may hold a valid texture,
    // but of a different map.
    bool draw = entry == cache.end() || entry->revision != map->revision || entry->target.id == 0;
    if (entry == cache.end()) {
        // Up to 12 slots are added, then the one with the lowest use number is taken over along
        // with its texture. With uses 5 to 16, a thirteenth map gets the slot marked 5 and is
        // marked 17.
        if (cache.size() < (size_t)kMaxCatalogThumbnails) {
            cache.emplace_back();
            entry = cache.end() - 1;
        } else {
            entry = std::min_element(cache.begin(), cache.end(), [](const MenuMapPicture& a, const MenuMapPicture& b) {
                return a.lastUse < b.lastUse;
            });
        }
    }
    if (draw) {
        if (!EnsureTarget(entry->target, kThumbnailWidth, kThumbnailHeight)) return;
        Render(entry->target, *map, kThumbnailClear);
        entry->map = map;
        entry->revision = map->revision;
    }
    // Counted on hits as well, and only here: drawing does not renew a thumbnail. Preparing more
    // than 12 different maps for one page would push out the first ones before they are drawn.
    menu.thumbnailUses += 1;
    entry->lastUse = menu.thumbnailUses;
}

void DrawCatalogThumbnail(const std::shared_ptr<const core::GameMap>& map, Rectangle dest) {
    if (!map) return;
    // Matches the map object but not its revision, so a changed map shows its old picture until it
    // is prepared again.
    for (const MenuMapPicture& thumbnail : Menu().thumbnails) {
        if (thumbnail.map == map && thumbnail.target.id != 0) {
            DrawPicture(thumbnail.target, dest);
            return;
        }
    }
}

bool HasMapArtwork(const std::string& name) { return FindArtwork(name) != nullptr; }

// A wider destination keeps the full width, a narrower one the full height. From 720 × 380, a 400
// × 100 target takes 720 × 180 at y = 100, and a 100 × 100 target takes 380 × 380 at x = 170. The
// sizes must be above zero because they are divided by.
Rectangle CoverSource(float w, float h, Rectangle dest) {
    const float a = dest.width / dest.height;
    if (a > w / h) return Rectangle{0.0f, (h - w / a) * 0.5f, w, w / a};
    return Rectangle{(w - a * h) * 0.5f, 0.0f, a * h, h};
}

bool DrawMapArtwork(const std::string& name, Rectangle dest) {
    const MenuMapArtwork* artwork = FindArtwork(name);
    // The negated comparisons also refuse NaN, and they protect the division in CoverSource.
    if (artwork == nullptr || !(dest.width > 0.0f) || !(dest.height > 0.0f)) return false;
    const Texture2D& t = artwork->texture;
    ui::DrawHudTexture(t, CoverSource((float)t.width, (float)t.height, dest), dest, WHITE);
    return true;
}

void DrawChosenMapPicture(const application::client::MapCatalogEntry* entry, Rectangle dest) {
    // Artwork is found by name alone; the shipped test keeps another map with the same name from
    // borrowing it.
    if (entry != nullptr && entry->shipped && DrawMapArtwork(entry->name, dest)) return;
    DrawCachedMenuMapPreview(dest);
}

void PrepareTutorialChapterArtwork(MainMenuAssets& assets, int chapter) {
    PrepareTutorialChapterArtworkFrom(assets, chapter, std::string());
}

void PrepareTutorialChapterArtworkFrom(MainMenuAssets& assets, int chapter, const std::string& root) {
    if (chapter < 0 || chapter >= kTutorialChapterArtCount) return;
    if (assets.tutorialChapterTried[(size_t)chapter]) return;
    // Marked before anything can fail, so a missing or unreadable picture costs one attempt and
    // not one per call.
    assets.tutorialChapterTried[(size_t)chapter] = true;
    std::filesystem::path path = root.empty() ? std::filesystem::path() : std::filesystem::path(root);
    path = DataPath(path / ("assets/ui/tutorial/chapter-" + std::to_string(chapter + 1) + "-v1.png"));
    std::error_code error;
    // The overload with an error code reports a file system failure as false instead of throwing.
    if (!std::filesystem::is_regular_file(path, error)) return;
    Texture2D texture = LoadTexture(path.string().c_str());
    if (texture.id == 0) return;
    // Mipmaps come first because trilinear filtering blends between them.
    GenTextureMipmaps(&texture);
    SetTextureFilter(texture, TEXTURE_FILTER_TRILINEAR);
    SetTextureWrap(texture, TEXTURE_WRAP_CLAMP);
    // Stored last, so the slot stays untouched after every early return.
    assets.tutorialChapters[(size_t)chapter] = texture;
}

}  // namespace infra::render_internal
