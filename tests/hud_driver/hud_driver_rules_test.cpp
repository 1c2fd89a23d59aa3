// The HUD driver's rules without a window: the CRT correction of the reticle,
// the network bars' colour, the reload bar, the outcome colours and titles,
// when the early batch opens, and where the reticle goes.

#include <cmath>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include "application/i18n.h"
#include "application/managed_match_messages.h"
#include "core/game_state.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/hud/hud_driver.h"
#include "infra/ui/hud/hud_pending.h"

namespace {

namespace ui = infra::ui;
using application::client::HudState;
using application::client::MatchOutcome;

constexpr float kW = 1280.0f;
constexpr float kH = 720.0f;
// The match fixture spawns ids 0 to 3, and id 2 lands at (200, 200), which the reticle
// expectations rely on.
constexpr int kLocal = 2;

bool SameColor(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Where the CRT composite samples the scene for a screen point.
Vector2 CrtSample(Vector2 p) {
    // The point is mapped to -1..1 on both axes and scaled by its distance from the centre. In a
    // corner the squared distance is 2 and the factor is 1.004 / 1.004 = 1, so corners stay put
    // while points between centre and corner are sampled slightly further in.
    const float ux = 2.0f * p.x / kW - 1.0f, uy = 2.0f * p.y / kH - 1.0f;
    const float f = (1.0f + 0.002f * (ux * ux + uy * uy)) / 1.004f;
    return Vector2{(0.5f + 0.5f * ux * f) * kW, (0.5f + 0.5f * uy * f) * kH};
}

TEST(HudDriverCrt, TheCentreStaysAndACornerPointMovesOutwardsOntoWhatItAims) {
    const Vector2 centre = ui::detail::CrtCorrectReticle(Vector2{kW / 2, kH / 2}, kW, kH);
    EXPECT_FLOAT_EQ(centre.x, kW / 2);
    EXPECT_FLOAT_EQ(centre.y, kH / 2);
    // At this point the curvature moves the sample by about 0.45 pixels in x. That is far more
    // than the 0.01 tolerance below, so leaving the reticle uncorrected would fail.
    const Vector2 aimed{60.0f, 40.0f};
    const Vector2 moved = ui::detail::CrtCorrectReticle(aimed, kW, kH);
    EXPECT_LT(moved.x, aimed.x) << "outwards, towards the left edge";
    EXPECT_LT(moved.y, aimed.y) << "and the top edge";
    // Sending the corrected point through the forward mapping must give back the aimed one, so the
    // correction is tested as its inverse and not against stored numbers.
    const Vector2 seen = CrtSample(moved);
    EXPECT_NEAR(seen.x, aimed.x, 0.01f) << "the curvature shows the aimed point under the reticle";
    EXPECT_NEAR(seen.y, aimed.y, 0.01f);
}

TEST(HudDriverTelemetry, SignalColoursAndNetworkLines) {
    const Color cyan{137, 200, 255, 255}, amber{235, 194, 112, 255}, red{255, 126, 118, 255};
    // Both limits belong to the worse colour: 80 ms is already amber and 150 ms already red. An
    // unknown latency looks like a good one.
    const struct {
        std::optional<uint32_t> ms;
        Color colour;
    } cases[] = {{std::nullopt, cyan}, {0u, cyan}, {79u, cyan}, {80u, amber}, {149u, amber}, {150u, red}, {900u, red}};
    for (const auto& c : cases) EXPECT_TRUE(SameColor(ui::detail::SignalColor(c.ms), c.colour)) << c.ms.value_or(-1);
    // The separator appears only when both parts do. The flag decides whether the frame rate is
    // shown, and a missing latency drops its own part.
    EXPECT_EQ(ui::detail::NetworkLine(42u, true, 60), "42 ms   /   60 FPS");
    EXPECT_EQ(ui::detail::NetworkLine(std::nullopt, true, 60), "60 FPS");
    EXPECT_EQ(ui::detail::NetworkLine(42u, false, 60), "42 ms");
    EXPECT_EQ(ui::detail::NetworkLine(std::nullopt, false, 60), "") << "no right-hand panel";
}

TEST(HudDriverMagazine, ReloadBarShowsFromHalfASecondWithFourRocketsOrFewer) {
    const float d = ui::detail::MagazinePanelWidth();
    EXPECT_GT(d, 118.0f);
    // The full bar is the panel width less 2. A timer of 0.5 still gives nothing, 0.75 gives half,
    // and 1.5 or 9.0 stop at full width. Five rockets or more hide the bar whatever the timer
    // says.
    const struct {
        int rockets;
        float timer;
        float width;
    } cases[] = {{5, 1.0f, 0.0f},          {4, 0.5f, 0.0f},      {4, 0.75f, (d - 2.0f) / 2.0f},
                 {0, 1.5f, d - 2.0f},      {2, 9.0f, d - 2.0f},  {6, 1.0f, 0.0f},
                 {0, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(ui::detail::ReloadBarWidth(c.rockets, c.timer, d), c.width) << c.rockets << " " << c.timer;
    }
}

TEST(HudDriverOutcome, ColoursAndTitles) {
    const Color cyan{137, 200, 255, 255}, gold{250, 201, 111, 255}, rose{255, 137, 151, 255};
    const struct {
        MatchOutcome outcome;
        Color colour;
        const char* title;
    } cases[] = {{MatchOutcome::None, cyan, "PARTIE TERMINÉE"}, {MatchOutcome::Victory, gold, "VICTOIRE"},
                 {MatchOutcome::Defeat, rose, "DÉFAITE"},        {MatchOutcome::Draw, cyan, "ÉGALITÉ"},
                 {MatchOutcome::Forfeit, rose, "FORFAIT"},       {static_cast<MatchOutcome>(9), cyan, "PARTIE TERMINÉE"}};
    // The last case casts 9, which is expected to get the same colour and title as None, so a
    // value outside the known outcomes still gives a usable result.
    for (const auto& c : cases) {
        EXPECT_TRUE(SameColor(ui::MatchOutcomeColor(c.outcome), c.colour)) << static_cast<int>(c.outcome);
        EXPECT_STREQ(ui::MatchOutcomeTitle(c.outcome), c.title);
    }
    EXPECT_TRUE(SameColor(ui::detail::FeedColorwayColor(4), Color{255, 70, 100, 255}));
    // An index beyond the palette falls back to colour 0.
    EXPECT_TRUE(SameColor(ui::detail::FeedColorwayColor(99), ui::detail::FeedColorwayColor(0)));
}

// This is an ordinary running match with four players and an untouched HUD. Tests start from it
// and change one thing, so whatever differs afterwards comes from that change.
struct HudMatch {
    core::GameState state;
    HudState hud;
    HudMatch() {
        for (int id = 0; id < 4; ++id) state.world->SpawnPlayerEntity(id, "P", core::Vec2{100.0f * id, 200.0f});
        // The lookup is dereferenced unchecked because the loop above has just spawned this id.
        state.world->TryGetMutablePlayerState(kLocal)->aimOffset = core::Vec2{30.0f, -20.0f};
    }
};

class HudDriverRules : public ::testing::Test {
protected:
    // The render state is global and the CRT test writes its switches. Without this reset they
    // would carry over into later tests of the same run.
    void TearDown() override { infra::render_internal::GetRenderState() = infra::render_internal::RenderState{}; }
};

TEST_F(HudDriverRules, TheEarlyBatchOpensOnlyForTheCommonFrame) {
    // The unchanged match must open the batch, otherwise the refusals below would pass for the
    // wrong reason.
    HudMatch plain;
    EXPECT_TRUE(ui::detail::HudEarlyBatch(plain.state, plain.hud, kLocal));
    // Each entry is a lambda without captures, so it fits a plain function pointer. The bubble and
    // typing cases use slots 7 and 0, not the local player's 2, so an expression in another slot
    // is enough to keep the batch closed.
    const struct {
        const char* what;
        void (*change)(HudMatch&);
    } cases[] = {
        {"overlay", [](HudMatch& m) { m.hud.diagnosticsVisible = true; }},
        {"scoreboard", [](HudMatch& m) { m.hud.scoreboardVisible = true; }},
        {"tutorial", [](HudMatch& m) { m.hud.tutorial.active = true; }},
        {"spectating", [](HudMatch& m) { m.hud.spectating = true; }},
        {"managed", [](HudMatch& m) { m.hud.managedMatch.state = std::make_shared<application::MsgManagedMatchState>(); }},
        {"wheel", [](HudMatch& m) { m.hud.expressions.wheelOpen = true; }},
        {"feed", [](HudMatch& m) { m.hud.eventCount = 1; }},
        {"banner", [](HudMatch& m) { m.hud.bannerText = "x", m.hud.bannerSeconds = 0.5f; }},
        {"round over", [](HudMatch& m) { m.state.roundOver = true; }},
        {"dead", [](HudMatch& m) { m.state.world->TryGetMutablePlayerHealth(kLocal)->alive = false; }},
        {"captured", [](HudMatch& m) { m.state.world->TryGetMutablePlayerCapture(kLocal)->isCaptured = true; }},
        {"bubble", [](HudMatch& m) { m.hud.expressions.slots[7].expiresAt = 1.0; }},
        {"typing", [](HudMatch& m) { m.hud.expressions.slots[0].typingUntil = 1.0; }},
    };
    for (const auto& c : cases) {
        // A new match per case keeps one change from hiding the effect of the next.
        HudMatch m;
        c.change(m);
        EXPECT_FALSE(ui::detail::HudEarlyBatch(m.state, m.hud, kLocal)) << c.what;
    }
    HudMatch quietBanner;
    quietBanner.hud.bannerText = "x";
    EXPECT_TRUE(ui::detail::HudEarlyBatch(quietBanner.state, quietBanner.hud, kLocal)) << "a banner with no time left";
}

TEST_F(HudDriverRules, TheReticleFollowsTheAimAndLeavesWithThePlayer) {
    Camera2D camera{};
    // The camera puts the world origin in the middle of the screen at zoom 2, so the player at
    // (200, 200) would appear 400 pixels right of and below it.
    camera.offset = Vector2{kW / 2, kH / 2};
    camera.target = Vector2{0.0f, 0.0f};
    camera.zoom = 2.0f;
    HudMatch m;
    // Outside the tutorial the reticle starts from the screen centre, not from the player's place
    // on screen, so x is 640 + 30 = 670 and not 1070.
    auto point = ui::detail::HudReticlePoint(m.state, m.hud, kLocal, camera, kW, kH);
    ASSERT_TRUE(point);
    EXPECT_FLOAT_EQ(point->x, kW / 2 + 30.0f) << "screen centre plus aim";
    EXPECT_FLOAT_EQ(point->y, kH / 2 - 20.0f);

    m.hud.tutorial.active = true;
    EXPECT_FALSE(ui::detail::HudReticlePoint(m.state, m.hud, kLocal, camera, kW, kH)) << "neither hook nor fire";
    m.hud.tutorial.hasHook = true;
    point = ui::detail::HudReticlePoint(m.state, m.hud, kLocal, camera, kW, kH);
    ASSERT_TRUE(point) << "hook only";
    // The aim offset is in screen pixels and is not scaled by the zoom: 640 + 400 + 30 = 1070. In
    // y the result is 360 + 400 - 20 = 740, below the 720-high screen, so the point is not clamped
    // to the window.
    EXPECT_FLOAT_EQ(point->x, kW / 2 + 2.0f * 200.0f + 30.0f) << "the player through the camera, plus aim";
    EXPECT_FLOAT_EQ(point->y, kH / 2 + 2.0f * 200.0f - 20.0f);

    // Each of these must give no point at all. The last one drops the world itself, so the
    // function has to test for it before looking up the player.
    const struct {
        const char* what;
        void (*change)(HudMatch&);
    } hidden[] = {
        {"dead", [](HudMatch& h) { h.state.world->TryGetMutablePlayerHealth(kLocal)->alive = false; }},
        {"captured", [](HudMatch& h) { h.state.world->TryGetMutablePlayerCapture(kLocal)->isCaptured = true; }},
        {"spectating", [](HudMatch& h) { h.hud.spectating = true; }},
        {"wheel", [](HudMatch& h) { h.hud.expressions.wheelOpen = true; }},
        {"no world", [](HudMatch& h) { h.state.world.reset(); }},
    };
    for (const auto& c : hidden) {
        HudMatch h;
        c.change(h);
        EXPECT_FALSE(ui::detail::HudReticlePoint(h.state, h.hud, kLocal, camera, kW, kH)) << c.what;
    }
    EXPECT_FALSE(ui::detail::HudReticlePoint(m.state, m.hud, 9, camera, kW, kH)) << "no such player";
}

TEST_F(HudDriverRules, TheCrtCorrectionNeedsTheSwitchTheShaderAndTheWorldTarget) {
    Camera2D camera{};
    camera.zoom = 1.0f;
    HudMatch m;
    // Aiming this far out puts the reticle at (40, 20), near a corner. At the centre the corrected
    // and plain points would be equal and the cases could not be told apart.
    m.state.world->TryGetMutablePlayerState(kLocal)->aimOffset = core::Vec2{-600.0f, -340.0f};
    auto& render = infra::render_internal::GetRenderState();
    const Vector2 plain{kW / 2 - 600.0f, kH / 2 - 340.0f};
    const Vector2 corrected = ui::detail::CrtCorrectReticle(plain, kW, kH);
    // Each of the three conditions is switched off once with the others on, which shows that no
    // two of them are enough.
    const struct {
        bool on, shader, target;
        bool corrects;
    } cases[] = {{true, true, true, true}, {false, true, true, false}, {true, false, true, false}, {true, true, false, false}};
    for (const auto& c : cases) {
        render.quality.crtEnabled = c.on;
        render.crtCompositeLoaded = c.shader;
        render.worldTargetValid = c.target;
        const auto point = ui::detail::HudReticlePoint(m.state, m.hud, kLocal, camera, kW, kH);
        ASSERT_TRUE(point);
        // In x the two expected values differ by roughly a quarter of a pixel, which the float
        // comparison still tells apart.
        EXPECT_FLOAT_EQ(point->x, c.corrects ? corrected.x : plain.x) << c.on << c.shader << c.target;
    }
}

TEST(HudDriverLobby, OnlyARankedMatchWaitingHoldsTheScreen) {
    application::client::ManagedMatchView view;
    EXPECT_FALSE(ui::RankedLobbyVisible(view));
    auto state = std::make_shared<application::MsgManagedMatchState>();
    // The view holds the same object, so the mode and phase written through the local pointer in
    // the loop are what the function reads.
    view.state = state;
    // Both ranked modes hold the screen in phases 0, 1 and 3 and release it in 2 and 5. The casual
    // case uses phase 0, so only its mode can make the difference.
    const struct {
        const char* mode;
        uint8_t phase;
        bool shown;
    } cases[] = {{"ranked_duel", 0, true},   {"ranked_classic", 1, true}, {"ranked_duel", 3, true},
                 {"ranked_duel", 2, false},  {"ranked_duel", 5, false},   {"casual_duel", 0, false}};
    for (const auto& c : cases) {
        state->mode = c.mode;
        state->phase = c.phase;
        EXPECT_EQ(ui::RankedLobbyVisible(view), c.shown) << c.mode << " " << int(c.phase);
    }
}

}  // namespace
