#include "infra/adapters/client_files/settings_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/utf8.h"
#include "tests/maps/temp_folder.h"
#include "tests/support/acting_as.h"
#include "tests/support/file_log_lines.h"
#include "tests/support/read_text.h"

namespace {

using application::client::ClientSettings;
using application::client::GraphicsApi;
using application::client::WindowMode;
using infra::adapters::FormatSettingsText;
using infra::adapters::JsonSettingsAdapter;
using infra::adapters::ParseSettingsText;

// Every setting away from its default and inside every range.
ClientSettings BusySettings() {
    ClientSettings s;
    s.gamepad.enabled = true;
    s.gamepad.move_deadzone = 0.3f;
    s.gamepad.aim_deadzone = 0.05f;
    s.gamepad.trigger_threshold = 0.95f;
    s.gamepad.bindings = {1, 2, 3, 4, 5, 6, 7, 8, 16};
    s.skin_character = 15;
    s.skin_launcher = 3;
    s.skin_grenade = 7;
    s.skin_hook = 1;
    s.skin_aura = 16777215;
    s.skin_robot_appearance = 10;
    s.skin_launcher_appearance = 1;
    s.favorite_maps = {"maps/a.zmap", "dossier é/\"b\"\\c.zmap", ""};
    s.window_width = 1600;
    s.window_height = 900;
    s.nickname = "tab\there\nline \"quoted\" \x01raw";
    s.server_address = "[::1]:8303";
    s.last_matchmaking_mode = "ranked_duel";
    s.mouse_sensitivity = 1250.5f;
    s.max_aim_distance = 350.0f;
    s.window_mode = WindowMode::Windowed;
    s.graphics_backend = GraphicsApi::Vulkan;
    s.show_debug_ui = true;
    s.particles_enabled = false;
    s.bloom_enabled = false;
    s.crt_enabled = true;
    s.light_shadow_quality = 0;
    s.render_scale_percent = 67;
    s.camera_shake_enabled = false;
    s.show_fps = false;
    s.fps_limit = 144;
    s.replay_keep = 50;
    s.account_sync_enabled = false;
    s.preferences_owner = "0123abcd-4567-89ef-0123-456789abcdef";
    s.adaptive_sync = false;
    s.language = "pt-br";
    s.text_sharpness = 0.2f;
    s.reduce_menu_motion = true;
    s.master_volume = 0.0f;
    s.shoot_volume = 0.125f;
    s.explosion_volume = 0.25f;
    s.jump_volume = 0.5f;
    s.land_volume = 0.75f;
    s.hook_volume = 0.1f;
    s.kill_volume = 0.2f;
    s.ui_volume = 0.3f;
    s.enemy_shoot_volume = 0.4f;
    s.enemy_explosion_volume = 0.6f;
    s.enemy_jump_volume = 0.7f;
    s.enemy_land_volume = 0.8f;
    s.enemy_hook_volume = 0.9f;
    s.key_bindings.codes = {65, 68, 32, 9, 256, 294, 1000, 1001, 1002, 81, 69};
    s.last_emote = 12;
    return s;
}

// A default record with the keys the file leaves out already at their
// absent values, so only the members read make a difference.
ClientSettings Base() {
    ClientSettings s;
    s.crt_enabled = false;
    s.language = "en";
    return s;
}

ClientSettings Parsed(const std::string& text) {
    ClientSettings s = Base();
    EXPECT_TRUE(ParseSettingsText(text, s)) << text;
    return s;
}

TEST(SettingsFile, RoundTripsEveryValueInRange) {
    for (const ClientSettings& original : {ClientSettings{}, BusySettings()}) {
        const std::string text = FormatSettingsText(original);
        ClientSettings back;
        back.nickname = "something else";
        ASSERT_TRUE(ParseSettingsText(text, back)) << text;
        EXPECT_EQ(back, original) << text;
        EXPECT_EQ(FormatSettingsText(back), text);
    }
}

TEST(SettingsFile, WritesTheFixedLayout) {
    const std::string text = FormatSettingsText(ClientSettings{});
    EXPECT_TRUE(text.starts_with("{\n  \"gamepad_enabled\": false,\n"));
    EXPECT_NE(text.find("\n  \"gamepad_move_deadzone\": 0.18,\n"), std::string::npos);
    EXPECT_NE(text.find("\n  \"favorite_maps\": [],\n"), std::string::npos);
    EXPECT_NE(text.find("\n  \"max_aim_distance\": 600,\n"), std::string::npos);
    EXPECT_NE(text.find("\n  \"window_mode_explicit\": true,\n"), std::string::npos);
    EXPECT_NE(text.find("\n  \"graphics_backend\": \"opengl\",\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with(",\n  \"last_emote\": 0\n}\n"));
    size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 74u);  // the braces and one line per key

    ClientSettings s;
    s.mouse_sensitivity = 1000000.0f;
    s.favorite_maps = {"a", "b"};
    s.nickname = "a\tb\\c";
    const std::string busy = FormatSettingsText(s);
    EXPECT_NE(busy.find("\"mouse_sensitivity\": 1e+06,"), std::string::npos);
    EXPECT_NE(busy.find("\"favorite_maps\": [\"a\",\"b\"],"), std::string::npos);
    EXPECT_NE(busy.find("\"nickname\": \"a\\tb\\\\c\","), std::string::npos);
}

