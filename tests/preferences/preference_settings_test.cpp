/*
 * Checks the way from a settings record to a preference map and back. ExtractPreferences cleans
 * the values and leaves out what is not synchronised; ApplyPreferences takes a map that may hold
 * anything and lets only usable values into the record. Going out and back must therefore give the
 * same map, which the last test shows.
 */
#include <gtest/gtest.h>

#include <string>

#include "application/client/settings/preferences.h"
#include "infra/adapters/accounts/preference_documents.h"

namespace {

using application::client::ApplyPreferences;
using application::client::ClientSettings;
using application::client::ExtractPreferences;
using application::client::PreferenceMap;

TEST(PreferenceDocument, DefaultRecordGivesTheFiftyThreeKeys) {
    const PreferenceMap map = ExtractPreferences(ClientSettings{});
    EXPECT_EQ(map.size(), 53u);
    // A sample over the three value types. The deadzone equals the double 0.18 only because
    // extraction rounds: the float nearest to 0.18, widened as it is, would differ from it.
    const PreferenceMap expected{
        {"mouse_sensitivity", 8.0},  {"master_volume", 0.5}, {"gamepad_move_deadzone", 0.18},
        {"key_fire", 1000.0},        {"skin_aura", -1.0},    {"language", std::string("en")},
        {"gamepad_binding_0", 16.0}, {"show_fps", true},     {"text_sharpness", 0.6},
    };
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(map.contains(key)) << key;
        EXPECT_EQ(map.at(key), value) << key;
    }
    // Neither key belongs to the preferences. The test for applying shows the other direction,
    // where both are ignored.
    EXPECT_FALSE(map.contains("nickname"));
    EXPECT_FALSE(map.contains("profile_frame"));
    EXPECT_TRUE(infra::adapters::accounts::ValidPreferences(map));
}

TEST(PreferenceDocument, ExtractNormalisesAndSanitises) {
    ClientSettings settings;
    settings.language = "it";
    // Six significant digits remain, so 1.23456789 leaves as 1.23457.
    settings.mouse_sensitivity = 1.23456789f;
    settings.gamepad.move_deadzone = 7.0f;  // out of range: the sanitiser keeps it at most 0.5
    // Unlike the deadzone, which is cut to its limit, an unusable choice falls back: binding 99
    // and character 16 become 0.
    settings.gamepad.bindings[3] = 99;
    settings.skin_character = 16;
    // 0x1000000 is 16777216, one above the highest accepted colour value 16777215, so the result
    // is -1, the value of a default record.
    settings.skin_aura = 0x1000000;
    settings.skin_robot_appearance = 1;
    // The value 2 is out of range here and becomes 0, whereas 1 is accepted, as the last case of
    // the next test shows.
    settings.skin_launcher_appearance = 2;
    const PreferenceMap map = ExtractPreferences(settings);
    EXPECT_EQ(map.at("language"), PreferenceMap::mapped_type(std::string("en")));
    EXPECT_EQ(map.at("mouse_sensitivity"), PreferenceMap::mapped_type(1.23457));
    EXPECT_EQ(map.at("gamepad_move_deadzone"), PreferenceMap::mapped_type(0.5));
    EXPECT_EQ(map.at("gamepad_binding_3"), PreferenceMap::mapped_type(0.0));
    EXPECT_EQ(map.at("skin_character"), PreferenceMap::mapped_type(0.0));
    EXPECT_EQ(map.at("skin_aura"), PreferenceMap::mapped_type(-1.0));
    EXPECT_EQ(map.at("skin_robot_appearance"), PreferenceMap::mapped_type(0.0));
    EXPECT_EQ(map.at("skin_launcher_appearance"), PreferenceMap::mapped_type(0.0));
    EXPECT_TRUE(infra::adapters::accounts::ValidPreferences(map));
}

