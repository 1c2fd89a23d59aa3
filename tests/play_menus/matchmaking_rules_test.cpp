// The matchmaking screen's pure parts, headless: the hub and flow layouts
// for window sizes, the lobby options' status sentence, the flow panel's
// states, steps, descriptions, clock and action row, the tiles' queues and
// the assigned group's cards.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "application/client/online/profile_frame_history.h"
#include "infra/ui/menus/matchmaking_flow_panel.h"
#include "infra/ui/menus/matchmaking_lobby_options.h"
#include "infra/ui/menus/matchmaking_menu_layout.h"
#include "infra/ui/menus/matchmaking_mode_summary.h"
#include "infra/ui/menus/matchmaking_screen.h"
#include "infra/ui/menus/ranked_assignment_roster.h"
#include "infra/ui/menus/ranked_waiting_lobby.h"

namespace {

namespace ac = application::client;
namespace ui = infra::ui;

// Uses EXPECT rather than ASSERT, so a wrong rectangle reports every field that is off in one run.
// The 0.01 pixel tolerance absorbs float rounding in layout sums; the label in what tells the
// rectangles of one test apart.
void ExpectNearRect(Rectangle got, Rectangle want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 0.01f) << what;
    EXPECT_NEAR(got.y, want.y, 0.01f) << what;
    EXPECT_NEAR(got.width, want.width, 0.01f) << what;
    EXPECT_NEAR(got.height, want.height, 0.01f) << what;
}

// A queue record whose label repeats its id, with valid limits so that a test need only change
// what it is about.
ac::MatchmakingMode Mode(const std::string& id, bool enabled = true, bool available = true) {
    ac::MatchmakingMode m;
    m.id = id;
    m.label = id;
    // rfind with start 0 can match only at the very beginning, so "ranked_duel" is ranked while a
    // bare "ranked" is not. A test that needs the flag to disagree with the id must overwrite it
    // afterwards.
    m.ranked = id.rfind("ranked_", 0) == 0;
    m.enabled = enabled;
    m.available = available;
    m.minPlayers = 2;
    m.maxPlayers = 8;
    m.rounds = 3;
    m.roundSeconds = 120;
    m.eliminationsToWin = 5;
    return m;
}

// The settled state the tests start from: two families, duel and classic, each with a casual and a
// ranked queue, already polled and received, with no queue entry and no assignment.
ac::MatchmakingView FourQueues() {
    ac::MatchmakingView v;
    v.modes = {Mode("casual_duel"), Mode("ranked_duel"), Mode("casual_classic"), Mode("ranked_classic")};
    v.snapshotReceived = true;
    v.polled = true;
    // The server time that the fill deadlines in the flow cases are read against, so moving it
    // changes which deadlines count as passed.
    v.snapshot.generatedAt = "2026-12-17T12:00:10.000Z";
    return v;
}

// Resolves the hub rather than the flow: the fixed arguments are no flow, a roster count of -1 for
// no roster, and no notice. The title offset comes from the same window size, as the expected
// positions depend on it.
ui::MatchmakingMenuLayout Hub(float w, float h, int families, float scroll = 0.0f) {
    return ui::ResolveMatchmakingMenuLayout(w, h, scroll, false, -1, ui::detail::MatchmakingTitleOffset(w, h), false,
                                            families);
}

// Pins the switch on both sides of each limit: one pixel less in either width or height falls back
// to the compact layout. The showcase scales listed fit height / 900 held between 1 and 1.35: 1080
// gives 1.2, 1215 gives 1.35, 1600 stays at 1.35 and 720 is raised to 1.
TEST(MatchmakingLayout, ShowcaseFromNineHundredByFiveHundredFifty) {
    const struct {
        float w, h;
        bool showcase;
        float scale;
    } cases[] = {
        {900, 549, false, 549.0f / 720.0f}, {899, 550, false, 550.0f / 720.0f}, {900, 550, true, 1.0f},
        {1280, 720, true, 1.0f},            {1920, 1080, true, 1.2f},           {1920, 1215, true, 1.35f},
        {2560, 1600, true, 1.35f},
    };
    for (const auto& c : cases) {
        const ui::MatchmakingMenuLayout l = Hub(c.w, c.h, 2);
        EXPECT_EQ(l.showcase, c.showcase) << c.w << "x" << c.h;
        EXPECT_NEAR(l.scale, c.scale, 1e-5f) << c.w << "x" << c.h;
    }
    // The flow never uses the showcase.
    EXPECT_FALSE(ui::ResolveMatchmakingMenuLayout(1920, 1080, 0, true, -1, 74, false, 2).showcase);
}