TEST(SettingsFile, WriterCorrectsValuesOutOfRange) {
    ClientSettings s;
    s.skin_character = 16;
    s.skin_aura = -2;
    s.skin_robot_appearance = 1;
    s.skin_launcher_appearance = 2;
    s.light_shadow_quality = 9;
    s.render_scale_percent = 71;
    s.replay_keep = 0;
    s.language = "FR";
    s.graphics_backend = static_cast<GraphicsApi>(7);
    s.gamepad.bindings[0] = 40;
    s.gamepad.move_deadzone = 2.0f;
    s.master_volume = std::numeric_limits<float>::quiet_NaN();
    s.nickname = "Sw\xe5" "eper";
    s.server_address = "\xc3";
    s.favorite_maps = {"a", "maps/\xfaiv5.zmap", "b"};
    s.preferences_owner = "0123abcd";
    s.last_matchmaking_mode = "casual__duel";
    const std::string text = FormatSettingsText(s);
    for (const char* line : {"\"skin_character\": 0,", "\"skin_aura\": -1,", "\"skin_robot_appearance\": 0,",
                             "\"skin_launcher_appearance\": 0,", "\"light_shadow_quality\": 3,",
                             "\"render_scale_percent\": 75,", "\"replay_keep\": 1,", "\"language\": \"en\",",
                             "\"graphics_backend\": \"opengl\",", "\"gamepad_binding_0\": 0,",
                             "\"gamepad_move_deadzone\": 0.5,", "\"master_volume\": 0.5,", "\"nickname\": \"Player\",",
                             "\"server_address\": \"127.0.0.1\",", "\"favorite_maps\": [\"a\",\"b\"],",
                             "\"preferences_owner\": \"\",", "\"last_matchmaking_mode\": \"casual_classic\","}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    ClientSettings back;
    EXPECT_TRUE(ParseSettingsText(text, back)) << "a file with a bad value in memory must stay readable";
}

TEST(SettingsFile, ReaderCorrectsEachValue) {
    using Get = std::function<int64_t(const ClientSettings&)>;
    const Get mode = [](const ClientSettings& s) { return static_cast<int64_t>(s.window_mode); };
    const Get scale = [](const ClientSettings& s) { return s.render_scale_percent; };
    const Get api = [](const ClientSettings& s) { return static_cast<int64_t>(s.graphics_backend); };
    const struct {
        const char* text;
        Get get;
        int64_t expected;
    } cases[] = {
        {R"({"window_mode": 0, "window_mode_explicit": true})", mode, 0},
        {R"({"window_mode": 0})", mode, 1},
        {R"({"window_mode": 0, "window_mode_explicit": false})", mode, 1},
        {R"({"window_mode": 2})", mode, 2},
        {R"({"window_mode": 7, "window_mode_explicit": true})", mode, 1},
        {R"({"window_mode": -1})", mode, 1},
        {R"({"render_scale_percent": 71})", scale, 75},
        {R"({"render_scale_percent": 58})", scale, 50},
        {R"({"render_scale_percent": 60.9})", scale, 67},
        {R"({"render_scale_percent": -2147483648})", scale, 50},
        {R"({"replay_keep": 0})", [](const ClientSettings& s) { return s.replay_keep; }, 1},
        {R"({"replay_keep": 99})", [](const ClientSettings& s) { return s.replay_keep; }, 50},
        {R"({"light_shadow_quality": -4})", [](const ClientSettings& s) { return s.light_shadow_quality; }, 0},
        {R"({"light_shadow_quality": 9})", [](const ClientSettings& s) { return s.light_shadow_quality; }, 3},
        {R"({"graphics_backend": "VULKAN"})", api, 2},
        {R"({"graphics_backend": "Direct3D"})", api, 1},
        {R"({"graphics_backend": "d3d11"})", api, 1},
        {R"({"graphics_backend": "GL"})", api, 0},
        {R"({"gamepad_binding_3": 16})", [](const ClientSettings& s) { return s.gamepad.bindings[3]; }, 16},
        {R"({"skin_aura": -2})", [](const ClientSettings& s) { return s.skin_aura; }, -1},
        {R"({"skin_aura": 16777216})", [](const ClientSettings& s) { return s.skin_aura; }, -1},
        {R"({"skin_character": 300})", [](const ClientSettings& s) { return s.skin_character; }, 0},
        {R"({"skin_launcher_appearance": 2})", [](const ClientSettings& s) { return s.skin_launcher_appearance; }, 0},
        {R"({"skin_robot_appearance": 1})", [](const ClientSettings& s) { return s.skin_robot_appearance; }, 0},
        {R"({"skin_robot_appearance": 4})", [](const ClientSettings& s) { return s.skin_robot_appearance; }, 4},
        {R"({"fps_limit": -7})", [](const ClientSettings& s) { return s.fps_limit; }, -7},
        {R"({"crt_enabled": true})", [](const ClientSettings& s) { return s.crt_enabled; }, 1},
        {"\t{\r\n\"window_height\"\v:\f640 ,\"window_width\":800}trailing", [](const ClientSettings& s) { return s.window_width; }, 800},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.get(Parsed(c.text)), c.expected) << c.text;
    }
}

TEST(SettingsFile, ReaderCorrectsTextsAndNumbers) {
    EXPECT_EQ(Parsed(R"({"language": "de"})").language, "de");
    ClientSettings s = Base();
    s.language = "fr";
    ASSERT_TRUE(ParseSettingsText(R"({"language": 3})", s));
    EXPECT_EQ(s.language, "en") << "a language of another type is skipped and the absent value stays";
    EXPECT_EQ(Parsed(R"({"preferences_owner": ""})").preferences_owner, "");
    EXPECT_EQ(Parsed(R"({"nickname": "a\/b\"c\\d\te"})").nickname, "a/b\"c\\d\te");
    EXPECT_EQ(Parsed("{\"nickname\": \"raw\x01\x7f\ttab\"}").nickname, "raw\x01\x7f\ttab");
    EXPECT_FLOAT_EQ(Parsed(R"({"mouse_sensitivity": .5})").mouse_sensitivity, 0.5f);
    EXPECT_FLOAT_EQ(Parsed(R"({"mouse_sensitivity": 5.})").mouse_sensitivity, 5.0f);
    EXPECT_FLOAT_EQ(Parsed(R"({"mouse_sensitivity": -1.5E+2})").mouse_sensitivity, -150.0f);
    EXPECT_FLOAT_EQ(Parsed(R"({"mouse_sensitivity": 1e-400})").mouse_sensitivity, 0.0f);
    EXPECT_FLOAT_EQ(Parsed(R"({"gamepad_move_deadzone": 0.9})").gamepad.move_deadzone, 0.5f);
    EXPECT_FLOAT_EQ(Parsed(R"({"gamepad_trigger_threshold": 0.01})").gamepad.trigger_threshold, 0.05f);
}

TEST(SettingsFile, EmptyObjectKeepsTheGivenValuesButThree) {
    ClientSettings given = BusySettings();
    ASSERT_TRUE(ParseSettingsText(" {  } ", given));
    ClientSettings expected = BusySettings();
    expected.crt_enabled = false;
    expected.window_mode = WindowMode::Borderless;
    expected.language = "en";
    EXPECT_EQ(given, expected);
}

