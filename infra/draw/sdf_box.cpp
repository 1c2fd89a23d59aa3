/*
 * Paints boxes, polygons and polylines with soft edges, through one surface shader when it is
 * ready and through raylib shapes or rlgl triangles otherwise. A box is checked, recorded and
 * offered to the HUD batch; if refused, it sets the uniforms and draws one padded quad. The other
 * shapes meet in Path, which closes the batch and then draws a shader quad or one of three
 * triangle fallbacks. The shader is shared and its uniforms outlive a draw, so both routes write
 * the texture, blur and shadow switches even to turn them off. The blur texture and the menu
 * effects switch affect boxes, not paths.
 */
#include "infra/draw/sdf_box.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "infra/draw/hud_batch.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_shaders.h"
#include "raylib_core/rlgl.h"

namespace infra::ui {

namespace {

using detail::PathVertex;
using detail::SurfacePaint;

// Path refuses longer outlines: its packed array holds this many pairs, and all of them are
// uploaded on each draw.
constexpr int kMaxPathPoints = 8;
constexpr int kFallbackSegments = 32;
constexpr int kCapSegments = 12;

Texture blurTexture{};
bool menuEffectsEnabled = true;

bool Finite(float v) { return std::isfinite(v); }
// A NaN width fails the comparison and counts as invisible.
bool Visible(Color side, float width) { return side.a != 0 && width > 0.0f; }

void SetFloat(SurfacePaint& s, int which, float v) {
    SetShaderValue(s.shader, s.locations[which], &v, SHADER_UNIFORM_FLOAT);
}
void SetInt(SurfacePaint& s, int which, int v) { SetShaderValue(s.shader, s.locations[which], &v, SHADER_UNIFORM_INT); }
void SetVec2(SurfacePaint& s, int which, float x, float y) {
    const float v[2] = {x, y};
    SetShaderValue(s.shader, s.locations[which], v, SHADER_UNIFORM_VEC2);
}
void SetVec4(SurfacePaint& s, int which, const float* v) {
    SetShaderValue(s.shader, s.locations[which], v, SHADER_UNIFORM_VEC4);
}
void SetColor(SurfacePaint& s, int which, Color c) {
    const float v[4] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
    SetVec4(s, which, v);
}

// The shader quad: the rectangle grown by pad on every side, UVs (0, 0) to (1, 1).
void Quad(Rectangle r, float pad, Texture texture) {
    SurfacePaint& s = detail::SurfaceShader();
    SetVec2(s, detail::kSize, r.width, r.height);
    // The UVs span the padded quad, not the rectangle, so both sizes are sent: 100 × 40 with a pad
    // of 3 gives an extent of 106 × 46.
    SetVec2(s, detail::kExtent, r.width + 2.0f * pad, r.height + 2.0f * pad);
    BeginShaderMode(s.shader);
    rlSetTexture(texture.id != 0 ? texture.id : rlGetTextureIdDefault());
    rlBegin(RL_QUADS);
    rlColor4ub(255, 255, 255, 255);
    rlNormal3f(0.0f, 0.0f, 1.0f);
    rlTexCoord2f(0.0f, 0.0f);
    rlVertex2f(r.x - pad, r.y - pad);
    rlTexCoord2f(0.0f, 1.0f);
    rlVertex2f(r.x - pad, r.y + r.height + pad);
    rlTexCoord2f(1.0f, 1.0f);
    rlVertex2f(r.x + r.width + pad, r.y + r.height + pad);
    rlTexCoord2f(1.0f, 0.0f);
    rlVertex2f(r.x + r.width + pad, r.y - pad);
    rlEnd();
    rlSetTexture(0);
    // Leaving the shader mode draws the queued quad while the uniforms still hold this shape's
    // values; uniforms are set at once but vertices wait in raylib's batch.
    EndShaderMode();
}

// The smoothstep curve without its clamp, so k must already lie in 0 to 1: 0.25 gives 0.15625.
float Smooth(float k) { return k * k * (3.0f - 2.0f * k); }

unsigned char RoundByte(float v) { return (unsigned char)std::clamp(std::lround(v), 0L, 255L); }

Vector2 Add(Vector2 a, Vector2 b) { return Vector2{a.x + b.x, a.y + b.y}; }
Vector2 Sub(Vector2 a, Vector2 b) { return Vector2{a.x - b.x, a.y - b.y}; }
Vector2 Scale(Vector2 a, float k) { return Vector2{a.x * k, a.y * k}; }
float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
float Length(Vector2 a) { return std::sqrt(Dot(a, a)); }

// Orders two points by x, then y, so an edge gets the same first end whichever way it is walked.
bool Before(Vector2 a, Vector2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// Takes two unit normals and returns the vector along which a corner moves so that both edges
// shift by the same distance. Normals (1, 0) and (0, 1) give (1, 1): an inset of 2 moves the
// corner by (2, 2).
Vector2 Miter(Vector2 previous, Vector2 next) {
    const float denominator = 1.0f + Dot(previous, next);
    // Where the outline nearly folds back on itself the denominator nears 0; the factor stops at 8
    // instead of growing without bound.
    const float k = denominator > 0.125f ? 1.0f / denominator : 8.0f;
    return Scale(Add(previous, next), k);
}

// Points with near-duplicates dropped (and the last when it meets the first of a closed outline).
std::vector<Vector2> WithoutDuplicates(const Vector2* points, int count, bool closed) {
    std::vector<Vector2> kept;
    for (int i = 0; i < count; i++) {
        // Compares with the last point kept, not the last one read. A repeated point would form an
        // edge of length 0, and the callers divide by edge lengths.
        if (!kept.empty() && Length(Sub(points[i], kept.back())) < 0.00001f) continue;
        kept.push_back(points[i]);
    }
    if (closed && kept.size() > 1 && Length(Sub(kept.back(), kept.front())) < 0.00001f) kept.pop_back();
    return kept;
}

// Twice the signed area; the sign tells the order of the points. (0, 0), (1, 0), (1, 1), (0, 1)
// gives 2, and the reverse order gives -2.
float Shoelace(const std::vector<Vector2>& p) {
    float sum = 0.0f;
    for (size_t i = 0; i < p.size(); i++) {
        const Vector2 a = p[i], b = p[(i + 1) % p.size()];
        sum += a.x * b.y - a.y * b.x;
    }
    return sum;
}

// Builds the shape from nested rings. Every corner is moved along its miter to a few depths,
// VertexColor gives the paint at each depth, and the GPU blends between them; a fan to the
// centroid fills the middle. This relies on the centroid lying on the inner side of every edge, as
// it does in a convex outline.
void FallbackFilledPolygon(const Vector2* points, int count, Color fill, Color fillEnd, Color border, float width,
                           Rectangle box) {
    const std::vector<Vector2> p = WithoutDuplicates(points, count, true);
    const size_t n = p.size();
    if (n < 3) return;
    const float sum = Shoelace(p);
    if (std::fabs(sum) < 0.0001f) return;
    // Half a pixel on each side of the outline makes an edge fade one pixel wide. The lower bound
    // keeps VertexColor from dividing by 0.
    const float aa = std::fmax(0.5f * detail::PixelSize(), 0.0001f);
    Vector2 centroid{};
    for (const Vector2& v : p) centroid = Add(centroid, v);
    centroid = Scale(centroid, 1.0f / (float)n);
    // Inward unit normal of each edge i → i+1.
    std::vector<Vector2> normals(n);
    for (size_t i = 0; i < n; i++) {
        const Vector2 e = Sub(p[(i + 1) % n], p[i]);
        const float l = Length(e);
        // The sign of the area picks the perpendicular that points inward: with sum 2, the unit
        // square's edge (0, 0) to (1, 0) gets (0, 1).
        normals[i] = sum > 0.0f ? Vector2{-e.y / l, e.x / l} : Vector2{e.y / l, -e.x / l};
    }
    // The depth of the shape: the smallest distance from the centroid to an edge.
    float h = 1e30f;
    for (size_t i = 0; i < n; i++) h = std::fmin(h, Dot(Sub(centroid, p[i]), normals[i]));
    std::vector<Vector2> miters(n);
    for (size_t i = 0; i < n; i++) miters[i] = Miter(normals[(i + n - 1) % n], normals[i]);

    const bool hasBorder = Visible(border, width);
    // The colour bends only at the ends of the two fades, so rings are needed just there. With aa
    // 0.5 and a border of 2 they lie at -0.5, 0.5, 1.5 and 2.5.
    std::vector<float> candidates = {-aa, aa};
    if (hasBorder) {
        candidates.push_back(width - aa);
        candidates.push_back(width + aa);
    }
    // Keeps rings from crossing the centre: at a depth of 2, the ring at 2.5 moves to 1.9.
    for (float& inset : candidates) inset = std::fmin(inset, 0.95f * h);
    // A thin border puts its rings out of order: width 0.6 with aa 0.5 gives 0.1, which belongs
    // before 0.5.
    std::sort(candidates.begin(), candidates.end());
    std::vector<float> insets;
    for (float inset : candidates) {
        // Equal depths would make a band without area, as when a border of 1 and aa 0.5 both give
        // 0.5.
        if (!insets.empty() && std::fabs(inset - insets.back()) < 0.00001f) continue;
        insets.push_back(inset);
    }

    detail::FallbackPolygon paint;
    paint.g0 = box.x;
    paint.g1 = box.x + box.width;
    paint.fill = fill;
    paint.fillEnd = fillEnd;
    paint.feather = aa;
    paint.borderWidth = hasBorder ? width : 0.0f;
    paint.border = border;
    // The gradient is read at the moved position, so it stays fixed to the box while the corner
    // moves inward.
    auto at = [&](size_t i, float inset) {
        const Vector2 position = Add(p[i], Scale(miters[i], inset));
        return PathVertex{position, paint.VertexColor(position.x, inset)};
    };
    rlSetTexture(rlGetTextureIdDefault());
    rlBegin(RL_TRIANGLES);
    for (size_t k = 0; k + 1 < insets.size(); k++) {
        for (size_t i = 0; i < n; i++) {
            const size_t j = (i + 1) % n;
            const PathVertex a0 = at(i, insets[k]), b0 = at(j, insets[k]);
            const PathVertex a1 = at(i, insets[k + 1]), b1 = at(j, insets[k + 1]);
            // The diagonal is chosen by position, so either winding cuts the
            // band the same way and interpolates the same colours.
            if (Before(p[i], p[j])) {
                detail::PathTriangle(a0, b0, b1);
                detail::PathTriangle(a0, b1, a1);
            } else {
                detail::PathTriangle(b0, b1, a1);
                detail::PathTriangle(b0, a1, a0);
            }
        }
    }
    const PathVertex middle{centroid, paint.VertexColor(centroid.x, h)};
    // Closes the hole inside the innermost ring.
    for (size_t i = 0; i < n; i++) detail::PathTriangle(at(i, insets.back()), at((i + 1) % n, insets.back()), middle);
    rlEnd();
    rlSetTexture(0);
}

// Draws each segment as an opaque core with a fringe on both sides that fades to alpha 0, then
// adds the round caps. Neighbouring segments share the mitred points of their joint, so no gap
// opens at a bend.
void FallbackPolyline(const Vector2* points, int count, float width, Color color) {
    const std::vector<Vector2> p = WithoutDuplicates(points, count, false);
    const size_t n = p.size();
    if (n < 2) return;
    const float aa = std::fmax(0.5f * detail::PixelSize(), 0.0001f);
    const float half = width * 0.5f;
    // Width 3 with aa 0.5 gives a core reaching 1 from the centre line and a fringe ending at 2.
    const float core = std::fmax(half - aa, 0.0f);
    // Lines thinner than a pixel have no core and lose alpha instead: width 0.5 with aa 0.5 gives
    // s = 0.25, so alpha 255 drops to 215. With a core, s is 0 and the alpha stays whole.
    const float s = std::clamp((core - half + aa) / (2.0f * aa), 0.0f, 1.0f);
    Color solid = color;
    solid.a = RoundByte((float)color.a * (1.0f - Smooth(s)));
    Color clear = color;
    // Only the alpha goes to 0; keeping the colour stops the fringe from darkening as it fades.
    clear.a = 0;

    std::vector<Vector2> normals(n - 1);
    for (size_t i = 0; i + 1 < n; i++) {
        const Vector2 e = Sub(p[i + 1], p[i]);
        const float l = Length(e);
        normals[i] = Vector2{-e.y / l, e.x / l};
    }
    std::vector<Vector2> miters(n);
    // The end points have one neighbour each, so they take that segment's normal unmitred.
    miters[0] = normals[0];
    miters[n - 1] = normals[n - 2];
    for (size_t i = 1; i + 1 < n; i++) miters[i] = Miter(normals[i - 1], normals[i]);
    auto at = [&](size_t i, float offset, Color c) { return PathVertex{Add(p[i], Scale(miters[i], offset)), c}; };

    rlSetTexture(rlGetTextureIdDefault());
    rlBegin(RL_TRIANGLES);
    for (size_t i = 0; i + 1 < n; i++) {
        for (float side : {1.0f, -1.0f}) {
            const PathVertex a0 = at(i, side * core, solid), b0 = at(i + 1, side * core, solid);
            const PathVertex a1 = at(i, side * (half + aa), clear), b1 = at(i + 1, side * (half + aa), clear);
            detail::PathTriangle(a0, b0, b1);
            detail::PathTriangle(a0, b1, a1);
        }
        if (core > 0.0f) {
            const PathVertex a0 = at(i, -core, solid), b0 = at(i + 1, -core, solid);
            const PathVertex a1 = at(i, core, solid), b1 = at(i + 1, core, solid);
            detail::PathTriangle(a0, b0, b1);
            detail::PathTriangle(a0, b1, a1);
        }
    }
    // Round caps: half discs turned away from the line.
    for (int end = 0; end < 2; end++) {
        const Vector2 centre = end == 0 ? p[0] : p[n - 1];
        const Vector2 normal = end == 0 ? normals[0] : normals[n - 2];
        // For a line running right the normal is (0, 1), so the start cap sweeps from PI / 2 to 3
        // PI / 2, through the left side. The other end adds half a turn and sweeps through the
        // right.
        const float base = std::atan2(normal.y, normal.x) + (end == 0 ? 0.0f : PI);
        for (int k = 0; k < kCapSegments; k++) {
            const float a0 = base + PI * (float)k / kCapSegments, a1 = base + PI * (float)(k + 1) / kCapSegments;
            const Vector2 d0{std::cos(a0), std::sin(a0)}, d1{std::cos(a1), std::sin(a1)};
            const PathVertex centreVertex{centre, solid};
            if (core > 0.0f) {
                const PathVertex c0{Add(centre, Scale(d0, core)), solid}, c1{Add(centre, Scale(d1, core)), solid};
                const PathVertex o0{Add(centre, Scale(d0, half + aa)), clear};
                const PathVertex o1{Add(centre, Scale(d1, half + aa)), clear};
                detail::PathTriangle(centreVertex, c0, c1);
                detail::PathTriangle(c0, o0, o1);
                detail::PathTriangle(c0, o1, c1);
            } else {
                // Without a core the fade starts at the centre itself.
                detail::PathTriangle(centreVertex, PathVertex{Add(centre, Scale(d0, half + aa)), clear},
                                     PathVertex{Add(centre, Scale(d1, half + aa)), clear});
            }
        }
    }
    rlEnd();
    rlSetTexture(0);
}

// A plain fan from the first point, without an edge fade or a border; it covers the outline
// exactly when that is convex.
void FallbackTexturedPolygon(const Vector2* points, int count, float sum, Color fill, Texture texture,
                             Rectangle source, Rectangle box) {
    if (count < 3) return;
    auto uv = [&](Vector2 v) {
        // Maps the position in the box to the source rectangle, then to 0 to 1. In a box 100 wide,
        // a point 50 from the left with source x 32, width 64 and a texture width of 128 gives (32
        // + 32) / 128 = 0.5.
        const float u = (source.x + (v.x - box.x) / box.width * source.width) / (float)texture.width;
        const float w = (source.y + (v.y - box.y) / box.height * source.height) / (float)texture.height;
        return Vector2{u, w};
    };
    // rlBegin opens a call of the default texture when the mode changes, and
    // a texture change opens a call of the batch's default mode: set it on both sides.
    rlSetTexture(texture.id);
    rlBegin(RL_TRIANGLES);
    rlSetTexture(texture.id);
    rlColor4ub(fill.r, fill.g, fill.b, fill.a);
    for (int i = 0; i + 2 < count; i++) {
        Vector2 corners[3] = {points[0], points[i + 1], points[i + 2]};
        // One sign decides for the whole fan, since all triangles of a convex outline turn the
        // same way; the swap makes their cross products negative, as PathTriangle does.
        if (sum > 0.0f) std::swap(corners[1], corners[2]);
        for (const Vector2& c : corners) {
            const Vector2 t = uv(c);
            rlTexCoord2f(t.x, t.y);
            rlVertex2f(c.x, c.y);
        }
    }
    rlEnd();
    rlSetTexture(0);
}

// The common route of polygons, polylines and textured polygons. Input that is out of range, not
// finite or invisible is dropped before anything is drawn or the batch is closed. For a stroke,
// fill is the line's colour and border is ignored.
void Path(const Vector2* points, int count, Color fill, Color fillEnd, Color border, float width, bool stroke,
          Texture texture, Rectangle source) {
    if (points == nullptr || count < (stroke ? 2 : 3) || count > kMaxPathPoints || !Finite(width)) return;
    if (width > 0.0f) {
        if (stroke ? fill.a == 0 : (fill.a == 0 && fillEnd.a == 0 && border.a == 0)) return;
    } else {
        if (stroke || (fill.a == 0 && fillEnd.a == 0)) return;
        // From here on a transparent border stands for no border, so a polygon with width 0 or
        // less is painted as fill alone.
        border = Color{};
    }
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f, sum = 0.0f;
    for (int i = 0; i < count; i++) {
        const Vector2 a = points[i], b = points[(i + 1) % count];
        if (!Finite(a.x) || !Finite(a.y)) return;
        minX = std::fmin(minX, a.x), maxX = std::fmax(maxX, a.x);
        minY = std::fmin(minY, a.y), maxY = std::fmax(maxY, a.y);
        sum += a.x * b.y - a.y * b.x;
    }
    // Points on one line enclose no area. A stroke may be straight, so it is exempt.
    if (!stroke && std::fabs(sum) < 0.0001f) return;
    // The lower bound matters for horizontal and vertical lines, whose box would have a side of 0,
    // and for the divisions by the box size.
    const Rectangle box{minX, minY, std::fmax(maxX - minX, 0.001f), std::fmax(maxY - minY, 0.001f)};

    if (IsUiSurfaceShaderReady()) {
        SurfacePaint& s = detail::SurfaceShader();
        float packed[2 * kMaxPathPoints] = {};
        const float cx = box.x + box.width * 0.5f, cy = box.y + box.height * 0.5f;
        for (int i = 0; i < count; i++) {
            // The corners are sent relative to the box's centre; unused pairs stay 0 and
            // kPointCount tells how many count.
            packed[2 * i] = points[i].x - cx;
            packed[2 * i + 1] = points[i].y - cy;
        }
        SetShaderValueV(s.shader, s.locations[detail::kPoints], packed, SHADER_UNIFORM_VEC2, kMaxPathPoints);
        SetInt(s, detail::kPointCount, count);
        SetInt(s, detail::kShape, stroke ? 2 : 1);
        SetFloat(s, detail::kWinding, sum >= 0.0f ? 1.0f : -1.0f);
        // A border that cannot be seen takes no width, so the fill reaches the outline.
        SetFloat(s, detail::kStroke, (!stroke && border.a == 0) ? 0.0f : width);
        SetColor(s, detail::kFillColor, fill);
        SetColor(s, detail::kFillColorEnd, fillEnd);
        SetColor(s, detail::kBorderColorTop, stroke ? Color{0, 0, 0, 0} : border);
        SetColor(s, detail::kShadowColor, Color{0, 0, 0, 0});
        SetFloat(s, detail::kGradientAngle, 90.0f);
        SetFloat(s, detail::kHasBlurTexture, 0.0f);
        if (texture.id != 0) {
            SetFloat(s, detail::kHasSurfaceTexture, 1.0f);
            const float uv[4] = {source.x / (float)texture.width, source.y / (float)texture.height,
                                 source.width / (float)texture.width, source.height / (float)texture.height};
            // The source rectangle as fractions of the texture: offset first, then size.
            SetVec4(s, detail::kUvRect, uv);
        } else {
            SetFloat(s, detail::kHasSurfaceTexture, 0.0f);
        }
        // What is pending in the batch goes first, so the shape lands above it.
        EndHudBatch();
        // A polygon without a border may carry a negative width; it must not eat into the fringe's pixel.
        Quad(box, detail::PixelSize() + std::fmax(width, 0.0f) * 0.5f, texture);
        return;
    }
    // The fallbacks draw through raylib at once, so the pending batch has to be drawn first to
    // stay beneath them.
    EndHudBatch();
    if (texture.id != 0) {
        FallbackTexturedPolygon(points, count, sum, fill, texture, source, box);
    } else if (stroke) {
        FallbackPolyline(points, count, width, fill);
    } else {
        FallbackFilledPolygon(points, count, fill, fillEnd, border, width, box);
    }
}

}  // namespace

namespace detail {

// The length of one pixel in the current drawing units, from the modelview's two axis lengths,
// which a rotation does not change. A scale of 2 gives 0.5. With unequal axes the smaller scale
// wins, so the fade is never too narrow; a scale near 0 gets a fixed large value instead of a
// division by 0.
float PixelSize() {
    const Matrix m = rlGetMatrixModelview();
    const float scale = std::fmin(std::hypot(m.m0, m.m1), std::hypot(m.m4, m.m5));
    return scale > 0.001f ? 1.0f / scale : 999.99994f;
}

// Colours a point at depth s inside the outline. Coverage o rises from 0 at s = -feather to 1 at s
// = feather; band is the border's share of it, falling to 0 between borderWidth - feather and
// borderWidth + feather. With a border width of 0 both fades coincide and band is 0 throughout.
Color FallbackPolygon::VertexColor(float x, float s) const {
    const float t = std::clamp((x - g0) / std::fmax(g1 - g0, 0.001f), 0.0f, 1.0f);
    const float f = feather;
    const float k = (f - s) / (2.0f * f);
    const float o = k < 0.0f ? 1.0f : (k > 1.0f ? 0.0f : 1.0f - Smooth(k));
    const float m = (borderWidth - s + f) / (2.0f * f);
    float band = 0.0f;
    if (m < 0.0f) band = 0.0f;
    else if (m <= 1.0f) band = std::fmax(o - (1.0f - Smooth(m)), 0.0f);
    else band = std::fmax(o, 0.0f);
    auto lerp = [t](unsigned char a, unsigned char b) { return (float)a + ((float)b - (float)a) * t; };
    const float borderAlpha = (float)border.a * band / 255.0f;
    // The fill takes only the coverage the border leaves, so it shows through a translucent
    // border.
    const float fillAlpha = lerp(fill.a, fillEnd.a) / 255.0f * std::fmax(o - borderAlpha, 0.0f);
    const float alpha = borderAlpha + fillAlpha;
    auto channel = [&](unsigned char from, unsigned char to, unsigned char b) {
        // The weighted sum is divided by the total alpha because the vertex colour is not
        // premultiplied.
        if (alpha > 0.00001f) return RoundByte((lerp(from, to) * fillAlpha + (float)b * borderAlpha) / alpha);
        // An invisible vertex still needs a sensible colour: the GPU blends it with its visible
        // neighbours, and black would darken the edge.
        return borderWidth > 0.0f ? b : RoundByte(lerp(from, to));
    };
    return Color{channel(fill.r, fillEnd.r, border.r), channel(fill.g, fillEnd.g, border.g),
                 channel(fill.b, fillEnd.b, border.b), RoundByte(alpha * 255.0f)};
}

void PathTriangle(PathVertex a, PathVertex b, PathVertex c) {
    // Front faces wind clockwise in y-down coordinates (negative cross product),
    // as raylib's own triangles do; the other winding is culled.
    const float cross = (b.position.x - a.position.x) * (c.position.y - a.position.y) -
                        (b.position.y - a.position.y) * (c.position.x - a.position.x);
    if (cross > 0.0f) std::swap(b, c);
    for (const PathVertex& v : {a, b, c}) {
        rlColor4ub(v.color.r, v.color.g, v.color.b, v.color.a);
        // The middle of the default white texture, so the vertex colour passes unchanged.
        rlTexCoord2f(0.5f, 0.5f);
        rlVertex2f(v.position.x, v.position.y);
    }
}

}  // namespace detail

// Draws one box by the first means available: raylib's rounded rectangles without the shader, then
// the HUD batch, then a quad of its own. The raylib version keeps less: one radius, one border
// colour, and no gradient, shadow or blur.
void DrawSdfBox(Rectangle rect, const Modifier& m, bool menuEffect) {
    if (!Finite(rect.x) || !Finite(rect.y) || !Finite(rect.width) || !Finite(rect.height)) return;
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f)) return;
    const bool anySide = Visible(m.borderTop, m.borderWidths[0]) || Visible(m.borderRight, m.borderWidths[1]) ||
                         Visible(m.borderBottom, m.borderWidths[2]) || Visible(m.borderLeft, m.borderWidths[3]);
    // Returns before the recorder, so a box with nothing to show leaves no record.
    if (m.fill.a == 0 && m.fillEnd.a == 0 && !anySide && m.shadow.a == 0 && !(m.blur > 0.0f)) return;
    detail::RecordUiDraw(UiDrawKind::Box, {}, rect, m.fill);

