// The local map catalogue over the real map repository, in a working folder
// of its own with a "maps" folder and a personal one.
#include "application/client/session/map_catalog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "application/client/tutorial/local_sessions.h"
#include "application/clock_port.h"
#include "application/i18n.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "infra/maps/map_files.h"
#include "tests/maps/map_fixtures.h"
#include "tests/maps/temp_folder.h"
#include "tests/support/acting_as.h"
#include "tests/support/file_log_lines.h"

namespace {

namespace fs = std::filesystem;
using application::client::internal::ClientContext;

// Stands still until a test assigns `now`, so due times can be compared exactly. SleepFor returns
// at once and does not move the time on.
class HandClock final : public application::ClockPort {
public:
    double NowSeconds() const override { return now; }
    void SleepFor(double) override {}
    double now = 100.0;
};

// Each test runs with its own temporary working folder, because shipped maps are found and listed
// by paths relative to it, such as "maps/b.zmmap". The current folder belongs to the whole
// process, so these tests cannot share a process with others running at the same time.
class LocalMapCatalog : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        // The extra "build" level gives the working folder room for siblings, which the test on
        // sibling build folders relies on.
        work_ = folder_.path() / "build" / "local-new";
        fs::create_directories(work_ / "maps");
        fs::current_path(work_);
        repository_ = std::make_unique<infra::adapters::FilesystemMapRepository>(folder_.path() / "personal", true);
        fs::create_directories(folder_.path() / "personal");
        // Initialised before the repository and the clock are set, so that nothing it resets can
        // undo them. The context borrows both; the fixture owns them.
        application::client::internal::InitializeClientContext(ctx);
        ctx.mapRepository = repository_.get();
        ctx.clock = &clock;
    }
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time folder_ goes away.
    void TearDown() override { fs::current_path(previous_); }

    // A readable map file at `path`, relative to the working folder.
    static void Map(const fs::path& path) {
        // Creates parents such as maps/a on the way. An absolute path is left as it is, so the
        // helper also serves personal maps and maps elsewhere.
        fs::create_directories(fs::absolute(path).parent_path());
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(infra::SaveMapToFile(map_fixtures::VectorDocument(), path)) << path;
    }
    // Gives an empty list both when no list has been set and when the list is empty; a test that
    // must tell them apart checks the pointer itself.
    std::vector<std::string> Listed() const { return ctx.setup.localMaps ? *ctx.setup.localMaps : std::vector<std::string>{}; }
    // Forward slashes, the form in which the catalogue lists its paths.
    std::string Personal(const std::string& name) const {
        return (folder_.path() / "personal" / name).generic_string();
    }

    // Members are destroyed in reverse order: the context goes first, while the clock and the
    // repository it points to still exist, and the folder goes last.
    TempFolder folder_;
    fs::path previous_, work_;
    std::unique_ptr<infra::adapters::FilesystemMapRepository> repository_;
    HandClock clock;
    ClientContext ctx;
};

TEST_F(LocalMapCatalog, NoMapsSelectsNothingAndSaysSo) {
    application::client::internal::RefreshLocalMaps(ctx);
    ASSERT_NE(ctx.setup.localMaps, nullptr);
    EXPECT_TRUE(ctx.setup.localMaps->empty());
    EXPECT_EQ(ctx.setup.selectedMapIndex, -1);
    EXPECT_EQ(ctx.setup.selectedMap, nullptr);
    EXPECT_EQ(ctx.setup.statusText, application::client::i18n::Translate("Aucune carte installée."));
    // The next read is due 3 seconds after this one: 100 + 3.
    EXPECT_EQ(ctx.localMapRefreshTime, 103.0);
}

TEST_F(LocalMapCatalog, ShippedMapsComeFirstAndHiddenFilesAreNeverOffered) {
    Map("maps/b.zmmap");
    Map("maps/ziv5.zmmap");
    Map("maps/a/c.zmmap");
    Map("maps/editor_presets.zmmap");
    Map("maps/.hidden.zmmap");
    Map("maps/tutorial.zmmap");
    Map(Personal("mine.zmmap"));
    application::client::internal::RefreshLocalMaps(ctx);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"maps/a/c.zmmap", "maps/b.zmmap", "maps/ziv5.zmmap",
                                                   Personal("mine.zmmap")}));
    // ziv5.zmmap is preferred although two maps come before it in the list.
    EXPECT_EQ(ctx.setup.selectedMapIndex, 2);
    ASSERT_NE(ctx.setup.selectedMap, nullptr);
    EXPECT_TRUE(ctx.setup.selectedMap->vectorMode);
    EXPECT_TRUE(ctx.setup.statusText.empty());
    ASSERT_NE(ctx.setup.catalog, nullptr);
    EXPECT_EQ(ctx.setup.catalog->size(), 4u);
    // One revision for each offered map.
    EXPECT_EQ(ctx.localMapRevisions.size(), 4u);
}