// The expected numbers are base sizes times 1.2, apart from the lane beside the tiles. A change to
// one base size usually moves several of these rectangles, because each is placed from its
// neighbours.
TEST(MatchmakingLayout, ShowcaseRectanglesAtFullHd) {
    const ui::MatchmakingMenuLayout l = Hub(1920, 1080, 2);
    // z 1.2, a centred 1480-pixel span, tiles left of the feature card.
    ExpectNearRect(l.back, {1540, 107, 160, 60}, "back");
    // The title ends 9.6 pixels, 8 times 1.2, before the back link, so its width follows from the
    // link's left edge and not from the span.
    ExpectNearRect(l.title, {220, 107, 1540 - 220 - 9.6f, 60}, "title");
    EXPECT_FLOAT_EQ(l.eyebrow.width, 0.0f);
    // Width of the tile column. After the 16.8 pixel gap (14 x 1.2) is taken out, the span is
    // split 1.08 to 1: 1463.2 pixels give about 759.7 for the tiles and 703.5 for the card.
    const float L = (1480.0f - 16.8f) * 1.08f / 2.08f;
    ExpectNearRect(l.featureCard, {220 + L + 16.8f, 187.4f, 1480 - L - 16.8f, 464.4f}, "feature card");
    // The image sits 1.2 pixels inside the card on the left, top and right, which is why its width
    // loses 2.4.
    ExpectNearRect(l.featureImage, {220 + L + 18.0f, 188.6f, 1480 - L - 16.8f - 2.4f, 186}, "feature image");
    // Inset by 21.6 pixels (18 x 1.2) on each side. The block ends at 639.8, which leaves 12
    // pixels above the card's bottom edge at 651.8.
    ExpectNearRect(l.options, {220 + L + 16.8f + 21.6f, 435.8f, 1480 - L - 16.8f - 43.2f, 204}, "options");
    // The links start 15.6 pixels (13 x 1.2) under the card and take the full span, not one
    // column.
    ExpectNearRect(l.links, {220, 667.4f, 1480, 64.8f}, "links");
    // The extra 14 pixels lie to the right of the tiles. Scaled like the other gaps they would be
    // 16.8, so this line catches a lane that was multiplied by the scale.
    ExpectNearRect(l.viewport, {220, 187.4f, L + 14.0f, 464.4f}, "viewport keeps an unscaled lane");
    // T and Q are the tile height and width: two rows and two columns with a 12 pixel gap fill the
    // area exactly, so T is 226.2 and Q about 373.9.
    const float T = (464.4f - 12.0f) / 2.0f, Q = (L - 12.0f) / 2.0f;
    // An ASSERT, because the next lines index the tiles and a shorter vector would be read out of
    // bounds.
    ASSERT_EQ(l.tiles.size(), 2u);
    ExpectNearRect(l.tiles[0], {220, 187.4f, Q, T}, "first family");
    ExpectNearRect(l.tiles[1], {220 + Q + 12.0f, 187.4f, Q, T}, "second family");
    ExpectNearRect(l.trainingTile, {220, 187.4f + T + 12.0f, Q, T}, "training after the families");
    ExpectNearRect(l.tutorialTile, {220 + Q + 12.0f, 187.4f + T + 12.0f, Q, T}, "tutorial");
    EXPECT_FALSE(l.scrollsWhole);
}

// With n families, training takes slot n and tutorial slot n + 1 in a two-column grid. The row is
// slot / 2 and the column slot % 2, so the fixed tiles move as families are added.
TEST(MatchmakingLayout, ShowcaseSlotsAndScrollOfTheTiles) {
    // Without families the two fixed tiles take the first row.
    ui::MatchmakingMenuLayout l = Hub(1280, 720, 0);
    EXPECT_TRUE(l.tiles.empty());
    EXPECT_FLOAT_EQ(l.trainingTile.x, l.viewport.x);
    EXPECT_FLOAT_EQ(l.trainingTile.y, l.viewport.y);
    EXPECT_FLOAT_EQ(l.tutorialTile.y, l.viewport.y);
    EXPECT_GT(l.tutorialTile.x, l.trainingTile.x);

    // Five families: seven slots in four rows scroll, clamped to the content.
    l = Hub(1280, 720, 5, 1e6f);
    // Tiles 0 and 2 are one row apart in the same column. The scroll shifts both equally, so their
    // difference is the row pitch even when the grid is scrolled.
    const float pitch = l.tiles[2].y - l.tiles[0].y;
    // Four pitches count a gap after the last row that the content does not have, so one 10 pixel
    // gap is taken off.
    EXPECT_FLOAT_EQ(l.contentHeight, 4.0f * pitch - 10.0f);
    // The requested scroll of a million pixels is cut to the largest useful one, at which the
    // bottom of the last row meets the bottom of the viewport.
    EXPECT_NEAR(l.tutorialTile.y + l.tutorialTile.height, l.viewport.y + l.viewport.height, 0.01f);
    EXPECT_FLOAT_EQ(l.tutorialTile.x, l.tiles[0].x) << "slot n + 1 = 6 opens the fourth row";
    // Training is slot 5, the odd one, so it lies in the second column of the third row.
    EXPECT_FLOAT_EQ(l.trainingTile.x, l.tiles[1].x);
}