    if (!IsUiSurfaceShaderReady()) {
        EndHudBatch();
        const float smaller = std::fmin(rect.width, rect.height);
        const float largest = *std::max_element(m.radii.begin(), m.radii.end());
        // raylib takes the radius as a share of half the shorter side: radius 10 on 100 × 40 gives
        // 0.5. Larger radii end at 1, negative ones at 0.
        float roundness = 2.0f * largest / smaller;
        if (largest < 0.0f) roundness = 0.0f;
        else if (largest > smaller * 0.5f) roundness = 1.0f;
        if (m.fill.a != 0) DrawRectangleRounded(rect, roundness, kFallbackSegments, m.fill);
        if (anySide) {
            const float widest = *std::max_element(m.borderWidths.begin(), m.borderWidths.end());
            // A single outline stands for four sides, with the widest width and the top side's
            // colour.
            DrawRectangleRoundedLinesEx(rect, roundness, kFallbackSegments, widest, m.borderTop);
        }
        return;
    }
    if (TryHudBatchSurface(rect, m)) return;

    SurfacePaint& s = detail::SurfaceShader();
    const float halfSmaller = std::fmin(rect.width, rect.height) * 0.5f;
    float radii[4];
    for (int i = 0; i < 4; i++) {
        const float r = m.radii[(size_t)i];
        // No radius passes half the shorter side, so two corners cannot overlap; negative or
        // non-finite radii become square corners.
        radii[i] = (Finite(r) && r > 0.0f) ? std::fmin(r, halfSmaller) : 0.0f;
    }
    const Color sides[4] = {m.borderTop, m.borderRight, m.borderBottom, m.borderLeft};
    float widths[4];
    for (int i = 0; i < 4; i++) {
        const float w = m.borderWidths[(size_t)i];
        // A transparent side gives up its width.
        widths[i] = (sides[i].a != 0 && Finite(w) && w > 0.0f) ? w : 0.0f;
    }
    SetFloat(s, detail::kHasSurfaceTexture, 0.0f);
    SetInt(s, detail::kShape, 0);
    SetVec4(s, detail::kRadii, radii);
    SetVec4(s, detail::kBorderWidths, widths);
    SetColor(s, detail::kFillColor, m.fill);
    SetColor(s, detail::kFillColorEnd, m.fillEnd);
    SetColor(s, detail::kBorderColorTop, m.borderTop);
    SetColor(s, detail::kBorderColorRight, m.borderRight);
    SetColor(s, detail::kBorderColorBottom, m.borderBottom);
    SetColor(s, detail::kBorderColorLeft, m.borderLeft);
    SetFloat(s, detail::kGradientAngle, Finite(m.gradientAngle) ? m.gradientAngle : 0.0f);

