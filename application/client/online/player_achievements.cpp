/*
 * Builds the achievement list from scratch on each call, keeping no state. Tutorial chapters take
 * their progress from bits, the other entries from the profile summary's counters. Add fills each
 * entry and decides whether it is unlocked, and missing profile data leaves an entry listed but
 * unavailable.
 */
#include "application/client/online/player_achievements.h"

#include "application/client/i18n/translate.h"

namespace application::client {
namespace {

// `title` arrives ready to show, because one chapter's name must not go through translation;
// `description` is still the source text and is translated here.
void Add(std::vector<PlayerAchievement>& list, const char* id, std::string title, const char* description,
         uint64_t progress, uint64_t target, bool available) {
    PlayerAchievement& entry = list.emplace_back();
    entry.id = id;
    entry.title = std::move(title);
    entry.description = i18n::Translate(description);
    entry.progress = progress;
    entry.target = target;
    entry.available = available;
    // Progress is not capped at the target: 12 matches against a target of 10 stay 12 and unlock.
    // Without its data an entry stays locked whatever the numbers say.
    entry.unlocked = available && progress >= target;
}

// Holds source texts, translated when the list is built. A null title selects the fixed name in
// BuildPlayerAchievements.
struct Chapter {
    const char* id;
    const char* title;
    const char* description;
};

// The order is part of the data: the entry at index i is read from bit i of the tutorial progress,
// so moving a row would show another chapter's completion.
constexpr Chapter kChapters[] = {
    {"tutorial_chapter_1", "Premier envol", "Valider le parcours de saut du tutoriel."},
    {"tutorial_chapter_2", "Double impulsion", "Valider le parcours de double saut du tutoriel."},
    {"tutorial_chapter_3", "Point d'ancrage", "Valider le parcours de grappin du tutoriel."},
    {"tutorial_chapter_4", "Propulsion maîtrisée", "Valider le parcours de saut à la roquette du tutoriel."},
    // The title is the technique's own name, the same in every language.
    {"tutorial_chapter_5", nullptr, "Valider le parcours de Boostnade du tutoriel."},
};

}  // namespace

std::vector<PlayerAchievement> BuildPlayerAchievements(const application::tutorial::Progress& progress,
                                                       const std::optional<PlayerProfileSummary>& summary) {
    std::vector<PlayerAchievement> list;
    list.reserve(kPlayerAchievementCount);
    for (unsigned i = 0; i < 5; ++i) {
        const Chapter& chapter = kChapters[i];
        const std::string title = chapter.title != nullptr ? i18n::Translate(chapter.title) : "Boostnade";
        // With `completed` at binary 00101, chapters 1 and 3 get progress 1 and the others 0. The
        // target of 1 makes the bit itself the unlock test, and tutorial progress needs no
        // profile, hence always available.
        Add(list, chapter.id, title, chapter.description, (progress.completed >> i) & 1u, 1, true);
    }

    // A summary can be there without statistics; the counters then stay 0 and their entries are
    // marked unavailable, not merely unfinished.
    const bool known = summary.has_value() && summary->statistics.has_value();
    uint64_t completed = 0;
    uint64_t wins = 0;
    uint64_t eliminations = 0;
    uint64_t roundWins = 0;
    uint64_t modes = 0;
    if (known) {
        const PlayerLifetimeStatistics& statistics = *summary->statistics;
        completed = statistics.completed;
        wins = statistics.wins;
        eliminations = statistics.eliminations;
        roundWins = statistics.roundWins;
        for (const PlayerModeStatistics& mode : statistics.modes) {
            // Counts modes, not matches: modes with 3, 0 and 1 completed matches give 2, which
            // unlocks modes_2 and shows modes_4 at 2 of 4.
            if (mode.completed >= 1) ++modes;
        }
    }
    // Play time sits in the summary itself, so these two entries can be available while the
    // statistics are missing.
    const bool timeKnown = summary.has_value();
    const uint64_t seconds = timeKnown ? summary->totalSeconds : 0;
    const auto add = [&list](const char* id, const char* title, const char* description, uint64_t value,
                             uint64_t target, bool available) {
        Add(list, id, i18n::Translate(title), description, value, target, available);
    };
    add("matches_1", "Entrée dans l'arène", "Terminer 1 partie multijoueur confirmée.", completed, 1, known);
    add("matches_10", "Habitué de l'arène", "Terminer 10 parties multijoueurs confirmées.", completed, 10, known);
    add("matches_50", "Vétéran", "Terminer 50 parties multijoueurs confirmées.", completed, 50, known);
    add("wins_1", "Première victoire", "Gagner 1 partie sans égalité ni forfait.", wins, 1, known);
    add("wins_10", "Goût de la victoire", "Cumuler 10 victoires multijoueurs confirmées.", wins, 10, known);
    add("wins_50", "Champion", "Cumuler 50 victoires multijoueurs confirmées.", wins, 50, known);
    add("eliminations_1", "Premier impact", "Réussir 1 élimination dans une partie terminée.", eliminations, 1,
        known);
    add("eliminations_100", "Cent impacts", "Cumuler 100 éliminations dans des parties terminées.", eliminations,
        100, known);
    add("eliminations_500", "Force de frappe", "Cumuler 500 éliminations dans des parties terminées.",
        eliminations, 500, known);
    add("rounds_1", "Une manche d'avance", "Gagner 1 manche dans une partie terminée.", roundWins, 1, known);
    add("rounds_25", "Maître des manches", "Cumuler 25 manches gagnées dans des parties terminées.", roundWins, 25,
        known);
    // Targets are in seconds: 5400 s of play unlocks this entry and shows 5400 of 36000 on the
    // next.
    add("playtime_1h", "Prise de service", "Atteindre 1 heure de temps de jeu confirmé.", seconds, 3600, timeKnown);
    add("playtime_10h", "Pilote assidu", "Atteindre 10 heures de temps de jeu confirmé.", seconds, 36000,
        timeKnown);
    add("modes_2", "Changer de terrain", "Terminer une partie dans 2 modes multijoueurs différents.", modes, 2,
        known);
    add("modes_4", "Tous les horizons", "Terminer une partie dans chacun des 4 modes multijoueurs.", modes, 4,
        known);
    return list;
}

}  // namespace application::client
