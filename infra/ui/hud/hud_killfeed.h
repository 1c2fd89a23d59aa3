#pragma once
// The HUD's event feed in the top-right corner: eliminations and players
// joining or leaving, newest at the bottom, each fading over its last second.
// Eliminations carry the robots' portraits and the killer's grenade mark.
// The HUD model holds and ages the entries; the feed only reads them.
#include <string>
#include <string_view>
#include <vector>

#include "application/client/view/hud_state.h"
#include "raylib_core/raylib.h"

namespace core {
struct GameState;
}

namespace infra::ui {

void DrawHudKillfeed(const core::GameState& state, const application::client::HudState& hud, int localPlayer);

namespace detail {

enum class FeedRowForm { Elimination, Solo, Presence };  // Solo: no killer, or a self-elimination
enum class FeedHighlight { None, LocalKill, LocalDeath };

struct FeedRowPlan {
    int entry = -1;  // index into the HUD model's feed
    FeedRowForm form = FeedRowForm::Elimination;
    application::client::HudEventKind kind = application::client::HudEventKind::Kill;
    float top = 0.0f;
    float width = 0.0f;  // the row box, right-aligned to the feed's right edge
    float fade = 0.0f;   // 0 draws nothing
    bool grenadeMark = false;  // the killer's grenade, while the row is still bright
    // The portraits' robot colour families and the grenade's, 0 for a slot outside 0..15.
    application::Colorway killerColorway = 0;
    application::Colorway victimColorway = 0;
    application::Colorway grenadeColorway = 0;
    FeedHighlight highlight = FeedHighlight::None;
    std::string first;   // the killer, or the presence row's name
    std::string second;  // the victim, or the presence row's message
    float firstWidth = 0.0f;
    float secondWidth = 0.0f;
};

struct FeedPlan {
    float top = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
    float widthCap = 0.0f;
    std::vector<FeedRowPlan> rows;  // oldest first
};

struct FeedNameWidths {
    float killer = 0.0f;
    float victim = 0.0f;
};

// The widths two names get in `space`: as they are while both fit; else a
// name within half the space keeps its width and the other gets the rest,
// and two longer names get half each.
FeedNameWidths SplitFeedNames(float space, float killer, float victim);
// The text cut by whole code points with "…" to fit maxWidth in the menu face
// at spacing 0.025; "" when not even "…" fits.
std::string FitFeedText(std::string_view text, float size, bool bold, float maxWidth);

FeedPlan PlanHudKillfeed(const core::GameState& state, const application::client::HudState& hud, int localPlayer,
                         float screenWidth, float screenHeight);

}  // namespace detail

}  // namespace infra::ui
