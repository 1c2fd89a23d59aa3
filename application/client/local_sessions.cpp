// Local sessions and the tutorial as the shell calls them. Apart from the
// re-read of the local maps, placeholders: no local server is started, and
// the tutorial never runs.

#include "application/client/local_sessions.h"

#include "application/client/map_catalog.h"
#include "application/clock_port.h"
#include "application/map_repository_port.h"

namespace application::client::internal {

void PollLocalSession(ClientContext& ctx) {
    // The maps folders are re-read while a screen lists the local maps.
    const MenuPage page = ctx.menu.currentPage;
    const bool listed = (ctx.screen == 0 && (page == 1 || page == 9 || page == 12)) ||
                        (ctx.screen == 3 && ctx.setup.hostPanelOpen);
    if (listed && !ctx.setup.awaitingConfirmation && ctx.mapRepository != nullptr && ctx.clock != nullptr &&
        ctx.clock->NowSeconds() >= ctx.localMapRefreshTime) {
        ReadLocalMaps(ctx, true);
    }
}

void StopLocalSession(ClientContext&) {}
void SendSessionCommand(ClientContext&, SessionCommand, bool) {}

void LoadTutorial(ClientContext&) {}
void UpdateTutorialPresentation(ClientContext&, float) {}
GameplayInput FilterTutorialGameplayInput(ClientContext&, const GameplayInput& input) { return input; }
void RefreshTutorialHud(ClientContext&) {}
void HandleTutorialState(ClientContext&, const MsgTutorialState&) {}

void JoinRemoteSession(ClientContext&) {}
void StartLocalSession(ClientContext&) {}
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
