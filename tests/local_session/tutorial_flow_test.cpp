/*
 * Drives the client's tutorial functions directly, with messages handed to them in place of a
 * server's, and checks the client state, the saved progress and the messages sent. One group
 * begins with a session already running: a state report goes into `HandleTutorialState`, which
 * updates the tutorial state and progress, and a save follows at once or after enough frame time.
 * The other group begins a session from a temporary working folder and inspects the configuration
 * handed to the local-session port. Both need a store in the context first, since the course and
 * the progress are read through it. The remaining tests cover stopping, which puts back the setup
 * and the menu choice, and a resync before a map is held.
 */
#include <gtest/gtest.h>

#include "application/client/i18n/translate.h"
#include "application/client/tutorial/local_sessions.h"
#include "application/tutorial/store_port.h"
#include "tests/local_session/live_client.h"

namespace {

using namespace zm_session_test;
using namespace application::client;
using namespace application::client::internal;
namespace tut = application::tutorial;

// Keeps progress in memory, so a test can preset what is loaded through `stored` and read back
// what was written in `saves`. A save does not change `stored`: loading again returns the preset
// value.
class MemoryStore final : public tut::StorePort {
public:
    // Mutable because the port declares `SaveProgress` const while this store has to record the
    // call.
    mutable std::vector<tut::Progress> saves;
    // A save that fails is not added to `saves`, so the first entry there is the first save that
    // succeeded.
    mutable bool failSaves = false;
    tut::Progress stored;
    // Fills in the map path and reports success, but adds no chapters. Starting a session with
    // this definition on the real map therefore ends in "Invalid tutorial chapter data.", which
    // one of the failure cases below relies on.
    bool LoadDefinition(tut::Definition& out, std::string&) const override {
        out.mapPath = "assets/tutorial/basics.zmmap";
        return true;
    }
    tut::Progress LoadProgress() const override { return stored; }
    bool SaveProgress(const tut::Progress& progress) const override {
        if (failSaves) return false;
        saves.push_back(progress);
        return true;
    }
};

// A tutorial session that runs on a connected local server.
struct RunningTutorial {
    zm_client_test::WiredContext wired;
    MemoryStore store;
    ClientContext& ctx = wired.ctx;

