#pragma once

// The blasts the client draws. The server's marker of a blast lives 0.3 s,
// so a client whose frames come further apart could apply it and see it go
// in the snapshots between two of its frames: every snapshot's new markers
// are kept until the next drawn frame, which shows each of them once.

#include <array>
#include <cstdint>

#include "core/match_records.h"

namespace application::client::internal {

using ExplosionTable = std::array<core::ExplosionMarker, core::kMaxExplosionMarkers>;

struct ExplosionFeed {
    ExplosionTable received{};  // the markers of the last applied snapshot
    // Per received slot: how many markers have come into it. Two blasts of
    // one robot at one spot look alike; the count tells them apart.
    std::array<uint32_t, core::kMaxExplosionMarkers> arrivals{};
    // Markers that appeared in the snapshots since the last drawn frame, with
    // the received slot each came in and its arrival count there.
    ExplosionTable fresh{};
    std::array<int32_t, core::kMaxExplosionMarkers> freshSlot{};
    std::array<uint32_t, core::kMaxExplosionMarkers> freshArrival{};
    uint32_t freshCount = 0;
    ExplosionTable shown{};  // the table the last frame drew
    // Per drawn slot: the received slot its marker is read from, -1 for a
    // marker the game no longer holds, drawn for one frame, and its arrival there.
    std::array<int32_t, core::kMaxExplosionMarkers> shownFrom{};
    std::array<uint32_t, core::kMaxExplosionMarkers> shownArrival{};
};

// `later` is the same blast as `earlier`, some time on: a marker only counts down.
bool SameExplosionMarker(const core::ExplosionMarker& earlier, const core::ExplosionMarker& later);

// Called with the markers of every applied snapshot: keeps the ones it brings.
void NoteReceivedExplosions(ExplosionFeed& feed, const ExplosionTable& markers);

// The table a frame draws: a marker keeps its drawn slot while the game holds
// it, and a new one takes a slot that was free in the last frame, so the
// renderer, which turns a slot's marker into a blast when it first finds it
// there, sees each blast once. Forgets the fresh markers.
void PresentExplosions(ExplosionFeed& feed, const ExplosionTable& received, ExplosionTable& drawn);

}  // namespace application::client::internal
