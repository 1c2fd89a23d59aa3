// The tutorial on a local server: the scenario and progress, the start of a
// chapter's session, the states the server's runner reports, the player's
// tutorial commands, and the progress saved at most about once a second.

#include <algorithm>
#include <cmath>
#include <memory>

#include "application/client/session/arena_sync.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/network_stats.h"
#include "application/client/tutorial/local_sessions.h"
#include "application/clock_port.h"
#include "application/i18n.h"
#include "application/map_data_message.h"
#include "application/map_document.h"
#include "application/map_repository_port.h"
#include "application/tutorial/checks.h"
#include "application/tutorial/store_port.h"

namespace application::client::internal {
namespace {

constexpr int kLastChapter = static_cast<int>(tutorial::kChapterCount) - 1;
constexpr double kCommandResendSeconds = 5.0;
constexpr float kSaveSeconds = 1.0f;
constexpr const char* kSaveFailedText =
    "Progression conservee pour cette session ; sauvegarde sur disque impossible.";

bool ValidChapter(int chapter) { return chapter >= 0 && chapter <= kLastChapter; }

// Does nothing unless there is a change to save and a store to save it in, so callers may call it
// at any time. The dirty flag drops only after a successful write.
void FlushTutorialProgress(ClientContext& ctx) {
    TutorialClientState& t = ctx.tutorial;
    if (!t.progressDirty || ctx.tutorialStore == nullptr) return;
    t.saveTimer = 0.0f;
    if (ctx.tutorialStore->SaveProgress(t.progress)) {
        t.progressDirty = false;
        // Only the failure text set below is cleared; a message from another source stays on
        // screen.
        if (t.message == kSaveFailedText) t.message.clear();
    } else {
        // Kept for this session and tried again after another second of frames.
        t.message = kSaveFailedText;
    }
}

bool LoadScenarioIfNeeded(ClientContext& ctx) {
    if (!ctx.tutorial.loaded) LoadTutorial(ctx);
    return ctx.tutorial.loaded;
}

// Gate for HandleTutorialState, which indexes the chapter arrays with s.chapter without further
// checks. The revision must be strictly higher than the last one applied, so repeated or late
// states are dropped. The finite test keeps NaN out of the saved heights. No chapter may be both
// completed and skipped: masks 3 and 2 share a bit, so that state is refused.
bool AcceptableState(const ClientContext& ctx, const MsgTutorialState& message) {
    const TutorialClientState& t = ctx.tutorial;
    const tutorial::State& s = message.state;
    return t.active && ctx.localSessionRunning && t.loaded && message.mapGeneration == ctx.sessionGeneration &&
           s.chapter <= kLastChapter && s.revision > t.state.revision && std::isfinite(s.bestHeight) &&
           s.bestHeight >= 0.0f && s.bestHeight <= tutorial::kMaxRecordedHeight &&
           s.completedChapters <= tutorial::kChapterMask && s.skippedChapters <= tutorial::kChapterMask &&
           (s.completedChapters & s.skippedChapters) == 0;
}

// A resync of the tutorial world changes the generation without sending the
// map again: the client reloads the map it holds. While its first map is
// still on the way it holds none, and asks the server for it once per
// generation, since the transfer's map belongs to the old generation.
void ReloadTutorialMap(ClientContext& ctx, const MsgTutorialState& message) {
    ctx.sessionStartTick = message.serverTick;
    const ClientSessionState& session = ctx.session;
    if (!session.mapReady) {
        if (ctx.tutorial.mapRequestedGeneration != message.mapGeneration) {
            ctx.tutorial.mapRequestedGeneration = message.mapGeneration;
            SendSessionCommand(ctx, SessionCommand::Restart, false);
        }
        return;
    }
    // The held map goes through the same handler as a map sent by the server. HandleTutorialState
    // has already applied the chapter's geometry to it, so the reload starts from the new layout.
    MsgMapData map;
    map.document.map = session.authoritative.map;
    map.document.visual = session.mapVisual;
    map.document.editor = session.mapEditor;
    HandleMapMessage(ctx, map);
}

// Run when the chapter or phase changes, and for the first state of a session. Inputs queued under
// the old phase would otherwise be replayed under the new one, and remembered buttons would carry
// over into it.
void RestartInputSending(ClientContext& ctx) {
    PredictionContext& prediction = ctx.session.prediction;
    prediction.pendingInputs.clear();
    prediction.tickAccumulator = 0.0f;
    prediction.rebuildRequested = true;
    ctx.session.previousButtons = {};
    ctx.session.latchedPresses = {};
}

}  // namespace

void LoadTutorial(ClientContext& ctx) {
    TutorialClientState& t = ctx.tutorial;
    if (ctx.tutorialStore == nullptr) {
        t.message = "Tutoriel indisponible dans cette version.";
        return;
    }
    // Loaded into a local first, so a failed read leaves the held definition as it was. The loaded
    // flag then stays false, and the next start tries again.
    tutorial::Definition definition;
    if (!ctx.tutorialStore->LoadDefinition(definition, t.message)) return;
    t.definition = std::move(definition);
    t.mapPath = t.definition.mapPath;
    t.loaded = true;
    t.progress = ctx.tutorialStore->LoadProgress();
    t.progressDirty = false;
    t.saveTimer = 0.0f;
    t.message.clear();
}

// Only arms the start: UpdateTutorialPresentation advances startTimer each frame and calls
// BeginTutorialSession once the delay has passed. Returns false, changing none of the start
// fields, while a local session or another tutorial start is under way.
bool StartTutorial(ClientContext& ctx, int chapter) {
    if (!RequireLocalAccount(ctx) || !LoadScenarioIfNeeded(ctx)) return false;
    TutorialClientState& t = ctx.tutorial;
    if (!ValidChapter(chapter) || ctx.localSessionStarting || ctx.localSessionRunning || t.active || t.startPending) {
        return false;
    }
    t.startPending = true;
    t.startChapter = chapter;
    t.startTimer = 0.0f;
    t.finishTimer = 0.0f;
    t.finishStarted = false;
    t.inputReleased = false;
    t.message.clear();
    if (ctx.render != nullptr) ctx.render->SetTutorialMode(true);
    return true;
}

// The account, scenario and session checks are repeated because frames have passed since
// StartTutorial made them. On false the caller runs StopTutorial, which also ends the render mode
// set when the start was armed.
bool BeginTutorialSession(ClientContext& ctx, int chapter) {
    if (!RequireLocalAccount(ctx) || !LoadScenarioIfNeeded(ctx)) return false;
    if (!ValidChapter(chapter) || ctx.localSessionStarting || ctx.localSessionRunning) return false;
    TutorialClientState& t = ctx.tutorial;
    MapDocument scratch;
    // The order matters: Load fills scratch before ValidateMap reads it, and ValidateMap may leave
    // its own reason in t.message, which the general text below does not overwrite.
    const bool loaded = ctx.mapRepository != nullptr &&
                        ctx.mapRepository->Load(scratch, std::filesystem::path(t.definition.mapPath)) &&
                        tutorial::ValidateMap(t.definition, scratch.map, t.message);
    if (!loaded) {
        if (t.message.empty()) t.message = "La map du tutoriel est absente ou invalide.";
        return false;
    }
    // Must come before ctx.setup is replaced below; StopTutorial puts this copy back.
    t.savedSetup = ctx.setup;
    t.finishTimer = 0.0f;
    t.finishStarted = false;
    // Also resets the revision that AcceptableState compares with, so the new session's states are
    // not measured against the previous session's.
    t.state = tutorial::State{};
    t.active = true;
    t.stateReceived = false;
    t.mapRequestedGeneration = 0;
    t.message.clear();

    SessionSetupView setup;
    LocalSessionConfig& config = setup.config;
    config.serverName = i18n::Translate("Tutoriel Zelmoran");
    config.mapPath = t.definition.mapPath;
    config.maxPlayers = 1;
    config.mode = 1;
    config.scoreLimit = 0;
    config.timeLimitMinutes = 0;
    config.tutorialChapter = chapter;
    // These two masks carry the saved completed and skipped chapters into the session's
    // configuration.
    config.ruleMask = t.progress.completed;
    config.featureMask = t.progress.skipped;
    // A grid too large for vector shapes keeps its tiles; the preview still shows it.
    (void)scratch.map.ConvertToVector();
    setup.selectedMap = std::make_shared<const core::GameMap>(std::move(scratch.map));
    ctx.setup = std::move(setup);

    if (!StartLocalSession(ctx)) {
        // Copied first, because StopTutorial replaces ctx.setup, and the status text with it.
        t.message = ctx.setup.statusText;
        StopTutorial(ctx);
        return false;
    }
    return true;
}

void HandleTutorialState(ClientContext& ctx, const MsgTutorialState& message) {
    if (!AcceptableState(ctx, message)) return;
    TutorialClientState& t = ctx.tutorial;
    const tutorial::State& s = message.state;
    ClientSessionState& session = ctx.session;

    if (tutorial::ApplyChapterGeometry(session.authoritative.map, t.definition.chapters[s.chapter], s)) {
        session.renderRefresh = true;
        session.prediction.rebuildRequested = true;
    }
    if (ctx.mapChangePending) ReloadTutorialMap(ctx, message);

    // Compared with the old state, so it must precede the assignment to t.state. The first state
    // of a session always counts as a change.
    const bool phaseKept = t.stateReceived && s.chapter == t.state.chapter && s.phase == t.state.phase;
    if (phaseKept) {
        // Only newly gained equipment demands that the buttons be let go again. Going from 1 to 3
        // gives 3 & ~1 = 2, so the latch returns; going from 3 to 1 gives 0, and only the
        // prediction is rebuilt.
        if ((s.equipment & ~t.state.equipment) != 0) t.inputReleased = false;
        if (s.equipment != t.state.equipment) session.prediction.rebuildRequested = true;
    } else {
        RestartInputSending(ctx);
        t.inputReleased = false;
    }
    t.state = s;
    t.lastStateTime = ClockNow(ctx);
    t.stateReceived = true;
    // Any accepted state counts as the answer to the pending command; request ids are not
    // compared.
    t.pendingCommand = 0;

    tutorial::Progress updated = t.progress;
    float& best = updated.bestHeights[s.chapter];
    best = std::max(best, s.bestHeight);
    // Completing chapter 1 gives 2, while completing the last chapter keeps its own number, so the
    // index stays in range.
    const uint8_t next = (s.phase == tutorial::kPhaseCompleted && s.chapter < kLastChapter)
                             ? static_cast<uint8_t>(s.chapter + 1)
                             : s.chapter;
    updated.completed = s.completedChapters;
    updated.skipped = s.skippedChapters;
    if (s.completedChapters == t.progress.completed && s.skippedChapters == t.progress.skipped &&
        t.progress.chapter == next) {
        // A better height alone is only marked dirty and left to the timer, since it can rise with
        // many states. Entering the completed or finished phase writes it at once.
        if (s.bestHeight > t.progress.bestHeights[s.chapter]) {
            t.progress = updated;
            t.progressDirty = true;
        }
        if (!phaseKept && (s.phase == tutorial::kPhaseCompleted || s.phase == tutorial::kPhaseFinished)) {
            FlushTutorialProgress(ctx);
        }
    } else {
        // A changed mask or chapter is saved immediately. The saved chapter follows the one being
        // played, also back to an earlier one.
        updated.chapter = next;
        t.progress = updated;
        t.progressDirty = true;
        FlushTutorialProgress(ctx);
    }
    RefreshTutorialHud(ctx);
}

void SendTutorialCommand(ClientContext& ctx, tutorial::Command command, int chapter) {
    TutorialClientState& t = ctx.tutorial;
    if (!t.active || !ctx.localSessionRunning || !ctx.session.joined || !ValidChapter(chapter) || !ctx.network) {
        return;
    }
    const double now = ClockNow(ctx);
    // The waiting phase calls this every frame, so this test limits the sending. After a command
    // at 10.0 s, calls are dropped until 15.0 s unless a state arrives first.
    if (t.pendingCommand != 0 && now < t.commandResendTime) return;
    MsgTutorialCommand message;
    SetSessionText(message.token, ctx.sessionToken);
    message.requestId = ctx.commandCounter++;
    message.command = command;
    message.chapter = static_cast<uint8_t>(chapter);
    if (ctx.network->SendToServer(NetworkMessage(message), true) == 0) {
        t.message = "Impossible d'envoyer la demande au tutoriel.";
        return;
    }
    // Set only after a successful send, so a failed one can be retried on the next call.
    t.pendingCommand = message.requestId;
    t.commandResendTime = now + kCommandResendSeconds;
    ctx.network->Flush();
}

int NextTutorialChapter(const ClientContext& ctx) {
    return ctx.tutorial.loaded ? std::min<int>(ctx.tutorial.progress.chapter, kLastChapter) : 0;
}

void UpdateTutorialProgress(ClientContext& ctx, float seconds) {
    TutorialClientState& t = ctx.tutorial;
    if (!t.progressDirty || !std::isfinite(seconds) || seconds <= 0.0f) return;
    // One long frame counts for at most a second. The per-frame caller already caps its step at
    // 0.25 s, so at least four frames pass between timed saves.
    t.saveTimer += std::min(seconds, kSaveSeconds);
    if (t.saveTimer >= kSaveSeconds) FlushTutorialProgress(ctx);
}

// May run twice for one failed start: the second call finds no saved setup and active already
// false, so neither the setup nor the menu's chapter changes again.
void StopTutorial(ClientContext& ctx) {
    FlushTutorialProgress(ctx);
    TutorialClientState& t = ctx.tutorial;
    // Back from a chapter the course opens again on the chapter the progress
    // has reached, not on the one just played; a start cancelled during its
    // fade keeps the player's choice.
    if (t.active) ctx.menu.tutorialChapter = NextTutorialChapter(ctx);
    if (t.savedSetup) {
        ctx.setup = std::move(*t.savedSetup);
        t.savedSetup.reset();
    }
    t.startTimer = 0.0f;
    t.finishTimer = 0.0f;
    t.active = false;
    t.stateReceived = false;
    t.startPending = false;
    t.inputReleased = false;
    t.finishStarted = false;
    if (ctx.render != nullptr) ctx.render->SetTutorialMode(false);
    t.state = tutorial::State{};
    t.pendingCommand = 0;
    // RefreshTutorialHud writes only while the tutorial is active, so without this the last view
    // would stay in the HUD.
    ctx.hud.tutorial = TutorialView{};
}

}  // namespace application::client::internal
