// The kill feed's rows, headless: which entries fit between the top and the
// bottom limit, where each goes, and how two names share a row.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "application/client/view/hud_state.h"
#include "application/managed_match_messages.h"
#include "core/game_state.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/hud/hud_killfeed.h"

namespace {

namespace ui = infra::ui;
using application::client::HudEventKind;
using ui::detail::FeedHighlight;
using ui::detail::FeedRowForm;
using ui::detail::FitFeedText;
using ui::detail::PlanHudKillfeed;
using ui::detail::SplitFeedNames;

// The slot the plans are made for. Feed spawns "Moi" in it, so a row is highlighted as a local
// kill or a local death when this slot is its actor or its target.
constexpr int kLocalSlot = 0;

// Three named players and the HUD state, the two inputs of the planner. A test appends events with
// Add, oldest first, then calls Plan. Both members are open, so names, loadouts and flags can
// change between two plans of the same feed.
struct Feed {
    core::GameState state;
    application::client::HudState hud;

    Feed() {
        state.world->SpawnPlayerEntity(0, "Moi", core::Vec2{300.0f, 300.0f});
        state.world->SpawnPlayerEntity(1, "Ana", core::Vec2{400.0f, 300.0f});
        state.world->SpawnPlayerEntity(2, "Bruno", core::Vec2{500.0f, 300.0f});
        // A shown magazine lifts the feed's bottom limit, so it starts disabled here and the limit
        // is the height minus 16 until a test enables it.
        state.world->TryGetMutablePlayerState(0)->magazineEnabled = false;
    }
    // A kill names two slots, with -1 for a missing killer. A presence row has target -1 and
    // carries its player's name in text.
    void Add(int actor, int target, HudEventKind kind = HudEventKind::Kill, float seconds = 5.0f,
             std::string text = {}) {
        // The old count is the index of the new event. The count is not checked, so a test has to
        // stay within the size of the events array.
        auto& event = hud.events[static_cast<size_t>(hud.eventCount++)];
        event = application::client::HudEvent{actor, target, seconds, kind, std::move(text)};
    }
    ui::detail::FeedPlan Plan(float width, float height) const {
        return PlanHudKillfeed(state, hud, kLocalSlot, width, height);
    }
};

// Measures with the size and flag that the tests pass to FitFeedText, so expected widths follow
// the real font instead of fixed numbers.
float NameWidth(const std::string& text) { return ui::MeasureMenuText(text.c_str(), 19.0f, true, 0.025f).x; }

TEST(KillFeedRows, NewestKeptWhenSpaceRunsOut) {
    Feed feed;
    // The five kills are identical; only the entry index in the plan tells which ones were kept.
    for (int i = 0; i < 5; ++i) feed.Add(1, 2);
    struct Case {
        float height;
        int firstEntry;  // -1: nothing
    };
    // T 54, B = H - 16; rows of 32 every 36 pixels.
    const Case cases[] = {{400.0f, 0}, {200.0f, 2}, {102.0f, 4}, {101.9f, -1}, {60.0f, -1}};
    // A height of 200 gives a bottom of 184. Three rows end at 54 + 2 * 36 + 32 = 158 and a fourth
    // would end at 194, so entries 2 to 4 remain. At 102 the bottom is 86 and one row fits
    // exactly; a tenth of a pixel less leaves none.
    for (const Case& c : cases) {
        const auto plan = feed.Plan(1280.0f, c.height);
        if (c.firstEntry < 0) {
            EXPECT_TRUE(plan.rows.empty()) << c.height;
            continue;
        }
        ASSERT_FALSE(plan.rows.empty()) << c.height;
        EXPECT_EQ(plan.rows.front().entry, c.firstEntry) << c.height;
        // The newest entry is the last row whenever there are rows; what is dropped comes off the
        // old end.
        EXPECT_EQ(plan.rows.back().entry, 4) << c.height;
        for (size_t i = 0; i < plan.rows.size(); ++i) {
            // Dropped entries leave no hole: the first kept row starts at the top limit.
            EXPECT_EQ(plan.rows[i].top, 54.0f + 36.0f * static_cast<float>(i)) << c.height;
        }
    }
}

TEST(KillFeedRows, PresenceRowsAndMagazineMoveTheLimits) {
    Feed feed;
    feed.Add(1, 2);
    feed.Add(2, -1, HudEventKind::Joined, 5.0f, "Bruno");
    feed.Add(1, -1, HudEventKind::Left, 5.0f, "Ana");
    // 54 + 30 + 30 + 32 = 146: all three fit a bottom of 146, two fit 145.
    EXPECT_EQ(feed.Plan(1280.0f, 162.0f).rows.size(), 3u);
    // One pixel less and the oldest entry, the kill, has to go.
    EXPECT_EQ(feed.Plan(1280.0f, 161.0f).rows.size(), 2u);
    const auto plan = feed.Plan(1280.0f, 400.0f);
    // A kill moves the next row down by 36 and a presence row by 30, so the tops are 54, 90 and
    // 120.
    EXPECT_EQ(plan.rows[1].top, 54.0f + 36.0f);
    EXPECT_EQ(plan.rows[2].top, 54.0f + 36.0f + 30.0f);
    EXPECT_EQ(plan.rows[1].form, FeedRowForm::Presence);
    EXPECT_EQ(plan.rows[1].first, "Bruno");
    EXPECT_EQ(plan.rows[1].second, "a rejoint la partie");
    EXPECT_EQ(plan.rows[2].second, "a quitté la partie");

    EXPECT_EQ(feed.Plan(1280.0f, 720.0f).bottom, 704.0f);
    feed.state.world->TryGetMutablePlayerState(0)->magazineEnabled = true;
    EXPECT_EQ(feed.Plan(1280.0f, 720.0f).bottom, 664.0f) << "above the grenade magazine";
    // While spectating the magazine no longer counts, although the player's flag is still set, and
    // the limit goes back to 704.
    feed.hud.spectating = true;
    EXPECT_EQ(feed.Plan(1280.0f, 720.0f).bottom, 704.0f);
}

TEST(KillFeedRows, TopUnderAManagedMatch) {
    Feed feed;
    feed.Add(1, 2);
    EXPECT_EQ(feed.Plan(1100.0f, 720.0f).top, 54.0f);
    // The HUD state shares this object, so the phase written below reaches the next plan without
    // assigning the pointer again.
    auto managed = std::make_shared<application::MsgManagedMatchState>();
    managed->phase = 2;
    feed.hud.managedMatch.state = managed;
    EXPECT_EQ(feed.Plan(1100.0f, 720.0f).top, 104.0f);
    // The top steps from 104 to 160 when the width drops from 1100 to 1099.
    EXPECT_EQ(feed.Plan(1099.0f, 720.0f).top, 160.0f);
    // With the scoreboard held the feed returns to its ordinary top, even at the narrow width.
    feed.hud.scoreboardVisible = true;
    EXPECT_EQ(feed.Plan(1099.0f, 720.0f).top, 54.0f);
    feed.hud.scoreboardVisible = false;
    // The kill is still in the HUD state during these phases; the plan leaves it out, and phase 4
    // shows it again.
    for (uint8_t phase : {0, 1, 3}) {
        managed->phase = phase;
        EXPECT_TRUE(feed.Plan(1280.0f, 720.0f).rows.empty()) << int(phase);
    }
    managed->phase = 4;
    EXPECT_EQ(feed.Plan(1280.0f, 720.0f).rows.size(), 1u);
}

TEST(KillFeedRows, FormsHighlightsAndFade) {
    Feed feed;
    feed.Add(kLocalSlot, 1, HudEventKind::Kill, 0.4f);
    feed.Add(2, kLocalSlot, HudEventKind::Kill, 3.0f);
    feed.Add(-1, 2);
    feed.Add(1, 1, HudEventKind::Kill, 0.0f);
    const auto plan = feed.Plan(1280.0f, 720.0f);
    ASSERT_EQ(plan.rows.size(), 4u);
    EXPECT_EQ(plan.rows[0].form, FeedRowForm::Elimination);
    EXPECT_EQ(plan.rows[0].highlight, FeedHighlight::LocalKill);
    // The fade is the seconds left, capped at 1: 0.4 stays 0.4, while 3.0 below gives 1.
    EXPECT_FLOAT_EQ(plan.rows[0].fade, 0.4f);
    EXPECT_EQ(plan.rows[0].first, "Moi");
    EXPECT_EQ(plan.rows[0].second, "Ana");
    // A row with two names takes 144 pixels besides the names and a solo row 75; the sum is
    // rounded up to a whole pixel.
    EXPECT_FLOAT_EQ(plan.rows[0].width, std::ceil(144.0f + NameWidth("Moi") + NameWidth("Ana")));
    EXPECT_FALSE(plan.rows[0].grenadeMark) << "faded to 0.4";
    EXPECT_TRUE(plan.rows[1].grenadeMark);
    EXPECT_EQ(plan.rows[1].highlight, FeedHighlight::LocalDeath);
    EXPECT_EQ(plan.rows[1].fade, 1.0f);
    EXPECT_EQ(plan.rows[2].form, FeedRowForm::Solo) << "no killer";
    EXPECT_FLOAT_EQ(plan.rows[2].width, std::ceil(75.0f + NameWidth("Bruno")));
    EXPECT_EQ(plan.rows[3].form, FeedRowForm::Solo) << "a self-elimination";
    EXPECT_EQ(plan.rows[3].fade, 0.0f) << "an expired entry keeps its place";
    // Three rows lie above it, so the expired entry is at 54 + 108 = 162.
    EXPECT_EQ(plan.rows[3].top, 54.0f + 3 * 36.0f);
}

TEST(KillFeedRows, MarksTakeTheKillersAndVictimsColourFamilies) {
    struct Case {
        int actor, target;
        int killer, victim, grenade;
    };
    // A slot outside 0..15 has the default loadout's family 0.
    const Case cases[] = {{1, 2, 4, 3, 7}, {2, 1, 3, 4, 0}, {-1, 2, 0, 3, 0}, {20, 2, 0, 3, 0}, {1, 16, 4, 0, 7}};
    for (const Case& c : cases) {
        // A fresh feed for each case keeps the plan at one row. Slot 2 gets no grenade skin, which
        // is why its kills expect grenade 0.
        Feed one;
        one.hud.loadouts[1].characterSkin = 4;
        one.hud.loadouts[1].grenadeSkin = 7;
        one.hud.loadouts[2].characterSkin = 3;
        one.Add(c.actor, c.target);
        const auto plan = one.Plan(1280.0f, 720.0f);
        ASSERT_EQ(plan.rows.size(), 1u);
        const auto& row = plan.rows[0];
        EXPECT_EQ(row.killerColorway, c.killer) << c.actor << " " << c.target;
        EXPECT_EQ(row.victimColorway, c.victim) << c.actor << " " << c.target;
        EXPECT_EQ(row.grenadeColorway, c.grenade) << c.actor << " " << c.target;
    }
}

TEST(KillFeedNames, TwoNamesShareTheSpace) {
    struct Case {
        float space, killer, victim, expectKiller, expectVictim;
    };
    const Case cases[] = {
        {200.0f, 60.0f, 120.0f, 60.0f, 120.0f},  // both fit
        {200.0f, 60.0f, 168.0f, 60.0f, 140.0f},  // a short killer keeps its width
        {200.0f, 168.0f, 80.0f, 120.0f, 80.0f},  // and a short victim
        {200.0f, 150.0f, 168.0f, 100.0f, 100.0f},  // two long names get half each
        {0.0f, 10.0f, 10.0f, 0.0f, 0.0f},
    };
    // A name shorter than half keeps its width and the other takes the rest: 200 - 80 leaves 120
    // for a killer of 168. When both exceed half, each gets 100.
    for (const Case& c : cases) {
        const auto widths = SplitFeedNames(c.space, c.killer, c.victim);
        EXPECT_EQ(widths.killer, c.expectKiller) << c.space << " " << c.killer << " " << c.victim;
        EXPECT_EQ(widths.victim, c.expectVictim) << c.space << " " << c.killer << " " << c.victim;
    }

    // On a 600-pixel window (cap 282, space 138) two long names are cut to half each.
    Feed feed;
    // The planner reads names from the world, so they are replaced there; snprintf keeps each
    // within its fixed array and terminated.
    auto* ana = feed.state.world->TryGetMutablePlayerState(1);
    std::snprintf(ana->name.data(), ana->name.size(), "Anastasia Wolkonskaja");
    auto* bruno = feed.state.world->TryGetMutablePlayerState(2);
    std::snprintf(bruno->name.data(), bruno->name.size(), "Bruno Kowalczykiewicz");
    feed.Add(1, 2);
    const auto plan = feed.Plan(600.0f, 720.0f);
    // The numbers below depend on this cap: 282 - 144 leaves 138 for the names, so 69 for each.
    ASSERT_EQ(plan.widthCap, 282.0f);
    const auto& row = plan.rows.front();
    EXPECT_EQ(row.first, FitFeedText("Anastasia Wolkonskaja", 19.0f, true, 69.0f));
    EXPECT_EQ(row.second, FitFeedText("Bruno Kowalczykiewicz", 19.0f, true, 69.0f));
    EXPECT_LE(row.firstWidth, 69.0f);
    // The ellipsis is three bytes long in UTF-8.
    EXPECT_EQ(row.first.substr(row.first.size() - 3), "\xE2\x80\xA6");
}

TEST(KillFeedNames, FitCutsWholeCodePoints) {
    const std::string name = "Élodie Müller-Ørsted";
    const float full = NameWidth(name);
    // A space of exactly the text's width is enough, so nothing is cut.
    EXPECT_EQ(FitFeedText(name, 19.0f, true, full), name);
    const std::string cut = FitFeedText(name, 19.0f, true, full * 0.5f);
    ASSERT_GT(cut.size(), 3u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
    EXPECT_LE(NameWidth(cut), full * 0.5f);
    // Without its ellipsis the cut text must be the beginning of the name; rfind from position 0
    // tests for that prefix.
    EXPECT_EQ(name.rfind(cut.substr(0, cut.size() - 3), 0), 0u);
    const float ellipsis = NameWidth("\xE2\x80\xA6");
    EXPECT_EQ(FitFeedText(name, 19.0f, true, ellipsis - 0.5f), "") << "space under the ellipsis";
    EXPECT_EQ(FitFeedText(name, 19.0f, true, 0.0f), "");
    // "É" is two bytes: a cut just after it never leaves half of it.
    const std::string first = FitFeedText(name, 19.0f, true, NameWidth("É\xE2\x80\xA6"));
    EXPECT_EQ(first, "É\xE2\x80\xA6");
}

}  // namespace
