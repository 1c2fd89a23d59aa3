/*
 * Turns live match data into saved replays. MatchState and LocalState decide when a recording
 * starts and ends; meanwhile Kill queues events and Capture packs them with each newer snapshot
 * into a Frame. Poll has to be called regularly: it collects a completed save and, shortly after
 * the end, runs Finish, which moves the recording into a background task and clears the capture
 * state through ResetCapture. At most one recording and one save exist at a time. The list of
 * saved replays is cached for one owner, and emptying recentOwnerId forces a fresh read.
 */
#include "infra/replay/native_replay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

#include "application/i18n.h"
#include "infra/adapters/game_codec.h"
#include "infra/files/client_config_directory.h"
#include "infra/maps/map_files.h"
#include "infra/replay/replay_archive.h"

namespace infra::replay {
namespace {

using application::client::i18n::Translate;

constexpr unsigned kMaxRetention = 50;
constexpr double kMaxRecordingMs = 3'600'000.0;
// Kills and snapshots are still accepted once the end has been seen, so those arriving within this
// gap make it into the replay.
constexpr double kFinishDelaySeconds = 0.15;
constexpr uint32_t kMillisecondsPerTick = 20;
// Frames only, not the map: about an hour of a full server.
constexpr uint64_t kMaxRecordingBytes = 0xE000000;
constexpr uint64_t kFrameOverheadBytes = 304;
constexpr uint64_t kKillBytes = 8;
constexpr uint64_t kExpressionBytes = 28;
constexpr uint8_t kPhaseCountdown = 1;
constexpr uint8_t kPhaseRound = 2;
constexpr uint8_t kPhaseRoundPause = 4;
constexpr uint8_t kPhaseOver = 5;

const char* const kNotAvailable = "Le replay complet de cette partie n’est pas disponible.";
const char* const kNotSaved = "Le replay n’a pas pu être enregistré.";

// Polls without blocking. The valid() test comes first because waiting on a future that holds no
// task is undefined.
bool Ready(const auto& future) {
    return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The limit is applied in 64 bits, before narrowing, so a huge clock stops at kMaxDurationMs
// instead of wrapping to a small value.
uint32_t ClampClock(uint64_t ms) { return static_cast<uint32_t>(std::min<uint64_t>(ms, kMaxDurationMs)); }

// NaN has to be caught before the clamp, which would let it through. Infinity also becomes 0, not
// the maximum.
float ClampSeconds(double seconds) {
    if (!std::isfinite(seconds)) return 0.0f;
    return static_cast<float>(std::clamp(seconds, 0.0, static_cast<double>(kMaxExpressionSeconds)));
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string SystemNanosecondsText() {
    return std::to_string(std::chrono::system_clock::now().time_since_epoch() / std::chrono::nanoseconds(1));
}

uint64_t SystemMilliseconds() {
    return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch() / std::chrono::milliseconds(1));
}

}  // namespace

// A future from std::async blocks in its destructor, so destroying this object waits for a save
// that is still running.
NativeReplay::~NativeReplay() = default;

NativeReplay& Replays() {
    static NativeReplay instance;
    return instance;
}

std::filesystem::path DefaultReplayFolder() { return adapters::ClientConfigDirectory() / "replays"; }

// While the folder is empty no new recording starts and Recent lists nothing.
void NativeReplay::Configure(std::filesystem::path replayFolder) {
    folder = std::move(replayFolder);
    // The listed replays were another folder's.
    recentOwnerId.clear();
}

// Callers have checked localSlot and made sure no recording exists. The flags, the kill baselines
// and the memory estimate are not set here: they are already clear, because ResetCapture is what
// ended the previous recording.
void NativeReplay::StartRecording(std::string_view ownerId, std::string matchId, std::string modeId, int localSlot,
                                  uint32_t round, double now) {
    recording.emplace();
    Summary& summary = recording->summary;
    summary.ownerId = std::string(ownerId);
    summary.matchId = std::move(matchId);
    summary.modeId = std::move(modeId);
    summary.localSlot = static_cast<uint32_t>(localSlot);
    summary.round = round;
    status.clear();
    startTime = now;
}

// Server counts are running totals, so kills are the difference from the value at the start: 12 at
// the start and 15 now give 3. If the total then falls to 1, the baseline becomes 0 and kills
// becomes 1. Needs an active recording and a participantCount already checked by MatchState.
void NativeReplay::UpdateManagedKills(const application::MsgManagedMatchState& state) {
    for (uint8_t i = 0; i < state.participantCount; ++i) {
        const application::NetManagedMatchParticipant& p = state.participants[i];
        if (p.slot < 0 || p.slot >= static_cast<int>(kSlots)) continue;
        const auto slot = static_cast<size_t>(p.slot);
        const uint32_t count = static_cast<uint32_t>(std::max(p.eliminations, 0));
        // A count below the start value means the server started counting again.
        if (count < killBaseline[slot]) killBaseline[slot] = 0;
        recording->summary.combat[slot].kills = count - killBaseline[slot];
    }
}

void NativeReplay::MatchState(const application::MsgManagedMatchState& state, std::string_view ownerId,
                              int localSlot, double now) {
    if (folder.empty() || !ValidId(ownerId) || !ValidId(state.matchId) || !ValidId(state.mode) || localSlot < 0 ||
        localSlot >= static_cast<int>(kSlots) || state.participantCount > kSlots) {
        return;
    }
    const bool classic = state.mode == "casual_classic";
    const uint8_t phase = state.phase;
    const bool hasParticipants = state.participantCount > 0;
    // A classic match is recorded round by round, so the pause after a round ends its recording;
    // other modes end only when the match is over.
    const auto endRule = [&] {
        if (phase == kPhaseOver || (classic && phase == kPhaseRoundPause)) {
            ended = true;
            endTime = now;
        }
    };
    // Lets a classic recording begin without a countdown. A pause in round 2 stores 3, and a later
    // round-phase message of the same match and owner with currentRound 3 then starts recording.
    const auto rememberNextRound = [&] {
        if (!classic || phase != kPhaseRoundPause) return;
        nextRoundMatchId = state.matchId;
        nextRoundOwnerId = std::string(ownerId);
        nextRound = static_cast<int32_t>(state.currentRound) + 1;
    };

    if (recording && (recording->summary.ownerId != ownerId || recording->summary.matchId != state.matchId)) {
        AbandonMatch();
    }
    if (recording) {
        if (classic && phase == kPhaseRound) {
            // Counts freeze once the round has ended, since messages of the next round can arrive
            // before Poll has finished this recording.
            if (!ended && hasParticipants) UpdateManagedKills(state);
        } else if (classic) {
            // The end is noted only once. Repeated pause messages would otherwise keep moving
            // endTime forward and hold back Finish.
            if (!ended) {
                if (hasParticipants) {
                    UpdateManagedKills(state);
                    endRule();
                } else if (phase == kPhaseRoundPause || phase == kPhaseOver) {
                    ended = true;
                    endTime = now;
                }
            }
            rememberNextRound();
        } else if (!ended) {
            if (hasParticipants) UpdateManagedKills(state);
            if (phase == kPhaseOver) {
                ended = true;
                endTime = now;
            }
        }
        return;
    }

    bool start = false;
    if (classic) {
        if (phase == kPhaseCountdown) {
            start = true;
        } else if (phase == kPhaseRound) {
            // Without a remembered pause, a round already in progress is not recorded, so joining
            // halfway gives no partial replay.
            start = nextRoundMatchId == state.matchId && nextRoundOwnerId == ownerId &&
                    nextRound == static_cast<int32_t>(state.currentRound);
        } else if (phase == kPhaseRoundPause) {
            rememberNextRound();
        }
    } else {
        start = phase == kPhaseCountdown;
    }
    if (!start) return;
    // Round 0 makes the replay key the bare match id. Classic rounds get a suffix such as "-r3",
    // which keeps rounds of one match in separate files.
    StartRecording(ownerId, state.matchId, state.mode, localSlot, classic ? state.currentRound : 0, now);
    // Baselines must be set before UpdateManagedKills runs, so that eliminations from before the
    // start count as 0.
    for (uint8_t i = 0; i < state.participantCount; ++i) {
        const application::NetManagedMatchParticipant& p = state.participants[i];
        if (p.slot >= 0 && p.slot < static_cast<int>(kSlots)) {
            killBaseline[static_cast<size_t>(p.slot)] = static_cast<uint32_t>(std::max(p.eliminations, 0));
        }
    }
    UpdateManagedKills(state);
    endRule();
}

void NativeReplay::LocalState(const core::GameState& state, std::string_view ownerId, int localSlot, double now) {
    const uint8_t mode = state.matchMode;
    if (folder.empty() || !ValidId(ownerId) || localSlot < 0 || localSlot >= static_cast<int>(kSlots) ||
        (mode != static_cast<uint8_t>(core::MatchMode::Duel) && mode != static_cast<uint8_t>(core::MatchMode::ZCatch)) ||
        state.world == nullptr) {
        return;
    }
    if (recording && recording->summary.ownerId != ownerId) AbandonMatch();
    if (!recording) {
        // The finished round may still be showing after its recording was saved; starting here
        // would record it again as a new match.
        if (state.roundOver) return;
        StartRecording(ownerId, "local-" + SystemNanosecondsText(),
                       mode == static_cast<uint8_t>(core::MatchMode::Duel) ? "local_duel" : "local_zcatch", localSlot,
                       0, now);
    }
    // The mode check keeps a local game state from ending a recording that belongs to a managed
    // match.
    if (!ended && StartsWith(recording->summary.modeId, "local_") && state.roundOver) {
        ended = true;
        endTime = now;
    }
}

void NativeReplay::Kill(const application::MsgKillEvent& event) {
    if (!recording || event.victim < 0 || event.victim >= static_cast<int>(kSlots) || event.killer < -1 ||
        event.killer >= static_cast<int>(kSlots)) {
        return;
    }
    // Deaths come from events in every mode. Kills do so only in local modes, because managed ones
    // are overwritten with the server's totals. A killer of -1 or a self-kill adds a death but no
    // kill.
    CountDeath(recording->summary.combat, event.victim);
    if (StartsWith(recording->summary.modeId, "local_")) CountKill(recording->summary.combat, event.killer, event.victim);
    // The queue waits for the next captured frame. Events beyond the cap are left out of the frame
    // but are still counted above.
    if (!captureStopped && pendingKills.size() < kMaxFrameKills) pendingKills.push_back(event);
}

void NativeReplay::Capture(const application::MsgSnapshot& snapshot, const core::GameMap& map,
                           const application::MapVisual& visual, const application::MapEditorData& editorData,
                           const application::client::HudState& hud, double now) {
    if (!recording || captureStopped) return;
    std::vector<Frame>& frames = recording->frames;
    // Gives up the frames and the map to free memory, but keeps the recording itself, so the score
    // goes on being counted for ResultCombat. Finish then reports the replay as unavailable.
    const auto stop = [&] {
        captureStopped = true;
        frames.clear();
        frames.shrink_to_fit();
        recordingMap.reset();
    };
    Frame frame;
    if (frames.empty()) {
        firstTick = snapshot.tick;
        // Only the first frame is timed by the caller's clock; later ones follow the server tick,
        // so uneven arrival does not distort playback speed.
        double t = (now - startTime) * 1000.0;
        if (!std::isfinite(t) || t < 0.0) t = 0.0;
        if (t > kMaxRecordingMs) {
            stop();
            return;
        }
        frame.timeMs = static_cast<uint32_t>(t);
    } else {
        // With a first frame at 140 ms on tick 1000, tick 1005 gives 140 + 5 * 20 = 240 ms. The
        // unsigned 32-bit difference stays right when the tick counter wraps past its maximum.
        const uint64_t t = uint64_t{frames.front().timeMs} +
                           uint64_t{kMillisecondsPerTick} * static_cast<uint32_t>(snapshot.tick - firstTick);
        // Keeps frame times strictly increasing. Returning before pendingKills is moved leaves the
        // kills for the next accepted frame.
        if (t <= frames.back().timeMs) return;
        if (t > static_cast<uint64_t>(kMaxRecordingMs)) {
            stop();
            return;
        }
        frame.timeMs = static_cast<uint32_t>(t);
    }

    const application::client::ManagedMatchView& managed = hud.managedMatch;
    frame.managedElapsedMs = ClampClock(managed.elapsedMs);
    frame.managedRemainingMs = ClampClock(managed.roundRemainingMs);
    frame.managedCountdownMs = ClampClock(managed.countdownMs);
    for (size_t i = 0; i < kSlots; ++i) frame.cosmetics[i] = hud.loadouts[i];
    frame.kills = std::move(pendingKills);
    // A moved-from vector has unspecified contents, so it is cleared before reuse.
    pendingKills.clear();

    for (uint32_t slot = 0; slot < kSlots; ++slot) {
        const application::client::ExpressionSlot& e = hud.expressions.slots[slot];
        Expression expression;
        expression.slot = slot;
        expression.emote = e.emote;
        expression.gesture = e.wheelEmote;
        // Times are stored relative to this frame, not to the session clock. Shown at 10 s and
        // expiring at 13 s, an emote captured at 11 s has age 1 and 2 remaining, subject to the
        // cap. Slots with nothing remaining are not stored.
        expression.emoteAge = ClampSeconds(now - e.shownAt);
        expression.emoteRemaining = ClampSeconds(e.expiresAt - now);
        expression.gestureAge = ClampSeconds(now - e.pulseStart);
        expression.gestureRemaining = ClampSeconds(e.pulseEnd - now);
        expression.typingRemaining = ClampSeconds(e.typingUntil - now);
        if (expression.emoteRemaining > 0.0f || expression.gestureRemaining > 0.0f ||
            expression.typingRemaining > 0.0f) {
            frame.expressions.push_back(expression);
        }
    }

    frame.snapshot = EncodeSnapshot(snapshot);
    // The match state is written only when the HUD points to a new one, so most frames can leave
    // it empty. Holding the shared pointer keeps the old object alive, so its address cannot be
    // reused and mistaken for no change. The id check skips a state left from another match.
    if (managed.state != nullptr && managed.state != lastManagedState &&
        managed.state->matchId == recording->summary.matchId) {
        frame.managedState = adapters::EncodeNetworkMessage(application::NetworkMessage(*managed.state));
        lastManagedState = managed.state;
    }

    // An estimate, not a measurement: 2 kills, 1 expression, a 1000-byte snapshot and no match
    // state add 304 + 16 + 28 + 1000 = 1348 bytes. Crossing the limit drops the whole replay
    // instead of cutting it short, as does a snapshot that encodes to nothing.
    memoryEstimate += kFrameOverheadBytes + kKillBytes * frame.kills.size() +
                      kExpressionBytes * frame.expressions.size() + frame.snapshot.size() + frame.managedState.size();
    if (memoryEstimate > kMaxRecordingBytes || frame.snapshot.empty()) {
        stop();
        return;
    }
    // The map is copied once, with the first accepted frame; later changes to it are not recorded.
    if (!recordingMap) recordingMap = application::MapDocument{map, visual, editorData};
    frames.push_back(std::move(frame));
}

void NativeReplay::Poll(double now) {
    PollSave();
    if (ended && now - endTime >= kFinishDelaySeconds) Finish();
}

void NativeReplay::Finish() {
    PollSave();
    if (!recording) return;
    Summary& summary = recording->summary;
    uint64_t duration = recording->frames.empty() ? 0 : recording->frames.back().timeMs;
    const double span = (endTime - startTime) * 1000.0;
    // The length is the later of the last frame and the noted end: a last frame at 61,000 ms with
    // a start at 5 s and an end at 66.25 s gives 61,250 ms.
    if (std::isfinite(span) && span >= 0.0) {
        // Past the limit by one, so an over-long recording fails to save rather than being cut.
        duration = std::max<uint64_t>(duration, static_cast<uint64_t>(std::min(span, kMaxRecordingMs + 1.0)));
    }
    summary.durationMs = static_cast<uint32_t>(duration);
    summary.timestampMs = SystemMilliseconds();
    // Copied before the recording is moved away, so ResultCombat can still answer once the capture
    // state is gone.
    lastSummary = summary;

    // A save still in progress also rejects this replay: assigning over its future would block the
    // caller until that save ended.
    if (captureStopped || !recordingMap || recording->frames.empty() || saveTask.valid()) {
        status = Translate(kNotAvailable);
    } else {
        try {
            // The task owns copies or moved values and never touches this object, so changing the
            // folder or retention meanwhile has no effect on it. Exceptions thrown inside it
            // surface in PollSave; the catch below covers a task that cannot be started.
            saveTask = std::async(std::launch::async,
                                  [target = folder, keep = retention, demo = std::move(*recording),
                                   map = std::move(*recordingMap)]() mutable {
                                      if (!SerializeMap(map, demo.map)) return false;
                                      return SaveDemo(target, demo, keep);
                                  });
        } catch (const std::exception&) {
            status = Translate(kNotSaved);
        }
    }
    ResetCapture();
}

void NativeReplay::PollSave() {
    if (!Ready(saveTask)) return;
    bool saved = false;
    try {
        // get() leaves the future invalid, which is what lets saveTask.valid() mean that a save is
        // outstanding.
        saved = saveTask.get();
    } catch (const std::exception&) {
        saved = false;
    }
    if (!saved) status = Translate(kNotSaved);
    recentOwnerId.clear();
    if (!pendingPruneOwner.empty()) {
        const std::string owner = std::exchange(pendingPruneOwner, {});
        // Uses the retention in force now, which may differ from the one the save was started
        // with.
        if (!folder.empty()) PruneDemos(folder, owner, retention);
        recentOwnerId.clear();
    }
}

void NativeReplay::SetRetention(unsigned count, std::string_view ownerId) {
    recentOwnerId.clear();
    // 0 becomes 1 and 80 becomes 50. An empty owner changes the number without pruning.
    retention = std::clamp(count, 1u, kMaxRetention);
    if (ownerId.empty()) return;
    PollSave();
    if (saveTask.valid()) {
        // Pruning waits for the writer, so the folder is never pruned while a file is written.
        pendingPruneOwner = std::string(ownerId);
        return;
    }
    if (!folder.empty()) PruneDemos(folder, ownerId, retention);
    recentOwnerId.clear();
}

void NativeReplay::Prune(std::string_view ownerId) {
    if (!folder.empty()) PruneDemos(folder, ownerId, retention);
    recentOwnerId.clear();
}

// Reads the folder on the calling thread unless the list is cached for this owner. The reference
// is to a member that a later call may refill, so copy what must last. The list can exceed the
// retention, since replays that fail to load are included without counting.
const std::vector<Summary>& NativeReplay::Recent(std::string_view ownerId) {
    PollSave();
    if (!recentOwnerId.empty() && ownerId == recentOwnerId) return recent;
    recentOwnerId = std::string(ownerId);
    recent = folder.empty() ? std::vector<Summary>{} : RecentDemos(folder, ownerId, retention);
    return recent;
}

// Covers the gap between the end and Finish first, then the last finished recording. While a new
// round is still being played, this returns the previous round of the same match. The pointer goes
// stale when that recording is reset or the last summary is replaced.
const std::array<Combat, kSlots>* NativeReplay::ResultCombat(std::string_view ownerId,
                                                             std::string_view matchId) const {
    if (recording && ended && recording->summary.ownerId == ownerId && recording->summary.matchId == matchId) {
        return &recording->summary.combat;
    }
    if (lastSummary && lastSummary->ownerId == ownerId && lastSummary->matchId == matchId) {
        return &lastSummary->combat;
    }
    return nullptr;
}

// A recording that has reached its end is saved without waiting for the delay; an unfinished one
// is discarded. Forgetting the expected round stops a later message from resuming the abandoned
// match midway.
void NativeReplay::AbandonMatch() {
    if (ended) {
        Finish();
    } else {
        ResetCapture();
    }
    nextRoundMatchId.clear();
    nextRoundOwnerId.clear();
    nextRound = 0;
}

// Leaves the expected next round alone on purpose: Finish calls this between classic rounds, and
// clearing it would stop the following round from being recorded when no countdown is seen.
void NativeReplay::ResetCapture() {
    recording.reset();
    recordingMap.reset();
    lastManagedState.reset();
    pendingKills.clear();
    ended = false;
    captureStopped = false;
    memoryEstimate = 0;
    killBaseline.fill(0);
}

}  // namespace infra::replay
