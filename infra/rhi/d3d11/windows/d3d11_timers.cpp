// GPU interval timers (8 slots of a disjoint query and two timestamps) and
// single timestamps (4,096, grouped by frame under one disjoint query each),
// read back oldest first without ever waiting for or flushing the GPU.
#include "infra/rhi/d3d11/windows/d3d11_device.h"
#include "infra/rhi/gpu_time.h"

namespace infra::rhi {

namespace {

// A power of two, so masking with kTimestamps - 1 wraps the ring: entry 4095 is followed by 0.
constexpr uint32_t kTimestamps = 4096;

bool Ready(ID3D11DeviceContext *context, ID3D11Query *query, void *data, UINT size) {
    // GetData returns S_FALSE, a success code, while the result is pending, so the test must be
    // for S_OK itself. A failed call also reads as not ready.
    return context->GetData(query, data, size, D3D11_ASYNC_GETDATA_DONOTFLUSH) == S_OK;
}

HRESULT CreateQuery(ID3D11Device *device, D3D11_QUERY type, ID3D11Query **query) {
    const D3D11_QUERY_DESC desc{type, 0};
    return device->CreateQuery(&desc, query);
}

}  // namespace

// Support is declared only after every slot has its three queries. One failure makes BeginTimer
// and WriteTimestamp return false from then on.
void D3D11Device::CreateTimers() {
    timersSupported_ = false;
    for (d3d11::TimerSlot &slot : timers_) {
        if (FAILED(CreateQuery(device_.Get(), D3D11_QUERY_TIMESTAMP_DISJOINT, &slot.disjoint)) ||
            FAILED(CreateQuery(device_.Get(), D3D11_QUERY_TIMESTAMP, &slot.start)) ||
            FAILED(CreateQuery(device_.Get(), D3D11_QUERY_TIMESTAMP, &slot.end)))
            return;
    }
    timersSupported_ = true;
}

bool D3D11Device::BeginTimer(unsigned long long tag) {
    if (!timersSupported_ || timerOpen_ || timersPending_ == 8) return false;
    // The new slot follows the pending ones: head 6 with 3 pending gives 9 & 7, slot 1. PollTimer
    // moves the head up by one and the count down by one, so EndTimer finds the same slot even
    // after a poll in between.
    d3d11::TimerSlot &slot = timers_[(timerHead_ + timersPending_) & 7];
    slot.tag = tag;
    context_->Begin(slot.disjoint.Get());
    // Timestamp queries have no Begin; End records the time. Both timestamps must lie between
    // Begin and End of the disjoint query, which supplies their frequency.
    context_->End(slot.start.Get());
    timerOpen_ = true;
    return true;
}

void D3D11Device::EndTimer() {
    if (!timerOpen_) return;
    d3d11::TimerSlot &slot = timers_[(timerHead_ + timersPending_) & 7];
    context_->End(slot.end.Get());
    context_->End(slot.disjoint.Get());
    ++timersPending_;
    timerOpen_ = false;
}

bool D3D11Device::PollTimer(unsigned long long &tag, unsigned long long &nanoseconds) {
    if (timersPending_ == 0) return false;
    d3d11::TimerSlot &slot = timers_[timerHead_];
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT disjoint{};
    UINT64 start = 0, end = 0;
    if (!Ready(context_.Get(), slot.disjoint.Get(), &disjoint, sizeof disjoint) ||
        !Ready(context_.Get(), slot.start.Get(), &start, sizeof start) ||
        !Ready(context_.Get(), slot.end.Get(), &end, sizeof end))
        return false;
    tag = slot.tag;
    // The result is 0 if the clock was disturbed or the end isn't after the start. The slot is
    // still released, so a bad sample can't block later ones.
    nanoseconds = !disjoint.Disjoint && end > start ? TicksToNanoseconds(end - start, disjoint.Frequency) : 0;
    timerHead_ = (timerHead_ + 1) & 7;
    --timersPending_;
    return true;
}

bool D3D11Device::WriteTimestamp(unsigned long long tag) {
    if (!timersSupported_ || timestampsPending_ == kTimestamps) return false;
    if (openGroup_ < 0) {
        const uint32_t g = nextGroup_;
        d3d11::TimestampGroup &group = groups_[g];
        // A group can be reused only when all its timestamps have been polled, as they still need
        // its disjoint result.
        if (group.pending != 0) return false;
        if (!group.disjoint && FAILED(CreateQuery(device_.Get(), D3D11_QUERY_TIMESTAMP_DISJOINT, &group.disjoint)))
            return false;
        context_->Begin(group.disjoint.Get());
        group.open = true;
        openGroup_ = int(g);
        nextGroup_ = (g + 1) & 7;
    }
    d3d11::TimestampEntry &entry = timestamps_[(timestampHead_ + timestampsPending_) & (kTimestamps - 1)];
    if (!entry.query && FAILED(CreateQuery(device_.Get(), D3D11_QUERY_TIMESTAMP, &entry.query))) return false;
    context_->End(entry.query.Get());
    entry.tag = tag;
    entry.group = uint32_t(openGroup_);
    // This count keeps the group reserved until PollTimestamp has read each entry.
    ++groups_[openGroup_].pending;
    ++timestampsPending_;
    return true;
}

// Until this runs, PollTimestamp returns false for entries of the open group, since a disjoint
// query has no result before its End.
void D3D11Device::CloseTimestampGroup() {
    if (openGroup_ < 0) return;
    d3d11::TimestampGroup &group = groups_[openGroup_];
    context_->End(group.disjoint.Get());
    group.open = false;
    openGroup_ = -1;
}

bool D3D11Device::PollTimestamp(unsigned long long &tag, unsigned long long &nanoseconds) {
    if (timestampsPending_ == 0) return false;
    d3d11::TimestampEntry &entry = timestamps_[timestampHead_];
    d3d11::TimestampGroup &group = groups_[entry.group];
    if (group.open) return false;
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT disjoint{};
    UINT64 time = 0;
    if (!Ready(context_.Get(), group.disjoint.Get(), &disjoint, sizeof disjoint) ||
        !Ready(context_.Get(), entry.query.Get(), &time, sizeof time))
        return false;
    tag = entry.tag;
    // A single point in time on the GPU clock, not a duration; 0 stands for an unreliable reading.
    nanoseconds = disjoint.Disjoint ? 0 : TicksToNanoseconds(time, disjoint.Frequency);
    --group.pending;
    timestampHead_ = (timestampHead_ + 1) & (kTimestamps - 1);
    --timestampsPending_;
    return true;
}

}  // namespace infra::rhi
