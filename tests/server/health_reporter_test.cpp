/*
 * Checks the JSON health file: its exact text, when it says ready, how often it is written and
 * when writing is refused. ReadySample gives a state that counts as ready, and the tests change
 * single parts of it. Time comes in through `sample.now`, which drives the one-second limit, so
 * nothing here sleeps. Write returns whether the file was written; the tests compare that with the
 * file on disk and the logged lines.
 */
#include "application/server/legacy_health_reporter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/server/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using application::server::internal::HealthSample;
using application::server::internal::IsUdpBound;
using application::server::internal::LegacyHealthReporter;

struct LinesLogger : application::server::LoggerPort {
    // Both levels go to one list, so counting its lines covers either of them.
    void Info(std::string_view text) override { lines.emplace_back(text); }
    void Error(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

std::string ReadReportFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

HealthSample ReadySample() {
    HealthSample sample;
    sample.bound_port = 1235;
    sample.configured_port = 1235;
    // Spelt differently from current_map_path although both name the same file; the comparison
    // must see through that for the sample to be ready.
    sample.configured_map_path = "maps/./arena.zmmap";
    sample.current_map_path = "maps/arena.zmmap";
    sample.published_revision = "77:1024";
    sample.server_tick = 50;
    sample.player_count = 2;
    sample.now = 10.0;
    return sample;
}

TEST(HealthReporter, QuoteEscapesOnlyQuotesBackslashesAndControlBytes) {
    EXPECT_EQ(LegacyHealthReporter::Quote("a\"b\nc\\d\x01\x7f\xc3\xa9"), "\"a\\\"b\\u000ac\\\\d\\u0001\x7f\xc3\xa9\"");
}

TEST(HealthReporter, ReportsTheServersOwnPortAsBound) {
    EXPECT_TRUE(IsUdpBound(1235, 1235));
    EXPECT_TRUE(IsUdpBound(40000, 0)) << "a port the system chose";
    EXPECT_FALSE(IsUdpBound(0, 1234));
    EXPECT_FALSE(IsUdpBound(1234, 1235));
}

TEST(HealthReporter, WritesReadyThenUnavailableAfterTheStop) {
    zm_test::TempDir dir;
    // The health folder does not exist yet; the first write creates it.
    LegacyHealthReporter reporter(dir.path() / "health", "inst\"1\n", "boot");
    ASSERT_TRUE(reporter.Write(ReadySample(), true));
    const std::string first = ReadReportFile(dir.path() / "health" / "health.json");
    const size_t at = first.find("\"updatedAt\":\"");
    ASSERT_NE(at, std::string::npos);
    // 13 is the length of "updatedAt":" with its quotes. The stamp is read back from the file
    // because the test cannot know it beforehand; just its length and final Z are checked.
    const std::string stamp = first.substr(at + 13, 20);
    EXPECT_EQ(first, "{\"schema\":1,\"instanceId\":\"inst\\\"1\\u000a\",\"bootId\":\"boot\",\"updatedAt\":\"" + stamp +
                         "\",\"state\":\"Ready\",\"mapReady\":true,\"udpBound\":true,\"port\":1235,"
                         "\"serverTick\":50,\"playerCount\":2,\"mapFileRevision\":\"77:1024\"}");
    EXPECT_EQ(stamp.size(), 20u);
    EXPECT_EQ(stamp.back(), 'Z');

    HealthSample later = ReadySample();
    later.now = 10.5;
    later.server_tick = 75;
    EXPECT_FALSE(reporter.Write(later, true)) << "rate-limited within a second";
    EXPECT_TRUE(reporter.Write(later, false)) << "the stop is written at once";
    const std::string last = ReadReportFile(dir.path() / "health" / "health.json");
    EXPECT_NE(last.find("\"state\":\"Unavailable\",\"mapReady\":false,\"udpBound\":false"), std::string::npos);
    EXPECT_NE(last.find("\"serverTick\":75"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path() / "health" / "health.json.tmp"));
}

TEST(HealthReporter, ANewMapRevisionIsWrittenWithinTheSameSecond) {
    zm_test::TempDir dir;
    LegacyHealthReporter reporter(dir.path(), "inst", "boot");
    ASSERT_TRUE(reporter.Write(ReadySample(), true));
    HealthSample next = ReadySample();
    // 0.1 s later, inside the limit, yet the changed revision gets through. The write after it
    // comes 1.1 s later with nothing else new.
    next.now = 10.1;
    next.published_revision = "78:1024";
    EXPECT_TRUE(reporter.Write(next, true));
    next.now = 11.2;
    EXPECT_TRUE(reporter.Write(next, true)) << "a second later it writes again";
}

TEST(HealthReporter, NotReadyWithoutRevisionOrOnAnotherMap) {
    // Compose hands back the text itself, so this test sets up no folder.
    LegacyHealthReporter reporter("unused", "inst", "boot");
    HealthSample noRevision = ReadySample();
    noRevision.published_revision.reset();
    EXPECT_NE(reporter.Compose(noRevision, true, "t").find("\"state\":\"Unavailable\",\"mapReady\":false"),
              std::string::npos);
    HealthSample otherMap = ReadySample();
    otherMap.current_map_path = "maps/other.zmmap";
    // The port is still bound: the two flags are judged apart.
    EXPECT_NE(reporter.Compose(otherMap, true, "t").find("\"mapReady\":false,\"udpBound\":true"), std::string::npos);
}

TEST(HealthReporter, WritesNothingWithoutIdentityOrThroughSymbolicLinks) {
    zm_test::TempDir dir;
    // One part is left empty each time: boot id, instance id, folder.
    EXPECT_FALSE(LegacyHealthReporter(dir.path(), "inst", "").Write(ReadySample(), true));
    EXPECT_FALSE(LegacyHealthReporter(dir.path(), "", "boot").Write(ReadySample(), true));
    EXPECT_FALSE(LegacyHealthReporter("", "inst", "boot").Write(ReadySample(), true));

    fs::create_directories(dir.path() / "real");
    fs::create_symlink(dir.path() / "real", dir.path() / "linked");
    EXPECT_FALSE(LegacyHealthReporter(dir.path() / "linked", "inst", "boot").Write(ReadySample(), true));

    fs::create_directories(dir.path() / "tmp-link");
    // A link to a path that does not exist: opening it for writing would create `elsewhere`, which
    // is checked below.
    fs::create_symlink(dir.path() / "elsewhere", dir.path() / "tmp-link" / "health.json.tmp");
    EXPECT_FALSE(LegacyHealthReporter(dir.path() / "tmp-link", "inst", "boot").Write(ReadySample(), true));
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "real"));
}

