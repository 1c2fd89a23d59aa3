/*
 * Rebuilds a compact snapshot from its fragments and decodes it once the last piece is in. Accept
 * checks the header, compares generation and tick with what is already known, finds or claims the
 * slot for that tick, copies the payload to its place and decodes when the slot's mask is full.
 * The order matters: a fragment refused by the header check changes no state, and a newer
 * generation empties the slots before they are searched. Slots and the last completed tick carry
 * over between calls, so one instance serves one stream.
 */
#include "infra/adapters/snapshot_assembler.h"

#include <cstring>
#include <variant>

#include "application/byte_io.h"
#include "application/network_message.h"
#include "infra/adapters/netcode_codec.h"
#include "infra/adapters/snapshot_limits.h"

namespace infra::adapters {

namespace {

// Ticks and generations wrap; a is newer than b when the signed distance is positive.
bool IsNewer(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

// Rounds up: 1286 bytes need 1 fragment, 1287 need 2, and the largest total, 8192, needs 7.
size_t FragmentCount(size_t total) {
    return (total + kFragmentPayloadBytes - 1) / kFragmentPayloadBytes;
}

}  // namespace

// A zero count marks the slot free. Tick and deadline keep old values and mean nothing until the
// slot is claimed again; the buffer keeps its memory.
void SnapshotAssembler::Free(Slot& slot) {
    slot.count = 0;
    slot.receivedMask = 0;
    slot.totalLength = 0;
}

void SnapshotAssembler::FreeAll() {
    for (Slot& slot : slots_) Free(slot);
}

void SnapshotAssembler::Reset() {
    FreeAll();
    generationKnown_ = false;
    lastCompletedKnown_ = false;
}

AssemblyOutcome SnapshotAssembler::Accept(const uint8_t* data, size_t size, Clock::time_point now,
                                          application::MsgSnapshot& out) {
    if (data == nullptr || size <= kFragmentHeaderBytes ||
        size > kFragmentHeaderBytes + kFragmentPayloadBytes) {
        return AssemblyOutcome::Refused;
    }
    application::ByteReader r(data, size);
    r.Skip(1);
    const uint8_t format = r.U8();
    const uint32_t generation = r.U32();
    const uint32_t tick = r.U32();
    const uint8_t index = r.U8();
    const uint8_t count = r.U8();
    const uint16_t total = r.U16();
    const size_t payload = size - kFragmentHeaderBytes;
    // The index and count tests come before the subtraction so that it cannot wrap below zero. A
    // total of 3000 needs count 3 and payloads of 1286, 1286 and 428 bytes.
    if (!r.Ok() || format != kFragmentFormat || count == 0 || count > kMaxFragments ||
        total == 0 || total > kMaxCompactBytes || index >= count || count != FragmentCount(total) ||
        payload != std::min<size_t>(total - size_t{index} * kFragmentPayloadBytes,
                                    kFragmentPayloadBytes)) {
        return AssemblyOutcome::Refused;
    }

    if (generationKnown_ && generation == generation_) {
        if (lastCompletedKnown_ && !IsNewer(tick, lastCompletedTick_)) return AssemblyOutcome::Dropped;
    } else if (generationKnown_ && !IsNewer(generation, generation_)) {
        return AssemblyOutcome::Dropped;
    } else {
        // Ticks of different generations cannot be compared, so nothing of the previous one may
        // stay.
        FreeAll();
        generation_ = generation;
        generationKnown_ = true;
        lastCompletedKnown_ = false;
    }

    Slot* same = nullptr;
    Slot* oldest = nullptr;
    Slot* firstFree = nullptr;
    for (Slot& slot : slots_) {
        // Expiry runs before the tick is matched, so a late fragment of an expired snapshot starts
        // a new one.
        if (slot.count != 0 && now >= slot.deadline) Free(slot);
        if (slot.count == 0) {
            if (firstFree == nullptr) firstFree = &slot;
            continue;
        }
        if (same == nullptr && slot.tick == tick) same = &slot;
        if (oldest == nullptr || IsNewer(oldest->tick, slot.tick)) oldest = &slot;
    }

    Slot* slot = same;
    if (slot != nullptr) {
        if (slot->count != count || slot->totalLength != total) return AssemblyOutcome::Refused;
    } else {
        if (firstFree != nullptr) {
            slot = firstFree;
        } else if (slots_.size() < kMaxSlots) {
            // Growing the vector can move the slots, so the pointers from the scan must not be
            // used after this.
            slot = &slots_.emplace_back();
        } else if (oldest != nullptr && IsNewer(tick, oldest->tick)) {
            slot = oldest;
        } else {
            return AssemblyOutcome::Dropped;
        }
        slot->count = count;
        slot->totalLength = total;
        slot->tick = tick;
        slot->receivedMask = 0;
        if (slot->buffer.size() != kMaxCompactBytes) slot->buffer.assign(kMaxCompactBytes, 0);
        // Set by the first fragment only; later ones do not extend it.
        slot->deadline = now + kExpiry;
    }

    // The checks above bound offset + payload by total, which is at most the
    // buffer's size.
    const size_t offset = size_t{index} * kFragmentPayloadBytes;
    const uint8_t* bytes = data + kFragmentHeaderBytes;
    const uint8_t bit = static_cast<uint8_t>(1u << index);
    // A repeated fragment with the same bytes is harmless; one with different bytes is refused and
    // the first copy stays.
    if ((slot->receivedMask & bit) != 0) {
        if (std::memcmp(slot->buffer.data() + offset, bytes, payload) != 0) {
            return AssemblyOutcome::Refused;
        }
    } else {
        std::memcpy(slot->buffer.data() + offset, bytes, payload);
        slot->receivedMask = static_cast<uint8_t>(slot->receivedMask | bit);
    }
    // With count 3 the full mask is binary 111, which is 7.
    if (slot->receivedMask != static_cast<uint8_t>((1u << count) - 1)) return AssemblyOutcome::Incomplete;

    application::NetworkMessage message;
    const bool decoded = DecodeNetcodeMessage(slot->buffer.data(), total, message);
    const auto* snapshot = std::get_if<application::MsgSnapshot>(&message);
    if (!decoded || snapshot == nullptr || snapshot->mapGeneration != generation_ ||
        snapshot->tick != tick) {
        Free(*slot);
        return AssemblyOutcome::Refused;
    }
    lastCompletedTick_ = tick;
    lastCompletedKnown_ = true;
    for (Slot& s : slots_) {
        // This frees the completed slot too, as its tick is not newer than itself; newer partial
        // snapshots stay.
        if (s.count != 0 && !IsNewer(s.tick, tick)) Free(s);
    }
    out = *snapshot;
    return AssemblyOutcome::Complete;
}

}  // namespace infra::adapters
