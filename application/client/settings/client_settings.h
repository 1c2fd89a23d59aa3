#pragma once

// The persisted client settings, one member per settings-file key and named
// as the key is.

#include <cstdint>
#include <string>
#include <vector>

#include "application/client/view/ui_input.h"

namespace application::client {

enum class WindowMode : int32_t { Windowed = 0, Borderless = 1, Fullscreen = 2 };

// The render API the client starts on.
enum class GraphicsApi : int32_t { OpenGL = 0, Direct3D11 = 1, Vulkan = 2 };

// The thirteen volumes in the order the audio port takes them.
struct AudioVolumes {
    float master = 0.5f;
    float shoot = 1.0f;
    float explosion = 1.0f;
    float jump = 1.0f;
    float land = 1.0f;
    float hook = 1.0f;
    float kill = 1.0f;
    float ui = 1.0f;
    float enemy_shoot = 1.0f;
    float enemy_explosion = 1.0f;
    float enemy_jump = 1.0f;
    float enemy_land = 1.0f;
    float enemy_hook = 1.0f;
    bool operator==(const AudioVolumes&) const = default;
};

struct ClientSettings {
    uint8_t skin_character = 0;  // colourways 0 to 15
    uint8_t skin_launcher = 0;
    uint8_t skin_grenade = 0;
    uint8_t skin_hook = 0;
    int32_t skin_aura = -1;              // -1 none, else 24-bit RGB
    uint8_t skin_robot_appearance = 0;   // 0 the plain robot, else 2 to 10
    uint8_t skin_launcher_appearance = 0;  // 0 or 1
    std::vector<std::string> favorite_maps;
    int32_t window_width = 0;  // 0 until a windowed size is saved
    int32_t window_height = 0;
    std::string nickname = "Player";
    std::string server_address = "127.0.0.1";
    std::string last_matchmaking_mode = "casual_classic";
    GamepadSettings gamepad;
    float mouse_sensitivity = 8.0f;   // 0.5 to 2000
    float max_aim_distance = 600.0f;  // 200 to 600
    bool camera_shake_enabled = true;
    GameplayKeyBindings key_bindings;
    int32_t last_emote = 0;  // 0 none, 1 to 12
    WindowMode window_mode = WindowMode::Borderless;
    GraphicsApi graphics_backend = GraphicsApi::OpenGL;
    bool show_debug_ui = false;
    bool particles_enabled = true;
    bool bloom_enabled = true;
    bool crt_enabled = true;
    int32_t light_shadow_quality = 2;    // 0 to 3
    int32_t render_scale_percent = 100;  // 50, 67, 75, 85 or 100
    bool show_fps = true;
    int32_t fps_limit = -1;  // negative follows the screen, 0 unlimited
    int32_t replay_keep = 5;  // 1 to 50
    bool account_sync_enabled = true;
    std::string preferences_owner;  // the account these settings follow, empty for none
    bool adaptive_sync = true;
    std::string language = "en";
    float text_sharpness = 0.6f;  // 0.2 to 1
    bool reduce_menu_motion = false;
    float master_volume = 0.5f;  // every volume 0 to 1
    float shoot_volume = 1.0f;
    float explosion_volume = 1.0f;
    float jump_volume = 1.0f;
    float land_volume = 1.0f;
    float hook_volume = 1.0f;
    float kill_volume = 1.0f;
    float ui_volume = 1.0f;
    float enemy_shoot_volume = 1.0f;
    float enemy_explosion_volume = 1.0f;
    float enemy_jump_volume = 1.0f;
    float enemy_land_volume = 1.0f;
    float enemy_hook_volume = 1.0f;
    bool operator==(const ClientSettings&) const = default;
};

// A copy whose dead zones, trigger threshold and bindings are in range; a
// value that is not finite takes its default.
GamepadSettings SanitizeGamepadSettings(GamepadSettings settings);

}  // namespace application::client
