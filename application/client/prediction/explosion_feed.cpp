#include "application/client/prediction/explosion_feed.h"

#include "core/vec2.h"

namespace application::client::internal {
namespace {

// Half a step of the marker's countdown: a marker put afresh in a slot
// starts higher than the one before it there by at least a step.
constexpr float kCountdownTolerance = 0.01f;
constexpr float kSamePlaceSquared = 1.0f;

// The first drawn slot free in the last frame and in this one; -1 when none is.
int FreeSlot(const ExplosionTable& previous, const ExplosionTable& next) {
    for (size_t k = 0; k < next.size(); ++k) {
        if (!previous[k].active && !next[k].active) return static_cast<int>(k);
    }
    return -1;
}

}  // namespace

bool SameExplosionMarker(const core::ExplosionMarker& earlier, const core::ExplosionMarker& later) {
    return earlier.active && later.active && earlier.ownerId == later.ownerId &&
           core::LengthSquared(later.position - earlier.position) <= kSamePlaceSquared &&
           later.timeLeft <= earlier.timeLeft + kCountdownTolerance;
}

void NoteReceivedExplosions(ExplosionFeed& feed, const ExplosionTable& markers) {
    for (size_t i = 0; i < markers.size(); ++i) {
        const core::ExplosionMarker& marker = markers[i];
        if (!marker.active || SameExplosionMarker(feed.received[i], marker)) continue;
        ++feed.arrivals[i];
        // More than a table of blasts between two frames: the later ones wait for the game's table.
        if (feed.freshCount == feed.fresh.size()) continue;
        feed.fresh[feed.freshCount] = marker;
        feed.freshSlot[feed.freshCount] = static_cast<int32_t>(i);
        feed.freshArrival[feed.freshCount] = feed.arrivals[i];
        ++feed.freshCount;
    }
    feed.received = markers;
}

void PresentExplosions(ExplosionFeed& feed, const ExplosionTable& received, ExplosionTable& drawn) {
    const ExplosionTable previous = feed.shown;
    ExplosionTable next{};
    std::array<int32_t, core::kMaxExplosionMarkers> from;
    from.fill(-1);
    std::array<uint32_t, core::kMaxExplosionMarkers> arrival{};
    std::array<bool, core::kMaxExplosionMarkers> placed{};

    // The game still holds the marker a slot drew: it stays in that slot.
    for (size_t k = 0; k < previous.size(); ++k) {
        const int32_t i = feed.shownFrom[k];
        if (!previous[k].active || i < 0) continue;
        const size_t slot = static_cast<size_t>(i);
        if (placed[slot] || !received[slot].active || feed.arrivals[slot] != feed.shownArrival[k]) continue;
        next[k] = received[slot];
        from[k] = i;
        arrival[k] = feed.shownArrival[k];
        placed[slot] = true;
    }
    for (size_t i = 0; i < received.size(); ++i) {
        if (!received[i].active || placed[i]) continue;
        const int k = FreeSlot(previous, next);
        if (k < 0) break;
        next[static_cast<size_t>(k)] = received[i];
        from[static_cast<size_t>(k)] = static_cast<int32_t>(i);
        arrival[static_cast<size_t>(k)] = feed.arrivals[i];
        placed[i] = true;
    }
    for (uint32_t f = 0; f < feed.freshCount; ++f) {
        const size_t i = static_cast<size_t>(feed.freshSlot[f]);
        // Still in the game's table, so drawn from there above.
        if (received[i].active && feed.arrivals[i] == feed.freshArrival[f]) continue;
        const int k = FreeSlot(previous, next);
        if (k < 0) break;
        next[static_cast<size_t>(k)] = feed.fresh[f];
    }
    feed.freshCount = 0;
    feed.shown = next;
    feed.shownFrom = from;
    feed.shownArrival = arrival;
    drawn = next;
}

}  // namespace application::client::internal
