/*
 * Looks up, stores and compares key codes for gameplay bindings by index. Every function that
 * takes an index checks it with Valid before touching a table, so a bad one gives a fallback or
 * does nothing. Two bindings clash according to their groups, and the search for a taken key and
 * the release of spectator keys both rest on that test.
 */
#include "application/client/settings/gameplay_bindings.h"

#include <array>
#include <cstddef>

#include "application/i18n.h"

namespace application::client::internal {
namespace {

constexpr std::array<const char*, kGameplayBindingCount> kLabels = {
    "Aller à gauche", "Aller à droite", "Sauter", "Tableau des scores", "Pause", "Diagnostic", "Tirer", "Grappin",
    "Roue d’émotes",  "Spectateur : joueur précédent", "Spectateur : joueur suivant",
};

// A spectator only cycles players, so its keys may double as the keys that
// steer the robot; everything else needs a key of its own.
enum class Group { Playing, Shared, Spectating };

// Indexed like kLabels, so a new binding needs its row at the same place in both tables.
constexpr std::array<Group, kGameplayBindingCount> kGroups = {
    Group::Playing, Group::Playing, Group::Playing, Group::Shared,     Group::Shared,    Group::Shared,
    Group::Playing, Group::Playing, Group::Shared,  Group::Spectating, Group::Spectating,
};

bool Valid(int binding) { return binding >= 0 && binding < kGameplayBindingCount; }

// Shared clashes with all three groups and two spectating bindings clash with each other. So 7
// (Playing) and 9 (Spectating) may hold one key, but 8 (Shared) and 9 may not.
bool Conflicts(int a, int b) {
    if (a == b) return false;
    const Group ga = kGroups[static_cast<std::size_t>(a)];
    const Group gb = kGroups[static_cast<std::size_t>(b)];
    const bool playingWithSpectating = (ga == Group::Playing && gb == Group::Spectating) ||
                                       (ga == Group::Spectating && gb == Group::Playing);
    return !playingWithSpectating;
}

constexpr int kSpectatePrevious = static_cast<int>(GameplayBinding::SpectatePrevious);
constexpr int kSpectateNext = static_cast<int>(GameplayBinding::SpectateNext);

}  // namespace

const char* GameplayBindingLabel(int binding) {
    if (!Valid(binding)) return i18n::Translate("Action inconnue");
    return i18n::Translate(kLabels[static_cast<std::size_t>(binding)]);
}

int GameplayBindingKeyCode(const GameplayKeyBindings& bindings, int binding) {
    return Valid(binding) ? bindings.codes[static_cast<std::size_t>(binding)] : 0;
}

bool SetGameplayBindingKey(GameplayKeyBindings& bindings, int binding, int code) {
    if (!Valid(binding)) return false;
    bindings.codes[static_cast<std::size_t>(binding)] = code;
    return true;
}

void ClearGameplayBindingKey(GameplayKeyBindings& bindings, int binding) {
    if (Valid(binding)) bindings.codes[static_cast<std::size_t>(binding)] = 0;
}

int FindGameplayBindingIndex(const GameplayKeyBindings& bindings, int code, int binding) {
    // Code 0 means unbound, and several bindings may be unbound at once.
    if (code == 0) return -1;
    const bool anyCandidate = !Valid(binding);
    for (int other = 0; other < kGameplayBindingCount; ++other) {
        if (!anyCandidate && !Conflicts(binding, other)) continue;
        if (bindings.codes[static_cast<std::size_t>(other)] == code) return other;
    }
    return -1;
}

void ReleaseConflictingSpectatorKeys(GameplayKeyBindings& bindings) {
    // The order decides a tie: if both spectator bindings hold the same code, the first is cleared
    // and the second then finds no clash and keeps it.
    for (const int spectator : {kSpectatePrevious, kSpectateNext}) {
        if (FindGameplayBindingIndex(bindings, GameplayBindingKeyCode(bindings, spectator), spectator) >= 0) {
            ClearGameplayBindingKey(bindings, spectator);
        }
    }
}

}  // namespace application::client::internal
