// The profile page as the client shows it: a stored sign-in checked by the
// real account adapter against the HTTPS stand-in of the account service, the
// summary, ratings, statistics and history pages read through the client's
// profile flow, the menu view built from the client's state, and the replays
// of this PC recorded by the replay recorder into a temporary folder. Pages
// drawn in windows under the private Xvfb; the texts and links found at the
// rectangles the layouts give.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>

#include "application/client/menus/menu_view_state.h"
#include "application/client/online/profile_frame_history.h"
#include "application/client/session/client_context.h"
#include "application/client/session/client_flows.h"
#include "application/clock_port.h"
#include "infra/adapters/accounts/client/account_adapter.h"
#include "infra/adapters/accounts/client/credential_vault.h"
#include "infra/adapters/accounts/wall_clock.h"
#include "tests/accounts/account_service_stand_in.h"
#include "tests/accounts/account_worker_support.h"
#include "tests/profile_pages/profile_window.h"
#include "tests/server/temp_dir.h"

namespace zm_profile_service_test {
namespace {

namespace ac = application::client;
namespace ui = infra::ui;
using nlohmann::json;
using zm_account_test::kStandInPlayerId;
using zm_profile_test::Centre;
using zm_profile_test::Geometry;
using zm_profile_test::HistoryCards;
using zm_profile_test::HistoryLayout;

constexpr char kDuel[] = "5d0c3b2a-1f0e-4d9c-8b7a-6f5e4d3c2b1a";
constexpr char kClassic[] = "6e1d4c3b-2a1f-4e0d-9c8b-7a6f5e4d3c2b";
constexpr char kRival[] = "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f";
constexpr uint8_t kCountdown = 1, kRound = 2, kRoundPause = 4, kOver = 5;

// An unrated match (ratingDelta 0) carries no rating change.
json HistoryItem(const std::string& id, const char* mode, const char* ended, int rank, int eliminations,
                 int roundWins, double ratingDelta, int deaths) {
    const json delta = ratingDelta == 0.0 ? json() : json(ratingDelta);
    const json rivalDelta = ratingDelta == 0.0 ? json() : json(-ratingDelta);
    const json self = {{"playerId", kStandInPlayerId}, {"rank", rank},          {"eliminations", eliminations},
                       {"roundWins", roundWins},       {"forfeit", false},     {"ratingDelta", delta},
                       {"deaths", deaths}};
    const json rival = {{"playerId", kRival},     {"rank", rank == 1 ? 2 : 1}, {"eliminations", 1},
                        {"roundWins", 0},          {"forfeit", false},          {"ratingDelta", rivalDelta},
                        {"deaths", eliminations}};
    return {{"id", id},       {"mode", mode},     {"state", "completed"},
            {"createdAt", ended}, {"startedAt", ended}, {"endedAt", ended},
            {"reason", nullptr},  {"participants", json::array({self, rival})}};
}

json Statistics() {
    json modes = json::array();
    for (const char* mode : {"ranked_classic", "ranked_duel", "casual_classic", "casual_duel"}) {
        modes.push_back({{"mode", mode}, {"completed", 2}, {"wins", 1}});
    }
    return {{"completed", 8},        {"wins", 4},          {"draws", 1},     {"losses", 3},
            {"forfeits", 1},         {"eliminations", 20}, {"roundWins", 9}, {"survivalSeconds", 600},
            {"bestEliminations", 6}, {"bestRoundWins", 3}, {"modes", modes}};
}

struct HeldClock final : application::ClockPort {
    double now = 100.0;
    double NowSeconds() const override { return now; }
    void SleepFor(double) override {}
};

class ProfileFromService : public zm_profile_test::ProfileWindow {
protected:
    ProfileFromService() : service(temp.path()) {}

    void TearDown() override {
        profilePort.reset();
        adapter.reset();
        ProfileWindow::TearDown();
    }

