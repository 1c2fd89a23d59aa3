// The status panel's choice and layout, headless: fonts measure without a
// window, as the HUD's layouts do.

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "application/client/i18n/translate.h"
#include "application/client/view/hud_state.h"
#include "application/managed_match_messages.h"
#include "core/game_state.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/hud/hud_status.h"
#include "raylib_core/raylib.h"

namespace {

namespace ui = infra::ui;
using application::client::HudState;
using ui::detail::HudStatusKind;
using ui::detail::PlanHudStatus;

// Match spawns this id and plans for it, so its health and capture state decide what the panel
// shows.
constexpr int kLocal = 0;

// The banner layout test relies on 24 being the banner's own text size.
float MeasureUiTextWidth(const std::string& text) { return ui::MeasureUiText(text.c_str(), 24.0f).x; }

// A world with three players and a default HUD. Plan works from the state as it is at the call, so
// a test changes fields and plans again.
struct Match {
    core::GameState state;
    HudState hud;

    Match() {
        AddPlayer(kLocal, "Local");
        AddPlayer(1, "Ana");
        AddPlayer(2, "Bruno");
    }
    void AddPlayer(int id, const char* name) { state.world->SpawnPlayerEntity(id, name, core::Vec2{300.0f, 300.0f}); }
    // Needs the world and the local player to exist; after a test resets the world, neither this
    // nor Capture may be called.
    core::Health& Health() { return *state.world->TryGetMutablePlayerHealth(kLocal); }
    core::CaptureState& Capture() { return *state.world->TryGetMutablePlayerCapture(kLocal); }
    // Puts a new message in place on each call, so no earlier phase or countdown carries over.
    void Managed(uint8_t phase, uint64_t countdownMs) {
        auto managed = std::make_shared<application::MsgManagedMatchState>();
        managed->phase = phase;
        hud.managedMatch.state = managed;
        hud.managedMatch.countdownMs = countdownMs;
    }
    ui::detail::HudStatusPlan Plan(float width = 1280.0f, float height = 720.0f) const {
        return PlanHudStatus(state, hud, kLocal, width, height);
    }
};

}  // namespace