// A later version's keys beside every key this one writes.
TEST(SettingsFile, SkipsUnknownKeysWithAnyValueBesideACompleteSet) {
    ClientSettings written = BusySettings();
    written.nickname = "kept";
    written.window_width = 700;
    const std::string whole = FormatSettingsText(written);
    const auto withLater = [&](const std::string& members) { return "{" + members + "," + whole.substr(1); };
    EXPECT_EQ(Parsed(withLater(R"("later": {"a": [1, -2.5e3, null, true, false, "x", [], {}], "b": {"c": [[null]]}},)"
                               R"( "gamepad_binding_9": "x", "Nickname": 5, "other": null)")),
              written);
    EXPECT_EQ(Parsed(withLater(R"("deep": )" + std::string(200000, '[') + std::string(200000, ']'))), written);
}

TEST(SettingsFile, RefusesTheWholeFileOnAnyFault) {
    const std::string unclosedDeep = R"({"deep": )" + std::string(200000, '[');
    const std::string cut = FormatSettingsText(BusySettings()).substr(0, 700);
    std::string tooManyMaps = R"({"favorite_maps": [)";
    for (int i = 0; i < 129; ++i) tooManyMaps += std::string(i ? "," : "") + "\"m\"";
    tooManyMaps += "]}";
    const std::string longMap = R"({"favorite_maps": [")" + std::string(512, 'm') + R"("]})";
    const std::string cases[] = {
        "",
        "   ",
        "\xEF\xBB\xBF{}",
        "[]",
        R"({"nickname": "a",})",
        R"({"nickname": "a" "server_address": "b"})",
        R"({"show_fps": True})",
        R"({"nickname": "\u0041"})",
        R"({"nickname": "\b"})",
        R"({"nickname": "unterminated})",
        R"({"fps_limit": 1e2})",
        R"({"fps_limit": +5})",
        R"({"fps_limit": 2147483648})",
        R"({"fps_limit": -2147483649})",
        R"({"fps_limit": 99999999999999999999999})",
        R"({"fps_limit": "60"})",
        R"({"fps_limit": -})",
        R"({"mouse_sensitivity": 1e39})",
        R"({"mouse_sensitivity": 1e})",
        R"({"mouse_sensitivity": .})",
        R"({"mouse_sensitivity": nan})",
        R"({"graphics_backend": 2})",
        R"({"graphics_backend": "metal"})",
        R"({"language": "FR"})",
        R"({"preferences_owner": "0123ABCD-4567-89ef-0123-456789abcdef"})",
        R"({"preferences_owner": "0123abcd"})",
        R"({"last_matchmaking_mode": "ranked_du^l"})",
        R"({"last_matchmaking_mode": ""})",
        "{\"nickname\": \"Sw\xe5" "eper\"}",
        "{\"favorite_maps\": [\"a\", \"\xc3\"]}",
        "{\"mas\xf4" "er_volume\": 0.5}",
        "{\"later\": \"\xff\"}",
        // A name no version writes, or one given twice, where a setting is
        // missing: the name of that setting was damaged into it.
        R"({"gamepad_binding_9": 4})",
        R"({"window_width": 640, "window_width": 800})",
        R"({"crt_enabled": null})",
        R"({"favorite_maps": ["a",]})",
        R"({"favorite_maps": ["a", 3]})",
        R"({"favorite_maps": "a"})",
        R"({"unknown": [1,]})",
        R"({"unknown": {"a" 1}})",
        R"({"unknown": nul})",
        R"({nickname: "a"})",
        R"({"nickname": "a")",
        tooManyMaps,
        longMap,
        unclosedDeep,
        cut,
    };
    for (const std::string& text : cases) {
        ClientSettings s = BusySettings();
        EXPECT_FALSE(ParseSettingsText(text, s)) << text.substr(0, 120);
        EXPECT_EQ(s, BusySettings()) << text.substr(0, 120);
    }
}

TEST(SettingsFile, FavoriteListsAtTheirLimitsLoad) {
    std::string text = R"({"nickname": "x", "favorite_maps": [ )";
    for (int i = 0; i < 128; ++i) text += std::string(i ? " , " : "") + "\"" + std::string(511, 'a' + i % 26) + "\"";
    text += " ]}";
    const ClientSettings s = Parsed(text);
    ASSERT_EQ(s.favorite_maps.size(), 128u);
    EXPECT_EQ(s.favorite_maps[127], std::string(511, 'a' + 127 % 26));
}

TEST(SettingsFile, SavesAndLoadsThroughTheFile) {
    TempFolder folder;
    JsonSettingsAdapter adapter(folder / "nested" / "deeper" / "settings.json");
    ClientSettings loaded;
    EXPECT_FALSE(adapter.Load(loaded)) << "no file yet";
    EXPECT_EQ(loaded, ClientSettings{});

    ASSERT_TRUE(adapter.Save(BusySettings()));
    ASSERT_TRUE(adapter.Load(loaded));
    EXPECT_EQ(loaded, BusySettings());
    EXPECT_EQ((std::vector<std::string>{"settings.json"}), [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder / "nested" / "deeper"))
            names.push_back(e.path().filename().string());
        return names;
    }());

    // A save that cannot happen reports it and leaves the old file.
    JsonSettingsAdapter blocked(folder / "nested" / "deeper" / "settings.json" / "settings.json");
    EXPECT_FALSE(blocked.Save(ClientSettings{}));
    ASSERT_TRUE(adapter.Load(loaded));
    EXPECT_EQ(loaded, BusySettings());
}