    // The client starts on `page` with a stored sign-in and reads its
    // profile from the service until the first history page is in.
    void SignIn(int width, int height, int page) {
        Open(width, height, page);
        json signIn = service.StoredSignIn(infra::adapters::accounts::NowMs() + 3'600'000LL);
        infra::adapters::accounts::CredentialVault vault;
        vault.directory = (temp.path() / "zelmoran" / "accounts").string();
        vault.Save(signIn.dump());
        infra::adapters::AccountAdapterOptions options;
        options.accountOrigin = service.origin();
        options.websiteOrigin = zm_account_test::kStandInWebsite;
        options.vaultDirectory = vault.directory;
        options.clientVersion = "0.4.302";
        options.certificateAuthorities = service.authorityFile();
        adapter = std::make_unique<infra::adapters::AccountAdapter>(options);
        profilePort = std::make_unique<ac::ProfileFrameHistoryPort>(*adapter);
        ctx.clock = &clock;
        ctx.account = adapter.get();
        ctx.playerProfile = profilePort.get();
        ctx.menu.currentPage = page;
        ASSERT_TRUE(zm_account_test::Eventually([&] {
            ac::internal::PollClientAccounts(ctx);
            ac::internal::PollClientProfile(ctx);
            return ac::internal::CanPlayPublic(ctx.accountState) && ctx.profileState.historyLoaded &&
                   !ctx.profileState.loading;
        })) << "the profile was not read: phase " << (int)ctx.accountState.phase << " loaded "
             << ctx.profileState.historyLoaded << " loading " << ctx.profileState.loading << " error "
             << ctx.profileState.error << " calls " << Paths();
        ASSERT_EQ(ctx.profileState.error, "");
    }

    std::string Paths() const {
        std::string text;
        for (const auto& call : service.Calls()) text += call.method + " " + call.path + "; ";
        return text;
    }

    // One client frame: the polls, the menu view built from the client's
    // state with this frame's pointer and keys, the page, its intents handled.
    void ClientPage(ac::MenuViewState& v, ac::MenuActions& a) {
        ac::internal::PollClientAccounts(ctx);
        ac::internal::PollClientProfile(ctx);
        ac::MenuViewState built = ac::internal::BuildMenuViewState(ctx, false);
        built.pointer = v.pointer;
        built.input = v.input;
        v = std::move(built);
        ui::DrawProfileScreen(v, a, false);
        ac::internal::HandleProfileActions(ctx, a);
    }
    std::function<void(ac::MenuViewState&, ac::MenuActions&)> Page() {
        return [this](ac::MenuViewState& v, ac::MenuActions& a) { ClientPage(v, a); };
    }
    void Frame() { SetupWindow::Frame(Page()); }
    void Click(Vector2 at) { SetupWindow::Click(Page(), at); }

    float& Offset() { return ui::MenuInteractionState().scrollOffset[(size_t)ctx.menu.currentPage]; }
    // Scrolls the tab body so that `rect` (at offset 0) starts at its top, as
    // far as the body scrolls; the rectangle where it is drawn now.
    Rectangle Reveal(Rectangle rect) {
        Offset() = rect.y - Layout().body.y;
        Frame();
        Frame();
        rect.y -= Offset();
        return rect;
    }

