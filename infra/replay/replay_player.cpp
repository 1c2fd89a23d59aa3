// The playback half of the replays: the load task, the frames applied to the
// player's own world and HUD, and the playback frame's input.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>
#include <variant>

#include "application/client/online/matchmaking_flow.h"
#include "application/client/session/client_ports.h"
#include "application/client/view/killfeed.h"
#include "application/i18n.h"
#include "infra/adapters/game_codec.h"
#include "infra/maps/map_files.h"
#include "infra/replay/native_replay.h"
#include "infra/replay/replay_archive.h"

namespace infra::replay {
namespace {

using application::client::ClientInputPort;
using application::client::UiKey;
using application::client::UiMouseButton;
using application::client::i18n::Translate;

// Replay time covered by one left or right press, in milliseconds. It replaces the frame's normal
// advance and does not add to it.
constexpr double kSeekStepMs = 5000.0;
// How far before its target a rebuild feeds kills back into the killfeed.
constexpr double kKillfeedWindowMs = 5000.0;
constexpr uint16_t kPlaybackExpressionLevel = 2;
constexpr int kScoreboardStepDown = 15;  // the pad's down arrow
constexpr int kScoreboardStepUp = 13;    // the pad's up arrow

const char* const kUnreadable = "Ce replay est illisible.";
const char* const kBadFrame = "Ce replay contient une image de jeu illisible.";
const char* const kBackToProfile = "Retour au profil…";

// The zero wait makes this a poll that never blocks the frame. valid() has to come first, because
// waiting on a future without a shared state is undefined.
bool FutureReady(const auto& future) {
    return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Runs on the worker thread that Watch starts, on its own copies of the arguments, so it touches
// no member. It has three results: `missing` set when there is no file, nullopt when the replay or
// its map cannot be read, otherwise the demo and its map. PlayFrame turns each into its own
// outcome.
std::optional<NativeReplay::Loaded> LoadReplay(const std::filesystem::path& folder, const std::string& ownerId,
                                               const std::string& key) {
    NativeReplay::Loaded loaded;
    if (!DemoExists(folder, ownerId, key)) {
        loaded.missing = true;
        return loaded;
    }
    std::optional<Demo> demo = LoadDemo(folder, ownerId, key);
    if (!demo) return std::nullopt;
    if (!DeserializeMap(loaded.map, demo->map.data(), demo->map.size())) return std::nullopt;
    // Playback draws and collides with shapes, as the game does after a map arrives.
    // A grid too large for shapes keeps its tiles and still plays, as in the game.
    (void)loaded.map.map.ConvertToVector();
    loaded.map.SyncShapeAppearances();
    // Moved only now, because the map above is decoded from bytes that the demo holds.
    loaded.demo = std::move(*demo);
    return loaded;
}

// The last frame whose time is not past `timeMs`; 0 when none is.
uint64_t FrameAt(const std::vector<Frame>& frames, double timeMs) {
    // Needs frames sorted by time. With frames at 0, 50 and 100 ms, a time of 70 finds the frame
    // at 100 and yields index 1; a time of exactly 50 also yields 1.
    const auto later = std::upper_bound(frames.begin(), frames.end(), timeMs,
                                        [](double t, const Frame& frame) { return t < frame.timeMs; });
    if (later == frames.begin()) return 0;
    return static_cast<uint64_t>(later - frames.begin()) - 1;
}

}  // namespace

void NativeReplay::Transition(const std::string& message) {
    if (screen != nullptr) screen->DrawTransition(message);
}

// Only records the request and starts the load; PlayFrame collects the result on a later frame. A
// request is ignored while another load is still running or a replay is open, and the key must
// belong to a listed replay.
void NativeReplay::Watch(std::string_view ownerId, std::string_view key) {
    // A list whose owner was cleared (a replay went missing) is stale until it
    // is read again: none of its entries is opened meanwhile.
    if (ownerId != recentOwnerId || recentOwnerId.empty() || loadTask.valid() || playback) return;
    const bool listed = std::any_of(recent.begin(), recent.end(),
                                    [&](const Summary& summary) { return ReplayKey(summary) == key; });
    if (!listed) return;
    watchOwnerId = std::string(ownerId);
    // A non-empty watchKey is what PlayFrame takes as a replay being opened or played.
    watchKey = std::string(key);
    status.clear();
    // std::async throws when no thread can be started. The request is then withdrawn, so that
    // PlayFrame does not wait for a load that never began.
    try {
        loadTask = std::async(std::launch::async, LoadReplay, folder, watchOwnerId, watchKey);
    } catch (const std::exception&) {
        StopPlayback();
        status = Translate("Le replay n’a pas pu être ouvert.");
    }
}

// Ends the playback or withdraws a pending request. A running load cannot be cancelled, so
// loadTask is left alone: PlayFrame later collects its result and drops it, and until then Watch
// refuses new requests.
void NativeReplay::StopPlayback() {
    if (playback) {
        if (screen != nullptr) screen->CancelGamePreparation();
        playback.reset();
    }
    watchOwnerId.clear();
    watchKey.clear();
}

// Builds a fresh world from the loaded replay, with the view starting on the summary's local slot.
// No frame is applied here; PlayFrame applies frame 0 right after.
void NativeReplay::StartPlayback(Loaded loaded) {
    playback.reset();
    Playback& p = playback.emplace();
    p.demo = std::move(loaded.demo);
    p.state = core::CreateGameState();
    // A mode id with "duel" anywhere in it gives a duel; every other id falls back to ZCatch.
    const bool duel = p.demo.summary.modeId.find("duel") != std::string::npos;
    p.state.matchMode = static_cast<uint8_t>(duel ? core::MatchMode::Duel : core::MatchMode::ZCatch);
    core::InstallMap(p.state, std::move(loaded.map.map));
    p.visual = std::move(loaded.map.visual);
    p.followedSlot = static_cast<int32_t>(p.demo.summary.localSlot);
}

// Returns true when the replay has taken this frame, whether loading, playing or just closed, and
// false when there is nothing to show or playback has failed. The owner check comes before the
// load is collected, so a replay loaded for a previous owner is never started.
bool NativeReplay::PlayFrame(std::string_view ownerId, ClientInputPort& input, float dt) {
    PollSave();
    // A change of owner ends the replay. With nothing watched the stored owner is empty, so a
    // non-empty owner comes through here each frame and StopPlayback merely clears empty strings.
    if (ownerId != watchOwnerId || (ownerId.empty() && watchOwnerId.empty() && playback)) StopPlayback();
    if (FutureReady(loadTask)) {
        std::optional<Loaded> result;
        bool failed = false;
        try {
            // get() rethrows what the worker threw and leaves loadTask invalid, which lets Watch
            // accept a new request.
            result = loadTask.get();
        } catch (const std::exception&) {
            failed = true;
        }
        // An empty key means the request was withdrawn during the load, so the result is dropped.
        if (!watchKey.empty()) {
            if (failed || !result) {
                StopPlayback();
                status = Translate(kUnreadable);
            } else if (result->missing) {
                StopPlayback();
                status = Translate("Ce replay n’est plus sur ce PC.");
                recentOwnerId.clear();
            } else if (result->demo.summary.ownerId != ownerId) {
                StopPlayback();
                status = Translate(kUnreadable);
            } else {
                StartPlayback(std::move(*result));
                // Frame 0 is applied as a rebuild to set up the HUD before the first draw. This
                // also rejects a replay without frames, since index 0 is then out of range.
                if (!ApplyFrame(0, true)) {
                    StopPlayback();
                    status = Translate(kUnreadable);
                }
            }
        }
    }
    if (watchKey.empty()) return false;
    // Checked before the playback branch, so leaving also works while the replay is still loading.
    if (input.IsKeyPressed(UiKey::Escape) || input.GetGamepadFrame().back) {
        StopPlayback();
        Transition(Translate(kBackToProfile));
        // Still true, because the transition was drawn for this frame; the next call finds no key
        // and returns false.
        return true;
    }
    if (playback) return DrawPlayback(input, dt);
    Transition(Translate("Ouverture de l’enregistrement…"));
    return true;
}

// Makes recorded frame `index` the current one. Without `rebuild` it adds to the HUD left by the
// preceding frame, so frames must be applied one after another; with it the HUD is built anew and
// any index can be reached. A failure can leave the state half updated, which is why the callers
// then stop playback.
bool NativeReplay::ApplyFrame(uint64_t index, bool rebuild) {
    if (!playback || index >= playback->demo.frames.size()) return false;
    Playback& p = *playback;
    const std::vector<Frame>& frames = p.demo.frames;
    const Frame& frame = frames[index];
    if (!RestoreWorld(p.state, frame)) return false;
    application::client::HudState& hud = p.hud;
    if (rebuild) {
        hud = application::client::HudState{};
        // Headed as the match was: a public queue's replay names its queue
        // (ranked or not) from the mode id every replay file keeps.
        hud.matchmakingLabel = application::client::internal::QueueHudLabel(p.demo.summary.modeId);
    }

    for (size_t i = 0; i < kSlots; ++i) hud.loadouts[i] = frame.cosmetics[i];
    hud.diagnosticsVisible = false;
    // Expression times are recorded relative to their frame and become absolute seconds on the
    // replay clock here. In a frame at 12000 ms, an emote of age 1.5 with 2 remaining gets shownAt
    // 10.5 and expiresAt 14.
    const double t = frame.timeMs / 1000.0;
    // Replaced on each frame, so a slot that the frame does not mention keeps nothing from the
    // previous one.
    hud.expressions = application::client::ExpressionsView{};
    hud.expressions.capability = kPlaybackExpressionLevel;
    hud.expressions.now = t;
    for (const Expression& e : frame.expressions) {
        application::client::ExpressionSlot& slot = hud.expressions.slots[e.slot];
        slot.emote = e.emote;
        slot.wheelEmote = e.gesture;
        slot.shownAt = t - e.emoteAge;
        slot.expiresAt = t + e.emoteRemaining;
        slot.typingUntil = t + e.typingRemaining;
        slot.pulseStart = t - e.gestureAge;
        slot.pulseEnd = t + e.gestureRemaining;
    }

    const Frame* managedSource = nullptr;
    if (rebuild) {
        // The managed state may be absent from a frame, so a rebuild searches back for the latest
        // one. The test reads `i` before decrementing it, so the unsigned counter stops after 0:
        // index 2 visits 2, 1, 0.
        for (uint64_t i = index + 1; i-- > 0;) {
            if (!frames[i].managedState.empty()) {
                managedSource = &frames[i];
                break;
            }
        }
    } else if (!frame.managedState.empty()) {
        managedSource = &frame;
    }
    if (managedSource != nullptr) {
        application::NetworkMessage message;
        if (!adapters::DecodeNetworkMessage(managedSource->managedState.data(), managedSource->managedState.size(),
                                            message)) {
            return false;
        }
        const auto* state = std::get_if<application::MsgManagedMatchState>(&message);
        // A state that belongs to another match makes the whole frame unreadable.
        if (state == nullptr || state->matchId != p.demo.summary.matchId) return false;
        auto shared = std::make_shared<const application::MsgManagedMatchState>(*state);
        hud.managedMatch.state = shared;
        // Each pass of the loop extends the previous identities, so they start from null to drop
        // players of an older state.
        hud.identities = nullptr;
        for (uint8_t i = 0; i < shared->participantCount; ++i) {
            const application::NetManagedMatchParticipant& participant = shared->participants[i];
            application::accounts::Profile profile;
            profile.id = participant.playerId;
            profile.displayName = participant.displayName;
            hud.identities = application::client::WithPlayerIdentity(hud.identities, participant.slot, profile);
        }
    }
    // The timers come from the current frame even when the state itself was found in an earlier
    // one.
    if (hud.managedMatch.state != nullptr) {
        hud.managedMatch.elapsedMs = frame.managedElapsedMs;
        hud.managedMatch.roundRemainingMs = frame.managedRemainingMs;
        hud.managedMatch.countdownMs = frame.managedCountdownMs;
    }

    if (rebuild) {
        // The HUD was just cleared, so combat counts are summed again from frame 0. The killfeed
        // below needs only its recent window.
        for (uint64_t i = 0; i <= index; ++i) {
            for (const application::MsgKillEvent& kill : frames[i].kills) {
                application::client::CountCombatEvent(hud, kill.killer, kill.victim);
            }
        }
        // A target at 12000 ms starts the window at 7000; one at 3000 ms starts it at 0.
        const double lower = frame.timeMs < kKillfeedWindowMs ? 0.0 : frame.timeMs - kKillfeedWindowMs;
        const auto first = std::lower_bound(frames.begin(), frames.begin() + static_cast<ptrdiff_t>(index) + 1, lower,
                                            [](const Frame& f, double t) { return f.timeMs < t; });
        double previous = lower;
        for (auto it = first; it != frames.begin() + static_cast<ptrdiff_t>(index) + 1; ++it) {
            // The feed is advanced by the gap before a frame's kills are added. For a target at
            // 12000 ms, a kill at 9000 ms thus receives 3 seconds of updates and a kill in the
            // target frame none.
            application::client::UpdateKillfeed(hud, static_cast<float>((it->timeMs - previous) / 1000.0));
            for (const application::MsgKillEvent& kill : it->kills) {
                application::client::AddKillfeedEntry(hud, kill.killer, kill.victim);
            }
            previous = it->timeMs;
        }
    } else {
        for (const application::MsgKillEvent& kill : frame.kills) {
            application::client::AddKillfeedEntry(hud, kill.killer, kill.victim);
            application::client::CountCombatEvent(hud, kill.killer, kill.victim);
            // Played only in sequential playback, so a seek does not sound all the kills it passes
            // over.
            if (screen != nullptr) screen->PlayKillSound();
        }
    }
    // Set only on success; DrawPlayback continues from the frame after this one.
    p.frameIndex = index;
    return true;
}

// Runs one playback frame: prepares the map first, then reads the controls, moves the clock,
// brings the world to that time, chooses the followed player and renders. False means playback has
// ended, with `status` giving the reason for a failure.
bool NativeReplay::DrawPlayback(ClientInputPort& input, float dt) {
    if (!playback) return false;
    Playback& p = *playback;
    if (p.preparing) {
        // Preparation is started on one frame and polled on the following ones, so playback time
        // stands still until it is done.
        if (!p.preparationStarted) {
            if (screen != nullptr) screen->PrepareGame(p.state, p.visual, static_cast<int>(p.demo.summary.localSlot));
            p.preparationStarted = true;
            return true;
        }
        const application::client::GamePreparation preparation =
            screen != nullptr ? screen->PollGamePreparation() : application::client::GamePreparation{};
        if (!preparation.error.empty()) {
            StopPlayback();
            status = Translate("La carte du replay ne peut pas être préparée.");
            return false;
        }
        if (preparation.done != preparation.total) {
            Transition(preparation.StatusText());
            return true;
        }
        p.preparing = false;
    }

    const double duration = p.demo.summary.durationMs;
    const ControlsLayout layout =
        screen != nullptr ? Controls(screen->ScreenWidth(), screen->ScreenHeight()) : ControlsLayout{};
    const application::client::GamepadFrame& pad = input.GetGamepadFrame();

    p.pointerPosition = input.GetMousePosition();
    p.pointerInside = input.IsPointerInsideWindow();
    const bool pressed = input.IsMouseButtonPressed(UiMouseButton::Primary);
    const bool held = input.IsMouseButtonDown(UiMouseButton::Primary);
    const bool released = input.IsMouseButtonReleased(UiMouseButton::Primary);
    // Must run before the Clicked queries and the reading of pressOrigin below, which depend on
    // this frame's pointer state.
    p.tracker.Update(p.pointerPosition, p.pointerInside, pressed, held, released,
                     input.GetMousePressPosition(UiMouseButton::Primary),
                     input.GetMouseReleasePosition(UiMouseButton::Primary));

    const ControlsRect& back = layout.backButton;
    if (p.tracker.Clicked(back.x, back.y, back.width, back.height)) {
        // `p` refers into the optional that StopPlayback empties, so nothing may use it after this
        // call.
        StopPlayback();
        Transition(Translate(kBackToProfile));
        return true;
    }

    const ControlsRect& line = layout.timeline;
    // Guards the division below against a zero width, and the clock against a pointer position
    // that is not a number.
    const bool canScrub = line.width > 0.0f && std::isfinite(p.pointerPosition.x);
    bool scrub = false;
    if (pressed) {
        // A drag has to begin on the timeline, but the pointer may then leave it; the position is
        // clamped to the ends.
        if (p.pointerInside && RectContains(line, p.tracker.pressOrigin)) p.dragging = true;
        scrub = p.dragging && canScrub;
    } else if (p.dragging && (held || released)) {
        scrub = canScrub;
    }
    // Cleared after the scrub decision, so the frame of the release still moves to the final
    // position.
    if (!held) p.dragging = false;

    bool restarted = false;
    const ControlsRect& play = layout.playButton;
    if (input.IsKeyPressed(UiKey::Space) || pad.accept ||
        p.tracker.Clicked(play.x, play.y, play.width, play.height)) {
        // At the end there is nothing left to resume, so the same control starts again from 0.
        if (p.timeMs >= duration) {
            p.paused = false;
            p.timeMs = 0.0;
            restarted = true;
        } else {
            p.paused = !p.paused;
        }
    }
    const int forward = input.IsKeyPressed(UiKey::Right) || pad.navigate_right ? 1 : 0;
    const int backward = input.IsKeyPressed(UiKey::Left) || pad.navigate_left ? 1 : 0;
    // Pressing both directions gives 0, which counts as no step.
    const int step = forward - backward;

    if (scrub) {
        // With the line at x 100 and 400 wide, a pointer at 300 gives 0.5, or 30000 ms of a 60000
        // ms replay. Scrubbing wins over a restart or a step in the same frame.
        p.timeMs = std::clamp((p.pointerPosition.x - line.x) / line.width, 0.0f, 1.0f) * duration;
    } else if (!restarted) {
        // A step also works while paused. Otherwise `dt` is in seconds, so 0.016 advances the
        // clock by 16 ms.
        const double advance = step != 0 ? step * kSeekStepMs : (p.paused ? 0.0 : dt * 1000.0);
        const double next = p.timeMs + advance;
        p.timeMs = next < 0.0 ? 0.0 : std::min(duration, next);
    }
    const uint64_t target = p.demo.frames.empty() ? 0 : FrameAt(p.demo.frames, p.timeMs);
    const bool jump = scrub || restarted || step != 0;
    bool applied = true;
    if (!jump) {
        application::client::UpdateKillfeed(p.hud, p.paused ? 0.0f : dt);
        // Every frame in between is applied, so that no kill is lost: going from frame 10 to 13
        // applies 11, 12 and 13. The loop does nothing while the clock is still within the current
        // frame.
        for (uint64_t i = p.frameIndex + 1; applied && i <= target; ++i) applied = ApplyFrame(i, false);
    } else if (target != p.frameIndex) {
        applied = ApplyFrame(target, true);
        if (applied && screen != nullptr) screen->ResetWorldMoment();
    }
    if (!applied) {
        StopPlayback();
        status = Translate(kBadFrame);
        return false;
    }
    // Set after the clock has moved, so the replay stops on its last frame until it is restarted
    // or sought back and resumed.
    if (p.timeMs >= duration) p.paused = true;

    const bool tabHeld = input.IsKeyDown(UiKey::Tab);
    const bool scoreboardHeld = tabHeld || pad.action_down[static_cast<size_t>(application::client::PadAction::Scoreboard)];
    p.hud.scoreboardVisible = scoreboardHeld;
    const int code = static_cast<int>(pad.pressed_button);
    p.hud.lobbyStep = code == kScoreboardStepDown ? 1 : code == kScoreboardStepUp ? -1 : 0;
    int move = 0;
    // While the scoreboard is held, up and down do not change the followed player.
    if (!scoreboardHeld) {
        const ControlsRect& next = layout.nextButton;
        const ControlsRect& previous = layout.previousButton;
        const int nextPressed = input.IsKeyPressed(UiKey::Down) || pad.navigate_down ||
                                p.tracker.Clicked(next.x, next.y, next.width, next.height);
        const int previousPressed = input.IsKeyPressed(UiKey::Up) || pad.navigate_up ||
                                    p.tracker.Clicked(previous.x, previous.y, previous.width, previous.height);
        move = nextPressed - previousPressed;
    }
    // Cleared only after the last Clicked query, because `held` is already false on the frame of
    // the release.
    if (!held || !p.pointerInside) p.tracker.armed = false;

    // Only slots that have a position in the current world can be followed. When there are none,
    // the followed slot stays as it was.
    std::vector<int32_t> present;
    for (int32_t slot = 0; slot < static_cast<int32_t>(kSlots); ++slot) {
        if (p.state.world != nullptr && p.state.world->TryGetPlayerPosition(slot) != nullptr) present.push_back(slot);
    }
    if (!present.empty()) {
        const auto at = std::find(present.begin(), present.end(), p.followedSlot);
        if (at != present.end()) {
            const auto count = static_cast<ptrdiff_t>(present.size());
            // Adding `count` keeps the remainder non-negative. With three players present, moving
            // back from index 0 gives (0 - 1 + 3) % 3 = 2, the last one.
            const ptrdiff_t index = ((at - present.begin()) + move % count + count) % count;
            p.followedSlot = present[static_cast<size_t>(index)];
        } else {
            // The followed player is gone from this frame, so the view goes to the first present
            // slot, or to the last when moving back.
            p.followedSlot = move == -1 ? present.back() : present.front();
        }
    }
    p.hud.managedMatch.localEntry = p.followedSlot;
    // ApplyFrame set this to the recorded frame's time; the playback clock lets expressions
    // advance between frames.
    p.hud.expressions.now = p.timeMs / 1000.0;

    if (screen != nullptr) {
        p.hud.coveredBottom = Controls(screen->ScreenWidth(), screen->ScreenHeight()).bar.height;
        // Zero while paused or after a jump, so the renderer is not told that time has passed.
        const float frameDt = p.paused || jump ? 0.0f : dt;
        screen->RenderPlayback(p.state, p.visual, p.followedSlot, p.hud, frameDt, p.timeMs / 1000.0);
    }
    return true;
}

}  // namespace infra::replay
