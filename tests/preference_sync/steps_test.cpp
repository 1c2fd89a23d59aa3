// The preference sync's steps over real settings and state files: the
// back-off, the record of an accepted write and the hand-over of a PC from
// one account to another.

#include "application/client/online/preferences_sync.h"
#include "tests/preference_sync/sync_pc.h"

namespace {

using namespace zm_sync_test;

// The steps are called directly and no frame runs, so a test sets up the sync state itself, with
// Forget() naming the account to work for.
class PreferenceSyncSteps : public SyncTest {};

// The previous owner of the PC, whose state file must stay apart from that of kStandInPlayerId.
constexpr char kOther[] = "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f";

TEST_F(PreferenceSyncSteps, FailWaitsDoubleUpToFiveMinutes) {
    auto pc = Pc("PC");
    pc->clock.now = 1000.0;
    // Doubling would give 480 after 240, but the wait stops at 300. The clock stands still, so the
    // third failure sets nextAttempt to 1000 + 120 = 1120.
    const double waits[] = {30, 60, 120, 240, 300, 300};
    for (int failure = 0; failure < 6; ++failure) {
        Fail(pc->ctx());
        EXPECT_EQ(pc->sync().nextAttempt, 1000.0 + waits[failure]) << "failure " << failure + 1;
        // The counter stops at 5, which keeps the sixth wait and later ones at the limit.
        EXPECT_EQ(pc->sync().failures, std::min(failure + 1, 5));
        EXPECT_EQ(pc->sync().status, Status::Waiting);
    }
}

TEST_F(PreferenceSyncSteps, StoredKeepsOnlyHeldValuesStillThePlayersAndNotTheAccounts) {
    // A held value survives only if the player still runs it and the account stores something
    // else. With 0.3 held, running 0.3 against a stored 0.8 keeps it; running 0.4, or a stored
    // 0.3, drops it.
    const struct {
        const char* what;
        bool agreement;
        float running;   // the player's master volume when the write is accepted
        double stored;   // the account's master volume in the stored document
        bool held;
    } cases[] = {
        {"no agreement yet", false, 0.3f, 0.8, false},
        {"still the player's value", true, 0.3f, 0.8, true},
        {"changed again after the write", true, 0.4f, 0.8, false},
        {"the account has it now", true, 0.3f, 0.3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto pc = Pc("PC");
        Forget(pc->sync(), kStandInPlayerId);
        // Revision 2 was agreed with the account at 0.8 while the player kept 0.3 as a held value.
        // Without this agreement there is nothing to carry over, as the first case shows.
        if (c.agreement) pc->sync().agreement = PreferencesSyncState{2, {{"master_volume", 0.8}}, {{"master_volume", 0.3}}, {}};
        pc->ctx().settingsUi.volumes.master = c.running;
        const AccountPreferences document{3, 1, "2025-03-01T09:30:00.000Z", {{"master_volume", c.stored}}};
        Stored(pc->ctx(), document);
        ASSERT_TRUE(pc->sync().agreement);
        EXPECT_EQ(pc->sync().agreement->base, document.settings);
        // The running volume is a float and the held one a double, so the second case also needs
        // 0.3f to count as the same value as 0.3.
        EXPECT_EQ(pc->sync().agreement->held.count("master_volume"), c.held ? 1u : 0u);
        // Read back from disk, because the record must survive a restart and not just sit in
        // memory.
        const auto onDisk = pc->StoredAgreement();
        ASSERT_TRUE(onDisk);
        EXPECT_EQ(onDisk->revision, 3);
        EXPECT_EQ(onDisk->held, pc->sync().agreement->held);
        EXPECT_EQ(pc->sync().syncedAccount, kStandInPlayerId);
        EXPECT_EQ(pc->sync().status, Status::InSync);
    }
}

TEST_F(PreferenceSyncSteps, TakeOverToAnAccountWithoutStateRestoresDefaultsOfSyncedSettingsOnly) {
    auto pc = Pc("PC");
    ClientContext& ctx = pc->ctx();
    // The settings are marked as another account's, which is what makes TakeOver() put them aside
    // instead of keeping them.
    ctx.preferencesOwner = kOther;
    ctx.menu.cosmetics.characterSkin = 7;
    ctx.menu.cosmetics.hookSkin = 3;
    ctx.settingsUi.volumes.master = 0.2f;
    ctx.settingsUi.volumes.hook = 0.1f;
    ctx.settingsUi.keyBindings.codes[2] = 87;
    ctx.settingsUi.bindingsKnown = true;
    ApplyClientLanguage(ctx.settingsUi, "de");
    // From here on the values belong to the PC and not to a player, so the hand-over must leave
    // them alone.
    ctx.display->SetWindowedSize(1600, 900);
    ctx.settingsUi.graphicsApi = 2;
    ctx.settingsUi.frameRateLimitIndex = 2;
    ctx.settingsUi.replayKeep = 12;
    ctx.menu.nickname = "Kim";
    ctx.menu.serverAddress = "10.0.0.7";
    // Taken after the edits and before the hand-over; it serves both as the expected PC settings
    // and as the document to be kept for the previous owner.
    const ClientSettings before = pc->Settings();
    Forget(pc->sync(), kStandInPlayerId);

    TakeOver(ctx);

    const ClientSettings after = pc->Settings();
    const ClientSettings defaults = Defaults(ctx);
    EXPECT_EQ(after.skin_character, 0);
    EXPECT_EQ(after.skin_hook, 0);
    EXPECT_FLOAT_EQ(after.master_volume, defaults.master_volume);
    EXPECT_FLOAT_EQ(after.hook_volume, defaults.hook_volume);
    EXPECT_EQ(after.key_bindings.codes, defaults.key_bindings.codes);
    // Guards the comparison above: the default differs from the 87 set earlier, so equal codes
    // really mean that the binding was restored.
    ASSERT_EQ(defaults.key_bindings.codes[2], 32);
    EXPECT_EQ(after.language, "en");
    EXPECT_EQ(after.window_width, 1600);
    EXPECT_EQ(after.graphics_backend, before.graphics_backend);
    EXPECT_EQ(after.fps_limit, before.fps_limit);
    EXPECT_EQ(after.replay_keep, 12);
    EXPECT_EQ(after.nickname, "Kim");
    EXPECT_EQ(after.server_address, "10.0.0.7");
    EXPECT_EQ(after.preferences_owner, kStandInPlayerId);
    EXPECT_EQ(pc->FileSettings().preferences_owner, kStandInPlayerId) << "the hand-over is saved";
    EXPECT_EQ(pc->input.current.codes, defaults.key_bindings.codes) << "the input runs the defaults";

    // The previous owner's settings wait in its state for its return.
    const auto kept = pc->StoredAgreement(kOther);
    ASSERT_TRUE(kept && kept->local);
    EXPECT_EQ(*kept->local, ExtractPreferences(before));
    // Revision 0 shows that only the local document was kept; no agreement with the service
    // existed for that account here.
    EXPECT_EQ(kept->revision, 0);
}

TEST_F(PreferenceSyncSteps, TakeOverAppliesAStoredLocalOnceAndRemovesIt) {
    auto pc = Pc("PC");
    ClientContext& ctx = pc->ctx();
    ctx.preferencesOwner = kOther;
    ctx.settingsUi.volumes.master = 0.9f;
    // The agreed volume is 0.6 and the local one 0.2, so the result tells which of the two was
    // applied. The language is in the local document only.
    PreferencesSyncState mine{5, {{"master_volume", 0.6}}, {}, PreferenceMap{{"master_volume", 0.2}, {"language", std::string("es")}}};
    // Saved before the hand-over, as TakeOver() has to find the account's state on disk.
    infra::adapters::JsonPreferencesStateAdapter(pc->config() / "preferences-sync").Save(kStandInPlayerId, mine);
    Forget(pc->sync(), kStandInPlayerId);

    TakeOver(ctx);

    EXPECT_FLOAT_EQ(pc->Settings().master_volume, 0.2f) << "this PC's own settings of the account, not its agreed ones";
    EXPECT_EQ(pc->Settings().language, "es");
    const auto stored = pc->StoredAgreement();
    ASSERT_TRUE(stored);
    // The local document is used up once applied, while the agreement at revision 5 stays for the
    // next sync.
    EXPECT_FALSE(stored->local);
    EXPECT_EQ(stored->revision, 5);

    // The account's agreed settings, once no local document is left.
    ctx.preferencesOwner = kOther;
    Forget(pc->sync(), kStandInPlayerId);
    TakeOver(ctx);
    // With the local document gone, the agreed 0.6 is applied. The agreement names no language, so
    // that falls back to the default "en".
    EXPECT_FLOAT_EQ(pc->Settings().master_volume, 0.6f);
    EXPECT_EQ(pc->Settings().language, "en");
    const auto other = pc->StoredAgreement(kOther);
    ASSERT_TRUE(other && other->local);
    // The second hand-over stored the settings it replaced, including "es", under their marked
    // owner, in place of those kept by the first.
    EXPECT_EQ(std::get<std::string>(other->local->at("language")), "es");
    ApplyClientLanguage(ctx.settingsUi, "en");
}

}  // namespace