// Covers the layout below the showcase limits, where the scale is the smaller of width / 1060 and
// height / 720 in these windows.
TEST(MatchmakingLayout, CompactHubColumnsAndHeights) {
    // 1600 x 540: s 0.75, a 864-pixel content, three columns of 212 s cards for three families.
    ui::MatchmakingMenuLayout l = Hub(1600, 540, 3);
    EXPECT_FALSE(l.showcase);
    EXPECT_EQ(l.columns, 3);
    ASSERT_EQ(l.tiles.size(), 3u);
    // The content is centred: (1600 - 864) / 2 = 368. Two gaps of 13.5 (18 x 0.75) leave 837
    // pixels, so each card is 279 wide, and its height is 212 x 0.75 = 159.
    ExpectNearRect(l.tiles[0], {368, 155.75f, (864 - 27.0f) / 3.0f, 159}, "three columns");
    EXPECT_FLOAT_EQ(l.tiles[2].x, 368 + 2.0f * ((864 - 27.0f) / 3.0f + 13.5f));
    // Two families never take three columns.
    l = Hub(1600, 540, 2);
    EXPECT_EQ(l.columns, 2);
    EXPECT_NEAR(l.tiles[0].height, 171.0f, 0.01f) << "228 s";

    // No family keeps a 76 s block before the options.
    l = Hub(800, 600, 0);
    // Here the width decides: 800 / 1060 is about 0.755, less than 600 / 720 = 0.833.
    const float s = 800.0f / 1060.0f;
    EXPECT_FALSE(l.scrollsWhole);
    EXPECT_NEAR(l.options.y, l.viewport.y + 76.0f * s + 24.0f * s, 0.01f);
    // When the content fits, the links are anchored to the window's bottom edge and not to the
    // block above them.
    EXPECT_NEAR(l.links.y + l.links.height, 600.0f - 16.0f * s, 0.01f) << "links at the bottom";

    // A short window scrolls the whole content; the options follow the cards.
    l = Hub(800, 380, 2, 30.0f);
    EXPECT_TRUE(l.scrollsWhole);
    EXPECT_NEAR(l.options.y, l.tiles[0].y + l.tiles[0].height + 24.0f * l.scale, 0.01f);
    // The scroll is in window pixels and is not multiplied by the scale: 30 requested moves the
    // first card up by 30.
    EXPECT_NEAR(l.tiles[0].y, l.viewport.y - 30.0f, 0.01f);
}

// The back link takes 11 % of the window width but never less than 44 pixels in these cases: 360
// would give 39.6 and is raised, 599 gives 65.89. The step from one column to two falls between
// 599 and 600.
TEST(MatchmakingLayout, NarrowWindowsHaveOneColumnAndAWideEnoughBackLink) {
    const struct {
        float w;
        int columns;
        float linkWidth;
    } cases[] = {{360, 1, 44.0f}, {599, 1, 65.89f}, {600, 2, 66.0f}};
    for (const auto& c : cases) {
        const ui::MatchmakingMenuLayout l = Hub(c.w, 640, 2);
        EXPECT_EQ(l.columns, c.columns) << c.w;
        EXPECT_NEAR(l.back.width, c.linkWidth, 0.01f) << c.w;
        EXPECT_FLOAT_EQ(l.back.y, 82.0f + 13.0f) << c.w;
        // The right edge stays 12 pixels from the window's edge, so a wider link grows to the
        // left.
        EXPECT_NEAR(l.back.x + l.back.width, c.w - 12.0f, 0.01f) << c.w;
    }
}

// The flow always scrolls as a whole here. The cases cross the roster count with the notice: cards
// shorten the panel from 410 to 345, and a notice adds 52 in both forms.
TEST(MatchmakingLayout, FlowPanelAndRoster) {
    // 1280 x 720: s 1, the minimum 48-pixel margins.
    const float s = 1.0f;
    const float C = 1280.0f - 96.0f;
    const struct {
        int roster;
        bool notice;
        // A count of 0 keeps the full 410 pixel panel although a roster is reserved below it; only
        // a group with members gets the short panel.
        float panel;
    } cases[] = {{-1, false, 410}, {-1, true, 462}, {2, false, 345}, {2, true, 397}, {0, false, 410}};
    for (const auto& c : cases) {
        const ui::MatchmakingMenuLayout l = ui::ResolveMatchmakingMenuLayout(1280, 720, 20, true, c.roster, 74, c.notice, 0);
        EXPECT_TRUE(l.scrollsWhole);
        EXPECT_NEAR(l.flowPanel.height, c.panel, 0.01f) << c.roster << c.notice;
        EXPECT_NEAR(l.flowPanel.width, C, 0.01f);
        EXPECT_NEAR(l.flowPanel.y, 74 + 20 + 89 - 20.0f, 0.01f) << "moved by the unclamped scroll";
        // A negative count means no roster at all, which differs from an empty one: no height and
        // no 22 pixel gap enter the content height.
        if (c.roster < 0) {
            EXPECT_FLOAT_EQ(l.roster.height, 0.0f);
            EXPECT_NEAR(l.contentHeight, 8.0f + c.panel, 0.01f);
        } else {
            // The expected height comes from the roster's own function, so the test checks that
            // the layout reserves what the roster panel asks for, whatever its card sizes become.
            const float hr = ui::RankedRosterPanelHeight(C, c.roster, s);
            EXPECT_NEAR(l.roster.height, hr, 0.01f) << "a ranked group of 0 still reserves its panel";
            EXPECT_NEAR(l.roster.y, l.flowPanel.y + c.panel + 22.0f, 0.01f);
            EXPECT_NEAR(l.contentHeight, 8.0f + c.panel + hr + 22.0f, 0.01f);
        }
    }
    // Below 900 s of content the panel is the tall narrow one.
    EXPECT_NEAR(ui::ResolveMatchmakingMenuLayout(600, 600, 0, true, -1, 100, false, 0).flowPanel.height,
                610.0f * 0.64f, 0.01f);
}

