/*
 * Groups moss and mortar decor by place, colour and alpha, and gives each group a support.
 * BuildMossSupports filters the items, moves each centre by an offset that depends on the asset
 * name, and files it either as a point or as a span on a line. Once all items are filed, the spans
 * of a line are sorted and joined into capsules. The ordered maps fix the output order: horizontal
 * lines, then vertical ones, then points.
 */
#include "infra/render/moss_supports.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "application/map_visual.h"

namespace infra::render_internal {
namespace {

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

int64_t RoundIndex(float v) { return static_cast<int64_t>(std::lround(v)); }

struct Span {
    float start = 0.0f;
    float end = 0.0f;
    float perpendicular = 0.0f;
    std::vector<uint64_t> decor;
};

// (orientation, line index, colour, alpha)
using LineKey = std::tuple<int, int64_t, uint32_t, int>;
// (cell x, cell y, colour, alpha)
using PointKey = std::tuple<int64_t, int64_t, uint32_t, int>;

// The widest gap, in world units, that still joins two spans of one line.
constexpr float kMergeGap = 7.0f;

}  // namespace

bool IsMoss(const application::MapDecor& decor) {
    return Has(decor.surface.asset, "moss-") || Has(decor.surface.asset, "mortar-");
}

std::vector<MossCapsule> BuildMossSupports(const application::MapVisual& visual, const std::set<uint32_t>& layers,
                                           uint32_t seed) {
    std::map<LineKey, std::vector<Span>> lines;
    std::map<PointKey, MossCapsule> points;
    for (size_t i = 0; i < visual.decor.size(); ++i) {
        const application::MapDecor& item = visual.decor[i];
        if (layers.count(item.layer) == 0 || !IsMoss(item)) continue;
        const std::string& name = item.surface.asset;
        const uint32_t colour = item.surface.tint;
        // The low byte of the tint is its alpha. A tint alpha of 200 at opacity 0.5 gives 100; a
        // result below 1, or one that is not a number, drops the item.
        const float quantised = std::round(static_cast<float>(colour & 0xFFu) * item.surface.opacity);
        if (!(quantised >= 1.0f)) continue;
        // An opacity above 1 still gives an alpha of at most a full byte.
        const int alpha = static_cast<int>(std::fmin(quantised, 255.0f));

        float k = 0.0f;
        if (Has(name, "moss-a")) {
            k = 0.03515625f;
        } else if (Has(name, "moss-b") || Has(name, "moss-c")) {
            k = -0.00999999f;
        }
        // Offset from the decor's centre along its own vertical axis, turned into the world below.
        // A "moss-a" item 64 high gets 0.03515625 * 64 = 2.25: at rotation 0 its y grows by 2.25,
        // at 90 degrees its x shrinks by 2.25.
        float g = k * item.size.y;
        if (item.flipY) g = -g;
        const float theta = item.rotation * 0.017453292f;
        const float s = std::sin(theta);
        const float c = std::cos(theta);
        const float x = item.position.x - s * g;
        const float y = item.position.y + c * g;

        // Both parts exceed 0.25 when the strip is more than about 14.5 degrees off either axis;
        // such a strip fits neither kind of line.
        if (Has(name, "pocket") || (std::fabs(c) > 0.25f && std::fabs(s) > 0.25f)) {
            // Points are pooled in 8-unit cells centred on multiples of 8: x = 10 gives 1.25 and
            // so cell 1. The first item sets the position, and later ones add just their index.
            const PointKey key{RoundIndex(x * 0.125f), RoundIndex(y * 0.125f), colour, alpha};
            auto [it, created] = points.try_emplace(key);
            if (created) {
                it->second.seed = seed;
                it->second.a = it->second.b = {x, y};
                it->second.point = true;
                it->second.colour = colour;
                it->second.alpha = static_cast<float>(alpha) / 255.0f;
            }
            it->second.decor.push_back(i);
            continue;
        }
        const bool vertical = !(std::fabs(c) > 0.25f) && std::fabs(c) < std::fabs(s);
        const float along = vertical ? y : x;
        const float perpendicular = vertical ? x : y;
        // Items whose cross position rounds to the same 3-unit band share a line. Colour and alpha
        // are part of the key because a capsule has one value of each.
        const LineKey key{vertical ? 1 : 0, RoundIndex(perpendicular / 3.0f), colour, alpha};
        // The span covers 88 percent of the item's width but at least 6 units: a width of 50
        // reaches 22 to each side, a width of 5 reaches 3.
        const float half = std::fmax(0.44f * item.size.x, 3.0f);
        lines[key].push_back({along - half, along + half, perpendicular, {i}});
    }

    std::vector<MossCapsule> out;
    for (auto& [key, spans] : lines) {
        // The merge below compares a span with the last merged one alone, so it needs ascending
        // starts.
        std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
        const bool vertical = std::get<0>(key) == 1;
        const uint32_t colour = std::get<2>(key);
        const float alpha = static_cast<float>(std::get<3>(key)) / 255.0f;
        std::vector<Span> merged;
        for (Span& span : spans) {
            // After a span from 0 to 20, one starting at 26 is joined and one starting at 28 opens
            // a new capsule. A joined run keeps the cross position of its first span.
            if (merged.empty() || span.start > merged.back().end + kMergeGap) {
                merged.push_back(std::move(span));
                continue;
            }
            Span& current = merged.back();
            // A span that starts later may still end earlier, so the end must not shrink.
            current.end = std::fmax(current.end, span.end);
            current.decor.insert(current.decor.end(), span.decor.begin(), span.decor.end());
        }
        for (Span& span : merged) {
            MossCapsule capsule;
            capsule.seed = seed;
            capsule.a = vertical ? core::Vec2{span.perpendicular, span.start} : core::Vec2{span.start, span.perpendicular};
            capsule.b = vertical ? core::Vec2{span.perpendicular, span.end} : core::Vec2{span.end, span.perpendicular};
            capsule.colour = colour;
            capsule.alpha = alpha;
            capsule.decor = std::move(span.decor);
            out.push_back(std::move(capsule));
        }
    }
    for (auto& [key, capsule] : points) out.push_back(std::move(capsule));
    return out;
}

}  // namespace infra::render_internal