    // The switch takes shadow and blur from boxes marked as menu effects; the others keep them.
    const bool effects = !menuEffect || menuEffectsEnabled;
    float shadowRadius = 0.0f;
    Vector2 offset{};
    if (effects) {
        SetColor(s, detail::kShadowColor, m.shadow);
        // An invisible shadow gets radius 0, which also keeps the quad from growing for it.
        shadowRadius = (m.shadow.a != 0 && Finite(m.shadowRadius) && m.shadowRadius > 0.0f) ? m.shadowRadius : 0.0f;
        offset = Vector2{Finite(m.shadowOffset.x) ? m.shadowOffset.x : 0.0f,
                         Finite(m.shadowOffset.y) ? m.shadowOffset.y : 0.0f};
        if (m.blur > 0.0f && blurTexture.id != 0) {
            SetFloat(s, detail::kHasBlurTexture, 1.0f);
            SetVec2(s, detail::kScreenSize, (float)GetRenderWidth(), (float)GetRenderHeight());
            SetShaderValueTexture(s.shader, s.locations[detail::kBlurTexture], blurTexture);
        } else {
            SetFloat(s, detail::kHasBlurTexture, 0.0f);
        }
    } else {
        SetColor(s, detail::kShadowColor, Color{0, 0, 0, 0});
        SetFloat(s, detail::kHasBlurTexture, 0.0f);
    }
    SetFloat(s, detail::kShadowRadius, shadowRadius);
    SetVec2(s, detail::kShadowOffset, offset.x, offset.y);
    // A refused box closed the batch already; what raylib queued stays below it.
    Quad(rect, detail::PixelSize() + shadowRadius + std::fmax(std::fabs(offset.x), std::fabs(offset.y)), Texture{});
}