// Checks a width on each side of 840 at scale 1. Stacked, the action goes under the text and takes
// the full width; otherwise it is held to the right.
TEST(MatchmakingLayout, ChoicesStackBelowEightHundredFortyScaled) {
    ui::MatchmakingChoiceLayout c = ui::ResolveMatchmakingChoices({10, 20, 700, 164}, 1.0f);
    EXPECT_TRUE(c.stacked);
    ExpectNearRect(c.casual, {10, 20, 148, 42}, "casual");
    // The second choice starts after the first one's 148 pixels and a 12 pixel gap: 10 + 148 + 12
    // = 170.
    ExpectNearRect(c.ranked, {170, 20, 148, 42}, "ranked");
    ExpectNearRect(c.status, {10, 70, 700, 48}, "status");
    ExpectNearRect(c.action, {10, 134, 700, 50}, "action under the text");
    c = ui::ResolveMatchmakingChoices({0, 0, 1000, 100}, 1.0f);
    EXPECT_FALSE(c.stacked);
    ExpectNearRect(c.action, {664, 5, 336, 60}, "action at the right");
    // The status stops 36 pixels before the action's left edge at 664, so a long sentence does not
    // run under the button.
    ExpectNearRect(c.status, {0, 50, 628, 48}, "status beside it");
    c = ui::ResolveMatchmakingChoices({0, 0, 200, 100}, 1.0f);
    // Two choices of 148 and their gap need 308 pixels. In 200 they share what the gap leaves:
    // (200 - 12) / 2 = 94.
    EXPECT_NEAR(c.casual.width, 94.0f, 0.01f) << "narrow choices share the text width";
}

// The base view can play online, so each case changes only what leads to its sentence. The cases
// are not listed in order of precedence; where two conditions hold, as in the last one, the
// expected text shows which wins.
TEST(LobbyOptions, StatusIsTheFirstRowThatHolds) {
    ac::MenuViewState view;
    view.account.hasAccountService = true;
    view.account.canPlayPublic = true;
    view.account.canPlayLocal = true;
    view.matchmaking = FourQueues();
    // Enabled but not available: the queue exists and its summary could be shown, yet the closed
    // sentence must replace it.
    ac::MatchmakingMode closed = Mode("casual_duel", true, false);
    ac::MatchmakingMode ranked = Mode("ranked_duel");
    ac::MatchmakingMode casual = Mode("casual_duel");

    struct Case {
        const char* label;
        std::function<void(ac::MenuViewState&)> set;
        const ac::MatchmakingMode* mode;
        std::string text;
        // Checked apart from the text, since an error sets the flag even when a sentence of higher
        // precedence hides the error's own words.
        bool notice;
    };
    const Case cases[] = {
        {"no service", [](ac::MenuViewState& v) { v.account.hasAccountService = false; }, &casual,
         "L'entraînement et les parties personnalisées sont disponibles en jeu local.", false},
        {"not polled", [](ac::MenuViewState& v) { v.matchmaking.polled = false; }, &casual,
         "Le service multijoueur est indisponible.", false},
        {"notice", [](ac::MenuViewState& v) { v.matchmaking.error = "Le service a refusé."; }, &casual,
         "Le service a refusé.", true},
        {"nothing selected", [](ac::MenuViewState&) {}, nullptr, "", false},
        {"ranked blocked",
         [](ac::MenuViewState& v) {
             // The penalty is optional and absent in the base view, so it must be created before
             // its permanent flag can be set.
             v.matchmaking.snapshot.penalty = ac::MatchmakingPenalty{};
             v.matchmaking.snapshot.penalty->permanent = true;
         },
         &ranked, "L'accès au classé est suspendu pour ce compte.", false},
        {"summary", [](ac::MenuViewState&) {}, &casual, ui::MatchmakingModeSummary(casual), false},
        {"closed queue", [](ac::MenuViewState&) {}, &closed, "Cette file est indisponible pour le moment.", false},
        {"loading", [](ac::MenuViewState& v) { v.matchmaking.snapshotReceived = false; }, &casual,
         "Chargement des files d'attente.", false},
        {"signed out, local", [](ac::MenuViewState& v) { v.account.canPlayPublic = false; }, &casual,
         "Connecte-toi pour jouer en ligne. Le jeu local reste accessible.", false},
        {"signed out",
         [](ac::MenuViewState& v) {
             v.account.canPlayPublic = false;
             v.account.canPlayLocal = false;
         },
         &casual, "Connecte-toi pour rejoindre une partie en ligne.", false},
        // The notice colours whatever sentence shows.
        {"notice while signed out",
         [](ac::MenuViewState& v) {
             v.account.canPlayPublic = false;
             v.matchmaking.error = "Échec.";
         },
         &casual, "Connecte-toi pour jouer en ligne. Le jeu local reste accessible.", true},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one case's change from leaking into the next.
        ac::MenuViewState v = view;
        c.set(v);
        const ui::detail::LobbyStatus status = ui::detail::MatchmakingLobbyStatus(v, c.mode);
        EXPECT_EQ(status.text, c.text) << c.label;
        EXPECT_EQ(status.notice, c.notice) << c.label;
    }
}

// An empty fillEnds means the group has no deadline yet. The parameters take queued before
// position while the record is filled with position first; both are integers, so swapping them
// would still compile.
ac::MatchmakingQueue Queue(const std::string& mode, const std::string& fillEnds = "", int queued = 0, int position = 0) {
    return ac::MatchmakingQueue{mode, "2026-12-17T12:00:00.000Z", fillEnds, position, queued};
}

// Gives distinct ids and names and ratings rising from 1200, so that mixed-up participants show in
// a failure. Zero players gives an assignment with an empty group.
ac::MatchmakingAssignment Assignment(const std::string& mode, const std::string& state, int players = 2) {
    ac::MatchmakingAssignment a;
    a.mode = mode;
    a.state = state;
    for (int i = 0; i < players; ++i) {
        a.participants.push_back({"player-" + std::to_string(i), "P" + std::to_string(i), 1200.0 + i, 4});
    }
    return a;
}