TEST_F(LocalMapCatalog, TheTutorialMapIsLeftOutsideTheTutorial) {
    struct Case {
        std::vector<std::string> maps;
        // -1 means outside the tutorial.
        int chapter;
        std::string chosen;
    };
    // The tutorial's map is the remembered choice in each case, so outside the tutorial a
    // replacement is needed: ziv5.zmmap if it is there, otherwise the first in sorted order (b
    // before c), otherwise nothing.
    const Case cases[] = {
        {{"maps/tutorial.zmmap", "maps/ziv5.zmmap", "maps/b.zmmap"}, -1, "maps/ziv5.zmmap"},
        {{"maps/tutorial.zmmap", "maps/c.zmmap", "maps/b.zmmap"}, -1, "maps/b.zmmap"},
        {{"maps/tutorial.zmmap"}, -1, ""},
        // During the tutorial its map is offered and chosen.
        {{"maps/tutorial.zmmap", "maps/b.zmmap"}, 0, "maps/tutorial.zmmap"},
    };
    for (const Case& c : cases) {
        // All cases share one context and one folder, so the maps are cleared and the
        // configuration set again each time; otherwise the choice made in one case would carry
        // over into the next.
        fs::remove_all(work_ / "maps");
        fs::create_directories(work_ / "maps");
        for (const std::string& map : c.maps) Map(map);
        ctx.setup.config.mapPath = "maps/tutorial.zmmap";
        ctx.setup.config.tutorialChapter = c.chapter;
        application::client::internal::RefreshLocalMaps(ctx);
        if (c.chosen.empty()) {
            EXPECT_TRUE(Listed().empty());
            EXPECT_EQ(ctx.setup.selectedMapIndex, -1);
            continue;
        }
        // Asserted, not just expected: an index of -1 would turn into a huge position in the cast
        // below.
        ASSERT_GE(ctx.setup.selectedMapIndex, 0) << c.chosen;
        const std::string selected = Listed()[static_cast<size_t>(ctx.setup.selectedMapIndex)];
        EXPECT_EQ(fs::path(selected).filename(), fs::path(c.chosen).filename());
        EXPECT_EQ(fs::path(ctx.setup.config.mapPath).filename(), fs::path(c.chosen).filename());
    }
    // Only a personal map: it is chosen.
    fs::remove_all(work_ / "maps");
    fs::create_directories(work_ / "maps");
    Map("maps/tutorial.zmmap");
    Map(Personal("mine.zmmap"));
    ctx.setup.config.mapPath = "maps/tutorial.zmmap";
    ctx.setup.config.tutorialChapter = -1;
    application::client::internal::RefreshLocalMaps(ctx);
    EXPECT_EQ(ctx.setup.config.mapPath, Personal("mine.zmmap"));
}

TEST_F(LocalMapCatalog, AMapPickedElsewhereStaysOfferedUntilItIsDeleted) {
    Map("maps/b.zmmap");
    // Neither the maps folder nor the personal one, so the map is listed just because the
    // configuration names it.
    const fs::path picked = folder_.path() / "downloads" / "picked.zmmap";
    Map(picked);
    ctx.setup.config.mapPath = picked.string();
    application::client::internal::RefreshLocalMaps(ctx);
    // The picked map comes after the one found in the maps folder, hence index 1.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"maps/b.zmmap", picked.generic_string()}));
    EXPECT_EQ(ctx.setup.selectedMapIndex, 1);
    EXPECT_NE(ctx.setup.selectedMap, nullptr);

    // Once the file is gone, b.zmmap is not chosen in its stead, unlike when the tutorial's map is
    // left behind: the selection becomes empty and the player is asked to choose.
    fs::remove(picked);
    application::client::internal::RefreshLocalMaps(ctx);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"maps/b.zmmap"}));
    EXPECT_EQ(ctx.setup.selectedMapIndex, -1);
    EXPECT_EQ(ctx.setup.selectedMap, nullptr);
    EXPECT_EQ(ctx.setup.statusText,
              application::client::i18n::Translate("La carte choisie est introuvable. Choisis une autre carte."));
}