TEST(SettingsFile, FilesThatAreNoFileLeaveTheSettingsUntouched) {
    TempFolder folder;
    const auto path = folder / "settings.json";
    JsonSettingsAdapter adapter(path);
    zm_test::FileLogLines lines;
    const std::string whole = FormatSettingsText(BusySettings());
    const struct {
        std::function<void()> make;
        bool logged;
    } cases[] = {
        {[&] { std::filesystem::create_symlink("/dev/zero", path); }, true},
        {[&] { std::filesystem::create_symlink(folder / "missing", path); }, false},
        // The same file for the same reason is named once a run.
        {[&] { std::filesystem::create_symlink(folder.path(), path); }, false},
        {[&] { std::filesystem::create_directory(path); }, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::filesystem::remove_all(path);
        cases[i].make();
        ClientSettings s = BusySettings();
        EXPECT_FALSE(adapter.Load(s)) << "case " << i;
        EXPECT_EQ(s, BusySettings()) << "case " << i;
        EXPECT_EQ(lines.Take().size(), cases[i].logged ? 1u : 0u) << "case " << i;
        EXPECT_TRUE(adapter.TakeUnreadableCopy().empty()) << "case " << i;
    }
    // A link to a good file is an ordinary setup and loads.
    std::filesystem::remove_all(path);
    TempFolder::Write(folder / "real.json", std::vector<uint8_t>(whole.begin(), whole.end()));
    std::filesystem::create_symlink(folder / "real.json", path);
    ClientSettings s;
    ASSERT_TRUE(adapter.Load(s));
    EXPECT_EQ(s, BusySettings());
    EXPECT_TRUE(lines.Take().empty());
}

// Links in the file's place that lead round in a loop name no file: the
// load says so, the game keeps the settings it was given, and the saves say,
// once, that the settings could not be saved.
TEST(SettingsFile, ALoopOfLinksIsNamedAndItsSavesSayTheSettingsWereNotSaved) {
    TempFolder folder;
    const auto path = folder / "settings.json";
    std::filesystem::create_symlink(folder / "other.json", path);
    std::filesystem::create_symlink(path, folder / "other.json");
    zm_test::FileLogLines lines;
    JsonSettingsAdapter adapter(path);
    ClientSettings s = BusySettings();
    EXPECT_FALSE(adapter.Load(s));
    EXPECT_EQ(s, BusySettings());
    EXPECT_EQ(lines.Take(), (std::vector<std::string>{"FILES: cannot read " + path.string() +
                                                      ": the links in its place lead round in a loop"}));
    EXPECT_FALSE(adapter.Save(s));
    EXPECT_FALSE(adapter.Save(s));
    const std::vector<std::string> saved = lines.Take();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].rfind("FILES: the settings could not be saved to " + path.string() +
                                 ": the links in the target's place lead nowhere",
                             0),
              0u)
        << saved[0];
    EXPECT_TRUE(std::filesystem::is_symlink(path)) << "the player's links stay";
}

// A settings file the player keeps elsewhere through a symbolic link (a
// folder of dotfiles, say) stays linked: a save replaces, whole, the file the
// link leads to, and leaves no temporary file behind on either side.
TEST(SettingsFile, ASaveThroughALinkReplacesTheFileItLeadsTo) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name in the folder, what it points to
        std::string file;  // where the settings end up, relative to the folder
    } cases[] = {
        {"a relative link", {{"settings.json", "kept/settings.json"}}, "kept/settings.json"},
        {"a chain of links", {{"settings.json", "middle.json"}, {"middle.json", "<folder>/kept/real.json"}},
         "kept/real.json"},
        {"a link to a file not made yet", {{"settings.json", "kept/new.json"}}, "kept/new.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        std::filesystem::create_directories(folder / "kept");
        for (const auto& [name, to] : c.links) {
            std::string target = to;
            if (target.starts_with("<folder>")) target = folder.path().string() + target.substr(8);
            std::filesystem::create_symlink(target, folder / name);
        }
        const std::filesystem::path file = folder / c.file;
        if (c.file != "kept/new.json") {
            const std::string old = FormatSettingsText(ClientSettings{});
            TempFolder::Write(file, std::vector<uint8_t>(old.begin(), old.end()));
        }
        JsonSettingsAdapter adapter(folder / "settings.json");
        ASSERT_TRUE(adapter.Save(BusySettings()));
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "settings.json")) << "the player's link was replaced";
        EXPECT_EQ(std::filesystem::read_symlink(folder / "settings.json").string(), c.links.front().second);
        EXPECT_EQ(zm_test::ReadText(file), FormatSettingsText(BusySettings()));
        ClientSettings loaded;
        ASSERT_TRUE(adapter.Load(loaded));
        EXPECT_EQ(loaded, BusySettings());
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        }
    }
}

// What the client loads into: the game's own values, with the default key
// bindings and the first window's size, where a record's own are 0.
ClientSettings GameDefaults() {
    ClientSettings s;
    s.key_bindings.codes = {81, 68, 32, 258, 256, 292, 1000, 1001, 340, 263, 262};
    s.window_width = 1280;
    s.window_height = 720;
    return s;
}

