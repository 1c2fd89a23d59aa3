/*
 * Places rectangles on horizontal shelves stacked down each page. They are taken by falling
 * height; each goes to the shelf with the least width left over, or opens a new shelf on a page
 * chosen by the policy, and a new page starts when none has room. Page sizes are measured at the
 * end from the placements.
 */
#include "infra/render/vegetation/atlas_packing.h"

#include <algorithm>
#include <numeric>

namespace infra::render_internal {
namespace {

struct Shelf {
    int32_t page = 0;
    int32_t y = 0;
    int32_t height = 0;
    int32_t usedWidth = 0;
};

// Gives 8 for both 5 and 8; meant for values that aren't negative.
int32_t RoundUp4(int32_t v) { return (v + 3) / 4 * 4; }

}  // namespace

ShelfPacking PackShelves(const std::vector<std::pair<int32_t, int32_t>>& rectangles, NewShelfPage policy) {
    ShelfPacking out;
    out.placements.resize(rectangles.size());
    std::vector<size_t> order(rectangles.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // The stable sort keeps equal heights in input order, so equal input packs equally.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return rectangles[a].second > rectangles[b].second; });
    std::vector<Shelf> shelves;
    std::vector<int32_t> usedHeights;
    for (size_t index : order) {
        const auto [w, h] = rectangles[index];
        Shelf* best = nullptr;
        int32_t bestRemaining = 0;
        for (Shelf& shelf : shelves) {
            const int32_t remaining = kAtlasPageSide - shelf.usedWidth - w;
            if (shelf.height < h || remaining < 0) continue;
            // The strict comparison lets the earliest shelf win a tie.
            if (best == nullptr || remaining < bestRemaining) {
                best = &shelf;
                bestRemaining = remaining;
            }
        }
        if (best == nullptr) {
            int32_t page = -1;
            int32_t pageRemaining = 0;
            for (size_t p = 0; p < usedHeights.size(); ++p) {
                const int32_t remaining = kAtlasPageSide - usedHeights[p] - h;
                if (remaining < 0) continue;
                if (page < 0 || (policy == NewShelfPage::LeastRemainingHeight && remaining < pageRemaining)) {
                    page = static_cast<int32_t>(p);
                    pageRemaining = remaining;
                }
                if (policy == NewShelfPage::FirstThatFits) break;
            }
            if (page < 0) {
                page = static_cast<int32_t>(usedHeights.size());
                usedHeights.push_back(0);
            }
            shelves.push_back({page, usedHeights[static_cast<size_t>(page)], h, 0});
            usedHeights[static_cast<size_t>(page)] += h;
            // Taken only after push_back, which may move the shelves and would invalidate an older
            // pointer.
            best = &shelves.back();
        }
        out.placements[index] = {best->page, best->usedWidth, best->y};
        best->usedWidth += w;
    }
    out.pages.resize(usedHeights.size());
    for (size_t i = 0; i < rectangles.size(); ++i) {
        PackedPage& page = out.pages[static_cast<size_t>(out.placements[i].page)];
        page.width = std::max(page.width, out.placements[i].x + rectangles[i].first);
        page.height = std::max(page.height, out.placements[i].y + rectangles[i].second);
    }
    // The page side of 2048 is itself a multiple of 4, so rounding can't push a fitting page past
    // it.
    for (PackedPage& page : out.pages) {
        page.width = RoundUp4(page.width);
        page.height = RoundUp4(page.height);
    }
    return out;
}

}  // namespace infra::render_internal