TEST_F(LocalMapCatalog, AnUnreadableMapIsSelectedWithoutAPreview) {
    Map("maps/b.zmmap");
    TempFolder::Write(work_ / "maps" / "broken.zmmap", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'a', 'p'});
    ctx.setup.config.mapPath = "maps/broken.zmmap";
    application::client::internal::RefreshLocalMaps(ctx);
    // Sorted after b.zmmap. Listing does not depend on the contents, so the damaged map keeps its
    // place and stays the configured choice; what is lacking is the preview.
    EXPECT_EQ(ctx.setup.selectedMapIndex, 1);
    EXPECT_EQ(ctx.setup.config.mapPath, "maps/broken.zmmap");
    EXPECT_EQ(ctx.setup.selectedMap, nullptr);
    EXPECT_EQ(ctx.setup.statusText,
              application::client::i18n::Translate("Cette carte est illisible. Choisis une autre carte."));

    // Out-of-range selections change nothing; a good one clears the message.
    application::client::internal::SelectLocalMap(ctx, -1);
    // Two maps are listed, so 2 is the first index past the end.
    application::client::internal::SelectLocalMap(ctx, 2);
    EXPECT_EQ(ctx.setup.selectedMapIndex, 1);
    application::client::internal::SelectLocalMap(ctx, 0);
    EXPECT_EQ(ctx.setup.config.mapPath, "maps/b.zmmap");
    EXPECT_NE(ctx.setup.selectedMap, nullptr);
    EXPECT_TRUE(ctx.setup.statusText.empty());
}