// Checks that state, step and sentence agree for the same view. Several cases set two signals at
// once to fix which one wins, such as a connection in progress over a ready assignment.
TEST(FlowPanel, StatesStepsAndDescriptions) {
    using S = ui::detail::FlowState;
    struct Case {
        const char* label;
        std::function<void(ac::MatchmakingView&)> set;
        S state;
        int step;
        std::string description;
    };
    // A fill deadline of 12:00:05 counts as passed because the snapshot was made at 12:00:10. A
    // queue with no deadline is Searching, while one with an unreadable deadline is still
    // GroupForming but shows no clock.
    const Case cases[] = {
        {"connecting with a transfer line",
         [](ac::MatchmakingView& v) {
             v.joining = true;
             // While connecting, a notice replaces the standard sentence, so transfer progress
             // appears in its place.
             v.notice = "Carte 40 %";
             v.snapshot.assignment = Assignment("casual_duel", "ready");
         },
         S::Connecting, 2, "Carte 40 %"},
        {"connecting without a line", [](ac::MatchmakingView& v) { v.joining = true; }, S::Connecting, 2,
         "Connexion authentifiée et chargement de la carte..."},
        {"retry pending", [](ac::MatchmakingView& v) { v.requeueing = true; v.searching = true; }, S::RetryPending, 0,
         "La prochaine recherche démarre automatiquement à la clôture de la partie précédente."},
        {"finished",
         [](ac::MatchmakingView& v) {
             // A known result wins over the assignment that still says running, so the player is
             // not shown a match to return to.
             v.resultKnown = true;
             v.snapshot.assignment = Assignment("casual_duel", "running");
         },
         S::MatchFinished, 1, "Le serveur enregistre ton résultat. Tu pourras ensuite choisir une nouvelle partie."},
        {"queued",
         [](ac::MatchmakingView& v) {
             v.snapshot.queue = Queue("casual_duel", "", 3, 0);
             v.waitSeconds = 75.0;
         },
         S::Searching, 0, "Tu peux parcourir les menus. Tu rejoindras la partie dès que le groupe sera prêt."},
        {"deadline passed",
         [](ac::MatchmakingView& v) { v.snapshot.queue = Queue("ranked_duel", "2026-12-17T12:00:05.000Z"); },
         S::GroupForming, 1, "Le délai de remplissage est écoulé. En attente du serveur."},
        {"45.2 s left",
         [](ac::MatchmakingView& v) {
             v.snapshot.queue = Queue("ranked_duel", "2026-12-17T12:01:00.000Z");
             // The deadline is 60 seconds after the queue entry's 12:00:00. With 14.8 seconds
             // waited, 45.2 remain, and the clock rounds up to 00:46.
             v.waitSeconds = 14.8;
         },
         S::GroupForming, 1, "Le groupe peut encore accueillir des joueurs pendant 00:46."},
        {"unreadable deadline",
         [](ac::MatchmakingView& v) { v.snapshot.queue = Queue("ranked_duel", "soon"); }, S::GroupForming, 1,
         "Le groupe a assez de joueurs. Les dernières places restent ouvertes."},
        {"match found preparing",
         [](ac::MatchmakingView& v) { v.snapshot.assignment = Assignment("ranked_duel", "preparing"); }, S::MatchFound,
         1, "Le serveur prépare ta partie. Tu seras connecté dès qu'il sera prêt."},
        {"match found ready",
         [](ac::MatchmakingView& v) { v.snapshot.assignment = Assignment("ranked_duel", "ready"); }, S::MatchFound, 2,
         "Le serveur prépare ta partie. Tu seras connecté dès qu'il sera prêt."},
        {"resume",
         [](ac::MatchmakingView& v) {
             v.snapshot.assignment = Assignment("ranked_duel", "running");
             // Both the running state and this flag are set here, and the panel then offers a
             // return to the match.
             v.canJoinAssignment = true;
         },
         S::Resume, 2, "Ta partie est toujours attribuée. Reconnecte-toi pour retrouver les autres joueurs."},
        {"requesting", [](ac::MatchmakingView& v) { v.searching = true; }, S::Requesting, 0,
         "Vérification de la demande auprès du serveur…"},
    };
    for (const Case& c : cases) {
        ac::MatchmakingView v = FourQueues();
        c.set(v);
        EXPECT_EQ(ui::detail::ClassifyFlow(v), c.state) << c.label;
        EXPECT_EQ(ui::detail::FlowStepIndex(v), c.step) << c.label;
        EXPECT_EQ(ui::detail::FlowDescription(v), c.description) << c.label;
    }
    // The headings are C strings, so STREQ compares their characters; a plain EXPECT_EQ would
    // compare pointers.
    EXPECT_STREQ(ui::detail::FlowHeading(S::Searching), "RECHERCHE EN COURS");
    EXPECT_STREQ(ui::detail::FlowHeading(S::GroupForming), "GROUPE EN FORMATION");
}

