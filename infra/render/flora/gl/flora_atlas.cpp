/*
 * Turns the large flora sheets into compact, mipmapped textures and records where each sprite lies
 * and how it stands. LoadCompactAtlas drives it: each cell is trimmed, measured, shrunk into a
 * fixed slot and measured again. On sheet 0 the dandelion sprites are also split into a bare stem
 * and separate heads, which share one seed atlas with the pappus glyphs. That atlas is filled
 * through a single SeedAtlasPacking, so the order of the packing calls decides where everything
 * lands, and it is uploaded only after the last glyph.
 */
#include "infra/render/flora/gl/flora_atlas.h"

#include <algorithm>
#include <cmath>
#include <string>
#include "infra/files/data_folders.h"

namespace infra::render_internal {
namespace {

// Clear texels around each packed image keep neighbours from mixing in the smaller mip levels; the
// glyphs get the wider margin.
constexpr int kSeedPadding = 2;
constexpr int kGlyphPadding = 8;
constexpr uint64_t kSeedAtlasBytes = 349525;  // 256 x 256 x 4 with mipmaps

// Size of a compact sheet and its cost on the GPU, four bytes a pixel plus a third for mipmaps:
// 480 x 768 x 4 = 1474560, and 4/3 of that is 1966080. A changed size needs a new byte count,
// because the texture budget is checked against it.
struct SheetLayout {
    int width = 480;
    int height = 768;
    uint64_t bytes = 1966080;
};

struct Slot {
    int width = 0;
    int height = 0;
    int top = 0;
};

SheetLayout LayoutOf(uint32_t sheet) {
    return sheet == 4 ? SheetLayout{1248, 1280, 8519680} : SheetLayout{};
}

// Three slots side by side and six rows fill a sheet: 3 x 160 = 480 and 6 x 128 = 768. Sheet 4 has
// four rows of small slots ending at 640, then two rows of large ones at 640 and 960, ending at
// 1280.
Slot SlotOf(uint32_t sheet, int row) {
    if (sheet != 4) return {160, 128, row * 128};
    if (row < 4) return {208, 160, row * 160};
    return {416, 320, 640 + (row - 4) * 320};
}

// Halves away from zero, as the slot arithmetic expects.
int Round(float v) { return static_cast<int>(std::round(v)); }

Color* Pixels(Image& image) { return static_cast<Color*>(image.data); }
const Color* Pixels(const Image& image) { return static_cast<const Color*>(image.data); }

// Clearing the image makes a second call harmless, which the failure path of LoadCompactAtlas
// relies on.
void Unload(Image& image) {
    if (image.data != nullptr) UnloadImage(image);
    image = Image{};
}

// The mipmaps must exist first, since raylib sets trilinear filtering only on a texture that has
// them.
void FinishTexture(Texture2D& texture) {
    GenTextureMipmaps(&texture);
    SetTextureFilter(texture, TEXTURE_FILTER_TRILINEAR);
    SetTextureWrap(texture, TEXTURE_WRAP_CLAMP);
}

// A squared distance scaled by the radii: 0 at the centre, 1 on the outline. Half a radius away
// along one axis gives 0.25.
float EllipseDistance(const FloraSeedEllipse& e, float u, float v) {
    const float du = (u - e.cx) / e.rx;
    const float dv = (v - e.cy) / e.ry;
    return du * du + dv * dv;
}

// The ellipse nearest to (u, v); within the ellipse itself (d < 1) when bounded.
int NearestEllipse(const std::vector<FloraSeedEllipse>& ellipses, float u, float v, bool bounded) {
    int best = -1;
    float bestD = 0.0f;
    for (size_t k = 0; k < ellipses.size(); ++k) {
        const float d = EllipseDistance(ellipses[k], u, v);
        if (bounded && !(d < 1.0f)) continue;
        // Strictly nearer only, so on a tie the earlier ellipse stays. The result is -1 when none
        // qualifies.
        if (best < 0 || d < bestD) {
            best = static_cast<int>(k);
            bestD = d;
        }
    }
    return best;
}

// Clearly green, with green leading both other channels: (100, 120, 80) passes, as 120 is above
// 108, at least 100, and 40 more than blue.
bool Green(Color c) { return c.g > 1.08f * c.r && c.g >= 1.25f * c.b && c.g - c.b >= 15; }

// Either dark, or a brown to olive tone of middling brightness: (150, 120, 80) passes. Such tones
// also occur in the heads, so ClassifyFloraSeedPixel trusts this only along a stem guide.
bool StemColour(Color c) {
    const int m = std::max({c.r, c.g, c.b});
    return m < 90 || (m < 225 && c.r - c.g < 46 && 1.12f * c.b <= c.g && c.b <= 0.82f * c.g && 0.22f * c.r <= c.b);
}

bool OnGuide(const std::vector<FloraStemGuide>& guides, core::Vec2 p) {
    for (const FloraStemGuide& g : guides) {
        for (int i = 0; i + 1 < g.count; ++i) {
            const core::Vec2 a = g.points[i];
            const core::Vec2 d = g.points[i + 1] - a;
            const float len = core::LengthSquared(d);
            // The nearest point is held between the segment's ends. Two equal points give t = 0,
            // which avoids a division by zero and tests the distance to that point.
            const float t = len > 0.0f ? std::clamp(core::Dot(p - a, d) / len, 0.0f, 1.0f) : 0.0f;
            const core::Vec2 q = a + d * t;
            if (core::LengthSquared(p - q) <= g.halfWidth * g.halfWidth) return true;
        }
    }
    return false;
}

// Pixels 8-connected to `start` that are unlabelled and of alpha 9 or more.
template <typename Visit>
void Flood(std::vector<uint8_t>& visited, const std::vector<int32_t>& labels, const std::vector<uint8_t>& alpha,
           int width, int height, int start, Visit visit) {
    // The start pixel is not tested here; callers check its label and alpha first. The marks in
    // visited outlast the call, so later floods skip what earlier ones reached.
    std::vector<int> stack{start};
    visited[start] = 1;
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        visit(i);
        const int x = i % width;
        const int y = i / width;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                const int n = ny * width + nx;
                if (visited[n] || labels[n] >= 0 || alpha[n] < 9) continue;
                visited[n] = 1;
                stack.push_back(n);
            }
        }
    }
}

