#pragma once

// The client program's playback screen: the renderer reached through the
// client's render port, the kill sound through its audio port, and the
// transition and the playback bar drawn with the drawing library.

#include "application/client/session/client_ports.h"
#include "infra/replay/native_replay.h"

namespace infra::replay {

class RaylibPlaybackScreen final : public PlaybackScreen {
public:
    RaylibPlaybackScreen(application::client::ClientRenderPort& render, application::client::ClientAudioPort* audio)
        : render_(render), audio_(audio) {}

    int ScreenWidth() const override;
    int ScreenHeight() const override;
    void PrepareGame(const core::GameState& state, const application::MapVisual& visual, int localSlot) override {
        render_.PrepareGame(state, visual, localSlot);
    }
    application::client::GamePreparation PollGamePreparation() override { return render_.PollGamePreparation(); }
    void CancelGamePreparation() override { render_.CancelGamePreparation(); }
    void RenderPlayback(const core::GameState& state, const application::MapVisual& visual, int followedSlot,
                        const application::client::HudState& hud, float dt, double sceneSeconds) override;
    void ResetWorldMoment() override { render_.ResetWorldMoment(); }
    void PlayKillSound() override {
        if (audio_ != nullptr) audio_->PlayKillSound();
    }
    void DrawTransition(const std::string& message) override;

private:
    application::client::ClientRenderPort& render_;
    application::client::ClientAudioPort* audio_ = nullptr;
};

// One whole frame: the title "REPLAY" over the message, and the menu cursor.
void DrawReplayTransition(const std::string& message);

}  // namespace infra::replay
