#include "infra/adapters/client_files/settings_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "application/client/settings/client_settings_mapper.h"
#include "application/utf8.h"
#include "infra/files/atomic_file.h"
#include "infra/files/bounded_file_read.h"
#include "infra/files/client_config_directory.h"
#include "infra/files/unreadable_file.h"

namespace infra::adapters {
namespace {

using application::client::ClientSettings;
using application::client::GraphicsApi;
using application::client::WindowMode;

constexpr size_t kMaxFavoriteMaps = 128;
constexpr size_t kMaxFavoriteMapBytes = 511;
constexpr int32_t kMaxColorway = 15;
constexpr int32_t kMaxAura = 16777215;
constexpr int32_t kMinRobotAppearance = 2;
constexpr int32_t kMaxRobotAppearance = 10;
constexpr int32_t kMaxPadButton = application::client::kPadButtonCount - 1;
constexpr int32_t kMaxShadowQuality = 3;
constexpr int32_t kMinReplayKeep = 1;
constexpr int32_t kMaxReplayKeep = 50;
constexpr int32_t kLowestRenderScale = 50;
constexpr int32_t kHighestRenderScale = 100;
constexpr size_t kAccountIdLength = 36;
constexpr std::array<std::string_view, 5> kLanguages = {"en", "fr", "es", "de", "pt-br"};

#ifdef _WIN32
constexpr std::string_view kLineEnd = "\r\n";  // what a text-mode stream stores there
#else
constexpr std::string_view kLineEnd = "\n";
#endif

bool IsKnownLanguage(std::string_view code) {
    return std::find(kLanguages.begin(), kLanguages.end(), code) != kLanguages.end();
}

int32_t Colorway(int32_t value) { return value >= 0 && value <= kMaxColorway ? value : 0; }
int32_t Aura(int32_t value) { return value >= -1 && value <= kMaxAura ? value : -1; }
int32_t RobotAppearance(int32_t value) {
    return value >= kMinRobotAppearance && value <= kMaxRobotAppearance ? value : 0;
}
int32_t LauncherAppearance(int32_t value) { return value == 1 ? 1 : 0; }
int32_t PadButton(int32_t value) { return value >= 0 && value <= kMaxPadButton ? value : 0; }

// No version writes a text that is not UTF-8, so one in the file is damage.
bool IsUtf8(std::string_view text) {
    return application::ForEachCodePoint(text, [](uint32_t) { return true; });
}

bool IsAccountId(std::string_view id) {
    return id.size() == kAccountIdLength && std::all_of(id.begin(), id.end(), [](char ch) {
               return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || ch == '-';
           });
}

// ---- writer ----

class SettingsWriter {
public:
    void Bool(std::string_view key, bool value) { Line(key, value ? "true" : "false"); }
    void Int(std::string_view key, int64_t value) { Line(key, std::to_string(value)); }
    // A number that is not finite would make the whole file unreadable, so
    // it is written as the setting's default instead.
    void Number(std::string_view key, float value, float fallback) {
        if (!std::isfinite(value)) value = fallback;
        // Six digits could round the largest floats up past the float range.
        constexpr float kLargestWritten = 3.40282e38f;
        if (std::fabs(value) > kLargestWritten) value = std::copysign(kLargestWritten, value);
        std::array<char, 32> digits{};
        const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), static_cast<double>(value),
                                          std::chars_format::general, 6);
        Line(key, std::string(digits.data(), result.ptr));
    }
    // A text that is not UTF-8 would not read back, and must not reach the
    // services from the file either, so it is written as the default.
    void Text(std::string_view key, std::string_view value, std::string_view fallback) {
        Line(key, Quoted(IsUtf8(value) ? value : fallback));
    }
    void TextList(std::string_view key, const std::vector<std::string>& values) {
        std::string list = "[";
        bool first = true;
        for (const std::string& value : values) {
            if (!IsUtf8(value)) continue;
            if (!first) list += ',';
            first = false;
            list += Quoted(value);
        }
        list += ']';
        Line(key, list);
    }
    std::string Finish() {
        out_ += kLineEnd;  // ends the last member's line, which takes no comma
        out_ += '}';
        out_ += kLineEnd;
        return std::move(out_);
    }

private:
    static std::string Quoted(std::string_view text) {
        std::string quoted = "\"";
        for (const char c : text) {
            switch (c) {
                case '\t': quoted += "\\t"; break;
                case '\n': quoted += "\\n"; break;
                case '\r': quoted += "\\r"; break;
                case '"': quoted += "\\\""; break;
                case '\\': quoted += "\\\\"; break;
                default: quoted += c;
            }
        }
        quoted += '"';
        return quoted;
    }
    void Line(std::string_view key, std::string_view value) {
        if (out_.empty()) {
            out_ = "{";
        } else {
            out_ += ',';
        }
        out_ += kLineEnd;
        out_ += "  \"";
        out_ += key;
        out_ += "\": ";
        out_ += value;
    }

    std::string out_;
};

const char* GraphicsApiName(GraphicsApi api) {
    switch (api) {
        case GraphicsApi::Direct3D11: return "direct3d11";
        case GraphicsApi::Vulkan: return "vulkan";
        default: return "opengl";
    }
}

// ---- reader ----

struct Cursor {
    std::string_view text;
    size_t at = 0;
    // The writer escapes every line feed, so while a damaged file is read a
    // text that reaches the end of its line has lost its closing quote.
    bool textsEndAtLineEnd = false;
    bool notUtf8 = false;  // the last text refused was whole but not UTF-8
    bool notAllowed = false;  // the last value refused read whole but is none its setting takes
    bool putBack = false;     // the last value taken was moved within what its setting takes

