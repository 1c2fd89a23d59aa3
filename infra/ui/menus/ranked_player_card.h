#pragma once
// One player of a ranked group: a robot portrait in the player's rank frame,
// the name, tier and rating, an optional status line and an optional
// progress bar toward the next tier; a compact form without the card panel
// serves the player's own rank identity. Main thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "application/cosmetic_messages.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

struct RankedPlayerCardData {
    std::string displayName;  // empty: no known name
    std::optional<double> rating;
    std::optional<int32_t> rankedPlayed;
    std::string status;  // empty: no status line
    bool local = false;
    bool ready = false;
    bool showProgress = false;
    application::CosmeticLoadout loadout{};
    bool compact = false;
    std::optional<int32_t> frameTier;  // replaces the tier for the frame only
};

void DrawRankedPlayerCard(Rectangle area, const RankedPlayerCardData& card, float scale);

namespace detail {

// The card's rank as it reads: texts translated.
struct RankedCardRank {
    int32_t tier = -1;       // -1 without a tier
    bool unplayed = false;   // no ranked match yet
    int32_t frame = -1;      // the frame index drawn around the portrait
    std::string tierLine;    // the full card's tier label
    std::string ratingLine;  // the full card's rating line
    std::string compactLine;
    float progress = 0.0f;  // the filled share of the progress bar
    std::string caption;    // under the progress bar
};
RankedCardRank ResolveRankedCardRank(const RankedPlayerCardData& card);

// The name cut by whole UTF-8 characters, with "…", to fit `width` in the
// bold face at `size`; the name itself when it fits.
std::string ShortenRankedName(const std::string& name, float width, float size);

}  // namespace detail

}  // namespace infra::ui
