// The HUD's status panel, kill feed, chat and diagnostics overlay on screen:
// a synthetic match state drawn in a real window, probed at the pixels the
// panels' own layouts give.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "application/client/view/hud_state.h"
#include "application/managed_match_messages.h"
#include "core/game_state.h"
#include "infra/draw/hud_batch.h"
#include "infra/render/assets/colorway_palette.h"
#include "infra/render/assets/vedav_sprites.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/hud/chat_hud.h"
#include "infra/ui/hud/hud_debug.h"
#include "infra/ui/hud/hud_driver.h"
#include "infra/ui/hud/hud_killfeed.h"
#include "infra/ui/hud/hud_status.h"
#include "infra/ui/toolkit/scroll_fade.h"
#include "tests/build_paths.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
using application::client::HudEventKind;
using ui::detail::HudStatusKind;

constexpr int kScreenW = 1200;
constexpr int kScreenH = 700;
constexpr int kLocal = 0;
constexpr Color kAccent{137, 200, 255, 255};
constexpr Color kLight{243, 245, 250, 255};
constexpr Color kMutedText{179, 190, 208, 255};
constexpr Color kClassic{47, 233, 243, 255};  // the portrait disc of colour family 0

// The HUD's dark surface over black at that alpha.
Color SurfaceOverBlack(int alpha) {
    // Black adds nothing to the blend, so each channel is just scaled and rounded: at alpha 235,
    // (17, 20, 33) becomes (16, 18, 30).
    const auto over = [&](int channel) { return (unsigned char)std::lround(channel * alpha / 255.0); };
    return Color{over(17), over(20), over(33), 255};
}

// A colour drawn at that alpha over an opaque one.
Color Over(Color top, int alpha, Color under) {
    // Source-over blending per channel, rounded to nearest. The result is opaque, so it can serve
    // as the lower colour of a further blend. With a = 47, alpha = 127 and b = 7 it gives (5969 +
    // 896) / 255, rounded to 27.
    const auto mix = [&](int a, int b) { return (unsigned char)std::lround((a * alpha + b * (255 - alpha)) / 255.0); };
    return Color{mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), 255};
}