// The server's queue or assignment decides the shown mode over the local selection, except while a
// retry is pending.
TEST(FlowPanel, ShownModeAndItsRankedKind) {
    ac::MatchmakingView v = FourQueues();
    v.selectedQueue = "casual_classic";
    v.snapshot.queue = Queue("ranked_duel");
    EXPECT_EQ(ui::detail::FlowShownMode(v), "ranked_duel");
    // The old queue entry is left in place on purpose: the retry must look past it to the selected
    // queue.
    v.requeueing = true;
    EXPECT_EQ(ui::detail::FlowShownMode(v), "casual_classic") << "a pending retry shows the selection";
    v.requeueing = false;
    v.snapshot.queue.reset();
    v.snapshot.assignment = Assignment("ranked_classic", "ready");
    EXPECT_EQ(ui::detail::FlowShownMode(v), "ranked_classic");

    EXPECT_TRUE(ui::detail::FlowModeRanked(v, "ranked_unknown")) << "no record: by its prefix";
    // The prefix includes the underscore, so the bare word does not count as ranked.
    EXPECT_FALSE(ui::detail::FlowModeRanked(v, "ranked"));
    EXPECT_FALSE(ui::detail::FlowModeRanked(v, ""));
    v.modes.push_back(Mode("ranked_open"));
    // Mode set this flag to true from the id. Clearing it makes the record and the prefix
    // disagree, which is the only way to see which one is used.
    v.modes.back().ranked = false;
    EXPECT_FALSE(ui::detail::FlowModeRanked(v, "ranked_open")) << "the record wins";
}

// Seconds are cut, not rounded, and minutes run past 60 without hours. The clock stops at 5999:59,
// which is 359999 seconds. Negative and non-finite values give 00:00, and positive infinity does
// so too rather than reaching the limit.
TEST(FlowPanel, ElapsedClock) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00"},         {75, "01:15"},         {59.99, "00:59"},     {6000, "100:00"},
                 {359999, "5999:59"}, {360000, "5999:59"}, {-1, "00:00"},        {inf, "00:00"},
                 {-inf, "00:00"},      {std::nan(""), "00:00"}};
    for (const auto& c : cases) EXPECT_EQ(ui::detail::Elapsed(c.seconds), c.text) << c.seconds;
}

// Each case fixes the control's kind, its intent, its label and whether it can be pressed. The
// same intent can carry different labels: Leave reads differently for a retry, a search and a
// request under way.
TEST(FlowPanel, ActionRowTable) {
    using A = ui::detail::FlowAction;
    struct Case {
        const char* label;
        std::function<void(ac::MenuViewState&)> set;
        A::Kind kind;
        A::Intent intent;
        std::string text;
        bool enabled;
    };
    const Case cases[] = {
        {"connecting", [](ac::MenuViewState& v) { v.matchmaking.joining = true; }, A::MenuButton,
         A::InterruptConnection, "INTERROMPRE LA CONNEXION", true},
        {"retry", [](ac::MenuViewState& v) { v.matchmaking.requeueing = true; }, A::MenuButton, A::Leave,
         "ANNULER LA RELANCE", true},
        {"cancellable",
         [](ac::MenuViewState& v) {
             v.matchmaking.snapshot.queue = Queue("casual_duel");
             // This flag alone separates the enabled cancel button from the disabled one of the
             // idle queued case, which has the same label.
             v.matchmaking.searching = true;
         },
         A::MenuButton, A::Leave, "ANNULER LA RECHERCHE", true},
        {"leave under way",
         [](ac::MenuViewState& v) {
             v.matchmaking.snapshot.queue = Queue("casual_duel");
             v.matchmaking.busy = true;
         },
         A::MenuButton, A::Leave, "ANNULATION...", false},
        {"checking with a notice",
         [](ac::MenuViewState& v) {
             v.matchmaking.snapshot.queue = Queue("casual_duel");
             v.matchmaking.busy = true;
             // With an error present, a busy request reads as a check and no longer as a
             // cancellation; the button stays disabled either way.
             v.matchmaking.error = "Délai dépassé.";
         },
         A::MenuButton, A::Leave, "VÉRIFICATION...", false},
        {"queued, idle", [](ac::MenuViewState& v) { v.matchmaking.snapshot.queue = Queue("casual_duel"); },
         A::MenuButton, A::Leave, "ANNULER LA RECHERCHE", false},
        {"signed out", [](ac::MenuViewState& v) { v.account.canPlayPublic = false; }, A::Primary, A::SignIn,
         "CONNECTER MON COMPTE", true},
        {"rejoin in flight",
         [](ac::MenuViewState& v) {
             v.matchmaking.snapshot.assignment = Assignment("ranked_duel", "running");
             v.matchmaking.canJoinAssignment = true;
             // A request in flight keeps the rejoin button visible but disabled, so the row does
             // not change shape while the answer is awaited.
             v.matchmaking.busy = true;
         },
         A::Primary, A::Rejoin, "REJOINDRE MA PARTIE", false},
        {"finished",
         [](ac::MenuViewState& v) {
             v.matchmaking.snapshot.assignment = Assignment("ranked_duel", "running");
             v.matchmaking.resultKnown = true;
         },
         A::None, A::NoIntent, "", false},
        {"match preparing", [](ac::MenuViewState& v) { v.matchmaking.snapshot.assignment = Assignment("ranked_duel", "ready"); },
         A::Spinner, A::NoIntent, "Le serveur prépare ta connexion...", false},
    };
    for (const Case& c : cases) {
        ac::MenuViewState v;
        // Set before the case runs, because the signed-out case has to be able to turn it off
        // again.
        v.account.canPlayPublic = true;
        v.matchmaking = FourQueues();
        c.set(v);
        const A a = ui::detail::ResolveFlowAction(v);
        EXPECT_EQ(a.kind, c.kind) << c.label;
        EXPECT_EQ(a.intent, c.intent) << c.label;
        EXPECT_EQ(a.label, c.text) << c.label;
        EXPECT_EQ(a.enabled, c.enabled) << c.label;
    }
}

