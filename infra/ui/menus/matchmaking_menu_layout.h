#pragma once
// The rectangles of the matchmaking screen, whole pixels of the window: the
// header, the scroll region, the lobby options, the flow panel and roster,
// the secondary links, the showcase's feature card and tiles, one tile per
// catalog family. Zero where a layout does not use a rectangle.
#include <cstdint>
#include <vector>

#include "raylib_core/raylib.h"

namespace infra::ui {

struct MatchmakingMenuLayout {
    Rectangle back{};
    Rectangle title{};
    Rectangle eyebrow{};
    Rectangle viewport{};
    Rectangle options{};
    Rectangle flowPanel{};
    Rectangle roster{};
    Rectangle links{};
    Rectangle featureCard{};
    Rectangle featureImage{};
    Rectangle trainingTile{};
    Rectangle tutorialTile{};
    std::vector<Rectangle> tiles;
    float scale = 0.0f;
    float contentHeight = 0.0f;
    int32_t columns = 2;
    bool scrollsWhole = false;
    bool showcase = false;
};

// The lobby options block: the casual and ranked choices, the status text
// and the search button; stacked puts the button under the text.
struct MatchmakingChoiceLayout {
    Rectangle casual{};
    Rectangle ranked{};
    Rectangle status{};
    Rectangle action{};
    bool stacked = false;
};

// scroll is this menu's offset; rosterCount -1 when no roster shows;
// titleOffset the top of the title block under the global header;
// queueNotice while a queued search carries a notice.
MatchmakingMenuLayout ResolveMatchmakingMenuLayout(float width, float height, float scroll, bool flow, int rosterCount,
                                                   float titleOffset, bool queueNotice, int familyCount);
// labelWidth: the wider of the two choices' labels at their full size; a
// choice grows past its usual width to hold it, within its half of the text.
MatchmakingChoiceLayout ResolveMatchmakingChoices(Rectangle options, float s, float labelWidth = 0.0f);

}  // namespace infra::ui
