/*
 * Turns a settings record into a flat map of keys and values, reads such a map back, and merges
 * two maps key by key. Tables pair each key with a member pointer, so writing and reading walk the
 * same rows and cannot drift apart. The small readers return nothing for a missing or mistyped
 * value, which is how a bad entry leaves its field alone. The merges work on maps only and never
 * touch a settings record.
 */
#include "application/client/settings/preferences.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace application::client {
namespace {

// The bounds apply on reading only; ExtractPreferences writes the field rounded but not clamped.
struct NumberKey {
    const char* key;
    float ClientSettings::*field;
    float minimum;
    float maximum;
};

// The array size must follow the number of rows: with a row too few, the last key would be null
// and the loops would build a string from it.
constexpr std::array<NumberKey, 16> kNumberKeys{{
    {"mouse_sensitivity", &ClientSettings::mouse_sensitivity, 0.5f, 2000.0f},
    {"max_aim_distance", &ClientSettings::max_aim_distance, 200.0f, 600.0f},
    {"text_sharpness", &ClientSettings::text_sharpness, 0.2f, 1.0f},
    {"master_volume", &ClientSettings::master_volume, 0.0f, 1.0f},
    {"shoot_volume", &ClientSettings::shoot_volume, 0.0f, 1.0f},
    {"explosion_volume", &ClientSettings::explosion_volume, 0.0f, 1.0f},
    {"jump_volume", &ClientSettings::jump_volume, 0.0f, 1.0f},
    {"land_volume", &ClientSettings::land_volume, 0.0f, 1.0f},
    {"hook_volume", &ClientSettings::hook_volume, 0.0f, 1.0f},
    {"kill_volume", &ClientSettings::kill_volume, 0.0f, 1.0f},
    {"ui_volume", &ClientSettings::ui_volume, 0.0f, 1.0f},
    {"enemy_shoot_volume", &ClientSettings::enemy_shoot_volume, 0.0f, 1.0f},
    {"enemy_explosion_volume", &ClientSettings::enemy_explosion_volume, 0.0f, 1.0f},
    {"enemy_jump_volume", &ClientSettings::enemy_jump_volume, 0.0f, 1.0f},
    {"enemy_land_volume", &ClientSettings::enemy_land_volume, 0.0f, 1.0f},
    {"enemy_hook_volume", &ClientSettings::enemy_hook_volume, 0.0f, 1.0f},
}};

struct FlagKey {
    const char* key;
    bool ClientSettings::*field;
};

constexpr std::array<FlagKey, 5> kFlagKeys{{
    {"camera_shake_enabled", &ClientSettings::camera_shake_enabled},
    {"particles_enabled", &ClientSettings::particles_enabled},
    {"bloom_enabled", &ClientSettings::bloom_enabled},
    {"crt_enabled", &ClientSettings::crt_enabled},
    {"show_fps", &ClientSettings::show_fps},
}};

// In GameplayBinding order.
constexpr std::array<const char*, kGameplayBindingCount> kBindingKeys{
    "key_move_left",     "key_move_right",        "key_jump",          "key_scoreboard",
    "key_pause",         "key_debug_overlay",     "key_fire",          "key_hook",
    "key_emote_wheel",   "key_spectate_previous", "key_spectate_next",
};

struct ColourwayKey {
    const char* key;
    uint8_t ClientSettings::*field;
};

constexpr std::array<ColourwayKey, 4> kColourwayKeys{{
    {"skin_character", &ClientSettings::skin_character},
    {"skin_launcher", &ClientSettings::skin_launcher},
    {"skin_grenade", &ClientSettings::skin_grenade},
    {"skin_hook", &ClientSettings::skin_hook},
}};

constexpr std::array<const char*, 5> kLanguages{"en", "fr", "es", "de", "pt-br"};

// The input port knows keys below 1000 and seven mouse buttons from 1000 on;
// a code outside these would index past its button table.
constexpr int kMouseBindingButtons = 7;
// With seven buttons from 1000 on, the last accepted code is 1006.
constexpr int kLastBindingCode = kMouseBindingBase + kMouseBindingButtons - 1;

constexpr int kMaxColourway = 15;
constexpr int kMaxAura = 0xFFFFFF;
// 0 is valid besides the range 2 to 10, while 1 is turned into 0 both on writing and on reading.
constexpr int kFirstRobotAppearance = 2;
constexpr int kLastRobotAppearance = 10;

// The comparison is exact, so "pt-BR" is not known although "pt-br" is.
bool KnownLanguage(const std::string& code) {
    for (const char* known : kLanguages) {
        if (code == known) return true;
    }
    return false;
}

// Short decimals compare equal on every PC where the float's own expansion
// would not: 0.18f is stored as 0.18.
double RoundSix(float value) {
    // Six significant digits with sign and exponent fit easily in 32 bytes. 1234.567f is printed
    // as "1234.57" and read back as the double nearest to that text.
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
    return std::strtod(text, nullptr);
}

// The pointer leads into the map itself, so it holds only as long as the entry does; null means
// the key is missing.
const PreferenceMap::mapped_type* Find(const PreferenceMap& map, const std::string& key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// No conversion between types: a number 1 under a flag's key counts as absent.
std::optional<bool> Flag(const PreferenceMap& map, const std::string& key) {
    const auto* value = Find(map, key);
    if (value == nullptr || !std::holds_alternative<bool>(*value)) return std::nullopt;
    return std::get<bool>(*value);
}

// Infinity and NaN are dropped here because NaN compares false with both bounds and would slip
// through a later clamp.
std::optional<double> Finite(const PreferenceMap& map, const std::string& key) {
    const auto* value = Find(map, key);
    if (value == nullptr || !std::holds_alternative<double>(*value)) return std::nullopt;
    const double number = std::get<double>(*value);
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

// The range is tested on the double before the cast, since casting a value too large for an int is
// undefined. With bounds 0 to 15, 15 passes while 15.5 and 16 give nothing; nothing is rounded or
// clamped.
std::optional<int> Whole(const PreferenceMap& map, const std::string& key, int minimum, int maximum) {
    const std::optional<double> number = Finite(map, key);
    if (!number || std::floor(*number) != *number || *number < minimum || *number > maximum) return std::nullopt;
    return static_cast<int>(*number);
}

}  // namespace

// Adds a single character, so it works for actions 0 to 9 only; 10 would end in ':'.
std::string PadBinding(int action) { return std::string("gamepad_binding_") + static_cast<char>('0' + action); }

PreferenceMap ExtractPreferences(const ClientSettings& settings) {
    PreferenceMap map;
    // An unknown language goes out as "en", while the settings record keeps its own value.
    map["language"] = KnownLanguage(settings.language) ? settings.language : std::string("en");
    for (const NumberKey& row : kNumberKeys) map[row.key] = RoundSix(settings.*row.field);
    for (const FlagKey& row : kFlagKeys) map[row.key] = settings.*row.field;
    for (int i = 0; i < kGameplayBindingCount; ++i) {
        map[kBindingKeys[i]] = static_cast<double>(settings.key_bindings.codes[i]);
    }
    // Works on a cleaned copy, so the document holds valid pad values even when the record does
    // not.
    const GamepadSettings pad = SanitizeGamepadSettings(settings.gamepad);
    map["gamepad_enabled"] = pad.enabled;
    map["gamepad_move_deadzone"] = RoundSix(pad.move_deadzone);
    map["gamepad_aim_deadzone"] = RoundSix(pad.aim_deadzone);
    map["gamepad_trigger_threshold"] = RoundSix(pad.trigger_threshold);
    for (int i = 0; i < kPadActionCount; ++i) map[PadBinding(i)] = static_cast<double>(pad.bindings[i]);
    for (const ColourwayKey& row : kColourwayKeys) {
        // Widened to int first; a colourway of 16 or more is written as 0.
        const int colourway = settings.*row.field;
        map[row.key] = static_cast<double>(colourway > kMaxColourway ? 0 : colourway);
    }
    const int32_t aura = settings.skin_aura;
    // -1 is the fallback and also a valid value, so the accepted range runs from -1 to 0xFFFFFF.
    map["skin_aura"] = static_cast<double>(aura < -1 || aura > kMaxAura ? -1 : aura);
    const int robot = settings.skin_robot_appearance;
    map["skin_robot_appearance"] =
        static_cast<double>(robot < kFirstRobotAppearance || robot > kLastRobotAppearance ? 0 : robot);
    const int launcher = settings.skin_launcher_appearance;
    map["skin_launcher_appearance"] = static_cast<double>(launcher > 1 ? 0 : launcher);
    return map;
}

// Each key is judged alone, so one bad entry does not stop the others and a partial document
// changes just the fields it names.
void ApplyPreferences(ClientSettings& settings, const PreferenceMap& preferences) {
    if (const auto* value = Find(preferences, "language");
        value != nullptr && std::holds_alternative<std::string>(*value) && KnownLanguage(std::get<std::string>(*value))) {
        settings.language = std::get<std::string>(*value);
    }
    for (const NumberKey& row : kNumberKeys) {
        // Out of range is clamped here, not refused: a mouse_sensitivity of 5000 becomes 2000.
        // Whole numbers further down are refused instead.
        if (const auto number = Finite(preferences, row.key)) {
            settings.*row.field = std::clamp(static_cast<float>(*number), row.minimum, row.maximum);
        }
    }
    for (const FlagKey& row : kFlagKeys) {
        if (const auto flag = Flag(preferences, row.key)) settings.*row.field = *flag;
    }
    for (int i = 0; i < kGameplayBindingCount; ++i) {
        // 0 is accepted, so an unbound key travels too.
        if (const auto code = Whole(preferences, kBindingKeys[i], 0, kLastBindingCode)) {
            settings.key_bindings.codes[i] = *code;
        }
    }

    // Changes gather in a copy, so the sanitiser sees the old and new pad values together and the
    // record gets only its result.
    GamepadSettings pad = settings.gamepad;
    if (const auto flag = Flag(preferences, "gamepad_enabled")) pad.enabled = *flag;
    // A value too large for a float becomes infinite, which the sanitiser
    // replaces by its default.
    if (const auto number = Finite(preferences, "gamepad_move_deadzone")) pad.move_deadzone = static_cast<float>(*number);
    if (const auto number = Finite(preferences, "gamepad_aim_deadzone")) pad.aim_deadzone = static_cast<float>(*number);
    if (const auto number = Finite(preferences, "gamepad_trigger_threshold")) {
        pad.trigger_threshold = static_cast<float>(*number);
    }
    for (int i = 0; i < kPadActionCount; ++i) {
        if (const auto button = Whole(preferences, PadBinding(i), 0, kPadButtonCount - 1)) pad.bindings[i] = *button;
    }
    settings.gamepad = SanitizeGamepadSettings(pad);

    for (const ColourwayKey& row : kColourwayKeys) {
        if (const auto colourway = Whole(preferences, row.key, 0, kMaxColourway)) {
            settings.*row.field = static_cast<uint8_t>(*colourway);
        }
    }
    if (const auto aura = Whole(preferences, "skin_aura", -1, kMaxAura)) settings.skin_aura = *aura;
    // The range starts at 0 so that 0 and 1 are read as well; 1 is then stored as 0.
    if (const auto robot = Whole(preferences, "skin_robot_appearance", 0, kLastRobotAppearance)) {
        settings.skin_robot_appearance = static_cast<uint8_t>(*robot < kFirstRobotAppearance ? 0 : *robot);
    }
    if (const auto launcher = Whole(preferences, "skin_launcher_appearance", 0, 1)) {
        settings.skin_launcher_appearance = static_cast<uint8_t>(*launcher);
    }
}

// Example with base 0.5 and remote 0.3: a local 0.8 was changed here and wins, which sets
// changesRemote; a local 0.5 was not, so 0.3 wins and sets changesLocal.
PreferenceMergeResult MergePreferences(const PreferenceMap& base, const PreferenceMap& local,
                                       const PreferenceMap& remote) {
    PreferenceMergeResult result;
    // Starting from the remote map keeps its own keys without a second loop. A key missing locally
    // therefore stays: absence is not taken as a deletion.
    result.settings = remote;
    for (const auto& [key, localValue] : local) {
        const auto remoteIt = remote.find(key);
        if (remoteIt == remote.end()) {
            result.settings[key] = localValue;
            continue;
        }
        if (remoteIt->second == localValue) continue;
        const auto baseIt = base.find(key);
        // A key unknown to the base cannot be shown to have changed locally, so the remote value
        // stands.
        const bool changedLocally = baseIt != base.end() && baseIt->second != localValue;
        if (changedLocally) result.settings[key] = localValue;
    }
    for (const auto& [key, localValue] : local) {
        // at() cannot throw, because the loop above left every local key in the result. Keys held
        // only by the remote side do not count as a local change.
        if (result.settings.at(key) != localValue) {
            result.changesLocal = true;
            break;
        }
    }
    result.changesRemote = result.settings != remote;
    return result;
}

PreferenceMergeResult MeetPreferences(const PreferenceMap& defaults, const PreferenceMap& local,
                                      const PreferenceMap& remote) {
    // With the base equal to the local map no key counts as changed locally, so the account wins
    // wherever the loop below does not step in.
    PreferenceMap base = local;
    for (auto& [key, value] : base) {
        const auto remoteIt = remote.find(key);
        const auto defaultIt = defaults.find(key);
        // Setting the base to the remote value makes a differing local value look like a local
        // change. With default 1.0, remote 1.0 and local 0.4, the base becomes 1.0 and 0.4 wins;
        // with remote 0.7 the base stays 0.4 and 0.7 wins.
        if (remoteIt != remote.end() && defaultIt != defaults.end() && remoteIt->second == defaultIt->second) {
            value = remoteIt->second;
        }
    }
    return MergePreferences(base, local, remote);
}

}  // namespace application::client
