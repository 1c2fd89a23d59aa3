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

void JoinRemoteSession(ClientContext&) {}
void StartLocalSession(ClientContext&) {}
void SelectLocalMap(ClientContext&, int) {}
void StartTutorial(ClientContext&, int) {}
void StopTutorial(ClientContext&) {}
int NextTutorialChapter(const ClientContext&) { return 0; }
TutorialView BuildTutorialView(const ClientContext& ctx) {
    TutorialView view;
    view.active = ctx.tutorial.presentationRunning;
    return view;
}
void SendTutorialCommand(ClientContext&, int, int) {}

}  // namespace application::client::internal
