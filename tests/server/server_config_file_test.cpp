/*
 * Exercises saving and loading of the server configuration on real files, with a fresh temporary
 * directory for each test. Saving creates the parent folder and completes the map name; loading
 * parses the file into a caller's record, then normalises and bounds the result. Failures come
 * back as false, and for loading also as a message in the error string.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/server_config.h"
#include "tests/server/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using app::server_internal::LoadServerConfig;
using app::server_internal::SaveServerConfig;
using app::server_internal::ServerConfig;

// Binary mode keeps line endings as stored. A file that cannot be opened yields an empty string.
std::string ReadConfigFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ServerConfigFile, DefaultsRoundTripThroughANewFolder) {
    zm_test::TempDir dir;
    const fs::path path = dir.path() / "nested" / "server_config.json";
    ASSERT_TRUE(SaveServerConfig(path, ServerConfig{}));
    ServerConfig read;
    // Differs from the default 1234, so the port check below can pass only if the load really
    // overwrote the field.
    read.port = 1;
    std::string error;
    ASSERT_TRUE(LoadServerConfig(path, read, error)) << error;
    EXPECT_EQ(read.port, 1234);
    EXPECT_EQ(read.map, "maps/ziv5.zmmap");
    EXPECT_EQ(read.server_name, "Zelmoran Server");
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
        EXPECT_EQ(entry.path().filename(), "server_config.json") << "no temporary file is left behind";
    }
}

TEST(ServerConfigFile, SavingReplacesTheFileWholeAndNormalisesTheMap) {
    zm_test::TempDir dir;
    const fs::path path = dir.path() / "server_config.json";
    // The temporary stream is closed at the end of this statement, so the old content is on disk
    // before the save. It begins with spaces, so text appended to it would fail the check on the
    // first character.
    std::ofstream(path) << std::string(4096, ' ') << "{}";
    ServerConfig config;
    config.map = "maps\\arena";
    config.server_name = "Short";
    ASSERT_TRUE(SaveServerConfig(path, config));
    const std::string text = ReadConfigFile(path);
    EXPECT_EQ(text.front(), '{');
    EXPECT_NE(text.find("\"map\": \"maps\\\\arena.zmmap\""), std::string::npos) << text;
}

TEST(ServerConfigFile, LoadingNormalisesAndClamps) {
    zm_test::TempDir dir;
    const fs::path path = dir.path() / "c.json";
    std::ofstream(path) << "{\"map\": \"maps/sub\\\\duel\", \"max_players\": 40}";
    ServerConfig config;
    config.replay_buffer_seconds = 5000;  // the caller's own value is bounded too
    config.telemetry_broadcast_interval = 0.0f;
    std::string error;
    ASSERT_TRUE(LoadServerConfig(path, config, error)) << error;
    EXPECT_EQ(config.map, "maps/sub\\duel.zmmap") << "a backslash is a name character here";
    // Bounds apply to the finished record, wherever a value came from: 40 from the file becomes
    // 16, while 5000 and 0 set by the caller become 300 and 0.05.
    EXPECT_EQ(config.max_players, 16);
    EXPECT_EQ(config.replay_buffer_seconds, 300);
    EXPECT_EQ(config.telemetry_broadcast_interval, 0.05f);

    std::ofstream(path, std::ios::trunc) << "{\"map\": \"maps/x.svg\"}";
    ASSERT_TRUE(LoadServerConfig(path, config, error));
    // An extension already present is kept; .zmmap is added to names without one.
    EXPECT_EQ(config.map, "maps/x.svg");
}

TEST(ServerConfigFile, ReportsAMissingOrUnreadableFile) {
    zm_test::TempDir dir;
    ServerConfig config;
    std::string error;
    EXPECT_FALSE(LoadServerConfig(dir.path() / "absent.json", config, error));
    EXPECT_EQ(error, "Cannot open server config.");
    // Cleared so that the second check cannot pass on the message left by the first call.
    error.clear();
    EXPECT_FALSE(LoadServerConfig(dir.path(), config, error)) << "a folder is no configuration";
    EXPECT_EQ(error, "Cannot open server config.");
}

TEST(ServerConfigFile, AFailedSaveKeepsTheOldFile) {
    zm_test::TempDir dir;
    // A regular file stands where the save needs a folder, so the path cannot be created.
    const fs::path blocker = dir.path() / "file";
    std::ofstream(blocker) << "x";
    EXPECT_FALSE(SaveServerConfig(blocker / "server_config.json", ServerConfig{}));
    EXPECT_EQ(ReadConfigFile(blocker), "x");
}

}  // namespace
