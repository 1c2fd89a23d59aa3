#pragma once

// Local sessions, session information and the tutorial, as the shell calls them.

#include "application/client/client_context.h"
#include "application/client/map_catalog.h"
#include "application/session_messages.h"
#include "application/tutorial_messages.h"

namespace application::client::internal {

void PollLocalSession(ClientContext& ctx);
void StopLocalSession(ClientContext& ctx);
void SendSessionCommand(ClientContext& ctx, SessionCommand command, bool confirm);
// Applies the session values of a session information: its generation, and
// a map change when it replaces another generation.
void HandleSessionInfo(ClientContext& ctx, const MsgSessionInfo& info);

void LoadTutorial(ClientContext& ctx);
void UpdateTutorialPresentation(ClientContext& ctx, float dt);
GameplayInput FilterTutorialGameplayInput(ClientContext& ctx, const GameplayInput& input);
void RefreshTutorialHud(ClientContext& ctx);
void HandleTutorialState(ClientContext& ctx, const MsgTutorialState& message);

void JoinRemoteSession(ClientContext& ctx);
void StartLocalSession(ClientContext& ctx);
void StartTutorial(ClientContext& ctx, int chapter);
void StopTutorial(ClientContext& ctx);
// The chapter the course continues with, 0 to 4.
int NextTutorialChapter(const ClientContext& ctx);
TutorialView BuildTutorialView(const ClientContext& ctx);
// Kind 0 restarts the exercise, 1 skips it, 2 goes to `chapter`.
void SendTutorialCommand(ClientContext& ctx, int kind, int chapter);

}  // namespace application::client::internal