    // The store has to be attached before `LoadTutorial`, which reads through it. The load happens
    // here, so a test that changes `store.stored` afterwards must call `LoadTutorial` again for
    // the change to reach the context.
    RunningTutorial() {
        ctx.tutorialStore = &store;
        LoadTutorial(ctx);
        ctx.tutorial.active = true;
        ctx.localSessionRunning = true;
        ctx.session.joined = true;
        // Must equal the map generation that `Report` puts in its messages; a state from another
        // generation is ignored.
        ctx.sessionGeneration = 7;
        ctx.sessionToken = std::string(32, 'b');
    }
    // Hands a state straight to the client as if the server had sent it. The two masks hold one
    // bit per chapter, bit 0 for chapter 0.
    void Report(uint8_t chapter, uint8_t phase, uint16_t completed, uint16_t skipped, float height = 0.0f) {
        application::MsgTutorialState message;
        message.mapGeneration = 7;
        message.state.chapter = chapter;
        message.state.phase = phase;
        message.state.completedChapters = completed;
        message.state.skippedChapters = skipped;
        message.state.bestHeight = height;
        // The first report carries revision 1, and the number rises even when the client rejects
        // the state. A test of a repeated revision has to build its own message.
        message.state.revision = ++revision;
        HandleTutorialState(ctx, message);
    }
    uint32_t revision = 0;
};

TEST(TutorialFlow, AStartIsArmedOnlyForAChapterOfTheCourseAndOnlyOnce) {
    RunningTutorial r;
    // The fixture begins with a session running; both flags are cleared so that the refusal below
    // is due to the chapter number. Chapters count from 0, and 5 is past the course's end.
    r.ctx.tutorial.active = false;
    r.ctx.localSessionRunning = false;
    EXPECT_FALSE(StartTutorial(r.ctx, 5));
    EXPECT_FALSE(r.ctx.tutorial.startPending);
    r.ctx.localSessionStarting = true;
    // Chapter 0 is in the course, so what stands in the way here is the local session that is
    // still starting.
    EXPECT_FALSE(StartTutorial(r.ctx, 0));
    r.ctx.localSessionStarting = false;
    EXPECT_TRUE(StartTutorial(r.ctx, 2));
    // The armed start is kept: chapter 3 is refused and chapter 2 stays the one to start.
    EXPECT_FALSE(StartTutorial(r.ctx, 3));
    EXPECT_EQ(r.ctx.tutorial.startChapter, 2);
}

TEST(TutorialFlow, WithoutAStoreTheTutorialIsUnavailable) {
    zm_client_test::WiredContext wired;
    EXPECT_FALSE(StartTutorial(wired.ctx, 0));
    EXPECT_EQ(wired.ctx.tutorial.message, "Tutoriel indisponible dans cette version.");
}

TEST(TutorialFlow, StatesThatDoNotAdvanceOrDoNotFitAreIgnored) {
    RunningTutorial r;
    r.Report(0, tut::kPhasePlaying, 0, 0);
    ASSERT_TRUE(r.ctx.tutorial.stateReceived);
    application::MsgTutorialState same;
    same.mapGeneration = 7;
    // Copies the accepted state with its revision 1, then changes the deaths. Had the equal
    // revision been accepted, the count would read 3 instead of 0.
    same.state = r.ctx.tutorial.state;
    same.state.deaths = 3;
    HandleTutorialState(r.ctx, same);
    EXPECT_EQ(r.ctx.tutorial.state.deaths, 0);
    // 3 is 0b11 and 2 is 0b10, so chapter 1 would be both completed and skipped. The whole state
    // is dropped, which leaves the revision at 1 although this report carried 2.
    r.Report(0, tut::kPhasePlaying, 3, 2);  // overlapping masks
    EXPECT_EQ(r.ctx.tutorial.state.completedChapters, 0);
    application::MsgTutorialState old = same;
    // Revision 50 is well ahead of the stored one, so the older map generation alone must cause
    // the refusal.
    old.state.revision = 50;
    old.mapGeneration = 6;
    HandleTutorialState(r.ctx, old);
    EXPECT_EQ(r.ctx.tutorial.state.revision, 1u);
}

TEST(TutorialFlow, ACompletedChapterIsSavedAtOnceAndABetterHeightAfterASecondOfFrames) {
    RunningTutorial r;
    r.store.stored.chapter = 1;
    r.store.stored.completed = 1;
    LoadTutorial(r.ctx);
    r.ctx.tutorial.active = true;
    // The reported mask equals the stored one; the saved progress differs in its chapter, which
    // moves from 1 to 2.
    r.Report(1, tut::kPhaseCompleted, 1, 0);
    ASSERT_EQ(r.store.saves.size(), 1u);
    EXPECT_EQ(r.store.saves[0].chapter, 2);

    RunningTutorial h;
    h.store.stored.chapter = 3;
    h.store.stored.bestHeights[3] = 120.0f;
    LoadTutorial(h.ctx);
    h.ctx.tutorial.active = true;
    // 150 beats the stored 120, which marks the progress dirty without writing it.
    h.Report(3, tut::kPhasePlaying, 0, 0, 150.0f);
    EXPECT_TRUE(h.store.saves.empty());
    EXPECT_TRUE(h.ctx.tutorial.progressDirty);
    // Three frames add up to 0.9 s, short of the second; the fourth makes 1.2 s and the save goes
    // out.
    for (int i = 0; i < 3; ++i) UpdateTutorialProgress(h.ctx, 0.3f);
    EXPECT_TRUE(h.store.saves.empty());
    UpdateTutorialProgress(h.ctx, 0.3f);
    ASSERT_EQ(h.store.saves.size(), 1u);
    EXPECT_EQ(h.store.saves[0].bestHeights[3], 150.0f);
    // 100 is below the new best of 150, so there is nothing to save.
    h.Report(3, tut::kPhasePlaying, 0, 0, 100.0f);
    EXPECT_FALSE(h.ctx.tutorial.progressDirty);
}

TEST(TutorialFlow, AFailedSaveIsShownAndClearedByTheNextSuccessfulOne) {
    RunningTutorial r;
    r.store.failSaves = true;
    r.Report(0, tut::kPhaseCompleted, 1, 0);
    EXPECT_EQ(r.ctx.tutorial.message, "Progression conservee pour cette session ; sauvegarde sur disque impossible.");
    EXPECT_TRUE(r.ctx.tutorial.progressDirty);
    r.store.failSaves = false;
    // The failed save left the progress dirty, so one second of frame time is enough for another
    // try.
    UpdateTutorialProgress(r.ctx, 1.0f);
    EXPECT_EQ(r.ctx.tutorial.message, "");
    ASSERT_EQ(r.store.saves.size(), 1u);
    EXPECT_EQ(r.store.saves[0].completed, 1u);
}

TEST(TutorialFlow, ACommandWaitsForAStateOrFiveSecondsBeforeTheNext) {
    RunningTutorial r;
    SendTutorialCommand(r.ctx, tut::Command::Restart, 0);
    // No state has arrived since the first command, so this one is held back and the count of sent
    // messages stays at 1.
    SendTutorialCommand(r.ctx, tut::Command::Restart, 0);
    EXPECT_EQ(r.wired.network->SentOf<application::MsgTutorialCommand>().size(), 1u);
    r.Report(0, tut::kPhasePlaying, 0, 0);
    SendTutorialCommand(r.ctx, tut::Command::Restart, 0);
    EXPECT_EQ(r.wired.network->SentOf<application::MsgTutorialCommand>().size(), 2u);
    // The Restart just above has had no state in answer yet, so nothing more goes out.
    SendTutorialCommand(r.ctx, tut::Command::SelectChapter, 5);
    EXPECT_EQ(r.wired.network->SentOf<application::MsgTutorialCommand>().size(), 2u);
}

// A send the network refuses names the failure and leaves no command
// pending, so the player's next try goes out at once.
TEST(TutorialFlow, ARefusedCommandSaysSoAndBlocksNothing) {
    RunningTutorial r;
    // A send of 0 bytes counts as refused. The fake network still records the attempt, which is
    // why two commands are found further down.
    r.wired.network->sendBytes = 0;
    SendTutorialCommand(r.ctx, tut::Command::Skip, 0);
    EXPECT_EQ(r.ctx.tutorial.message, "Impossible d'envoyer la demande au tutoriel.");
    EXPECT_EQ(r.ctx.tutorial.pendingCommand, 0u);
    EXPECT_EQ(r.wired.network->flushes, 0);
    r.wired.network->sendBytes = 10;
    SendTutorialCommand(r.ctx, tut::Command::Skip, 0);
    const auto sent = r.wired.network->SentOf<application::MsgTutorialCommand>();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].command, tut::Command::Skip);
    EXPECT_EQ(sent[1].requestId, sent[0].requestId + 1) << "each try takes the next sequence";
    EXPECT_EQ(r.ctx.tutorial.pendingCommand, sent[1].requestId);
}

