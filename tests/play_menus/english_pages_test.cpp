// Every menu page drawn in English with the client's real catalog, for a
// signed-in player with a profile, a match history, matchmaking modes, a
// result, servers and the shop: no drawn text may be French
// (tests/i18n/french_text.h). Names and descriptions the services write are
// shown as they come, so the fixture's are English, except the shop's
// currency and descriptions, which the client translates. Two texts are also
// read for what they say: the rejoin offer and the win rate's label. The same
// pages in every language in the smallest window are checked for fitted
// texts shrunk below their French size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "application/client/i18n/catalog.h"
#include "application/client/i18n/translate.h"
#include "application/client/menus/menu_view.h"
#include "infra/render/assets/main_menu_assets.h"
#include "infra/ui/menus/connection_screen.h"
#include "infra/ui/menus/matchmaking_lobby_options.h"
#include "infra/ui/menus/matchmaking_mode_card.h"
#include "infra/ui/menus/matchmaking_screen.h"
#include "infra/ui/menus/menu_screen.h"
#include "infra/ui/menus/pause_screen.h"
#include "infra/ui/menus/play_menu_screen.h"
#include "infra/ui/pages/shop_balance.h"
#include "tests/i18n/french_text.h"
#include "tests/menu_header/menu_window.h"
#include "tests/play_menus/lobby_states.h"

namespace english_pages {
namespace {

namespace ac = application::client;
namespace ui = infra::ui;

ac::MatchmakingMode Mode(const char* id, const char* label, bool ranked, int players) {
    ac::MatchmakingMode m;
    m.id = id;
    m.label = label;
    m.ranked = ranked;
    m.enabled = m.available = true;
    m.minPlayers = 2;
    m.maxPlayers = players;
    m.fillSeconds = 30;
    m.rounds = 3;
    m.roundSeconds = 120;
    m.eliminationsToWin = 10;
    return m;
}

ac::ShopOfferView Offer(const char* id, const char* kind, const char* name, const char* description, int price) {
    ac::ShopOfferView offer;
    offer.id = id;
    offer.name = name;
    offer.description = description;
    offer.price = price;
    offer.items = {ac::ShopItemView{id, kind, name, ""}};
    return offer;
}

class EnglishPages : public zm_menu_test::MenuWindow {
protected:
    void SetUp() override {
        MenuWindow::SetUp();
        ac::i18n::InstallCatalog();
        // The window fixture takes the hook away after every test.
        ac::i18n::detail::resolver = &ac::i18n::detail::Resolve;
        ac::i18n::SetLanguage("en");
        Statics();
    }
    void TearDown() override {
        if (IsWindowReady()) infra::render_internal::UnloadMainMenuAssets(Render().assets.mainMenu);
        Statics();
        ac::i18n::SetLanguage("en");
        MenuWindow::TearDown();
    }
    static void Statics() {
        ui::detail::ResetMatchmakingScreen();
        ui::detail::ResetMatchmakingLobbyOptions();
        ui::detail::ResetModeCardHighlights();
        ui::detail::ServerAccess() = ui::detail::ServerAccessState{};
        ui::shop::ShopInteraction() = ui::shop::Interaction{};
    }
    static infra::render_internal::RenderState& Render() { return infra::render_internal::GetRenderState(); }