// Maps a pixel of the resized sprite back to the unit square of its source cell, the space in
// which the seed ellipses are given.
struct SeedCellFrame {
    int row = 0;
    int column = 0;
    core::Vec2 scale;   // pixel centre to source cell unit square
    core::Vec2 offset;
    core::Vec2 At(float x, float y) const { return {x * scale.x + offset.x, y * scale.y + offset.y}; }
};

// Cuts one resized dandelion sprite into its bare stem and its heads.
void SplitSeedHeads(FloraSpriteCell& cell, const Image& sprite, const SeedCellFrame& frame,
                    SeedAtlasPacking& packing) {
    const int w = sprite.width;
    const int h = sprite.height;
    const Color* px = Pixels(sprite);
    const auto& ellipses = FloraSeedHeadEllipses(frame.row, frame.column);
    // A label of -1 means stem or empty; 0 and up is the index of the ellipse whose head owns the
    // pixel.
    std::vector<int32_t> labels(static_cast<size_t>(w) * h, -1);
    std::vector<uint8_t> alpha(labels.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            const Color c = px[i];
            alpha[i] = c.a;
            if (c.a == 0) continue;
            labels[i] = ClassifyFloraSeedPixel(frame.row, frame.column, frame.At(x + 0.5f, y + 0.5f), c);
        }
    }
    // Must run before anything is cut: it hands stem pieces that do not connect to the pivot to a
    // head, so the bare stem has no floating bits.
    RootFloraSeedStemMask(labels, alpha, w, h, {cell.body.pivotX, cell.body.pivotY}, frame.row, frame.column,
                          frame.scale, frame.offset);

    // The stem image keeps the full sprite size, so stem and sprite share the same coordinates.
    Image stem = ImageCopy(sprite);
    Color* stemPx = Pixels(stem);
    for (size_t i = 0; i < labels.size(); ++i) {
        if (labels[i] >= 0) stemPx[i] = Color{0, 0, 0, 0};
    }
    cell.stemPaint = PackSeedPaint(packing, stem, kSeedPadding);
    UnloadImage(stem);
    // No room for the stem: the sprite is left without cut heads.
    if (cell.stemPaint.width == 0) return;

    for (int k = 0; k < static_cast<int>(ellipses.size()); ++k) {
        int x0 = w, y0 = h, x1 = 0, y1 = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (labels[y * w + x] != k) continue;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1);
                y1 = std::max(y1, y + 1);
            }
        }
        // An ellipse that owns no pixel gives no record, so an index into heads need not match the
        // ellipse index.
        if (x0 >= x1) continue;
        Image head = GenImageColor(x1 - x0, y1 - y0, BLANK);
        Color* headPx = Pixels(head);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                // Boxes of neighbouring heads can overlap, so only pixels with this head's label
                // are copied.
                if (labels[y * w + x] == k) headPx[(y - y0) * (x1 - x0) + (x - x0)] = px[y * w + x];
            }
        }
        FloraSeedHeadRecord record;
        record.paint = PackSeedPaint(packing, head, kSeedPadding);
        UnloadImage(head);

        // The head sits where it touches the opaque stem below it, preferring green contact.
        std::vector<uint8_t> touching(labels.size(), 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (labels[y * w + x] != k) continue;
                const int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                for (const auto& q : nb) {
                    if (q[0] < 0 || q[1] < 0 || q[0] >= w || q[1] >= h) continue;
                    const int n = q[1] * w + q[0];
                    if (labels[n] < 0 && alpha[n] > 95) touching[n] = 1;
                }
            }
        }
        // Searches from the bottom row upwards and averages the contact pixels of the first row
        // that has any. Contacts at columns 10 and 11 of a sprite 96 wide give x = 11 / 96.
        auto meanOfLowestRow = [&](bool greenOnly, core::Vec2& out) {
            for (int y = h - 1; y >= 0; --y) {
                float sum = 0.0f;
                int count = 0;
                for (int x = 0; x < w; ++x) {
                    const Color c = px[y * w + x];
                    if (!touching[y * w + x]) continue;
                    // Looser than Green: a yellowish (100, 80, 50) passes here, while pale pixels
                    // with red of 210 or more do not.
                    if (greenOnly && !(0.72f * c.r < c.g && 1.12f * c.b < c.g && c.r < 210)) continue;
                    sum += (x + 0.5f) / w;
                    ++count;
                }
                if (count > 0) {
                    out = {sum / count, (y + 0.5f) / h};
                    return true;
                }
            }
            return false;
        };
        record.min = {static_cast<float>(x0) / w, static_cast<float>(y0) / h};
        record.max = {static_cast<float>(x1) / w, static_cast<float>(y1) / h};
        record.centre = {(record.min.x + record.max.x) * 0.5f, (record.min.y + record.max.y) * 0.5f};
        core::Vec2 attach;
        // The second search, over contacts of any colour, runs only if the first finds none. A
        // head that touches no sufficiently opaque stem pixel hangs from the bottom centre of its
        // box.
        if (meanOfLowestRow(true, attach) || meanOfLowestRow(false, attach)) {
            record.attach = {attach.x, attach.y};
        } else {
            record.attach = {record.centre.x, record.max.y};
        }
        cell.heads.push_back(record);
    }
}

