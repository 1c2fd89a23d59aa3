// The client over the update port: the mirrored status, the home page's
// periodic check and the restart into a ready update, on a hand-moved clock.

#include <gtest/gtest.h>

#include <deque>

#include "application/client/session/client_flows.h"
#include "application/i18n.h"
#include "tests/client/client_fakes.h"
#include "tests/client/settings_fakes.h"

namespace {

using namespace application::client;
using namespace application::client::internal;

// Stands in for the update port: the test queues the statuses and decides whether a restart is
// granted, and the calls are recorded for checking.
class RecordingUpdates final : public UpdatePort {
public:
    int checks = 0;
    std::vector<std::string> restartTexts;  // the text each PrepareRestart was handed
    bool handOver = true;
    std::string refusal = "Mise à jour pas encore prête.";
    std::deque<UpdateStatus> reports;

    void Check() override { ++checks; }
    std::optional<UpdateStatus> Poll() override {
        // Each status is handed out once, one per call. After that the client has to act on what
        // it remembers, which the tests with extra frames rely on.
        if (reports.empty()) return std::nullopt;
        UpdateStatus next = reports.front();
        reports.pop_front();
        return next;
    }
    // The text goes both ways: what the client passed in is recorded before a refusal overwrites
    // it.
    bool PrepareRestart(std::string& message) override {
        restartTexts.push_back(message);
        if (!handOver) message = refusal;
        return handOver;
    }
};

struct UpdateRig : zm_client_test::WiredContext {
    RecordingUpdates updates;
    zm_client_test::RecordingSettingsFile file;
    // Carried from frame to frame. Starting at 0, it already lies in the past on the fake clock,
    // so the first focused frame on the home page checks at once.
    double nextCheck = 0.0;
    UpdateRig() {
        ctx.update = &updates;
        ctx.settings = &file;
        ports.runtime.frameCap = 1000;
    }
    void Frame() { PollClientUpdates(ctx, nextCheck); }
    bool QuitRequested() { return ports.runtime.ShouldQuit(); }
};

TEST(UpdateFlow, AnUnfocusedHomePageStartsNoCheckAndFocusingStartsOneAtOnce) {
    UpdateRig r;
    r.ports.runtime.focused = false;
    r.Frame();
    r.Frame();
    EXPECT_EQ(r.updates.checks, 0);
    r.ports.runtime.focused = true;
    r.Frame();
    EXPECT_EQ(r.updates.checks, 1);
    // Queued only; the next Frame picks it up.
    r.updates.reports.push_back({2, "", "", 0});
    r.ports.clock.now += 899.0;
    r.Frame();
    EXPECT_EQ(r.updates.checks, 1);
    // Completes exactly 900 s since the first check, so the limit itself is already due.
    r.ports.clock.now += 1.0;
    r.Frame();
    EXPECT_EQ(r.updates.checks, 2) << "every 900 s while up to date";
    r.ctx.menu.currentPage = 7;
    // Another full interval passes, leaving the page as the only thing that prevents a check.
    r.ports.clock.now += 900.0;
    r.Frame();
    EXPECT_EQ(r.updates.checks, 2) << "only the home page checks";
}

TEST(UpdateFlow, AKnownUpdateStopsThePeriodicChecks) {
    UpdateRig r;
    r.Frame();
    r.updates.reports.push_back({3, "0.5.0", "", 0});
    r.Frame();
    EXPECT_EQ(r.ctx.menu.updateState, 3);
    EXPECT_EQ(r.ctx.menu.updateVersion, "0.5.0");
    // Far beyond the 900 s interval, so the known update is what holds the check back, not the
    // time.
    r.ports.clock.now += 5000.0;
    r.Frame();
    EXPECT_EQ(r.updates.checks, 1);
}

TEST(UpdateFlow, AReadyUpdateDuringAMatchRestartsOnlyBackInTheMenu) {
    UpdateRig r;
    r.ctx.screen = 4;
    r.updates.reports.push_back({5, "0.5.0", "", 100});
    r.Frame();
    // The queue is now empty; this frame shows that the remembered ready state does not restart
    // during the match either.
    r.Frame();
    EXPECT_EQ(r.ctx.menu.updateState, 5);
    EXPECT_EQ(r.ctx.menu.updatePercent, 100);
    EXPECT_TRUE(r.file.writes.empty());
    EXPECT_FALSE(r.QuitRequested());
    // No new report is queued: the remembered state 5 triggers the restart, and page 7 shows that
    // it does not depend on the home page.
    r.ctx.screen = 0;
    r.ctx.menu.currentPage = 7;
    r.Frame();
    EXPECT_EQ(r.file.writes.size(), 1u) << "the settings are saved before the hand-over";
    // Comparing the whole list also proves that there was a single hand-over, made with an empty
    // text.
    EXPECT_EQ(r.updates.restartTexts, std::vector<std::string>{""});
    EXPECT_TRUE(r.QuitRequested());
}

TEST(UpdateFlow, ARestartThatCannotGoAheadShowsTheErrorAndKeepsRunning) {
    {
        SCOPED_TRACE("settings not saved");
        UpdateRig r;
        // The failed save has to stop the sequence before PrepareRestart, hence the empty
        // restartTexts below. The attempt still shows up in writes.
        r.file.accept = false;
        r.updates.reports.push_back({5, "0.5.0", "", 100});
        r.Frame();
        EXPECT_EQ(r.ctx.menu.updateState, 6);
        EXPECT_EQ(r.ctx.menu.updateMessage, application::client::i18n::Translate("Sauvegarde impossible : mise a jour suspendue."));
        EXPECT_TRUE(r.updates.restartTexts.empty());
        EXPECT_FALSE(r.QuitRequested());
        // The state has moved from 5 to 6, so this frame must not try to save again.
        r.Frame();
        EXPECT_EQ(r.file.writes.size(), 1u) << "not retried until the port announces the ready update again";
    }
    {
        SCOPED_TRACE("the runtime refuses");
        UpdateRig r;
        // Here the save goes through and the port declines, so the message shown is the port's own
        // text.
        r.updates.handOver = false;
        r.updates.reports.push_back({5, "0.5.0", "", 100});
        r.Frame();
        EXPECT_EQ(r.ctx.menu.updateState, 6);
        EXPECT_EQ(r.ctx.menu.updateMessage, "Mise à jour pas encore prête.");
        EXPECT_FALSE(r.QuitRequested());
    }
}

}  // namespace