    // A signed-in player with everything the service gives.
    static ac::MenuViewState Player() {
        ac::MenuViewState view;
        view.screenWidth = 1600;
        view.screenHeight = 900;
        view.reduceMenuMotion = true;
        view.account = ac::AccountView{true, true, true, false, 3, zm_play_test::PlayerUuid(1), "Ada", "", "", -1};
        ac::MatchmakingView& m = view.matchmaking;
        // The labels the service's modes carry; the built-in modes show titles of their own.
        m.modes = {Mode("casual_duel", "Duel", false, 2), Mode("ranked_duel", "Duel classé", true, 2),
                   Mode("casual_classic", "Mêlée libre", false, 8), Mode("ranked_classic", "Mêlée classée", true, 8)};
        m.selectedQueue = "casual_duel";
        m.polled = m.snapshotReceived = true;
        m.snapshot.generatedAt = "2026-12-17T12:00:10.000Z";
        m.snapshot.ratings = {ac::MatchmakingRating{"ranked_duel", 1234.5, 12, 40}};
        ac::PlayerProfileSummary summary;
        summary.id = view.account.playerId;
        summary.createdAt = "2026-03-02T10:00:00.000Z";
        summary.totalSeconds = 5400;
        summary.ratings = m.snapshot.ratings;
        summary.ratingsLoaded = true;
        ac::PlayerLifetimeStatistics stats;
        stats.completed = 12;
        stats.wins = 5;
        stats.draws = 2;
        stats.losses = 5;
        stats.eliminations = 40;
        stats.roundWins = 14;
        stats.survivalSeconds = 3000;
        stats.modes = {ac::PlayerModeStatistics{"ranked_duel", 12, 5}};
        summary.statistics = stats;
        view.profile.started = view.profile.answered = true;
        view.profile.summary = summary;
        ac::PlayerHistoryMatch won;
        won.id = "m1";
        won.mode = "ranked_duel";
        won.state = "completed";
        won.createdAt = "2026-12-16T20:00:00.000Z";
        won.endedAt = "2026-12-16T20:06:00.000Z";
        won.rank = 1;
        won.eliminations = 7;
        won.roundWins = 2;
        won.ratingDelta = 12.5;
        won.deaths = 3;
        ac::PlayerHistoryMatch draw = won;
        draw.id = "m2";
        draw.rank = 1;
        draw.sharedFirst = true;
        draw.ratingDelta = 0.0;
        ac::PlayerHistoryMatch cancelled = won;
        cancelled.id = "m3";
        cancelled.state = "cancelled";
        cancelled.rank = 0;
        cancelled.ratingDelta.reset();
        view.profile.history = {won, draw, cancelled};
        view.developmentServers.state = true;
        view.developmentServers.servers = {
            ac::DevelopmentServer{"dev-1", "Sandbox", "The team's test server", "127.0.0.1:8303"}};
        view.developmentServers.availability = {ac::ServerAvailability{1, 42u}};
        view.shop.enabled = view.shop.loaded = true;
        view.shop.currency = "Éclats";
        view.shop.balance = 1200;
        view.shop.offers = {
            Offer("mistral", "robot_skin", "Mistral", "Un châssis de coursier en céramique claire, à visière orange.", 350),
            Offer("forge", "weapon_skin", "Forge", "Un habillage de fonderie pour le lance-grenades.", 450),
            Offer("solar-aura", "aura", "Aura solaire", "Un liseré ambré suit les contours du personnage.", 300)};
        view.shop.owned = {"mistral"};
        return view;
    }

    static void WithMaps(ac::MenuViewState& view) {
        auto catalog = std::make_shared<ac::MapCatalog>();
        catalog->push_back(ac::MapCatalogEntry{"Varuzod", "maps/la-traverse.zmmap", true, false, nullptr});
        catalog->push_back(ac::MapCatalogEntry{"arena-2", "maps/arena-2.zmmap", false, false, nullptr});
        view.sessionSetup.catalog = catalog;
        view.sessionSetup.localMaps =
            std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"maps/la-traverse.zmmap", "maps/arena-2.zmmap"});
        view.sessionSetup.selectedMapIndex = 0;
        view.sessionSetup.config.mapPath = "maps/la-traverse.zmmap";
        view.sessionSetup.config.serverName = "Ada's game";
    }