    bool AtEnd() const { return at >= text.size(); }
    char Peek() const { return AtEnd() ? '\0' : text[at]; }
    void SkipSpace() {
        while (!AtEnd()) {
            const char c = text[at];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') break;
            ++at;
        }
    }
    bool Take(char c) {
        if (Peek() != c || AtEnd()) return false;
        ++at;
        return true;
    }
    bool TakeWord(std::string_view word) {
        if (text.substr(at, word.size()) != word) return false;
        at += word.size();
        return true;
    }
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ReadText(Cursor& c, std::string& out) {
    if (!c.Take('"')) return false;
    std::string text;
    const std::string_view stops = c.textsEndAtLineEnd ? std::string_view("\"\\\n") : std::string_view("\"\\");
    while (!c.AtEnd()) {
        // The bytes up to the next quote or escape are taken as they stand.
        const size_t stop = std::min(c.text.find_first_of(stops, c.at), c.text.size());
        text.append(c.text.substr(c.at, stop - c.at));
        c.at = stop;
        if (c.AtEnd()) break;
        const char ch = c.text[c.at++];
        if (ch == '\n') return false;  // a stop only while texts end at the line end
        if (ch == '"') {
            if (!IsUtf8(text)) {
                c.notUtf8 = true;
                return false;
            }
            out = std::move(text);
            return true;
        }
        if (c.AtEnd()) return false;
        switch (c.text[c.at++]) {
            case '"': text += '"'; break;
            case '\\': text += '\\'; break;
            case '/': text += '/'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            default: return false;
        }
    }
    return false;
}

bool ReadBool(Cursor& c, bool& out) {
    if (c.TakeWord("true")) {
        out = true;
        return true;
    }
    if (c.TakeWord("false")) {
        out = false;
        return true;
    }
    return false;
}

// Digits after a decimal point are read and dropped: 60.9 is 60.
bool ReadInt(Cursor& c, int32_t& out) {
    const bool negative = c.Take('-');
    if (!IsDigit(c.Peek())) return false;
    int64_t magnitude = 0;
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    while (IsDigit(c.Peek())) {
        magnitude = std::min(magnitude * 10 + (c.text[c.at++] - '0'), kLimit + 1);
    }
    // No version writes a fraction here: the whole number is kept, and the
    // setting is named as put back.
    if (c.Take('.')) {
        while (IsDigit(c.Peek())) c.putBack = c.text[c.at++] != '0' || c.putBack;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(value);
    return true;
}

// Scans a number's characters; an "e" with no digits after it is left for
// the caller to trip over. Returns the span, empty when there is no number.
std::string_view ScanNumber(Cursor& c, bool& negativeExponent) {
    const size_t start = c.at;
    negativeExponent = false;
    c.Take('-');
    size_t digits = 0;
    while (IsDigit(c.Peek())) ++c.at, ++digits;
    if (c.Take('.')) {
        while (IsDigit(c.Peek())) ++c.at, ++digits;
    }
    if (digits == 0) {
        c.at = start;
        return {};
    }
    if (c.Peek() == 'e' || c.Peek() == 'E') {
        size_t look = c.at + 1;
        bool minus = false;
        if (look < c.text.size() && (c.text[look] == '+' || c.text[look] == '-')) minus = c.text[look++] == '-';
        if (look < c.text.size() && IsDigit(c.text[look])) {
            while (look < c.text.size() && IsDigit(c.text[look])) ++look;
            c.at = look;
            negativeExponent = minus;
        }
    }
    return c.text.substr(start, c.at - start);
}

bool ReadNumber(Cursor& c, float& out) {
    bool negativeExponent = false;
    const std::string_view span = ScanNumber(c, negativeExponent);
    if (span.empty()) return false;
    double value = 0.0;
    const auto result = std::from_chars(span.data(), span.data() + span.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        if (!negativeExponent) return false;
        value = 0.0;  // too small for a double is zero, still a number
    } else if (result.ec != std::errc() || result.ptr != span.data() + span.size()) {
        return false;
    }
    if (!(std::fabs(value) <= std::numeric_limits<float>::max())) return false;
    out = static_cast<float>(value);
    return true;
}

bool ReadTextList(Cursor& c, std::vector<std::string>& out) {
    if (!c.Take('[')) return false;
    std::vector<std::string> list;
    c.SkipSpace();
    if (!c.Take(']')) {
        for (;;) {
            c.SkipSpace();
            std::string entry;
            if (!ReadText(c, entry)) return false;
            if (entry.size() > kMaxFavoriteMapBytes || list.size() == kMaxFavoriteMaps) return false;
            list.push_back(std::move(entry));
            c.SkipSpace();
            if (c.Take(']')) break;
            if (!c.Take(',')) return false;
        }
    }
    out = std::move(list);
    return true;
}

// Skips any JSON value, nested to any depth, without recursion so that a
// deeply nested value cannot exhaust the stack.
bool SkipValue(Cursor& c) {
    std::vector<char> open;  // '[' or '{' per level
    std::string ignored;
    auto member = [&] {
        c.SkipSpace();
        if (!ReadText(c, ignored)) return false;
        c.SkipSpace();
        return c.Take(':');
    };
    for (;;) {
        c.SkipSpace();
        if (c.Peek() == '"') {
            if (!ReadText(c, ignored)) return false;
        } else if (c.Take('[')) {
            c.SkipSpace();
            if (!c.Take(']')) {
                open.push_back('[');
                continue;
            }
        } else if (c.Take('{')) {
            c.SkipSpace();
            if (!c.Take('}')) {
                open.push_back('{');
                if (!member()) return false;
                continue;
            }
        } else if (!c.TakeWord("true") && !c.TakeWord("false") && !c.TakeWord("null")) {
            bool negativeExponent = false;
            if (ScanNumber(c, negativeExponent).empty()) return false;
        }
        // After a value: close levels until one continues with a comma.
        for (;;) {
            if (open.empty()) return true;
            c.SkipSpace();
            if (c.Take(',')) {
                if (open.back() == '{' && !member()) return false;
                break;
            }
            const char close = open.back() == '[' ? ']' : '}';
            if (!c.Take(close)) return false;
            open.pop_back();
        }
    }
}

struct LoadState {
    ClientSettings settings;
    int32_t windowMode = 1;
    bool windowModeExplicit = false;
    std::vector<size_t> putBack;  // the table's keys whose value was put back within its range
};

using MemberReader = bool (*)(Cursor&, LoadState&);

template <auto Member>
bool BoolMember(Cursor& c, LoadState& s) {
    return ReadBool(c, s.settings.*Member);
}
template <auto Member>
bool IntMember(Cursor& c, LoadState& s) {
    return ReadInt(c, s.settings.*Member);
}
template <auto Member>
bool NumberMember(Cursor& c, LoadState& s) {
    return ReadNumber(c, s.settings.*Member);
}
template <auto Member>
bool TextMember(Cursor& c, LoadState& s) {
    return ReadText(c, s.settings.*Member);
}
template <auto Member, int32_t (*Correct)(int32_t)>
bool SkinMember(Cursor& c, LoadState& s) {
    int32_t value = 0;
    if (!ReadInt(c, value)) return false;
    s.settings.*Member = static_cast<std::remove_reference_t<decltype(s.settings.*Member)>>(Correct(value));
    return true;
}
// A button the pad does not have is refused rather than turned into button
// 0: the action keeps its own default and the player is told, where another
// button would have been bound in silence.
template <int Action>
bool PadBindingMember(Cursor& c, LoadState& s) {
    int32_t value = 0;
    if (!ReadInt(c, value)) return false;
    if (value < 0 || value > kMaxPadButton) {
        c.notAllowed = true;
        return false;
    }
    s.settings.gamepad.bindings[Action] = value;
    return true;
}
template <int Binding>
bool KeyMember(Cursor& c, LoadState& s) {
    return ReadInt(c, s.settings.key_bindings.codes[Binding]);
}

bool GamepadEnabled(Cursor& c, LoadState& s) { return ReadBool(c, s.settings.gamepad.enabled); }
bool MoveDeadzone(Cursor& c, LoadState& s) { return ReadNumber(c, s.settings.gamepad.move_deadzone); }
bool AimDeadzone(Cursor& c, LoadState& s) { return ReadNumber(c, s.settings.gamepad.aim_deadzone); }
bool TriggerThreshold(Cursor& c, LoadState& s) { return ReadNumber(c, s.settings.gamepad.trigger_threshold); }
bool FavoriteMaps(Cursor& c, LoadState& s) { return ReadTextList(c, s.settings.favorite_maps); }
bool WindowModeMember(Cursor& c, LoadState& s) { return ReadInt(c, s.windowMode); }
bool WindowModeExplicit(Cursor& c, LoadState& s) { return ReadBool(c, s.windowModeExplicit); }

bool GraphicsBackend(Cursor& c, LoadState& s) {
    std::string name;
    if (!ReadText(c, name)) return false;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; });
    if (name == "gl" || name == "opengl") {
        s.settings.graphics_backend = GraphicsApi::OpenGL;
    } else if (name == "d3d11" || name == "direct3d" || name == "direct3d11") {
        s.settings.graphics_backend = GraphicsApi::Direct3D11;
    } else if (name == "vulkan") {
        s.settings.graphics_backend = GraphicsApi::Vulkan;
    } else {
        return false;  // no version writes another name: a damaged one
    }
    return true;
}

