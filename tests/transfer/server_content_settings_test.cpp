// The dedicated server checks its map content settings before it starts.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "tests/server/server_process.h"
#include "tests/server/temp_dir.h"

namespace {

// Runs the real server process once per case and expects exit code 1. The error output must equal
// the message exactly, so a further line printed before the exit fails the test too.
TEST(ServerContentSettings, InvalidSettingsStopTheStartWithAMessage) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string err;
  };
  const std::string bad_url =
      "[Server] ZELMORAN_MAP_CONTENT_URL must be an https origin ending in /api/map-content, on a public host.\n";
  // The three addresses each break one part of the rule: plain http, a trailing slash, a private
  // host. The byte 0xFF can't occur in UTF-8 text.
  const Case cases[] = {
      {{{"ZELMORAN_MAP_CONTENT_URL", "http://maps.example.org/api/map-content"}}, bad_url},
      {{{"ZELMORAN_MAP_CONTENT_URL", "https://maps.example.org/api/map-content/"}}, bad_url},
      {{{"ZELMORAN_MAP_CONTENT_URL", "https://192.168.0.10/api/map-content"}}, bad_url},
      {{{"ZELMORAN_MAP_CONTENT_DIRECTORY", "blobs-\xff"}}, "[Server] ZELMORAN_MAP_CONTENT_DIRECTORY is not UTF-8 text.\n"},
  };
  for (const Case& c : cases) {
    zm_test::TempDir dir;
    std::ofstream(dir.path() / "ok.json") << "{}";
    zm_test::ServerProcess server(dir.path(), {"ok.json"}, c.env);
    EXPECT_EQ(server.Wait(), 1) << c.err;
    EXPECT_EQ(server.Err(), c.err);
  }
}

}  // namespace