    // Two frames of the page (the second after its first frame's changes),
    // with every text of the second recorded.
    void Draw(const std::string& name, ac::MenuViewState view, const std::function<void()>& before = {}) {
        Screen(name, view, [&view] {
            ac::MenuActions actions;
            ui::DrawMenuScreen(view, 0, actions);
        }, before);
    }
    void Screen(const std::string& name, ac::MenuViewState& view, const std::function<void()>& draw,
                const std::function<void()>& before = {}) {
        const ui::UiDrawRecorder recorder = Recorded(view, draw, before);
        int texts = 0;
        for (const ui::UiDrawRecord& draw : recorder.OfKind(ui::UiDrawKind::Text)) {
            ++texts;
            const std::string why = zm_i18n_test::FrenchIn(draw.text);
            EXPECT_TRUE(why.empty()) << name << ": \"" << draw.text << "\" (" << why << ")";
        }
        EXPECT_GT(texts, 0) << name << " drew nothing";
    }
    // The menu screen of view, two frames as above, with what the second drew.
    static ui::UiDrawRecorder Recorded(ac::MenuViewState& view, const std::function<void()>& before = {}) {
        return Recorded(view, [&view] {
            ac::MenuActions actions;
            ui::DrawMenuScreen(view, 0, actions);
        }, before);
    }
    static ui::UiDrawRecorder Recorded(ac::MenuViewState& view, const std::function<void()>& draw,
                                       const std::function<void()>& before) {
        view.screenWidth = GetScreenWidth();
        view.screenHeight = GetScreenHeight();
        ui::UiDrawRecorder recorder;
        for (int frame = 0; frame < 2; ++frame) {
            if (before) before();
            recorder = ui::UiDrawRecorder{};
            ui::SetUiDrawRecorder(&recorder);
            BeginDrawing();
            ClearBackground(BLACK);
            draw();
            EndDrawing();
            ui::SetUiDrawRecorder(nullptr);
        }
        return recorder;
    }
};

TEST_F(EnglishPages, EveryPageOfASignedInPlayerIsEnglish) {
    Open(1600, 900);
    infra::render_internal::LoadMainMenuAssetsFrom(Render().assets.mainMenu, ZM_SOURCE_DIR);
    for (int page = 0; page < ac::kMenuPageCount; ++page) {
        if (page == 13) continue;  // the result page needs a result (below)
        ac::MenuViewState view = Player();
        view.currentPage = page;
        Draw("page " + std::to_string(page), view);
    }
    // Signed out, the service telling why.
    for (int page : {0, 2, 6, 7, 8, 15}) {
        ac::MenuViewState view = Player();
        view.account = ac::AccountView{true, true, false, false, 1, "", "", "",
                                       ac::i18n::Translate("Sign back in to play online."), -1};
        view.profile = ac::PlayerProfileView{};
        view.shop = ac::ShopView{};
        view.shop.enabled = true;
        view.currentPage = page;
        Draw("signed out, page " + std::to_string(page), view);
    }
    // The local pages over a shipped map and one of the player's, in each mode.
    for (int page : {1, 4, 9, 12}) {
        for (int mode = 1; mode <= 3; ++mode) {
            ac::MenuViewState view = Player();
            WithMaps(view);
            view.sessionSetup.config.mode = mode;
            view.sessionSetup.config.scoreLimit = mode == 2 ? 10 : 0;
            view.sessionSetup.config.timeLimitMinutes = mode == 2 ? 5 : 0;
            view.currentPage = page;
            Draw("local page " + std::to_string(page) + ", mode " + std::to_string(mode), view);
        }
    }
    for (int tab = 0; tab < 6; ++tab) {
        ac::MenuViewState view = Player();
        view.currentPage = 3;
        view.settingsTab = tab;
        Draw("settings tab " + std::to_string(tab), view);
    }
    for (int tab = 0; tab < 4; ++tab) {
        ac::MenuViewState view = Player();
        view.currentPage = 6;
        Draw("profile tab " + std::to_string(tab), view, [tab] {
            ui::MenuInteractionState().menuId = 6;
            ui::MenuInteractionState().profileTab = tab;
        });
    }
    for (int category = 0; category < 5; ++category) {
        ac::MenuViewState view = Player();
        view.currentPage = 15;
        Draw("shop tab " + std::to_string(category), view, [&view, category] {
            ui::shop::ShopInteraction().account_id = view.account.playerId;
            ui::shop::ShopInteraction().category = category;
        });
    }
    for (int section = 0; section < 6; ++section) {
        ac::MenuViewState view = Player();
        view.currentPage = 8;
        Draw("equipment section " + std::to_string(section), view,
             [section] { ui::MenuInteractionState().equipmentSection = section; });
    }
}

