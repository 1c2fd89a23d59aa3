/*
 * Hands out Vulkan device memory and creates buffers and images bound to it. Allocate chooses a
 * memory type by preference; AllocateFromType then gives a large request its own VkDeviceMemory or
 * cuts a small one from a shared block, and Free reverses either. Initialize must come first,
 * because every Vulkan call goes through the function table and device stored there. Blocks stay
 * allocated, even when empty, until Shutdown. No method takes a lock, so callers on several
 * threads must take turns.
 */
#include "infra/rhi/vulkan/memory_allocator.h"

#include <algorithm>

namespace infra::rhi::vulkan {

namespace {

// Blocks hold many resources, so a whole session stays at a few dozen
// Vulkan allocations; anything of half a block or more gets its own.
constexpr VkDeviceSize kBlockBytes = 64ull << 20;
// 32 MiB; blocks on small heaps have a lower threshold, set in AllocateFromType.
constexpr VkDeviceSize kDedicatedFrom = kBlockBytes / 2;

// Rounds up to a multiple: 100 with alignment 64 gives 163 / 64 * 64 = 128, and 128 stays 128.
// Alignments 0 and 1 return early, which also avoids dividing by zero.
VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

}  // namespace

// Bytes [offset, offset + size), counted from the start of the block's memory.
struct FreeRange {
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
};

// Linear (buffer) and optimal-tiling (image) resources never share a block,
// so bufferImageGranularity never applies inside one.
struct MemoryBlock {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    uint32_t type = 0;
    bool linear = true;
    // Vulkan allows a memory object only one mapping at a time, so the block is mapped once as a
    // whole and each piece gets an address inside it. Null when the type is not host-visible.
    uint8_t *mapped = nullptr;
    uint32_t live = 0;
    std::vector<FreeRange> free;  // sorted by offset, never adjacent
};

// Constructor and destructor are defined here because destroying the block list needs the complete
// MemoryBlock type.
MemoryAllocator::MemoryAllocator() = default;
MemoryAllocator::~MemoryAllocator() { Shutdown(); }

// The function table is kept by pointer, while the memory properties are copied.
void MemoryAllocator::Initialize(const DeviceFunctions *functions, VkDevice device,
                                 const VkPhysicalDeviceMemoryProperties &memory, const VkPhysicalDeviceLimits &limits) {
    fn_ = functions;
    device_ = device;
    memory_ = memory;
    // At least 1, because RangeOf divides by it.
    atom_ = std::max<VkDeviceSize>(1, limits.nonCoherentAtomSize);
}

// Frees the shared blocks only; a dedicated allocation is released by Free. Pieces point into
// their block, so they must be freed and their resources destroyed before this. A second call
// finds no blocks and does nothing.
void MemoryAllocator::Shutdown() {
    if (fn_ == nullptr || device_ == VK_NULL_HANDLE) {
        blocks_.clear();
        return;
    }
    for (const std::unique_ptr<MemoryBlock> &block : blocks_) {
        if (block->mapped != nullptr) fn_->vkUnmapMemory(device_, block->memory);
        fn_->vkFreeMemory(device_, block->memory, nullptr);
    }
    // The minimum keeps the unsigned count from wrapping below zero.
    allocationCount_ -= std::min<uint32_t>(allocationCount_, static_cast<uint32_t>(blocks_.size()));
    blocks_.clear();
}

// Types missing from `typeBits` or lacking a required flag are skipped. The rest score 4 for the
// preferred flags and 2 for having none of the avoided ones. For Host, coherent memory outside the
// device heap scores 6, coherent device-local memory 4, and plain host-visible memory 2. `strict`
// accepts only 6. Returns -1 when nothing qualifies.
int ChooseMemoryType(const VkPhysicalDeviceMemoryProperties &memory, uint32_t typeBits, MemoryPreference preference,
                     bool strict) {
    VkMemoryPropertyFlags required = 0, preferred = 0, avoided = 0;
    switch (preference) {
    case MemoryPreference::Device: preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT; break;
    case MemoryPreference::DeviceHostWrite:
        required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        break;
    case MemoryPreference::Host:
        required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        preferred = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        avoided = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        break;
    case MemoryPreference::HostRead:
        required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        avoided = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        break;
    }
    int best = -1, bestScore = -1;
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if ((typeBits & (1u << i)) == 0) continue;
        const VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
        if ((flags & required) != required) continue;
        int score = 0;
        if ((flags & preferred) == preferred) score += 4;
        // Device and DeviceHostWrite avoid nothing and so always get these 2 points; for them
        // `strict` comes down to being device-local.
        if ((flags & avoided) == 0) score += 2;
        if (strict && score < 6) continue;
        // Strictly greater, so the lowest index wins a tie.
        if (score > bestScore) {
            best = static_cast<int>(i);
            bestScore = score;
        }
    }
    return best;
}

