// Placeholders until local sessions and the tutorial are built: no local
// server is started, and the tutorial never runs.

#include "application/client/local_sessions.h"

namespace application::client::internal {

void RefreshLocalMaps(ClientContext&) {}
void PollLocalSession(ClientContext&) {}
void StopLocalSession(ClientContext&) {}
void SendSessionCommand(ClientContext&, SessionCommand, bool) {}

void LoadTutorial(ClientContext&) {}
void UpdateTutorialPresentation(ClientContext&, float) {}
GameplayInput FilterTutorialGameplayInput(ClientContext&, const GameplayInput& input) { return input; }
void RefreshTutorialHud(ClientContext&) {}
void HandleTutorialState(ClientContext&, const MsgTutorialState&) {}

}  // namespace application::client::internal