namespace {

// Every condition that can hold at once, and what wins.
TEST(HudStatusChoice, FirstMatchWins) {
    struct Case {
        const char* name;
        bool scoreboard, roundOver, captured, spectating, dead, banner;
        int managedPhase;  // -1: no managed match
        HudStatusKind expected;
    };
    // From the second row on, each row adds one condition to those before, so it proves one step
    // of the order: round over, captured, spectator, respawn, banner. The scoreboard hides them
    // all. In a managed match, phases 0, 1 and 3 show nothing, while 2 and 4 draw as usual.
    const Case cases[] = {
        {"nothing", false, false, false, false, false, false, -1, HudStatusKind::None},
        {"banner alone", false, false, false, false, false, true, -1, HudStatusKind::Banner},
        {"respawn over banner", false, false, false, false, true, true, -1, HudStatusKind::Respawn},
        {"spectator over respawn", false, false, false, true, true, true, -1, HudStatusKind::Spectator},
        {"captured over spectator", false, false, true, true, true, true, -1, HudStatusKind::Captured},
        {"round over over all", false, true, true, true, true, true, -1, HudStatusKind::RoundOver},
        {"scoreboard hides all", true, true, true, true, true, true, -1, HudStatusKind::None},
        {"managed phase 0", false, true, true, true, true, true, 0, HudStatusKind::None},
        {"managed phase 1", false, true, false, false, false, true, 1, HudStatusKind::None},
        {"managed phase 3", false, false, false, false, true, false, 3, HudStatusKind::None},
        {"managed phase 2 draws", false, false, true, false, false, false, 2, HudStatusKind::Captured},
        {"managed phase 4 draws", false, true, false, false, false, false, 4, HudStatusKind::RoundOver},
    };
    for (const Case& c : cases) {
        Match m;
        m.hud.scoreboardVisible = c.scoreboard;
        m.state.roundOver = c.roundOver;
        m.Capture().isCaptured = c.captured;
        // Set in every row, including those with no capture: isCaptured alone decides.
        m.Capture().capturedBy = 2;
        m.hud.spectating = c.spectating;
        m.Health().alive = !c.dead;
        m.hud.bannerText = c.banner ? "Point marqué" : "";
        // The time is always running here, so an empty text is what means no banner.
        m.hud.bannerSeconds = 1.0f;
        // Without this call the HUD holds no managed state, which is what -1 stands for.
        if (c.managedPhase >= 0) m.Managed(static_cast<uint8_t>(c.managedPhase), 0);
        EXPECT_EQ(m.Plan().kind, c.expected) << c.name;
    }
}

TEST(HudStatusChoice, RoundOverLinesAndCountdowns) {
    Match m;
    m.state.roundOver = true;
    m.state.winnerId = 1;
    m.state.roundResetTimer = -1.0f;
    auto plan = m.Plan();
    EXPECT_EQ(plan.title, "MANCHE TERMINÉE");
    EXPECT_EQ(plan.line, "Ana remporte la manche");
    EXPECT_EQ(plan.detail, "Nouvelle manche dans 0.0 s") << "a negative countdown shows 0.0";
    EXPECT_TRUE(plan.large);

    // A winner of -1 means a draw, so no name is looked up.
    m.state.winnerId = -1;
    m.state.roundResetTimer = 3.04f;
    plan = m.Plan();
    EXPECT_EQ(plan.line, "Égalité");
    EXPECT_EQ(plan.detail, "Nouvelle manche dans 3.0 s");

    // The local timer still holds 3.04, so reading 2.5 proves that the 2500 ms of the managed view
    // are used.
    m.Managed(4, 2500);
    EXPECT_EQ(m.Plan().detail, "Nouvelle manche dans 2.5 s") << "phase 4 counts down from the managed view";
    application::client::i18n::SetLanguage("fr");
    EXPECT_EQ(m.Plan().detail, "Nouvelle manche dans 2,5 s") << "the number follows the language";
    // The language is global and the tests below expect a decimal point, so it is set back before
    // going on.
    application::client::i18n::SetLanguage("en");

    // Without a world the round end still shows, with the fallback name.
    m.state.world.reset();
    m.state.winnerId = 1;
    EXPECT_EQ(m.Plan().line, "Joueur remporte la manche");
}

TEST(HudStatusChoice, CapturedSpectatingAndRespawnLines) {
    Match m;
    m.Capture().isCaptured = true;
    // With no spectated slot set, the captor is the one being watched, so player 2 gives "Bruno".
    m.Capture().capturedBy = 2;
    auto plan = m.Plan();
    EXPECT_EQ(plan.title, "CAPTURÉ");
    EXPECT_EQ(plan.line, "En observation : Bruno");
    EXPECT_EQ(plan.detail, "En attente de libération");
    EXPECT_FALSE(plan.large);

    // A captured player watching a valid slot sees that player, not the captor.
    m.hud.spectating = true;
    m.hud.spectatedSlot = 1;
    m.hud.spectatorHint = "Clic : joueur suivant";
    plan = m.Plan();
    EXPECT_EQ(plan.line, "En observation : Ana");
    // The hint joins the waiting text after a dot instead of replacing it.
    EXPECT_EQ(plan.detail, "En attente de libération · Clic : joueur suivant");

    m.Capture().isCaptured = false;
    // A name given by the HUD wins over the world's "Ana" for the same slot.
    m.hud.spectatedName = "Ana (équipe)";
    plan = m.Plan();
    EXPECT_EQ(plan.title, "SPECTATEUR");
    EXPECT_EQ(plan.line, "En observation : Ana (équipe)");
    EXPECT_EQ(plan.detail, "Clic : joueur suivant");
    EXPECT_EQ(plan.panel.height, 115.0f);

    // The spectated name is still set, but a negative slot means nobody is watched, so it must not
    // be shown.
    m.hud.spectatedSlot = -1;
    m.hud.spectatorHint.clear();
    plan = m.Plan();
    EXPECT_EQ(plan.line, "Aucun joueur à observer");
    EXPECT_EQ(plan.detail, "");
    // The third line accounts for the 25 pixels between 115 and 90.
    EXPECT_EQ(plan.panel.height, 90.0f) << "no hint, no third line";

    m.hud.spectating = false;
    m.Health().alive = false;
    m.Health().respawnTimer = 1.26f;
    plan = m.Plan();
    EXPECT_EQ(plan.title, "RÉAPPARITION");
    EXPECT_EQ(plan.line, "Retour dans l'arène dans 1.3 s");
    // At zero the line drops the number instead of showing 0.0, unlike the round countdown above.
    m.Health().respawnTimer = 0.0f;
    EXPECT_EQ(m.Plan().line, "Retour dans l'arène…");
}

TEST(HudStatusLayout, PanelsAndBanner) {
    Match m;
    m.state.roundOver = true;
    auto plan = m.Plan(1280.0f, 720.0f);
    EXPECT_EQ(plan.panel.x, 355.0f);
    // Centring gives (720 - 115) / 2 = 302.5, which becomes the whole pixel 302.
    EXPECT_EQ(plan.panel.y, 302.0f);
    EXPECT_EQ(plan.panel.width, 570.0f);
    EXPECT_EQ(plan.panel.height, 115.0f);

    // 570 does not fit in 500, so the width becomes 500 - 32 = 468.
    plan = m.Plan(500.0f, 400.0f);
    EXPECT_EQ(plan.panel.width, 468.0f) << "narrow windows keep 16 pixels each side";
    EXPECT_EQ(plan.panel.x, 16.0f);

    m.state.roundOver = false;
    m.hud.spectating = true;
    plan = m.Plan(1280.0f, 720.0f);
    EXPECT_EQ(plan.panel.y, 720.0f - 184.0f) << "the lower band";

    m.hud.spectating = false;
    m.hud.bannerText = "Premier sang";
    m.hud.bannerSeconds = 0.5f;
    plan = m.Plan(1280.0f, 720.0f);
    ASSERT_EQ(plan.kind, HudStatusKind::Banner);
    const float text = MeasureUiTextWidth(plan.line);
    // The banner is as wide as its text plus 20 on each side.
    EXPECT_FLOAT_EQ(plan.panel.width, text + 40.0f);
    EXPECT_FLOAT_EQ(plan.panel.x, (1280.0f - plan.panel.width) * 0.5f);
    // The banner shares the large panel's top; centred on its own height of 56 it would start at
    // 332.
    EXPECT_EQ(plan.panel.y, 302.0f);
    EXPECT_EQ(plan.panel.height, 56.0f);
    // The text stays set, so the time alone must end the banner.
    m.hud.bannerSeconds = 0.0f;
    EXPECT_EQ(m.Plan().kind, HudStatusKind::None) << "an expired banner";
}

TEST(HudStatusText, NetworkNamesShowControlCharactersAsSpaces) {
    Match m;
    m.state.roundOver = true;
    m.state.winnerId = 1;
    auto* ana = m.state.world->TryGetMutablePlayerState(1);
    // The size bound keeps the write inside the fixed name array and leaves room for the
    // terminator.
    std::snprintf(ana->name.data(), ana->name.size(), "An\na\t!");
    EXPECT_EQ(m.Plan().line, "An a ! remporte la manche");
    // The length of 7 counts bytes, and the two of the last letter must pass unchanged while each
    // control character becomes one space. The literal is split because "b" is a hex digit and
    // would join the escape before it.
    EXPECT_EQ(ui::HudDisplayText(std::string("a\r\x7f\x1b" "b\xc3\xa9", 7)), "a   b\xc3\xa9");
}

}  // namespace

