// The per-frame preference sync against the account service stand-in: the
// switch, the account phases, the service's refusals, conflicts, the
// profile frame and the waits for an idle menu and a saved settings file.

#include <fstream>

#include "application/client/online/profile_frame_history.h"
#include "tests/preference_sync/sync_pc.h"

namespace {

using namespace zm_sync_test;

// Adds nothing to SyncTest but a suite name. The tests step frames by hand and move the clock
// themselves, so back-off deadlines can be compared exactly while only the service's answers take
// real time.
class PreferenceSyncDriver : public SyncTest {};
using zm_account_test::StandInReply;

// Runs frames until `done`, the service's answers arriving in real time.
template <typename Done>
bool FramesUntil(SyncPc& pc, Done done) {
    // A frame runs before each check, so a condition that already holds still costs one frame.
    // Callers assert the result, since the wait can end without `done` being met.
    return zm_account_test::Eventually([&] {
        pc.Frame();
        return done();
    });
}

TEST_F(PreferenceSyncDriver, SwitchedOffSendsNothingAndSwitchingOnReadsAtOnce) {
    auto pc = Pc("PC");
    pc->SignIn();
    pc->ctx().accountSync = false;
    for (int frame = 0; frame < 20; ++frame) {
        // Twenty frames of a minute each pass well beyond the longest back-off of 300 seconds, so
        // a timed attempt would have come due.
        pc->clock.now += 60.0;
        pc->Frame();
        ASSERT_EQ(pc->sync().status, Status::Disabled);
    }
    EXPECT_STREQ(PreferencesSyncStatusText(Status::Disabled), "Désactivée : tes réglages restent sur ce PC.");
    SetPreferencesSyncEnabled(pc->ctx(), true);
    EXPECT_EQ(pc->sync().status, Status::Syncing);
    // Enabling only changes the status. The read leaves with the next frame, which is why the
    // count is still zero here and request 1 is pending after Frame().
    EXPECT_EQ(PreferenceCalls("GET"), 0u);
    pc->Frame();
    EXPECT_EQ(pc->sync().pendingRequest, 1u);
    pc->Settle();
    EXPECT_EQ(PreferenceCalls("GET"), 1u);
    EXPECT_EQ(pc->sync().status, Status::InSync);
}

TEST_F(PreferenceSyncDriver, SignedOutAndOfflineSayWhyAndForgetTheAccount) {
    auto pc = Pc("PC");
    pc->SignIn();
    pc->Settle();
    const uint64_t next = pc->sync().nextRequestId;
    // The phases run in turn on the same PC. SigningIn reports SignedOut, as there is no account
    // to sync with yet.
    for (const auto& [phase, status] : {std::pair{AccountPhase::SignedOut, Status::SignedOut},
                                        std::pair{AccountPhase::Offline, Status::Offline},
                                        std::pair{AccountPhase::SigningIn, Status::SignedOut}}) {
        pc->ctx().accountState.phase = phase;
        // Set by hand in each pass, because the pass before has already cleared it. The check
        // below then shows that this phase drops an unsent change too.
        pc->sync().dirty = true;
        pc->Frame();
        EXPECT_EQ(pc->sync().status, status);
        EXPECT_TRUE(pc->sync().account.empty());
        EXPECT_FALSE(pc->sync().dirty);
    }
    // Were numbering to restart, an answer to a request from before the reset could carry the same
    // id as a new request and be taken for its answer.
    EXPECT_EQ(pc->sync().nextRequestId, next) << "request ids outlive the reset";
}

TEST_F(PreferenceSyncDriver, UnavailableServiceOrNewerSchemaStopsCallsUntilSignOut) {
    const struct {
        const char* what;
        StandInReply reply;
    } cases[] = {
        {"404", {404, R"({"code":"not_found"})"}},
        {"405", {405, "{}"}},
        {"schema 2", {200, Document(3, {{"master_volume", 0.2}}, 2).dump()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto pc = Pc("PC");
        service_.Script("GET /v1/game/preferences", {c.reply});
        const std::size_t reads = PreferenceCalls("GET");
        const std::size_t writes = PreferenceCalls("PUT");
        pc->SignIn();
        pc->Settle();
        EXPECT_EQ(pc->sync().status, Status::Unavailable);
        EXPECT_FLOAT_EQ(pc->Settings().master_volume, 0.5f) << "nothing of a newer schema is applied";
        // Gives the sync something to write, so the unchanged PUT count shows that local changes
        // are held back too, not just reads.
        pc->Change([](SettingsUiState& ui) { ui.volumes.master = 0.7f; });
        for (int frame = 0; frame < 10; ++frame) {
            // Each step is longer than the 300 second back-off limit, so an ordinary retry would
            // show up as an extra GET.
            pc->clock.now += 400.0;
            pc->Frame();
        }
        EXPECT_EQ(pc->sync().status, Status::Unavailable);
        EXPECT_EQ(PreferenceCalls("GET"), reads + 1);
        EXPECT_EQ(PreferenceCalls("PUT"), writes);
        pc->SignOut();
        // The sync sees the account only when a frame polls it. Without this frame the same player
        // would be signed in again before the sign-out was noticed, and Unavailable would stay.
        pc->Frame();
        pc->SignIn();
        pc->Settle();
        EXPECT_EQ(PreferenceCalls("GET"), reads + 2) << "a new sign-in asks again";
    }
}

TEST_F(PreferenceSyncDriver, FourConflictsInARowWaitThirtySecondsThenReadAfresh) {
    const nlohmann::json current = {{"current", Document(5, {{"master_volume", 0.9}})}};
    service_.Script("PUT /v1/game/preferences", std::vector<StandInReply>(4, StandInReply{409, current.dump()}));
    auto pc = Pc("PC");
    pc->SignIn();
    ASSERT_TRUE(FramesUntil(*pc, [&] { return pc->sync().status == Status::Waiting; }));
    EXPECT_EQ(PreferenceCalls("PUT"), 4u);
    // The count starts over once the wait begins, so the next round is not cut short by conflicts
    // of this one.
    EXPECT_EQ(pc->sync().conflicts, 0);
    EXPECT_EQ(pc->sync().nextAttempt, pc->clock.now + 30.0);
    const std::size_t reads = PreferenceCalls("GET");
    // One second short of the deadline nothing is sent. The further second lands exactly on
    // nextAttempt, which already counts as due.
    pc->clock.now += 29.0;
    pc->Frame();
    EXPECT_EQ(PreferenceCalls("GET"), reads);
    pc->clock.now += 1.0;
    pc->Settle();
    EXPECT_EQ(PreferenceCalls("GET"), reads + 1);
    EXPECT_EQ(pc->sync().status, Status::InSync);
}

TEST_F(PreferenceSyncDriver, FailuresBackOffAndAFailedWriteIsSentAgain) {
    service_.Script("GET /v1/game/preferences", {{500, "{}"}});
    auto pc = Pc("PC");
    pc->SignIn();
    ASSERT_TRUE(FramesUntil(*pc, [&] { return pc->sync().status == Status::Waiting; }));
    EXPECT_EQ(pc->sync().nextAttempt, pc->clock.now + 30.0);
    pc->clock.now += 30.0;
    service_.Script("PUT /v1/game/preferences", {{500, "{}"}});
    // The retry's read succeeds and its write fails. The good read does not reset the count, so
    // this is failure 2 and the wait is 60 seconds rather than 30.
    ASSERT_TRUE(FramesUntil(*pc, [&] { return pc->sync().failures == 2; }));
    EXPECT_TRUE(pc->sync().dirty) << "the failed write goes again";
    EXPECT_EQ(pc->sync().nextAttempt, pc->clock.now + 60.0);
    pc->clock.now += 60.0;
    pc->Settle();
    EXPECT_EQ(pc->sync().status, Status::InSync);
    // The refused write and its repetition, with none sent during the wait.
    EXPECT_EQ(PreferenceCalls("PUT"), 2u);
}

TEST_F(PreferenceSyncDriver, LateAnswerOfAForgottenReadIsDiscarded) {
    service_.Script("GET /v1/game/preferences", {{200, Document(7, {{"master_volume", 0.9}}).dump(), 300}});
    auto pc = Pc("PC");
    pc->SignIn();
    pc->Frame();
    ASSERT_EQ(pc->sync().pendingRequestId, 1u);
    // Off and on again while the first read is still on its way.
    SetPreferencesSyncEnabled(pc->ctx(), false);
    // Switching off drops the first request without an answer, and switching on starts a new read
    // with id 2. The answer to id 1 then matches no pending request.
    SetPreferencesSyncEnabled(pc->ctx(), true);
    pc->Frame();
    EXPECT_EQ(pc->sync().pendingRequestId, 2u);
    pc->Settle();
    EXPECT_EQ(PreferenceCalls("GET"), 2u);
    // Only the first answer carries 0.9, so the default 0.5 proves it was not applied, even though
    // both reads reached the service.
    EXPECT_FLOAT_EQ(pc->Settings().master_volume, 0.5f) << "the first answer was never taken";
    EXPECT_EQ(pc->sync().status, Status::InSync);
}

TEST_F(PreferenceSyncDriver, SettlesADocumentOnlyOnceTheMenuIsIdle) {
    // Each case pairs a way to keep the menu busy with its undoing. The idle value of captureIndex
    // is -1, while the other two fields return to 0.
    const struct {
        const char* what;
        void (*busy)(ClientContext&);
        void (*idle)(ClientContext&);
    } cases[] = {
        {"settings screen", [](ClientContext& c) { c.screen = 1; }, [](ClientContext& c) { c.screen = 0; }},
        {"text field", [](ClientContext& c) { c.settingsUi.focusedTextField = 3; },
         [](ClientContext& c) { c.settingsUi.focusedTextField = 0; }},
        {"binding capture", [](ClientContext& c) { c.settingsUi.captureIndex = 2; },
         [](ClientContext& c) { c.settingsUi.captureIndex = -1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        service_.Script("GET /v1/game/preferences", {{200, Document(4, {{"master_volume", 0.9}}).dump()}});
        auto pc = Pc("PC");
        pc->SignIn();
        pc->Frame();
        // Made busy only after the frame that starts the read, so the document arrives while the
        // menu is in use and has to be held in `remote`.
        c.busy(pc->ctx());
        ASSERT_TRUE(FramesUntil(*pc, [&] { return pc->sync().remote.has_value(); }));
        for (int frame = 0; frame < 5; ++frame) pc->Frame();
        EXPECT_TRUE(pc->sync().remote);
        EXPECT_FLOAT_EQ(pc->Settings().master_volume, 0.5f);
        c.idle(pc->ctx());
        // A single frame is enough to apply the held document once the menu is idle; no new read
        // is needed.
        pc->Frame();
        EXPECT_FALSE(pc->sync().remote);
        EXPECT_FLOAT_EQ(pc->Settings().master_volume, 0.9f);
        pc->Settle();
    }
}

TEST_F(PreferenceSyncDriver, FailedSettingsWriteHoldsTheStateFileUntilTheNextSave) {
    auto pc = Pc("PC");
    // A settings file below a plain file can never be written.
    const auto blocker = pc->config() / "blocker";
    std::filesystem::create_directories(pc->config());
    // The temporary stream closes at the end of the statement, so the plain file exists before a
    // save is tried below it.
    std::ofstream(blocker) << "x";
    infra::adapters::JsonSettingsAdapter unwritable(blocker / "settings.json");
    SettingsPort* good = pc->ctx().settings;
    // Swapped in after the PC has started, so only later saves meet the unwritable path.
    pc->ctx().settings = &unwritable;
    pc->SignIn();
    pc->Settle();
    EXPECT_EQ(pc->sync().status, Status::InSync);
    // The agreement with the account stands in memory at revision 1, and only its state file is
    // held back.
    EXPECT_TRUE(pc->sync().agreementSaveWaits);
    ASSERT_TRUE(pc->sync().agreement);
    EXPECT_EQ(pc->sync().agreement->revision, 1);
    EXPECT_FALSE(pc->StoredAgreement()) << "no state file describes a settings file that was not written";

    pc->ctx().settings = good;
    // The next successful settings save also writes the waiting state file, so both files describe
    // the same settings again.
    ASSERT_TRUE(SaveClientSettings(pc->ctx()));
    EXPECT_FALSE(pc->sync().agreementSaveWaits);
    const auto stored = pc->StoredAgreement();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->revision, 1);
    EXPECT_EQ(pc->FileSettings().preferences_owner, kStandInPlayerId);
}

// The process-wide frame store with hooks of the test, emptied afterwards.
class PreferenceSyncProfileFrame : public SyncTest {
protected:
    // The cache is cleared first because the store outlives a test; a record left there would be
    // used instead of the one from the load hook.
    PreferenceSyncProfileFrame() {
        auto& store = frame_detail::Data();
        store.cache.clear();
        store.load = [](const std::string&) { return ProfileFrameRecord{3, 5}; };
        store.saveEquipped = [this](const std::string&, int32_t frame) {
            saved.push_back(frame);
            return acceptSave;
        };
    }
    // The save hook captures `this`, so it must be gone before the fixture is, or a later save
    // would call into a destroyed object.
    ~PreferenceSyncProfileFrame() override {
        auto& store = frame_detail::Data();
        store.load = nullptr;
        store.saveEquipped = nullptr;
        store.cache.clear();
    }
    std::vector<int32_t> saved;
    bool acceptSave = true;
};

TEST_F(PreferenceSyncProfileFrame, ProfileFrameTakesOnlyAWholeFrameThroughTheSaveHook) {
    // Negative, fractional and out-of-range frames leave frame 3 equipped and the sync in step.
    // Frame 7 is applied if the hook accepts it; if the hook refuses, frame 3 stays and the sync
    // waits.
    const struct {
        double frame;
        bool accept;
        int32_t equipped;
        Status status;
    } cases[] = {
        {-1.0, true, 3, Status::InSync}, {2.5, true, 3, Status::InSync}, {12.0, true, 3, Status::InSync},
        {7.0, true, 7, Status::Applied}, {7.0, false, 3, Status::Waiting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        // Makes each case load frame 3 anew. Otherwise the 7 equipped by the fourth case would
        // still be there in the fifth.
        frame_detail::Data().cache.clear();
        saved.clear();
        acceptSave = c.accept;
        auto pc = Pc("PC");
        nlohmann::json settings = pc->DefaultDocument();
        settings["profile_frame"] = c.frame;
        service_.Script("GET /v1/game/preferences", {{200, Document(6, settings).dump()}});
        pc->SignIn();
        // Idle() looks at requests and held documents, not at the status, so both are checked
        // before the outcome is read.
        ASSERT_TRUE(FramesUntil(*pc, [&] { return pc->Idle() && pc->sync().status != Status::Syncing; }));
        EXPECT_EQ(frame_detail::Account(kStandInPlayerId).equipped, c.equipped);
        EXPECT_EQ(pc->sync().status, c.status);
        // The refused 7 is listed as well, since the hook records the frame before it returns
        // acceptSave.
        EXPECT_EQ(saved, c.frame == 7.0 ? std::vector<int32_t>{7} : std::vector<int32_t>{});
        EXPECT_EQ(frame_detail::Account(kStandInPlayerId).revision, 0u) << "a synced frame is no player's change";
    }
}

TEST_F(PreferenceSyncProfileFrame, EquippingAnotherFrameIsWrittenToTheAccount) {
    auto pc = Pc("PC");
    pc->SignIn();
    pc->Settle();
    ASSERT_EQ(LastWrite()["settings"]["profile_frame"], 3);
    frame_detail::AccountFrames& record = frame_detail::Account(kStandInPlayerId);
    record.equipped = 9;
    // The raised revision marks the change as the player's own; a frame that comes from the
    // account leaves it at 0.
    ++record.revision;
    pc->Settle();
    EXPECT_EQ(LastWrite()["settings"]["profile_frame"], 9);
    // The first write created revision 1, and the second names it as the state it builds on.
    EXPECT_EQ(LastWrite()["baseRevision"], 1);
    EXPECT_EQ(pc->sync().status, Status::InSync);
}

}  // namespace