// A shipped or added map that is there but does not read is named once in
// the log with what is wrong, as the per-user files are, when the page
// offers it and when it is picked; an entry under a map's name that is no
// file is named too, and not offered.
TEST_F(LocalMapCatalog, AMapThatDoesNotReadIsNamedInTheLogWithWhatIsWrong) {
    // The user the catalogue runs as below. Root can read files whatever their mode, so the
    // permission cases need someone else.
    constexpr uid_t kPlayer = 65534;
    // Giving a file to another user with chown takes root, so without it the cases marked rootOnly
    // are left out, from the expected lines as well.
    const bool root = ::geteuid() == 0;
    const fs::path good = work_ / "maps" / "ziv5.zmmap";
    Map(good);
    const std::vector<uint8_t> whole = TempFolder::Read(good);
    std::vector<uint8_t> noise(3000);
    // Plain arithmetic, so the bytes are the same in every run; they begin 0, 187.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    std::vector<uint8_t> flipped = whole;
    // A single changed bit in the first byte is enough to spoil the start of the file, though the
    // rest is a whole map.
    flipped[0] ^= 0x01;
    // Returns a writer that keeps its own copy of the bytes, because it is run later, once for
    // each folder.
    const auto written = [](std::vector<uint8_t> bytes) {
        return [bytes](const fs::path& path) { TempFolder::Write(path, bytes); };
    };
    // The contents are a good map, so that the mode and the owner alone stop the read: mode 0
    // shuts out even the owner, and 0600 under user 0 shuts out the player.
    const auto withMode = [whole](mode_t mode, uid_t owner) {
        return [whole, mode, owner](const fs::path& path) {
            TempFolder::Write(path, whole);
            ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        };
    };
    // `reason` is the exact text expected in the log. The cut map keeps its proper start, so it is
    // reported as damaged and not as something other than a map.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::string reason;
        bool rootOnly = false;
    } cases[] = {
        {"cut.zmmap", written(std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)),
         "the map in it is damaged or cut short"},
        {"empty.zmmap", written({}), "the file is empty"},
        {"noise.zmmap", written(noise), "it does not start as a map file does"},
        {"flipped.zmmap", written(flipped), "it does not start as a map file does"},
        {"drawing.svg", written({'<', 's', 'v', 'g', '>'}), "the drawing in it does not make a map"},
        {"locked.zmmap", withMode(0, kPlayer), "its permissions do not let its owner read it", true},
        {"others.zmmap", withMode(0600, 0), "it belongs to another user, and this one may not open it", true},
    };
    std::vector<std::pair<fs::path, std::string>> expected;
    // The whole set is laid out in both folders, as shipped maps and as added ones.
    for (const fs::path& folder : {work_ / "maps", folder_.path() / "personal"}) {
        for (const auto& c : cases) {
            if (c.rootOnly && !root) continue;
            const fs::path path = folder / (std::string(folder == work_ / "maps" ? "shipped-" : "added-") + c.name);
            c.damage(path);
            // The log names files by absolute path, whatever form the list uses.
            expected.emplace_back(fs::absolute(path).lexically_normal(), c.reason);
        }
        // Entries under a map's name that are no file.
        const struct {
            const char* name;
            std::function<void(const fs::path&)> make;
            const char* reason;
        } noFiles[] = {
            {"folder.zmmap", [](const fs::path& at) { fs::create_directories(at / "inside"); }, "a folder stands in its place"},
            {"dangling.zmmap", [](const fs::path& at) { fs::create_symlink(at.parent_path() / "gone.zmmap", at); },
             "the link in its place leads to nothing"},
            {"loop.svg", [](const fs::path& at) { fs::create_symlink(at, at); }, "the links in its place lead round in a loop"},
        };
        // These carry a map's extension but cannot be opened as files. In the last one the link
        // points to itself.
        for (const auto& entry : noFiles) {
            const fs::path at = folder / entry.name;
            entry.make(at);
            expected.emplace_back(fs::absolute(at).lexically_normal(), std::string(entry.reason) + "; it is not offered as a map");
        }
    }
    zm_test::FileLogLines lines;
    std::set<std::string> logged;
    {
        // Lasts for this block, so the fixture cleans up as the user who made the files.
        const zm_test::ActingAs acting(kPlayer);
        // Offered, then each picked in turn, then offered again: each is said once.
        for (int read = 0; read < 2; ++read) {
            application::client::internal::RefreshLocalMaps(ctx);
            // The expected count leaves out the three entries that are no file in each folder and
            // adds ziv5.zmmap, which has no log line: minus 6, plus 1. As root that is 20 - 5 =
            // 15, otherwise 16 - 5 = 11.
            const std::vector<std::string> listed = Listed();
            // Every file, the good one among them, and no entry that is no file.
            EXPECT_EQ(listed.size(), expected.size() - 5);
            for (size_t i = 0; i < listed.size(); ++i) {
                for (const char* noFile : {"folder.zmmap", "dangling.zmmap", "loop.svg"}) {
                    EXPECT_NE(fs::path(listed[i]).filename(), noFile);
                }
                // Picking a map reads it again, so this would repeat the lines from the refresh if
                // they were not held back.
                application::client::internal::SelectLocalMap(ctx, static_cast<int>(i));
                const bool good = fs::path(listed[i]).filename() == "ziv5.zmmap";
                EXPECT_EQ(ctx.setup.selectedMap != nullptr, good) << listed[i];
            }
            // The set outlives both rounds: insert reports false for a line seen before, including
            // one from the first round.
            for (const std::string& line : lines.Take()) EXPECT_TRUE(logged.insert(line).second) << "again: " << line;
        }
    }
    std::set<std::string> wanted;
    for (const auto& [path, reason] : expected) wanted.insert("FILES: cannot read " + path.string() + ": " + reason);
    // Comparing whole sets catches a line too many as well as one that is absent.
    EXPECT_EQ(logged, wanted);
}

// A folder where the remembered choice's map was, in the maps folder or
// elsewhere, is no map either: it is named once and not offered.
TEST_F(LocalMapCatalog, AFolderInPlaceOfTheChosenMapIsNamedOnceAndNotOffered) {
    Map("maps/a.zmmap");
    const fs::path chosen = work_ / "maps" / "chosen.zmmap";
    fs::create_directories(chosen);
    const fs::path elsewhere = folder_.path() / "elsewhere" / "picked.zmmap";
    fs::create_directories(elsewhere);
    for (const fs::path& remembered : {fs::path("maps/chosen.zmmap"), elsewhere}) {
        SCOPED_TRACE(remembered.string());
        // Collects afresh for each choice. In the second round chosen.zmmap is still a folder in
        // the maps folder, but it was named in the first, so just the other one may appear.
        zm_test::FileLogLines lines;
        ctx.setup.config.mapPath = remembered.generic_string();
        application::client::internal::RefreshLocalMaps(ctx);
        EXPECT_EQ(Listed(), std::vector<std::string>{"maps/a.zmmap"});
        EXPECT_EQ(ctx.setup.selectedMap, nullptr);
        EXPECT_EQ(ctx.setup.statusText, "La carte choisie est introuvable. Choisis une autre carte.");
        // Joining with an absolute path gives that path alone, so this works for both forms of the
        // remembered choice.
        const fs::path named = fs::absolute(work_ / remembered).lexically_normal();
        EXPECT_EQ(lines.Take(), std::vector<std::string>{"FILES: cannot read " + named.string() +
                                                         ": a folder stands in its place; it is not offered as a map"});
    }
}