bool LoadSheet(const std::string& file, Image& image) {
    image = LoadImage(DataFile(std::string(kFloraArtPackDirectory) + file).c_str());
    return image.data != nullptr;
}

}  // namespace

// Decides by elimination whether a pixel is stem (-1) or head. Whatever lies outside the ellipses
// or is green is stem; a stem-coloured pixel inside one is stem only when it is also on a guide.
// The rest goes to the nearest ellipse around it.
int ClassifyFloraSeedPixel(int row, int column, core::Vec2 uv, Color colour) {
    if (colour.a == 0) return -1;
    const int k = NearestEllipse(FloraSeedHeadEllipses(row, column), uv.x, uv.y, true);
    if (k < 0 || Green(colour)) return -1;
    if (colour.a > 8 && StemColour(colour) &&
        OnGuide(FloraSeedStemGuides(row, column), {kStemGuideFrameWidth * uv.x, kStemGuideFrameHeight * uv.y})) {
        return -1;
    }
    return k;
}

// Skyline packing: for each column, skyline holds the first row still free. The image goes where
// its padded span can sit highest in the atlas, leftmost on a tie. With no room the result is an
// empty rectangle and the skyline is unchanged, so callers test for width 0.
Rectangle PackSeedPaint(SeedAtlasPacking& packing, const Image& image, int padding) {
    const int w = image.width;
    const int h = image.height;
    const int span = w + 2 * padding;
    if (image.data == nullptr || w <= 0 || h <= 0 || span > kSeedAtlasSide) return {};
    int bestStart = -1;
    int bestFloor = 0;
    for (int i = 0; i + span <= kSeedAtlasSide; ++i) {
        // Starting at padding keeps the margin along the atlas's top edge as well. The highest
        // obstacle under the span sets the floor for all of it.
        int floor = padding;
        for (int j = i; j < i + span; ++j) floor = std::max(floor, packing.skyline[j]);
        if (h + floor + padding > kSeedAtlasSide) continue;
        if (bestStart < 0 || floor < bestFloor) {
            bestStart = i;
            bestFloor = floor;
        }
    }
    if (bestStart < 0) return {};
    const Rectangle placed{static_cast<float>(bestStart + padding), static_cast<float>(bestFloor),
                           static_cast<float>(w), static_cast<float>(h)};
    // Without an image only the skyline advances, and the placement comes out the same.
    if (packing.image.data != nullptr) {
        ImageDraw(&packing.image, image, {0, 0, static_cast<float>(w), static_cast<float>(h)}, placed, WHITE);
    }
    // The whole span is raised, margins included. An image 8 x 12 with padding 8 on empty columns
    // lands at (8, 8) and lifts 24 columns to 8 + 12 + 8 = 28.
    for (int j = bestStart; j < bestStart + span; ++j) packing.skyline[j] = bestFloor + h + padding;
    return placed;
}

