#pragma once
// A matchmaking queue as the play pages show it: its card (artwork, family
// title, kicker and rule line, queue state and, for ranked queues, the
// player's rating), the mode's title and artwork that other pages reuse, and
// whether a penalty blocks ranked play. Main thread only, inside a menu frame.
#include <functional>
#include <string>

#include "application/client/menus/menu_view_records.h"
#include "application/client/online/matchmaking_records.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// True in the frame the player selects the card (click or focus accept).
bool MatchmakingModeCard(Rectangle rect, const std::string& modeId, const application::client::MatchmakingView& view,
                         float s, bool reduceMotion);
// The family title and " CLASSÉ" or " NON CLASSÉ", translated.
std::string MatchmakingModeTitle(const std::string& modeId, const application::client::MatchmakingMode* mode);
// The mode's artwork filling the rectangle; nothing for an empty rectangle.
void DrawMatchmakingArtwork(Rectangle rect, const std::string& modeId, float s, bool reduceMotion);
// A permanent penalty, or one whose expiry lies after the state's time.
bool MatchmakingRankedBlocked(const application::client::MatchmakingView& view);

namespace detail {

// The card highlight's next value: eased toward the target when the previous
// frame is at most 0.35 s old, else the target itself.
float EaseModeCardHighlight(float previous, float target, double dt, bool reduceMotion);
// The band of `quarter` that covers `rect`: the full width and a band placed
// at `bias` of the spare height, or a centred band of the full height.
Rectangle ArtworkCoverSource(Rectangle quarter, Rectangle rect, float bias);
// Where the menu brazier burns on the classic poster drawn from `band` of its
// `quarter` into `area`: the painted bowl's point mapped like the picture, and
// pixels per unit of the brazier scene.
struct PosterBrazier {
    Vector2 origin{};
    Vector2 scale{};
};
PosterBrazier PlacePosterBrazier(Rectangle quarter, Rectangle band, Rectangle area);
// The seconds the cards animate by; the process clock unless a test sets one.
void SetModeCardClock(std::function<double()> clock);
// Forgets both family highlights.
void ResetModeCardHighlights();

}  // namespace detail

}  // namespace infra::ui
