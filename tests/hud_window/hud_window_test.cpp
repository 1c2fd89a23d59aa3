// The in-game HUD in a real window: a match of robots stepped by the
// simulation, drawn by the HUD driver with the draw recorder installed, and
// probed where the layers' own layouts put them.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "application/client/view/killfeed.h"
#include "application/client/view/scoreboard.h"
#include "application/managed_match_messages.h"
#include "core/game_state.h"
#include "core/simulation_step.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/render/assets/colorway_palette.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/hud/expressions.h"
#include "infra/ui/hud/hud_debug.h"
#include "infra/ui/hud/hud_driver.h"
#include "infra/ui/hud/hud_killfeed.h"
#include "infra/ui/hud/hud_scoreboard.h"
#include "infra/ui/setup/tutorial_guidance.h"
#include "application/client/i18n/catalog.h"
#include "application/client/i18n/translate.h"
#include "tests/build_paths.h"
#include "tests/i18n/french_text.h"
#include "tests/ui_batch/scripted_input.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace fs = std::filesystem;
using infra::ui::UiDrawRecord;

// The window size that the expected positions are computed from. The camera puts the local robot
// at its centre, (640, 360).
constexpr int kScreenW = 1280;
constexpr int kScreenH = 720;
constexpr int kLocal = 0;
// Shared by the loaded pips, the reload bar, the bars of a good signal and the scoreboard's
// accent, so a change of this colour touches several tests.
constexpr Color kCyan{137, 200, 255, 255};
constexpr Color kPipOff{52, 64, 86, 255};

