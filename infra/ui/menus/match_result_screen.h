#pragma once
// The match result page's pure parts: its layout from the window size, the
// standings order, the standings columns, the rating change as the card
// writes it and the scroll offset's rule. The page itself is
// DrawMatchResultScreen (menu_pages.h).
#include <string>
#include <string_view>
#include <vector>

#include "application/managed_match_messages.h"
#include "raylib_core/raylib.h"

namespace infra::ui::detail {

struct MatchResultLayout {
    float scale = 1.0f;  // e
    float left = 0.0f;   // X
    float width = 0.0f;  // L
    float gap = 0.0f;
    Rectangle card{};
    Rectangle buttons[3]{};  // play again, profile, main menu
    Rectangle viewport{};
    float contentHeight = 0.0f;
    float maxOffset = 0.0f;
};

MatchResultLayout ResolveMatchResultLayout(float width, float height, int participants);

// The first min(count, 16) participants' indices, placed ones first by
// placement, unplaced ones last, ties in message order.
std::vector<int> MatchResultStandingsOrder(const application::MsgManagedMatchState& state);

// Fractions of the content width from its left edge.
struct StandingsColumns {
    bool kind = false;  // the rounds or survival column
    float kindX = 0.0f;
    float kindWidth = 0.0f;
    int figureCount = 0;
    float figureX[3]{};
    float figureWidth = 0.0f;
    float nameEnd = 0.0f;  // where the kind column, or else the first figure column, starts
};

StandingsColumns ResolveStandingsColumns(std::string_view mode, bool combatKnown);

// One decimal with its sign and a decimal comma ("+12,5", "-3,0", "0,0").
std::string FormatRatingChange(double delta);
Color RatingChangeColor(double delta);
// The local eliminations with their translated suffix.
std::string EliminationsLine(int32_t eliminations);

// Entering starts at the top; End wins over Home; otherwise the offset is
// kept within 0 and the largest offset.
float MatchResultScrollOffset(float offset, bool entering, bool home, bool end, float maxOffset);

}  // namespace infra::ui::detail
