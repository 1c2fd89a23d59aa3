// The profile pages in real windows under the process's private Xvfb: the
// tab kept or reset on entry, the sign-in card by account state, the local
// nickname field, the way back; the history with replays written by the
// replay store into a temporary folder, one card for a match and its whole
// replay, a round replay on its own card, "Regarder" by click and by
// keyboard, a damaged replay's notice, and the paging at 200 matches; the
// texts found at the rectangles the layouts give.

#include <gtest/gtest.h>

#include "application/client/i18n/catalog.h"
#include "application/client/i18n/translate.h"
#include "tests/profile_pages/profile_window.h"

namespace zm_profile_test {
namespace {

// Runs the profile pages frame by frame and checks what was drawn and which intents came back. A
// test opens a window, edits the view state, draws frames, then recomputes rectangles from the
// layout functions and looks for recorded texts inside them. Clicks and key presses go through
// frames too, and their results are read from the actions, the view or the shared menu interaction
// state. Where texts cannot tell, as for bars and their fill, pixels of the presented image are
// sampled instead.
class ProfileScreen : public ProfileWindow {};

// The shipped catalog in one language while it lives; the hook as it was after.
class CatalogIn {
public:
    // The hook is saved in the initializer list, before the body installs the catalog and replaces
    // the resolver; saved any later, it would be the replacement that the destructor puts back.
    explicit CatalogIn(const char* language) : saved_(ac::i18n::detail::resolver) {
        ac::i18n::InstallCatalog();
        ac::i18n::detail::resolver = &ac::i18n::detail::Resolve;
        ac::i18n::SetLanguage(language);
    }
    ~CatalogIn() {
        // The language goes to "en" whatever it was before this object; the resolver is the one
        // setting restored to its earlier value.
        ac::i18n::SetLanguage("en");
        ac::i18n::detail::resolver = saved_;
    }

private:
    ac::i18n::detail::Resolver saved_;
};

// One string serves as both creation and end time. Eliminations and round wins are fixed at 1 and
// 2, which the expected card texts rely on; rating change and deaths are left for the caller to
// set.
ac::PlayerHistoryMatch Completed(const std::string& id, const char* mode, const char* ended, int rank) {
    ac::PlayerHistoryMatch m;
    m.id = id;
    m.mode = mode;
    m.state = "completed";
    m.createdAt = ended;
    m.endedAt = ended;
    m.rank = rank;
    m.eliminations = 1;
    m.roundWins = 2;
    return m;
}

TEST_F(ProfileScreen, EnteringPageElevenOpensTheOverviewAndPageTenReopensTheLastTab) {
    Open(1280, 720, ui::detail::kProfileOverviewPage);
    // Held by reference, so the checks below see what the frames write into the shared state.
    auto& m = ui::MenuInteractionState();
    // Starts on a tab other than 0, so that the 0 read after the frame proves a reset and not a
    // starting value.
    m.profileTab = 2;
    Frame();
    EXPECT_EQ(m.profileTab, 0);
    const Geometry g = Layout();
    const char* labels[4] = {"Aperçu", "Statistiques", "Historique", "Succès"};
    for (int i = 0; i < 4; ++i) EXPECT_NE(TextIn(labels[i], g.tabs[(size_t)i]), nullptr) << labels[i];
    const ui::detail::OverviewCards cards = ui::detail::ResolveOverviewCards(g.body.x, g.body.y, g.body.width, g.s);
    EXPECT_NE(TextIn("Équipement actuel", cards.equipment), nullptr);
    EXPECT_NE(TextIn("PROFIL LOCAL", cards.identity), nullptr);
    EXPECT_NE(TextIn("Pilote", cards.identity), nullptr);
    EXPECT_EQ(CountText("\u2014"), 4) << "no summary: every total is unknown";

    // The history tab by click; its empty card leads to the play page.
    Click(Centre(g.tabs[2]));
    EXPECT_EQ(m.profileTab, 2);
    // One more frame after the click, so that the texts searched for come from a frame drawn with
    // the history tab already chosen.
    Frame();
    EXPECT_NE(recorder.FindText("Aucune partie enregistrée"), nullptr);
    const UiDrawRecord* choose = recorder.FindText("Choisir une partie");
    ASSERT_NE(choose, nullptr);
    Click(Centre(choose->rect));
    EXPECT_EQ(actions.requestedPage, 7);

    // Away and back: page 10 keeps the tab, page 11 resets it, a back arrival keeps it.
    m.menuId = 0;
    view.currentPage = ui::detail::kProfilePage;
    Frame();
    EXPECT_EQ(m.profileTab, 2);
    // Clearing menuId makes the next frame count as an entry to the page; the tab rules checked
    // here apply on entry.
    m.menuId = 0;
    view.currentPage = ui::detail::kProfileOverviewPage;
    // Draws the page directly to pass true as the last argument, the back arrival. The plain Frame
    // a few lines below enters the same page 11 and lands on tab 0.
    SetupWindow::Frame([](ac::MenuViewState& v, ac::MenuActions& a) { ui::DrawProfileScreen(v, a, true); });
    EXPECT_EQ(m.profileTab, 2);
    m.menuId = 0;
    Frame();
    EXPECT_EQ(m.profileTab, 0);

    // Keyboard: accepting the focused "Historique" link.
    const int history = ControlAt(g.tabs[2]);
    // A negative index means that no control was found there, so it must not be used as the focus
    // below.
    ASSERT_GE(history, 0);
    Keys(Page, history, Input{-1, -1, false, false, false, true});
    EXPECT_EQ(m.profileTab, 2);

    // "Retour" leaves for the home page.
    Click(Centre(Layout().back));
    EXPECT_EQ(actions.requestedPage, 0);
}

TEST_F(ProfileScreen, SignInCardFollowsTheAccountState) {
    Open(1280, 720, ui::detail::kAccountPage);
    view.account.hasAccountService = true;
    view.account.canPlayLocal = true;
    // Read at the end of the test: "Retour" must ask for this page 9 and not for the home page 0.
    view.signInReturnPage = 9;
    // State 2 comes twice because the address decides whether its button works: with an empty one
    // the click must yield nothing, with a filled one it must ask to open the page. State 1 is the
    // row that expects a sign-in.
    const struct {
        int state;
        const char* address;
        const char* title;
        const char* button;
        bool enabled;
        bool signIn, openPage;
    } cases[] = {
        {0, "", "Vérification en cours", "Connexion…", false, false, false},
        {2, "", "Autorise cet ordinateur", "Rouvrir le navigateur", false, false, false},
        {2, "https://example.invalid/verify", "Autorise cet ordinateur", "Rouvrir le navigateur", true, false, true},
        {1, "", "Compte Zelmoran", "Se connecter", true, true, false},
    };
    for (const auto& c : cases) {
        view.account.accountState = c.state;
        view.account.verificationAddress = c.address;
        Frame();
        const Geometry g = Layout();
        const Rectangle scroll{g.content.x, g.content.y, g.content.width - kGutter, g.content.height};
        // The last argument is 0 because the card is looked for at its unscrolled place.
        const Rectangle card = ui::detail::SignInCardRect(scroll, g.s, 0.0f);
        const float t = card.width - 48.0f * g.s;
        // The button keeps 24 units of margin on both sides, hence the 48 taken from the width,
        // and spans 178 to 230 units below the card's top.
        const Rectangle button{card.x + 24.0f * g.s, card.y + 178.0f * g.s, t, 52.0f * g.s};
        EXPECT_NE(recorder.FindText("Connexion au compte"), nullptr);
        EXPECT_NE(TextIn(c.title, Rectangle{card.x + 74 * g.s, card.y + 16 * g.s, card.width - 98 * g.s, 50 * g.s}),
                  nullptr)
            << c.title;
        EXPECT_NE(TextIn(c.button, button), nullptr) << c.button;
        EXPECT_EQ(recorder.FindText("Aperçu"), nullptr) << "no tabs over the sign-in card";
        Click(Centre(button));
        // Both flags are compared on every row, so a disabled button that still reports an intent
        // fails, and so does a button that raises the other one's intent.
        EXPECT_EQ(actions.signIn, c.signIn) << c.state;
        EXPECT_EQ(actions.openAccountPage, c.openPage) << c.state;
    }
    // The way back of the account page is the page that asked for the sign-in.
    Click(Centre(Layout().back));
    EXPECT_EQ(actions.requestedPage, 9);
}

// The browser sign-in's card in German, from the shipped catalog: the title,
// the hint that sends the player to the website and the button, each in its
// rectangle; the hint's lines joined in drawing order.
TEST_F(ProfileScreen, TheBrowserSignInHintReadsInTheChosenLanguage) {
    // Has to be a named object: a temporary would put the hook and the language back at the end of
    // this statement, before anything is drawn.
    const CatalogIn german("de");
    Open(1280, 720, ui::detail::kAccountPage);
    view.account.hasAccountService = true;
    view.account.canPlayLocal = true;
    view.account.accountState = 2;
    view.account.verificationAddress = "https://example.invalid/verify";
    Frame();
    const Geometry g = Layout();
    const Rectangle scroll{g.content.x, g.content.y, g.content.width - kGutter, g.content.height};
    const Rectangle card = ui::detail::SignInCardRect(scroll, g.s, 0.0f);
    const float t = card.width - 48.0f * g.s;
    const Rectangle title{card.x + 74 * g.s, card.y + 16 * g.s, card.width - 98 * g.s, 50 * g.s};
    // The hint ends 168 units below the card's top and the button starts at 178, so the button's
    // label cannot be counted among the hint's lines.
    const Rectangle hint{card.x + 24.0f * g.s, card.y + 83.0f * g.s, t, 85.0f * g.s};
    const Rectangle button{card.x + 24.0f * g.s, card.y + 178.0f * g.s, t, 52.0f * g.s};
    EXPECT_NE(recorder.FindText("Kontoanmeldung"), nullptr);
    EXPECT_NE(TextIn("Autorisiere diesen Computer", title), nullptr);
    EXPECT_NE(TextIn("Browser erneut öffnen", button), nullptr);
    std::string lines;
    for (const UiDrawRecord& d : recorder.draws) {
        // A line belongs to the hint when its centre lies inside the rectangle. The space added
        // after each line makes the joined text independent of where it wraps, and is why the
        // expected string ends in a space.
        if (d.kind == ui::UiDrawKind::Text && CheckCollisionPointRec(Centre(d.rect), hint)) lines += d.text + " ";
    }
    EXPECT_EQ(lines, "Prüfe im Browser den Namen dieses Computers und wähle »Diesen PC autorisieren«. ");
    EXPECT_EQ(recorder.FindText("Autorise cet ordinateur"), nullptr);
}

TEST_F(ProfileScreen, LocalNicknameFieldKeepsFifteenBytesAndNamesTheIdentityCard) {
    Open(1280, 720, ui::detail::kProfileOverviewPage);
    Frame();
    const Geometry g = Layout();
    const float s = g.s, W = g.body.width;
    const ui::detail::OverviewCards cards = ui::detail::ResolveOverviewCards(g.body.x, g.body.y, W, s);
    // The section starts 12 units under the identity card and its content 15 further down; with
    // the 30 added below, the field's top is 57 units under the card.
    const float top = cards.identity.y + cards.identity.height + 12.0f * s, u = top + 15.0f * s;
    const Rectangle field{g.body.x + 16.0f * s, u + 30.0f * s, std::min(430.0f * s, W - 32.0f * s), 45.0f * s};
    // Stops the test here, because the click below uses the unscrolled position and would miss a
    // field lying outside the body.
    ASSERT_LT(field.y + field.height, g.body.y + g.body.height) << "the field shows without scrolling";
    EXPECT_NE(TextIn("Pseudo local", Rectangle{g.body.x, top, W, field.y - top}), nullptr);

    Click(Centre(field));
    EXPECT_EQ(view.focusedTextField, 1);
    zm_test::ScriptedInput keys;
    ASSERT_TRUE(keys.ok());
    Frame([&] { keys.Type("Bernadette-Lune-42"); });
    Frame();
    // The typed text has 18 bytes. "Bernadette" is 10, the hyphen the 11th and "Lune" ends at 15,
    // so "-42" is dropped.
    EXPECT_EQ(view.nickname, "Bernadette-Lune");
    EXPECT_LE(view.nickname.size(), 15u);
    EXPECT_NE(TextIn(view.nickname, cards.identity), nullptr);

    // A press outside leaves the field.
    Click(Vector2{cards.equipment.x + 20.0f, cards.equipment.y + 20.0f});
    EXPECT_EQ(view.focusedTextField, 0);
    // Another page's field left marked is no longer typed into here.
    view.focusedTextField = 2;
    Frame();
    EXPECT_EQ(view.focusedTextField, 0);
}

TEST_F(ProfileScreen, PortraitFrameTenOnlyForASignedInAdministrator) {
    // The size does not matter here: no frame is drawn, and ProfilePortraitFrame is called
    // directly on the view.
    Open(320, 240, ui::detail::kProfileOverviewPage);
    SignedIn();
    // The equipped frame is kept outside the view under the owner's id, so the steps below can
    // change the account state and the frame data separately.
    ac::frame_detail::Account(kOwner).equipped = 10;
    view.account.isAdministrator = true;
    EXPECT_EQ(ui::detail::ProfilePortraitFrame(view), 10);
    // Frame 10 is still equipped and the administrator flag still set; the account state alone
    // turns the answer into -1.
    view.account.accountState = 1;
    EXPECT_EQ(ui::detail::ProfilePortraitFrame(view), -1);
    view.account.accountState = 3;
    view.account.isAdministrator = false;
    ac::PlayerProfileSummary summary;
    summary.id = kOwner;
    summary.ratingsLoaded = true;
    // A rating of 1450 gives tier 2, the answer expected whenever the equipped frame may not be
    // worn.
    summary.ratings.push_back({"ranked_duel", 1450.0, 3, 0});
    view.profile.summary = summary;
    EXPECT_EQ(ui::detail::ProfilePortraitFrame(view), 2) << "the automatic tier replaces it";
    ac::frame_detail::Account(kOwner).equipped = 4;
    ac::frame_detail::Account(kOwner).highestTier = 3;
    EXPECT_EQ(ui::detail::ProfilePortraitFrame(view), 2) << "above the best tier reached";
    // Equipped stays at 4 and the rating at 1450. With a best tier of 3 the answer was 2; raising
    // it to 5 allows frame 4.
    ac::frame_detail::Account(kOwner).highestTier = 5;
    EXPECT_EQ(ui::detail::ProfilePortraitFrame(view), 4);
}

class ProfileHistory : public ProfileWindow {
protected:
    void MatchAndReplays(int width, int height);
};

// Plays one scenario at the size given. A history match and a whole replay share an id and must
// merge into card 0, while a replay of round 2 under that same id must get card 1. The expected
// texts are the same for all sizes, only the rectangles change.
void ProfileHistory::MatchAndReplays(int width, int height) {
    Open(width, height, ui::detail::kProfilePage);
    SignedIn();
    ui::MenuInteractionState().profileTab = 2;
    const char* ended = "2024-05-01T10:00:00.000Z";
    ac::PlayerHistoryMatch match = Completed("m-duel-1", "ranked_duel", ended, 1);
    match.ratingDelta = 12.34;
    match.deaths = 1;
    view.profile.answered = true;
    view.profile.history = {match};
    const uint64_t at = ac::UtcMilliseconds(ended);
    // Round 0 stands for the whole match. This replay is kept with 3 eliminations but the match
    // has 1, and the card is expected to say 1: the history's figures are the ones shown.
    Keep("m-duel-1", "ranked_duel", 0, at, 3, 1);
    // One hour earlier, 3,600,000 ms, so the round's card comes after the match's. Its 0 deaths
    // also cover the ratio without a divisor, shown as "Sans mort".
    Keep("m-duel-1", "ranked_duel", 2, at - 3'600'000, 2, 0);
    Frame();

    const HistoryCards cards = HistoryLayout(Layout());
    const auto card = [&](int i) { return cards.Card(i); };
    const auto action = [&](int i) { return cards.Action(i); };

    EXPECT_NE(recorder.FindText("HISTORIQUE DES PARTIES"), nullptr);
    EXPECT_NE(TextIn("VICTOIRE", card(0)), nullptr);
    EXPECT_NE(TextIn("1 élimination  ·  1 mort  ·  2 manches gagnées", card(0)), nullptr);
    EXPECT_NE(TextIn("01/05/2024  ·  +12.3 Elo", card(0)), nullptr);
    EXPECT_NE(TextIn("Regarder", action(0)), nullptr);
    const std::string round = ui::ProfileModeName("ranked_duel", view.matchmaking) + "   /   Manche 2";
    EXPECT_NE(TextIn(round, card(1)), nullptr);
    EXPECT_NE(TextIn("SUR CE PC", card(1)), nullptr);
    EXPECT_NE(TextIn("2 éliminations   /   0 morts   /   K/D Sans mort", card(1)), nullptr);
    EXPECT_NE(TextIn("Regarder", action(1)), nullptr);
    // Exactly two links: a whole replay that failed to merge with its match would add a third.
    EXPECT_EQ(CountText("Regarder"), 2);

    // "Regarder" starts the store's loading of that replay.
    Click(Centre(action(0)));
    // Checks the start of the load and does not wait for its end; the damaged replay's test below
    // follows a load through.
    EXPECT_TRUE(infra::replay::Replays().LoadRunning());
}

TEST_F(ProfileHistory, AMatchAndItsReplayShareACardAndARoundReplayStandsAlone) { MatchAndReplays(1280, 720); }
TEST_F(ProfileHistory, CardsAndLinksAtSixteenHundredByNineHundred) { MatchAndReplays(1600, 900); }
TEST_F(ProfileHistory, NarrowCardsAtEightHundredBySixHundred) { MatchAndReplays(800, 600); }

TEST_F(ProfileHistory, DamagedReplayShowsTheGoldNoticeAndKeyboardReachesRegarder) {
    Open(1280, 720, ui::detail::kProfilePage);
    ui::MenuInteractionState().profileTab = 2;
    // The time is 2024-05-01 10:00 UTC in milliseconds. There is no SignedIn call in this test, so
    // the replay must be listed beside the request to connect.
    Keep("local-match-1", "local_duel", 0, 1'714'557'600'000ull, 1, 1);
    // Its map bytes are no map: the store lists the replay but cannot play it.
    infra::replay::Replays().Configure(folder);
    Frame();
    EXPECT_NE(recorder.FindText("Connecte ton compte pour retrouver tes parties."), nullptr);
    EXPECT_EQ(CountText("Regarder"), 1);

    // The card's link comes after the four tabs in the focus order.
    const int tab = ControlAt(Layout().tabs[3]);
    ASSERT_GE(tab, 0);
    Keys(Page, tab + 1, Input{-1, -1, false, false, false, true});
    auto& replays = infra::replay::Replays();
    EXPECT_TRUE(replays.LoadRunning());
    // Bounded to 500 turns of 10 ms, about five seconds of sleep, so a load that never finishes
    // fails the test instead of hanging it.
    for (int i = 0; i < 500 && replays.LoadRunning(); ++i) {
        Play();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Play();
    const std::string status = replays.Status();
    // The notice is looked up by this very text, so an empty status would make the search below
    // meaningless.
    ASSERT_FALSE(status.empty());
    Frame();
    const UiDrawRecord* notice = recorder.FindText(status);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->color.r, 255);
    EXPECT_EQ(notice->color.g, 213);
    EXPECT_EQ(notice->color.b, 144);
}

TEST_F(ProfileHistory, OffersMoreMatchesUntilTwoHundred) {
    Open(1280, 720, ui::detail::kProfilePage);
    SignedIn();
    ui::MenuInteractionState().profileTab = 2;
    view.profile.answered = true;
    // A cursor that is not empty says that a further page exists, which is what the button needs
    // to be offered.
    view.profile.historyCursor = "next";
    // 199 is one short of the limit, so the button must still be there.
    for (int i = 0; i < 199; ++i) {
        char ended[32];
        // Sixty matches share a day, one per minute: i = 0 ends on 1 April at 10:00, i = 60 on 2
        // April at 10:00, i = 198 on 4 April at 10:18. No two end at the same time.
        std::snprintf(ended, sizeof ended, "2024-04-%02dT10:%02d:00.000Z", 1 + i / 60, i % 60);
        view.profile.history.push_back(Completed("m" + std::to_string(i), "casual_classic", ended, 2));
    }
    // To the end of the list: the first frame clamps the offset.
    auto& offset = ui::MenuInteractionState().scrollOffset[(size_t)ui::detail::kProfilePage];
    offset = 1e7f;
    Frame();
    // The second frame draws the list at the offset the first one clamped, bringing its end into
    // view.
    Frame();
    ASSERT_NE(recorder.FindText("PARTIES SUIVANTES"), nullptr);
    const int more = ControlHolding(Centre(recorder.FindText("PARTIES SUIVANTES")->rect));
    ASSERT_GE(more, 0);
    Keys(Page, more, Input{-1, -1, false, false, false, true});
    EXPECT_TRUE(actions.profileRequests[1]);

    view.profile.loading = true;  // a page in flight: the button is shown disabled
    Frame();
    // The label is still drawn while a page is loading, but no control lies under it, so neither
    // focus nor the accept key can ask for the page twice.
    EXPECT_LT(ControlHolding(Centre(recorder.FindText("PARTIES SUIVANTES")->rect)), 0) << "no focus target";
    EXPECT_FALSE(actions.profileRequests[1]);
    EXPECT_NE(recorder.FindText("PARTIES SUIVANTES"), nullptr);

    view.profile.loading = false;
    // The 200th match, dated before all the others. The cursor still says "next", so the button's
    // absence below is due to the count and not to a missing page.
    view.profile.history.push_back(Completed("m199", "casual_classic", "2024-03-01T10:00:00.000Z", 1));
    // Set again because the earlier frames clamped it to the shorter list.
    offset = 1e7f;
    Frame();
    Frame();
    EXPECT_EQ(recorder.FindText("PARTIES SUIVANTES"), nullptr);
    EXPECT_TRUE(StartsWithText("Les 200 parties les plus récentes"));
}

// The time ShellClock reports; the test moves it by hand, so the page's animation does not depend
// on how fast frames run.
double shellNow = 0.0;
double ShellClock() { return shellNow; }

class ProfileRanksWindow : public ProfileWindow {
protected:
    // The clock is cleared here and not at the end of the test, because a failed ASSERT leaves the
    // test body early and later tests would then run on the frozen time.
    void TearDown() override {
        ui::detail::SetPageShellClock(nullptr);
        ProfileWindow::TearDown();
    }
    // Coordinates are cut to whole pixels, so samples should lie well inside the shape they test.
    Color Pixel(float x, float y) const { return GetImageColor(zm_setup_test::presented, (int)x, (int)y); }
    // Allows 3 steps of difference per channel and ignores alpha. The channels widen to int before
    // the subtraction, so a negative difference does not wrap.
    static bool Same(Color a, Color b) { return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3; }
};

TEST_F(ProfileRanksWindow, OverviewCardsShowTierEloNextTierAndProgress) {
    Open(1600, 900, ui::detail::kProfileOverviewPage);
    SignedIn();
    ac::PlayerProfileSummary summary;
    summary.id = kOwner;
    summary.ratingsLoaded = true;
    // The duel's rank 0 means no place, hence "1100 ELO" without a number, while rank 4 gives
    // "#4". 2850 lies in the top tier, so that card names no next one and its bar is full.
    summary.ratings = {{"ranked_duel", 1100.0, 3, 0}, {"ranked_classic", 2850.0, 10, 4}};
    view.profile.summary = summary;
    // Past the entrance veil, so the colours are the cards' own.
    ui::detail::SetPageShellClock(ShellClock);
    shellNow = 0.0;
    Frame();
    // The frame at 0 starts the entrance and this one is drawn 60 seconds later, long after the
    // veil has faded.
    shellNow = 60.0;
    Frame();
    const Geometry g = Layout();
    const float s = g.s, W = g.body.width;
    const ui::detail::OverviewCards cards = ui::detail::ResolveOverviewCards(g.body.x, g.body.y, W, s);
    const float top = cards.identity.y + cards.identity.height + 60.0f * s;
    const float gap = 16.0f * s, h = 132.0f * s, w = (W - gap) / 2.0f;
    const Rectangle duel{g.body.x, top, w, h}, classic{g.body.x + w + gap, top, w, h};
    // The pixels below are read at unscrolled positions, so the test cannot go on if the cards
    // reach past the body.
    ASSERT_LT(top + h, g.body.y + g.body.height) << "the cards show without scrolling";
    EXPECT_NE(recorder.FindText("CLASSEMENTS ACTUELS"), nullptr);
    EXPECT_NE(TextIn("Mercure", duel), nullptr);
    EXPECT_NE(TextIn("1100 ELO", duel), nullptr);
    EXPECT_NE(TextIn("3 parties classées  ·  Vénus à 1200 Elo", duel), nullptr);
    EXPECT_NE(TextIn("Transcendant", classic), nullptr);
    EXPECT_NE(TextIn("2850 ELO   #4", classic), nullptr);
    EXPECT_NE(TextIn("10 parties classées", classic), nullptr);

    // The bars under the text column: half of the duel's, all of the classic's.
    const auto column = [&](Rectangle card) {
        // The picture takes at most 160 units or 30 % of the card, less 8. At scale 1 a card 600
        // wide gives 152, so the text column runs from 176 to 584 within the card.
        const float wa = std::min(160.0f * s, 0.3f * card.width) - 8.0f * s;
        const float left = card.x + 8.0f * s + wa + 16.0f * s;
        return std::pair{left, card.x + card.width - 16.0f * s};
    };
    const auto [dl, dr] = column(duel);
    const float by = top + h - 4.0f * s;
    // Sampled at a quarter and at three quarters, far from the fill's end at one half, so rounding
    // of that edge cannot change the result.
    EXPECT_TRUE(Same(Pixel(dl + 0.25f * (dr - dl), by), ui::RankedTierAccent(0)));
    EXPECT_FALSE(Same(Pixel(dl + 0.75f * (dr - dl), by), ui::RankedTierAccent(0)));
    const auto [cl, cr] = column(classic);
    EXPECT_TRUE(Same(Pixel(cl + 0.95f * (cr - cl), by), ui::RankedTierAccent(9)));
}

TEST_F(ProfileRanksWindow, ChartBarsScaleToTheLargestChangeWithTheLanguagesDecimalLabels) {
    Open(1280, 720, ui::detail::kProfileOverviewPage);
    view.profile.answered = true;
    view.profile.history = {Completed("a", "ranked_duel", "2024-05-01T10:00:00.000Z", 1),
                            Completed("b", "ranked_duel", "2024-05-02T10:00:00.000Z", 2)};
    view.profile.history[0].ratingDelta = 12.5;
    view.profile.history[1].ratingDelta = -3.0;
    const Rectangle area{40, 40, 800, 600};
    float height = 0.0f;
    // Draws the chart alone, at scale 1 in a fixed area, so the expected positions are plain
    // numbers without page scrolling or layout. Such a frame has to open and close both the
    // drawing and the interface frame itself.
    SetupWindow::Frame([&](ac::MenuViewState& v, ac::MenuActions&) {
        BeginDrawing();
        // A black ground, so that a pixel without a bar cannot match the success or loss colour.
        ClearBackground(BLACK);
        ui::BeginFrame(Vector2{-1, -1}, false, false, false);
        height = ui::detail::RecentRatingChanges(area, v, 1.0f);
        ui::EndFrame();
        EndDrawing();
    });
    const char* paragraph =
        "Jusqu’à six parties par mode avec une variation connue, de la plus ancienne à la plus récente.";
    // Measured with the same text, width and size the chart uses, since the number of lines
    // depends on the font; the 40 are the margins of 20 on both sides.
    const float P = ui::MenuParagraphHeight(paragraph, area.width - 40.0f, 18.0f);
    // Both matches are of one mode, so there is a single row of 139. The fixed parts add up to
    // 225, and the paragraph comes on top.
    EXPECT_FLOAT_EQ(height, 58.0f + P + 139.0f + 10.0f + 18.0f);
    const float row = area.y + 58.0f + P, baseline = row + 69.0f;
    const float c = (area.width - 40.0f) / 2.0f;
    // Two matches share the 760 px inside the margins, so c is 380 and the bars are centred at x =
    // 250 and x = 630.
    const float first = area.x + 20.0f + 0.5f * c, second = area.x + 20.0f + 1.5f * c;
    EXPECT_NE(TextIn("Variations d’Elo", Rectangle{area.x, area.y, area.width, 50}), nullptr);
    EXPECT_NE(TextIn("01/05/2024 \u2013 02/05/2024", Rectangle{area.x, row, area.width, 27}), nullptr);
    EXPECT_NE(TextIn("+12.5", Rectangle{first - c / 2, row + 104.0f, c, 23.0f}), nullptr);
    EXPECT_NE(TextIn("-3.0", Rectangle{second - c / 2, row + 104.0f, c, 23.0f}), nullptr);
    // +12.5 is the scale: 32 px up; -3 is 7.68 px down.
    EXPECT_TRUE(Same(Pixel(first, baseline - 30.0f), ui::menu_style::Success));
    EXPECT_FALSE(Same(Pixel(first, baseline - 34.0f), ui::menu_style::Success));
    // The samples enclose the bar's end: 7 px below the baseline is still inside the 7.68, 10 px
    // is past it. Finding the colour below the line also proves that a loss points down.
    EXPECT_TRUE(Same(Pixel(second, baseline + 7.0f), ui::profile_style::Loss));
    EXPECT_FALSE(Same(Pixel(second, baseline + 10.0f), ui::profile_style::Loss));
}

}  // namespace
}  // namespace zm_profile_test
