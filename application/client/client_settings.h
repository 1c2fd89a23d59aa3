/*
 * Holds the client's settings as plain data whose initializers are the starting values, so a
 * default-constructed ClientSettings is a complete set. Nothing here checks ranges; code that
 * fills a member from outside has to do so.
 */
#pragma once

// The persisted client settings, one member per settings-file key.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "application/client/ui_input.h"

namespace application::client {

inline constexpr int kOtherVolumeCount = 12;

struct ClientSettings {
    uint8_t skin_primary = 0;
    uint8_t skin_secondary = 0;
    int32_t aura = -1;
    uint8_t robot_appearance = 0;
    uint8_t launcher_appearance = 0;
    std::vector<std::string> favourite_maps;
    int window_width = 0;
    int window_height = 0;
    std::string nickname = "Player";
    // The loopback address, so an untouched setting points at a server on the player's own
    // machine.
    std::string server_address = "127.0.0.1";
    std::string last_matchmaking_mode = "casual_classic";
    // Starting values come from GamepadSettings itself, as those of key_bindings do from
    // GameplayKeyBindings.
    GamepadSettings gamepad;
    float mouse_sensitivity = 8.0f;
    float max_aim_distance = 600.0f;
    bool camera_shake_enabled = true;
    GameplayKeyBindings key_bindings;
    int last_emote = 0;
    int window_mode = 1;  // 0 windowed, 1 borderless, 2 fullscreen
    int graphics_backend = 0;
    bool show_debug_ui = false;
    bool particles_enabled = true;
    bool bloom_enabled = true;
    bool crt_enabled = true;
    int light_shadow_quality = 2;
    int render_scale_percent = 100;
    bool show_fps = true;
    int frame_rate_limit = -1;
    int replay_keep = 5;
    bool account_sync_enabled = true;
    std::string preferences_owner;
    bool adaptive_sync = true;
    std::string language = "en";
    float text_sharpness = 0.6f;
    bool reduce_menu_motion = false;
    float master_volume = 0.5f;
    // Each of the twelve entries is written out because an array element without an initializer
    // would be 0; raising kOtherVolumeCount needs more values here.
    std::array<float, kOtherVolumeCount> volumes{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                                 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace application::client