// A file that does not read whole keeps every setting that reads, and every
// other one as the client gave it (the CRT effect, the language and the
// window mode too, which a whole file leaving them out would set); it is
// kept beside as it was before any save replaces it, and is named once in
// the log and once to the settings page.
TEST(SettingsFile, ADamagedFileKeepsWhatReadsAndIsKeptAside) {
    const std::string whole = FormatSettingsText(BusySettings());
    const std::string cut = whole.substr(0, whole.find("\"window_mode\""));
    std::string noise(4096, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::string wrongType = whole;
    wrongType.replace(wrongType.find("\"mouse_sensitivity\": 1250.5"), std::string("\"mouse_sensitivity\": 1250.5").size(),
                      "\"mouse_sensitivity\": \"8\"");
    std::string huge(infra::adapters::kMaxSettingsFileBytes + 1, ' ');
    huge.replace(0, whole.size(), whole);

    // What the members before the cut give over the game's values, the
    // three keys a whole file may leave out written as the game has them.
    const ClientSettings given = GameDefaults();
    ClientSettings cutExpected = given;
    ASSERT_TRUE(ParseSettingsText(cut.substr(0, cut.rfind(',')) +
                                      ",\n\"crt_enabled\": true, \"language\": \"en\", \"window_mode\": 1\n}",
                                  cutExpected));
    ClientSettings wrongTypeExpected = BusySettings();
    wrongTypeExpected.mouse_sensitivity = given.mouse_sensitivity;
    const ClientSettings noiseExpected = given;
    // Buttons the pad does not have: each action keeps what it was given.
    std::string noSuchButton = whole;
    noSuchButton.replace(noSuchButton.find("\"gamepad_binding_3\": 4"), std::string("\"gamepad_binding_3\": 4").size(),
                         "\"gamepad_binding_3\": 17");
    noSuchButton.replace(noSuchButton.find("\"gamepad_binding_5\": 6"), std::string("\"gamepad_binding_5\": 6").size(),
                         "\"gamepad_binding_5\": -1");
    ClientSettings noSuchButtonExpected = BusySettings();
    noSuchButtonExpected.gamepad.bindings[3] = given.gamepad.bindings[3];
    noSuchButtonExpected.gamepad.bindings[5] = given.gamepad.bindings[5];
    // Values outside what their settings allow, and a fraction in a whole number.
    std::string outOfRange = whole;
    for (const auto& [from, to] : {std::pair{"\"light_shadow_quality\": 0", "\"light_shadow_quality\": 7"},
                                   std::pair{"\"render_scale_percent\": 67", "\"render_scale_percent\": 10"},
                                   std::pair{"\"replay_keep\": 50", "\"replay_keep\": 0"},
                                   std::pair{"\"fps_limit\": 144", "\"fps_limit\": 120.5"}}) {
        outOfRange.replace(outOfRange.find(from), std::string(from).size(), to);
    }
    ClientSettings outOfRangeExpected = BusySettings();
    outOfRangeExpected.light_shadow_quality = 3;
    outOfRangeExpected.render_scale_percent = 50;
    outOfRangeExpected.replay_keep = 1;
    outOfRangeExpected.fps_limit = 120;
    // The line feed after "bloom_enabled" with its top bit set.
    std::string flippedLineEnd = whole;
    flippedLineEnd[whole.find('\n', whole.find("\"bloom_enabled\""))] ^= 0x80;

    const struct {
        const char* what;
        std::string bytes;
        bool loads;
        ClientSettings expected;
        std::string reason;
    } cases[] = {
        {"cut in the middle", cut, true, cutExpected,
         "a member's name cannot be read at byte " + std::to_string(cut.size()) +
             "; the 28 settings that read are kept; \"window_mode\", \"window_mode_explicit\", \"graphics_backend\", "},
        {"random bytes", noise, true, noiseExpected,
         "it does not start with an object at byte 0; none of its settings reads, so every setting is its default"},
        {"a number written as text", wrongType, true, wrongTypeExpected,
         "the value of \"mouse_sensitivity\" cannot be read at byte " +
             std::to_string(wrongType.find("\"8\"")) +
             "; the 71 settings that read are kept; \"mouse_sensitivity\" returns to its default; "},
        {"a damaged line feed", flippedLineEnd, true, BusySettings(), "; every setting in it reads and is kept;"},
        {"a button the pad does not have", noSuchButton, true, noSuchButtonExpected,
         "the value of \"gamepad_binding_3\" is none its setting allows at byte " +
             std::to_string(noSuchButton.find("17")) +
             "; the 70 settings that read are kept; \"gamepad_binding_3\" and \"gamepad_binding_5\" return to their defaults; "},
        {"values put back within their settings", outOfRange, true, outOfRangeExpected,
         "the value of \"light_shadow_quality\" is none its setting allows at byte " +
             std::to_string(outOfRange.find("\"light_shadow_quality\": 7") + std::string("\"light_shadow_quality\": ").size()) +
             "; \"light_shadow_quality\", \"render_scale_percent\", \"fps_limit\" and \"replay_keep\" are put back "
             "within what they allow; a copy is kept as "},
        {"over the size cap", huge, false, given, "larger than the largest file read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const auto path = folder / "settings.json";
        TempFolder::Write(path, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        zm_test::FileLogLines lines;
        JsonSettingsAdapter adapter(path);

        // The entry point and the controller both load at start.
        for (int load = 0; load < 2; ++load) {
            ClientSettings s = given;
            EXPECT_EQ(adapter.Load(s), c.loads);
            EXPECT_EQ(s, c.expected) << FormatSettingsText(s);
        }
        const std::string copy = adapter.TakeUnreadableCopy();
        EXPECT_TRUE(adapter.TakeUnreadableCopy().empty()) << "told once";
        EXPECT_TRUE(std::regex_match(copy, std::regex(R"(settings\.json\.unreadable-[0-9]{8}-[0-9]{6})"))) << copy;
        const std::vector<std::string> logged = lines.Take();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].rfind("FILES: cannot read " + path.string() + ": ", 0), 0u) << logged[0];
        EXPECT_NE(logged[0].find(c.reason), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find(copy), std::string::npos) << logged[0];

        // The save the client makes when it quits replaces the file with
        // what was read, never the copy.
        ClientSettings loaded = given;
        adapter.Load(loaded);
        ASSERT_TRUE(adapter.Save(loaded));
        const std::string kept = zm_test::ReadText(folder / copy);
        EXPECT_TRUE(kept == c.bytes) << "the copy differs from the damaged file";
        ClientSettings again;
        ASSERT_TRUE(adapter.Load(again));
        EXPECT_EQ(again, c.expected);
        EXPECT_TRUE(lines.Take().empty());
    }
}

// A value the game itself refuses after the load (a frame-rate limit the
// display does not offer) is named as the file's own refusals are: with a
// copy of the file as it was read, kept once.
TEST(SettingsFile, ASettingTheGameRefusesIsNamedWithACopyOfTheFile) {
    TempFolder folder;
    const auto path = folder / "settings.json";
    ClientSettings stored = BusySettings();
    stored.fps_limit = 75;
    const std::string text = FormatSettingsText(stored);
    TempFolder::Write(path, std::vector<uint8_t>(text.begin(), text.end()));
    zm_test::FileLogLines lines;
    JsonSettingsAdapter adapter(path);
    ClientSettings s = GameDefaults();
    ASSERT_TRUE(adapter.Load(s));
    EXPECT_TRUE(lines.Take().empty()) << "the file reads whole";
    adapter.ReportSettingNotAllowed("fps_limit");
    const std::string copy = adapter.TakeUnreadableCopy();
    ASSERT_TRUE(std::regex_match(copy, std::regex(R"(settings\.json\.unreadable-[0-9]{8}-[0-9]{6})"))) << copy;
    EXPECT_EQ(zm_test::ReadText(folder / copy), text);
    const std::vector<std::string> logged = lines.Take();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("the value of \"fps_limit\" is none the game allows here; \"fps_limit\" returns to its "
                             "default; a copy is kept as " + copy),
              std::string::npos)
        << logged[0];
}

