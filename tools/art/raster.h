#pragma once
// A small software painter for the asset generators: shapes as signed
// distances, covered with one-pixel antialiasing and composited in order.
// Everything is plain float arithmetic, so the same program writes the same
// bytes on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace zm_art {

struct Rgba {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;  // 0..255, straight alpha
};

inline Rgba Mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

inline Rgba Shade(Rgba c, float factor) { return {c.r * factor, c.g * factor, c.b * factor, c.a}; }

class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height), px_(static_cast<size_t>(width) * height) {}
    // A canvas `scale` pixels to the unit: Fill takes its shapes in units, so
    // a painter written for one size paints sharply at another.
    Canvas(int width, int height, float scale) : Canvas(width, height) { scale_ = scale; }
    int width() const { return width_; }
    int height() const { return height_; }
    float scale() const { return scale_; }

    // Paints colour(x, y) wherever distance(x, y) is below 0 (pixel centres).
    template <typename Distance, typename Paint>
    void Fill(Distance distance, Paint paint) {
        FillWithin(0, 0, width_, height_, distance, paint);
    }
    // The same, looking only at the pixels of [x0, x1) x [y0, y1): a small
    // shape on a large canvas costs its own box.
    template <typename Distance, typename Paint>
    void FillWithin(int x0, int y0, int x1, int y1, Distance distance, Paint paint) {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, width_);
        y1 = std::min(y1, height_);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                float px = static_cast<float>(x) + 0.5f;
                float py = static_cast<float>(y) + 0.5f;
                if (scale_ != 1.0f) {
                    px /= scale_;
                    py /= scale_;
                }
                const float cover = std::clamp(0.5f - distance(px, py) * scale_, 0.0f, 1.0f);
                if (cover <= 0.0f) continue;
                Rgba c = paint(px, py);
                c.a *= cover;
                Over(px_[static_cast<size_t>(y) * width_ + x], c);
            }
        }
    }

    // Replaces pixel (x, y) outright, for painters that compute every pixel.
    void Set(int x, int y, Rgba c) { px_[static_cast<size_t>(y) * width_ + x] = c; }
    // Lays c over pixel (x, y), for painters that composite other canvases.
    void Blend(int x, int y, Rgba c) { Over(px_[static_cast<size_t>(y) * width_ + x], c); }
    Rgba At(int x, int y) const { return px_[static_cast<size_t>(y) * width_ + x]; }

    std::vector<unsigned char> Bytes() const {
        std::vector<unsigned char> out(px_.size() * 4);
        for (size_t i = 0; i < px_.size(); ++i) {
            const Rgba& c = px_[i];
            const float a = c.a;
            out[i * 4 + 0] = Byte(a > 0.0f ? c.r : 0.0f);
            out[i * 4 + 1] = Byte(a > 0.0f ? c.g : 0.0f);
            out[i * 4 + 2] = Byte(a > 0.0f ? c.b : 0.0f);
            out[i * 4 + 3] = Byte(a);
        }
        return out;
    }

private:
    static unsigned char Byte(float v) { return static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L)); }
    static void Over(Rgba& dst, Rgba src) {
        const float sa = src.a / 255.0f;
        const float da = dst.a / 255.0f;
        const float oa = sa + da * (1.0f - sa);
        if (oa <= 0.0f) {
            dst = {};
            return;
        }
        dst.r = (src.r * sa + dst.r * da * (1.0f - sa)) / oa;
        dst.g = (src.g * sa + dst.g * da * (1.0f - sa)) / oa;
        dst.b = (src.b * sa + dst.b * da * (1.0f - sa)) / oa;
        dst.a = oa * 255.0f;
    }
    int width_;
    int height_;
    float scale_ = 1.0f;
    std::vector<Rgba> px_;
};

// Signed distances, negative inside.
inline float RoundBox(float x, float y, float cx, float cy, float hw, float hh, float radius) {
    const float qx = std::fabs(x - cx) - hw + radius;
    const float qy = std::fabs(y - cy) - hh + radius;
    const float ox = std::max(qx, 0.0f);
    const float oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

inline float Circle(float x, float y, float cx, float cy, float radius) {
    return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - radius;
}

inline float Capsule(float x, float y, float ax, float ay, float bx, float by, float radius) {
    const float pax = x - ax, pay = y - ay, bax = bx - ax, bay = by - ay;
    const float h = std::clamp((pax * bax + pay * bay) / (bax * bax + bay * bay), 0.0f, 1.0f);
    const float dx = pax - bax * h, dy = pay - bay * h;
    return std::sqrt(dx * dx + dy * dy) - radius;
}

// A convex or concave polygon by the even-odd rule; the distance to its edges.
inline float Polygon(float x, float y, const std::vector<float>& xy) {
    const size_t n = xy.size() / 2;
    float best = 1e9f;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float ax = xy[j * 2], ay = xy[j * 2 + 1], bx = xy[i * 2], by = xy[i * 2 + 1];
        const float ex = bx - ax, ey = by - ay, wx = x - ax, wy = y - ay;
        const float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
        const float dx = wx - ex * t, dy = wy - ey * t;
        best = std::min(best, dx * dx + dy * dy);
        if ((ay > y) != (by > y) && x < ax + (bx - ax) * (y - ay) / (by - ay)) inside = !inside;
    }
    const float d = std::sqrt(best);
    return inside ? -d : d;
}

// Writes an RGBA PNG with the reference encoder; false on a write error.
bool WritePng(const std::string& path, const Canvas& canvas);
// The same RGBA PNG in memory; empty on an encoder failure.
std::vector<unsigned char> PngBytes(const Canvas& canvas);
// The same without the alpha channel, for pictures that are opaque.
bool WriteRgbPng(const std::string& path, const Canvas& canvas);
// Writes 8-bit RGB rows as a baseline JPEG with the reference encoder.
bool WriteRgbJpg(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb, int quality);
bool WriteText(const std::string& path, const std::string& text);
bool MakeFolders(const std::string& path);

}  // namespace zm_art