void RootFloraSeedStemMask(std::vector<int32_t>& labels, const std::vector<uint8_t>& alpha, int width, int height,
                           core::Vec2 pivot, int row, int column, core::Vec2 scale, core::Vec2 offset) {
    // Arrays that do not match the size leave the labels untouched.
    if (width <= 0 || height <= 0 || labels.size() != static_cast<size_t>(width) * height ||
        alpha.size() != labels.size()) {
        return;
    }
    const auto& ellipses = FloraSeedHeadEllipses(row, column);
    std::vector<uint8_t> visited(labels.size(), 0);
    // The pivot is a fraction of the sprite; a value of 1 would give an index one past the edge,
    // so it is held to the last pixel.
    const int rx = std::min(width - 1, static_cast<int>(static_cast<float>(width) * pivot.x));
    const int ry = std::min(height - 1, static_cast<int>(static_cast<float>(height) * pivot.y));
    const int root = std::max(ry, 0) * width + std::max(rx, 0);
    // Marks the stem that truly stands on the pivot. If the pivot pixel is empty or belongs to a
    // head, nothing is marked and every stem piece counts as loose below.
    if (alpha[root] > 8 && labels[root] < 0) Flood(visited, labels, alpha, width, height, root, [](int) {});
    if (ellipses.empty()) return;
    for (size_t start = 0; start < labels.size(); ++start) {
        if (visited[start] || labels[start] >= 0 || alpha[start] <= 8) continue;
        std::vector<int> component;
        Flood(visited, labels, alpha, width, height, static_cast<int>(start),
              [&component](int i) { component.push_back(i); });
        // The piece's mean position is taken in the cell's unit square, as the ellipses are
        // defined there.
        double su = 0.0, sv = 0.0;
        for (const int i : component) {
            su += (i % width + 0.5f) * scale.x + offset.x;
            sv += (i / width + 0.5f) * scale.y + offset.y;
        }
        const auto n = static_cast<double>(component.size());
        // Unbounded, because a loose piece may lie outside every ellipse. With at least one
        // ellipse there is an answer, so the piece leaves the stem.
        const int k = NearestEllipse(ellipses, static_cast<float>(su / n), static_cast<float>(sv / n), false);
        for (const int i : component) labels[i] = k;
    }
}