#include "application/i18n.h"

namespace {

// A catalog whose round-end line takes a string where the French key takes a
// number, and whose respawn line is a sound translation.
const char* ShakyCatalog(const char* key) {
    if (std::string(key) == "Nouvelle manche dans %.1f s") return "New round in %s s";
    // Keeps the key's one %.1f, so this text can be used; it shows that the check does not reject
    // every translation.
    if (std::string(key) == "Retour dans l'arène dans %.1f s") return "Back in %.1f s";
    return key;
}

TEST(HudStatusText, TranslatedFormatsNeedTheKeysConversions) {
    namespace i18n = application::client::i18n;
    const auto saved = i18n::detail::resolver;
    i18n::detail::resolver = ShakyCatalog;
    Match m;
    m.state.roundOver = true;
    m.state.roundResetTimer = 1.5f;
    // Both lines are copied while the catalog is active and compared after it is restored, so a
    // failing check cannot leave it installed for later tests.
    const std::string roundEnd = m.Plan().detail;
    // Round over wins over respawn, so it has to be cleared before the respawn line can appear.
    m.state.roundOver = false;
    m.Health().alive = false;
    m.Health().respawnTimer = 2.0f;
    const std::string respawn = m.Plan().line;
    i18n::detail::resolver = saved;
    EXPECT_EQ(roundEnd, "Nouvelle manche dans 1.5 s") << "the faulty translation is not used as a format";
    EXPECT_EQ(respawn, "Back in 2.0 s");
}

}  // namespace