// A local-session port that records what it was asked to start.
class TutorialStartPort final : public LocalSessionPort {
public:
    std::vector<LocalSessionConfig> starts;
    int presets = 0;
    std::string refusal;  // a start fails with it when set
    // The refusal is checked before recording, so `starts` holds accepted configurations alone.
    bool Start(const LocalSessionConfig& config, std::string& error) override {
        if (!refusal.empty()) {
            error = refusal;
            return false;
        }
        starts.push_back(config);
        return true;
    }
    LocalSessionStatus Poll() override { return {}; }
    void Stop() override {}
    // The port declares this const, so the counter is reached through a cast; that is valid
    // because the port object itself is not const.
    void SavePreset(const LocalSessionConfig&) const override { ++const_cast<TutorialStartPort*>(this)->presets; }
};

// A client in a working folder that holds the shipped course (or not), with
// a local game set up before the tutorial begins.
struct TutorialStart {
    // Declared before `folder` and so destroyed after it: the process has gone back to its
    // previous folder by the time the temporary one is destroyed.
    zm_test::TempDir dir;
    std::optional<WorkingFolder> folder;
    zm_client_test::WiredContext wired;
    TutorialStartPort port;
    infra::adapters::FilesystemMapRepository repository{fs::path()};
    std::optional<infra::adapters::TutorialStoreAdapter> shipped;
    MemoryStore memory;
    ClientContext& ctx = wired.ctx;