// One tile per family, in the order the families first appear in the modes. A family without a
// queue of the selected kind shows the one it has, so ranked_hill stays visible under a casual
// selection.
TEST(MatchmakingScreen, TilesShowTheQueueOfTheSelectedKind) {
    ac::MatchmakingView v = FourQueues();
    v.modes.push_back(Mode("ranked_hill"));  // a family with a ranked queue only
    const struct {
        const char* selected;
        std::vector<std::string> queues;
    } cases[] = {
        {"ranked_duel", {"ranked_duel", "ranked_classic", "ranked_hill"}},
        {"casual_classic", {"casual_duel", "casual_classic", "ranked_hill"}},
        {"ranked_gone", {"ranked_duel", "ranked_classic", "ranked_hill"}},  // no record: by its prefix
        {"", {"casual_duel", "casual_classic", "ranked_hill"}},
    };
    for (const auto& c : cases) {
        // An empty selection counts as casual, as the last case shows.
        v.selectedQueue = c.selected;
        EXPECT_EQ(ui::detail::HubTileQueues(v), c.queues) << c.selected;
    }
}

TEST(MatchmakingScreen, ViewIndexRosterCountAndEntryFade) {
    ac::MatchmakingView v = FourQueues();
    EXPECT_EQ(ui::detail::MatchmakingMenuIndex(v), 7);
    v.searching = true;
    EXPECT_EQ(ui::detail::MatchmakingMenuIndex(v), 2);
    // searching is still true from the step before, so this also shows that joining takes
    // precedence.
    v.joining = true;
    EXPECT_EQ(ui::detail::MatchmakingMenuIndex(v), 125);

    // Starts again from a clean view, since the flags set above would otherwise stay on for the
    // roster checks.
    v = FourQueues();
    EXPECT_EQ(ui::detail::MatchmakingRosterCount(v), -1);
    v.snapshot.assignment = Assignment("ranked_duel", "ready", 0);
    EXPECT_EQ(ui::detail::MatchmakingRosterCount(v), 0) << "an empty ranked group still has its panel";
    v.snapshot.assignment = Assignment("casual_duel", "ready", 2);
    EXPECT_EQ(ui::detail::MatchmakingRosterCount(v), -1);
    v.snapshot.assignment = Assignment("ranked_arena", "ready", 3);
    EXPECT_EQ(ui::detail::MatchmakingRosterCount(v), 3) << "unknown id read by its prefix";
    v.resultKnown = true;
    // The ranked assignment is still present; the known result alone removes the roster.
    EXPECT_EQ(ui::detail::MatchmakingRosterCount(v), -1);

    const struct {
        double elapsed;
        bool reduced;
        // The fade lasts 0.18 seconds and falls quickly at first: halfway, at 0.09, it is 0.25,
        // which fits the square of the remaining half. With reduced motion it is already 0 at the
        // start.
        float fade;
    } fades[] = {{0.0, false, 1.0f}, {0.09, false, 0.25f}, {0.18, false, 0.0f}, {5.0, false, 0.0f}, {0.0, true, 0.0f}};
    for (const auto& f : fades) {
        EXPECT_NEAR(ui::detail::MatchmakingEntryFade(f.elapsed, f.reduced), f.fade, 1e-5f) << f.elapsed;
    }
}

// The outline has six points per corner, clockwise from the left end of the top-left arc: 0 to 5
// top left, 12 to 17 bottom right, 18 to 23 bottom left.
TEST(MatchmakingScreen, PosterOutlineRoundsAndSquaresItsCorners) {
    const Rectangle r{10, 20, 100, 40};
    // Half the 40 pixel height is the largest radius that fits, so the arc runs from (10, 40) to
    // (30, 20).
    auto points = ui::detail::HubImageOutline(r, 50.0f, true);  // clamped to 20
    EXPECT_NEAR(points[0].x, 10.0f, 1e-4f);
    EXPECT_NEAR(points[0].y, 40.0f, 1e-4f);
    EXPECT_NEAR(points[5].x, 30.0f, 1e-4f);
    EXPECT_NEAR(points[5].y, 20.0f, 1e-4f);
    EXPECT_NEAR(points[12].x, 110.0f, 1e-4f);
    EXPECT_NEAR(points[12].y, 40.0f, 1e-4f);
    points = ui::detail::HubImageOutline(r, 6.0f, false);
    // Square bottom corners keep their six points, all lying on the corner itself, so the indices
    // of the outline do not shift between the two shapes.
    for (int j = 12; j < 18; ++j) {
        EXPECT_FLOAT_EQ(points[(size_t)j].x, 110.0f);
        EXPECT_FLOAT_EQ(points[(size_t)j].y, 60.0f);
    }
    for (int j = 18; j < 24; ++j) {
        EXPECT_FLOAT_EQ(points[(size_t)j].x, 10.0f);
        EXPECT_FLOAT_EQ(points[(size_t)j].y, 60.0f);
    }
    points = ui::detail::HubImageOutline(r, -3.0f, true);
    for (int j = 0; j < 6; ++j) EXPECT_FLOAT_EQ(points[(size_t)j].x, 10.0f) << "no radius";
}

// The frame store is shared by the whole process, so these tests clean it after themselves.
// Without the reset, a frame equipped for "me" in one test would be found by the next one using
// that id.
class AssignmentRoster : public ::testing::Test {
protected:
    void TearDown() override { ac::frame_detail::Data() = ac::frame_detail::Store{}; }
};