    // A match recorded from its countdown to its end, or one round of a
    // series from the round's start to its pause, as the client feeds the
    // recorder; saved before it returns.
    void Record(const char* matchId, const char* mode, uint32_t round, int kills, int deaths) {
        auto& replays = infra::replay::Replays();
        application::MsgManagedMatchState state = replay_fixtures::ManagedState(1, mode);
        state.matchId = matchId;
        state.participants[0].playerId = kStandInPlayerId;
        state.currentRound = round == 0 ? 1 : round - 1;
        if (round != 0) {
            state.phase = kRoundPause;
            replays.MatchState(state, kStandInPlayerId, 0, recordedAt);
            state.currentRound = round;
        }
        state.phase = round == 0 ? kCountdown : kRound;
        replays.MatchState(state, kStandInPlayerId, 0, recordedAt);
        ASSERT_TRUE(replays.Recording());
        if (!map) map = WrittenMap("arena");
        application::MapVisual visual;
        application::MapEditorData editor;
        ac::HudState hud;
        for (uint32_t i = 0; i < 10; ++i) {
            replays.Capture(replay_fixtures::OnePlayerSnapshot(100 + i), *map, visual, editor, hud,
                            recordedAt + 0.02 * i);
        }
        for (int i = 0; i < deaths; ++i) replays.Kill({1, 0});
        state.participants[0].eliminations = kills;
        state.phase = round == 0 ? kOver : kRoundPause;
        recordedAt += 0.2;
        replays.MatchState(state, kStandInPlayerId, 0, recordedAt);
        recordedAt += 0.2;
        replays.Poll(recordedAt);
        ASSERT_FALSE(replays.Recording());
        ASSERT_TRUE(zm_account_test::Eventually([&] {
            replays.PollSave();
            return !replays.SaveRunning();
        }));
        ASSERT_EQ(replays.Status(), "");
        recordedAt += 1.0;
    }

    // Plays store frames until the replay chosen has loaded, or failed to.
    void AwaitLoad() {
        auto& replays = infra::replay::Replays();
        ASSERT_TRUE(zm_account_test::Eventually([&] {
            Play();
            return !replays.LoadRunning();
        }));
    }