TEST(PreferenceDocument, ApplyTakesOnlyValidValues) {
    using Value = PreferenceMap::mapped_type;
    // The check is a plain function pointer, so the lambdas in the table must not capture
    // anything.
    struct Case {
        const char* key;
        Value value;
        // What the settings must read afterwards, checked on a fresh record.
        bool (*holds)(const ClientSettings&);
    };
    const ClientSettings defaults;
    // Numbers out of range are mostly cut to the limit: a sensitivity of 5000 gives 2000 and 0.1
    // gives 0.5. A value of the wrong type is ignored, so 0.0 leaves show_fps true. A deadzone of
    // 0.9 becomes 0.5, but 1e300, which no float can hold, leaves 0.18. For key codes, 32 and 1006
    // are kept while 32.5, -1, 1007, 1500 and 2001 read as 0. The cases also fix the slots:
    // key_jump is codes[2] and key_fire is codes[6].
    const Case cases[] = {
        {"language", std::string("it"), [](const ClientSettings& s) { return s.language == "en"; }},
        {"language", std::string("pt-br"), [](const ClientSettings& s) { return s.language == "pt-br"; }},
        {"mouse_sensitivity", 5000.0, [](const ClientSettings& s) { return s.mouse_sensitivity == 2000.0f; }},
        {"mouse_sensitivity", 0.1, [](const ClientSettings& s) { return s.mouse_sensitivity == 0.5f; }},
        {"mouse_sensitivity", 1e300, [](const ClientSettings& s) { return s.mouse_sensitivity == 2000.0f; }},
        {"mouse_sensitivity", std::string("8"), [](const ClientSettings& s) { return s.mouse_sensitivity == 8.0f; }},
        {"master_volume", true, [](const ClientSettings& s) { return s.master_volume == 0.5f; }},
        {"show_fps", false, [](const ClientSettings& s) { return !s.show_fps; }},
        {"show_fps", 0.0, [](const ClientSettings& s) { return s.show_fps; }},
        {"key_jump", 32.5, [](const ClientSettings& s) { return s.key_bindings.codes[2] == 0; }},
        {"key_jump", -1.0, [](const ClientSettings& s) { return s.key_bindings.codes[2] == 0; }},
        {"key_jump", 2001.0, [](const ClientSettings& s) { return s.key_bindings.codes[2] == 0; }},
        {"key_jump", 1500.0, [](const ClientSettings& s) { return s.key_bindings.codes[2] == 0; }},
        {"key_jump", 1007.0, [](const ClientSettings& s) { return s.key_bindings.codes[2] == 0; }},
        {"key_jump", 32.0, [](const ClientSettings& s) { return s.key_bindings.codes[2] == 32; }},
        {"key_jump", 1006.0, [](const ClientSettings& s) { return s.key_bindings.codes[2] == 1006; }},
        {"key_fire", 0.0, [](const ClientSettings& s) { return s.key_bindings.codes[6] == 0; }},
        {"gamepad_move_deadzone", 0.9, [](const ClientSettings& s) { return s.gamepad.move_deadzone == 0.5f; }},
        {"gamepad_move_deadzone", 1e300, [](const ClientSettings& s) { return s.gamepad.move_deadzone == 0.18f; }},
        {"gamepad_enabled", true, [](const ClientSettings& s) { return s.gamepad.enabled; }},
        {"gamepad_binding_8", 16.0, [](const ClientSettings& s) { return s.gamepad.bindings[8] == 16; }},
        {"gamepad_binding_8", 17.0, [](const ClientSettings& s) { return s.gamepad.bindings[8] == 10; }},
        {"skin_robot_appearance", 1.0, [](const ClientSettings& s) { return s.skin_robot_appearance == 0; }},
        {"skin_robot_appearance", 7.0, [](const ClientSettings& s) { return s.skin_robot_appearance == 7; }},
        {"skin_robot_appearance", 11.0, [](const ClientSettings& s) { return s.skin_robot_appearance == 0; }},
        {"skin_aura", 16777215.0, [](const ClientSettings& s) { return s.skin_aura == 16777215; }},
        {"skin_aura", 16777216.0, [](const ClientSettings& s) { return s.skin_aura == -1; }},
        {"skin_hook", 15.0, [](const ClientSettings& s) { return s.skin_hook == 15; }},
        {"skin_hook", 16.0, [](const ClientSettings& s) { return s.skin_hook == 0; }},
        {"skin_launcher_appearance", 1.0, [](const ClientSettings& s) { return s.skin_launcher_appearance == 1; }},
    };
    for (const Case& c : cases) {
        // A fresh record for each case keeps an earlier value from satisfying a later check. The
        // printed variant index tells rows with the same key apart by value type.
        ClientSettings settings;
        ApplyPreferences(settings, {{c.key, c.value}});
        EXPECT_TRUE(c.holds(settings)) << c.key << " index " << c.value.index();
    }

    ClientSettings untouched;
    ApplyPreferences(untouched, {{"profile_frame", 3.0}, {"nickname", std::string("x")}});
    // The whole record is compared, so a stray write to any field that takes part in equality
    // would show up.
    EXPECT_EQ(untouched, defaults);
}

TEST(PreferenceDocument, ExtractThenApplyReproducesTheRecord) {
    ClientSettings source;
    source.language = "de";
    // 12.5 is exact in binary and has fewer than six digits, so the rounding on extraction does
    // not alter it.
    source.mouse_sensitivity = 12.5f;
    source.bloom_enabled = false;
    source.key_bindings.codes[0] = 65;
    source.gamepad.enabled = true;
    source.gamepad.bindings[4] = 2;
    source.skin_aura = 0x123456;
    source.skin_robot_appearance = 4;
    ClientSettings target;
    ApplyPreferences(target, ExtractPreferences(source));
    // The maps are compared instead of the records, since extraction rounds and replaces values
    // and the map is what has to survive the trip.
    EXPECT_EQ(ExtractPreferences(target), ExtractPreferences(source));
    EXPECT_EQ(target.language, "de");
    EXPECT_EQ(target.key_bindings, source.key_bindings);
    EXPECT_EQ(target.gamepad.bindings, source.gamepad.bindings);
    EXPECT_EQ(target.skin_aura, 0x123456);
}

}  // namespace
