#pragma once

// The profile pages' window bench: a window under the process's private Xvfb
// with the main menu's pictures, the profile page drawn with the page's own
// geometry at hand (tabs, scrolled body, way back), the texts found at
// rectangles, focus targets by place, and the replay store pointed at the
// test's temporary folder.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "application/client/online/match_history.h"
#include "application/client/online/profile_frame_history.h"
#include "infra/draw/menu_text.h"
#include "infra/render/assets/main_menu_assets.h"
#include "infra/replay/native_replay.h"
#include "infra/replay/replay_file.h"
#include "infra/ui/menus/matchmaking_mode_card.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/pages/profile_records.h"
#include "infra/ui/pages/profile_screen.h"
#include "infra/ui/pages/profile_statistics.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/page_layout.h"
#include "infra/ui/toolkit/page_shell.h"
#include "infra/ui/toolkit/rank_frame.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "tests/build_paths.h"
#include "tests/replay/replay_fixtures.h"
#include "tests/replay/replay_ports.h"
#include "tests/setup_screens/setup_fixture.h"
#include "tests/ui_batch/scripted_input.h"

namespace zm_profile_test {

namespace ac = application::client;
namespace ui = infra::ui;
using ui::UiDrawRecord;

inline constexpr const char* kOwner = "00000000-0000-4000-8000-000000000001";
inline constexpr float kGutter = 14.0f;  // the scroll area's bar

struct Geometry {
    float s = 0.0f;
    Rectangle content{};
    std::array<Rectangle, 4> tabs{};
    Rectangle body{};  // the scrolled tab body at offset 0
    Rectangle back{};  // the shell's "Retour"
};

inline Vector2 Centre(Rectangle r) { return Vector2{r.x + r.width / 2.0f, r.y + r.height / 2.0f}; }

// The history tab's cards at scroll offset 0, under the header with the
// keep sentence of five replays and the store's notice when it has one.
struct HistoryCards {
    float y0 = 0.0f, x = 0.0f, W = 0.0f, t = 0.0f, h = 0.0f;
    bool wide = false;
    float x0 = 0.0f, c = 0.0f, alpha = 0.0f;
    Rectangle Card(int i) const { return Rectangle{x, y0 + (float)i * (h + 14.0f * t), W, h}; }
    // The "Regarder" link, or the "Pas de replay sur ce PC" note.
    Rectangle Action(int i) const {
        return Rectangle{x0 + c - alpha, Card(i).y + (wide ? 62.0f : 91.0f) * t, alpha, 46.0f * t};
    }
};

inline HistoryCards HistoryLayout(const Geometry& g) {
    HistoryCards k;
    const float s = g.s;
    k.t = std::max(s, 0.1f);
    k.W = g.body.width;
    k.x = g.body.x;
    k.wide = ui::detail::kWideHistoryCard * k.t <= k.W;
    k.h = (k.wide ? 132.0f : 148.0f) * k.t;
    const char* sentence = "Ce PC conserve tes 5 derniers replays. La limite se règle dans Paramètres.";
    const float p = ui::MenuParagraphHeight(sentence, std::max(k.W - 36.0f * s, 1.0f), 20.0f * s);
    k.y0 = g.body.y + 60.0f * s + p + 12.0f * s;
    const std::string& failure = infra::replay::Replays().Status();
    if (!failure.empty()) {
        k.y0 += 36.0f * s + ui::MenuParagraphHeight(failure.c_str(), std::max(k.W - 36.0f * s, 1.0f), 20.0f * s);
    }
    const float a = std::min(210.0f * k.t, std::max(90.0f * k.t, 0.23f * k.W)) - 6.0f * k.t;
    k.x0 = k.x + 6.0f * k.t + a + 12.0f * k.t;
    k.c = k.x + k.W - 18.0f * k.t - k.x0;
    k.alpha = std::min(0.36f * k.c, 190.0f * k.t);
    return k;
}

class ProfileWindow : public zm_setup_test::SetupWindow {
protected:
    void SetUp() override {
        SetupWindow::SetUp();
        ac::frame_detail::Data() = ac::frame_detail::Store{};
        (void)ui::ConsumeProfileAchievementTarget();
        infra::replay::Replays().Configure(folder);
    }
    void TearDown() override {
        auto& replays = infra::replay::Replays();
        for (int i = 0; i < 500 && replays.LoadRunning(); ++i) {
            Play();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        replays.StopPlayback();
        replays.Configure({});
        ac::frame_detail::Data() = ac::frame_detail::Store{};
        SetupWindow::TearDown();
    }
    void Open(int width, int height, int page) {
        SetupWindow::Open(width, height);
        auto& menu = infra::render_internal::GetRenderState().assets.mainMenu;
        infra::render_internal::LoadMainMenuAssetsFrom(menu, ZM_SOURCE_DIR);
        view.currentPage = page;
    }
    Geometry Layout() const {
        const float W = (float)GetScreenWidth(), H = (float)GetScreenHeight();
        const bool hub = ui::detail::HubPageGroup(view.currentPage) != ui::detail::PageGroup::Plain;
        const ui::PageLayout layout = hub ? ui::ResolveHubPageLayout(W, H) : ui::ResolvePageLayout(W, H, true);
        Geometry g;
        g.s = layout.scale;
        g.content = ui::PageContentWithoutSidebar(layout);
        g.back = layout.back;
        g.tabs = ui::detail::ProfileTabRects(g.content, g.s);
        const Rectangle v = ui::detail::ProfileTabViewport(g.content, g.s);
        g.body = Rectangle{v.x, v.y, v.width - kGutter, v.height};
        return g;
    }
    static void Page(ac::MenuViewState& v, ac::MenuActions& a) { ui::DrawProfileScreen(v, a, false); }
    void Frame() { SetupWindow::Frame(Page); }
    void Frame(const std::function<void()>& before) {
        SetupWindow::Frame([&](ac::MenuViewState& v, ac::MenuActions& a) {
            before();
            Page(v, a);
        });
    }
    void Click(Vector2 at) { SetupWindow::Click(Page, at); }
    // One frame of the store's playback, which takes the load's answer.
    void Play() {
        replay_ports::ScriptedInput input;
        (void)infra::replay::Replays().PlayFrame(view.account.playerId.empty() ? "local" : view.account.playerId,
                                                 input, 0.02f);
    }
    const UiDrawRecord* TextIn(const std::string& text, Rectangle r) const {
        for (const UiDrawRecord& d : recorder.draws) {
            if (d.kind != ui::UiDrawKind::Text || d.text != text) continue;
            if (CheckCollisionPointRec(Centre(d.rect), r)) return &d;
        }
        return nullptr;
    }
    // The focus index the last frame gave the control drawn at r.
    static int ControlAt(Rectangle r) {
        const auto& targets = ui::MenuInteractionState().targets;
        for (size_t i = 0; i < targets.size(); ++i) {
            const Rectangle t = targets[i].rect;
            if (std::abs(t.x - r.x) < 0.5f && std::abs(t.y - r.y) < 0.5f && std::abs(t.width - r.width) < 0.5f) {
                return (int)i;
            }
        }
        return -1;
    }
    static int ControlHolding(Vector2 point) {
        const auto& targets = ui::MenuInteractionState().targets;
        for (size_t i = 0; i < targets.size(); ++i) {
            if (CheckCollisionPointRec(point, targets[i].rect)) return (int)i;
        }
        return -1;
    }
    int CountText(const std::string& text) const {
        int n = 0;
        for (const UiDrawRecord& d : recorder.draws) n += d.kind == ui::UiDrawKind::Text && d.text == text;
        return n;
    }
    bool StartsWithText(const std::string& prefix) const {
        for (const UiDrawRecord& d : recorder.draws) {
            if (d.kind == ui::UiDrawKind::Text && d.text.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }
    void SignedIn() {
        view.account.hasAccountService = true;
        view.account.canPlayLocal = true;
        view.account.canPlayPublic = true;
        view.account.accountState = 3;
        view.account.playerId = kOwner;
        view.account.displayName = "Ana";
    }
    // A replay of the owner written by the store's own writer.
    void Keep(const std::string& match, const std::string& mode, uint32_t round, uint64_t at, uint32_t kills,
              uint32_t deaths) {
        infra::replay::Demo demo;
        demo.summary.ownerId = view.account.playerId.empty() ? "local" : view.account.playerId;
        demo.summary.matchId = match;
        demo.summary.modeId = mode;
        demo.summary.timestampMs = at;
        demo.summary.durationMs = 95'000;
        demo.summary.round = round;
        demo.summary.combat[0] = {kills, deaths};
        demo.frames.push_back(replay_fixtures::SimpleFrame(0));
        demo.map = {1, 2, 3};  // listed by its header; playing it is not asked of these tests
        ASSERT_TRUE(infra::replay::SaveDemo(folder, demo, 5));
        infra::replay::Replays().Configure(folder);  // forget the listed replays
    }
};

}  // namespace zm_profile_test
