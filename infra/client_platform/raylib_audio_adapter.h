#pragma once

// The client's audio port over the game's sound services: the thirteen
// volumes, the kill notification and the menu music.

#include "application/client/session/client_ports.h"

namespace infra::adapters {

class RaylibAudioAdapter final : public application::client::ClientAudioPort {
public:
    ~RaylibAudioAdapter() override {}

    // Each volume goes to its own setter, which clamps it into 0..1.
    void SetVolumes(const application::client::AudioVolumes& volumes) override;
    void UpdateMenuMusic(bool wanted, float frameSeconds) override;
    void PlayKillSound() override;
};

}  // namespace infra::adapters
