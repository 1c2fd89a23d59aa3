/*
 * Tests the replay file format by saving and loading demos and by writing file bytes directly.
 * Valid demos must come back equal, and the limits are tried on both sides. SaveDemo refuses
 * broken demos itself, so the tests for damaged and older files build their bytes with RawDemo and
 * put them where the loader looks. The last test covers the snapshot encoder, which picks a layout
 * version by the fields in use.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "infra/adapters/netcode_codec.h"
#include "infra/replay/replay_archive.h"
#include "infra/replay/replay_file.h"
#include "tests/maps/temp_folder.h"
#include "tests/replay/replay_fixtures.h"

namespace {

using infra::replay::Demo;
using infra::replay::Frame;
using replay_fixtures::MinimalDemo;
using replay_fixtures::RawDemo;
using replay_fixtures::RawOptions;

// Must agree with the naming of the saver, since tests put their own bytes at this path and then
// load them by owner and key.
std::filesystem::path PathOf(const TempFolder& folder, const Demo& demo) {
    return folder.path() / demo.summary.ownerId / (infra::replay::ReplayKey(demo.summary) + ".zmr");
}

// Writes raw bytes where the replay of `demo` belongs, gzip-compressed like the game's own files.
void WriteGz(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    // gzopen creates a file but not the folders above it.
    std::filesystem::create_directories(path.parent_path());
    gzFile file = gzopen(path.c_str(), "wb1");
    // A failed ASSERT leaves this helper alone; the calling test goes on.
    ASSERT_NE(file, nullptr);
    // gzwrite returns 0 both for an error and for no data, so empty input is not written. Closing
    // still leaves a valid gzip file with nothing in it.
    if (!bytes.empty()) {
        ASSERT_EQ(gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    }
    // Closing writes out the buffered rest, so a failed write may show up only here.
    ASSERT_EQ(gzclose(file), Z_OK);
}

// A demo with many values at their limits: slot 15, 100,000 kills, 64 kill entries and 16
// expressions. A round trip then also shows that the largest allowed values are accepted.
Demo RichDemo() {
    Demo demo = MinimalDemo();
    demo.summary.ownerId = "player_1";
    demo.summary.matchId = "duel42";
    demo.summary.modeId = "casual_duel";
    demo.summary.localSlot = 15;
    // Needs more than 32 bits, so a stamp cut to 32 bits would not compare equal after loading.
    demo.summary.timestampMs = 0x1'2345'6789ull;
    demo.summary.durationMs = 3'600'000;
    demo.summary.round = 3;
    demo.summary.combat[0] = {100'000, 7};
    Frame second = replay_fixtures::SimpleFrame(3'600'000, 9);
    second.managedElapsedMs = 0xFFFFFFFFu;
    second.managedRemainingMs = 12;
    second.managedCountdownMs = 3;
    // Each number is the largest allowed for its field: 15 for a colour index, 16,777,215 for the
    // item, 10 for the skin and 1 for the flag. The next entry has -1, which stands for no item.
    second.cosmetics[0] = {15, 1, 2, 3, 16'777'215, 10, 1};
    second.cosmetics[15] = {0, 0, 0, 0, -1, 2, 0};
    // The first number runs from -1 to 15 and the second from 0 to 15: i = 0 gives {-1, 0}, i = 16
    // gives {15, 0} and i = 17 gives {-1, 1}. So -1 is a valid killer but not a victim here.
    for (int i = 0; i < 64; ++i) second.kills.push_back({i % 17 - 1, i % 16});
    for (uint32_t i = 0; i < 16; ++i) second.expressions.push_back({i, 12, i % 2 ? uint8_t{9} : uint8_t{0}, 0, 5, 1, 2, 0.25f});
    second.managedState = {9, 8, 7};
    demo.frames.push_back(second);
    return demo;
}

TEST(ReplayFile, DemosRoundTripAndSaveWritesNoTemporaryFile) {
    for (const Demo& demo : {MinimalDemo(), RichDemo()}) {
        TempFolder folder;
        ASSERT_TRUE(infra::replay::SaveDemo(folder.path(), demo, 5));
        const auto loaded = infra::replay::LoadDemo(folder.path(), demo.summary.ownerId, infra::replay::ReplayKey(demo.summary));
        ASSERT_TRUE(loaded.has_value());
        // Compares the whole demo, so a field that is written but not read back fails here too.
        EXPECT_EQ(*loaded, demo);
        // Collects every name in the owner's folder; a temporary file left by the save would
        // appear as a second one.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path() / demo.summary.ownerId)) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{infra::replay::ReplayKey(demo.summary) + ".zmr"});
    }
}

TEST(ReplayFile, SavingTwiceKeepsTheFirstFile) {
    TempFolder folder;
    Demo demo = MinimalDemo();
    ASSERT_TRUE(infra::replay::SaveDemo(folder.path(), demo, 5));
    const auto first = TempFolder::Read(PathOf(folder, demo));
    // Duration and frame time rise together, so the changed demo is still valid and the refusal
    // comes from the file already there. The different content would also show if the first file
    // were overwritten.
    demo.summary.durationMs = 2;
    demo.frames[0].timeMs = 2;
    EXPECT_FALSE(infra::replay::SaveDemo(folder.path(), demo, 5));
    EXPECT_EQ(TempFolder::Read(PathOf(folder, demo)), first);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path() / "o"), {}), 1);
}

TEST(ReplayFile, SaveRefusesOutOfRangeDemosAndLeavesNothing) {
    using Change = std::function<void(Demo&)>;
    // Each case starts from a valid demo and breaks one rule, changing other fields where needed
    // to keep them valid. For times going back the duration becomes 9, so 5 and 4 both fit and
    // just their order is wrong. For duration 0 the frame time becomes 0 as well. In the key case
    // the match id has 62 characters and is valid alone, but "-r12" brings the key to 66.
    const std::vector<std::pair<const char*, Change>> cases = {
        {"frame time above the duration", [](Demo& d) { d.frames[0].timeMs = 2; }},
        {"frame time going back", [](Demo& d) { d.summary.durationMs = 9; d.frames[0].timeMs = 5;
                                                d.frames.push_back(replay_fixtures::SimpleFrame(4)); }},
        {"65 kills", [](Demo& d) { d.frames[0].kills.assign(65, {0, 1}); }},
        {"17 expressions", [](Demo& d) { d.frames[0].expressions.assign(17, {}); }},
        {"empty snapshot", [](Demo& d) { d.frames[0].snapshot.clear(); }},
        {"snapshot over 65,536 bytes", [](Demo& d) { d.frames[0].snapshot.assign(65'537, 1); }},
        {"skin 11", [](Demo& d) { d.frames[0].cosmetics[3].robotAppearance = 11; }},
        {"colour index 16", [](Demo& d) { d.frames[0].cosmetics[0].hookSkin = 16; }},
        {"item 16,777,216", [](Demo& d) { d.frames[0].cosmetics[0].aura = 16'777'216; }},
        {"flag 2", [](Demo& d) { d.frames[0].cosmetics[0].launcherAppearance = 2; }},
        {"infinite expression time", [](Demo& d) { d.frames[0].expressions.push_back({}); d.frames[0].expressions[0].typingRemaining = INFINITY; }},
        {"expression time 6, which no reader takes", [](Demo& d) { d.frames[0].expressions.push_back({}); d.frames[0].expressions[0].emoteRemaining = 6; }},
        {"emote 13", [](Demo& d) { d.frames[0].expressions.push_back({}); d.frames[0].expressions[0].emote = 13; }},
        {"no frames", [](Demo& d) { d.frames.clear(); }},
        {"empty map", [](Demo& d) { d.map.clear(); }},
        {"map of 33,554,433 bytes", [](Demo& d) { d.map.assign(33'554'433, 0); }},
        {"time stamp 0", [](Demo& d) { d.summary.timestampMs = 0; }},
        {"duration 0", [](Demo& d) { d.summary.durationMs = 0; d.frames[0].timeMs = 0; }},
        {"mode id with a dot", [](Demo& d) { d.summary.modeId = "a.b"; }},
        {"key past 64 characters", [](Demo& d) { d.summary.matchId = std::string(62, 'm'); d.summary.round = 12; }},
        {"slot 16", [](Demo& d) { d.summary.localSlot = 16; }},
        {"100,001 deaths", [](Demo& d) { d.summary.combat[4].deaths = 100'001; }},
    };
    for (const auto& [name, change] : cases) {
        TempFolder folder;
        Demo demo = MinimalDemo();
        change(demo);
        EXPECT_FALSE(infra::replay::SaveDemo(folder.path(), demo, 5)) << name;
        const auto owner = folder.path() / "o";
        // The save may or may not have created the owner's folder; either is accepted as long as
        // no file is in it.
        EXPECT_TRUE(!std::filesystem::exists(owner) || std::filesystem::is_empty(owner)) << name;
    }
}

TEST(ReplayFile, LimitsAreInclusive) {
    TempFolder folder;
    Demo big = MinimalDemo();
    // 33,554,432 bytes is 32 MiB, one byte less than the map refused in the test above.
    big.map.assign(33'554'432, 7);
    ASSERT_TRUE(infra::replay::SaveDemo(folder.path(), big, 5));
    const auto loaded = infra::replay::LoadDemo(folder.path(), "o", "m");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->map.size(), 33'554'432u);

    Demo many = MinimalDemo();
    many.summary.matchId = "many";
    // The copies share one time, which is allowed: frame times may repeat but not go back. 180,002
    // is the highest frame count accepted.
    many.frames.assign(180'002, many.frames[0]);
    EXPECT_TRUE(infra::replay::SaveDemo(folder.path(), many, 5));
    // A new id, so the refusal comes from the extra frame and not from the file saved just before.
    many.summary.matchId = "toomany";
    many.frames.push_back(many.frames[0]);
    EXPECT_FALSE(infra::replay::SaveDemo(folder.path(), many, 5));
}

TEST(ReplayFile, SkinsOutsideTheNamedRangeAreStoredAsDefault) {
    TempFolder folder;
    Demo demo = MinimalDemo();
    // Skin 1 is accepted but stored as 0, while 2 and 10, the ends of the kept range, come back
    // unchanged. Skin 11, by contrast, makes the save fail.
    demo.frames[0].cosmetics[0].robotAppearance = 1;
    demo.frames[0].cosmetics[1].robotAppearance = 2;
    demo.frames[0].cosmetics[2].robotAppearance = 10;
    ASSERT_TRUE(infra::replay::SaveDemo(folder.path(), demo, 5));
    const auto loaded = infra::replay::LoadDemo(folder.path(), "o", "m");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->frames[0].cosmetics[0].robotAppearance, 0);
    EXPECT_EQ(loaded->frames[0].cosmetics[1].robotAppearance, 2);
    EXPECT_EQ(loaded->frames[0].cosmetics[2].robotAppearance, 10);
}

// Gives all seven cosmetic fields values other than their defaults, so a field that a version does
// not store can be seen.
Demo DressedDemo() {
    Demo demo = MinimalDemo();
    demo.frames[0].cosmetics[0] = {1, 2, 3, 4, 77, 5, 1};
    return demo;
}

TEST(ReplayFile, OlderVersionsLoadWithTheirMissingFieldsAtDefault) {
    struct Case {
        const char* name;
        RawOptions options;
        application::CosmeticLoadout expected;
    };
    // Version 4 keeps all seven fields, version 3 loses the last two, and versions 2 and 1 lose
    // the fifth as well. That one falls back to -1 and not 0. Version 1 appears twice because its
    // frames come with and without motion.
    const std::vector<Case> cases = {
        {"ZMR4", {4}, {1, 2, 3, 4, 77, 5, 1}},
        {"ZMR3", {3}, {1, 2, 3, 4, 77, 0, 0}},
        {"ZMR2", {2}, {1, 2, 3, 4, -1, 0, 0}},
        {"ZMR1 without motion", {1, 2}, {1, 2, 3, 4, -1, 0, 0}},
        {"ZMR1 with motion", {1, 3}, {1, 2, 3, 4, -1, 0, 0}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const Demo demo = DressedDemo();
        WriteGz(PathOf(folder, demo), RawDemo(demo, c.options));
        const auto loaded = infra::replay::LoadDemo(folder.path(), "o", "m");
        ASSERT_TRUE(loaded.has_value()) << c.name;
        EXPECT_EQ(loaded->frames[0].cosmetics[0], c.expected) << c.name;
        // The snapshot bytes must be the same from each version; the versions differ in what
        // surrounds them.
        EXPECT_EQ(loaded->frames[0].snapshot, demo.frames[0].snapshot) << c.name;
    }
}

TEST(ReplayFile, UncompressedFilesReadToo) {
    TempFolder folder;
    const Demo demo = RichDemo();
    std::filesystem::create_directories(PathOf(folder, demo).parent_path());
    // Written without gzip, so the loader has to accept plain bytes under the same name.
    TempFolder::Write(PathOf(folder, demo), RawDemo(demo));
    // The key is spelled out here instead of computed: match "duel42" in round 3.
    const auto loaded = infra::replay::LoadDemo(folder.path(), demo.summary.ownerId, "duel42-r3");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, demo);
}

TEST(ReplayFile, LoadRefusesDamagedFiles) {
    using Change = std::function<std::vector<uint8_t>()>;
    // Returns a function that builds the bytes when the case runs. It copies its two arguments,
    // because they are gone by the time it is called.
    auto raw = [](std::function<void(Demo&)> change, RawOptions options = {}) {
        return [change, options] {
            Demo demo = MinimalDemo();
            change(demo);
            return RawDemo(demo, options);
        };
    };
    // Leaves the demo as it is, for cases in which the options alone cause the damage.
    auto same = [](Demo&) {};
    // The byte patches rely on the layout of the current version. The magic's fourth character is
    // its version digit. The frame count lies at 4 + 15 + 20 + 128 + 4 + 3 = 174, lowest byte
    // first: 0x23, 0xBF, 0x02 is 0x02BF23, or 180,003, one above the limit. The map and the ids
    // must keep their sizes for this offset to hold.
    const std::vector<std::pair<const char*, Change>> cases = {
        {"one trailing byte", raw(same, {4, 0, 0.05f, true})},
        {"truncated", [] { auto b = RawDemo(MinimalDemo()); b.pop_back(); return b; }},
        {"magic ZMR5", [] { auto b = RawDemo(MinimalDemo()); b[3] = '5'; return b; }},
        {"empty file", [] { return std::vector<uint8_t>{}; }},
        {"ZMR1 with F = 0", raw(same, {1, 1, 0.0f})},
        {"ZMR1 with F above 0.1", raw(same, {1, 1, 0.2f})},
        {"ZMR1 with A = 4", raw(same, {1, 4})},
        {"frame time going back", raw([](Demo& d) { d.summary.durationMs = 9; d.frames[0].timeMs = 5;
                                                  d.frames.push_back(replay_fixtures::SimpleFrame(4)); })},
        {"frame time above the duration", raw([](Demo& d) { d.frames[0].timeMs = 2; })},
        {"65 kills", raw([](Demo& d) { d.frames[0].kills.assign(65, {0, 1}); })},
        {"victim 16", raw([](Demo& d) { d.frames[0].kills.assign(1, {0, 16}); })},
        {"17 expressions", raw([](Demo& d) { d.frames[0].expressions.assign(17, {}); })},
        {"expression time 5.5", raw([](Demo& d) { d.frames[0].expressions.assign(1, {}); d.frames[0].expressions[0].gestureAge = 5.5f; })},
        {"gesture 8", raw([](Demo& d) { d.frames[0].expressions.assign(1, {}); d.frames[0].expressions[0].gesture = 8; })},
        {"skin 11", raw([](Demo& d) { d.frames[0].cosmetics[2].robotAppearance = 11; })},
        {"flag 2", raw([](Demo& d) { d.frames[0].cosmetics[2].launcherAppearance = 2; })},
        {"empty snapshot", raw([](Demo& d) { d.frames[0].snapshot.clear(); })},
        {"empty map", raw([](Demo& d) { d.map.clear(); })},
        {"no frames", raw([](Demo& d) { d.frames.clear(); })},
        {"frame count 180,003",
         [] { auto b = RawDemo(MinimalDemo()); const size_t at = 4 + 15 + 20 + 128 + 4 + 3; b[at] = 0x23; b[at + 1] = 0xBF; b[at + 2] = 0x02; return b; }},
    };
    for (const auto& [name, bytes] : cases) {
        TempFolder folder;
        // None of the cases changes owner, match or round, so the path fits the header and does
        // not cause the refusal itself.
        WriteGz(PathOf(folder, MinimalDemo()), bytes());
        EXPECT_FALSE(infra::replay::LoadDemo(folder.path(), "o", "m").has_value()) << name;
    }
}

TEST(ReplayFile, LoadRefusesFilesUnderAnotherNameLinksAndOversizedFiles) {
    TempFolder folder;
    ASSERT_TRUE(infra::replay::SaveDemo(folder.path(), MinimalDemo(), 5));
    std::filesystem::copy_file(folder.path() / "o" / "m.zmr", folder.path() / "o" / "other.zmr");
    // The content is valid, but its header names match "m", not "other". The copy under "p" fails
    // in the same way through its owner.
    EXPECT_FALSE(infra::replay::LoadDemo(folder.path(), "o", "other").has_value());
    std::filesystem::create_directories(folder.path() / "p");
    std::filesystem::copy_file(folder.path() / "o" / "m.zmr", folder.path() / "p" / "m.zmr");
    EXPECT_FALSE(infra::replay::LoadDemo(folder.path(), "p", "m").has_value());

    std::filesystem::create_symlink(folder.path() / "o" / "m.zmr", folder.path() / "o" / "link.zmr");
    EXPECT_FALSE(infra::replay::LoadDemo(folder.path(), "o", "link").has_value());
    // Followed as a path, this would lead back to the valid file, so the refusal must come from
    // the id.
    EXPECT_FALSE(infra::replay::LoadDemo(folder.path(), "o", "../o/m").has_value());

    // A valid replay padded past 256 MiB: the size on disk refuses it before it is read.
    const auto path = folder.path() / "o" / "m.zmr";
    // Loads once more before the change, so the size is the one difference between this and the
    // refusal below.
    ASSERT_TRUE(infra::replay::LoadDemo(folder.path(), "o", "m").has_value());
    // One byte above 256 MiB. Growing a file this way fills the new part with zeros and leaves the
    // replay at its start intact.
    std::filesystem::resize_file(path, 268'435'457);
    EXPECT_FALSE(infra::replay::LoadDemo(folder.path(), "o", "m").has_value());
}

TEST(ReplayFile, SnapshotsAreStoredInTheOldestLayoutThatHoldsThem) {
    struct Case {
        const char* name;
        std::function<void(application::MsgSnapshot&)> change;
        uint8_t version;
    };
    // The newest feature in use decides the version. Magazines alone need 5, adding the boost
    // refund raises it to 6, and portals need 8 even with the refund set as well.
    const std::vector<Case> cases = {
        {"plain", [](application::MsgSnapshot&) {}, 3},
        {"magazines", [](application::MsgSnapshot& s) { s.players[0].magazineEnabled = true; }, 5},
        {"boost refund", [](application::MsgSnapshot& s) { s.players[0].magazineEnabled = true; s.players[0].boostRefund = true; }, 6},
        {"portals", [](application::MsgSnapshot& s) { s.portalsEnabled = true; s.players[0].boostRefund = true; }, 8},
    };
    for (const Case& c : cases) {
        application::MsgSnapshot snapshot = replay_fixtures::OnePlayerSnapshot(4);
        c.change(snapshot);
        const auto bytes = infra::replay::EncodeSnapshot(snapshot);
        // The version is the second byte, so there must be at least two before it is read.
        ASSERT_GE(bytes.size(), 2u) << c.name;
        EXPECT_EQ(bytes[1], c.version) << c.name;
        application::NetworkMessage decoded;
        // Decoding shows that the chosen version matches the layout actually written, not just the
        // number in the header.
        ASSERT_TRUE(infra::adapters::DecodeNetcodeMessage(bytes.data(), bytes.size(), decoded)) << c.name;
        EXPECT_EQ(std::get<application::MsgSnapshot>(decoded).tick, 4u) << c.name;
    }
}

}  // namespace
