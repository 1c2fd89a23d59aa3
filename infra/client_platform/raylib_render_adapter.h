/*
 * Lets client code draw through the ClientRenderPort interface without including the renderer's
 * own headers. The class has no data members; its methods get what they need as arguments.
 */
#pragma once

// The client's render port over the renderer: the arena's preparation behind
// its loading screen and one whole frame of every screen.

#include "application/client/session/client_ports.h"

namespace infra::adapters {

class RaylibRenderAdapter final : public application::client::ClientRenderPort {
public:
    ~RaylibRenderAdapter() override {}

    void PrepareGame(const core::GameState& state, const application::MapVisual& visual, int localPlayer) override;
    application::client::GamePreparation PollGamePreparation() override;
    void CancelGamePreparation() override;
    void ResetWorldMoment() override;
    // interpolatedPositions comes without a length, so the caller and the renderer have to agree
    // on how many entries it points to.
    void RenderGame(const core::GameState& state, const application::MapVisual& visual, int localPlayer,
                    const application::client::HudState& hud, float frameSeconds,
                    const core::Vec2* interpolatedPositions) override;
    // view and actions are non-const references, so the renderer can change the view and report
    // the player's choices through them; RenderMenu and RenderSettings work the same way.
    void RenderPausedGame(const core::GameState& state, const application::MapVisual& visual, int localPlayer,
                          const application::client::HudState& hud, float frameSeconds,
                          application::client::MenuViewState& view, int pausePage,
                          application::client::PauseOverlayActions& actions) override;
    void RenderMenu(application::client::MenuViewState& view, int page,
                    application::client::MenuActions& actions) override;
    void RenderSettings(application::client::MenuViewState& view,
                        application::client::SettingsActions& actions) override;
    void RenderConnecting(const std::string& status) override;
    // True when the player cancels the attempt.
    bool RenderConnectionAttempt(const application::client::MenuViewState& view) override;
    void SetTutorialMode(bool on) override;
};

}  // namespace infra::adapters