// Compares each channel on its own and ignores alpha. The channels are promoted to int before the
// subtraction, so a negative difference does not wrap.
bool RgbNear(Color a, Color b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

::testing::AssertionResult RgbAt(const Image& shot, float x, float y, Color expected, int tolerance = 6) {
    // The coordinates are cut to whole pixels: a y of 37.5 reads row 37.
    const Color got = PixelAt(shot, (int)x, (int)y);
    if (RgbNear(got, expected, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << (int)x << ", " << (int)y << ") got (" << int(got.r) << ","
                                         << int(got.g) << "," << int(got.b) << ") expected (" << int(expected.r)
                                         << "," << int(expected.g) << "," << int(expected.b) << ")";
}

// Counts nearly white pixels, those with all three channels above 200. Cyan does not count, as its
// red is 137. The right and bottom edges of the box are excluded.
int Bright(const Image& shot, Rectangle r) {
    int count = 0;
    for (int y = (int)r.y; y < (int)(r.y + r.height); ++y) {
        for (int x = (int)r.x; x < (int)(r.x + r.width); ++x) {
            const Color c = PixelAt(shot, x, y);
            if (c.r > 200 && c.g > 200 && c.b > 200) ++count;
        }
    }
    return count;
}

// Eight robots a step apart on the built-in arena, the local one in the
// middle of the screen, stepped a few ticks by the simulation.
struct Match {
    core::GameState state = core::CreateGameState();
    application::client::HudState hud;

    Match() {
        const char* names[] = {"Moi", "Ana", "Bruno", "Chloé", "Dario", "Eva", "Fanny", "Gael"};
        for (int id = 0; id < 8; ++id) {
            // The robots spawn 80 units apart, from x 400 to 960. With robot 0 at the screen's
            // centre and a zoom of 1, the last one is still inside the 1280 pixels.
            state.world->SpawnPlayerEntity(id, names[id], core::Vec2{400.0f + 80.0f * id, 300.0f});
        }
        // Empty inputs: no robot is given a command during the three ticks of 0.02 seconds.
        const core::InputTable inputs{};
        for (int i = 0; i < 3; ++i) core::UpdatePhysics(state, 0.02f, inputs);
        // Set after the ticks, so the simulation cannot change the values the probes expect: three
        // of five pips lit, a half-full reload bar and an aim 100 units to the right.
        for (int id = 0; id < 8; ++id) {
            auto* player = state.world->TryGetMutablePlayerState(id);
            player->magazineEnabled = true;
            player->ammo = 3;
            player->reloadTimer = 0.75f;
            player->aimOffset = core::Vec2{100.0f, 0.0f};
        }
        hud.roundTripMs = 42u;
        // The expressions run on this fixed clock instead of real time, so a bubble has the same
        // age in every run.
        hud.expressions.now = 100.0;
        hud.chat.available = true;
        // Has to come after the ticks, because it reads the position where they left the local
        // robot.
        FollowLocal();
    }
    // The lookup's result is used unchecked, so the id must be that of a spawned robot.
    core::Vec2 Position(int id) const { return state.world->TryGetPlayerPosition(id)->value; }
    // The camera keeps the local robot at the screen centre.
    void FollowLocal() const {
        // This camera is global render state, not part of the match: each new Match overwrites it,
        // and the fixture's TearDown resets it.
        Camera2D& camera = infra::render_internal::GetRenderState().camera;
        camera.offset = Vector2{kScreenW / 2.0f, kScreenH / 2.0f};
        camera.target = Vector2{Position(kLocal).x, Position(kLocal).y};
        camera.rotation = 0.0f;
        camera.zoom = 1.0f;
    }
    // Uses the same global camera as the HUD, so the result holds for the match that set the
    // camera last.
    Vector2 Screen(int id) const {
        return GetWorldToScreen2D(Vector2{Position(id).x, Position(id).y}, infra::render_internal::GetRenderState().camera);
    }
    // The emote appeared one second ago and has two to go, which puts the frame between its
    // opening and its end.
    void Emote(int id, application::Emote emote) {
        auto& slot = hud.expressions.slots[(size_t)id];
        slot.emote = emote;
        slot.shownAt = hud.expressions.now - 1.0;
        slot.expiresAt = hud.expressions.now + 2.0;
    }
    void Typing(int id) { hud.expressions.slots[(size_t)id].typingUntil = hud.expressions.now + 2.0; }
};

// Opens the shared window, installs the recorder and gives each test two views of a frame: the
// pixels returned by Hud and the draw records with their text and position. The recorder and the
// icon folder are global settings, so TearDown has to undo them.
class HudOnScreen : public UiTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(OpenSharedWindow(kScreenW, kScreenH, "hud"));
        ASSERT_EQ(GetScreenWidth(), kScreenW);
        // A path in the source tree, so the icons are found whatever directory the test runs from.
        ui::detail::SetExpressionIconFolder(ZM_SOURCE_DIR "/assets/ui/emotes");
        ui::SetUiDrawRecorder(&recorder);
    }
    void TearDown() override {
        // The driver holds a plain pointer to a member of this fixture, so it is cleared before
        // the fixture is destroyed.
        ui::SetUiDrawRecorder(nullptr);
        ui::detail::SetExpressionIconFolder(nullptr);
        // Puts the camera and the rest of the render state back to their defaults for the next
        // test.
        infra::render_internal::GetRenderState() = infra::render_internal::RenderState{};
        for (Image& shot : shots_) UnloadImage(shot);
        UiTest::TearDown();
    }
    Image Hud(const Match& match) {
        // Clearing first means that searches and counts cover the last frame alone. Pointers and
        // references to earlier records end here.
        recorder.draws.clear();
        Image shot = Frame([&] { ui::DrawHud(match.state, kLocal, match.hud); });
        // The fixture keeps the image and unloads it in TearDown. The returned copy shares its
        // pixels, so a caller must not unload it.
        shots_.push_back(shot);
        return shot;
    }
    // The first record with exactly this text, or -1. Records are in drawing order, so comparing
    // two indices tells which text was painted later.
    int IndexOf(const char* text) const {
        for (size_t i = 0; i < recorder.draws.size(); ++i) {
            if (recorder.draws[i].text == text) return (int)i;
        }
        return -1;
    }
    int Count(const char* text) const {
        int n = 0;
        for (const auto& d : recorder.draws) n += d.text == text;
        return n;
    }
    // The magazine panel's top-left corner.
    static Vector2 Magazine() {
        // The panel sits 16 pixels from the right edge and its top is 48 above the bottom; its
        // width comes from the panel's own layout.
        const float d = ui::detail::MagazinePanelWidth();
        return Vector2{kScreenW - 16.0f - d, kScreenH - 48.0f};
    }
    static Rectangle ReticleBox(const Match&) {
        // A box of 28 pixels around the aim point: the screen centre plus the aim offset of 100
        // that Match gives the local robot.
        return Rectangle{kScreenW / 2.0f + 100.0f - 14.0f, kScreenH / 2.0f - 14.0f, 28.0f, 28.0f};
    }

    ui::UiDrawRecorder recorder;

private:
    std::vector<Image> shots_;
};

using HudDriverOnScreen = HudOnScreen;
using ScoreboardOnScreen = HudOnScreen;
using ExpressionsOnScreen = HudOnScreen;
using DebugTilesOnScreen = HudOnScreen;
// Adds the language check to the fixture. Check reads the recorder, so it has to follow the frame
// it is about before another one is drawn.
class EnglishHudOnScreen : public HudOnScreen {
protected:
    // Every text of the last frame is English.
    void Check(const std::string& what, const std::set<std::string>& names) {
        int texts = 0;
        for (const UiDrawRecord& draw : recorder.OfKind(ui::UiDrawKind::Text)) {
            ++texts;
            const std::string why = zm_i18n_test::FrenchIn(draw.text, names);
            EXPECT_TRUE(why.empty()) << what << ": \"" << draw.text << "\" (" << why << ")";
        }
        // A frame without any text would pass the loop above unnoticed, so at least one is
        // required.
        EXPECT_GT(texts, 0) << what;
    }
};

TEST_F(HudDriverOnScreen, TheCommonFrameIsOneBatchOfReticleTelemetryAndMagazine) {
    Match m;
    // Flushes what is still waiting in the batch, so that the difference below counts the HUD's
    // own draws.
    rlDrawRenderBatchActive();
    const uint64_t before = Draws();
    const Image shot = Hud(m);
    EXPECT_EQ(Draws() - before, 1u) << "reticle, telemetry and magazine in one batched draw";

    EXPECT_GT(Bright(shot, ReticleBox(m)), 6) << "the reticle at the centre plus the aim";
    const UiDrawRecord* tag = recorder.FindText("ZCATCH");
    ASSERT_NE(tag, nullptr);
    EXPECT_FLOAT_EQ(tag->rect.x, 41.0f);
    EXPECT_FLOAT_EQ(tag->rect.y, 21.0f);

    const Vector2 mag = Magazine();
    const float d = ui::detail::MagazinePanelWidth();
    for (int i = 0; i < 5; ++i) {
        // The pips are 11 pixels apart; with an ammo of 3 the first three are lit and the last two
        // are off.
        EXPECT_TRUE(RgbAt(shot, mag.x + 46.0f + 11.0f * i, mag.y + 16.0f, i < 3 ? kCyan : kPipOff)) << "pip " << i;
    }
    // Probes a quarter and three quarters along the bar, well away from the fill's edge at the
    // middle.
    EXPECT_TRUE(RgbAt(shot, mag.x + 1.0f + (d - 2.0f) * 0.25f, mag.y + 29.5f, kCyan)) << "reload bar, half full";
    EXPECT_FALSE(RgbAt(shot, mag.x + 1.0f + (d - 2.0f) * 0.75f, mag.y + 29.5f, kCyan)) << "its empty half";
    EXPECT_NE(recorder.FindText("3"), nullptr) << "the rocket count";
}

TEST_F(HudDriverOnScreen, TelemetryBarsTakeTheSignalColour) {
    const struct {
        uint32_t ms;
        Color colour;
    } cases[] = {{79, kCyan}, {80, Color{235, 194, 112, 255}}, {150, Color{255, 126, 118, 255}}};
    // 79 and 80 lie on either side of a step: 80 ms already has the second colour.
    for (const auto& c : cases) {
        Match m;
        m.hud.roundTripMs = c.ms;
        m.hud.showFps = false;
        const Image shot = Hud(m);
        const std::string text = std::to_string(c.ms) + " ms";
        const UiDrawRecord* line = recorder.FindText(text);
        ASSERT_NE(line, nullptr) << text;
        // The bars are found from the text: their group starts 25 pixels to its left, and the
        // probes fall 9, 13 and 17 pixels into it.
        const float x = line->rect.x - 25.0f;
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(RgbAt(shot, x + 9.0f + 4.0f * i, 37.5f, c.colour)) << c.ms << " bar " << i;
    }
    Match quiet;
    // Without a measured round trip no latency is written at all, not even a zero.
    quiet.hud.roundTripMs.reset();
    quiet.hud.showFps = false;
    Hud(quiet);
    for (const auto& d : recorder.draws) EXPECT_EQ(d.text.find("ms"), std::string::npos) << d.text;
}

TEST_F(HudDriverOnScreen, NoReticleOrMagazineForADeadCapturedOrSpectatingPlayer) {
    const struct {
        const char* what;
        void (*change)(Match&);
        bool magazine;
    } cases[] = {
        {"dead", [](Match& m) { m.state.world->TryGetMutablePlayerHealth(kLocal)->alive = false; }, false},
        {"captured", [](Match& m) { m.state.world->TryGetMutablePlayerCapture(kLocal)->isCaptured = true; }, false},
        {"spectating", [](Match& m) { m.hud.spectating = true; }, false},
        {"wheel open", [](Match& m) { m.hud.expressions.wheelOpen = true; }, true},
        {"tutorial, hook only", [](Match& m) { m.hud.tutorial.active = true, m.hud.tutorial.hasHook = true; }, false},
    };
    for (const auto& c : cases) {
        // A fresh match for each case, so one change does not carry over into the next.
        Match m;
        c.change(m);
        const Image shot = Hud(m);
        // In the tutorial the frame draws the reticle after the guidance card, not the HUD.
        EXPECT_EQ(Bright(shot, ReticleBox(m)), 0) << c.what;
        if (std::string(c.what) == "tutorial, hook only") {
            ASSERT_TRUE(ui::HudReticleAfterGuidance(m.hud));
            // Frame is called directly, so the records of the HUD frame are not cleared and the
            // image is not kept by the fixture; it is unloaded here.
            const Image after = Frame([&] { ui::DrawHudReticle(m.state, kLocal, m.hud); });
            EXPECT_GT(Bright(after, ReticleBox(m)), 6) << c.what << ", drawn after the card";
            UnloadImage(after);
        }
        const Vector2 mag = Magazine();
        // The open wheel is the one case that hides the reticle but keeps the magazine.
        EXPECT_EQ(RgbAt(shot, mag.x + 46.0f, mag.y + 16.0f, kCyan), c.magazine) << c.what;
    }
}

TEST_F(HudDriverOnScreen, EightPlayersWithBubblesTheWheelAndThenTheHeldScoreboard) {
    Match m;
    m.Emote(3, 1);  // a smile
    m.Typing(5);
    m.Emote(6, 10);  // a gesture: no bubble
    m.hud.expressions.wheelOpen = true;
    m.hud.expressions.wheelSelection = 1;
    m.hud.expressions.capability = 2;
    m.hud.loadouts[2].characterSkin = 4;  // RUBY
    m.hud.loadouts[2].grenadeSkin = 2;
    // Robot 2 eliminates robot 4, so the row reads Bruno, then Dario, in the colours set just
    // above.
    application::client::AddKillfeedEntry(m.hud, 2, 4);
    Image shot = Hud(m);

    // The feed's row: Bruno's portrait (a disc without the robot atlas) and grenade, then Dario.
    const auto feed = ui::detail::PlanHudKillfeed(m.state, m.hud, kLocal, kScreenW, kScreenH);
    ASSERT_EQ(feed.rows.size(), 1u);
    const auto& row = feed.rows[0];
    // Rows are aligned on the right, so the left edge depends on the names' widths. Half of the
    // 32-pixel row height gives the middle.
    const float left = feed.right - row.width, mid = row.top + 16.0f;
    EXPECT_TRUE(RgbAt(shot, left + 20.5f, mid, Color{255, 70, 100, 255}, 3)) << "the killer's portrait";
    // The first name starts 41 pixels into the row. Its rounded end, a gap of 9 and half of the
    // 29-pixel grenade give the grenade's centre.
    const float grenade = std::round(left + 41.0f + row.firstWidth) + 9.0f + 14.5f;
    EXPECT_TRUE(RgbAt(shot, grenade, mid, infra::render_internal::GetColorwayPalette(2).accent, 3)) << "the grenade";
    // Only checks that something other than the dark colour is there, with a wide tolerance of 20.
    EXPECT_FALSE(RgbAt(shot, feed.right - 20.5f, mid, Color{17, 20, 33, 255}, 20)) << "the victim's portrait";
    const UiDrawRecord* victim = recorder.FindText("Dario");
    ASSERT_NE(victim, nullptr);
    EXPECT_FLOAT_EQ(victim->rect.x, grenade - 14.5f + 53.0f);

    // The smile's bubble 60 units above robot 3, popped and fully shown.
    const Vector2 p3 = m.Screen(3);
    // The centre of the bubble is 60 + 23 + 3 = 86 pixels above the robot.
    const Vector2 c{p3.x, p3.y - 60.0f - 23.0f - 3.0f};
    EXPECT_TRUE(RgbAt(shot, c.x, c.y, Color{255, 213, 74, 255}, 12)) << "the yellow face in the bubble";
    EXPECT_TRUE(RgbAt(shot, c.x - 20.0f, c.y - 18.0f, Color{29, 41, 66, 255}, 8)) << "the bubble's navy top";
    // The typing bubble over robot 5: navy, with its mint dots.
    const Vector2 p5 = m.Screen(5);
    EXPECT_TRUE(RgbAt(shot, p5.x - 18.0f, p5.y - 60.0f - 30.0f, Color{27, 39, 63, 255}, 10)) << "typing bubble";
    const Vector2 p6 = m.Screen(6);
    // Black means that nothing was painted where a bubble would be.
    EXPECT_TRUE(RgbAt(shot, p6.x, p6.y - 60.0f - 26.0f, BLACK, 2)) << "a gesture shows no bubble";

    // The wheel around the local robot at the screen centre.
    const Vector2 w{kScreenW / 2.0f, kScreenH / 2.0f};
    EXPECT_TRUE(RgbAt(shot, w.x, w.y + 50.0f, Color{17, 26, 44, 255}, 8)) << "the ring's lower part";
    const UiDrawRecord* page = recorder.FindText("ÉMOTES  1/2");
    ASSERT_NE(page, nullptr);
    EXPECT_FLOAT_EQ(page->rect.y, w.y - 140.0f);
    // Compares the middle of the text with the wheel's centre, so the check does not depend on the
    // width of the title.
    EXPECT_NEAR(page->rect.x + page->rect.width / 2.0f, w.x, 0.5f);
    const UiDrawRecord* name = recorder.FindText("Sourire");
    ASSERT_NE(name, nullptr);
    EXPECT_FLOAT_EQ(name->rect.y, w.y + 24.0f);
    EXPECT_EQ(Bright(shot, ReticleBox(m)), 0) << "the open wheel hides the reticle";

    // The wheel stays open and the smile stays active, so this second frame shows what the
    // scoreboard hides by itself.
    m.hud.scoreboardVisible = true;
    shot = Hud(m);
    const auto board = application::client::BuildScoreboard(m.state, m.hud, kLocal, true);
    ASSERT_EQ(board.rows.size(), 8u);
    // The help text has one line more than it has line breaks. The layout needs that number, since
    // the legend takes height from the panel.
    int legend = 1;
    for (char ch : board.help) legend += ch == '\n';
    const auto l = ui::detail::LayoutHudScoreboard(kScreenW, kScreenH, 8, (int)board.columns.size(), legend);
    EXPECT_TRUE(RgbAt(shot, l.panel.x + 30.0f, l.panel.y + 1.0f, kCyan)) << "the accent bar";
    // A point near the screen's corner, outside the panel, where only the dimming shows.
    EXPECT_TRUE(RgbAt(shot, 5.0f, 5.0f, Color{1, 4, 8, 255}, 3)) << "the dimmed screen";
    const int title = IndexOf("CLASSEMENT");
    ASSERT_GE(title, 0);
    EXPECT_GT(title, IndexOf("ZCATCH")) << "the scoreboard draws after the telemetry";
    // Refers into the recorder's list, so it is valid until the next call to Hud.
    const UiDrawRecord& heading = recorder.draws[(size_t)title];
    EXPECT_FLOAT_EQ(heading.rect.x, l.contentLeft);
    EXPECT_FLOAT_EQ(heading.rect.y, l.panel.y + 15.0f * l.scale);
    EXPECT_EQ(IndexOf("Sourire"), -1) << "no wheel under the scoreboard";
    const Vector2 mag = Magazine();
    EXPECT_TRUE(RgbAt(shot, mag.x + 46.0f, mag.y + 16.0f, Color{1, 4, 8, 255}, 3)) << "no magazine, only the dim";
    // The same point that held the yellow face in the first frame.
    EXPECT_FALSE(RgbAt(shot, c.x, c.y, Color{255, 213, 74, 255}, 40)) << "no bubble under the scoreboard";
    EXPECT_NE(recorder.FindText("8 joueurs"), nullptr);
    EXPECT_NE(recorder.FindText("TOI"), nullptr);
}

TEST_F(HudDriverOnScreen, TheRankedLobbyLeavesOnlyExpressionsAndChat) {
    Match m;
    // Phase 1 of a managed match is what removes the telemetry, magazine and reticle; the robots
    // and the local player are as in the other tests.
    auto state = std::make_shared<application::MsgManagedMatchState>();
    state->mode = "ranked_duel";
    state->phase = 1;
    m.hud.managedMatch.state = state;
    m.Emote(3, 1);
    m.hud.chat.entries.push_back({1, "Ana", "prête"});
    const Image shot = Hud(m);
    EXPECT_EQ(recorder.FindText("ZCATCH"), nullptr) << "no telemetry";
    EXPECT_EQ(recorder.FindText("3"), nullptr) << "no magazine";
    EXPECT_EQ(Bright(shot, ReticleBox(m)), 0) << "no reticle";
    const Vector2 p3 = m.Screen(3);
    EXPECT_TRUE(RgbAt(shot, p3.x, p3.y - 86.0f, Color{255, 213, 74, 255}, 12)) << "the emote still shows";
    bool chat = false;
    // Looks for the message as a part of each text, so whatever the chat line puts around it does
    // not matter.
    for (const auto& d : recorder.draws) chat = chat || d.text.find("prête") != std::string::npos;
    EXPECT_TRUE(chat) << "the chat line";
}

TEST_F(ScoreboardOnScreen, ScriptedKeysScrollTheListAndChatTypingDoesNot) {
    Match m;
    // Eight more robots make sixteen rows, more than the panel shows; the assertion on hiddenRows
    // below makes sure there is something to scroll.
    for (int id = 8; id < 16; ++id) m.state.world->SpawnPlayerEntity(id, "Z", core::Vec2{400.0f + 40.0f * id, 200.0f});
    m.hud.scoreboardVisible = true;
    ScriptedInput keys;
    ASSERT_TRUE(keys.ok());
    // Draws the board once before any key, so the list is open and at its top when the steps
    // begin.
    Hud(m);
    const auto board = application::client::BuildScoreboard(m.state, m.hud, kLocal, true);
    int legend = 1;
    for (char ch : board.help) legend += ch == '\n';
    const auto l = ui::detail::LayoutHudScoreboard(kScreenW, kScreenH, 16, (int)board.columns.size(), legend);
    ASSERT_GT(l.hiddenRows, 0);
    EXPECT_EQ(ui::detail::HudScoreboardFirstRow(), 0);
    const struct {
        int key;
        int first;
    } steps[] = {{KEY_DOWN, 1}, {KEY_END, l.hiddenRows}, {KEY_UP, l.hiddenRows - 1}, {KEY_HOME, 0},
                 {KEY_PAGE_DOWN, l.hiddenRows}};
    // The steps build on each other: down to 1, to the end, one up, back to 0, then a page down
    // that stops at the last possible first row. Each key is tapped before the frame that reads
    // it.
    for (const auto& s : steps) {
        keys.Tap(s.key);
        Hud(m);
        EXPECT_EQ(ui::detail::HudScoreboardFirstRow(), s.first) << "key " << s.key;
    }
    EXPECT_NE(recorder.FindText(ui::detail::ScoreboardCountLine(16, l.visibleRows, l.hiddenRows)), nullptr);

    // With the chat open neither key may act: Home would have moved the list to 0 and Up by one
    // row.
    m.hud.chat.open = true;
    keys.Tap(KEY_HOME);
    Hud(m);
    keys.Tap(KEY_UP);
    Hud(m);
    EXPECT_EQ(ui::detail::HudScoreboardFirstRow(), l.hiddenRows) << "typing in the chat leaves the list";

    m.hud.scoreboardVisible = false;
    // A frame without the board has to be drawn here. The scroll position is kept by the HUD code
    // between frames, and this frame is how it learns that the hold ended.
    Hud(m);
    m.hud.scoreboardVisible = true;
    m.hud.chat.open = false;
    Hud(m);
    EXPECT_EQ(ui::detail::HudScoreboardFirstRow(), 0) << "a new hold opens at the top";
}

// At namespace scope because the trace callback is a plain function and cannot carry a test's own
// storage.
std::vector<std::string> logLines;
// Stores the level in front of the message, so a test can tell the same text logged as information
// from a warning. Longer messages are cut to 255 characters.
void KeepLogLine(int level, const char* format, va_list args) {
    char line[256];
    std::vsnprintf(line, sizeof line, format, args);
    logLines.push_back(std::to_string(level) + " " + line);
}

TEST_F(ExpressionsOnScreen, TheAtlasHasEveryIconAndAMissingOneDrawsItsFallback) {
    logLines.clear();
    // Lets information messages through to the callback; the level is set to LOG_WARNING again
    // once both loads are done.
    SetTraceLogLevel(LOG_INFO);
    SetTraceLogCallback(KeepLogLine);
    ui::InitExpressionIcons();
    EXPECT_TRUE(ui::ExpressionIconsReady());
    for (bool ready : ui::detail::ExpressionIconReadyFlags()) EXPECT_TRUE(ready);
    const std::string info = std::to_string(LOG_INFO) + " EXPRESSIONS: SVG atlas initialized (432x576)";
    EXPECT_NE(std::find(logLines.begin(), logLines.end(), info), logLines.end());

    // The process id in the name keeps test runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("zm_emotes_" + std::to_string(getpid()));
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(ZM_SOURCE_DIR "/assets/ui/emotes")) {
        const std::string name = entry.path().filename().string();
        // Copies every icon but two, so the second load finds an incomplete set.
        if (name != "heart.svg" && name != "gg.svg") fs::copy_file(entry.path(), folder / name);
    }
    // Drops the complete atlas first; the icons drawn below then have to come from the new folder.
    ui::UnloadExpressionIcons();
    ui::detail::SetExpressionIconFolder(folder.c_str());
    logLines.clear();
    recorder.draws.clear();
    Image shot = Frame([&] {
        // Expression ids start at 1 and the ready flags at 0, so the missing icons 2 and 6 are
        // flags 1 and 5, and the smile is flag 0.
        ui::DrawExpressionIcon(2, Vector2{100, 100}, 40, 1.0f);
        ui::DrawExpressionIcon(6, Vector2{200, 100}, 40, 1.0f);
        ui::DrawExpressionIcon(1, Vector2{300, 100}, 40, 1.0f);
    });
    // The callback, the log level and the folder are put back before the assertions, because a
    // failed ASSERT leaves the test at once.
    SetTraceLogCallback(nullptr);
    SetTraceLogLevel(LOG_WARNING);
    fs::remove_all(folder);
    EXPECT_FALSE(ui::ExpressionIconsReady());
    const auto flags = ui::detail::ExpressionIconReadyFlags();
    EXPECT_FALSE(flags[1]);
    EXPECT_FALSE(flags[5]);
    EXPECT_TRUE(flags[0]);
    // The atlas keeps its size when icons are missing; what changes is the level of the message.
    const std::string warning = std::to_string(LOG_WARNING) + " EXPRESSIONS: SVG atlas initialized (432x576)";
    EXPECT_NE(std::find(logLines.begin(), logLines.end(), warning), logLines.end());
    // The recorder sees the two fallback texts but not the icon taken from the atlas, so two
    // records mean that exactly two icons fell back.
    ASSERT_EQ(recorder.draws.size(), 2u) << "the smile is drawn from the atlas";
    EXPECT_EQ(recorder.draws[0].text, "?");
    EXPECT_EQ(recorder.draws[1].text, "GG");
    EXPECT_TRUE(RgbAt(shot, 300, 100, Color{255, 213, 74, 255}, 12)) << "the smile's face";
    UnloadImage(shot);
}