// A value outside what its setting allows is put back within it, and the
// player is told which setting was.
bool RangedInt(Cursor& c, int32_t& out, int32_t lowest, int32_t highest) {
    if (!ReadInt(c, out)) return false;
    if (out < lowest || out > highest) c.putBack = true;
    out = std::clamp(out, lowest, highest);
    return true;
}

bool ShadowQuality(Cursor& c, LoadState& s) {
    return RangedInt(c, s.settings.light_shadow_quality, 0, kMaxShadowQuality);
}

// Within the screen's range a percent goes to its nearest step, as the
// screen shows it, without a word.
bool RenderScale(Cursor& c, LoadState& s) {
    if (!RangedInt(c, s.settings.render_scale_percent, kLowestRenderScale, kHighestRenderScale)) return false;
    s.settings.render_scale_percent = application::client::internal::SnapRenderScalePercent(s.settings.render_scale_percent);
    return true;
}

bool ReplayKeep(Cursor& c, LoadState& s) { return RangedInt(c, s.settings.replay_keep, kMinReplayKeep, kMaxReplayKeep); }

// The writer puts an account id or nothing here, so anything else is a
// damaged id.
bool PreferencesOwner(Cursor& c, LoadState& s) {
    std::string owner;
    if (!ReadText(c, owner) || (!owner.empty() && !IsAccountId(owner))) return false;
    s.settings.preferences_owner = std::move(owner);
    return true;
}

// The writer puts a mode id here, the selection the matchmaking page keeps,
// so a text that is no mode id is a damaged one.
bool MatchmakingMode(Cursor& c, LoadState& s) {
    std::string mode;
    if (!ReadText(c, mode) || !application::client::internal::IsValidMatchmakingModeId(mode)) return false;
    s.settings.last_matchmaking_mode = std::move(mode);
    return true;
}

// A language of another type is skipped rather than refused; a code that is
// none of the game's is a damaged one, as the writer puts only those.
bool Language(Cursor& c, LoadState& s) {
    if (c.Peek() != '"') return SkipValue(c);
    std::string code;
    if (!ReadText(c, code) || !IsKnownLanguage(code)) return false;
    s.settings.language = std::move(code);
    return true;
}

struct MemberEntry {
    std::string_view key;
    MemberReader read;
};