void DrawUiPolygon(const Vector2* points, int count, Color fill, Color fillEnd, Color border, float borderWidth) {
    Path(points, count, fill, fillEnd, border, borderWidth, false, Texture{}, Rectangle{});
}

void DrawUiPolyline(const Vector2* points, int count, float width, Color color) {
    // The line's colour travels as the fill, and the border stays empty.
    Path(points, count, color, color, Color{}, width, true, Texture{}, Rectangle{});
}

void DrawUiLine(Vector2 from, Vector2 to, float width, Color color) {
    const Vector2 points[2] = {from, to};
    DrawUiPolyline(points, 2, width, color);
}

void DrawUiChevron(Rectangle r, bool pointsRight, Color color, float width) {
    if (!Finite(r.x) || !Finite(r.y) || !Finite(r.width) || !Finite(r.height)) return;
    if (!(r.width > 0.0f) || !(r.height > 0.0f)) return;
    const float midY = r.y + r.height * 0.5f;
    // Three points with the tip in the middle; the round caps and half the width reach past the
    // rectangle.
    const Vector2 right[3] = {{r.x, r.y}, {r.x + r.width, midY}, {r.x, r.y + r.height}};
    const Vector2 left[3] = {{r.x + r.width, r.y}, {r.x, midY}, {r.x + r.width, r.y + r.height}};
    DrawUiPolyline(pointsRight ? right : left, 3, width, color);
}

void DrawUiTexturedPolygon(const Vector2* points, int count, Texture texture, Rectangle source, Color tint) {
    // Path divides by the texture's size and does not check the source itself, so both are checked
    // here.
    if (texture.id == 0 || texture.width <= 0 || texture.height <= 0) return;
    if (!Finite(source.x) || !Finite(source.y) || !Finite(source.width) || !Finite(source.height)) return;
    if (!(source.width > 0.0f) || !(source.height > 0.0f)) return;
    Path(points, count, tint, tint, Color{}, 0.0f, false, texture, source);
}

void SetBlurTexture(Texture texture) { blurTexture = texture; }
// Drops the handle without unloading the texture; whoever set it still has to free it.
void ClearBlurTexture() { blurTexture = Texture{}; }
Texture CurrentBlurTexture() { return blurTexture; }
void SetMenuEffectsEnabled(bool enabled) { menuEffectsEnabled = enabled; }

}  // namespace infra::ui
