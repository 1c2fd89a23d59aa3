/*
 * Keeps this PC's settings and the signed-in account's stored document in step.
 * PollPreferencesSync drives it: it takes the answer to the one awaited request, deals with
 * sign-in and owner changes, then settles a received document or lets IdleStep read or write. The
 * last agreed document and its revision are the common ground for merging, so a change on either
 * side can be told from an old value. The running state lives in ctx.preferencesSync, while
 * agreements are stored per account through ctx.preferencesState.
 */
#include "application/client/online/preferences_sync.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "application/client/i18n/translate.h"
#include "application/client/online/profile_frame_history.h"
#include "application/client/session/client_flows.h"
#include "application/client/settings/client_settings_mapper.h"
#include "application/client/settings/preferences.h"
#include "application/clock_port.h"
#include "application/i18n.h"

namespace application::client::internal {
namespace {

using Status = ClientPreferencesSyncState::Status;

constexpr const char* kProfileFrameKey = "profile_frame";
constexpr int32_t kMaxFailures = 5;
constexpr double kFirstWaitSeconds = 30.0;
constexpr double kLongestWaitSeconds = 300.0;
constexpr double kUnsettledWaitSeconds = 30.0;
constexpr int32_t kConflictsBeforeWaiting = 3;
constexpr uint32_t kNoCall = 0;
constexpr uint32_t kReading = 1;
constexpr uint32_t kWriting = 2;

// Profile frames take part in the document only when a load function is installed.
bool FrameStoreActive() { return static_cast<bool>(frame_detail::Data().load); }

double Now(const ClientContext& ctx) { return ctx.clock != nullptr ? ctx.clock->NowSeconds() : 0.0; }

void BackOff(ClientContext& ctx) {
    ClientPreferencesSyncState& sync = ctx.preferencesSync;
    sync.pendingRequest = kNoCall;
    sync.failures = std::min(sync.failures + 1, kMaxFailures);
    sync.status = Status::Waiting;
    // Waits grow as 30, 60, 120 and 240 s, then 300 s: the fifth failure would give 480 and is
    // cut. Capping the failure count also keeps the exponent bounded.
    sync.nextAttempt = Now(ctx) + std::min(kFirstWaitSeconds * std::pow(2.0, sync.failures - 1), kLongestWaitSeconds);
}

// Request ids come from one counter that outlives every reset.
uint64_t TakeRequestId(ClientPreferencesSyncState& sync) {
    const uint64_t id = sync.nextRequestId++;
    // Remembered so that PollPreferencesSync can drop answers to earlier requests.
    sync.pendingRequestId = id;
    return id;
}

ClientSettings CurrentSettings(ClientContext& ctx) {
    EnsureGameplayBindingsInitialized(ctx);
    return ExtractSettings(ctx);
}

PreferenceMap DefaultDocument(const ClientContext& ctx) {
    PreferenceMap defaults = ExtractPreferences(Defaults(ctx));
    // Added under the same condition as in AccountSettings, so that the two documents carry the
    // same keys and SettleStep can compare them for equality.
    if (FrameStoreActive()) defaults[kProfileFrameKey] = -2.0;
    return defaults;
}

// Guards the steps that replace running settings, so that they do not change under a text field or
// an input capture in use.
bool MenuIdle(const ClientContext& ctx) {
    return ctx.screen == 0 && ctx.settingsUi.focusedTextField == 0 && ctx.settingsUi.captureIndex < 0;
}

void Reset(ClientPreferencesSyncState& sync, Status status) {
    // The empty account makes the next signed-in poll see a change of player and begin again with
    // a read.
    Forget(sync, {});
    sync.status = status;
}

bool SignedInWithProfileId(const ClientAccountState& account) {
    return account.phase == AccountPhase::SignedIn && account.profile && !account.profile->id.empty();
}

// `baseRevision` is the document revision the merge started from, 0 when the account had none yet.
// A conflict answer brings another document to settle against.
void SendWrite(ClientContext& ctx, uint32_t baseRevision, PreferenceMap settings) {
    ClientPreferencesSyncState& sync = ctx.preferencesSync;
    sync.outgoing = std::move(settings);
    ctx.accountPreferences->WriteAccountPreferences(TakeRequestId(sync), sync.account, baseRevision, sync.outgoing);
    sync.pendingRequest = kWriting;
    sync.status = Status::Syncing;
}

// A profile frame as a document carries it: -2 automatic or 0 to 11, whole.
std::optional<int32_t> FrameOf(const PreferenceMap& settings) {
    const auto found = settings.find(kProfileFrameKey);
    if (found == settings.end()) return std::nullopt;
    const double* value = std::get_if<double>(&found->second);
    if (value == nullptr || !std::isfinite(*value) || std::floor(*value) != *value) return std::nullopt;
    // -1 and 12 are whole but refused, while -2, 0 and 11 pass. The range test precedes the cast,
    // so the conversion to an integer cannot overflow.
    if (*value != -2.0 && (*value < 0.0 || *value > 11.0)) return std::nullopt;
    return static_cast<int32_t>(*value);
}

// False when the store refused to keep the account's new frame.
bool EquipFrame(const std::string& account, const PreferenceMap& settings) {
    if (!FrameStoreActive()) return true;
    const std::optional<int32_t> frame = FrameOf(settings);
    // A document without a usable frame leaves the equipped one alone and counts as success.
    if (!frame) return true;
    frame_detail::AccountFrames& record = frame_detail::Account(account);
    if (record.equipped == *frame) return true;
    const auto& save = frame_detail::Data().saveEquipped;
    // Saved before the record changes, so after a refusal the record still holds the old frame and
    // a later attempt tries again.
    if (save && !save(account, *frame)) return false;
    record.equipped = *frame;
    return true;
}

void IdleStep(ClientContext& ctx, const std::string& player) {
    ClientPreferencesSyncState& sync = ctx.preferencesSync;
    const double now = Now(ctx);
    // One time gate for reads and writes alike, set by BackOff and by the unsettled wait below.
    if (sync.nextAttempt > now) return;
    // The account's document is read and settled before any local change is written, so the write
    // has an agreed revision to build on.
    if (sync.syncedAccount != player) {
        ctx.accountPreferences->ReadAccountPreferences(TakeRequestId(sync), player);
        sync.pendingRequest = kReading;
        sync.status = Status::Syncing;
        return;
    }
    if (!sync.dirty) return;
    const std::optional<PreferencesSyncState>& agreement = Agreement(ctx);
    if (agreement && agreement->revision != 0 && ctx.preferencesOwner == player) {
        // The ancestor is what this PC held at the agreement, not the account's document. If the
        // account says 240 and the PC could only hold 144, an unchanged 144 is no player change
        // and is not sent; moving it to 120 is.
        const PreferenceMergeResult merged =
            MergePreferences(HeldAtAgreement(*agreement), AccountSettings(CurrentSettings(ctx), player), agreement->base);
        if (merged.changesRemote) SendWrite(ctx, static_cast<uint32_t>(agreement->revision), merged.settings);
        // Cleared even when the merge finds nothing to send; a failed write sets it again in
        // PollPreferencesSync.
        sync.dirty = false;
        return;
    }
    // This PC's settings are not yet agreed with the account: read and settle afresh.
    sync.syncedAccount.clear();
    sync.nextAttempt = now + kUnsettledWaitSeconds;
}

void SettleStep(ClientContext& ctx) {
    ClientPreferencesSyncState& sync = ctx.preferencesSync;
    const std::string account = sync.account;
    // Needs a received document in `sync.remote`, which the caller checks, and consumes it so that
    // it is settled once.
    const AccountPreferences document = std::move(*sync.remote);
    sync.remote.reset();
    const ClientSettings current = CurrentSettings(ctx);
    const std::optional<PreferencesSyncState> agreement = Agreement(ctx);
    // A three-way merge needs settings that belong to this account and an agreed revision.
    // Otherwise there is no common ancestor, and the two sides meet over the defaults.
    const bool threeWay = current.preferences_owner == account && agreement && agreement->revision != 0;

    const PreferenceMap defaults = DefaultDocument(ctx);
    const PreferenceMap before = AccountSettings(current, account);
    // Revision 0 means the account has no document yet, so it counts as empty whatever settings
    // came with it.
    const PreferenceMap remote = document.revision != 0 ? document.settings : PreferenceMap{};
    PreferenceMergeResult result = threeWay ? MergePreferences(HeldAtAgreement(*agreement), before, remote)
                                            : MeetPreferences(defaults, before, remote);

    if (result.changesLocal) {
        // The frame goes first because its store can refuse. Stopping here leaves the other
        // settings untouched, and the cleared `syncedAccount` makes the next attempt start from a
        // read.
        if (!EquipFrame(account, result.settings)) {
            sync.syncedAccount.clear();
            BackOff(ctx);
            IdleStep(ctx, account);
            return;
        }
        ClientSettings next = current;
        ApplyPreferences(next, result.settings);
        // Compared after applying, since a merge can ask for changes that leave the settings as
        // they were, such as a new frame, which is kept outside ClientSettings. UseSettings is
        // then skipped.
        if (ExtractPreferences(next) == ExtractPreferences(current)) {
            result.changesLocal = false;
        } else {
            next.preferences_owner = account;
            UseSettings(ctx, next);
        }
    }
    // From here IdleStep may write for this account, as it requires the owner to match.
    ctx.preferencesOwner = account;

    // Read back from the running settings instead of taken from the merge, so that values this PC
    // did not take over as asked show up below.
    const PreferenceMap after = AccountSettings(CurrentSettings(ctx), account);
    const Status outcome = before == after ? Status::InSync : Status::Applied;
    // The PC's own settings are kept once, the first time an account overrides them.
    if (outcome == Status::Applied && !threeWay && before != defaults) {
        ctx.preferencesState->KeepBackup(account, before);
    }
    if (result.changesLocal || current.preferences_owner != account) SaveInUse(ctx);

    if (document.revision != 0) {
        PreferencesSyncState agreed;
        agreed.revision = document.revision;
        agreed.base = document.settings;
        for (const auto& [key, value] : result.settings) {
            // `held` records where this PC differs from the merged document: asked for 240 but
            // running 144, it keeps 144 under that key. Keys this PC does not know are left out.
            const auto local = after.find(key);
            if (local != after.end() && local->second != value) agreed.held[key] = local->second;
        }
        sync.agreement = std::move(agreed);
        // Must not reach storage ahead of the settings. If it did and the game closed, the older
        // settings on disk would look like player changes at the next start and be written over
        // the account's.
        if (!sync.agreementSaveWaits) ctx.preferencesState->Save(account, *sync.agreement);
    }

    if (result.changesRemote) {
        // The move is possible because the loop above has finished with `result.settings`.
        // `syncedAccount` stays unset until Stored receives the confirmation.
        SendWrite(ctx, static_cast<uint32_t>(document.revision), std::move(result.settings));
        sync.dirty = false;
        return;
    }
    sync.syncedAccount = account;
    sync.pendingRequest = kNoCall;
    sync.conflicts = 0;
    sync.failures = 0;
    sync.nextAttempt = 0.0;
    sync.status = outcome;
    // Lets a local change that is already marked go out in this same poll.
    IdleStep(ctx, account);
}

}  // namespace

PreferenceMap AccountSettings(const ClientSettings& settings, const std::string& account) {
    PreferenceMap document = ExtractPreferences(settings);
    if (FrameStoreActive()) document[kProfileFrameKey] = static_cast<double>(frame_detail::Account(account).equipped);
    return document;
}

PreferenceMap HeldAtAgreement(const PreferencesSyncState& state) {
    PreferenceMap document = state.base;
    // Held values win over the document: a base of 240 with 144 held gives 144, what the PC really
    // ran.
    for (const auto& [key, value] : state.held) document[key] = value;
    return document;
}

// Loads the stored agreement for `sync.account` on first need, so the account must be set
// beforehand. The result refers into the sync state: writing through it changes that state, and
// Forget empties it.
std::optional<PreferencesSyncState>& Agreement(ClientContext& ctx) {
    ClientPreferencesSyncState& sync = ctx.preferencesSync;
    if (!sync.agreement && ctx.preferencesState != nullptr) {
        if (std::optional<PreferencesSyncState> stored = ctx.preferencesState->Load(sync.account)) {
            sync.agreement = std::move(stored);
        }
    }
    return sync.agreement;
}

void Forget(ClientPreferencesSyncState& sync, const std::string& account) {
    // Keeping the counter means that an answer to a request made before the reset cannot match a
    // later id. `account` must not refer into `sync`, whose texts are wiped before it is copied.
    const uint64_t next = sync.nextRequestId;
    sync = ClientPreferencesSyncState{};
    sync.nextRequestId = next;
    sync.account = account;
}

void Fail(ClientContext& ctx) { BackOff(ctx); }

// Makes the document confirmed by a write the new agreement. Held values are checked again one by
// one, because the player may have changed some since or the account may now agree with them.
void Stored(ClientContext& ctx, const AccountPreferences& document) {
    ClientPreferencesSyncState& sync = ctx.preferencesSync;
    PreferencesSyncState next;
    next.revision = document.revision;
    next.base = document.settings;
    if (sync.agreement) {
        const PreferenceMap running = AccountSettings(CurrentSettings(ctx), sync.account);
        for (const auto& [key, value] : sync.agreement->held) {
            const auto local = running.find(key);
            const auto agreed = next.base.find(key);
            // Still the player's value, and still not the account's.
            if (local != running.end() && local->second == value && agreed != next.base.end() &&
                agreed->second != value) {
                next.held[key] = value;
            }
        }
    }
    sync.agreement = std::move(next);
    if (!sync.agreementSaveWaits && ctx.preferencesState != nullptr) {
        ctx.preferencesState->Save(sync.account, *sync.agreement);
    }
    // `dirty` is left as it is, so a change made while the write was under way is still sent by a
    // later IdleStep.
    sync.syncedAccount = sync.account;
    sync.pendingRequest = kNoCall;
    sync.conflicts = 0;
    sync.failures = 0;
    sync.nextAttempt = 0.0;
    sync.status = Status::InSync;
}

bool SaveInUse(ClientContext& ctx) {
    ClientPreferencesSyncState& sync = ctx.preferencesSync;
    const ClientSettings settings = CurrentSettings(ctx);
    if (ctx.settings == nullptr || !ctx.settings->Save(settings)) {
        // The agreement now waits for the next successful save, here or through
        // NotePreferencesSaved, so that storage does not pair it with older settings.
        sync.agreementSaveWaits = true;
        return false;
    }
    ctx.storedSettings = settings;
    ctx.observedSettings = settings;
    if (sync.agreementSaveWaits) {
        sync.agreementSaveWaits = false;
        if (sync.agreement && !sync.account.empty() && ctx.preferencesState != nullptr) {
            ctx.preferencesState->Save(sync.account, *sync.agreement);
        }
    }
    return true;
}

// Swaps the running settings from their previous owner to `sync.account`, which must be set
// already. The previous owner's copy is stored before anything is replaced.
void TakeOver(ClientContext& ctx) {
    ClientPreferencesSyncState& sync = ctx.preferencesSync;
    const ClientSettings current = CurrentSettings(ctx);
    const std::string& previousOwner = current.preferences_owner;

    // The previous owner finds these settings again when it comes back.
    PreferencesSyncState kept;
    if (std::optional<PreferencesSyncState> stored = ctx.preferencesState->Load(previousOwner)) {
        kept.revision = stored->revision;
        kept.base = std::move(stored->base);
        kept.held = std::move(stored->held);
    }
    // The full set of settings, beside the agreement, so that changes not yet sent to the account
    // survive the switch.
    kept.local = ExtractPreferences(current);
    ctx.preferencesState->Save(previousOwner, kept);

    std::optional<PreferencesSyncState>& agreement = Agreement(ctx);
    const PreferenceMap defaults = ExtractPreferences(Defaults(ctx));
    PreferenceMap chosen = defaults;
    // The account's own kept copy comes first, as it may hold unsent changes, then what was last
    // agreed, then the defaults.
    if (agreement && agreement->local) {
        chosen = *agreement->local;
    } else if (agreement && agreement->revision != 0) {
        chosen = HeldAtAgreement(*agreement);
    }
    // Whatever the chosen document leaves out returns to its default, never
    // to the previous owner's value.
    ClientSettings next = current;
    ApplyPreferences(next, defaults);
    ApplyPreferences(next, chosen);
    next.preferences_owner = sync.account;
    UseSettings(ctx, next);
    const bool saved = SaveInUse(ctx);
    // The kept copy serves once. If the settings could not be saved, the stored copy remains until
    // the waiting agreement is written.
    if (agreement && agreement->local) {
        agreement->local.reset();
        if (saved) ctx.preferencesState->Save(sync.account, *agreement);
    }
}

// For settings saved by other code: marks them for sending and, since they are now stored,
// releases an agreement that was waiting for them.
void NotePreferencesSaved(ClientContext& ctx) {
    ClientPreferencesSyncState& sync = ctx.preferencesSync;
    sync.dirty = true;
    if (ctx.preferencesState == nullptr || !sync.agreementSaveWaits) return;
    sync.agreementSaveWaits = false;
    if (sync.agreement && !sync.account.empty()) ctx.preferencesState->Save(sync.account, *sync.agreement);
}

const char* PreferencesSyncStatusText(Status status) {
    switch (status) {
        case Status::Disabled: return i18n::Translate("Désactivée : tes réglages restent sur ce PC.");
        case Status::SignedOut:
            return i18n::Translate("Connecte ton compte pour retrouver tes réglages sur un autre PC.");
        case Status::Offline:
            return i18n::Translate(
                "Hors ligne : tes réglages restent sur ce PC et seront envoyés à la reconnexion.");
        case Status::Syncing: return i18n::Translate("Synchronisation en cours…");
        case Status::InSync: return i18n::Translate("Réglages synchronisés avec ton compte.");
        case Status::Applied: return i18n::Translate("Réglages de ton compte appliqués sur ce PC.");
        case Status::Waiting:
            return i18n::Translate(
                "En attente : le service de compte ne répond pas. Tes réglages restent sur ce PC.");
        case Status::Unavailable:
            return i18n::Translate("Indisponible pour le moment : tes réglages restent sur ce PC.");
        // A status without a line of its own, such as None, shows nothing.
        default: return "";
    }
}

void SetPreferencesSyncEnabled(ClientContext& ctx, bool enabled) {
    ctx.accountSync = enabled;
    // Both directions drop the account and any awaited answer; after enabling, the next signed-in
    // poll starts with a read.
    Reset(ctx.preferencesSync, enabled ? Status::Syncing : Status::Disabled);
}

void PollPreferencesSync(ClientContext& ctx) {
    ClientPreferencesSyncState& sync = ctx.preferencesSync;
    if (ctx.accountPreferences == nullptr || ctx.preferencesState == nullptr || ctx.settings == nullptr ||
        ctx.display == nullptr || ctx.input == nullptr) {
        sync.status = Status::None;
        return;
    }

    std::optional<AccountPreferencesEvent> answer;
    // Drains the queue even when sync is off, keeping an answer only if it matches the awaited id
    // and account.
    while (std::optional<AccountPreferencesEvent> event = ctx.accountPreferences->PollAccountPreferences()) {
        if (sync.pendingRequest != kNoCall && event->requestId == sync.pendingRequestId &&
            event->account == sync.account) {
            answer = std::move(event);
        }
    }

    if (!ctx.accountSync) {
        if (!sync.account.empty() || sync.pendingRequest != kNoCall || sync.dirty || sync.status != Status::Disabled) {
            Reset(sync, Status::Disabled);
        }
        return;
    }
    const ClientAccountState& accountState = ctx.accountState;
    if (!SignedInWithProfileId(accountState)) {
        const Status target = accountState.phase == AccountPhase::Offline ? Status::Offline : Status::SignedOut;
        if (!sync.account.empty() || sync.pendingRequest != kNoCall || sync.dirty || sync.status != target) {
            Reset(sync, target);
        }
        return;
    }
    const std::string player = accountState.profile->id;
    if (sync.account != player) {
        Forget(sync, player);
        // The answer was matched against the previous account, so it must not be applied to the
        // new player.
        answer.reset();
    }
    if (FrameStoreActive()) {
        // Frame picks are noticed by their change counter. EquipFrame does not touch it, so a
        // frame taken from the account is not counted as a player's change.
        const uint64_t changes = frame_detail::Account(player).revision;
        if (changes != sync.frameChangesSeen) {
            sync.frameChangesSeen = changes;
            sync.dirty = true;
        }
    }
    // Comes before the answer is settled, so that the merge sees this player's settings and not
    // the previous owner's. While the menu is busy both wait, and IdleStep refuses to write for a
    // different owner.
    if (!ctx.preferencesOwner.empty() && ctx.preferencesOwner != player && MenuIdle(ctx)) TakeOver(ctx);

    if (answer) {
        // Taken and cleared before the switch, because the steps below set the pending call anew.
        const uint32_t call = sync.pendingRequest;
        sync.pendingRequest = kNoCall;
        const int32_t result = answer->result;
        const bool documentResult =
            result == kPreferencesRead || result == kPreferencesWritten || result == kPreferencesConflict;
        if ((documentResult && answer->document.schemaVersion > 1) || result == kPreferencesUnsupported) {
            // Lasts until Forget or Reset renews the state; until then no request is sent.
            sync.unavailable = true;
            sync.status = Status::Unavailable;
            return;
        }
        switch (result) {
            case kPreferencesRead: sync.remote = std::move(answer->document); break;
            case kPreferencesWritten:
                if (call == kWriting) Stored(ctx, answer->document);
                break;
            case kPreferencesConflict:
                // The first three conflicts in a row are settled against the document they bring.
                // The fourth restarts the count, asks for a fresh read and backs off, so two busy
                // PCs do not keep answering each other.
                if (++sync.conflicts <= kConflictsBeforeWaiting) {
                    sync.remote = std::move(answer->document);
                } else {
                    sync.conflicts = 0;
                    sync.syncedAccount.clear();
                    Fail(ctx);
                }
                break;
            case kPreferencesFailed:
                // IdleStep cleared the mark when it sent the write, so the unsent change has to be
                // marked again.
                if (call == kWriting) sync.dirty = true;
                Fail(ctx);
                break;
            default: break;
        }
    }
    if (sync.unavailable) {
        sync.status = Status::Unavailable;
        return;
    }
    if (sync.remote) {
        // While the menu is busy the document stays in `sync.remote`, and the return below keeps
        // new requests from starting.
        if (MenuIdle(ctx)) SettleStep(ctx);
        return;
    }
    if (sync.pendingRequest != kNoCall) return;
    IdleStep(ctx, player);
}

}  // namespace application::client::internal