TEST_F(LocalMapCatalog, ThePeriodicReadChangesNothingUntilAFileChanges) {
    Map("maps/ziv5.zmmap");
    Map("maps/b.zmmap");
    application::client::internal::RefreshLocalMaps(ctx);
    // Pointers are kept here, not copies of the contents: finding the same pointer later shows
    // that the list and the preview were not built anew.
    const auto list = ctx.setup.localMaps;
    const auto preview = ctx.setup.selectedMap;
    ASSERT_NE(preview, nullptr);
    ctx.menu.currentPage = 1;

    // Not yet due, then due with nothing changed.
    clock.now = 102.5;
    application::client::internal::PollLocalSession(ctx);
    // At 102.5 the read is not due, so the time set by the refresh (100 + 3) stands.
    EXPECT_EQ(ctx.localMapRefreshTime, 103.0);
    clock.now = 103.0;
    application::client::internal::PollLocalSession(ctx);
    // Due exactly at 103, so the read takes place and the next is set for 103 + 3, even though
    // nothing had changed.
    EXPECT_EQ(ctx.localMapRefreshTime, 106.0);
    EXPECT_EQ(ctx.setup.localMaps, list);
    EXPECT_EQ(ctx.setup.selectedMap, preview);

    // Another page does not re-read.
    ctx.menu.currentPage = 7;
    clock.now = 200.0;
    application::client::internal::PollLocalSession(ctx);
    // 200 is long past 106, yet the due time has not moved, so no read took place on page 7.
    EXPECT_EQ(ctx.localMapRefreshTime, 106.0);

    // A rewritten selected map is read again.
    application::MapDocument bigger = map_fixtures::VectorDocument();
    ASSERT_TRUE(bigger.AddShape(map_fixtures::Box(128, 128, 64, 64), {}));
    ASSERT_TRUE(infra::SaveMapToFile(bigger, "maps/ziv5.zmmap"));
    // Page 9 reads the folder as page 1 does. The clock still says 200 and the read has been due
    // since 106, so it happens at once.
    ctx.menu.currentPage = 9;
    application::client::internal::PollLocalSession(ctx);
    EXPECT_NE(ctx.setup.localMaps, list);
    EXPECT_NE(ctx.setup.selectedMap, preview);
    // A new list object with the same names: the change was in the contents of a map, not in which
    // maps there are.
    EXPECT_EQ(*ctx.setup.localMaps, *list);
}

TEST_F(LocalMapCatalog, AMapFromASiblingBuildFolderMovesToThisOne) {
    Map("maps/arena.zmmap");
    Map("maps/ziv5.zmmap");
    // This file is never created. What counts is the shape of the path, a "maps" folder in a
    // sibling of the working folder, and that the same map exists here.
    const fs::path old = folder_.path() / "build" / "local-old" / "maps" / "arena.zmmap";
    ctx.setup.config.mapPath = old.string();
    EXPECT_EQ(application::client::internal::PreviousLocalMap(old), fs::path("maps/arena.zmmap"));
    application::client::internal::RefreshLocalMaps(ctx);
    EXPECT_EQ(ctx.setup.config.mapPath, "maps/arena.zmmap");
    EXPECT_EQ(ctx.setup.selectedMapIndex, 0);

    // Neither the same folder, nor a folder under another parent, nor a map outside "maps".
    EXPECT_TRUE(application::client::internal::PreviousLocalMap(work_ / "maps" / "arena.zmmap").empty());
    EXPECT_TRUE(application::client::internal::PreviousLocalMap(folder_.path() / "other" / "local-old" / "maps" /
                                                                "arena.zmmap")
                    .empty());
    EXPECT_TRUE(application::client::internal::PreviousLocalMap(folder_.path() / "build" / "windows" / "levels" /
                                                                "arena.zmmap")
                    .empty());
    // The sibling may have another kind of name: "windows" serves as well as "local-old".
    EXPECT_FALSE(application::client::internal::PreviousLocalMap(folder_.path() / "build" / "windows" / "maps" /
                                                                 "arena.zmmap")
                     .empty());
}

}  // namespace
