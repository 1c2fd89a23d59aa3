/*
 * Runs the replay archive against real files in a temporary folder, and checks its kill counts,
 * ratio text and world restore directly. The listing tests save small stamped demos, which land in
 * the folder of owner "o", then compare the keys that come back. Several of them first put a
 * copied, linked or cut file beside the saved ones, to see what listing and pruning make of it.
 * Saving also prunes, so tests that need their whole set pass a retention far above the number of
 * demos they save.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "core/game_state.h"
#include "core/state_digest.h"
#include "infra/adapters/netcode_codec.h"
#include "infra/replay/replay_archive.h"
#include "tests/maps/temp_folder.h"
#include "tests/replay/replay_fixtures.h"

namespace {

using infra::replay::Combat;
using infra::replay::Demo;
using infra::replay::Summary;

// Match id and round make up the key and the stamp decides the place in the listing, so these
// three are enough to tell demos apart. The rest comes from the fixture, including the owner "o"
// whose folder the tests open by name.
Demo Stamped(const std::string& matchId, uint64_t stamp, uint32_t round = 0) {
    Demo demo = replay_fixtures::MinimalDemo();
    demo.summary.matchId = matchId;
    demo.summary.timestampMs = stamp;
    demo.summary.round = round;
    return demo;
}

// Keeps the order of the input, so comparing the result checks both which replays were listed and
// how they were sorted.
std::vector<std::string> Keys(const std::vector<Summary>& summaries) {
    std::vector<std::string> keys;
    for (const Summary& s : summaries) keys.push_back(infra::replay::ReplayKey(s));
    return keys;
}

TEST(ReplayArchive, IdsAndKeys) {
    // The limit is 64 characters, tested from both sides. "\xC3\xA9" is one accented letter in
    // UTF-8, so letters outside ASCII are refused. Dots and slashes are refused too, which keeps
    // an id from naming another folder.
    const std::vector<std::pair<std::string, bool>> ids = {
        {"a", true}, {"A-b_9", true}, {std::string(64, 'z'), true}, {"", false}, {std::string(65, 'z'), false},
        {"a.b", false}, {"a b", false}, {"\xC3\xA9", false}, {"a/b", false}, {"..", false},
    };
    for (const auto& [id, valid] : ids) EXPECT_EQ(infra::replay::ValidId(id), valid) << id;
    Summary summary;
    summary.matchId = "m";
    EXPECT_EQ(infra::replay::ReplayKey(summary), "m");
    // Round 0 adds nothing to the key; any other round here is appended, so "m" with round 12
    // becomes "m-r12".
    summary.round = 12;
    EXPECT_EQ(infra::replay::ReplayKey(summary), "m-r12");
}

TEST(ReplayArchive, ListsNewestFirstWithTiesByLargerKey) {
    TempFolder folder;
    // Saved out of time order, so the expected order can't come from the order of saving. The two
    // rounds of "m" share stamp 50, which leaves the key to decide: "m-r2" comes before "m-r1".
    for (const Demo& demo : {Stamped("a", 100), Stamped("b", 300), Stamped("c", 200), Stamped("m", 50, 1),
                             Stamped("m", 50, 2)}) {
        ASSERT_TRUE(infra::replay::SaveDemo(folder.path(), demo, 50));
    }
    EXPECT_EQ(Keys(infra::replay::RecentDemos(folder.path(), "o", 10)),
              (std::vector<std::string>{"b", "c", "a", "m-r2", "m-r1"}));
    // The limit is applied after sorting: of the five, the stamps 300 and 200 remain.
    EXPECT_EQ(Keys(infra::replay::RecentDemos(folder.path(), "o", 2)), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(infra::replay::RecentDemos(folder.path(), "nobody", 10).empty());
    // An owner that is not a valid id gives an empty list, just as an unknown owner does.
    EXPECT_TRUE(infra::replay::RecentDemos(folder.path(), "../o", 10).empty());
}

TEST(ReplayArchive, ListingSkipsFilesThatAreNotWhereTheirHeaderSays) {
    TempFolder folder;
    ASSERT_TRUE(infra::replay::SaveDemo(folder.path(), Stamped("a", 100), 50));
    const auto owner = folder.path() / "o";
    // The copies are whole replays whose header still says owner "o" and match "a". They are
    // skipped because the place they lie in disagrees with that header: another file name here,
    // another owner's folder below.
    std::filesystem::copy_file(owner / "a.zmr", owner / "moved.zmr");
    std::filesystem::copy_file(owner / "a.zmr", owner / "b.ZMR");
    std::filesystem::create_symlink(owner / "a.zmr", owner / "c.zmr");
    TempFolder::Write(owner / "d.zmr", {1, 2, 3});
    std::filesystem::create_directories(folder.path() / "p");
    std::filesystem::copy_file(owner / "a.zmr", folder.path() / "p" / "a.zmr");
    EXPECT_EQ(Keys(infra::replay::RecentDemos(folder.path(), "o", 10)), std::vector<std::string>{"a"});
    EXPECT_TRUE(infra::replay::RecentDemos(folder.path(), "p", 10).empty());
    // The existence check is looser than the listing: it finds "moved" although the header inside
    // names another match.
    EXPECT_TRUE(infra::replay::DemoExists(folder.path(), "o", "moved"));
    EXPECT_FALSE(infra::replay::DemoExists(folder.path(), "o", "gone"));
    // From the folder of "o" this path leads to the copy that really exists under "p", so the
    // answer must come from refusing the id and not from a missing file.
    EXPECT_FALSE(infra::replay::DemoExists(folder.path(), "o", "../p/a"));
}

TEST(ReplayArchive, PruneRemovesOnlyListedReplaysPastTheNewest) {
    // Each row holds the number to keep, the number removed and the keys left out of four demos.
    // Keeping 2 removes "a" and "b", keeping 0 removes all four, and keeping 9 removes none.
    for (const auto& [keep, removed, left] :
         std::vector<std::tuple<unsigned, unsigned, std::vector<std::string>>>{
             {2, 2, {"d", "c"}}, {0, 4, {}}, {9, 0, {"d", "c", "b", "a"}}}) {
        TempFolder folder;
        // The stamps rise with the letters, from "a" at 10 to "d" at 13, so "d" is the newest.
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(infra::replay::SaveDemo(folder.path(), Stamped(std::string(1, char('a' + i)), 10 + i), 50));
        }
        const auto owner = folder.path() / "o";
        // Holds the header of "a" under another name, so it is not listed. Pruning must neither
        // count nor delete it, even when nothing is to be kept.
        std::filesystem::copy_file(owner / "a.zmr", owner / "foreign.zmr");
        EXPECT_EQ(infra::replay::PruneDemos(folder.path(), "o", keep), removed) << keep;
        EXPECT_EQ(Keys(infra::replay::RecentDemos(folder.path(), "o", 10)), left) << keep;
        EXPECT_TRUE(std::filesystem::exists(owner / "foreign.zmr")) << keep;
    }
}

// The replay's gz stream written again without its last bytes: the header
// still reads, the frames do not.
void CutShort(const std::filesystem::path& path) {
    gzFile in = gzopen(path.c_str(), "rb");
    std::string plain;
    char buffer[4096];
    // gzread gives 0 at the end and a negative number on an error, and both end the loop.
    for (int got; (got = gzread(in, buffer, sizeof buffer)) > 0;) plain.append(buffer, static_cast<size_t>(got));
    // The reader is closed before the same path is opened for writing, which empties the file; by
    // now the content is held in memory.
    gzclose(in);
    gzFile out = gzopen(path.c_str(), "wb1");
    // The shortened data gets a complete gzip stream of its own, so the damage lies in the replay
    // data and not in the compression. The subtraction is unsigned and needs at least three bytes
    // of data.
    gzwrite(out, plain.data(), static_cast<unsigned>(plain.size() - 3));
    gzclose(out);
}

// A replay cut short can never be played: it stays listed (opening it says
// so) but takes no kept place from one that plays, and pruning leaves it alone.
TEST(ReplayArchive, AReplayThatDoesNotLoadTakesNoKeptPlace) {
    TempFolder folder;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(infra::replay::SaveDemo(folder.path(), Stamped(std::string(1, char('a' + i)), 10 + i), 50));
    }
    const auto owner = folder.path() / "o";
    // Listed once while whole, so a remembered answer would be stale.
    EXPECT_EQ(Keys(infra::replay::RecentDemos(folder.path(), "o", 10)), (std::vector<std::string>{"c", "b", "a"}));
    // "c" is the newest, so it would take the first kept place if it still counted.
    CutShort(owner / "c.zmr");
    ASSERT_FALSE(infra::replay::LoadDemo(folder.path(), "o", "c"));

    // A limit of 2 returns three keys: "c" is shown without using a place, and "b" and "a" fill
    // the two. With a limit of 1, "c" and "b" come back.
    EXPECT_EQ(Keys(infra::replay::RecentDemos(folder.path(), "o", 2)), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(Keys(infra::replay::RecentDemos(folder.path(), "o", 1)), (std::vector<std::string>{"c", "b"}));
    // "b" and "a" fill both kept places, so nothing is left to remove. Keeping 1 further down
    // removes "a" alone, while "c" stays on disk.
    EXPECT_EQ(infra::replay::PruneDemos(folder.path(), "o", 2), 0u);
    EXPECT_TRUE(infra::replay::LoadDemo(folder.path(), "o", "b"));
    EXPECT_TRUE(infra::replay::LoadDemo(folder.path(), "o", "a"));
    EXPECT_TRUE(std::filesystem::exists(owner / "c.zmr"));
    EXPECT_EQ(infra::replay::PruneDemos(folder.path(), "o", 1), 1u);
    EXPECT_EQ(Keys(infra::replay::RecentDemos(folder.path(), "o", 10)), (std::vector<std::string>{"c", "b"}));
    EXPECT_TRUE(std::filesystem::exists(owner / "c.zmr"));
}

TEST(ReplayArchive, SaveKeepsTheRetention) {
    TempFolder folder;
    for (int i = 0; i < 4; ++i) {
        // The last argument is the number of replays to keep, so four saves with 2 leave the
        // newest two without a separate prune.
        ASSERT_TRUE(infra::replay::SaveDemo(folder.path(), Stamped(std::string(1, char('a' + i)), 10 + i), 2));
    }
    EXPECT_EQ(Keys(infra::replay::RecentDemos(folder.path(), "o", 10)), (std::vector<std::string>{"d", "c"}));
}

TEST(ReplayArchive, CountsKillsAndDeathsOfSeatedSlotsOnly) {
    std::array<Combat, 16> combat{};
    // Slots run from 0 to 15. A killer of -1 or 16 has no slot, and 3 killing 3 is a kill of
    // oneself; none of these may change a count.
    infra::replay::CountKill(combat, -1, 3);
    infra::replay::CountKill(combat, 3, 3);
    infra::replay::CountKill(combat, 16, 3);
    infra::replay::CountDeath(combat, 16);
    infra::replay::CountDeath(combat, -1);
    EXPECT_EQ(combat, (std::array<Combat, 16>{}));
    // Adds a kill to slot 2 and nothing to the victim. The death of slot 3 needs its own call,
    // which is why it ends at 1 and not 2.
    infra::replay::CountKill(combat, 2, 3);
    infra::replay::CountDeath(combat, 3);
    EXPECT_EQ(combat[2], (Combat{1, 0}));
    EXPECT_EQ(combat[3], (Combat{0, 1}));
}

// A comma-decimal locale built for the test, since the machine may have none installed.
bool UseCommaLocale(const std::filesystem::path& folder) {
    const std::string command = "localedef -i fr_FR -f UTF-8 '" + (folder / "fr_FR.UTF-8").string() + "' >/dev/null 2>&1";
    // localedef can return a nonzero status for mere warnings, so a failure counts only when the
    // locale folder was not written either.
    if (std::system(command.c_str()) != 0 && !std::filesystem::exists(folder / "fr_FR.UTF-8")) return false;
    // glibc looks for locales under LOCPATH, so it has to be set before setlocale asks for the
    // name.
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_ALL, "fr_FR.UTF-8") != nullptr;
}

TEST(ReplayArchive, RatiosUseAPointInEveryLocale) {
    TempFolder folder;
    const bool comma = UseCommaLocale(folder.path());
    if (comma) {
        ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    }
    // With no deaths the ratio is the kill count itself, so 7 and 0 give "7.00" and 0 and 0 give
    // "0.00". Otherwise the result is rounded to two places: 2 / 3 becomes "0.67".
    const std::vector<std::pair<Combat, std::string>> cases = {
        {{0, 0}, "0.00"}, {{1, 3}, "0.33"}, {{2, 3}, "0.67"}, {{5, 2}, "2.50"}, {{7, 0}, "7.00"}, {{100'000, 1}, "100000.00"},
    };
    for (const auto& [combat, text] : cases) EXPECT_EQ(infra::replay::FormatRatio(combat), text);
    // Locale and environment belong to the whole process, so both are put back for the tests that
    // run after this one.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    // Skipping comes last, so the ratios are checked even without the comma locale; the skip
    // reports that the harder half did not run.
    if (!comma) GTEST_SKIP() << "no comma-decimal locale could be built";
}

TEST(ReplayArchive, RestoreWritesTheSnapshotOrLeavesTheStateAlone) {
    core::GameState state = core::CreateGameState();
    const uint64_t fresh = core::DigestGameState(state);
    infra::replay::Frame frame = replay_fixtures::SimpleFrame(0, 7);
    // A well-formed message of another kind: it encodes without trouble but is not a snapshot, so
    // the restore has to refuse it.
    frame.snapshot = infra::adapters::EncodeNetworkCapabilities({8});
    EXPECT_FALSE(infra::replay::RestoreWorld(state, frame));
    frame.snapshot = {22, 3, 0};
    EXPECT_FALSE(infra::replay::RestoreWorld(state, frame));
    // One digest after both refusals shows that neither wrote part of its data into the state.
    EXPECT_EQ(core::DigestGameState(state), fresh);

    // The frame is built afresh because its snapshot was overwritten above.
    frame = replay_fixtures::SimpleFrame(0, 7);
    ASSERT_TRUE(infra::replay::RestoreWorld(state, frame));
    const core::Position* position = state.world->TryGetPlayerPosition(0);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->value.x, 107.0f);
}

}  // namespace