    zm_test::TempDir temp;
    zm_account_test::AccountServiceStandIn service;
    std::unique_ptr<infra::adapters::AccountAdapter> adapter;
    std::unique_ptr<ac::ProfileFrameHistoryPort> profilePort;
    HeldClock clock;
    ac::internal::ClientContext ctx;
    std::shared_ptr<const core::GameMap> map;
    double recordedAt = 10.0;
};

class ProfileScreenFromService : public ProfileFromService {
protected:
    void OverviewAndHistory(int width, int height);
};

// The overview and the history tab of a signed-in player whose account
// holds two rated queues, lifetime statistics and two matches, one of them
// recorded whole on this PC beside one round of another series.
void ProfileScreenFromService::OverviewAndHistory(int width, int height) {
    service.SetRatings(json::array({{{"mode", "ranked_duel"}, {"rating", 1100.0}, {"played", 3}, {"rank", 4}},
                                    {{"mode", "ranked_classic"}, {"rating", 2850.0}, {"played", 10}, {"rank", 1}}}));
    service.SetStatistics(Statistics());
    service.SetHistory(json::array({HistoryItem(kDuel, "ranked_duel", "2025-03-01T09:40:00.000Z", 1, 3, 2, 12.34, 1),
                                    HistoryItem(kClassic, "casual_classic", "2025-02-28T20:00:00.000Z", 2, 5, 1, 0.0, 4)}));
    SignIn(width, height, ui::detail::kProfileOverviewPage);
    Record(kDuel, "ranked_duel", 0, 3, 1);
    Record(kClassic, "casual_classic", 2, 2, 0);
    Frame();

    // The tabs, the equipment card and the identity card with the account's totals.
    const Geometry g = Layout();
    const float s = g.s, W = g.body.width, x = g.body.x;
    const char* labels[4] = {"Aperçu", "Statistiques", "Historique", "Succès"};
    for (int i = 0; i < 4; ++i) EXPECT_NE(TextIn(labels[i], g.tabs[(size_t)i]), nullptr) << labels[i];
    const ui::detail::OverviewCards cards = ui::detail::ResolveOverviewCards(x, g.body.y, W, s);
    if (W < 599.0f * s) { EXPECT_GE(cards.identity.y, cards.equipment.y + cards.equipment.height) << "stacked"; }
    const Rectangle equipment = Reveal(cards.equipment);
    EXPECT_NE(TextIn("Équipement actuel", equipment), nullptr);
    const Rectangle identity = Reveal(cards.identity);
    const float k = cards.k;
    EXPECT_NE(TextIn(zm_account_test::kStandInDisplayName, identity), nullptr);
    EXPECT_NE(TextIn("COMPTE CONNECTÉ", identity), nullptr);
    const Rectangle totals{identity.x + 24.0f * k, identity.y + 94.0f * k, identity.width - 48.0f * k, 146.0f * k};
    const char* values[4] = {"8", "4", "20", "2 h 0 min"};
    for (int i = 0; i < 4; ++i) {
        const Rectangle row{totals.x, totals.y + (float)i * totals.height / 4.0f, totals.width, totals.height / 4.0f};
        EXPECT_NE(TextIn(values[i], row), nullptr) << "totals row " << i;
    }

    // The latest completed match under the cards: the duel, newer than the series match.
    const float below = cards.identity.y + cards.identity.height;
    const float panel = (W >= 710.0f * s ? 110.0f : 156.0f) * s;
    const Rectangle latest = Reveal(Rectangle{x, below + 16.0f * s, W, panel});
    EXPECT_NE(TextIn("DERNIÈRE PARTIE  ·  01/03/2025", latest), nullptr);
    EXPECT_NE(TextIn("VICTOIRE", latest), nullptr);
    EXPECT_NE(TextIn(ui::ProfileModeName("ranked_duel", view.matchmaking) + "  ·  +12.3 Elo", latest), nullptr);
    const ui::UiDrawRecord* link = TextIn("Voir l’historique", latest);
    ASSERT_NE(link, nullptr);
    const Vector2 historyLink = Centre(link->rect);

    // The rated queues' cards under "CLASSEMENTS ACTUELS", then the account card.
    const float top = below + 16.0f * s + panel + 60.0f * s;
    const float gap = 16.0f * s, h = 132.0f * s, w = (W - gap) / 2.0f;
    const Rectangle duel = Reveal(Rectangle{x, top, w, h});
    const Rectangle classic{x + w + gap, duel.y, w, h};
    EXPECT_NE(TextIn("CLASSEMENTS ACTUELS", Rectangle{x, duel.y - 60.0f * s, W, 60.0f * s}), nullptr);
    EXPECT_NE(TextIn("Mercure", duel), nullptr);
    EXPECT_NE(TextIn("1100 ELO   #4", duel), nullptr);
    EXPECT_NE(TextIn(w >= 345.0f * s ? "3 parties classées  ·  Vénus à 1200 Elo" : "Vénus à 1200 Elo", duel), nullptr);
    EXPECT_NE(TextIn("Transcendant", classic), nullptr);
    EXPECT_NE(TextIn("2850 ELO   #1", classic), nullptr);
    const Rectangle account = Reveal(Rectangle{x, top + h + 12.0f * s, W, 70.0f * s});
    EXPECT_NE(TextIn("Membre depuis le 01/03/2025", account), nullptr);
    EXPECT_NE(TextIn(std::string("ID  ") + kStandInPlayerId, account), nullptr);

    // The history by the latest result's link: this PC's round first (the
    // newest), then the duel with its replay, then the series match whose
    // rounds are not its replay.
    (void)Reveal(Rectangle{x, below + 16.0f * s, W, panel});
    Click(historyLink);
    ASSERT_EQ(ui::MenuInteractionState().profileTab, 2);
    EXPECT_EQ(Offset(), 0.0f);
    Frame();
    const HistoryCards history = HistoryLayout(Layout());
    EXPECT_NE(recorder.FindText("HISTORIQUE DES PARTIES"), nullptr);
    Rectangle card = Reveal(history.Card(0));
    float shift = history.Card(0).y - card.y;
    const auto at = [&](Rectangle r) { return Rectangle{r.x, r.y - shift, r.width, r.height}; };
    const std::string round = ui::ProfileModeName("casual_classic", view.matchmaking) + "   /   Manche 2";
    EXPECT_NE(TextIn(round, card), nullptr);
    EXPECT_NE(TextIn("SUR CE PC", card), nullptr);
    EXPECT_NE(TextIn("2 éliminations   /   0 morts   /   K/D Sans mort", card), nullptr);
    EXPECT_NE(TextIn("Regarder", at(history.Action(0))), nullptr);

    card = Reveal(history.Card(1));
    shift = history.Card(1).y - card.y;
    EXPECT_NE(TextIn(ui::ProfileModeName("ranked_duel", view.matchmaking), card), nullptr);
    EXPECT_NE(TextIn("VICTOIRE", card), nullptr);
    EXPECT_NE(TextIn("3 éliminations  ·  1 mort  ·  2 manches gagnées", card), nullptr);
    EXPECT_NE(TextIn("01/03/2025  ·  +12.3 Elo", card), nullptr);
    EXPECT_NE(TextIn("Regarder", at(history.Action(1))), nullptr);

    const Rectangle series = Reveal(history.Card(2));
    shift = history.Card(2).y - series.y;
    EXPECT_NE(TextIn("RANG 2", series), nullptr);
    EXPECT_NE(TextIn("28/02/2025", series), nullptr) << "no rating change for an unrated match";
    EXPECT_NE(TextIn("Pas de replay sur ce PC", at(history.Action(2))), nullptr);
    EXPECT_EQ(TextIn("Regarder", series), nullptr);

    // "Regarder" on the duel plays the recorded match.
    shift = history.Card(1).y - Reveal(history.Card(1)).y;
    Click(Centre(at(history.Action(1))));
    auto& replays = infra::replay::Replays();
    EXPECT_TRUE(replays.LoadRunning());
    AwaitLoad();
    EXPECT_EQ(replays.Status(), "");
    ASSERT_TRUE(replays.CurrentPlayback().has_value());
    EXPECT_EQ(replays.CurrentPlayback()->demo.summary.matchId, kDuel);
    EXPECT_EQ(replays.CurrentPlayback()->demo.frames.size(), 10u);
}

TEST_F(ProfileScreenFromService, OverviewAndHistoryAtSixteenHundredByNineHundred) { OverviewAndHistory(1600, 900); }
TEST_F(ProfileScreenFromService, OverviewAndHistoryAtEightHundredBySixHundred) { OverviewAndHistory(800, 600); }

// The statistics and achievements tabs of two players of the service: a new
// one whose account has no finished match yet, and a veteran with lifetime
// statistics and two matches. The rate bars and the achievement bars are
// read back at their pixels where the window lies inside the test display
// (1280 x 720); the larger window checks the texts at their rectangles.
class ProfileStatisticsAndAchievementsFromService : public ProfileFromService {
protected:
    void BothTabs(int width, int height, bool veteran);
    Color Pixel(float x, float y) const { return GetImageColor(zm_setup_test::presented, (int)x, (int)y); }
    static bool OnDisplay(Rectangle r) {
        return r.x >= 0.0f && r.y >= 0.0f && r.x + r.width < 1280.0f && r.y + r.height < 720.0f;
    }
};

void ProfileStatisticsAndAchievementsFromService::BothTabs(int width, int height, bool veteran) {
    if (veteran) {
        service.SetStatistics(Statistics());
        service.SetHistory(json::array({HistoryItem(kDuel, "ranked_duel", "2025-03-01T09:40:00.000Z", 1, 3, 2, 12.34, 1),
                                        HistoryItem(kClassic, "casual_classic", "2025-02-28T20:00:00.000Z", 2, 5, 1, 0.0, 4)}));
    } else {
        json statistics = Statistics();
        for (auto& [key, value] : statistics.items()) {
            if (value.is_number()) value = 0;
        }
        for (json& mode : statistics["modes"]) mode["completed"] = mode["wins"] = 0;
        service.SetStatistics(statistics);
        service.SetHistory(json::array());
    }
    SignIn(width, height, ui::detail::kProfilePage);
    const bool fits = width <= 1280 && height <= 720;  // every pixel of the window is read back
    ui::MenuInteractionState().profileTab = 1;
    Frame();
    ASSERT_EQ(ui::MenuInteractionState().profileTab, 1);
    const Geometry g = Layout();
    const float s = g.s, x = g.body.x, W = g.body.width;
    ASSERT_EQ(ui::ProfileDataStatusHeight(view, W, s), 0.0f) << "everything is loaded";
    const float top = g.body.y + ui::detail::StatisticsHeaderHeight(W, s) + 18.0f * s;
    EXPECT_NE(TextIn(zm_account_test::kStandInDisplayName, Rectangle{x, g.body.y, W, 60.0f * s}), nullptr);
    EXPECT_NE(recorder.FindText("Compte créé le 01/03/2025"), nullptr);

    if (!veteran) {
        EXPECT_NE(TextIn("Ta première partie", Rectangle{x, top, W, 216.0f * s}), nullptr);
        const Rectangle button = Reveal(ui::detail::FirstMatchButton(x, top, W, s));
        ASSERT_NE(TextIn("Choisir une partie", button), nullptr);
        Click(Centre(button));
        EXPECT_EQ(actions.requestedPage, 7);
    } else {
        const Rectangle results = Reveal(Rectangle{x, top, W, 218.0f * s});
        EXPECT_NE(TextIn("Bilan des parties", results), nullptr);
        EXPECT_NE(TextIn("8 parties terminées", results), nullptr);
        // Below: the combat group (six tiles), the records (two) and the table of the four modes.
        const auto group = [&](int items) {
            const int columns = W >= 950.0f * s ? 4 : W >= 750.0f * s ? 3 : 2;
            const int used = std::min(items, columns);
            return (80.0f * (float)((items + used - 1) / used) + 63.0f) * s;
        };
        const float G = 18.0f * s;
        const float tableTop = top + 218.0f * s + G + group(6) + G + group(2) + G;
        const Rectangle table = Reveal(Rectangle{x, tableTop, W, (55.0f * 4.0f + 84.0f) * s});
        EXPECT_NE(TextIn("Bilan par mode", table), nullptr);
        const float inner = W - 40.0f * s;
        const Rectangle rate{x + 20.0f * s + 0.78f * inner, table.y + 83.0f * s, 0.22f * inner - 8.0f * s, 26.0f * s};
        EXPECT_NE(TextIn("50.0 %", rate), nullptr);
        const Rectangle bar{rate.x, rate.y + 32.0f * s, rate.width, 3.0f * s};
        if (fits) {
            ASSERT_TRUE(OnDisplay(bar));
            const float y = bar.y + bar.height / 2.0f;
            // The fill's amber, under whatever veil the page is still fading
            // out when the frame is read (it depends on the frames' timing).
            const Color fill = Pixel(bar.x + 0.25f * bar.width, y);
            EXPECT_TRUE(fill.r > 200 && fill.r > fill.g + 50 && fill.g > fill.b + 60)
                << (int)fill.r << " " << (int)fill.g << " " << (int)fill.b;
            EXPECT_LT(Pixel(bar.x + 0.75f * bar.width, y).r, 120) << "half of the bar stays dark";
        }
    }

    // The achievements tab: the cards at the grid's rectangles, with their bars.
    Offset() = 0.0f;
    Frame();
    Click(Centre(g.tabs[3]));
    ASSERT_EQ(ui::MenuInteractionState().profileTab, 3);
    Frame();
    const float H = ui::ProfileAchievementHeaderHeight(W, s, true);
    const ui::detail::AchievementGrid grid = ui::detail::ResolveAchievementGrid(W, s);
    const std::vector<ac::PlayerAchievement> list =
        ac::BuildPlayerAchievements(view.tutorial.progress, view.profile.summary);
    const std::string count = std::string(veteran ? "7" : "1") + " / 20 SUCCÈS DÉBLOQUÉS";
    EXPECT_NE(TextIn(count, Rectangle{x, g.body.y, W, H}), nullptr);
    const struct {
        const char* id;
        const char* line;
        float fill;
    } cards[] = {
        {"tutorial_chapter_1", nullptr, 0.0f},
        {"matches_1", veteran ? "DÉBLOQUÉ" : "0 / 1", veteran ? 1.0f : 0.0f},
        {"matches_10", veteran ? "8 / 10" : "0 / 10", veteran ? 0.8f : 0.0f},
        {"playtime_10h", "2 h 0 min / 10 h 0 min", 0.2f},
    };
    for (const auto& c : cards) {
        const auto found = std::find_if(list.begin(), list.end(), [&](const ac::PlayerAchievement& a) { return a.id == c.id; });
        ASSERT_NE(found, list.end());
        const Rectangle card = Reveal(grid.Card(x, g.body.y, H, (int)(found - list.begin())));
        EXPECT_NE(TextIn(found->title, card), nullptr) << c.id;
        if (c.line != nullptr) { EXPECT_NE(TextIn(c.line, card), nullptr) << c.id; }
        const Rectangle bar = ui::detail::AchievementBar(card, grid, *found);
        const float track = card.x + card.width - 18.0f * std::max(s, 0.1f) - bar.x;
        EXPECT_NEAR(bar.width, c.fill * track, 0.01f * track) << c.id;
        if (c.fill > 0.0f && fits) {
            ASSERT_TRUE(OnDisplay(bar)) << c.id;
            const Color accent = found->unlocked ? Color{137, 200, 255, 255} : Color{164, 176, 202, 255};
            EXPECT_TRUE(zm_test::ColorNear(Pixel(bar.x + bar.width / 2.0f, bar.y + bar.height / 2.0f), accent, 8))
                << c.id;
        }
    }
    // An unlocked reward card hands its colour to the equipment page.
    const auto cardOf = [&](const char* id) {
        const auto found = std::find_if(list.begin(), list.end(), [&](const ac::PlayerAchievement& a) { return a.id == id; });
        return grid.Card(x, g.body.y, H, (int)(found - list.begin()));
    };
    (void)ui::TakeRewardColorPreview();
    if (veteran) {
        const Rectangle wins = Reveal(cardOf("wins_1"));
        EXPECT_NE(TextIn("Teinte RUBY", wins), nullptr);
        Click(Centre(wins));
        EXPECT_EQ(actions.requestedPage, 8);
        EXPECT_EQ(view.returnPage, ui::detail::kProfilePage);
        EXPECT_EQ(ui::TakeRewardColorPreview(), std::optional<application::Colorway>(4));
    }

    // The equipment page sends the player to the card that unlocks a colour:
    // the profile scrolls to it and outlines it in gold.
    ui::RequestProfileAchievement("wins_10");
    ctx.menu.currentPage = ui::detail::kProfilePage;
    Frame();
    Frame();
    ASSERT_EQ(ui::MenuInteractionState().profileTab, 3);
    Rectangle sapphire = cardOf("wins_10");
    sapphire.y -= Offset();
    EXPECT_NE(TextIn("Teinte SAPPHIRE", sapphire), nullptr) << "the card is in view";
    if (fits) {
        ASSERT_TRUE(OnDisplay(sapphire));
        // One of the pixels across the outline's 2.5 units, whatever the rounding of its edge.
        bool gold = false;
        for (float dx = 0.0f; dx < 2.5f * s; dx += 1.0f) {
            gold = gold || zm_test::ColorNear(Pixel(sapphire.x + dx, sapphire.y + sapphire.height / 2.0f),
                                              Color{255, 213, 144, 255}, 12);
        }
        EXPECT_TRUE(gold);
    }
}

TEST_F(ProfileStatisticsAndAchievementsFromService, NewPlayerAtSixteenHundredByNineHundred) { BothTabs(1600, 900, false); }
TEST_F(ProfileStatisticsAndAchievementsFromService, NewPlayerAtEightHundredBySixHundred) { BothTabs(800, 600, false); }
TEST_F(ProfileStatisticsAndAchievementsFromService, VeteranAtSixteenHundredByNineHundred) { BothTabs(1600, 900, true); }
TEST_F(ProfileStatisticsAndAchievementsFromService, VeteranAtEightHundredBySixHundred) { BothTabs(800, 600, true); }

class ProfileHistoryFromService : public ProfileFromService {};

// The second history page comes from the service when the player asks for it.
TEST_F(ProfileHistoryFromService, MoreMatchesAreReadFromTheServiceUntilTheLastPage) {
    json items = json::array();
    for (int i = 0; i < 21; ++i) {
        char id[40], ended[32];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
        std::snprintf(ended, sizeof ended, "2025-02-%02dT10:00:00.000Z", 27 - i);
        items.push_back(HistoryItem(id, "casual_duel", ended, 1 + i % 2, i == 20 ? 7 : 2, 1, 0.0, 1));
    }
    service.SetHistory(items);
    SignIn(1280, 720, ui::detail::kProfilePage);
    ui::MenuInteractionState().profileTab = 2;
    ctx.menu.currentPage = ui::detail::kProfilePage;
    Offset() = 1e7f;  // the end of the list: the first frame clamps the offset
    Frame();
    Frame();
    EXPECT_EQ(view.profile.history.size(), 20u);
    const ui::UiDrawRecord* more = recorder.FindText("PARTIES SUIVANTES");
    ASSERT_NE(more, nullptr);
    Click(Centre(more->rect));
    ASSERT_TRUE(zm_account_test::Eventually([&] {
        Frame();
        return view.profile.history.size() == 21u && !view.profile.loading;
    }));
    EXPECT_EQ(service.CallsTo("/v1/multiplayer/history?cursor=after-20"), 1u);
    Offset() = 1e7f;
    Frame();
    Frame();
    EXPECT_EQ(recorder.FindText("PARTIES SUIVANTES"), nullptr) << "the service has no page after it";
    const HistoryCards history = HistoryLayout(Layout());
    const Rectangle last{history.Card(20).x, history.Card(20).y - Offset(), history.W, history.h};
    EXPECT_NE(TextIn("7 éliminations  ·  1 mort  ·  1 manche gagnée", last), nullptr) << "the 21st match is the last card";
}

// A recorded replay whose file was damaged afterwards is listed, but opening
// it names the failure in gold above the cards.
TEST_F(ProfileHistoryFromService, ADamagedRecordedReplayShowsTheGoldNotice) {
    service.SetHistory(json::array({HistoryItem(kDuel, "ranked_duel", "2025-03-01T09:40:00.000Z", 2, 1, 0, -3.0, 3)}));
    SignIn(1280, 720, ui::detail::kProfilePage);
    ui::MenuInteractionState().profileTab = 2;
    Record(kDuel, "ranked_duel", 0, 1, 3);
    std::filesystem::path file;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".zmr") file = entry.path();
    }
    ASSERT_FALSE(file.empty());
    // Its end cut off: the header still reads, the frames do not.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 16);

    Frame();
    const HistoryCards before = HistoryLayout(Layout());
    EXPECT_NE(TextIn("DÉFAITE", before.Card(0)), nullptr);
    ASSERT_NE(TextIn("Regarder", before.Action(0)), nullptr) << "the damaged file is still listed";
    Click(Centre(before.Action(0)));
    AwaitLoad();
    auto& replays = infra::replay::Replays();
    EXPECT_FALSE(replays.CurrentPlayback().has_value());
    EXPECT_EQ(replays.Status(), "Ce replay est illisible.");

    Frame();
    const HistoryCards after = HistoryLayout(Layout());
    const ui::UiDrawRecord* notice = recorder.FindText(replays.Status());
    ASSERT_NE(notice, nullptr);
    EXPECT_LT(notice->rect.y, after.Card(0).y);
    EXPECT_GT(notice->rect.y, before.y0);
    EXPECT_EQ(notice->color.r, 255);
    EXPECT_EQ(notice->color.g, 213);
    EXPECT_EQ(notice->color.b, 144);
    EXPECT_NE(TextIn("Regarder", after.Action(0)), nullptr) << "the cards move down under the notice";
}

}  // namespace
}  // namespace zm_profile_service_test