TEST(HealthReporter, AFailedWriteIsLoggedOnceAndLeavesNoTemporaryFile) {
    zm_test::TempDir dir;
    const fs::path target = dir.path() / "health.json";
    fs::create_directories(target / "in-the-way");  // a folder cannot be replaced by the file
    LinesLogger log;
    LegacyHealthReporter reporter(dir.path(), "inst", "boot", &log);
    HealthSample sample = ReadySample();
    for (int second = 0; second < 3; ++second) {
        // 10.0, 11.5 and 13.0 are more than a second apart, so the limit is not what makes Write
        // fail.
        sample.now = 10.0 + second * 1.5;
        EXPECT_FALSE(reporter.Write(sample, true));
    }
    ASSERT_EQ(log.lines.size(), 1u) << "said once, not on every attempt";
    // rfind with position 0 tests for a prefix; the reason that follows depends on the system.
    EXPECT_EQ(log.lines[0].rfind("[Server] Cannot write health file " + target.string() + ": ", 0), 0u) << log.lines[0];
    EXPECT_FALSE(fs::exists(dir.path() / "health.json.tmp"));

    fs::remove_all(target);
    sample.now += 1.5;
    // This success ends the run of failures, so the next one is logged anew.
    EXPECT_TRUE(reporter.Write(sample, true));
    EXPECT_NE(ReadReportFile(target).find("\"state\":\"Ready\""), std::string::npos);
    fs::remove(target);
    fs::create_directories(target / "in-the-way");
    sample.now += 1.5;
    EXPECT_FALSE(reporter.Write(sample, true));
    EXPECT_EQ(log.lines.size(), 2u) << "a new run of failures is said again";
}

}  // namespace
