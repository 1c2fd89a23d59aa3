/*
 * Forwards each render call of the client to a free function of the renderer, in infra, infra::ui
 * or render_internal. The methods keep no state of their own and pass arguments and results
 * through unchanged, so what a call does is settled on the renderer's side. A game is prepared
 * with PrepareGame, followed through PollGamePreparation and can be given up with
 * CancelGamePreparation.
 */
#include "infra/client_platform/raylib_render_adapter.h"

#include "infra/frame/arena_preparation.h"
#include "infra/frame/renderer.h"
#include "infra/ui/menus/connection_screen.h"

namespace infra::adapters {

void RaylibRenderAdapter::PrepareGame(const core::GameState& state, const application::MapVisual& visual,
                                      int localPlayer) {
    // The infra:: prefix matters: inside the class the plain name finds this member first, and the
    // call would recurse without end. The other methods that share a name with their target need
    // it for the same reason.
    infra::PrepareGame(state, visual, localPlayer);
}

application::client::GamePreparation RaylibRenderAdapter::PollGamePreparation() {
    return infra::PollGamePreparation();
}

void RaylibRenderAdapter::CancelGamePreparation() { infra::CancelGamePreparation(); }

void RaylibRenderAdapter::ResetWorldMoment() {
    // The adapter holds no render state, so the shared one is fetched here for the reset.
    render_internal::ResetWorldMoment(render_internal::GetRenderState());
}

void RaylibRenderAdapter::RenderGame(const core::GameState& state, const application::MapVisual& visual,
                                     int localPlayer, const application::client::HudState& hud, float frameSeconds,
                                     const core::Vec2* interpolatedPositions) {
    infra::Render(state, visual, localPlayer, hud, frameSeconds, interpolatedPositions);
}

void RaylibRenderAdapter::RenderPausedGame(const core::GameState& state, const application::MapVisual& visual,
                                           int localPlayer, const application::client::HudState& hud,
                                           float frameSeconds, application::client::MenuViewState& view,
                                           int pausePage, application::client::PauseOverlayActions& actions) {
    infra::RenderPausedFrame(state, visual, localPlayer, hud, frameSeconds, view, pausePage, actions);
}

void RaylibRenderAdapter::RenderMenu(application::client::MenuViewState& view, int page,
                                     application::client::MenuActions& actions) {
    infra::DrawMenu(view, page, actions);
}

void RaylibRenderAdapter::RenderSettings(application::client::MenuViewState& view,
                                         application::client::SettingsActions& actions) {
    infra::DrawSettings(view, actions);
}

void RaylibRenderAdapter::RenderConnecting(const std::string& status) { infra::DrawConnecting(status); }

bool RaylibRenderAdapter::RenderConnectionAttempt(const application::client::MenuViewState& view) {
    return infra::ui::DrawConnectionAttempt(view);
}

void RaylibRenderAdapter::SetTutorialMode(bool on) { infra::SetTutorialMode(on); }

}  // namespace infra::adapters