TEST_F(ExpressionsOnScreen, TheWheelShowsAsManyEntriesAsTheCapabilityAllows) {
    // Without icons every entry draws its text fallback, so the entries can be counted.
    ui::detail::SetExpressionIconFolder("/nonexistent");
    const struct {
        uint16_t capability;
        int page;
        int entries;
        const char* label;
    } cases[] = {{1, 0, 6, nullptr}, {2, 0, 8, "ÉMOTES  1/2"}, {2, 1, 4, "GESTES  2/2"}, {1, 1, 0, nullptr}};
    // Capability 1 has a single page of six without a title, and its second page is empty.
    // Capability 2 has eight emotes and then four gestures, each page with its title.
    for (const auto& c : cases) {
        Match m;
        m.hud.expressions.wheelOpen = true;
        m.hud.expressions.capability = c.capability;
        m.hud.expressions.activeWheel = c.page;
        Hud(m);
        // One entry falls back to "GG" and the others to "?", so both are added up.
        EXPECT_EQ(Count("?") + Count("GG"), c.entries) << c.capability << "/" << c.page;
        EXPECT_EQ(recorder.FindText("Molette") != nullptr, c.label != nullptr && c.entries > 0);
        if (c.label != nullptr) { EXPECT_NE(recorder.FindText(c.label), nullptr); }
        EXPECT_EQ(recorder.FindText("ÉMOTES  1/2") != nullptr || recorder.FindText("GESTES  2/2") != nullptr,
                  c.label != nullptr);
    }
}