// Alpha is left out of the comparison. The channels promote to int before the subtraction, so a
// negative difference does not wrap.
bool RgbNear(Color a, Color b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

::testing::AssertionResult RgbAt(const Image& shot, float x, float y, Color expected, int tolerance = 3) {
    // Fractional coordinates are cut, not rounded: a probe at x = 20.5 reads column 20.
    const Color got = PixelAt(shot, (int)x, (int)y);
    if (RgbNear(got, expected, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << (int)x << ", " << (int)y << ") got (" << int(got.r) << ","
                                         << int(got.g) << "," << int(got.b) << ") expected (" << int(expected.r)
                                         << "," << int(expected.g) << "," << int(expected.b) << ")";
}

// Pixels of a region within the tolerance of a colour.
int CountNear(const Image& shot, Rectangle r, Color color, int tolerance) {
    // Right and bottom edges are excluded, and fractional edges are cut to whole pixels: x = 10.6
    // with width 5 covers columns 10 to 14, since 15.6 is cut to 15.
    int count = 0;
    for (int y = (int)r.y; y < (int)(r.y + r.height); ++y) {
        for (int x = (int)r.x; x < (int)(r.x + r.width); ++x) {
            if (RgbNear(PixelAt(shot, x, y), color, tolerance)) ++count;
        }
    }
    return count;
}

// Sums the three colour channels without alpha or averaging, so two results compare meaningfully
// only for regions of the same size.
long Brightness(const Image& shot, Rectangle r) {
    long sum = 0;
    for (int y = (int)r.y; y < (int)(r.y + r.height); ++y) {
        for (int x = (int)r.x; x < (int)(r.x + r.width); ++x) {
            const Color c = PixelAt(shot, x, y);
            sum += c.r + c.g + c.b;
        }
    }
    return sum;
}

// The two inputs of the panels, kept together: a world with players 0 to 3, all at one position,
// and the HUD state, with the chat marked available. Tests change the fields directly, then pass
// the same object to the planning function and to the drawing one, so that the probes match what
// was drawn.
struct MatchState {
    core::GameState state;
    application::client::HudState hud;

    MatchState() {
        const char* names[] = {"Moi", "Ana", "Bruno", "Chloé"};
        for (int id = 0; id < 4; ++id) state.world->SpawnPlayerEntity(id, names[id], core::Vec2{300.0f, 300.0f});
        state.world->TryGetMutablePlayerState(kLocal)->magazineEnabled = false;
        hud.chat.available = true;
    }
    // Appends at eventCount without checking the capacity, so a test must stay within the events
    // array. Feed rows come out in the order of these calls. An actor of −1 stands for a kill
    // without a killer, and a small number of seconds gives a row that is already fading.
    void Kill(int actor, int target, float seconds) {
        hud.events[(size_t)hud.eventCount++] = application::client::HudEvent{actor, target, seconds, HudEventKind::Kill, {}};
    }
    // Sender slots cycle through 0 to 3 while the name stays the same, so message 0 belongs to the
    // local player and message 4 does again.
    void Chat(int messages, const std::string& text) {
        for (int i = 0; i < messages; ++i) hud.chat.entries.push_back({i % 4, "Ana", text});
    }
};

// Fixture for all the panel tests. It opens the larger window the probes are computed for, and it
// owns every captured image until the test object is destroyed, so a test can return early from an
// assertion without freeing its shots.
class HudPanels : public UiTest {
protected:
    // The shared window at the HUD's size in place of the fixture's small one.
    void SetUp() override {
        ASSERT_TRUE(OpenSharedWindow(kScreenW, kScreenH, "hud panels"));
        ASSERT_EQ(GetScreenWidth(), kScreenW);
        ASSERT_EQ(GetScreenHeight(), kScreenH);
    }
    void TearDown() override {
        // Covers a test that stopped between initializing the fade renderer and shutting it down,
        // so that the next test starts without it. After a test that got through, this is a second
        // shutdown.
        ui::ShutdownScrollFadeRenderer();
        UiTest::TearDown();
    }
    template <typename Draw>
    Image Shot(Draw draw) {
        // Image is a plain struct holding a pointer to its pixels, so the returned copy and the
        // stored one share them. Callers must not unload what they get.
        Image shot = Frame(draw);
        shots_.push_back(shot);
        return shot;
    }
    ~HudPanels() override {
        // The images are in main memory, so freeing them here, after TearDown, needs no graphics
        // context.
        for (Image& shot : shots_) UnloadImage(shot);
    }

private:
    std::vector<Image> shots_;
};

using HudStatusOnScreen = HudPanels;
using KillFeedOnScreen = HudPanels;
using ChatHudOnScreen = HudPanels;
using DiagnosticsOverlayOnScreen = HudPanels;

// The accent bar, the surface and the three text bands of a status panel.
void ExpectStatusPanel(const Image& shot, const ui::detail::HudStatusPlan& plan, const char* name) {
    // Every probe is an offset from the planned panel, so a moved panel is still checked correctly
    // while a changed inner layout fails.
    const Rectangle& r = plan.panel;
    EXPECT_TRUE(RgbAt(shot, r.x + 1.0f, r.y + r.height * 0.5f, kAccent)) << name;
    EXPECT_TRUE(RgbAt(shot, r.x + 8.0f, r.y + 5.0f, SurfaceOverBlack(235))) << name;
    EXPECT_TRUE(RgbAt(shot, r.x + 8.0f, r.y - 3.0f, BLACK)) << name << ": nothing above";
    // The large plan has a taller title, so its search band grows from 28 to 34 pixels.
    const float title = plan.large ? 34.0f : 28.0f;
    EXPECT_GT(CountNear(shot, Rectangle{r.x, r.y + 12.0f, r.width, title}, kLight, 24), 10) << name;
    EXPECT_GT(CountNear(shot, Rectangle{r.x, r.y + 55.0f, r.width, 17.0f}, kMutedText, 24), 10) << name;
    // The band is inset by 4 pixels on each side because the accent bar at the left edge has the
    // same colour as the detail text. Without the inset an empty detail line would not count as 0.
    const int detail = CountNear(shot, Rectangle{r.x + 4.0f, r.y + 86.0f, r.width - 8.0f, 14.0f}, kAccent, 24);
    if (plan.detail.empty()) {
        EXPECT_EQ(detail, 0) << name;
    } else {
        EXPECT_GT(detail, 10) << name;
    }
}

TEST_F(HudStatusOnScreen, EachPanelAndTheBanner) {
    struct Case {
        const char* name;
        HudStatusKind kind;
    };
    const Case cases[] = {{"round over", HudStatusKind::RoundOver},
                          {"captured", HudStatusKind::Captured},
                          {"spectator", HudStatusKind::Spectator},
                          {"respawn", HudStatusKind::Respawn},
                          {"banner", HudStatusKind::Banner}};
    for (const Case& c : cases) {
        // A fresh state for each case, since a flag left from the one before could select another
        // panel.
        MatchState m;
        switch (c.kind) {
            case HudStatusKind::RoundOver: m.state.roundOver = true; m.state.winnerId = 1; break;
            case HudStatusKind::Captured:
                // Captured by player 2, another player than the local one, who stays alive here so
                // that the respawn case is not mixed in.
                m.state.world->TryGetMutablePlayerCapture(kLocal)->isCaptured = true;
                m.state.world->TryGetMutablePlayerCapture(kLocal)->capturedBy = 2;
                break;
            case HudStatusKind::Spectator: m.hud.spectating = true; m.hud.spectatedSlot = 3; break;
            case HudStatusKind::Respawn:
                m.state.world->TryGetMutablePlayerHealth(kLocal)->alive = false;
                m.state.world->TryGetMutablePlayerHealth(kLocal)->respawnTimer = 2.0f;
                break;
            default: m.hud.bannerText = "Premier sang !"; m.hud.bannerSeconds = 2.0f; break;
        }
        const auto plan = ui::detail::PlanHudStatus(m.state, m.hud, kLocal, kScreenW, kScreenH);
        // Comparing the kind first makes sure the later probes use the geometry of the panel under
        // test.
        ASSERT_EQ(plan.kind, c.kind) << c.name;
        const Image shot = Shot([&] { ui::DrawHudStatus(m.state, m.hud, kLocal); });
        // The banner has neither an accent bar nor the three text bands, so it gets its own probes
        // below.
        if (c.kind != HudStatusKind::Banner) {
            ExpectStatusPanel(shot, plan, c.name);
            continue;
        }
        const Rectangle& r = plan.panel;
        EXPECT_TRUE(RgbAt(shot, r.x + 6.0f, r.y + 5.0f, SurfaceOverBlack(225)));
        // Column 1 is where the other panels carry their bar, so this would catch a banner drawn
        // with the shared frame.
        EXPECT_FALSE(RgbAt(shot, r.x + 1.0f, r.y + 28.0f, kAccent)) << "no accent bar";
        EXPECT_GT(CountNear(shot, Rectangle{r.x + 20.0f, r.y + 16.0f, r.width - 40.0f, 24.0f}, kLight, 24), 20);
        EXPECT_TRUE(RgbAt(shot, r.x + r.width + 3.0f, r.y + 28.0f, BLACK));
    }
}

TEST_F(HudStatusOnScreen, NameWithALineFeedStaysOnOneLine) {
    MatchState m;
    m.state.roundOver = true;
    m.state.winnerId = 1;
    // Player 1 is the winner, so the altered name ends up in the status panel's text.
    auto* ana = m.state.world->TryGetMutablePlayerState(1);
    // The length is bounded by the name buffer, and snprintf adds the terminating zero.
    std::snprintf(ana->name.data(), ana->name.size(), "Ana\nBoum\nBoum");
    const auto plan = ui::detail::PlanHudStatus(m.state, m.hud, kLocal, kScreenW, kScreenH);
    const Image shot = Shot([&] {
        // The assertion can only leave the lambda, not the test. Nothing is drawn then, and the
        // pixel count below fails.
        ASSERT_TRUE(ui::BeginHudBatch());
        ui::DrawHudStatus(m.state, m.hud, kLocal);
        ui::EndHudBatch();
    });
    const Rectangle& r = plan.panel;
    // Some text must be found first, otherwise the count of 0 in the next check would also hold
    // for an empty panel.
    EXPECT_GT(CountNear(shot, Rectangle{r.x, r.y + 55.0f, r.width, 17.0f}, kMutedText, 24), 30) << "drawn";
    // Rows 74 to 83 lie between the subtitle band (55 to 71) and the detail band (from 86), where
    // a second line would start to show.
    EXPECT_EQ(CountNear(shot, Rectangle{r.x, r.y + 74.0f, r.width, 10.0f}, kMutedText, 30), 0)
        << "no second line under it";
}

TEST_F(KillFeedOnScreen, FadedRowAndLocalKill) {
    MatchState m;
    // Two kills with different time left: 5 seconds gives a fully opaque row, 0.5 a row at half
    // strength.
    m.Kill(kLocal, 1, 5.0f);
    m.Kill(2, 3, 0.5f);
    const auto plan = ui::detail::PlanHudKillfeed(m.state, m.hud, kLocal, kScreenW, kScreenH);
    ASSERT_EQ(plan.rows.size(), 2u);
    const Image shot = Shot([&] { ui::DrawHudKillfeed(m.state, m.hud, kLocal); });
    const auto& full = plan.rows[0];
    const auto& faded = plan.rows[1];
    // Rows share their right edge and differ in width, so each left edge has to be worked out from
    // its own row.
    const float fullLeft = plan.right - full.width;
    const float fadedLeft = plan.right - faded.width;
    // The killer's portrait (colour family 0 without the robot atlas) fades with its row.
    EXPECT_TRUE(RgbAt(shot, fullLeft + 20.0f, full.top + 16.0f, kClassic));
    // Half strength applies to both layers: 208 becomes 104 for the surface and 255 becomes 127
    // for the portrait. Blended in that order the expected colour is (27, 120, 128).
    EXPECT_TRUE(RgbAt(shot, fadedLeft + 20.0f, faded.top + 16.0f, Over(kClassic, 127, SurfaceOverBlack(104))));
    EXPECT_TRUE(RgbAt(shot, fullLeft + 1.0f, full.top + 16.0f, kAccent)) << "the local kill's bar";
    EXPECT_FALSE(RgbAt(shot, fadedLeft + 1.0f, faded.top + 16.0f, kAccent, 40));
    EXPECT_GT(CountNear(shot, Rectangle{fullLeft + 41.0f, full.top + 6.0f, full.firstWidth, 19.0f}, kAccent, 24), 10)
        << "the local killer's name in accent";
    // The light text colour at 127 of 255 over black: 243 gives 121, 245 gives 122 and 250 gives
    // 125. The row's faint surface adds a few units, which the tolerance of 30 absorbs.
    const Color halfLight{121, 122, 125, 255};
    EXPECT_GT(CountNear(shot, Rectangle{fadedLeft + 41.0f, faded.top + 6.0f, faded.firstWidth, 19.0f}, halfLight, 30),
              10)
        << "the fading killer's name at half alpha";
    // The full colour must be absent as well, otherwise a name drawn at full strength could pass
    // through its softened glyph edges alone.
    EXPECT_EQ(CountNear(shot, Rectangle{fadedLeft + 41.0f, faded.top + 6.0f, faded.firstWidth, 19.0f}, kLight, 30), 0);
    EXPECT_TRUE(RgbAt(shot, plan.right + 4.0f, full.top + 16.0f, BLACK)) << "right-aligned to W − 16";
}

// Without the robot atlas each portrait is a disc in its robot's colour
// family; the killer's grenade sits between the names in the grenade's.
TEST_F(KillFeedOnScreen, PortraitsAndGrenadeMarkInTheirColourFamilies) {
    MatchState m;
    // Loadouts are indexed by player id, so these entries belong to the actors and targets of the
    // kills below. Different skins make it visible when a row takes the wrong player's colour.
    m.hud.loadouts[1].characterSkin = 4;  // RUBY killer
    m.hud.loadouts[1].grenadeSkin = 2;
    m.hud.loadouts[2].characterSkin = 3;
    m.hud.loadouts[3].characterSkin = 9;
    m.Kill(1, 2, 5.0f);
    m.Kill(-1, 3, 5.0f);  // no killer: the skull, the victim's portrait
    m.Kill(1, 2, 0.5f);   // fading: no grenade mark
    const auto plan = ui::detail::PlanHudKillfeed(m.state, m.hud, kLocal, kScreenW, kScreenH);
    ASSERT_EQ(plan.rows.size(), 3u);
    const Image shot = Shot([&] { ui::DrawHudKillfeed(m.state, m.hud, kLocal); });
    const Color ruby{255, 70, 100, 255}, violet{190, 112, 255, 255}, mint{100, 242, 186, 255};
    const Color grenade = infra::render_internal::GetColorwayPalette(2).accent;
    // Portraits are 27 wide and 7 away from the row's ends, so their centres lie 7 + 13.5 from the
    // left and 34 − 13.5 from the right.
    const float killerX = 7.0f + 13.5f, victimX = plan.right - 34.0f + 13.5f;
    // The first name starts 41 pixels into the row. The position after it is rounded, then 9 and
    // 14.5 lead to the centre of the mark. Rounding at another step could shift the probe by a
    // pixel.
    const auto grenadeX = [&](const ui::detail::FeedRowPlan& row) {
        return std::round(plan.right - row.width + 41.0f + row.firstWidth) + 9.0f + 14.5f;
    };

    const auto& both = plan.rows[0];
    const float y0 = both.top + 16.0f;
    EXPECT_TRUE(RgbAt(shot, plan.right - both.width + killerX, y0, ruby));
    // The victim's disc is blended at 165 over the surface, which gives (128, 78, 175) for violet.
    EXPECT_TRUE(RgbAt(shot, victimX, y0, Over(violet, 165, SurfaceOverBlack(208)))) << "the victim's, dimmer";
    EXPECT_TRUE(RgbAt(shot, grenadeX(both), y0, grenade));
    EXPECT_TRUE(RgbAt(shot, grenadeX(both) + 10.0f, y0, SurfaceOverBlack(208))) << "the mark's disc ends";

    const auto& solo = plan.rows[1];
    const float y1 = solo.top + 16.0f;
    EXPECT_TRUE(RgbAt(shot, victimX, y1, Over(mint, 165, SurfaceOverBlack(208))));
    // With no actor the row has no disc at the killer's place. The wide tolerance makes this
    // negative check stricter: even a colour roughly like ruby fails it.
    EXPECT_FALSE(RgbAt(shot, plan.right - solo.width + killerX, y1, ruby, 40)) << "no killer portrait";

    const auto& fading = plan.rows[2];
    const float y2 = fading.top + 16.0f;
    const Color surface = SurfaceOverBlack(104);
    EXPECT_TRUE(RgbAt(shot, plan.right - fading.width + killerX, y2, Over(ruby, 127, surface)));
    // Dimming and fading multiply: 165 × 127 / 255 is about 82.
    EXPECT_TRUE(RgbAt(shot, victimX, y2, Over(violet, 82, surface)));
    // At the place where the opaque row has its mark, the bare surface must show, so a faint mark
    // would fail too.
    EXPECT_TRUE(RgbAt(shot, grenadeX(fading), y2, surface)) << "no grenade mark at half fade";
}

// With the robot atlas the portraits are the robot's torso, the victim's dimmer.
TEST_F(KillFeedOnScreen, PortraitsShowTheRobotsTorsoAndTheVictimsIsDimmer) {
    // The sprites live in the shared render state, so loading them here changes how portraits are
    // drawn everywhere until they are unloaded again.
    auto& vedav = infra::render_internal::GetRenderState().assets.vedav;
    infra::render_internal::LoadVedavSpritesFrom(vedav, std::string(ZM_SOURCE_DIR) + "/assets/characters/vedav");
    ASSERT_TRUE(vedav.loaded);
    MatchState m;
    m.Kill(1, 2, 5.0f);
    const auto plan = ui::detail::PlanHudKillfeed(m.state, m.hud, kLocal, kScreenW, kScreenH);
    ASSERT_EQ(plan.rows.size(), 1u);
    const Image shot = Shot([&] { ui::DrawHudKillfeed(m.state, m.hud, kLocal); });
    // A portrait drawn while a HUD batch is open goes into it, like any robot part.
    const Rectangle alone{100.0f, 100.0f, 27.0f, 28.0f};
    // The results are carried out of the lambda and checked later, because an assertion inside it
    // could not stop the test.
    bool begun = false, stillOpen = false;
    const Image batched = Shot([&] {
        begun = ui::BeginHudBatch();
        ui::DrawHudFeedPortrait(1, alone, false, 255);
        // Has to be read before EndHudBatch, which closes the batch in any case.
        stillOpen = ui::IsHudBatchActive();
        ui::EndHudBatch();
    });
    // Both shots are already in memory, so the atlas can go before the remaining checks. If it
    // stayed loaded, tests that expect plain discs would see torsos.
    infra::render_internal::UnloadVedavSprites(vedav);
    ASSERT_TRUE(begun);
    EXPECT_TRUE(stillOpen) << "the portrait ended the batch";
    EXPECT_GT(CountNear(batched, alone, BLACK, 8), 0) << "a torso, not a filled box";
    // The rectangle holds 27 × 28 = 756 pixels, so fewer than 556 black ones means that more than
    // 200 were drawn.
    EXPECT_LT(CountNear(batched, alone, BLACK, 8), (int)(alone.width * alone.height) - 200) << "the torso drawn";
    const auto& row = plan.rows[0];
    const Rectangle killer{plan.right - row.width + 7.0f, row.top + 2.0f, 27.0f, 28.0f};
    const Rectangle victim{plan.right - 34.0f, row.top + 2.0f, 27.0f, 28.0f};
    // The drawn pixels' count and horizontal centre within each rectangle.
    const auto drawn = [&](Rectangle r) {
        int count = 0;
        double sum = 0.0;
        for (int y = (int)r.y; y < (int)(r.y + r.height); ++y) {
            for (int x = (int)r.x; x < (int)(r.x + r.width); ++x) {
                // Pixels close to the row's own surface count as undrawn; the tolerance of 12 also
                // drops the faintest edge pixels.
                if (RgbNear(PixelAt(shot, x, y), SurfaceOverBlack(208), 12)) continue;
                ++count;
                // Measured from the rectangle's left edge to the pixel's centre, so a shape
                // symmetric in a 27 wide rectangle averages 13.5.
                sum += x + 0.5 - r.x;
            }
        }
        // An empty rectangle yields a centre of 0 instead of a division by zero.
        return std::pair{count, count > 0 ? sum / count : 0.0};
    };
    const auto [killerCount, killerCentre] = drawn(killer);
    const auto [victimCount, victimCentre] = drawn(victim);
    EXPECT_GT(killerCount, 200);
    // Mirroring moves pixels but neither adds nor removes any, so the counts must match exactly
    // even though one torso is dimmer.
    EXPECT_EQ(victimCount, killerCount) << "the same torso, mirrored";
    EXPECT_NEAR(killerCentre, 13.5, 1.0) << "centred in its rectangle";
    EXPECT_NEAR(victimCentre, 13.5, 1.0);
    // A factor of 165 / 255 is about 0.65. The surface around the torso is equally bright in both
    // rectangles and pulls the ratio up a little, hence a range and not one value.
    const double dimmer = (double)Brightness(shot, victim) / (double)Brightness(shot, killer);
    EXPECT_GT(dimmer, 0.55) << "the victim's at 165 of 255";
    EXPECT_LT(dimmer, 0.75);
    // Nothing outside the portraits' rectangles on their sides.
    EXPECT_TRUE(RgbAt(shot, killer.x - 3.0f, row.top + 16.0f, SurfaceOverBlack(208)));
    EXPECT_TRUE(RgbAt(shot, victim.x + victim.width + 2.0f, row.top + 16.0f, SurfaceOverBlack(208)));
}

TEST_F(ChatHudOnScreen, OpenWithScrollbarAndTheFadedBottomEdge) {
    // The fade needs its renderer. The first shot is taken with it and the second after its
    // shutdown, which gives an unfaded reference of the same state.
    ui::InitializeScrollFadeRenderer();
    MatchState m;
    // Empty texts: each message is its initials badge, which reaches the list's edges.
    m.Chat(20, "");
    m.hud.chat.open = true;
    // Scrolled back by one, so that content continues below the list's bottom edge and that edge
    // has something to fade.
    m.hud.chat.scroll = 1;
    const auto plan = ui::detail::PlanOpenChat(m.hud.chat, kScreenW, kScreenH, false);
    ASSERT_TRUE(plan.scrollbar);
    // The bottom strip measured below is 16 pixels high for this reason; a different fade length
    // would make the comparison meaningless.
    ASSERT_EQ(plan.fades.end, 16.0f);
    const Image faded = Shot([&] { ui::DrawChatHud(m.hud.chat, kLocal, false, false); });
    ui::ShutdownScrollFadeRenderer();
    const Image plain = Shot([&] { ui::DrawChatHud(m.hud.chat, kLocal, false, false); });

    const Rectangle& list = plan.list;
    const Rectangle bottom{list.x, list.y + list.height - 16.0f, list.width, 16.0f};
    const Rectangle middle{list.x, list.y + 40.0f, list.width, 16.0f};
    // Equal pixels inside the list show that the two shots differ through the fade and not through
    // their content.
    EXPECT_TRUE(SameRegion(faded, plain, middle, 2)) << "no fade inside";
    EXPECT_LT(Brightness(faded, bottom), Brightness(plain, bottom)) << "the bottom edge fades";
    // At the very edge the window shows through the content.
    const float badgeX = plan.window.x + 34.0f;
    // The last row inside the list, where the fade is strongest; the column runs through the
    // initials badges.
    const float edge = list.y + list.height - 1.0f;
    EXPECT_FALSE(RgbNear(PixelAt(plain, (int)badgeX, (int)edge), PixelAt(faded, (int)badgeX, (int)edge), 2));

    // The thumb stands out of its track, above the bottom.
    const Color thumb = PixelAt(faded, (int)plan.thumb.x + 1, (int)(plan.thumb.y + plan.thumb.height * 0.5f));
    // Sampled 2 pixels above the track's end, which the thumb leaves free because the list is
    // scrolled back.
    const Color track = PixelAt(faded, (int)plan.track.x + 1, (int)(plan.track.y + plan.track.height - 2.0f));
    EXPECT_GT(thumb.r + thumb.g + thumb.b, track.r + track.g + track.b + 30);
    // "Historique" in the header while scrolled back.
    const Color secondary{143, 164, 193, 255};
    const Rectangle history{plan.window.x + plan.window.width - 179.0f, plan.window.y + 23.0f, 70.0f, 12.0f};
    EXPECT_GT(CountNear(plain, history, secondary, 40), 5);
}

TEST_F(DiagnosticsOverlayOnScreen, ScrolledToTheMiddleFadesBothEdges) {
    MatchState m;
    m.hud.diagnosticsVisible = true;
    m.hud.diagnosticsScroll = 0.5f;
    ui::DebugOverlayFigures figures;
    const auto l = ui::detail::LayoutDebugOverlay(kScreenW, kScreenH, false, 0.5f);
    // At a scroll of one half, an overflow above 32 leaves more than 16 pixels hidden at each end,
    // so both edges have content to fade.
    ASSERT_GT(l.overflow, 32.0f);
    ui::InitializeScrollFadeRenderer();
    const Image faded = Shot([&] { ui::DrawHudDebug(m.hud, figures); });
    ui::ShutdownScrollFadeRenderer();
    const Image plain = Shot([&] { ui::DrawHudDebug(m.hud, figures); });

    // The left frame line of the sections runs through both edges.
    const float x = l.contentLeft;
    const Color frame{34, 55, 72, 255};
    const float top = l.contentTop;
    const float bottom = l.contentTop + l.visibleHeight - 1.0f;
    EXPECT_TRUE(RgbAt(plain, x, top, frame, 6));
    EXPECT_TRUE(RgbAt(plain, x, bottom, frame, 6));
    EXPECT_FALSE(RgbAt(faded, x, top, frame, 6)) << "the top edge fades";
    EXPECT_FALSE(RgbAt(faded, x, bottom, frame, 6)) << "the bottom edge fades";
    EXPECT_TRUE(RgbAt(faded, x, top + 60.0f, frame, 6)) << "the middle does not";
    // The scrollbar's thumb at the middle of its run, in cyan.
    const float V = l.visibleHeight;
    // The thumb takes the visible share of the content, but at least 18 pixels: 400 visible with
    // an overflow of 400 gives 200, while 100 visible with 900 more gives 10, raised to 18.
    const float thumb = std::max(V * V / (l.overflow + V), 18.0f);
    const Color cyan{62, 217, 230, 255};
    EXPECT_TRUE(RgbAt(faded, l.margin + l.panelWidth - 6.0f, top + (V - thumb) * 0.5f + thumb * 0.5f, cyan));

    m.hud.diagnosticsVisible = false;
    const Image hidden = Shot([&] { ui::DrawHudDebug(m.hud, figures); });
    // Tolerance 0 over the whole window: with the flag clear not a single pixel may change.
    EXPECT_EQ(CountNear(hidden, Rectangle{0, 0, (float)kScreenW, (float)kScreenH}, BLACK, 0), kScreenW * kScreenH);
}

// One match state, every panel: the feed, the status and the closed chat in a
// HUD batch, then the overlay and the open chat beside it.
TEST_F(HudStatusOnScreen, EveryPanelFromOneMatchState) {
    MatchState m;
    m.state.roundOver = true;
    m.state.winnerId = 2;
    m.state.roundResetTimer = 3.0f;
    m.Kill(1, 2, 4.0f);
    m.Chat(3, "gg");
    // Plans are made before drawing from the state the lambda uses; changing m in between would
    // move the panels away from the probes.
    const auto feed = ui::detail::PlanHudKillfeed(m.state, m.hud, kLocal, kScreenW, kScreenH);
    const auto status = ui::detail::PlanHudStatus(m.state, m.hud, kLocal, kScreenW, kScreenH);
    const auto closed = ui::detail::PlanClosedChat(m.hud.chat, kScreenW, kScreenH, false);
    const Image first = Shot([&] {
        ASSERT_TRUE(ui::BeginHudBatch());
        ui::DrawHudKillfeed(m.state, m.hud, kLocal);
        ui::DrawHudStatus(m.state, m.hud, kLocal);
        ui::EndHudBatch();
        // The overlay and the chat come after EndHudBatch, so the shot also shows that ending the
        // batch leaves drawing usable for them.
        ui::DrawHudDebug(m.hud, ui::DebugOverlayFigures{});
        ui::DrawChatHud(m.hud.chat, kLocal, m.hud.diagnosticsVisible, false);
    });
    ASSERT_EQ(feed.rows.size(), 1u);
    EXPECT_TRUE(RgbAt(first, feed.right - feed.rows[0].width + 20.0f, feed.rows[0].top + 16.0f, kClassic))
        << "the killer's portrait inside the batch";
    ExpectStatusPanel(first, status, "round over");
    // Chat lines in the senders' colours; the first is the local player's own.
    const Color sender{160, 218, 196, 255};  // (168, 230, 206) at 0.95
    EXPECT_GT(CountNear(first, Rectangle{closed.x, closed.top, closed.width, 22.0f}, sender, 12), 5);
    EXPECT_TRUE(RgbAt(first, 8.0f, 8.0f, BLACK)) << "no overlay while its flag is clear";

    m.hud.diagnosticsVisible = true;
    m.hud.chat.open = true;
    // The last argument tells the layout that the overlay is visible. It must agree with the flag
    // passed to DrawChatHud, or the window would be probed in the wrong place.
    const auto open = ui::detail::PlanOpenChat(m.hud.chat, kScreenW, kScreenH, true);
    const auto overlay = ui::detail::LayoutDebugOverlay(kScreenW, kScreenH, false, 0.0f);
    const Image second = Shot([&] {
        ui::DrawHudDebug(m.hud, ui::DebugOverlayFigures{});
        ui::DrawChatHud(m.hud.chat, kLocal, m.hud.diagnosticsVisible, false);
    });
    // With a width of 460 and a margin of 20 the left edge is 1200 − 460 − 20 = 720.
    EXPECT_EQ(open.window.x, kScreenW - 460.0f - 20.0f) << "the chat moves to the right edge";
    const Color panelOverBlack{5, 11, 18, 255};  // (8, 16, 25) at 179
    EXPECT_TRUE(RgbAt(second, overlay.margin + 4.0f, overlay.margin + overlay.panelHeight - 6.0f, panelOverBlack));
    const Color muted{132, 157, 176, 255};
    EXPECT_GT(CountNear(second, Rectangle{overlay.contentLeft, overlay.margin + overlay.panelHeight - 20.0f, 200.0f, 12.0f},
                        muted, 30),
              10)
        << "the footer";
    // The open window's face right of the overlay.
    const Color window = PixelAt(second, (int)(open.window.x + open.window.width - 30.0f), (int)(open.window.y + 100.0f));
    EXPECT_FALSE(RgbNear(window, BLACK, 6));
}

}  // namespace
}  // namespace zm_test

namespace zm_test {
namespace {

// Keeps the order of the runs, so the cells of one table row follow their label at the next
// indices.
std::vector<std::string> RunTexts(const ui::detail::DebugPanelText& text) {
    std::vector<std::string> texts;
    for (const auto& run : text.runs) texts.push_back(run.text);
    return texts;
}

// Needs the exact text and returns the first match, or null. The pointer goes into text.runs and
// is valid only while that vector is left unchanged.
const infra::ui::UiTextRun* FindRun(const ui::detail::DebugPanelText& text, const std::string& wanted) {
    for (const auto& run : text.runs) {
        if (run.text == wanted) return &run;
    }
    return nullptr;
}

TEST_F(DiagnosticsOverlayOnScreen, PopulationRowsAndTheCameraField) {
    ui::DebugOverlayFigures f;
    f.valid = true;
    // Total, in view, drawn, and whether the drawn count is known. The third entry has more in
    // view than in total and no known drawn count, to reach both special cases at once.
    f.objects[0] = {8, 3, 3, true};
    f.objects[1] = {0, 0, 0, true};
    f.objects[2] = {10, 20, 0, false};
    f.mapBoundsKnown = true;
    f.mapBounds = Rectangle{0, 0, 2000, 1000};
    f.view = Rectangle{500, 250, 1000, 500};
    const ui::DebugPanelRect wide{20, 40, 766, 176};
    ui::detail::DebugPanelText text;
    const Image shot = Shot([&] { ui::detail::DrawDebugWorld(wide, f, text); });
    const float X = wide.x + 12.0f;
    // The wide section gives 766 − 194 = 572 for the table; the rest on the right holds the camera
    // field.
    const float tw = wide.width - 194.0f;
    const auto* decor = FindRun(text, "Décors");
    ASSERT_NE(decor, nullptr);
    // Rows start at 53 and are 18 apart, so row 2 is 36 further down and row 4 sits at 53 + 72 =
    // 125.
    EXPECT_EQ(decor->position.y, wide.y + 53.0f + 36.0f);
    const auto* shapes = FindRun(text, "Formes carte");
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(shapes->position.y, wide.y + 125.0f) << "row 4";
    // Decor: counts shown, the drawn count unknown.
    const auto texts = RunTexts(text);
    size_t at = std::find(texts.begin(), texts.end(), "Décors") - texts.begin();
    // A missing label makes find return the end, so this also stops the test before the three
    // cells are read out of range.
    ASSERT_LT(at + 3, texts.size());
    EXPECT_EQ(texts[at + 1], "10");
    EXPECT_EQ(texts[at + 2], "20");
    EXPECT_EQ(texts[at + 3], "n/d");
    const float nd = ui::MeasureUiText("n/d", 11.0f).x;
    // The column begins at 0.78 of the table and is 0.22 wide, so its right edge is the table's
    // own; the text starts its measured width before it.
    EXPECT_FLOAT_EQ(text.runs[at + 3].position.x, X + 0.78f * tw + 0.22f * tw - nd) << "right-aligned in SOUMIS";
    EXPECT_NE(FindRun(text, "Champ de caméra"), nullptr);
    const Color cyan{62, 217, 230, 255};
    const Color track{34, 55, 72, 255};
    // Bars: players 3 of 8, projectiles empty, decor over-full.
    const float bar = 0.36f * tw;
    EXPECT_TRUE(RgbAt(shot, X + 1.0f, wide.y + 53.0f + 14.0f, cyan));
    EXPECT_TRUE(RgbAt(shot, X + bar * 3.0f / 8.0f + 2.0f, wide.y + 53.0f + 14.0f, track));
    EXPECT_TRUE(RgbAt(shot, X + 1.0f, wide.y + 71.0f + 14.0f, track)) << "a total of 0 leaves the bar empty";
    EXPECT_TRUE(RgbAt(shot, X + bar - 2.0f, wide.y + 89.0f + 14.0f, cyan)) << "more in view than in the world";
    // The map outline: scale min(70 / 1000, 136 / 2000) = 0.068, 136 × 68 centred in 144 × 78.
    const float bx = wide.x + wide.width - 156.0f + 4.0f;
    const float by = wide.y + 37.0f + 5.0f;
    const Color muted{132, 157, 176, 255};
    EXPECT_TRUE(RgbAt(shot, bx + 60.0f, by, muted));
    // The view starts at (500, 250) in the map, which the scale of 0.068 turns into (34, 17). Ten
    // pixels more move the probe along the edge and off the corner.
    EXPECT_TRUE(RgbAt(shot, bx + 34.0f + 10.0f, by + 17.0f, cyan)) << "the view's top edge";

    ui::detail::DebugPanelText narrow;
    // Without valid figures the object counts set above must not be shown, so each cell reads n/d.
    f.valid = false;
    Shot([&] { ui::detail::DrawDebugWorld(ui::DebugPanelRect{20, 40, 444, 198}, f, narrow); });
    EXPECT_EQ(FindRun(narrow, "Champ de caméra"), nullptr) << "no camera field on narrow sections";
    EXPECT_NE(FindRun(narrow, "Chunks terrain : n/d"), nullptr);
    const auto narrowTexts = RunTexts(narrow);
    EXPECT_EQ(std::count(narrowTexts.begin(), narrowTexts.end(), "n/d"), 15) << "three columns of five rows";
}

// An empty bar submits its track alone: the overlay counts its own triangles.
TEST_F(DiagnosticsOverlayOnScreen, PopulationRowWithoutFillSubmitsOnlyItsTrack) {
    // Flushes first, because geometry still queued is not in the counters yet. Two readings
    // subtracted give the vertices submitted between them.
    const auto vertices = [] {
        rlDrawRenderBatchActive();
        unsigned long long values[5] = {};  // draws, triangles, vertices, binds, uploads
        EXPECT_EQ(ZelmoranReadRenderCounters(values, 5), 1);
        return values[2];
    };
    // A bar with a fill costs two rectangles, one without only the track. A fill of zero width
    // would be invisible in pixels, which is why vertices are counted here.
    struct Case {
        ui::DebugObjectCounts counts;
        uint64_t rectangles;
    };
    // A total of 0 leaves the fill out even when 4 are in view, as there is nothing to divide by;
    // so does a total of 8 with none in view.
    const Case cases[] = {{{0, 0, 0, true}, 1}, {{0, 4, 0, true}, 1}, {{8, 0, 0, true}, 1}, {{8, 3, 3, true}, 2}};
    Shot([&] {
        // The cost of one rectangle is measured and not written down as a number, so the test does
        // not depend on how rectangles are built.
        const uint64_t before = vertices();
        DrawRectangleRec(Rectangle{0, 0, 4, 2}, WHITE);
        const uint64_t perRectangle = vertices() - before;
        ASSERT_GT(perRectangle, 0u);
        for (const Case& c : cases) {
            ui::detail::DebugPanelText text;
            const uint64_t start = vertices();
            ui::detail::PopulationRow(text, 40.0f, 32.0f, 572.0f, "Joueurs", c.counts, 0, true);
            EXPECT_EQ(vertices() - start, c.rectangles * perRectangle)
                << c.counts.inView << " of " << c.counts.total;
        }
    });
}

TEST_F(DiagnosticsOverlayOnScreen, PassBarsAndPresentationLines) {
    ui::DebugOverlayFigures f;
    f.valid = true;
    f.passesKnown = true;
    f.cpuMs = 4.0f;
    // Against 4 ms of CPU time the first passes give a quarter, twice the whole and nothing, so
    // one shot covers a partial, an overlong and an empty bar.
    f.passMs = {1.0f, 8.0f, 0.0f, 2.0f, 0.5f, 0.25f};
    f.presentationKnown = true;
    // The expected line shows how these read: a limit of −1 is "auto" and an applied rate of 0 is
    // "libre".
    f.fpsLimit = -1;
    f.appliedFps = 0;
    f.refreshHz = 60;
    f.vsyncApplied = true;
    f.swapIntervalKnown = true;
    f.swapInterval = 1;
    f.inGame = false;
    f.focused = false;
    const ui::DebugPanelRect s{20, 40, 379, 168};
    ui::detail::DebugPanelText text;
    const Image shot = Shot([&] { ui::detail::DrawDebugPasses(s, f, text); });
    EXPECT_NE(FindRun(text, "FPS auto → libre · écran 60 Hz"), nullptr);
    EXPECT_NE(FindRun(text, "VSync cmd oui · pilote 1 · menu arrière-plan"), nullptr);
    EXPECT_NE(FindRun(text, "8.00 ms"), nullptr);
    const float trackX = s.x + 0.51f * s.width;
    // For the width of 379 the track is about 88.5 pixels long, so a quarter ends near 22; the two
    // probes for row 0 sit 2 pixels to either side of that.
    const float trackW = 0.26f * s.width - 10.0f;
    const Color cyan{62, 217, 230, 255};
    const Color green{105, 224, 175, 255};
    const Color track{34, 55, 72, 255};
    const auto rowY = [&](int i) { return s.y + 34.0f + 17.0f * i + 6.0f; };
    EXPECT_TRUE(RgbAt(shot, trackX + trackW - 1.0f, rowY(1), cyan)) << "longer than the CPU time: full";
    EXPECT_TRUE(RgbAt(shot, trackX + trackW * 0.25f - 2.0f, rowY(0), green));
    EXPECT_TRUE(RgbAt(shot, trackX + trackW * 0.25f + 2.0f, rowY(0), track));
    EXPECT_TRUE(RgbAt(shot, trackX + 1.0f, rowY(2), track));

    // The pass times stay as they were, so the row that was full before shows that a CPU time of 0
    // empties the bar and is not used as a divisor.
    f.cpuMs = 0.0f;
    f.presentationKnown = false;
    ui::detail::DebugPanelText idle;
    const Image empty = Shot([&] { ui::detail::DrawDebugPasses(s, f, idle); });
    EXPECT_TRUE(RgbAt(empty, trackX + 1.0f, rowY(1), track)) << "no CPU time, no fill";
    EXPECT_NE(FindRun(idle, "Présentation : n/d"), nullptr);
    EXPECT_NE(FindRun(idle, "VSync pilote : n/d"), nullptr);
}

TEST_F(DiagnosticsOverlayOnScreen, NinePendingInputsTurnAmber) {
    application::client::HudState hud;
    hud.diagnosticsVisible = true;
    // Scrolled to the very end, so that the last sections come into view.
    hud.diagnosticsScroll = 1.0f;
    const auto l = ui::detail::LayoutDebugOverlay(kScreenW, kScreenH, false, 1.0f);
    const ui::DebugPanelRect& s = l.sections[6];
    // A section starting above the visible content would be cut off, and the colour count would
    // then say nothing.
    ASSERT_GE(s.y, l.contentTop);
    // Three cells share the width after 12 of padding on each side and two gaps of 4, which makes
    // 32. The value probed is in the third cell.
    const float cell = (s.width - 32.0f) / 3.0f;
    const Rectangle value{s.x + 12.0f + 2.0f * (cell + 4.0f), s.y + 34.0f + 15.0f, cell, 16.0f};
    const Color amber{243, 188, 102, 255};
    // The two values on either side of the limit: 8 keeps the normal colour and 9 is the first to
    // change it.
    for (uint32_t pending : {8u, 9u}) {
        hud.network.pendingInputs = pending;
        const Image shot = Shot([&] { ui::DrawHudDebug(hud, ui::DebugOverlayFigures{}); });
        const int count = CountNear(shot, value, amber, 20);
        // The count for 8 must be exactly 0, which also shows that no other amber text lies in the
        // probed cell.
        if (pending >= 9) {
            EXPECT_GT(count, 5);
        } else {
            EXPECT_EQ(count, 0);
        }
    }
}

TEST_F(ChatHudOnScreen, TheLobbyMakesTheWindowOpaqueAndBacksTheLines) {
    MatchState m;
    m.Chat(2, "prêt ?");
    const auto closed = ui::detail::PlanClosedChat(m.hud.chat, kScreenW, kScreenH, false);
    const Image backed = Shot([&] { ui::DrawChatHud(m.hud.chat, kLocal, false, true); });
    // Probed 4 pixels left of the lines, where only the backdrop reaches, so text cannot affect
    // the result.
    EXPECT_TRUE(RgbAt(backed, closed.x - 4.0f, closed.top, Color{10, 15, 26, 255}, 2)) << "the dark backdrop";
    const Image bare = Shot([&] { ui::DrawChatHud(m.hud.chat, kLocal, false, false); });
    EXPECT_TRUE(RgbAt(bare, closed.x - 4.0f, closed.top, BLACK, 0));

    m.hud.chat.open = true;
    const auto open = ui::detail::PlanOpenChat(m.hud.chat, kScreenW, kScreenH, false);
    const Vector2 probe{open.window.x + open.window.width - 40.0f, open.window.y + open.window.height - 6.0f};
    // The image is a temporary here, but its pixels stay with the fixture, so reading them is
    // valid and nothing has to be unloaded.
    const Color lobby = PixelAt(Shot([&] { ui::DrawChatHud(m.hud.chat, kLocal, false, true); }), (int)probe.x, (int)probe.y);
    const Color match = PixelAt(Shot([&] { ui::DrawChatHud(m.hud.chat, kLocal, false, false); }), (int)probe.x, (int)probe.y);
    EXPECT_GT(lobby.r + lobby.g + lobby.b, match.r + match.g + match.b) << "opaque over black is brighter";
}

}  // namespace
}  // namespace zm_test

#include "infra/render/state/render_state.h"

namespace zm_test {
namespace {

TEST_F(DiagnosticsOverlayOnScreen, ShowsTheRenderersPublishedSnapshot) {
    auto& published = infra::render_internal::GetRenderState().debug.published;
    // A full copy of the shared snapshot, put back after the last shot so that other tests find it
    // unchanged.
    const auto saved = published;
    application::client::HudState hud;
    hud.diagnosticsVisible = true;
    const auto l = ui::detail::LayoutDebugOverlay(kScreenW, kScreenH, false, 0.0f);
    const Rectangle fpsValue{l.contentLeft + 8.0f, l.margin + 44.0f + 21.0f, 60.0f, 21.0f};
    // A default snapshot stands for a renderer that has published no frame yet, and the overlay
    // then shows n/d.
    published = application::client::RenderDebugSnapshot{};
    // Called without figures, unlike in the tests above, so the overlay takes them from the
    // published snapshot.
    const Image before = Shot([&] { ui::DrawHudDebug(hud); });
    published.frameIndex = 5;
    // A frame of 20 ms corresponds to 1000 / 20 = 50 frames per second, the number expected in the
    // second shot.
    published.frameMs = 20.0f;
    const Image after = Shot([&] { ui::DrawHudDebug(hud); });
    // Restored before the expectations, and no assertion above can return early and skip it.
    published = saved;
    const Color cyan{62, 217, 230, 255};
    EXPECT_GT(CountNear(before, fpsValue, cyan, 30), 10) << "n/d";
    EXPECT_GT(CountNear(after, fpsValue, cyan, 30), 10) << "50";
    // Both texts have the same colour and pass the pixel counts, so only this comparison shows
    // that the value has changed.
    EXPECT_FALSE(SameRegion(before, after, fpsValue)) << "the published frame's rate replaces n/d";
}

}  // namespace
}  // namespace zm_test
