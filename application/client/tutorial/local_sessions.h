#pragma once

// Local sessions, session information and the tutorial, as the shell calls them.

#include "application/client/session/client_context.h"
#include "application/client/session/map_catalog.h"
#include "application/session_messages.h"
#include "application/tutorial_messages.h"

namespace application::client::internal {

// Checks the local game setup and starts its server; true when the start was
// issued, or deferred until the previous local server has stopped.
bool StartLocalSession(ClientContext& ctx);
// Once per frame: re-reads the local maps when due, watches the local server,
// connects to it when it is ready and enforces the connection and
// confirmation time-outs.
void PollLocalSession(ClientContext& ctx);
// Ends any local session (and the tutorial) without a message.
void StopLocalSession(ClientContext& ctx);
// Ends the local session (or the tutorial's) and shows why on the page where
// the player started it.
void FailLocalSession(ClientContext& ctx, const std::string& message);
// Joins the typed "host[:port]" address; true when a connection was started.
bool JoinRemoteSession(ClientContext& ctx);
// A host command to the local server; with `confirm` the client waits up to
// 5 s for the server's answer.
void SendSessionCommand(ClientContext& ctx, SessionCommand command, bool confirm);
// Applies the server's answer or broadcast: the running settings, the host
// and pause flags, and a map change when another generation replaces one.
void HandleSessionInfo(ClientContext& ctx, const MsgSessionInfo& info);

// Reads the scenario and the progress through the tutorial store.
void LoadTutorial(ClientContext& ctx);
// Arms the start of a chapter; the session begins after the fade to black.
bool StartTutorial(ClientContext& ctx, int chapter);
// Checks the tutorial map and starts the chapter's local session.
bool BeginTutorialSession(ClientContext& ctx, int chapter);
void HandleTutorialState(ClientContext& ctx, const MsgTutorialState& message);
// One tutorial command, dropped while another is less than 5 s old and unanswered.
void SendTutorialCommand(ClientContext& ctx, tutorial::Command command, int chapter);
// The chapter the course continues with, 0 to 4.
int NextTutorialChapter(const ClientContext& ctx);

// Saves a changed progress after about a second of frames.
void UpdateTutorialProgress(ClientContext& ctx, float seconds);
// Ends the tutorial session: saves the progress and brings back the local
// game setup. The local server is the local-session flow's to stop.
void StopTutorial(ClientContext& ctx);

TutorialView BuildTutorialView(const ClientContext& ctx);
void RefreshTutorialHud(ClientContext& ctx);
// Once per frame: the start delay, the finish countdown and the ready answer.
void UpdateTutorialPresentation(ClientContext& ctx, float frameSeconds);
// What of the player's input passes while the tutorial runs.
GameplayInput FilterTutorialGameplayInput(ClientContext& ctx, const GameplayInput& input);
// While the tutorial runs, writes the rules the server's runner holds the
// robot to (equipment, scripted walk, button latch) into the local player's
// state in the authoritative world and returns that state; null otherwise.
// Snapshots do not carry them, and the prediction replays from that state.
core::PlayerStateComponent* WriteTutorialOverrides(ClientContext& ctx);

}  // namespace application::client::internal