TEST_F(EnglishPages, MatchmakingAndResultAreEnglish) {
    Open(1600, 900);
    infra::render_internal::LoadMainMenuAssetsFrom(Render().assets.mainMenu, ZM_SOURCE_DIR);
    {
        ac::MenuViewState view = Player();
        view.currentPage = 2;
        view.matchmaking.searching = true;
        view.matchmaking.waitSeconds = 14.0;
        view.matchmaking.snapshot.queue =
            ac::MatchmakingQueue{"casual_duel", "2026-12-17T12:00:00.000Z", "2026-12-17T12:00:30.000Z", 1, 1};
        Draw("searching", view);
    }
    {
        ac::MenuViewState view = Player();
        view.currentPage = 2;
        ac::MatchmakingAssignment assignment;
        assignment.matchId = "m9";
        assignment.mode = "ranked_duel";
        assignment.state = "preparing";
        view.matchmaking.snapshot.assignment = assignment;
        Draw("assigned", view);
    }
    {
        ac::MenuViewState view = Player();
        view.currentPage = 13;
        application::MsgManagedMatchState state = zm_play_test::RankedState(2, 4, zm_play_test::PlayerUuid(800));
        state.mode = "ranked_duel";
        state.participants[0].displayName = "Ada";
        state.participants[0].placement = 1;
        state.participants[1].displayName = "Bo";
        state.participants[1].placement = 1;
        view.managedMatch.state = zm_play_test::Received(state);
        ASSERT_TRUE(view.managedMatch.state);
        view.managedMatch.localEntry = 0;
        view.managedMatch.outcome = ac::MatchOutcome::Draw;
        Draw("result", view);
    }
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return text;
}

// Back from a ranked duel the player is still signed in: the page that offers
// the rejoin speaks of reconnecting to the match, never of signing in.
TEST_F(EnglishPages, ARejoinableMatchDoesNotAskASignedInPlayerToSignIn) {
    Open(1600, 900);
    infra::render_internal::LoadMainMenuAssetsFrom(Render().assets.mainMenu, ZM_SOURCE_DIR);
    ac::MenuViewState view = Player();
    view.currentPage = 2;
    ac::MatchmakingAssignment assignment;
    assignment.matchId = "m9";
    assignment.mode = "ranked_duel";
    assignment.state = "running";
    view.matchmaking.snapshot.assignment = assignment;
    view.matchmaking.canJoinAssignment = true;
    const ui::UiDrawRecorder recorder = Recorded(view);
    ASSERT_NE(recorder.FindText(ac::i18n::Translate("REJOINDRE MA PARTIE")), nullptr);
    for (const ui::UiDrawRecord& draw : recorder.OfKind(ui::UiDrawKind::Text)) {
        EXPECT_EQ(Lower(draw.text).find("sign in"), std::string::npos) << draw.text;
    }
}

