#include "infra/render/terrain/stone_residency.h"

#include <algorithm>

namespace infra::render_internal {
namespace {

constexpr const char* kInvalidStonePage = "Invalid stone texture page.";
constexpr const char* kStoneArenaTooLarge = "The complete arena exceeds the 256 MiB stone texture budget.";

bool HasLayout(const StoneDescriptor& d) {
    return d.layout.columns > 0 && d.layout.rows > 0 && d.layout.cellPixels > 0;
}

int PageCount(const application::StoneLayout& layout) {
    const int size = application::kStonePageSize;
    return ((layout.pixelWidth + size - 1) / size) * ((layout.pixelHeight + size - 1) / size);
}

// Colour and normal textures with their full mip chains, plus a fixed
// overhead.
uint64_t PageBytes(int width, int height) {
    uint64_t texels = 0;
    uint64_t w = static_cast<uint64_t>(std::max(width, 1));
    uint64_t h = static_cast<uint64_t>(std::max(height, 1));
    while (true) {
        texels += w * h;
        if (w == 1 && h == 1) break;
        w = std::max<uint64_t>(w / 2, 1);
        h = std::max<uint64_t>(h / 2, 1);
    }
    return 64 + 8 * texels;
}

}  // namespace

const StoneDescriptor& TerrainStoneDescriptor(const VectorMapRenderState& state, int shape) {
    for (const StoneDescriptorOverride& entry : state.stoneDescriptorOverrides) {
        if (entry.partner == shape && entry.useOverride) return entry.descriptor;
    }
    return state.stoneDescriptors[static_cast<size_t>(shape)];
}

StoneResidencyPlan PlanStoneResidency(const VectorMapRenderState& state, uint64_t budget) {
    std::vector<const StoneDescriptor*> descriptors;
    descriptors.reserve(state.stoneDescriptors.size() + state.stoneDescriptorOverrides.size());
    for (const StoneDescriptor& d : state.stoneDescriptors) descriptors.push_back(&d);
    for (const StoneDescriptorOverride& entry : state.stoneDescriptorOverrides) {
        descriptors.push_back(&entry.descriptor);
    }
    StoneResidencyPlan plan;
    for (int level = 0; level <= application::kMaxStoneLevel; ++level) {
        plan = StoneResidencyPlan{};
        plan.level = level;
        bool fits = true;
        for (const StoneDescriptor* d : descriptors) {
            if (!fits) break;
            if (!HasLayout(*d)) continue;
            const int pages = PageCount(d->layout);
            for (int i = 0; i < pages; ++i) {
                const uint64_t key = StonePageKey(*d, i, level);
                if (key == 0) continue;
                if (!plan.pageKeys.insert(key).second) continue;
                const application::StonePage page = application::PageStone(d->layout, i, level);
                if (page.width <= 0 || page.height <= 0) {
                    plan.message = kInvalidStonePage;
                    return plan;
                }
                plan.plannedBytes += PageBytes(page.width, page.height);
                if (plan.plannedBytes > budget) {
                    fits = false;
                    break;
                }
            }
        }
        if (fits) return plan;
    }
    plan.pageKeys.clear();
    plan.message = kStoneArenaTooLarge;
    return plan;
}

}  // namespace infra::render_internal