using S = ClientSettings;
constexpr MemberEntry kMembers[] = {
    {"gamepad_enabled", GamepadEnabled},
    {"gamepad_move_deadzone", MoveDeadzone},
    {"gamepad_aim_deadzone", AimDeadzone},
    {"gamepad_trigger_threshold", TriggerThreshold},
    {"gamepad_binding_0", PadBindingMember<0>},
    {"gamepad_binding_1", PadBindingMember<1>},
    {"gamepad_binding_2", PadBindingMember<2>},
    {"gamepad_binding_3", PadBindingMember<3>},
    {"gamepad_binding_4", PadBindingMember<4>},
    {"gamepad_binding_5", PadBindingMember<5>},
    {"gamepad_binding_6", PadBindingMember<6>},
    {"gamepad_binding_7", PadBindingMember<7>},
    {"gamepad_binding_8", PadBindingMember<8>},
    {"skin_character", SkinMember<&S::skin_character, Colorway>},
    {"skin_launcher", SkinMember<&S::skin_launcher, Colorway>},
    {"skin_grenade", SkinMember<&S::skin_grenade, Colorway>},
    {"skin_hook", SkinMember<&S::skin_hook, Colorway>},
    {"skin_aura", SkinMember<&S::skin_aura, Aura>},
    {"skin_robot_appearance", SkinMember<&S::skin_robot_appearance, RobotAppearance>},
    {"skin_launcher_appearance", SkinMember<&S::skin_launcher_appearance, LauncherAppearance>},
    {"favorite_maps", FavoriteMaps},
    {"window_width", IntMember<&S::window_width>},
    {"window_height", IntMember<&S::window_height>},
    {"nickname", TextMember<&S::nickname>},
    {"server_address", TextMember<&S::server_address>},
    {"last_matchmaking_mode", MatchmakingMode},
    {"mouse_sensitivity", NumberMember<&S::mouse_sensitivity>},
    {"max_aim_distance", NumberMember<&S::max_aim_distance>},
    {"window_mode", WindowModeMember},
    {"window_mode_explicit", WindowModeExplicit},
    {"graphics_backend", GraphicsBackend},
    {"show_debug_ui", BoolMember<&S::show_debug_ui>},
    {"particles_enabled", BoolMember<&S::particles_enabled>},
    {"bloom_enabled", BoolMember<&S::bloom_enabled>},
    {"crt_enabled", BoolMember<&S::crt_enabled>},
    {"light_shadow_quality", ShadowQuality},
    {"render_scale_percent", RenderScale},
    {"camera_shake_enabled", BoolMember<&S::camera_shake_enabled>},
    {"show_fps", BoolMember<&S::show_fps>},
    {"fps_limit", IntMember<&S::fps_limit>},
    {"replay_keep", ReplayKeep},
    {"account_sync_enabled", BoolMember<&S::account_sync_enabled>},
    {"preferences_owner", PreferencesOwner},
    {"adaptive_sync", BoolMember<&S::adaptive_sync>},
    {"language", Language},
    {"text_sharpness", NumberMember<&S::text_sharpness>},
    {"reduce_menu_motion", BoolMember<&S::reduce_menu_motion>},
    {"master_volume", NumberMember<&S::master_volume>},
    {"shoot_volume", NumberMember<&S::shoot_volume>},
    {"explosion_volume", NumberMember<&S::explosion_volume>},
    {"jump_volume", NumberMember<&S::jump_volume>},
    {"land_volume", NumberMember<&S::land_volume>},
    {"hook_volume", NumberMember<&S::hook_volume>},
    {"kill_volume", NumberMember<&S::kill_volume>},
    {"ui_volume", NumberMember<&S::ui_volume>},
    {"enemy_shoot_volume", NumberMember<&S::enemy_shoot_volume>},
    {"enemy_explosion_volume", NumberMember<&S::enemy_explosion_volume>},
    {"enemy_jump_volume", NumberMember<&S::enemy_jump_volume>},
    {"enemy_land_volume", NumberMember<&S::enemy_land_volume>},
    {"enemy_hook_volume", NumberMember<&S::enemy_hook_volume>},
    {"key_move_left", KeyMember<0>},
    {"key_move_right", KeyMember<1>},
    {"key_jump", KeyMember<2>},
    {"key_scoreboard", KeyMember<3>},
    {"key_pause", KeyMember<4>},
    {"key_debug_overlay", KeyMember<5>},
    {"key_fire", KeyMember<6>},
    {"key_hook", KeyMember<7>},
    {"key_emote_wheel", KeyMember<8>},
    {"key_spectate_previous", KeyMember<9>},
    {"key_spectate_next", KeyMember<10>},
    {"last_emote", IntMember<&S::last_emote>},
};

// Describes the first fault only; always false, so a reader can return it.
bool Fault(std::string& problem, std::string_view what, size_t at) {
    if (problem.empty()) problem = std::string(what) + " at byte " + std::to_string(at);
    return false;
}

// False when the text stops making sense. A known key whose value is not of
// its type fails the text too, unless `keepGoing`: the setting then keeps the
// value it had and the value is skipped. `taken`, when given, receives the
// table index of the known key whose value was read, or -1.
bool ReadMember(Cursor& c, LoadState& state, bool keepGoing, std::string& problem, int* taken = nullptr) {
    if (taken != nullptr) *taken = -1;
    c.SkipSpace();
    std::string key;
    const size_t name = c.at;
    c.notUtf8 = false;
    if (!ReadText(c, key)) {
        return c.notUtf8 ? Fault(problem, "a member's name is not UTF-8 text", name)
                         : Fault(problem, "a member's name cannot be read", c.at);
    }
    c.SkipSpace();
    if (!c.Take(':')) return Fault(problem, "a member's name is not followed by a colon", c.at);
    c.SkipSpace();
    const size_t value = c.at;
    for (const MemberEntry& entry : kMembers) {
        if (entry.key != key) continue;
        c.notUtf8 = false;
        c.notAllowed = false;
        c.putBack = false;
        if (entry.read(c, state)) {
            const size_t index = static_cast<size_t>(&entry - kMembers);
            if (taken != nullptr) *taken = static_cast<int>(index);
            if (c.putBack) {
                if (std::find(state.putBack.begin(), state.putBack.end(), index) == state.putBack.end()) {
                    state.putBack.push_back(index);
                }
                Fault(problem, "the value of \"" + std::string(entry.key) + "\" is none its setting allows", value);
            }
            return true;
        }
        // Only the table's own key names reach the log, never the file's text.
        const char* why = c.notUtf8 ? "\" is not UTF-8 text" : c.notAllowed ? "\" is none its setting allows" : "\" cannot be read";
        Fault(problem, "the value of \"" + std::string(entry.key) + why, value);
        if (!keepGoing) return false;
        c.at = value;
        return SkipValue(c);
    }
    return SkipValue(c) || Fault(problem, "a value cannot be read", value);
}