    explicit TutorialStart(bool withAssets) {
        // Without this link the working folder has no "assets", and the tutorial map cannot be
        // found.
        if (withAssets) fs::create_directory_symlink(fs::path(ZM_SOURCE_DIR) / "assets", dir.path() / "assets");
        folder.emplace(dir.path());
        ctx.localSession = &port;
        ctx.mapRepository = &repository;
        // Mode 2 and four players differ from the tutorial's mode 1 and single player, so a setup
        // that was overwritten or not put back shows up.
        ctx.setup.config.serverName = "Avant";
        ctx.setup.config.mode = 2;
        ctx.setup.config.maxPlayers = 4;
    }
    // Writes the masks through the real store adapter into the temporary folder. Nothing is loaded
    // into the context here: `BeginTutorialSession` has to get them from the store. The course
    // path is relative, so the working folder must already be entered.
    void UseShippedCourse(uint16_t completed, uint16_t skipped) {
        tut::Progress progress;
        progress.completed = completed;
        progress.skipped = skipped;
        shipped.emplace(fs::path("assets") / "tutorial" / "basics.zmtutorial", dir.path() / "tutorial.progress");
        ASSERT_TRUE(shipped->SaveProgress(progress));
        ctx.tutorialStore = &*shipped;
    }
};

TEST(TutorialFlow, ASessionStartsTheCourseAloneOnTheTutorialMapWithTheProgressMasks) {
    TutorialStart t(true);
    // Chapters 0 and 1 are completed and chapter 2 is skipped, so the session is started on
    // chapter 3.
    t.UseShippedCourse(0b00011, 0b00100);
    ASSERT_TRUE(BeginTutorialSession(t.ctx, 3)) << t.ctx.tutorial.message << " / " << t.ctx.setup.statusText;
    ASSERT_EQ(t.port.starts.size(), 1u);
    const LocalSessionConfig& started = t.port.starts[0];
    EXPECT_EQ(started.serverName, i18n::Translate("Tutoriel Zelmoran"));
    EXPECT_EQ(fs::path(started.mapPath).filename(), "basics.zmmap");
    EXPECT_EQ(started.maxPlayers, 1);
    EXPECT_EQ(started.mode, 1);
    EXPECT_EQ(started.scoreLimit, 0);
    EXPECT_EQ(started.timeLimitMinutes, 0);
    EXPECT_EQ(started.tutorialChapter, 3);
    EXPECT_EQ(started.ruleMask, 0b00011u) << "the completed chapters";
    EXPECT_EQ(started.featureMask, 0b00100u) << "the skipped chapters";
    EXPECT_EQ(t.port.presets, 0) << "the tutorial is not the player's preset";
    ASSERT_NE(t.ctx.setup.selectedMap, nullptr);
    EXPECT_TRUE(t.ctx.setup.selectedMap->vectorMode);
    EXPECT_TRUE(t.ctx.tutorial.active);
    EXPECT_FALSE(t.ctx.tutorial.stateReceived);
    EXPECT_TRUE(t.ctx.tutorial.message.empty());
    // The earlier setup is kept aside while the tutorial's configuration is shown; `StopTutorial`
    // gives it back.
    ASSERT_TRUE(t.ctx.tutorial.savedSetup);
    EXPECT_EQ(t.ctx.tutorial.savedSetup->config.serverName, "Avant");
    EXPECT_EQ(t.ctx.tutorial.savedSetup->config.mode, 2);
    EXPECT_FALSE(BeginTutorialSession(t.ctx, 3)) << "a local start is under way";
}