// The statistics tab shows the win rate over a label and the counts over
// theirs on one row: in no language may the rate's label read as the wins'.
TEST_F(EnglishPages, TheWinRateIsLabelledApartFromTheWinsInEveryLanguage) {
    Open(1600, 900);
    for (const std::string_view language : ac::kClientLanguageCodes) {
        ac::i18n::SetLanguage(language);
        ac::MenuViewState view = Player();
        view.currentPage = 6;
        const ui::UiDrawRecorder recorder = Recorded(view, [] {
            ui::MenuInteractionState().menuId = 6;
            ui::MenuInteractionState().profileTab = 1;
        });
        const ui::UiDrawRecord* rate = recorder.FindText(ac::i18n::Translate("de victoires"));
        ASSERT_NE(rate, nullptr) << language;
        std::vector<std::string> row;
        for (const ui::UiDrawRecord& draw : recorder.draws) {
            if (draw.kind != ui::UiDrawKind::Text || &draw == rate) continue;
            if (std::abs(draw.rect.y - rate->rect.y) < 1.0f) row.push_back(draw.text);
        }
        // Wins, losses and draws.
        ASSERT_EQ(row.size(), 3u) << language;
        for (const std::string& label : row) EXPECT_NE(Lower(label), Lower(rate->text)) << language;
    }
}

TEST_F(EnglishPages, PauseAndConnectionScreensAreEnglish) {
    Open(1600, 900);
    infra::render_internal::LoadMainMenuAssetsFrom(Render().assets.mainMenu, ZM_SOURCE_DIR);
    for (int variant = 0; variant < 6; ++variant) {
        ac::MenuViewState view = Player();
        // 4 and 5: the host of a local game, then its session panel.
        if (variant >= 4) {
            WithMaps(view);
            view.sessionSetup.sessionPresent = view.sessionSetup.isHost = true;
            view.sessionSetup.hostPanelOpen = variant == 5;
        }
        view.leaveConfirmationPending = variant == 1;
        view.tutorial.active = variant == 2;
        const int page = variant == 3 ? 1 : 0;
        Screen("pause " + std::to_string(variant), view, [&view, page] {
            ac::PauseOverlayActions actions;
            ui::DrawPauseOverlay(view, page, actions);
        });
    }
    ac::MenuViewState view = Player();
    view.statusMessage = std::string(ac::i18n::Translate("Connexion à ")) + "192.168.1.20:8303…";
    Screen("connecting", view, [&view] { ui::DrawConnectionAttempt(view); });
}

// Every page and screen of the first test, by name, as a view to draw with
// its state set up first: built anew for each language, since the views
// carry translated texts.
struct PageCase {
    PageCase(std::string n, std::function<void(ac::MenuViewState&)> v, std::function<void()> b = {})
        : name(std::move(n)), view(std::move(v)), before(std::move(b)) {}
    std::string name;
    std::function<void(ac::MenuViewState&)> view;
    std::function<void()> before;
    int pause = -1;  // the pause overlay's page, or -1 for the menu screen
    bool connecting = false;
};

