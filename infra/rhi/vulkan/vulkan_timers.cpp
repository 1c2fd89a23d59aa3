// GPU interval timers (8 slots on a 16-query pool) and single timestamps (a
// 4096-query pool), read back oldest first without ever waiting for the GPU.
#include "infra/rhi/gpu_time.h"
#include "infra/rhi/vulkan/vulkan_device.h"

namespace infra::rhi {

// Counters run on without wrapping to 8, so write minus read is the number of unread timers, and a
// difference of 8 means the ring is full. At timerWrite_ 10 the slot is 2, which owns queries 4
// (start) and 5 (end).
bool VulkanDevice::BeginTimer(unsigned long long tag) {
    if (deviceLost_ || timerPool_ == VK_NULL_HANDLE || timerOpen_ || timerWrite_ - timerRead_ > 7) return false;
    const uint32_t slot = timerWrite_ & 7;
    if (hostQueryReset_) {
        fn_.vkResetQueryPool(device_, timerPool_, 2 * slot, 2);
    } else {
        // vkCmdResetQueryPool is not allowed inside a render pass instance, so rendering has to
        // end before it is recorded. The host reset above needs no command buffer and leaves
        // rendering alone.
        EndRendering();
        if (const VkCommandBuffer cmd = Main(); cmd != VK_NULL_HANDLE)
            fn_.vkCmdResetQueryPool(cmd, timerPool_, 2 * slot, 2);
    }
    const VkCommandBuffer cmd = Main();
    if (cmd == VK_NULL_HANDLE) return false;
    fn_.vkCmdWriteTimestamp2(cmd, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, timerPool_, 2 * slot);
    timerTags_[slot] = tag;
    timerOpen_ = true;
    return true;
}

void VulkanDevice::EndTimer() {
    if (!timerOpen_) return;
    // A lost device skips the GPU write, yet the slot is still closed below so that timerOpen_
    // does not stay set.
    if (!deviceLost_) {
        if (const VkCommandBuffer cmd = Main(); cmd != VK_NULL_HANDLE)
            fn_.vkCmdWriteTimestamp2(cmd, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, timerPool_, 2 * (timerWrite_ & 7) + 1);
    }
    timerOpen_ = false;
    ++timerWrite_;
}

bool VulkanDevice::PollTimer(unsigned long long &tag, unsigned long long &nanoseconds) {
    if (deviceLost_ || timerPool_ == VK_NULL_HANDLE || timerRead_ == timerWrite_) return false;
    const uint32_t slot = timerRead_ & 7;
    uint64_t results[4] = {};  // start, its availability, end, its availability
    // Without the wait bit the call returns at once. Each query fills 16 bytes, value then
    // availability, and VK_NOT_READY is accepted because the two availability words decide. Only
    // the oldest slot is looked at, so a finished later timer stays behind an unfinished earlier
    // one.
    const VkResult result = fn_.vkGetQueryPoolResults(device_, timerPool_, 2 * slot, 2, sizeof results, results, 16,
                                                      VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
    if ((result != VK_SUCCESS && result != VK_NOT_READY) || results[1] == 0 || results[3] == 0) return false;
    nanoseconds = MaskedTicksToNanoseconds(results[2] - results[0], timestampMask_, timestampPeriod_);
    tag = timerTags_[slot];
    ++timerRead_;
    return true;
}

bool VulkanDevice::WriteTimestamp(unsigned long long tag) {
    if (deviceLost_ || timestampPool_ == VK_NULL_HANDLE || timestampWrite_ - timestampRead_ >= 4096) return false;
    const VkCommandBuffer cmd = Main();
    if (cmd == VK_NULL_HANDLE) return false;
    // With timestampWrite_ at 5000 the query is 904. The capacity test above ensures that its
    // previous tag and result were already polled before they are replaced.
    const auto query = static_cast<uint32_t>(timestampWrite_ & 4095);
    fn_.vkResetQueryPool(device_, timestampPool_, query, 1);
    fn_.vkCmdWriteTimestamp2(cmd, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, timestampPool_, query);
    timestampTags_[query] = tag;
    ++timestampWrite_;
    return true;
}

bool VulkanDevice::PollTimestamp(unsigned long long &tag, unsigned long long &nanoseconds) {
    if (deviceLost_ || timestampPool_ == VK_NULL_HANDLE || timestampRead_ == timestampWrite_) return false;
    const auto query = static_cast<uint32_t>(timestampRead_ & 4095);
    uint64_t results[2] = {};
    const VkResult result = fn_.vkGetQueryPoolResults(device_, timestampPool_, query, 1, sizeof results, results, 16,
                                                      VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
    if ((result != VK_SUCCESS && result != VK_NOT_READY) || results[1] == 0) return false;
    // A single timestamp is converted as an absolute tick value, not as a difference.
    nanoseconds = MaskedTicksToNanoseconds(results[0], timestampMask_, timestampPeriod_);
    tag = timestampTags_[query];
    ++timestampRead_;
    return true;
}

}  // namespace infra::rhi
