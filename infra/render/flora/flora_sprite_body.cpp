/*
 * Measures a sprite from its alpha channel alone: how far it reaches, how much of it is solid, and
 * where it stands. The largest opaque component is found first and then grown into its faint edge,
 * so loose specks stay out of the figures. Base, pivot and root are then read from the lowest
 * solid rows of that region. Results are fractions of the given width and height.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "infra/render/flora/flora_catalog.h"

namespace infra::render_internal {
namespace {

constexpr uint32_t kMaxSpriteSide = 4096;
constexpr uint8_t kSolidAlpha = 128;
// Alpha 8 and below counts as empty, the same cut the atlas loader uses when it trims a cell.
constexpr uint8_t kFaintAlpha = 9;

// Breadth-first growth from the first `reached` pixels of `queue` (marked
// visited) through the eight neighbours that `accept` takes; returns how many
// pixels the queue then holds, in the order reached. The queue has room for
// every pixel and is written by index: push_back is not inlined in the
// sanitizer build, whose optimised copy of this file would still call the
// unoptimised push_back that the linker keeps from another file.
template <typename Accept>
size_t Grow(std::vector<uint32_t>& queue, size_t reached, std::vector<uint8_t>& visited, uint32_t width,
            uint32_t height, Accept accept) {
    for (size_t head = 0; head < reached;) {
        const uint32_t index = queue[head++];
        const uint32_t x = index % width;
        const uint32_t y = index / width;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) continue;
                // Signed, so a step left of column 0 gives -1 and is rejected before it can index
                // the end of the previous row.
                const int64_t nx = static_cast<int64_t>(x) + dx;
                const int64_t ny = static_cast<int64_t>(y) + dy;
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                const auto next = static_cast<uint32_t>(ny * width + nx);
                if (visited[next] || !accept(next)) continue;
                // Marked when queued, not when read, so no pixel enters twice and the queue cannot
                // outgrow its room.
                visited[next] = 1;
                queue[reached++] = next;
            }
        }
    }
    return reached;
}

}  // namespace

FloraSpriteBody MeasureFloraSpriteBody(const std::vector<uint8_t>& alpha, uint32_t width, uint32_t height,
                                       std::vector<uint8_t>* regionMask) {
    FloraSpriteBody result;
    result.measured = false;
    // Input that fails here returns with measured false and leaves regionMask as it was; so does a
    // sprite with no solid pixel.
    if (width == 0 || height == 0 || width > kMaxSpriteSide || height > kMaxSpriteSide ||
        alpha.size() != static_cast<size_t>(width) * height) {
        return result;
    }
    const size_t count = alpha.size();
    auto solid = [&](uint32_t i) { return alpha[i] >= kSolidAlpha; };
    auto faint = [&](uint32_t i) { return alpha[i] >= kFaintAlpha; };

    std::vector<uint8_t> visited(count, 0);
    std::vector<uint32_t> queue(count);
    std::vector<uint32_t> largest;
    for (uint32_t i = 0; i < count; ++i) {
        if (visited[i] || !solid(i)) continue;
        queue[0] = i;
        visited[i] = 1;
        const size_t reached = Grow(queue, 1, visited, width, height, solid);
        // Strictly larger only: among equal components the first in scan order stays.
        if (reached > largest.size()) largest.assign(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(reached));
    }
    if (largest.empty()) return result;

    // The first pass also marked the smaller components. They must be open again, since one joined
    // to the largest by faint pixels belongs to the region.
    std::fill(visited.begin(), visited.end(), 0);
    std::copy(largest.begin(), largest.end(), queue.begin());
    for (uint32_t i : largest) visited[i] = 1;
    const size_t reached = Grow(queue, largest.size(), visited, width, height, faint);
    queue.resize(reached);
    const std::vector<uint8_t>& region = visited;

    // The first four are inclusive and cover the whole region; right and bottom lie one past the
    // last solid pixel, so only bounds needs the + 1 below.
    uint32_t minX = width, minY = height, maxX = 0, maxY = 0;
    uint32_t left = width, top = height, right = 0, bottom = 0;
    for (uint32_t i : queue) {
        const uint32_t x = i % width;
        const uint32_t y = i / width;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        if (solid(i)) {
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    result.bounds = {minX / w, minY / h, (maxX + 1) / w, (maxY + 1) / h};
    result.body = {left / w, top / h, right / w, bottom / h};
    const uint32_t bodyHeight = bottom - top;

    auto solidRegion = [&](uint32_t x, uint32_t y) {
        const uint32_t i = y * width + x;
        return region[i] && solid(i);
    };

    // A tall sprite's base is read over a band of rows so one ragged row does not decide it.
    const uint32_t band = bodyHeight > 99 ? bodyHeight / 50 : 1;
    uint32_t baseMin = width, baseMax = 0;
    double weighted = 0.0, total = 0.0;
    for (uint32_t y = bottom - band; y < bottom; ++y) {
        for (uint32_t x = left; x < right; ++x) {
            if (!solidRegion(x, y)) continue;
            baseMin = std::min(baseMin, x);
            baseMax = std::max(baseMax, x);
            const double a = alpha[y * width + x] / 255.0;
            weighted += (x + 0.5) * a;
            total += a;
        }
    }
    result.baseLeft = baseMin / w;
    result.baseRight = (baseMax + 1) / w;
    // The lowest row holds a solid pixel by the way bottom was found, so total is above 0.
    const double centre = weighted / total;

    // The widest solid run of the lowest row becomes the foot; between equal runs the one nearer
    // the base centre wins.
    const uint32_t row = bottom - 1;
    uint32_t start = left, end = left;
    for (uint32_t x = left; x < right;) {
        if (!solidRegion(x, row)) {
            ++x;
            continue;
        }
        uint32_t runEnd = x;
        while (runEnd < right && solidRegion(runEnd, row)) ++runEnd;
        const uint32_t length = runEnd - x;
        const uint32_t kept = end - start;
        if (length > kept ||
            (length == kept && std::fabs((x + runEnd) / 2.0 - centre) < std::fabs((start + end) / 2.0 - centre))) {
            start = x;
            end = runEnd;
        }
        x = runEnd;
    }
    // Integer halving picks a pixel, then its centre: a run over columns 10 to 13 has start 10 and
    // end 14, so 23 / 2 = 11 and the pivot lies at 11.5.
    result.pivotX = (static_cast<float>((start + end - 1) / 2) + 0.5f) / w;
    result.pivotY = (static_cast<float>(bottom) - 0.5f) / h;

    // Adding 11 makes the division by 12 round up: a body 60 rows tall may have a root of 71 / 12
    // = 5 rows. Up to 12 rows it gets 1, and above 180 it stops at 16.
    const uint32_t s = bodyHeight + 11;
    const uint32_t rootLimit = s > 191 ? 16 : (s > 23 ? s / 12 : 1);
    uint32_t rootTop = row;
    for (uint32_t taken = 1; taken < rootLimit && rootTop > top; ++taken) {
        bool full = true;
        // The first row with a gap across the foot's span ends the climb, so the root stays a
        // solid rectangle.
        for (uint32_t x = start; x < end && full; ++x) full = solidRegion(x, rootTop - 1);
        if (!full) break;
        --rootTop;
    }
    result.root = {start / w, rootTop / h, end / w, bottom / h};

    if (regionMask) regionMask->assign(region.begin(), region.end());
    result.measured = true;
    return result;
}

}  // namespace infra::render_internal