// `preferDevice` decides first, and `randomAccess` counts only without it. Random access asks for
// cached memory, as CPU reads from uncached memory are slow.
MemoryPreference HostBufferPreference(bool preferDevice, bool randomAccess) {
    if (preferDevice) return MemoryPreference::DeviceHostWrite;
    return randomAccess ? MemoryPreference::HostRead : MemoryPreference::Host;
}

int MemoryAllocator::ChooseType(uint32_t typeBits, MemoryPreference preference, bool strict) const {
    return ChooseMemoryType(memory_, typeBits, preference, strict);
}

// Sets `allocation` only on success. A failed mapping gives its memory back before returning.
VkResult MemoryAllocator::AllocateFromType(uint32_t type, const VkMemoryRequirements &requirements, bool linear,
                                           Allocation *&allocation) {
    const VkMemoryPropertyFlags flags = memory_.memoryTypes[type].propertyFlags;
    const bool hostVisible = (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
    const bool coherent = (flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
    // Non-coherent ranges are flushed in whole atoms: keep every suballocation
    // on atom boundaries so neighbours never share one.
    const VkDeviceSize alignment =
        std::max(requirements.alignment, hostVisible && !coherent ? atom_ : VkDeviceSize{1});
    // The size is rounded like the start, or the next piece could begin inside this one's last
    // atom. With an atom of 64, a request for 100 bytes takes 128.
    const VkDeviceSize size = AlignUp(requirements.size, hostVisible && !coherent ? atom_ : 1);

    // Memory the host cannot see counts as success and leaves `mapped` null, which Flush and
    // Invalidate check.
    const auto mapBlock = [&](VkDeviceMemory memory, uint8_t *&mapped) -> VkResult {
        if (!hostVisible) return VK_SUCCESS;
        void *address = nullptr;
        const VkResult result = fn_->vkMapMemory(device_, memory, 0, VK_WHOLE_SIZE, 0, &address);
        mapped = static_cast<uint8_t *>(address);
        return result;
    };
    const auto allocateMemory = [&](VkDeviceSize bytes, VkDeviceMemory &memory) {
        auto info = vulkan::Tagged<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        info.allocationSize = bytes;
        info.memoryTypeIndex = type;
        const VkResult result = fn_->vkAllocateMemory(device_, &info, nullptr, &memory);
        // Counts VkDeviceMemory objects, not the pieces cut from them; Vulkan limits how many may
        // exist at once.
        if (result == VK_SUCCESS) ++allocationCount_;
        return result;
    };

    const VkDeviceSize heapSize = memory_.memoryHeaps[memory_.memoryTypes[type].heapIndex].size;
    // An eighth of the heap, held between 1 MiB and 64 MiB, so one block cannot take most of a
    // small heap. A 256 MiB heap gets 32 MiB blocks and dedicated memory from 16 MiB; an 8 GiB
    // heap gets 64 and 32.
    const VkDeviceSize blockBytes = std::min(kBlockBytes, std::max<VkDeviceSize>(heapSize / 8, 1u << 20));
    // Whatever goes on to a block is smaller than half of it, so it fits at offset 0 of a new one.
    if (size >= std::min(kDedicatedFrom, blockBytes / 2)) {
        auto *dedicated = new Allocation();
        VkResult result = allocateMemory(size, dedicated->memory);
        if (result == VK_SUCCESS) {
            result = mapBlock(dedicated->memory, dedicated->mapped);
            if (result != VK_SUCCESS) {
                fn_->vkFreeMemory(device_, dedicated->memory, nullptr);
                --allocationCount_;
            }
        }
        if (result != VK_SUCCESS) {
            delete dedicated;
            return result;
        }
        dedicated->size = size;
        dedicated->memoryType = type;
        dedicated->coherent = coherent;
        allocation = dedicated;
        return VK_SUCCESS;
    }

    // First fit: takes the lowest range that holds the aligned piece and puts the leftovers back.
    // From {100, 1000} with alignment 256 and size 300, the piece starts at 256, leaving {100,
    // 156} and {556, 544}.
    const auto carve = [&](MemoryBlock &block) -> bool {
        for (size_t i = 0; i < block.free.size(); ++i) {
            FreeRange &range = block.free[i];
            const VkDeviceSize start = AlignUp(range.offset, alignment);
            if (start + size > range.offset + range.size) continue;
            // Both leftovers are computed before the erase, since `range` refers to the element
            // being removed.
            const FreeRange before{range.offset, start - range.offset};
            const FreeRange after{start + size, range.offset + range.size - (start + size)};
            block.free.erase(block.free.begin() + static_cast<std::ptrdiff_t>(i));
            // `after` goes in first and `before` then lands ahead of it at the same index, which
            // keeps the list sorted. Empty leftovers are dropped.
            if (after.size > 0) block.free.insert(block.free.begin() + static_cast<std::ptrdiff_t>(i), after);
            if (before.size > 0) block.free.insert(block.free.begin() + static_cast<std::ptrdiff_t>(i), before);
            auto *piece = new Allocation();
            piece->memory = block.memory;
            piece->offset = start;
            piece->size = size;
            piece->memoryType = type;
            piece->mapped = block.mapped != nullptr ? block.mapped + start : nullptr;
            piece->coherent = coherent;
            // Stays valid when `blocks_` grows, because the vector holds owning pointers and the
            // blocks themselves do not move.
            piece->block = &block;
            ++block.live;
            allocation = piece;
            return true;
        }
        return false;
    };
    for (const std::unique_ptr<MemoryBlock> &block : blocks_)
        if (block->type == type && block->linear == linear && carve(*block)) return VK_SUCCESS;

    auto block = std::make_unique<MemoryBlock>();
    VkResult result = allocateMemory(blockBytes, block->memory);
    if (result != VK_SUCCESS) return result;
    result = mapBlock(block->memory, block->mapped);
    if (result != VK_SUCCESS) {
        fn_->vkFreeMemory(device_, block->memory, nullptr);
        --allocationCount_;
        return result;
    }
    // The block joins `blocks_` only once it is allocated and mapped, so a failure leaves the list
    // unchanged.
    block->size = blockBytes;
    block->type = type;
    block->linear = linear;
    block->free.push_back({0, blockBytes});
    blocks_.push_back(std::move(block));
    return carve(*blocks_.back()) ? VK_SUCCESS : VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

VkResult MemoryAllocator::Allocate(const VkMemoryRequirements &requirements, MemoryPreference preference, bool linear,
                                   Allocation *&allocation) {
    allocation = nullptr;
    // Returned as it stands when no memory type fits, as both choices are then -1.
    VkResult result = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    // The best type first; when its heap is full, any type that still fits the need.
    const int strict = ChooseType(requirements.memoryTypeBits, preference, true);
    const int loose = ChooseType(requirements.memoryTypeBits, preference, false);
    for (int type : {strict, loose}) {
        if (type < 0) continue;
        result = AllocateFromType(static_cast<uint32_t>(type), requirements, linear, allocation);
        if (result == VK_SUCCESS) return result;
        if (strict == loose) break;
    }
    return result;
}

// Takes ownership: the Allocation is deleted and the pointer must not be used again. Null does
// nothing. An allocation without a block is dedicated and returns its memory to the driver at
// once.
void MemoryAllocator::Free(Allocation *allocation) {
    if (allocation == nullptr) return;
    MemoryBlock *block = allocation->block;
    if (block == nullptr) {
        if (allocation->mapped != nullptr) fn_->vkUnmapMemory(device_, allocation->memory);
        fn_->vkFreeMemory(device_, allocation->memory, nullptr);
        --allocationCount_;
        delete allocation;
        return;
    }
    FreeRange range{allocation->offset, allocation->size};
    // Finds the insertion point by offset, so the list stays sorted and only the two direct
    // neighbours can touch the freed range.
    auto at = std::lower_bound(block->free.begin(), block->free.end(), range.offset,
                               [](const FreeRange &r, VkDeviceSize offset) { return r.offset < offset; });
    at = block->free.insert(at, range);
    // Merges to the right first, since erasing the next element leaves `at` valid, while the left
    // merge erases `at` itself. With {0, 64} and {128, 64} free, returning {64, 64} gives {64,
    // 128} and then {0, 192}. Unmerged, the free space would split into ranges too small for
    // larger requests.
    if (at + 1 != block->free.end() && at->offset + at->size == (at + 1)->offset) {
        at->size += (at + 1)->size;
        block->free.erase(at + 1);
    }
    if (at != block->free.begin() && (at - 1)->offset + (at - 1)->size == at->offset) {
        (at - 1)->size += at->size;
        block->free.erase(at);
    }
    --block->live;
    delete allocation;
}

// Creates the buffer, asks what memory it needs, then allocates and binds. A failure at any step
// undoes the earlier ones and leaves both outputs null.
VkResult MemoryAllocator::CreateBuffer(const VkBufferCreateInfo &info, MemoryPreference preference, VkBuffer &buffer,
                                       Allocation *&allocation) {
    buffer = VK_NULL_HANDLE;
    allocation = nullptr;
    VkResult result = fn_->vkCreateBuffer(device_, &info, nullptr, &buffer);
    if (result != VK_SUCCESS) {
        buffer = VK_NULL_HANDLE;
        return result;
    }
    VkMemoryRequirements requirements{};
    fn_->vkGetBufferMemoryRequirements(device_, buffer, &requirements);
    result = Allocate(requirements, preference, true, allocation);
    if (result == VK_SUCCESS) result = fn_->vkBindBufferMemory(device_, buffer, allocation->memory, allocation->offset);
    if (result != VK_SUCCESS) {
        DestroyBuffer(buffer, allocation);
        buffer = VK_NULL_HANDLE;
        allocation = nullptr;
    }
    return result;
}

VkResult MemoryAllocator::CreateImage(const VkImageCreateInfo &info, MemoryPreference preference, VkImage &image,
                                      Allocation *&allocation) {
    image = VK_NULL_HANDLE;
    allocation = nullptr;
    VkResult result = fn_->vkCreateImage(device_, &info, nullptr, &image);
    if (result != VK_SUCCESS) {
        image = VK_NULL_HANDLE;
        return result;
    }
    VkMemoryRequirements requirements{};
    fn_->vkGetImageMemoryRequirements(device_, image, &requirements);
    // Linear-tiled images may share blocks with buffers; other images go to separate blocks.
    result = Allocate(requirements, preference, info.tiling == VK_IMAGE_TILING_LINEAR, allocation);
    if (result == VK_SUCCESS) result = fn_->vkBindImageMemory(device_, image, allocation->memory, allocation->offset);
    if (result != VK_SUCCESS) {
        DestroyImage(image, allocation);
        image = VK_NULL_HANDLE;
        allocation = nullptr;
    }
    return result;
}

// The buffer goes before its memory, or the range could be handed out again while the buffer is
// still bound to it. The GPU must have finished using it. Either argument may be null, which the
// failure path of CreateBuffer relies on.
void MemoryAllocator::DestroyBuffer(VkBuffer buffer, Allocation *allocation) {
    if (buffer != VK_NULL_HANDLE) fn_->vkDestroyBuffer(device_, buffer, nullptr);
    Free(allocation);
}

void MemoryAllocator::DestroyImage(VkImage image, Allocation *allocation) {
    if (image != VK_NULL_HANDLE) fn_->vkDestroyImage(device_, image, nullptr);
    Free(allocation);
}

// Vulkan wants the range of a flush in whole atoms, so the start is rounded down and the end up.
// With an atom of 64 and an allocation at 128 of 256 bytes, offset 10 and size 20 cover 138 to 158
// and become offset 128, size 64.
VkMappedMemoryRange MemoryAllocator::RangeOf(const Allocation *allocation, VkDeviceSize offset,
                                             VkDeviceSize size) const {
    auto range = vulkan::Tagged<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
    range.memory = allocation->memory;
    const VkDeviceSize begin = (allocation->offset + offset) / atom_ * atom_;
    VkDeviceSize end = AlignUp(allocation->offset + std::min(offset + size, allocation->size), atom_);
    // Suballocations of non-coherent memory are atom-aligned, so rounding stays
    // inside this allocation; only the memory's own end needs the whole size.
    const VkDeviceSize memoryEnd = allocation->block != nullptr ? allocation->block->size : allocation->size;
    range.offset = begin;
    // VK_WHOLE_SIZE covers the last stretch, where the rounded end could lie past the end of the
    // memory object.
    range.size = end >= memoryEnd ? VK_WHOLE_SIZE : end - begin;
    return range;
}

// Makes CPU writes visible to the device, so it belongs after the write and before the submit that
// reads the data. Coherent memory needs no flush and unmapped memory cannot have one, so both
// return at once.
void MemoryAllocator::Flush(const Allocation *allocation, VkDeviceSize offset, VkDeviceSize size) {
    if (allocation == nullptr || allocation->coherent || allocation->mapped == nullptr || size == 0) return;
    const VkMappedMemoryRange range = RangeOf(allocation, offset, size);
    fn_->vkFlushMappedMemoryRanges(device_, 1, &range);
}

// The counterpart for reading back: call it once the GPU's writes have completed and before the
// CPU reads, or the CPU may see stale cached data.
void MemoryAllocator::Invalidate(const Allocation *allocation, VkDeviceSize offset, VkDeviceSize size) {
    if (allocation == nullptr || allocation->coherent || allocation->mapped == nullptr || size == 0) return;
    const VkMappedMemoryRange range = RangeOf(allocation, offset, size);
    fn_->vkInvalidateMappedMemoryRanges(device_, 1, &range);
}

}  // namespace infra::rhi::vulkan
