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
        // More than a table of blasts between two frames: the later ones wait for the game's table.
        if (feed.freshCount == feed.fresh.size()) break;
        feed.fresh[feed.freshCount] = marker;
        feed.freshSlot[feed.freshCount] = static_cast<int32_t>(i);
        ++feed.freshCount;
    }
    feed.received = markers;
}

void PresentExplosions(ExplosionFeed& feed, const ExplosionTable& received, ExplosionTable& drawn) {
    const ExplosionTable previous = feed.shown;
    ExplosionTable next{};
    std::array<int32_t, core::kMaxExplosionMarkers> from;
    from.fill(-1);
    std::array<bool, core::kMaxExplosionMarkers> placed{};

    for (size_t k = 0; k < previous.size(); ++k) {
        const int32_t i = feed.shownFrom[k];
        if (!previous[k].active || i < 0 || placed[static_cast<size_t>(i)]) continue;
        const core::ExplosionMarker& now = received[static_cast<size_t>(i)];
        if (!SameExplosionMarker(previous[k], now)) continue;
        next[k] = now;
        from[k] = i;
        placed[static_cast<size_t>(i)] = true;
    }
    for (size_t i = 0; i < received.size(); ++i) {
        if (!received[i].active || placed[i]) continue;
        const int k = FreeSlot(previous, next);
        if (k < 0) break;
        next[static_cast<size_t>(k)] = received[i];
        from[static_cast<size_t>(k)] = static_cast<int32_t>(i);
        placed[i] = true;
    }
    for (uint32_t f = 0; f < feed.freshCount; ++f) {
        const core::ExplosionMarker& marker = feed.fresh[f];
        const size_t i = static_cast<size_t>(feed.freshSlot[f]);
        // Still in the game's table, so drawn from there above.
        if (SameExplosionMarker(marker, received[i])) continue;
        const int k = FreeSlot(previous, next);
        if (k < 0) break;
        next[static_cast<size_t>(k)] = marker;
    }
    feed.freshCount = 0;
    feed.shown = next;
    feed.shownFrom = from;
    drawn = next;
}

}  // namespace application::client::internal