TEST_F(DebugTilesOnScreen, PopulationRowFourWithoutMeasurementsShowsNdAndStillItsBar) {
    ui::detail::DebugPanelText text;
    const ui::DebugObjectCounts counts{10, 5, 7, true};
    // Draws the row alone, without the HUD; the final false is the case without measurements.
    const Image shot = Frame([&] { ui::detail::PopulationRow(text, 100.0f, 50.0f, 300.0f, "Robots", counts, 4, false); });
    ASSERT_EQ(text.runs.size(), 4u);
    for (const auto& run : text.runs) EXPECT_FLOAT_EQ(run.position.y, 225.0f) << run.text;
    // The first run is the row's label; the three columns after it all show the placeholder.
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(text.runs[i].text, "n/d");
    const float w = ui::MeasureUiText("n/d", 11.0f).x;
    EXPECT_FLOAT_EQ(text.runs[3].position.x, 50.0f + 300.0f - w) << "right-aligned in its column";
    // The bar takes 0.36 of the 300 pixels, 108. Counts of 10 and 5 fill it to x 104, so the
    // probes at 77 and 131 fall on the filled part and on the track.
    const float bar = 0.36f * 300.0f;
    EXPECT_TRUE(RgbAt(shot, 50.0f + bar * 0.25f, 239.5f, Color{62, 217, 230, 255}, 3)) << "half the bar filled";
    EXPECT_TRUE(RgbAt(shot, 50.0f + bar * 0.75f, 239.5f, Color{34, 55, 72, 255}, 3)) << "the rest is track";
    UnloadImage(shot);
}