// The player whose id matches the account takes the account's name and skin when the assignment
// gives no name. Other nameless players are numbered by their place in the group, the local one
// included, hence "Joueur 1" and then "Joueur 3".
TEST_F(AssignmentRoster, CardsNameTheLocalPlayerAndNumberTheNameless) {
    ac::MenuViewState view;
    view.account.playerId = "me";
    view.account.displayName = "Moi";
    view.equipped.characterSkin = 5;
    ac::MatchmakingAssignment a = Assignment("ranked_duel", "ready", 3);
    a.participants[0].displayName = "";
    a.participants[1].playerId = "me";
    a.participants[1].displayName = "";
    a.participants[2].displayName = "";
    a.participants[2].rating.reset();
    // The view holds a copy, so later changes to a reach the cards only after it is assigned
    // again.
    view.matchmaking.snapshot.assignment = a;
    std::vector<ui::RankedPlayerCardData> cards = ui::detail::AssignmentRosterCards(view);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].displayName, "Joueur 1");
    EXPECT_FALSE(cards[0].local);
    EXPECT_EQ(cards[0].loadout.characterSkin, 0) << "others wear the default colours";
    EXPECT_EQ(cards[1].displayName, "Moi");
    EXPECT_TRUE(cards[1].local);
    EXPECT_EQ(cards[1].loadout.characterSkin, 5);
    EXPECT_EQ(cards[2].displayName, "Joueur 3");
    EXPECT_FALSE(cards[2].rating.has_value());
    for (const auto& card : cards) EXPECT_FALSE(card.showProgress || card.compact || card.ready);

    // Twenty participants exceed what the roster shows; the cards stop at 16.
    a.participants.resize(20, a.participants[0]);
    view.matchmaking.snapshot.assignment = a;
    EXPECT_EQ(ui::detail::AssignmentRosterCards(view).size(), 16u);
    view.matchmaking.snapshot.assignment.reset();
    EXPECT_TRUE(ui::detail::AssignmentRosterCards(view).empty());
}

// A frame normally shows only up to the highest tier reached: 4 of 6 shows, 7 of 6 does not, even
// for an administrator. Tier 10 shows without being reached when the state is 3 and the
// administrator flag is set; with that flag off it is hidden.
TEST_F(AssignmentRoster, EquippedFramesShowOnlyWhereTheyMay) {
    ac::MenuViewState view;
    view.account.playerId = "me";
    view.matchmaking.snapshot.assignment = Assignment("ranked_duel", "ready", 1);
    // The generated id is "player-0". It must equal the account's id for the first card to be the
    // local one.
    view.matchmaking.snapshot.assignment->participants[0].playerId = "me";
    // A reference into the shared store, not a copy, so the writes in the loop are what the card
    // functions read.
    ac::frame_detail::AccountFrames& frames = ac::frame_detail::Account("me");
    const struct {
        int equipped, highest, state;
        bool admin;
        std::optional<int32_t> frame;
    } cases[] = {{4, 6, 0, false, 4},        {7, 6, 3, true, std::nullopt}, {10, -1, 3, true, 10},
                 {10, 9, 3, false, std::nullopt}, {11, 9, 1, true, std::nullopt}, {-2, 9, 3, true, std::nullopt}};
    for (const auto& c : cases) {
        frames.equipped = c.equipped;
        frames.highestTier = c.highest;
        view.account.accountState = c.state;
        view.account.isAdministrator = c.admin;
        EXPECT_EQ(ui::detail::AssignmentRosterCards(view)[0].frameTier, c.frame) << c.equipped;
        // The same rule must hold on the identity card, which is built without the assignment's
        // participants.
        EXPECT_EQ(ui::detail::RankIdentityCard(view, "ranked_duel").frameTier, c.frame) << c.equipped;
    }
}

TEST_F(AssignmentRoster, RankIdentityTakesTheModesRating) {
    ac::MenuViewState view;
    view.account.displayName = "Moi";
    // The wanted rating is second in the list, so code that took the first entry would give 1900
    // and fail.
    view.matchmaking.snapshot.ratings = {{"ranked_classic", 1900.0, 40, 0}, {"ranked_duel", 1650.0, 12, 0}};
    ui::RankedPlayerCardData card = ui::detail::RankIdentityCard(view, "ranked_duel");
    EXPECT_TRUE(card.local && card.compact && card.showProgress);
    EXPECT_EQ(card.displayName, "Moi");
    // Both optionals are dereferenced below, so the test has to stop here if either is empty.
    ASSERT_TRUE(card.rating && card.rankedPlayed);
    EXPECT_DOUBLE_EQ(*card.rating, 1650.0);
    EXPECT_EQ(*card.rankedPlayed, 12);
    const ui::detail::RankedCardRank rank = ui::detail::ResolveRankedCardRank(card);
    // 1650 lies 50 points into a band of 200 that starts at 1600, hence 0.25, and the 150 points
    // left lead to 1800.
    EXPECT_FLOAT_EQ(rank.progress, 0.25f);
    EXPECT_EQ(rank.caption, "150 ELO avant Jupiter");
    // No rating exists for this mode, so both values stay empty and are not shown as zero.
    card = ui::detail::RankIdentityCard(view, "ranked_hill");
    EXPECT_FALSE(card.rating.has_value());
    EXPECT_FALSE(card.rankedPlayed.has_value());
}

}  // namespace
