#pragma once
// The search followed from the request to the match: the mode being searched
// with its artwork, the three steps, the waiting figures, a sentence on the
// situation, the flow's notice and the one action the player can take now;
// with the overflow the page adds so that long texts fit. The header's
// search status button lives here too (declared with the global header).
// Records intents only. Main thread only, inside a menu frame.
#include <string>

#include "application/client/menus/menu_view.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

void DrawMatchmakingFlowPanel(application::client::MenuViewState& view, application::client::MenuActions& actions,
                              Rectangle rect, float s);
// The height the description and notice need beyond the panel's room, 0 or more.
float MatchmakingFlowOverflow(const application::client::MenuViewState& view, Rectangle rect, float s);

namespace detail {

enum class FlowState : int {
    Connecting = 0,
    RetryPending,
    MatchFinished,
    Searching,
    GroupForming,
    MatchFound,
    Resume,
    Requesting,
};
FlowState ClassifyFlow(const application::client::MatchmakingView& view);
// The heading of the state, translated.
const char* FlowHeading(FlowState state);
// The queue id the panel presents.
std::string FlowShownMode(const application::client::MatchmakingView& view);
bool FlowModeRanked(const application::client::MatchmakingView& view, const std::string& modeId);
// 0 "Recherche", 1 "Groupe", 2 "Connexion".
int FlowStepIndex(const application::client::MatchmakingView& view);
// The sentence under the steps, translated.
std::string FlowDescription(const application::client::MatchmakingView& view);
// Minutes and seconds, "%02d:%02d"; not finite or negative 00:00, capped at 5999:59.
std::string Elapsed(double seconds);

// The action row's control, for tests and the drawing alike.
struct FlowAction {
    enum Kind { None, MenuButton, Primary, Spinner } kind = None;
    enum Intent { NoIntent, InterruptConnection, Leave, SignIn, Rejoin } intent = NoIntent;
    std::string label;  // translated
    bool enabled = false;
};
FlowAction ResolveFlowAction(const application::client::MenuViewState& view);

}  // namespace detail

}  // namespace infra::ui