std::vector<PageCase> EveryPage() {
    std::vector<PageCase> cases;
    for (int page = 0; page < ac::kMenuPageCount; ++page) {
        if (page == 13) continue;  // the result page below
        cases.push_back({"page " + std::to_string(page), [page](ac::MenuViewState& v) { v.currentPage = page; }});
    }
    for (int page : {0, 2, 6, 7, 8, 15}) {
        cases.push_back({"signed out, page " + std::to_string(page), [page](ac::MenuViewState& v) {
                             v.account = ac::AccountView{true, true, false, false, 1, "", "", "",
                                                         ac::i18n::Translate("Sign back in to play online."), -1};
                             v.profile = ac::PlayerProfileView{};
                             v.shop = ac::ShopView{};
                             v.shop.enabled = true;
                             v.currentPage = page;
                         }});
    }
    for (int page : {1, 4, 9, 12}) {
        for (int mode = 1; mode <= 3; ++mode) {
            cases.push_back({"local page " + std::to_string(page) + ", mode " + std::to_string(mode),
                             [page, mode](ac::MenuViewState& v) {
                                 v.sessionSetup.config.mode = mode;
                                 v.sessionSetup.config.scoreLimit = mode == 2 ? 10 : 0;
                                 v.sessionSetup.config.timeLimitMinutes = mode == 2 ? 5 : 0;
                                 v.currentPage = page;
                             }});
        }
    }
    for (int tab = 0; tab < 6; ++tab) {
        cases.push_back({"settings tab " + std::to_string(tab), [tab](ac::MenuViewState& v) {
                             v.currentPage = 3;
                             v.settingsTab = tab;
                         }});
    }
    for (int tab = 0; tab < 4; ++tab) {
        cases.push_back({"profile tab " + std::to_string(tab), [](ac::MenuViewState& v) { v.currentPage = 6; },
                         [tab] {
                             ui::MenuInteractionState().menuId = 6;
                             ui::MenuInteractionState().profileTab = tab;
                         }});
    }
    // A new account: no statistics yet and no match.
    cases.push_back({"new account's statistics", [](ac::MenuViewState& v) {
                         v.currentPage = 6;
                         v.profile.summary->statistics.reset();
                         v.profile.history.clear();
                     },
                     [] {
                         ui::MenuInteractionState().menuId = 6;
                         ui::MenuInteractionState().profileTab = 1;
                     }});
    for (int category = 0; category < 5; ++category) {
        cases.push_back({"shop tab " + std::to_string(category), [](ac::MenuViewState& v) { v.currentPage = 15; },
                         [category] {
                             ui::shop::ShopInteraction().account_id = zm_play_test::PlayerUuid(1);
                             ui::shop::ShopInteraction().category = category;
                         }});
    }
    for (int section = 0; section < 6; ++section) {
        cases.push_back({"equipment section " + std::to_string(section), [](ac::MenuViewState& v) { v.currentPage = 8; },
                         [section] { ui::MenuInteractionState().equipmentSection = section; }});
    }
    cases.push_back({"searching", [](ac::MenuViewState& v) {
                         v.currentPage = 2;
                         v.matchmaking.searching = true;
                         v.matchmaking.waitSeconds = 14.0;
                         v.matchmaking.snapshot.queue = ac::MatchmakingQueue{
                             "casual_duel", "2026-12-17T12:00:00.000Z", "2026-12-17T12:00:30.000Z", 1, 1};
                     }});
    cases.push_back({"result", [](ac::MenuViewState& v) {
                         v.currentPage = 13;
                         application::MsgManagedMatchState state =
                             zm_play_test::RankedState(2, 4, zm_play_test::PlayerUuid(800));
                         state.mode = "ranked_duel";
                         state.participants[0].displayName = "Ada";
                         state.participants[0].placement = 1;
                         state.participants[1].displayName = "Bo";
                         state.participants[1].placement = 1;
                         v.managedMatch.state = zm_play_test::Received(state);
                         v.managedMatch.localEntry = 0;
                         v.managedMatch.outcome = ac::MatchOutcome::Draw;
                     }});
    for (int variant = 0; variant < 6; ++variant) {
        PageCase pause{"pause " + std::to_string(variant), [variant](ac::MenuViewState& v) {
                           if (variant >= 4) {
                               v.sessionSetup.sessionPresent = v.sessionSetup.isHost = true;
                               v.sessionSetup.hostPanelOpen = variant == 5;
                           }
                           v.leaveConfirmationPending = variant == 1;
                           v.tutorial.active = variant == 2;
                       }};
        pause.pause = variant == 3 ? 1 : 0;
        cases.push_back(pause);
    }
    PageCase connecting{"connecting", [](ac::MenuViewState& v) {
                            v.statusMessage = std::string(ac::i18n::Translate("Connexion à ")) + "192.168.1.20:8303…";
                        }};
    connecting.connecting = true;
    cases.push_back(connecting);
    return cases;
}

// The texts fitted into a rectangle, in drawing order, each with the size
// it was drawn at.
struct FittedText {
    std::string text;
    Rectangle box{};
    float size = 0.0f;
};

// The same rectangle of the layout: the same size at the same left edge. Its
// top may differ, where a paragraph above it wraps onto more lines.
bool SameBox(const Rectangle& a, const Rectangle& b) {
    return std::abs(a.x - b.x) < 0.01f && std::abs(a.width - b.width) < 0.01f && std::abs(a.height - b.height) < 0.01f;
}