constexpr size_t kMemberCount = std::size(kMembers);

constexpr size_t KeyIndex(std::string_view key) {
    size_t i = 0;
    while (i < kMemberCount && kMembers[i].key != key) ++i;
    return i;
}

// The table's keys not marked in `marked`, in the file's order.
std::vector<std::string_view> Unmarked(const std::array<bool, kMemberCount>& marked) {
    std::vector<std::string_view> keys;
    for (size_t i = 0; i < kMemberCount; ++i) {
        if (!marked[i]) keys.push_back(kMembers[i].key);
    }
    return keys;
}

// The table's keys at `indexes`, in the table's order.
std::vector<std::string_view> KeysOf(std::vector<size_t> indexes) {
    std::sort(indexes.begin(), indexes.end());
    std::vector<std::string_view> keys;
    for (const size_t i : indexes) keys.push_back(kMembers[i].key);
    return keys;
}

// "\"a\"", "\"a\" and \"b\"", "\"a\", \"b\" and \"c\"".
std::string QuotedKeys(const std::vector<std::string_view>& keys) {
    std::string list;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) list += i + 1 == keys.size() ? " and " : ", ";
        list += '"';
        list += keys[i];
        list += '"';
    }
    return list;
}

// A file that leaves out a setting this version writes may be an earlier
// version's, and a name this version does not know a later version's; but
// no version writes both, nor a name twice, so together they are a name a
// damaged byte turned into another, and the setting it named is lost.
bool CheckNamesWhole(const std::array<bool, kMemberCount>& seen, size_t strangeName, bool twice,
                     std::string& problem) {
    if (strangeName == std::string_view::npos) return true;
    const std::vector<std::string_view> missing = Unmarked(seen);
    if (missing.empty()) return true;
    std::string what = QuotedKeys(missing);
    what += missing.size() == 1 ? " is missing" : " are missing";
    what += twice ? " beside a name given twice" : " beside a name this version does not know";
    return Fault(problem, what, strangeName);
}

// Reads the whole object's members into `state`; false on the first fault,
// which `problem` tells.
bool ReadObject(std::string_view text, LoadState& state, std::string& problem) {
    Cursor c{text};
    c.SkipSpace();
    if (!c.Take('{')) return Fault(problem, "it does not start with an object", c.at);
    c.SkipSpace();
    if (c.Take('}')) return true;
    std::array<bool, kMemberCount> seen{};
    size_t strangeName = std::string_view::npos;  // the first name unknown or given twice
    bool twice = false;
    for (;;) {
        c.SkipSpace();
        const size_t name = c.at;
        int taken = -1;
        if (!ReadMember(c, state, false, problem, &taken)) return false;
        if (strangeName == std::string_view::npos && (taken < 0 || seen[static_cast<size_t>(taken)])) {
            strangeName = name;
            twice = taken >= 0;
        }
        if (taken >= 0) seen[static_cast<size_t>(taken)] = true;
        c.SkipSpace();
        if (c.Take('}')) return CheckNamesWhole(seen, strangeName, twice, problem);
        if (!c.Take(',')) return Fault(problem, "a member is not followed by a comma or the closing brace", c.at);
    }
}

// ---- recovery of a damaged file ----
//
// The writer puts one member on each line, so a damaged file is read member
// by member and a member that does not read costs only itself: reading goes
// on at the next line that starts a member.

bool IsLineSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

size_t LineStart(std::string_view text, size_t at) {
    if (at == 0) return 0;
    const size_t newline = text.rfind('\n', at - 1);
    return newline == std::string_view::npos ? 0 : newline + 1;
}

size_t NextLine(std::string_view text, size_t at) {
    const size_t newline = text.find('\n', at);
    return newline == std::string_view::npos ? text.size() : newline + 1;
}

size_t Indent(std::string_view text, size_t lineStart) {
    size_t at = lineStart;
    while (at < text.size() && IsLineSpace(text[at])) ++at;
    return at - lineStart;
}

// Whether the line from `at` leaves a bracket open: a value spread over the
// lines below. Brackets inside texts count too, as a damaged quote may have
// turned the line inside out.
bool LeavesValueOpen(std::string_view text, size_t at) {
    int depth = 0;
    for (; at < text.size() && text[at] != '\n'; ++at) {
        const char ch = text[at];
        if (ch == '{' || ch == '[') ++depth;
        if (ch == '}' || ch == ']') --depth;
    }
    return depth > 0;
}

// Where reading goes on after the member at `start` did not read: the next
// line, past the lines below it indented deeper than the file's members
// (`memberIndent`, npos before one has read), which belong to a value the
// member spreads over them. The value's brackets are not counted to find its
// end, as one of them may be the damaged byte.
size_t ResumeAfter(std::string_view text, size_t start, size_t memberIndent) {
    size_t at = NextLine(text, start);
    const size_t own = Indent(text, LineStart(text, start));
    // A line indented otherwise than the members (its indent damaged), or
    // the first member, has lines of its own below only when it leaves a
    // bracket open.
    if ((memberIndent == std::string_view::npos || own != memberIndent) && !LeavesValueOpen(text, start)) return at;
    const size_t base = memberIndent == std::string_view::npos ? own : memberIndent;
    for (;;) {
        const size_t indent = Indent(text, at);
        if (indent <= base || at + indent >= text.size() || text[at + indent] == '\n') return at;
        at = NextLine(text, at);
    }
}

