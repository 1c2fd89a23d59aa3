// The result card's rating change over the real parts behind it: the
// profile read by the real account adapter from the HTTPS stand-in of the
// account service, its history handed to the page, and the page drawn in a
// window under the private Xvfb. Until the history holds the match the
// card says so; once it does, the figure shows.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "infra/draw/hud_batch.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_shaders.h"
#include "infra/ui/menus/match_result_screen.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "tests/accounts/account_service_fixture.h"
#include "tests/match_result/result_states.h"
#include "tests/raylib/display.h"
#include "tests/ui_batch/shared_ui_window.h"

namespace zm_result_test {
namespace {

namespace ac = application::client;
namespace ui = infra::ui;
using nlohmann::json;
using zm_account_test::kStandInPlayerId;

const std::string kResultMatch = zm_play_test::PlayerUuid(610);

json HistoryItem(const std::string& matchId, double ratingDelta) {
    const json self = {{"playerId", kStandInPlayerId}, {"rank", 2},         {"eliminations", 3},
                       {"roundWins", 0},               {"forfeit", false}, {"ratingDelta", ratingDelta},
                       {"deaths", 0}};
    const json winner = {{"playerId", zm_play_test::PlayerUuid(2)}, {"rank", 1}, {"eliminations", 3},
                         {"roundWins", 0}, {"forfeit", false}, {"ratingDelta", -ratingDelta}, {"deaths", 2}};
    return {{"id", matchId},
            {"mode", "ranked_classic"},
            {"state", "completed"},
            {"createdAt", "2026-12-17T11:50:00.000Z"},
            {"startedAt", "2026-12-17T11:51:00.000Z"},
            {"endedAt", "2026-12-17T11:55:00.000Z"},
            {"reason", nullptr},
            {"participants", json::array({self, winner})}};
}

class MatchResultService : public zm_account_test::AccountServiceTest {
protected:
    void SetUp() override {
        ui::GetFrameContext() = ui::FrameContext{};
        ui::MenuInteractionState() = ui::MenuInteraction{};
        ASSERT_TRUE(zm_test::OpenSharedUiWindow(1280, 720, "match result"));
        ui::SetUiDrawRecorder(&recorder);
    }
    void TearDown() override {
        ui::SetUiDrawRecorder(nullptr);
        ui::EndHudBatch();  // the shared window and its shaders stay for the next test
        ui::GetFrameContext() = ui::FrameContext{};
        ui::MenuInteractionState() = ui::MenuInteraction{};
    }

    // The profile as the adapter reads it, its history put where the page reads it.
    void ReadProfile(uint64_t serial) {
        adapter_->ReadPlayerProfile(serial, kStandInPlayerId, "");
        std::optional<ac::PlayerProfileEvent> event;
        ASSERT_TRUE(zm_account_test::Eventually([&] { return (event = adapter_->PollPlayerProfile()).has_value(); }));
        ASSERT_EQ(event->requestId, serial);
        ASSERT_TRUE(event->history);
        view.profile.history = event->history->items;
        view.profile.loading = false;
    }
    // The rating value drawn in the card's last column this frame.
    const ui::UiDrawRecord* RatingValue() {
        recorder = ui::UiDrawRecorder{};
        ac::MenuActions actions;
        ui::DrawMatchResultScreen(view, actions);
        const ui::detail::MatchResultLayout l = ui::detail::ResolveMatchResultLayout(1280, 720, 2);
        const Rectangle value{l.left + 0.77f * l.width + 12, l.card.y + 57, 0.23f * l.width - 24, 55};
        for (const ui::UiDrawRecord& d : recorder.draws) {
            if (d.kind != ui::UiDrawKind::Text) continue;
            if (CheckCollisionPointRec(Vector2{d.rect.x + 0.5f * d.rect.width, d.rect.y + 0.5f * d.rect.height}, value)) {
                return &d;
            }
        }
        return nullptr;
    }

    ac::MenuViewState view;
    ui::UiDrawRecorder recorder;
};

TEST_F(MatchResultService, RatingChangeIsUnconfirmedUntilTheHistoryHoldsTheMatch) {
    StoreSignIn();
    Open();
    view.currentPage = 13;
    view.account.playerId = kStandInPlayerId;
    view.managedMatch.state =
        FinishedClassic({{"Rin", 2, 3, 60'000}, {"Bruno", 1, 3, 90'000}}, kResultMatch, kStandInPlayerId);
    ASSERT_TRUE(view.managedMatch.state);
    view.managedMatch.localEntry = 0;
    view.managedMatch.outcome = ac::MatchOutcome::Defeat;

    // The history has an older match only.
    service_.Script("GET /v1/multiplayer/history",
                    {{200, json{{"items", json::array({HistoryItem(zm_play_test::PlayerUuid(611), 8.0)})},
                                {"nextCursor", nullptr}}.dump(), 0}});
    ReadProfile(1);
    ASSERT_EQ(view.profile.history.size(), 1u);
    const ui::UiDrawRecord* pending = RatingValue();
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->text, "Non confirmé");
    view.profile.loading = true;
    const ui::UiDrawRecord* loading = RatingValue();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->text, "En cours");

    // The service has confirmed the match.
    service_.Script("GET /v1/multiplayer/history",
                    {{200, json{{"items", json::array({HistoryItem(kResultMatch, 12.46),
                                                       HistoryItem(zm_play_test::PlayerUuid(611), 8.0)})},
                                {"nextCursor", nullptr}}.dump(), 0}});
    ReadProfile(2);
    const ui::UiDrawRecord* figure = RatingValue();
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->text, "+12.5");
    EXPECT_TRUE(Near(figure->color, ui::menu_style::Success, 0));
}

}  // namespace
}  // namespace zm_result_test