// The member on each line of `text`, by line.
std::vector<std::string> SettingsLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0;;) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        if (end == std::string::npos) return lines;
        at = end + 1;
    }
}

// The lines of the file written after recovering `damaged` over the game's
// values that differ from the lines of the whole file.
std::vector<size_t> LinesLost(const std::vector<std::string>& whole, const std::string& damaged) {
    ClientSettings s = GameDefaults();
    infra::adapters::RecoverSettingsText(damaged, s);
    const std::vector<std::string> after = SettingsLines(FormatSettingsText(s));
    std::vector<size_t> lost;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i >= after.size() || whole[i] != after[i]) lost.push_back(i);
    }
    return lost;
}

// One damaged byte in a file the writer made costs at most the member on
// whose line it falls: reading goes on at the next member's line.
TEST(SettingsFile, ADamagedByteCostsAtMostTheMemberItFallsIn) {
    const std::string whole = FormatSettingsText(BusySettings());
    const std::vector<std::string> layout = SettingsLines(whole);
    const auto line = [&](std::string_view key) {
        const std::string quoted = std::string(1, '"').append(key).append(1, '"');
        for (size_t i = 0; i < layout.size(); ++i) {
            if (layout[i].find(quoted) != std::string::npos) return i;
        }
        ADD_FAILURE() << key;
        return size_t{0};
    };
    const struct {
        const char* what;
        std::string anchor;  // the damaged byte is the anchor's last
        uint8_t flip;
        std::vector<size_t> lost;
    } cases[] = {
        {"a line feed", "\"bloom_enabled\": false,\n", 0x80, {}},
        {"a line feed into a letter", "\"show_fps\": false,\n", 0x40, {}},
        {"a carriage return in place of a line feed", "\"show_fps\": false,\n", 0x07, {}},
        {"the opening brace", "{", 0x20, {}},
        {"the closing brace", "\n}", 0x04, {}},
        {"a name into an unknown name", "\"key_move_l", 0x01, {line("key_move_left")}},
        {"a name's quote", "  \"master_volume\"", 0x01, {line("master_volume")}},
        {"a name's first quote", "  \"", 0x01, {line("gamepad_enabled")}},
        {"an indent into a quote", "\n ", 0x02, {line("gamepad_enabled")}},
        {"a colon", "\"replay_keep\":", 0x01, {line("replay_keep")}},
        {"a comma", "\"fps_limit\": 144,", 0x01, {line("fps_limit")}},
        {"a comma into a form feed", "\"fps_limit\": 144,", 0x20, {}},
        {"a digit into a letter", "\"fps_limit\": 14", 0x40, {line("fps_limit")}},
        {"a digit into another", "\"replay_keep\": 5", 0x01, {line("replay_keep")}},
        {"a word", "\"show_debug_ui\": tr", 0x20, {line("show_debug_ui")}},
        {"a letter into a bracket", "\"show_fps\": fal", 0x08, {line("show_fps")}},
        {"a text's closing quote", "raw\"", 0x01, {line("nickname")}},
        {"a list's bracket", "\"favorite_maps\": [", 0x01, {line("favorite_maps")}},
        {"the last member's value", "\"last_emote\": 1", 0x10, {line("last_emote")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t at = whole.find(c.anchor);
        ASSERT_NE(at, std::string::npos);
        std::string damaged = whole;
        damaged[at + c.anchor.size() - 1] = static_cast<char>(damaged[at + c.anchor.size() - 1] ^ c.flip);
        EXPECT_EQ(LinesLost(layout, damaged), c.lost);
    }

    // Every byte, with a bit flipped that turns a digit into another, a
    // letter into a bracket, a space into a control byte and any byte into
    // one past ASCII: the line it lands on is the most it costs.
    // "window_mode_explicit" is part of the window mode on the line above,
    // and a name turned into another key's ("gamepad_binding_1" into
    // "gamepad_binding_0") sets that key instead.
    const size_t explicitLine = line("window_mode_explicit");
    size_t lineOf = 0;
    size_t lineBegin = 0;
    for (size_t at = 0; at < whole.size(); ++at) {
        for (const int bit : {0, 3, 5, 7}) {
            std::string damaged = whole;
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
            std::string damagedLine = layout[lineOf];
            if (at - lineBegin < damagedLine.size()) damagedLine[at - lineBegin] = damaged[at];
            const size_t open = damagedLine.find('"');
            const size_t close = damagedLine.find('"', open + 1);
            const std::string name = close == std::string::npos ? "" : damagedLine.substr(open, close - open + 1);
            for (const size_t lost : LinesLost(layout, damaged)) {
                if (lost == lineOf || (lineOf == explicitLine && lost == explicitLine - 1)) continue;
                if (!name.empty() && layout[lost].find(name + ":") != std::string::npos) continue;
                ADD_FAILURE() << "bit " << bit << " of byte " << at << " on line " << lineOf << " costs line " << lost
                              << ": " << layout[lost];
            }
        }
        if (whole[at] == '\n') {
            ++lineOf;
            lineBegin = at + 1;
        }
    }
}

// A player's file: every setting away from the game's values, the texts as
// a player types them.
ClientSettings PlayerSettings() {
    ClientSettings s = BusySettings();
    s.nickname = "Sw\xc3\xa9" "eper";
    return s;
}

// Loads `bytes` as the client does and saves what it read, as it does when
// it quits: the settings read, the line logged and the file written.
struct LoadAndSave {
    ClientSettings read;
    std::vector<std::string> logged;
    std::string copy;
    std::string rewritten;
};

LoadAndSave LoadDamaged(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    TempFolder::Write(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    zm_test::FileLogLines lines;
    JsonSettingsAdapter adapter(path);
    LoadAndSave out;
    out.read = GameDefaults();
    adapter.Load(out.read);
    out.logged = lines.Take();
    out.copy = adapter.TakeUnreadableCopy();
    if (!out.copy.empty()) std::filesystem::remove(path.parent_path() / out.copy);
    EXPECT_TRUE(adapter.Save(out.read));
    out.rewritten = zm_test::ReadText(path);
    return out;
}

// Each flip's line names what was lost.
TEST(SettingsFile, ADamagedNameOrTextIsNamedWithItsReason) {
    const std::string whole = FormatSettingsText(PlayerSettings());
    const ClientSettings given = GameDefaults();
    using Get = std::function<bool(const ClientSettings&)>;
    const struct {
        const char* what;
        std::string anchor;  // the damaged byte is the anchor's last
        uint8_t flip;
        std::string reason;  // empty: nothing is said and every setting is kept
        Get lost;             // the setting back at the game's value
    } cases[] = {
        {"a name out of UTF-8", "\"mast", 0x80, "a member's name is not UTF-8 text",
         [&](const ClientSettings& s) { return s.master_volume == given.master_volume; }},
        {"a name into an unknown one", "\"mast", 0x01,
         "\"master_volume\" is missing beside a name this version does not know",
         [&](const ClientSettings& s) { return s.master_volume == given.master_volume; }},
        {"a name into another known one", "\"gamepad_binding_1", 0x01,
         "\"gamepad_binding_1\" is missing beside a name given twice",
         [&](const ClientSettings& s) { return s.gamepad.bindings[1] == given.gamepad.bindings[1]; }},
        {"a free text out of UTF-8", "\"Sw\xc3\xa9" "e", 0x80, "the value of \"nickname\" is not UTF-8 text",
         [&](const ClientSettings& s) { return s.nickname == given.nickname; }},
        {"a favourite map out of UTF-8", "maps/a", 0x80, "the value of \"favorite_maps\" is not UTF-8 text",
         [&](const ClientSettings& s) { return s.favorite_maps.empty(); }},
        {"a language into another code", "\"pt-br", 0x01, "the value of \"language\" cannot be read",
         [&](const ClientSettings& s) { return s.language == given.language; }},
        {"an account id into no id", "\"0123a", 0x01, "the value of \"preferences_owner\" cannot be read",
         [&](const ClientSettings& s) { return s.preferences_owner.empty(); }},
        {"a graphics API into no name", "\"vulk", 0x01, "the value of \"graphics_backend\" cannot be read",
         [&](const ClientSettings& s) { return s.graphics_backend == given.graphics_backend; }},
        {"a matchmaking mode into no mode id", "\"ranked_", 0x01,
         "the value of \"last_matchmaking_mode\" cannot be read",
         [&](const ClientSettings& s) { return s.last_matchmaking_mode == given.last_matchmaking_mode; }},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t at = whole.find(c.anchor);
        ASSERT_NE(at, std::string::npos);
        std::string damaged = whole;
        damaged[at + c.anchor.size() - 1] = static_cast<char>(damaged[at + c.anchor.size() - 1] ^ c.flip);
        const LoadAndSave got = LoadDamaged(folder / c.what / "settings.json", damaged);
        EXPECT_TRUE(c.lost(got.read)) << FormatSettingsText(got.read);
        EXPECT_FALSE(got.copy.empty());
        ASSERT_EQ(got.logged.size(), 1u);
        EXPECT_NE(got.logged[0].find(c.reason), std::string::npos) << got.logged[0];
    }

    // A later version's setting beside every one of this version's is no damage.
    const std::string later = "{\n  \"later_setting\": \"x\"," + whole.substr(1);
    const LoadAndSave got = LoadDamaged(folder / "later" / "settings.json", later);
    EXPECT_TRUE(got.logged.empty()) << got.logged.front();
    EXPECT_TRUE(got.copy.empty());
    EXPECT_EQ(got.read, PlayerSettings());
}

// The sweep a player's damaged disk makes: one bit of each byte flipped,
// within ASCII and out of it. A flip that costs a setting is said, with a
// copy kept; whatever is read is written back as UTF-8 JSON that reads
// whole. A digit of a value flipped into another digit is another value
// that no reader can tell from the player's, so only it may pass unsaid.
TEST(SettingsFile, EveryFlippedByteThatLosesASettingIsSaidAndTheSaveIsUtf8Json) {
    const std::string whole = FormatSettingsText(PlayerSettings());
    const std::vector<std::string> wholeLines = SettingsLines(whole);
    const std::vector<std::string> givenLines = SettingsLines(FormatSettingsText(GameDefaults()));
    ASSERT_EQ(wholeLines.size(), givenLines.size());
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    TempFolder folder;
    size_t lineOf = 0;
    size_t lineBegin = 0;
    for (size_t at = 0; at < whole.size(); ++at) {
        for (const uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}}) {
            std::string damaged = whole;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            // A folder of its own: the log says a file's same reason once.
            const std::filesystem::path own = folder / (std::to_string(at) + "-" + std::to_string(flip));
            const LoadAndSave got = LoadDamaged(own / "settings.json", damaged);
            const std::vector<std::string> readLines = SettingsLines(FormatSettingsText(got.read));
            std::vector<std::string> lost;
            for (size_t i = 0; i < wholeLines.size(); ++i) {
                if (readLines[i] != wholeLines[i] && readLines[i] == givenLines[i]) lost.push_back(wholeLines[i]);
            }
            const size_t valueStart = wholeLines[lineOf].find("\": ");
            const bool digitOfAValue = valueStart != std::string::npos && at - lineBegin > valueStart &&
                                       isDigit(whole[at]) && isDigit(damaged[at]);
            if (!lost.empty() && !digitOfAValue) {
                EXPECT_EQ(got.logged.size(), 1u) << "flip " << int{flip} << " of byte " << at << " loses " << lost[0];
                EXPECT_FALSE(got.copy.empty()) << "flip " << int{flip} << " of byte " << at;
                // Past the fault, which may name a setting too, the line
                // names each setting that went back to the game's value.
                const std::string line = got.logged.empty() ? "" : got.logged[0];
                const size_t kept = line.find(" kept; ");
                for (const std::string& setting : lost) {
                    const std::string key = setting.substr(setting.find('"'), setting.find("\":") - setting.find('"') + 1);
                    EXPECT_TRUE(kept != std::string::npos && line.find(key, kept) != std::string::npos)
                        << "flip " << int{flip} << " of byte " << at << " does not name " << key << ": " << line;
                }
            }
            EXPECT_TRUE(application::ForEachCodePoint(got.rewritten, [](uint32_t) { return true; }))
                << "flip " << int{flip} << " of byte " << at;
            EXPECT_FALSE(nlohmann::json::parse(got.rewritten, nullptr, false).is_discarded())
                << "flip " << int{flip} << " of byte " << at;
            ClientSettings back;
            EXPECT_TRUE(ParseSettingsText(got.rewritten, back) && back == got.read) << "flip " << int{flip} << " of byte " << at;
        }
        if (whole[at] == '\n') {
            ++lineOf;
            lineBegin = at + 1;
        }
    }
}

// A member spread over lines, as a later version or a hand may write a key
// binding, damaged inside costs only itself: the members after it read, and
// the names inside it are not taken for the file's own.
TEST(SettingsFile, ADamagedMemberOverSeveralLinesCostsOnlyItself) {
    const std::string spread[] = {
        "  \"bindings\": {\n    \"key_fire\": 8,\n    \"key_hook\": 9x\n  },\n",  // a value inside
        "  \"bindings\": {\n    \"key_fire\": 8,\n    \"key_hook\": 9\n  ;,\n",  // its closing brace
        "  \"bindings\": ;\n    \"key_fire\": 8,\n    \"key_hook\": 9\n  },\n",  // its opening brace
        "  \"bindings\": [\n    [\"key_fire\", 8],\n    [\"key_hook\"; 9]\n  ],\n",
        " \"\"bindings\": {\n    \"key_fire\": 8,\n    \"key_hook\": 9\n  },\n",  // its indent
    };
    for (const std::string& member : spread) {
        SCOPED_TRACE(member);
        const std::string text = "{\n  \"window_width\": 640,\n" + member +
                                 "  \"key_jump\": 40,\n  \"nickname\": \"after\"\n}\n";
        ClientSettings s;
        EXPECT_FALSE(infra::adapters::RecoverSettingsText(text, s).problem.empty());
        EXPECT_EQ(s.window_width, 640);
        EXPECT_EQ(s.key_bindings.codes[2], 40);
        EXPECT_EQ(s.key_bindings.codes[6], ClientSettings{}.key_bindings.codes[6]);
        EXPECT_EQ(s.key_bindings.codes[7], ClientSettings{}.key_bindings.codes[7]);
        EXPECT_EQ(s.nickname, "after");
    }
}

// A settings file this user cannot open (its mode, or another user's file)
// gives nothing, is said once with the reason and is left exactly as it
// is; a save, which the client makes only for a setting the player
// changed, first moves it aside whole and then writes the new file.
TEST(SettingsFile, AFileThatCannotBeOpenedIsLeftAsItIsUntilASaveMovesItAside) {
    constexpr uid_t kPlayer = 65534;
    const bool root = ::geteuid() == 0;
    const uid_t player = root ? kPlayer : ::geteuid();
    const struct {
        const char* what;
        uid_t owner;  // as root only; otherwise the file is the player's
        const char* reason;
    } cases[] = {
        {"mode 000", kPlayer, "its permissions do not let its owner read it"},
        {"another user's", 0, "it belongs to another user, and this one may not open it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!root && c.owner == 0) continue;  // needs a second user
        TempFolder folder;
        const auto path = folder / "settings.json";
        const std::string mine = FormatSettingsText(BusySettings());
        TempFolder::Write(path, std::vector<uint8_t>(mine.begin(), mine.end()));
        if (root) {
            ASSERT_EQ(::chown(folder.path().c_str(), player, player), 0);
            ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner), 0);
        }
        ASSERT_EQ(::chmod(path.c_str(), c.owner == 0 ? 0600 : 0), 0);

        zm_test::FileLogLines lines;
        std::string copy;
        {
            const zm_test::ActingAs acting(player);
            JsonSettingsAdapter adapter(path);
            for (int load = 0; load < 2; ++load) {
                ClientSettings s;
                EXPECT_FALSE(adapter.Load(s));
                EXPECT_EQ(s, ClientSettings{});
                EXPECT_TRUE(adapter.HoldsUnopenedFile());
            }
            const std::vector<std::string> logged = lines.Take();
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_EQ(logged[0], "FILES: cannot read " + path.string() + ": " + c.reason +
                                     "; the game runs on the default settings and leaves the file as it is");
            EXPECT_TRUE(adapter.TakeUnreadableCopy().empty()) << "nothing was moved yet";

            ClientSettings changed;
            changed.nickname = "changed";
            ASSERT_TRUE(adapter.Save(changed));
            EXPECT_FALSE(adapter.HoldsUnopenedFile());
            copy = adapter.TakeUnreadableCopy();
            EXPECT_TRUE(std::regex_match(copy, std::regex(R"(settings\.json\.unreadable-[0-9]{8}-[0-9]{6})"))) << copy;
            ClientSettings again;
            ASSERT_TRUE(adapter.Load(again));
            EXPECT_EQ(again, changed);
        }
        // The player's own file, whole and untouched beside the new one.
        EXPECT_EQ(zm_test::ReadText(folder / copy), mine);
        EXPECT_EQ(std::filesystem::status(folder / copy).permissions() & std::filesystem::perms::all,
                  c.owner == 0 ? std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
                               : std::filesystem::perms::none);
        const std::vector<std::string> logged = lines.Take();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find("moved to " + copy), std::string::npos) << logged[0];
    }
}

// A child saves two different records in turn as fast as it can and is
// killed at an arbitrary moment; the file must hold one of them whole.
TEST(SettingsFile, KilledSaveLeavesTheOldOrTheNewFile) {
    TempFolder folder;
    const auto path = folder / "settings.json";
    ClientSettings first = BusySettings();
    ClientSettings second;
    second.favorite_maps.assign(128, std::string(300, 'z'));  // a longer file, written in more pieces
    second.nickname = "second";
    ASSERT_TRUE(JsonSettingsAdapter(path).Save(first));

    for (int round = 0; round < 12; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            JsonSettingsAdapter writer(path);
            for (long i = 0;; ++i) {
                writer.Save(i % 2 ? first : second);
                if (i == round) {
                    const char go = 1;
                    (void)!::write(ready[1], &go, 1);
                }
            }
        }
        ::close(ready[1]);
        char go = 0;
        ASSERT_EQ(::read(ready[0], &go, 1), 1);
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        ClientSettings loaded;
        ASSERT_TRUE(JsonSettingsAdapter(path).Load(loaded)) << "round " << round;
        EXPECT_TRUE(loaded == first || loaded == second) << "round " << round;
    }
}

}  // namespace