struct Recovered {
    LoadState state;
    LoadState trial;                        // where a member is read first, to see whether it reads whole
    std::array<bool, kMemberCount> read{};  // the table's keys whose value was taken
};

// Reads the member at `start`, taken only when the member reads whole and
// its line goes on with a comma, a brace or a line feed: a value cut short
// by a damaged byte ("14x" for 144) is not taken. Returns where reading goes
// on, or npos when the member did not read.
size_t RecoverMember(std::string_view text, size_t start, Recovered& out) {
    std::string ignored;  // the first fault is the whole reading's
    Cursor c{text, start, true};
    if (!ReadMember(c, out.trial, true, ignored)) return std::string_view::npos;
    while (!c.AtEnd() && IsLineSpace(c.Peek())) ++c.at;
    // At the end of a cut file the value itself may be cut ("14" of 144).
    if (!c.Take(',') && !c.Take('}') && !c.Take('\n')) return std::string_view::npos;
    Cursor again{text, start, true};
    int taken = -1;
    ReadMember(again, out.state, true, ignored, &taken);
    if (taken >= 0) out.read[static_cast<size_t>(taken)] = true;
    return c.at;
}

// Reads every member that reads. The object ends at a closing brace at the
// start of a line, where the writer puts it, or at the end of the text.
void RecoverObject(std::string_view text, Recovered& out) {
    Cursor c{text};
    c.SkipSpace();
    // A damaged opening line costs nothing: the members start on the next.
    size_t at = c.Take('{') ? c.at : NextLine(text, c.at);
    size_t memberIndent = std::string_view::npos;
    for (;;) {
        Cursor next{text, at};
        next.SkipSpace();
        const size_t start = next.at;
        if (next.AtEnd() || (text[start] == '}' && start == LineStart(text, start))) return;
        size_t after = RecoverMember(text, start, out);
        if (after == std::string_view::npos && text[start] != '"') {
            // A stray byte before the member's name, such as a damaged line
            // feed or indent: the member itself may still read.
            const size_t quote = text.find('"', start);
            if (quote != std::string_view::npos && quote < NextLine(text, start)) after = RecoverMember(text, quote, out);
        }
        if (after == std::string_view::npos) {
            at = ResumeAfter(text, start, memberIndent);
            continue;
        }
        const size_t line = LineStart(text, start);
        if (start == line + Indent(text, line)) memberIndent = start - line;
        at = after;
    }
}

// `absentKeys`: the file is whole, so a key it leaves out was written before
// that key existed and takes the value it had then. In a damaged file a
// missing key was lost instead, and keeps the setting as given.
LoadState StartLoad(const ClientSettings& settings, bool absentKeys) {
    LoadState state;
    state.settings = settings;
    state.windowMode = static_cast<int32_t>(settings.window_mode);
    if (absentKeys) {
        // The values of these three keys when the file leaves them out.
        state.settings.crt_enabled = false;
        state.settings.language = "en";
        state.windowMode = static_cast<int32_t>(WindowMode::Borderless);
    }
    return state;
}

void FinishLoad(LoadState& state, ClientSettings& settings) {
    // Windowed counts only from a file that marks its mode as chosen: files
    // without the mark carried a 0 that nobody picked.
    int32_t mode = state.windowMode;
    if (mode < 0 || mode > 2 || (mode == 0 && !state.windowModeExplicit)) mode = 1;
    state.settings.window_mode = static_cast<WindowMode>(mode);
    state.settings.gamepad = application::client::SanitizeGamepadSettings(state.settings.gamepad);
    settings = std::move(state.settings);
}

// "settings.json.unreadable-20261229-010203", with "-2" and on when taken.
std::filesystem::path UnreadableCopyPath(const std::filesystem::path& path) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &utc);
    const std::string base = path.filename().string() + ".unreadable-" + stamp;
    std::filesystem::path copy = path.parent_path() / base;
    std::error_code error;
    for (int n = 2; std::filesystem::symlink_status(copy, error).type() != std::filesystem::file_type::not_found; ++n) {
        copy = path.parent_path() / (base + "-" + std::to_string(n));
    }
    return copy;
}