// Cuts the glyph sheet into four columns and two rows, shrinks each drawing to fit 8 x 12 and
// packs it. Failures set state.error and release the images; glyphs already stored in state stay
// there.
bool PreparePappusGlyphs(FloraRenderState& state, SeedAtlasPacking& packing) {
    Image sheet{};
    if (!LoadSheet("dandelion-seeds-v7.png", sheet)) {
        state.error = "Dandelion seed glyph atlas could not be loaded";
        return false;
    }
    if (sheet.width < 32 || sheet.width > 4096 || sheet.height < 16 || sheet.height > 4096) {
        UnloadImage(sheet);
        state.error = "Dandelion seed glyph atlas dimensions are invalid";
        return false;
    }
    ImageFormat(&sheet, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    const int W = sheet.width;
    const int H = sheet.height;
    const Color* px = Pixels(sheet);
    auto fail = [&](const char* message) {
        UnloadImage(sheet);
        state.error = message;
        return false;
    };
    for (uint32_t g = 0; g < kFloraGlyphs; ++g) {
        const int col = static_cast<int>(g % 4);
        const int row = static_cast<int>(g / 4);
        // Left and top round up, right and bottom round down, so cells do not share pixels. At a
        // width of 1022 the first cell ends before column 255 and the second starts at 256.
        const int left = (col * W + 3) / 4;
        const int right = ((col + 1) * W) / 4;
        const int top = (row * H + 1) / 2;
        const int bottom = ((row + 1) * H) / 2;
        int x0 = right, y0 = bottom, x1 = left, y1 = top, solid = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const unsigned char a = px[y * W + x].a;
                if (a > 159) ++solid;
                if (a < 9) continue;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1);
                y1 = std::max(y1, y + 1);
            }
        }
        if (solid == 0 || x0 >= x1 || y0 >= y1) return fail("Dandelion seed glyph atlas must contain eight opaque pappus drawings");
        // At least two clear pixels are required on each side; less suggests that a drawing runs
        // into its neighbour and would be cut off.
        if (x0 <= left + 1 || y0 <= top + 1 || x1 >= right - 1 || y1 >= bottom - 1) {
            return fail("Dandelion seed glyph drawings cross their transparent cell gutters");
        }
        Image glyph = ImageFromImage(sheet, {static_cast<float>(x0), static_cast<float>(y0),
                                             static_cast<float>(x1 - x0), static_cast<float>(y1 - y0)});
        ImageFormat(&glyph, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        // Resized premultiplied, so transparent pixels lend the edges no colour.
        Color* gp = Pixels(glyph);
        for (int i = 0; i < glyph.width * glyph.height; ++i) {
            Color& c = gp[i];
            if (c.a > 8) {
                c.r = static_cast<unsigned char>((c.r * c.a + 127) / 255);
                c.g = static_cast<unsigned char>((c.g * c.a + 127) / 255);
                c.b = static_cast<unsigned char>((c.b * c.a + 127) / 255);
            } else {
                c = Color{0, 0, 0, 0};
            }
        }
        // The tighter side decides and the shape is kept: a drawing 30 wide and 60 tall gets 12 /
        // 60 = 0.2 and becomes 6 x 12.
        const float s = std::min(12.0f / static_cast<float>(glyph.height), 8.0f / static_cast<float>(glyph.width));
        ImageResize(&glyph, std::max(1, Round(glyph.width * s)), std::max(1, Round(glyph.height * s)));
        // ImageResize replaces the pixel buffer, so the earlier pointer is dead.
        gp = Pixels(glyph);
        bool visible = false;
        for (int i = 0; i < glyph.width * glyph.height; ++i) {
            Color& c = gp[i];
            if (c.a > 0) {
                // Undoes the premultiplication, rounding to nearest. Resampling can leave a
                // channel slightly above its alpha, hence the cap at 255.
                c.r = static_cast<unsigned char>(std::min(255, (c.r * 255 + c.a / 2) / c.a));
                c.g = static_cast<unsigned char>(std::min(255, (c.g * 255 + c.a / 2) / c.a));
                c.b = static_cast<unsigned char>(std::min(255, (c.b * 255 + c.a / 2) / c.a));
            } else {
                c = Color{0, 0, 0, 0};
            }
            // At least one pixel must keep alpha 32 or more, or the glyph would be too faint to
            // see.
            visible = visible || c.a > 31;
        }
        if (!visible) {
            UnloadImage(glyph);
            return fail("Dandelion seed glyphs vanished during compact atlas preparation");
        }
        state.glyphs[g] = PackSeedPaint(packing, glyph, kGlyphPadding);
        UnloadImage(glyph);
        if (state.glyphs[g].width == 0) return fail("Dandelion seed glyphs exceed the existing shared flora head atlas");
    }
    UnloadImage(sheet);
    return true;
}

