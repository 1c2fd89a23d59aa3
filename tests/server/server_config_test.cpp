/*
 * Checks the text side of the server configuration, without touching files: parsing JSON into a
 * record, formatting a record as JSON, and completing the path of the configuration file. The
 * parser overwrites the fields whose keys it meets, leaves the others as the caller set them, and
 * reports a failure as false plus a message. Range errors are refused here, except that a too
 * large player count passes through. Formatting and parsing are also checked against each other,
 * so a change to the escapes on one side has to be matched on the other.
 */
#include "server/server_config.h"

#include <gtest/gtest.h>

namespace {

using app::server_internal::FormatServerConfigText;
using app::server_internal::ParseServerConfigText;
using app::server_internal::ResolveServerConfigPath;
using app::server_internal::ServerConfig;

// Compares field by field, so a field added to the record needs a line here or the round trip test
// will not notice its loss. The interval is compared exactly, which suits values that survive the
// trip through decimal text unchanged.
bool SameConfig(const ServerConfig& a, const ServerConfig& b) {
    return a.server_name == b.server_name && a.map == b.map && a.port == b.port && a.max_players == b.max_players &&
           a.auto_bootstrap_default_map == b.auto_bootstrap_default_map &&
           a.replay_buffer_seconds == b.replay_buffer_seconds &&
           a.telemetry_broadcast_interval == b.telemetry_broadcast_interval;
}

TEST(ServerConfigText, RefusesMalformedTextWithTheExactMessage) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The message depends on where reading stops. For 12.5 the integer reader takes 12 and the dot
    // is then found where a comma or brace belongs; 1e3 fails the same way at the e. 70000 is a
    // readable integer outside the port range, whereas 99999999999 does not fit a 32-bit int and
    // is reported as no integer at all. Unicode escapes are refused as if the string were
    // malformed, and an unknown key still needs a well-formed value.
    const Case cases[] = {
        {"", "Expected '{' at start of JSON object."},
        {"  [", "Expected '{' at start of JSON object."},
        {"{", "Unexpected end of JSON input."},
        {"{ 1: 2}", "Expected JSON string key."},
        {"{\"port\" 1}", "Expected ':' after JSON key."},
        {"{\"port\": 1,}", "Expected JSON string key."},
        {"{\"port\": 1,", "Unexpected end of JSON input."},
        {"{\"port\": 1", "Expected ',' or '}' in JSON object."},
        {"{\"port\": 1 x", "Expected ',' or '}' in JSON object."},
        {"{\"server_name\": 5}", "Expected string for 'server_name'."},
        {"{\"server_name\": \"a\\u0041\"}", "Expected string for 'server_name'."},
        {"{\"server_name\": \"open", "Expected string for 'server_name'."},
        {"{\"map\": true}", "Expected string for 'map'."},
        {"{\"port\": 70000}", "'port' must be in range 1..65535."},
        {"{\"port\": 0}", "'port' must be in range 1..65535."},
        {"{\"port\": -5}", "'port' must be in range 1..65535."},
        {"{\"port\": 99999999999}", "Expected integer for 'port'."},
        {"{\"port\": \"1234\"}", "Expected integer for 'port'."},
        {"{\"port\": 12.5}", "Expected ',' or '}' in JSON object."},
        {"{\"max_players\": 0}", "'max_players' must be >= 1."},
        {"{\"max_players\": x}", "Expected integer for 'max_players'."},
        {"{\"auto_bootstrap_default_map\": 1}", "Expected boolean for 'auto_bootstrap_default_map'."},
        {"{\"auto_bootstrap_default_map\": True}", "Expected boolean for 'auto_bootstrap_default_map'."},
        {"{\"replay_buffer_seconds\": 0}", "'replay_buffer_seconds' must be >= 1."},
        {"{\"replay_buffer_seconds\": 301}", "'replay_buffer_seconds' must be <= 300."},
        {"{\"replay_buffer_seconds\": 2147483647}", "'replay_buffer_seconds' must be <= 300."},
        {"{\"replay_buffer_seconds\": -}", "Expected integer for 'replay_buffer_seconds'."},
        {"{\"telemetry_broadcast_interval\": 0.04}", "'telemetry_broadcast_interval' must be >= 0.05."},
        {"{\"telemetry_broadcast_interval\": 1e3}", "Expected ',' or '}' in JSON object."},
        {"{\"telemetry_broadcast_interval\": \"x\"}", "Expected number for 'telemetry_broadcast_interval'."},
        {"{\"telemetry_broadcast_interval\": 1" "000000000000000000000000000000000000000000}",
         "Expected number for 'telemetry_broadcast_interval'."},
        {"{\"other\": null}", "Unsupported JSON value."},
        {"{\"other\": [1, nul]}", "Unsupported JSON value."},
        {"{\"other\": {\"a\" 1}}", "Unsupported JSON value."},
    };
    for (const Case& c : cases) {
        // A new record and message for each row, so no result carries over from the previous one.
        ServerConfig config;
        std::string error;
        EXPECT_FALSE(ParseServerConfigText(c.text, config, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(ServerConfigText, ReadsEveryKeyAndSkipsUnknownOnes) {
    ServerConfig config;
    std::string error;
    // Covers the leniencies in one text: mixed white space, a number starting with a dot, nested
    // unknown values that are skipped, and words after the closing brace that are ignored. The
    // escaped quote, slash and backslash in the name each come back as a single character.
    ASSERT_TRUE(ParseServerConfigText(
        "\n{ \"server_name\" : \"Arena \\\"x\\\" \\/ \\\\\",\t\"map\": \"maps\\\\duel\",\r\n"
        "\"port\": 4000, \"max_players\": 40, \"auto_bootstrap_default_map\": false,"
        "\"extra\": {\"a\": [1, -2.5, \"s\", true, {}], \"b\": []},"
        "\"replay_buffer_seconds\": 300, \"telemetry_broadcast_interval\": .5, \"port\": 4001 } trailing",
        config, error))
        << error;
    EXPECT_EQ(config.server_name, "Arena \"x\" / \\");
    EXPECT_EQ(config.map, "maps\\duel") << "the parser keeps the text; loading normalises it";
    EXPECT_EQ(config.port, 4001) << "a repeated key: the last one wins";
    EXPECT_EQ(config.max_players, 40) << "the parser does not clamp; loading does";
    EXPECT_FALSE(config.auto_bootstrap_default_map);
    EXPECT_EQ(config.replay_buffer_seconds, 300);
    EXPECT_FLOAT_EQ(config.telemetry_broadcast_interval, 0.5f);
}

TEST(ServerConfigText, EmptyObjectChangesNothing) {
    for (const char* text : {"{}", " {  \n } and more"}) {
        ServerConfig config;
        // A value that is not the default, so a parser that reset the record before reading would
        // be caught.
        config.port = 999;
        std::string error;
        EXPECT_TRUE(ParseServerConfigText(text, config, error)) << text;
        EXPECT_EQ(config.port, 999);
    }
}

TEST(ServerConfigText, ThresholdsAreInclusive) {
    ServerConfig config;
    std::string error;
    // Sits exactly on three limits: the lowest interval, the lowest replay length and the highest
    // port. Their neighbours 0.04, 0 and 70000 are refused in the table of malformed texts.
    ASSERT_TRUE(ParseServerConfigText(
        "{\"telemetry_broadcast_interval\": 0.05, \"replay_buffer_seconds\": 1, \"port\": 65535}", config, error))
        << error;
    EXPECT_EQ(config.telemetry_broadcast_interval, 0.05f);
    EXPECT_EQ(config.port, 65535);
}

TEST(ServerConfigText, UnknownValuesNestedBeyondTheBoundAreRefused) {
    std::string deep = "{\"x\": ";
    // Skipping nested values by unbounded recursion would need 100000 levels here and could
    // exhaust the stack; the depth bound turns such input into an ordinary error.
    for (int i = 0; i < 100000; ++i) deep += "[";
    ServerConfig config;
    std::string error;
    EXPECT_FALSE(ParseServerConfigText(deep, config, error));
    EXPECT_EQ(error, "Unsupported JSON value.");
}

TEST(ServerConfigText, DefaultRecordIsWrittenInTheFixedLayout) {
    // Pins the key order, the two-space indent, the closing newline and the short form 0.25.
    // Changing a default value in the record means changing this text too.
    EXPECT_EQ(FormatServerConfigText(ServerConfig{}),
              "{\n"
              "  \"server_name\": \"Zelmoran Server\",\n"
              "  \"map\": \"maps/ziv5.zmmap\",\n"
              "  \"port\": 1234,\n"
              "  \"max_players\": 8,\n"
              "  \"auto_bootstrap_default_map\": true,\n"
              "  \"replay_buffer_seconds\": 20,\n"
              "  \"telemetry_broadcast_interval\": 0.25\n"
              "}\n");
}

TEST(ServerConfigText, WrittenNamesReadBackEqual) {
    // Quotes, backslashes, tabs and line breaks have to be undone by the parser exactly as the
    // formatter wrote them; the accented name checks that bytes outside ASCII pass through
    // unchanged.
    for (const char* name : {"quote \" back \\ tab \t end", "feed \f raw", "line\nbreak\r", "été"}) {
        ServerConfig written;
        written.server_name = name;
        // 1.125 is exact in binary, so the equality test after reading back is not disturbed by
        // rounding.
        written.telemetry_broadcast_interval = 1.125f;
        ServerConfig read;
        std::string error;
        ASSERT_TRUE(ParseServerConfigText(FormatServerConfigText(written), read, error)) << name << ": " << error;
        EXPECT_TRUE(SameConfig(written, read)) << name;
    }
    // Strict JSON does not allow raw control characters in strings, but this parser reads them
    // back, as the form feed name in the loop above shows.
    ServerConfig feed;
    feed.server_name = "a\fb";
    EXPECT_NE(FormatServerConfigText(feed).find("a\fb"), std::string::npos) << "a form feed is written raw";
}

TEST(ServerConfigPath, CompletesTheJsonExtension) {
    // An empty path falls back to the default file name. A different extension is replaced, not
    // extended, so a.txt becomes a.json and not a.txt.json, and a folder in the path is kept.
    EXPECT_EQ(ResolveServerConfigPath(""), "server_config.json");
    EXPECT_EQ(ResolveServerConfigPath("settings"), "settings.json");
    EXPECT_EQ(ResolveServerConfigPath("a.txt"), "a.json");
    EXPECT_EQ(ResolveServerConfigPath("dir/custom.json"), "dir/custom.json");
}

}  // namespace