// A session that cannot begin says why and leaves the local game as the
// player set it up.
TEST(TutorialFlow, ASessionThatCannotBeginSaysWhyAndKeepsTheLocalSetup) {
    struct Case {
        const char* what;
        bool assets;
        bool shippedCourse;
        const char* refusal;
        int chapter;
        const char* message;
    };
    // An empty refusal lets the port accept a start, so those cases must fail before reaching it.
    // The port's own error text is shown unchanged, and a chapter past the course is refused
    // without a message.
    const Case cases[] = {
        {"no tutorial map", false, false, "", 0, "La map du tutoriel est absente ou invalide."},
        {"a course the map does not fit", true, false, "", 0, "Invalid tutorial chapter data."},
        {"the local start refused", true, true, "Serveur introuvable.", 0, "Serveur introuvable."},
        {"a chapter past the course", true, true, "", 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built afresh for each case, which also leaves the previous case's working folder before
        // entering the next.
        TutorialStart t(c.assets);
        if (c.shippedCourse) {
            t.UseShippedCourse(0, 0);
        } else {
            t.ctx.tutorialStore = &t.memory;
        }
        t.port.refusal = c.refusal;
        EXPECT_FALSE(BeginTutorialSession(t.ctx, c.chapter));
        EXPECT_EQ(t.ctx.tutorial.message, c.message);
        EXPECT_EQ(t.ctx.setup.config.serverName, "Avant");
        EXPECT_EQ(t.ctx.setup.config.mode, 2);
        EXPECT_EQ(t.ctx.setup.config.maxPlayers, 4);
        // -1 marks a configuration that is not for a tutorial.
        EXPECT_EQ(t.ctx.setup.config.tutorialChapter, -1);
        EXPECT_FALSE(t.ctx.tutorial.active);
        EXPECT_FALSE(t.ctx.tutorial.savedSetup);
        EXPECT_FALSE(t.ctx.localSessionStarting);
    }
}

TEST(TutorialFlow, StoppingGivesBackTheSetupShownBeforeTheTutorial) {
    RunningTutorial r;
    SessionSetupView before;
    before.config.serverName = "Avant";
    r.ctx.tutorial.savedSetup = before;
    r.ctx.setup.config.serverName = "Tutoriel";
    StopTutorial(r.ctx);
    EXPECT_EQ(r.ctx.setup.config.serverName, "Avant");
    EXPECT_FALSE(r.ctx.tutorial.savedSetup);
    EXPECT_FALSE(r.ctx.tutorial.active);
    // A second stop finds no saved setup and must leave the restored one alone.
    StopTutorial(r.ctx);
    EXPECT_EQ(r.ctx.setup.config.serverName, "Avant");
}

// Leaving after finishing a chapter selects the next one on the course; a
// start cancelled before the session begins keeps the chapter the player chose.
TEST(TutorialFlow, LeavingAChapterSelectsTheChapterTheProgressReached) {
    RunningTutorial r;
    r.ctx.menu.currentPage = 4;
    r.ctx.menu.tutorialChapter = 0;
    // Finishing chapter 0 moves the progress to chapter 1, which the menu takes over when the
    // session stops.
    r.Report(0, tut::kPhaseCompleted, 1, 0);
    ASSERT_EQ(r.ctx.tutorial.progress.chapter, 1);
    StopLocalSession(r.ctx);
    EXPECT_EQ(r.ctx.menu.tutorialChapter, 1);

    RunningTutorial pending;
    // With no active tutorial, stopping must not copy the progress chapter 2 over the menu's
    // choice of 4.
    pending.ctx.tutorial.active = false;
    pending.ctx.tutorial.progress.chapter = 2;
    pending.ctx.menu.tutorialChapter = 4;
    StopTutorial(pending.ctx);
    EXPECT_EQ(pending.ctx.menu.tutorialChapter, 4);
}

// A resync during the first map's transfer: the client holds no map of its
// own to reload, so it asks the server for the map instead of installing an
// empty one.
TEST(TutorialFlow, AResyncBeforeTheFirstMapAsksTheServerForTheMap) {
    RunningTutorial r;
    r.ctx.mapChangePending = true;
    r.Report(0, tut::kPhaseWaiting, 0, 0);
    // The phase moves from waiting to entering while the map is still pending. The two reports
    // together must lead to exactly one request, and the map change stays pending until the map
    // arrives.
    r.Report(0, tut::kPhaseEntering, 0, 0);
    const auto commands = r.wired.network->SentOf<application::MsgSessionCommand>();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, application::SessionCommand::Restart);
    EXPECT_TRUE(r.ctx.mapChangePending);
}

}  // namespace