// The HUD in English through the real catalog, in every state a player meets
// outside the diagnostics overlay (French by design): no text may be French.
TEST_F(EnglishHudOnScreen, EveryStateOfTheHudIsEnglish) {
    namespace i18n = application::client::i18n;
    // The language is set before any match is prepared, because the tutorial case already
    // translates its title while it changes the match.
    i18n::InstallCatalog();
    i18n::detail::resolver = &i18n::detail::Resolve;
    i18n::SetLanguage("en");
    // Names stay as they are in every language; without this list the accent in "Chloé" could be
    // taken for French.
    const std::set<std::string> players = {"Moi", "Ana", "Bruno", "Chloé", "Dario", "Eva", "Fanny", "Gael"};
    // Returns a change for the table below: a duel of two players in the given phase, the second
    // of them disconnected.
    const auto managed = [](uint8_t phase) {
        return [phase](Match& m) {
            auto state = std::make_shared<application::MsgManagedMatchState>();
            state->mode = "ranked_duel";
            state->phase = phase;
            state->mapGeneration = state->revision = 1;
            state->currentRound = 2;
            state->rounds = 3;
            state->participantCount = state->expectedPlayers = 2;
            state->readyPlayers = 1;
            state->countdownMs = 2500;
            for (int i = 0; i < 2; ++i) {
                auto& p = state->participants[(size_t)i];
                p.slot = i;
                p.playerId = "00000000-0000-4000-8000-00000000000" + std::to_string(i + 1);
                p.displayName = i == 0 ? "Moi" : "Ana";
                p.connected = i == 0;
                // In the finished phase both players are placed first, which goes with the outcome
                // of a draw set below.
                p.placement = phase == 5 ? 1 : 0;
            }
            m.hud.managedMatch.state = state;
            m.hud.managedMatch.countdownMs = 2500;
            if (phase == 5) m.hud.managedMatch.outcome = application::client::MatchOutcome::Draw;
        };
    };
    const struct {
        const char* what;
        std::function<void(Match&)> change;
    } cases[] = {
        {"feed and wheel",
         [](Match& m) {
             application::client::AddKillfeedEntry(m.hud, 2, 4);
             application::client::internal::AddPresenceEntry(m.hud, 5, application::client::HudEventKind::Joined, "Eva");
             application::client::internal::AddPresenceEntry(m.hud, 6, application::client::HudEventKind::Left, "Fanny");
             m.hud.expressions.wheelOpen = true;
             m.hud.expressions.capability = 2;
         }},
        {"gestures", [](Match& m) {
             m.hud.expressions.wheelOpen = true;
             m.hud.expressions.capability = 2;
             m.hud.expressions.activeWheel = 1;
         }},
        {"scoreboard", [](Match& m) { m.hud.scoreboardVisible = true; }},
        {"dead", [](Match& m) { m.state.world->TryGetMutablePlayerHealth(kLocal)->alive = false; }},
        {"captured", [](Match& m) { m.state.world->TryGetMutablePlayerCapture(kLocal)->isCaptured = true; }},
        {"spectating", [](Match& m) {
             m.hud.spectating = true;
             m.hud.spectatedSlot = 3;
         }},
        {"round over", [](Match& m) {
             m.state.roundOver = true;
             m.state.winnerId = -1;
             m.state.roundResetTimer = 2.0f;
         }},
        {"chat", [](Match& m) {
             m.hud.chat.open = true;
             m.hud.chat.entries.push_back({1, "Ana", "gg"});
         }},
        {"managed, preparing", managed(0)},
        {"managed, lobby", managed(1)},
        {"managed, round", managed(2)},
        {"managed, reconnecting", managed(3)},
        {"managed, between rounds", managed(4)},
        {"managed, finished", managed(5)},
        {"tutorial", [](Match& m) {
             m.hud.tutorial.active = m.hud.tutorial.loaded = true;
             m.hud.tutorial.hasHook = m.hud.tutorial.hasLauncher = true;
             m.hud.tutorial.title = i18n::Translate("LE GRAPPIN");
             m.hud.tutorial.jumpLabel = "Space";
             m.hud.tutorial.pauseLabel = "Esc";
         }},
        {"managed scoreboard", [managed](Match& m) {
             // Builds the change for phase 2 and applies it at once, then opens the scoreboard
             // over that match.
             managed(2)(m);
             m.hud.scoreboardVisible = true;
         }},
    };
    for (const auto& c : cases) {
        Match m;
        c.change(m);
        Hud(m);
        Check(c.what, players);
    }
    // The tutorial's guidance card over the world, for each stage, with and without its pickup.
    for (uint8_t kind = 0; kind < 5; ++kind) {
        // Five stages, each with and without missing equipment and with the gate shut and open,
        // make twenty cards.
        for (bool pickup : {false, true}) {
            for (bool open : {false, true}) {
                Match m;
                m.hud.tutorial.active = m.hud.tutorial.loaded = true;
                m.hud.tutorial.kind = kind;
                m.hud.tutorial.state.gateOpen = open;
                // One bit for each of three pieces of equipment: stages 0 to 4 give the masks 1,
                // 2, 4, 1 and 2, and zero means that nothing is missing.
                m.hud.tutorial.missingEquipment = pickup ? (uint8_t)(1u << (kind % 3)) : (uint8_t)0;
                m.hud.tutorial.jumpLabel = "Space";
                // The card is drawn without Hud, which otherwise clears the records; texts of the
                // previous card would be checked again.
                recorder.draws.clear();
                // Only the recorded texts matter here, so the image is released at once.
                UnloadImage(Frame([&] {
                    ui::DrawTutorialGuidance(m.hud.tutorial, infra::render_internal::GetRenderState().camera, 1.0f,
                                             nullptr);
                }));
                Check("tutorial stage " + std::to_string(kind), players);
            }
        }
    }
    // The resolver is global; it is removed so that later tests in this process get their texts
    // without the catalog.
    i18n::detail::resolver = nullptr;
}

}  // namespace
}  // namespace zm_test