// A plain file there that the load could not open: the permissions or the
// owner keep it from this user, not damage.
bool IsUnopenedFile(const std::filesystem::path& path, FileReadStatus status) {
    if (status != FileReadStatus::Missing) return false;
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::string FormatSettingsText(const ClientSettings& source) {
    const ClientSettings defaults;
    const application::client::GamepadSettings pad = application::client::SanitizeGamepadSettings(source.gamepad);
    SettingsWriter w;
    w.Bool("gamepad_enabled", pad.enabled);
    w.Number("gamepad_move_deadzone", pad.move_deadzone, defaults.gamepad.move_deadzone);
    w.Number("gamepad_aim_deadzone", pad.aim_deadzone, defaults.gamepad.aim_deadzone);
    w.Number("gamepad_trigger_threshold", pad.trigger_threshold, defaults.gamepad.trigger_threshold);
    for (size_t i = 0; i < pad.bindings.size(); ++i) {
        w.Int("gamepad_binding_" + std::to_string(i), PadButton(pad.bindings[i]));
    }
    w.Int("skin_character", Colorway(source.skin_character));
    w.Int("skin_launcher", Colorway(source.skin_launcher));
    w.Int("skin_grenade", Colorway(source.skin_grenade));
    w.Int("skin_hook", Colorway(source.skin_hook));
    w.Int("skin_aura", Aura(source.skin_aura));
    w.Int("skin_robot_appearance", RobotAppearance(source.skin_robot_appearance));
    w.Int("skin_launcher_appearance", LauncherAppearance(source.skin_launcher_appearance));
    w.TextList("favorite_maps", source.favorite_maps);
    w.Int("window_width", source.window_width);
    w.Int("window_height", source.window_height);
    w.Text("nickname", source.nickname, defaults.nickname);
    w.Text("server_address", source.server_address, defaults.server_address);
    // Only a mode id, so that the reader may count anything else as damage.
    w.Text("last_matchmaking_mode",
           application::client::internal::IsValidMatchmakingModeId(source.last_matchmaking_mode)
               ? std::string_view(source.last_matchmaking_mode)
               : std::string_view(defaults.last_matchmaking_mode),
           defaults.last_matchmaking_mode);
    w.Number("mouse_sensitivity", source.mouse_sensitivity, defaults.mouse_sensitivity);
    w.Number("max_aim_distance", source.max_aim_distance, defaults.max_aim_distance);
    w.Int("window_mode", static_cast<int32_t>(source.window_mode));
    w.Bool("window_mode_explicit", true);
    w.Text("graphics_backend", GraphicsApiName(source.graphics_backend), "opengl");
    w.Bool("show_debug_ui", source.show_debug_ui);
    w.Bool("particles_enabled", source.particles_enabled);
    w.Bool("bloom_enabled", source.bloom_enabled);
    w.Bool("crt_enabled", source.crt_enabled);
    w.Int("light_shadow_quality", std::clamp(source.light_shadow_quality, 0, kMaxShadowQuality));
    w.Int("render_scale_percent", application::client::internal::SnapRenderScalePercent(source.render_scale_percent));
    w.Bool("camera_shake_enabled", source.camera_shake_enabled);
    w.Bool("show_fps", source.show_fps);
    w.Int("fps_limit", source.fps_limit);
    w.Int("replay_keep", std::clamp(source.replay_keep, kMinReplayKeep, kMaxReplayKeep));
    w.Bool("account_sync_enabled", source.account_sync_enabled);
    w.Text("preferences_owner", IsAccountId(source.preferences_owner) ? std::string_view(source.preferences_owner) : "",
           "");
    w.Bool("adaptive_sync", source.adaptive_sync);
    w.Text("language", IsKnownLanguage(source.language) ? std::string_view(source.language) : "en", "en");
    w.Number("text_sharpness", source.text_sharpness, defaults.text_sharpness);
    w.Bool("reduce_menu_motion", source.reduce_menu_motion);
    w.Number("master_volume", source.master_volume, defaults.master_volume);
    w.Number("shoot_volume", source.shoot_volume, defaults.shoot_volume);
    w.Number("explosion_volume", source.explosion_volume, defaults.explosion_volume);
    w.Number("jump_volume", source.jump_volume, defaults.jump_volume);
    w.Number("land_volume", source.land_volume, defaults.land_volume);
    w.Number("hook_volume", source.hook_volume, defaults.hook_volume);
    w.Number("kill_volume", source.kill_volume, defaults.kill_volume);
    w.Number("ui_volume", source.ui_volume, defaults.ui_volume);
    w.Number("enemy_shoot_volume", source.enemy_shoot_volume, defaults.enemy_shoot_volume);
    w.Number("enemy_explosion_volume", source.enemy_explosion_volume, defaults.enemy_explosion_volume);
    w.Number("enemy_jump_volume", source.enemy_jump_volume, defaults.enemy_jump_volume);
    w.Number("enemy_land_volume", source.enemy_land_volume, defaults.enemy_land_volume);
    w.Number("enemy_hook_volume", source.enemy_hook_volume, defaults.enemy_hook_volume);
    static constexpr std::array<std::string_view, application::client::kGameplayBindingCount> kKeyNames = {
        "key_move_left", "key_move_right",    "key_jump", "key_scoreboard", "key_pause",           "key_debug_overlay",
        "key_fire",      "key_hook",          "key_emote_wheel", "key_spectate_previous", "key_spectate_next"};
    for (size_t i = 0; i < kKeyNames.size(); ++i) w.Int(kKeyNames[i], source.key_bindings.codes[i]);
    w.Int("last_emote", source.last_emote);
    return w.Finish();
}

bool ParseSettingsText(std::string_view text, ClientSettings& settings) {
    LoadState state = StartLoad(settings, true);
    std::string problem;
    if (!ReadObject(text, state, problem)) return false;
    FinishLoad(state, settings);
    return true;
}

SettingsRecovery RecoverSettingsText(std::string_view text, ClientSettings& settings) {
    LoadState whole = StartLoad(settings, true);
    SettingsRecovery result;
    if (ReadObject(text, whole, result.problem)) {
        result.settingsPutBack = KeysOf(whole.putBack);
        FinishLoad(whole, settings);
        return result;
    }
    // Read again member by member, without the rule for keys a whole file
    // leaves out.
    Recovered recovered{StartLoad(settings, false), StartLoad(settings, false)};
    RecoverObject(text, recovered);
    // Windowed read without its mark counts as never chosen (FinishLoad):
    // the mark's loss costs the window mode too.
    const size_t mode = KeyIndex("window_mode");
    const size_t mark = KeyIndex("window_mode_explicit");
    if (recovered.read[mode] && !recovered.read[mark] && recovered.state.windowMode == 0) recovered.read[mode] = false;
    result.settingsPutBack = KeysOf(recovered.state.putBack);
    FinishLoad(recovered.state, settings);
    result.settingsLost = Unmarked(recovered.read);
    return result;
}

JsonSettingsAdapter::JsonSettingsAdapter() : path_(ClientConfigDirectory() / "settings.json") {}

JsonSettingsAdapter::JsonSettingsAdapter(std::filesystem::path path) : path_(std::move(path)) {}

bool JsonSettingsAdapter::Load(ClientSettings& settings) {
    std::vector<uint8_t> bytes;
    const FileReadStatus status = ReadFileBounded(path_, kMaxSettingsFileBytes, bytes);
    if (status == FileReadStatus::Ok || status == FileReadStatus::Empty) {
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!loadedText_ || *loadedText_ != text) keptCopy_.clear();
        loadedText_ = std::string(text);
        SettingsRecovery recovery = RecoverSettingsText(text, settings);
        if (status == FileReadStatus::Empty) recovery.problem = ReadFailureReason(path_, status);
        if (!recovery.problem.empty()) {
            KeepUnreadable(text, recovery.problem, recovery.settingsLost, recovery.settingsPutBack);
        }
        return true;
    }
    unopened_.clear();
    loadedText_.reset();
    keptCopy_.clear();
    const std::string reason = ReadFailureReason(path_, status);
    if (reason.empty()) return false;  // no file yet
    if (IsUnopenedFile(path_, status)) {
        unopened_ = reason;
        ReportUnreadableFile(path_, reason + "; the game runs on the default settings and leaves the file as it is");
        return false;
    }
    if (status == FileReadStatus::TooLarge) {
        // Too large to hold a copy of: the file itself moves aside.
        const std::filesystem::path aside = UnreadableCopyPath(path_);
        std::error_code error;
        std::filesystem::rename(path_, aside, error);
        if (!error) {
            unreadableCopy_ = aside.filename().string();
            ReportUnreadableFile(path_, reason + "; moved to " + unreadableCopy_);
            return false;
        }
    }
    ReportUnreadableFile(path_, reason);
    return false;
}