// Fills the cells, catalog bodies and textures of one sheet. A failure partway returns false but
// leaves the cells and families already written.
bool LoadCompactAtlas(FloraRenderState& state, uint32_t sheet) {
    if (sheet >= kFloraAtlasCount || sheet >= state.catalog.atlases.size()) return false;
    Image source{};
    if (!LoadSheet(state.catalog.atlases[sheet], source)) return false;
    if (source.width < 30 || source.width > 4096 || source.height < 60 || source.height > 4096) {
        UnloadImage(source);
        return false;
    }
    ImageFormat(&source, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    const SheetLayout layout = LayoutOf(sheet);
    Image compact = GenImageColor(layout.width, layout.height, BLANK);
    SeedAtlasPacking packing;
    if (sheet == 0) packing.image = GenImageColor(kSeedAtlasSide, kSeedAtlasSide, BLANK);
    // Releases whatever exists at that moment; images not yet made or already unloaded are
    // skipped.
    auto fail = [&]() {
        Unload(source);
        Unload(compact);
        Unload(packing.image);
        return false;
    };
    const int W = source.width;
    const int H = source.height;
    const Color* src = Pixels(source);

    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 3; ++column) {
            const int cx0 = (column * W + 2) / 3;
            const int cx1 = ((column + 1) * W) / 3;
            const int cy0 = (row * H + 5) / 6;
            const int cy1 = ((row + 1) * H) / 6;
            // The box starts inverted, so a cell with no pixel above alpha 8 keeps bx0 >= bx1.
            // Such a cell is skipped and its state left alone, without failing the sheet.
            int bx0 = cx1, by0 = cy1, bx1 = cx0, by1 = cy0;
            for (int y = cy0; y < cy1; ++y) {
                for (int x = cx0; x < cx1; ++x) {
                    if (src[y * W + x].a <= 8) continue;
                    bx0 = std::min(bx0, x);
                    by0 = std::min(by0, y);
                    bx1 = std::max(bx1, x + 1);
                    by1 = std::max(by1, y + 1);
                }
            }
            if (bx0 >= bx1) continue;
            const int bw = bx1 - bx0;
            const int bh = by1 - by0;
            std::vector<uint8_t> alpha(static_cast<size_t>(bw) * bh);
            for (int y = 0; y < bh; ++y) {
                for (int x = 0; x < bw; ++x) alpha[y * bw + x] = src[(by0 + y) * W + bx0 + x].a;
            }
            std::vector<uint8_t> mask;
            const FloraSpriteBody first = MeasureFloraSpriteBody(alpha, bw, bh, &mask);
            if (!first.measured) return fail();
            // The bounds were pixel counts divided by the size; rounding recovers the whole
            // numbers despite float error.
            const int tx = Round(first.bounds.left * bw);
            const int ty = Round(first.bounds.top * bh);
            const int bodyW = Round(bw * first.bounds.right) - tx;
            const int bodyH = Round(bh * first.bounds.bottom) - ty;
            // A trim that rounds to no pixel cannot be scaled into its slot: the sprite measures invalid.
            if (bodyW <= 0 || bodyH <= 0) return fail();
            const Slot slot = SlotOf(sheet, row);
            // Leaves 32 pixels free on every side of the slot. A body 300 x 400 in a 160 x 128
            // slot gets min(64 / 400, 96 / 300) = 0.16 and becomes 48 x 64.
            const float s = std::min(static_cast<float>(slot.height - 64) / bodyH,
                                     static_cast<float>(slot.width - 64) / bodyW);
            const int tw = std::max(1, Round(s * bodyW));
            const int th = std::max(1, Round(s * bodyH));

            Image sprite = ImageFromImage(source, {static_cast<float>(bx0 + tx), static_cast<float>(by0 + ty),
                                                   static_cast<float>(bodyW), static_cast<float>(bodyH)});
            ImageFormat(&sprite, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
            Color* sp = Pixels(sprite);
            // Specks outside the measured region are cleared before the resize, which would
            // otherwise blend them into the plant's edge.
            for (int y = 0; y < bodyH; ++y) {
                for (int x = 0; x < bodyW; ++x) {
                    if (mask[(ty + y) * bw + tx + x] == 0) sp[y * bodyW + x] = Color{0, 0, 0, 0};
                }
            }
            ImageResize(&sprite, tw, th);
            const int dx = column * slot.width + (slot.width - tw) / 2;
            const int dy = slot.top + slot.height - 32 - th;
            ImageDraw(&compact, sprite, {0, 0, static_cast<float>(tw), static_cast<float>(th)},
                      {static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(tw), static_cast<float>(th)},
                      WHITE);
            // Read back from the compact sheet, so the body is measured on the pixels that will be
            // drawn. Shrinking can thin a sprite until no solid pixel is left, and then the sheet
            // fails.
            std::vector<uint8_t> placedAlpha(static_cast<size_t>(tw) * th);
            const Color* cp = Pixels(compact);
            for (int y = 0; y < th; ++y) {
                for (int x = 0; x < tw; ++x) placedAlpha[y * tw + x] = cp[(dy + y) * layout.width + dx + x].a;
            }
            const FloraSpriteBody second = MeasureFloraSpriteBody(placedAlpha, tw, th);
            if (!second.measured) {
                // The failure path does not know this image, so it is released here.
                UnloadImage(sprite);
                return fail();
            }
            FloraSpriteCell& cell = state.cells[FloraCellIndex(sheet, row, column)];
            cell.atlas = {static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(tw), static_cast<float>(th)};
            cell.source = {static_cast<float>(bx0 + tx), static_cast<float>(by0 + ty), static_cast<float>(bodyW),
                           static_cast<float>(bodyH)};
            // Taken from the source size, which is free of the rounding in tw and th.
            cell.aspect = static_cast<float>(bodyW) / static_cast<float>(bodyH);
            cell.body = second;
            if (sheet == 0 && row <= 1) {
                const float cellW = static_cast<float>(W) / 3.0f;
                const float cellH = static_cast<float>(H) / 6.0f;
                SeedCellFrame frame;
                frame.row = row;
                frame.column = column;
                // With a source cell 400 wide, a body of 300 and tw = 48, one pixel is 300 / (48 x
                // 400) = 0.015625 of the cell. If the body starts at 440 in column 1 the offset is
                // 440 / 400 - 1 = 0.1, so x = 24 maps to 0.475.
                frame.scale = {static_cast<float>(bodyW) / (static_cast<float>(tw) * cellW),
                               static_cast<float>(bodyH) / (static_cast<float>(th) * cellH)};
                frame.offset = {static_cast<float>(bx0 + tx) / cellW - static_cast<float>(column),
                                static_cast<float>(by0 + ty) / cellH - static_cast<float>(row)};
                // Needs cell.body set, as the pivot roots the stem, and the sprite still loaded.
                SplitSeedHeads(cell, sprite, frame, packing);
            }
            UnloadImage(sprite);
            // Each family drawn from this row takes the measured shape, so sizing by family
            // matches what the atlas holds.
            for (FloraFamily& family : state.catalog.families) {
                if (family.atlas != sheet || family.row != static_cast<uint32_t>(row)) continue;
                family.aspect[column] = cell.aspect;
                family.body[column] = second;
            }
        }
    }

    // Glyphs come last and take the room that stems and heads left over.
    if (sheet == 0) {
        if (!PreparePappusGlyphs(state, packing)) return fail();
        state.seedAtlas = LoadTextureFromImage(packing.image);
        Unload(packing.image);
        if (state.seedAtlas.id == 0) return fail();
        FinishTexture(state.seedAtlas);
        state.counters.gpuBytes += kSeedAtlasBytes;
        state.counters.glyphsLoaded = true;
    }
    Unload(source);
    state.atlases[sheet] = LoadTextureFromImage(compact);
    Unload(compact);
    // The images in main memory are already released, so there is nothing to clean up through
    // fail.
    if (state.atlases[sheet].id == 0) return false;
    FinishTexture(state.atlases[sheet]);
    state.counters.gpuBytes += layout.bytes;
    ++state.counters.atlasesLoaded;
    // The texture is stored and counted by now, so false here means the budget is exceeded, not
    // that loading failed.
    return state.counters.gpuBytes <= kFloraTextureBudget;
}

}  // namespace infra::render_internal