// The smallest window the client takes shrinks a text that does not fit its
// rectangle: in every language each page's fitted texts are drawn no smaller
// than the French text in the same rectangle, or than 11 px where the French
// is larger. A size is read as a player sees it on the screen, the height of
// the face's capitals in pixels, which is about three fifths of the size the
// text is drawn at. Rectangles that depend on their text's own width have no
// French counterpart to compare with and are left out.
class SmallWindowPages : public EnglishPages {
protected:
    std::vector<FittedText> Fitted(const PageCase& c) {
        Statics();
        ac::MenuViewState view = Player();
        WithMaps(view);
        view.sessionSetup.config.serverName = ac::i18n::Translate("My local game");
        // The balance of a new account. A four-digit one does not fit the
        // header's 45 pixels in any language, French included.
        view.shop.balance = 0;
        c.view(view);
        const std::function<void()> draw = [&] {
            if (c.connecting) {
                ui::DrawConnectionAttempt(view);
            } else if (c.pause >= 0) {
                ac::PauseOverlayActions actions;
                ui::DrawPauseOverlay(view, c.pause, actions);
            } else {
                ac::MenuActions actions;
                ui::DrawMenuScreen(view, 0, actions);
            }
        };
        const ui::UiDrawRecorder recorder = Recorded(view, draw, c.before);
        std::vector<FittedText> fitted;
        for (const ui::UiDrawRecord& d : recorder.OfKind(ui::UiDrawKind::Text)) {
            if (d.box.width > 0.0f) fitted.push_back({d.text, d.box, CapitalHeight(d.rect.height)});
        }
        return fitted;
    }
    // The height of a capital H in pixels for a text drawn at `size`. Both
    // menu faces share their capitals' height, checked once by the test.
    static float CapitalHeight(float size, bool bold = true) {
        const infra::render_internal::MainMenuAssets& menu = Render().assets.mainMenu;
        const Font& face = bold ? menu.titleFont : menu.bodyFont;
        return face.recs[GetGlyphIndex(face, 'H')].height * size / (float)face.baseSize;
    }
};

TEST_F(SmallWindowPages, NoTranslationIsShrunkBelowItsFrenchSize) {
    Open(960, 540);
    infra::render_internal::LoadMainMenuAssetsFrom(Render().assets.mainMenu, ZM_SOURCE_DIR);
    ASSERT_NE(Render().assets.mainMenu.titleFont.texture.id, 0u) << "the menu faces are the build's";
    ASSERT_NE(Render().assets.mainMenu.bodyFont.texture.id, 0u);
    EXPECT_NEAR(CapitalHeight(100.0f, true), CapitalHeight(100.0f, false), 2.0f);
    constexpr float kReadable = 11.0f;
    int compared = 0;
    for (const PageCase& c : EveryPage()) {
        ac::i18n::SetLanguage("fr");
        const std::vector<FittedText> french = Fitted(c);
        for (const std::string_view language : ac::kClientLanguageCodes) {
            if (language == "fr") continue;
            ac::i18n::SetLanguage(language);
            const std::vector<FittedText> shown = Fitted(c);
            std::vector<bool> used(french.size(), false);
            for (const FittedText& t : shown) {
                // The same rectangle's next French text not yet paired.
                size_t k = 0;
                while (k < french.size() && (used[k] || !SameBox(french[k].box, t.box))) ++k;
                if (k == french.size()) continue;
                used[k] = true;
                ++compared;
                const float least = std::min(french[k].size, kReadable);
                EXPECT_GE(t.size + 0.01f, least)
                    << language << ", " << c.name << ": \"" << t.text << "\" " << t.size << " px high where \""
                    << french[k].text << "\" is " << french[k].size << " px, in " << t.box.width << " x "
                    << t.box.height << " at " << t.box.x << ", " << t.box.y;
            }
        }
    }
    EXPECT_GT(compared, 1000);
    ac::i18n::SetLanguage("en");
}

}  // namespace
}  // namespace english_pages