void JsonSettingsAdapter::KeepUnreadable(std::string_view text, const std::string& problem,
                                         const std::vector<std::string_view>& settingsLost,
                                         const std::vector<std::string_view>& settingsPutBack) {
    // The entry point and the controller both load the file at start: one
    // copy and one line for one damaged file in the process's life.
    static std::mutex mutex;
    static std::map<std::string, std::size_t> kept;  // path, digest of the damaged text kept
    const std::size_t digest = std::hash<std::string_view>{}(text) ^ text.size();
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto [at, fresh] = kept.emplace(path_.string(), digest);
        if (!fresh && at->second == digest) return;
        at->second = digest;
    }
    const std::filesystem::path copy = UnreadableCopyPath(path_);
    if (!WriteFileAtomically(copy, reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
        ReportUnreadableFile(path_, problem + "; no copy of it could be kept");
        return;
    }
    unreadableCopy_ = copy.filename().string();
    keptCopy_ = unreadableCopy_;
    std::string outcome;
    if (settingsLost.size() == kMemberCount) {
        outcome = "none of its settings reads, so every setting is its default";
    } else if (settingsLost.empty()) {
        outcome = settingsPutBack.empty() ? "every setting in it reads and is kept" : "";
    } else {
        // The player reads which settings to set again, not only how many.
        const size_t read = kMemberCount - settingsLost.size();
        outcome = "the ";
        outcome += std::to_string(read);
        outcome += read == 1 ? " setting that reads is kept; " : " settings that read are kept; ";
        outcome += QuotedKeys(settingsLost);
        outcome += settingsLost.size() == 1 ? " returns to its default" : " return to their defaults";
    }
    if (!settingsPutBack.empty()) {
        if (!outcome.empty()) outcome += "; ";
        outcome += QuotedKeys(settingsPutBack);
        outcome += settingsPutBack.size() == 1 ? " is put back within what it allows"
                                               : " are put back within what they allow";
    }
    ReportUnreadableFile(path_, problem + "; " + outcome + "; a copy is kept as " + unreadableCopy_);
}

std::string JsonSettingsAdapter::TakeUnreadableCopy() { return std::exchange(unreadableCopy_, std::string()); }

bool JsonSettingsAdapter::Save(const ClientSettings& settings) {
    if (path_.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(path_.parent_path(), ignored);
    }
    if (!unopened_.empty()) {
        // Moving needs no right to read it: the player's file stays whole
        // beside the new one, and a link to it leads to the new one.
        const std::filesystem::path linked = LinkedFile(path_);
        const std::filesystem::path file = linked.empty() ? path_ : linked;
        const std::filesystem::path aside = UnreadableCopyPath(file);
        std::error_code error;
        std::filesystem::rename(file, aside, error);
        if (error && error != std::errc::no_such_file_or_directory) {
            ReportUnreadableFile(path_, unopened_ + "; it cannot be moved aside (" + error.message() +
                                            "), so the settings are not saved over it");
            return false;
        }
        if (!error) {
            unreadableCopy_ = aside.filename().string();
            ReportUnreadableFile(path_, unopened_ + "; moved to " + unreadableCopy_ + " as the settings were saved");
        }
        unopened_.clear();
    }
    const std::string text = FormatSettingsText(settings);
    AtomicWriteOptions options;
    options.throughLinks = true;
    std::string error;
    if (WriteFileAtomically(path_, reinterpret_cast<const uint8_t*>(text.data()), text.size(), options, &error)) {
        return true;
    }
    ReportUnsavedFile(path_, "the settings", error);
    return false;
}

// Told as a value the file itself refuses is told: with a copy of the file
// as it was read, the one already kept when it had a damaged member too.
void JsonSettingsAdapter::ReportSettingNotAllowed(std::string_view key) {
    const std::string quoted = "\"" + std::string(key) + "\"";
    std::string line = "the value of " + quoted + " is none the game allows here; " + quoted + " returns to its default";
    if (loadedText_ && keptCopy_.empty()) {
        const std::filesystem::path copy = UnreadableCopyPath(path_);
        if (WriteFileAtomically(copy, reinterpret_cast<const uint8_t*>(loadedText_->data()), loadedText_->size())) {
            keptCopy_ = copy.filename().string();
            unreadableCopy_ = keptCopy_;
        } else {
            line += "; no copy of it could be kept";
        }
    }
    if (!keptCopy_.empty()) line += "; a copy is kept as " + keptCopy_;
    ReportUnreadableFile(path_, line);
}

}  // namespace infra::adapters
