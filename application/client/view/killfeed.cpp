/*
 * Maintains the HUD's short list of timed lines and the per-slot kill and death counts. Kill and
 * presence lines enter through the same helper, which keeps the first eventCount entries of the
 * array filled, oldest first, and UpdateKillfeed preserves that packing as lines expire. The
 * counts live apart from the lines, so an expired line takes no kill or death with it.
 */
#include "application/client/view/killfeed.h"

#include <cstdio>

#include "application/client/view/translated_format.h"
#include "application/snapshot_messages.h"

namespace application::client {
namespace {

bool KillfeedSlotInRange(int slot) { return slot >= 0 && slot < core::kMaxPlayers; }

// A full feed drops its oldest line to make room.
void AddLine(HudState& hud, HudEvent line) {
    if (hud.eventCount >= kHudEventCapacity) {
        // Shifting down from index 1 overwrites the oldest line at 0 and frees the last place for
        // the new one.
        for (int i = 1; i < kHudEventCapacity; ++i) hud.events[i - 1] = std::move(hud.events[i]);
        hud.events[kHudEventCapacity - 1] = std::move(line);
        hud.eventCount = kHudEventCapacity;
        return;
    }
    hud.events[static_cast<size_t>(hud.eventCount)] = std::move(line);
    ++hud.eventCount;
}

}  // namespace

void AddKillfeedEntry(HudState& hud, int killer, int victim) {
    AddLine(hud, HudEvent{killer, victim, kHudEventSeconds, HudEventKind::Kill, {}});
}

void UpdateKillfeed(HudState& hud, float dt) {
    int i = 0;
    while (i < hud.eventCount) {
        HudEvent& line = hud.events[static_cast<size_t>(i)];
        line.secondsLeft -= dt;
        if (line.secondsLeft > 0.0f) {
            ++i;
            continue;
        }
        // Closes the gap so the live lines stay contiguous and in order. The index is not
        // advanced, because the next line now sits at this position and has yet to be aged;
        // advancing would skip it for this frame.
        for (int j = i + 1; j < hud.eventCount; ++j) hud.events[j - 1] = std::move(hud.events[j]);
        --hud.eventCount;
        // Resets the vacated entry to the defaults, so nothing of the moved line stays past
        // eventCount.
        hud.events[static_cast<size_t>(hud.eventCount)] = HudEvent{};
    }
}

void CountCombatEvent(HudState& hud, int killer, int victim) {
    // A player who kills himself gets a death but no kill. Each side is range-checked separately,
    // so a killer of -1 still leaves the victim's death counted.
    if (KillfeedSlotInRange(victim)) ++hud.combat[static_cast<size_t>(victim)].deaths;
    if (KillfeedSlotInRange(killer) && killer != victim) ++hud.combat[static_cast<size_t>(killer)].kills;
}

void PruneCombat(HudState& hud, const MsgSnapshot& snapshot) {
    // Slots absent from the snapshot go back to zero, so a later player in the same slot does not
    // inherit the counts.
    std::array<bool, core::kMaxPlayers> present{};
    for (size_t i = 0; i < snapshot.playerCount && i < snapshot.players.size(); ++i) {
        if (KillfeedSlotInRange(snapshot.players[i].id)) present[static_cast<size_t>(snapshot.players[i].id)] = true;
    }
    for (size_t slot = 0; slot < present.size(); ++slot) {
        if (!present[slot]) hud.combat[slot] = CombatCount{};
    }
}

std::string CombatRatio(uint32_t kills, uint32_t deaths) {
    const uint64_t d = deaths == 0 ? 1 : deaths;
    // Adding half the divisor before an integer division rounds to the nearest hundredth without
    // floating point. For 2 kills and 3 deaths, (400 + 3) / 6 = 67, shown as 0.67; for 1 and 8,
    // (200 + 8) / 16 = 13, so 12.5 rounds up to 0.13. The 64-bit product cannot overflow for
    // 32-bit kills.
    const uint64_t v = (static_cast<uint64_t>(kills) * 200 + d) / (2 * d);
    char text[32];
    const int written = std::snprintf(text, sizeof text, TranslatedFormat("%llu.%02llu"),
                                      static_cast<unsigned long long>(v / 100),
                                      static_cast<unsigned long long>(v % 100));
    return written > 0 ? std::string(text) : std::string();
}

}  // namespace application::client

namespace application::client::internal {

void AddPresenceEntry(HudState& hud, int slot, HudEventKind kind, std::string text) {
    AddLine(hud, HudEvent{slot, -1, kHudEventSeconds, kind, std::move(text)});
}

}  // namespace application::client::internal
