/*
 * Runs TutorialStoreAdapter against real files in a temporary folder. For scenarios, a valid
 * five-chapter text is built, damaged in one place, written to disk and loaded, and the outcome
 * comes back as one string to compare. For progress, single lines of several format versions are
 * loaded, and saved records are compared byte for byte with the file and then read back. Rewriting
 * one path between cases means that each load has to take its answer from the disk.
 */
#include "infra/adapters/tutorial_store_adapter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

#include "tests/server/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using application::tutorial::Definition;
using application::tutorial::Progress;
using infra::adapters::TutorialStoreAdapter;

// One valid chapter block: a walk to the right on open ground.
const std::string kChapter =
    "\"Premiers pas\" \"Marche vers la droite.\" \"\"\n"
    "100 100  300 50 350 150  0 0 0 0  200 100\n"
    "1\n"
    "150 100  400 100  250 100  120 60\n"
    "0 0 0 0 0\n"
    "0 710 900  0 0 1000 1000  0 0 0 0\n";

// The header is followed by five chapter blocks, and only the first can be swapped. The other four
// stay valid, so a refusal can be put down to the block or header a test changed.
std::string Scenario(const std::string& firstChapter = kChapter) {
    std::string text = "ZMTUTORIAL 4 \"maps/tutorial.zmmap\"\n" + firstChapter;
    for (int i = 1; i < 5; ++i) text += kChapter;
    return text;
}

// Binary mode keeps the byte count exact, which the size limit cases rely on. Truncating lets the
// cases share one path, and the stream closes on return, so the adapter finds the whole text.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Gives the raw bytes, so a changed separator or number format shows in a comparison. A file that
// can't be opened gives an empty string.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Success is returned as "ok", so one column of a table can hold both accepted and refused cases.
// The map path is filled beforehand to catch a loader that writes into the record before it has
// finished checking.
std::string LoadError(const fs::path& path) {
    Definition d;
    d.mapPath = "untouched";
    std::string error;
    if (TutorialStoreAdapter(path, "unused.progress").LoadDefinition(d, error)) return "ok";
    EXPECT_EQ(d.mapPath, "untouched");  // a failed load leaves the caller's record alone
    return error;
}

// Changes the first match only, so a pattern found in each block, such as "\n1\n", damages chapter
// one. A pattern that isn't there fails the test, as otherwise a case would quietly run on
// undamaged text.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(TutorialScenarioFile, ReadsEveryFieldInFileOrder) {
    zm_test::TempDir dir;
    const fs::path path = dir.path() / "s.zmtutorial";
    // Most numbers differ from their neighbours, so two fields read in the wrong order would show.
    // In the file the title holds backslash-quote and double backslash, which must come back as
    // one character each, while the line break inside the second text is kept as it is.
    const std::string chapter =
        "\"Say \\\"hi\\\" \\\\ now\" \"Line one\nline two\" \"A hint\"\n"
        "10 20  300 30 350 40  50 60 70 80  90 100\n"
        "9\n"
        "150 110  400 120  130 140  150 160\n"
        "1 0 0 0 0\n"
        "1e1 700 800  0 0 1000 1000  1 2 3 4\n";
    WriteText(path, Scenario(chapter));
    Definition d;
    std::string error;
    ASSERT_TRUE(TutorialStoreAdapter(path, "p").LoadDefinition(d, error)) << error;
    const auto& c = d.chapters[0];
    EXPECT_EQ(d.mapPath, "maps/tutorial.zmmap");
    EXPECT_EQ(c.title, "Say \"hi\" \\ now");
    EXPECT_EQ(c.text, "Line one\nline two");
    EXPECT_EQ(c.secondaryText, "A hint");
    EXPECT_EQ(c.checkpoint.x, 10.0f);
    EXPECT_EQ(c.checkpoint.y, 20.0f);
    EXPECT_EQ(c.zoneA.minX, 300.0f);
    EXPECT_EQ(c.zoneA.maxY, 40.0f);
    EXPECT_EQ(c.zoneB.minX, 50.0f);
    EXPECT_EQ(c.zoneB.maxY, 80.0f);
    EXPECT_EQ(c.target.x, 90.0f);
    EXPECT_EQ(c.target.y, 100.0f);
    EXPECT_EQ(c.objectives, 9);
    EXPECT_EQ(c.entrance.x, 150.0f);
    EXPECT_EQ(c.exit.y, 120.0f);
    EXPECT_EQ(c.equipmentPosition.x, 130.0f);
    EXPECT_EQ(c.auxPoint.y, 160.0f);
    EXPECT_EQ(c.equipmentPickup, 1);
    // Written as 1e1 in the file: numbers with an exponent are accepted.
    EXPECT_EQ(c.duration, 10.0f);
    EXPECT_EQ(c.rangeLow, 700.0f);
    EXPECT_EQ(c.rangeHigh, 800.0f);
    EXPECT_EQ(c.region.maxX, 1000.0f);
    EXPECT_EQ(c.arena.minX, 1.0f);
    EXPECT_EQ(c.arena.maxY, 4.0f);
    // The last block can read correctly only if the reader stood at the right place after the
    // unusual first one.
    EXPECT_EQ(d.chapters[4].title, "Premiers pas");
}

TEST(TutorialScenarioFile, RefusalsGiveTheirMessage) {
    const std::string kMissing = "The tutorial scenario is missing or too large.";
    const std::string kFormat = "The tutorial scenario has an invalid format.";
    const std::string kIncomplete = "The tutorial chapter is incomplete.";
    const std::string kUnexpected = "Unexpected data in the tutorial scenario.";
    const std::string valid = Scenario();
    // Pads with spaces at the end, which the white space case below shows to be harmless, so the
    // size alone decides. The size must not be below that of the valid text, since the subtraction
    // is unsigned.
    const auto padTo = [&](size_t size) {
        std::string text = valid;
        text.append(size - text.size(), ' ');
        return text;
    };
    // Every chapter block but the last, then the last one short of its final value.
    std::string shortLast = valid.substr(0, valid.rfind(" 0\n")) + "\n";
    struct Case {
        const char* label;
        std::string text;
        std::string expected;
    };
    // A block has 3 texts and 37 numbers, 40 values in all, and shortLast drops the very last one.
    // The messages also tell the stages apart: objectives of 2048 are refused while the values are
    // read, but 0 gets through the reading and is refused by the later chapter check.
    const Case cases[] = {
        {"exactly 64 KiB", padTo(65536), "ok"},
        {"one byte more", padTo(65537), kMissing},
        {"version 3", Replace(valid, "ZMTUTORIAL 4", "ZMTUTORIAL 3"), kFormat},
        {"lower-case word", Replace(valid, "ZMTUTORIAL", "zmtutorial"), kFormat},
        {"no map path", "ZMTUTORIAL 4", kFormat},
        {"39 values in a chapter", shortLast, kIncomplete},
        {"kind 5", Replace(valid, "0 0 0 0 0\n", "0 5 0 0 0\n"), kIncomplete},
        {"65 swings", Replace(valid, "0 0 0 0 0\n", "0 0 0 65 0\n"), kIncomplete},
        {"gate 256", Replace(valid, "0 0 0 0 0\n", "0 0 0 0 256\n"), kIncomplete},
        {"objectives 2048", Replace(valid, "\n1\n", "\n2048\n"), kIncomplete},
        {"a word for a number", Replace(valid, "\n1\n", "\none\n"), kIncomplete},
        {"unclosed text", Replace(valid, "\"Premiers pas\"", "\"Premiers pas"), kIncomplete},
        {"trailing token", valid + "extra\n", kUnexpected},
        {"trailing white space", valid + " \t\n\n", "ok"},
        {"check fails", Replace(valid, "\"maps/tutorial.zmmap\"", "\"\""), "The tutorial map path is invalid."},
        {"chapter check fails", Replace(valid, "\n1\n", "\n0\n"), "Invalid tutorial chapter data."},
    };
    zm_test::TempDir dir;
    for (const Case& c : cases) {
        const fs::path path = dir.path() / "s.zmtutorial";
        WriteText(path, c.text);
        EXPECT_EQ(LoadError(path), c.expected) << c.label;
    }
    EXPECT_EQ(LoadError(dir.path() / "absent.zmtutorial"), kMissing);
}

TEST(TutorialProgressFile, ReadsEveryVersionAndRefusesDamage) {
    struct Case {
        const char* line;
        Progress expected;
    };
    const Progress none;
    // Version 5 holds two chapter masks, the chapter to resume at and five heights. Masks stop at
    // 31 and the chapter at 4, as there are five chapters. Older versions knew fewer: 4 is already
    // too large a mask in version 2, and 16 in version 3. There, a record with its whole course
    // done moves on by one, so "15 0 3" resumes at 4.
    const Case cases[] = {
        {"ZMTUTORIAL_PROGRESS 5 3 4 2 10 0 0 0 0\n", {3, 4, 2, {10, 0, 0, 0, 0}}},
        {"ZMTUTORIAL_PROGRESS 5 3 1 2 0 0 0 0 0\n", none},   // masks overlap
        {"ZMTUTORIAL_PROGRESS 5 3 4 2 0 0 0 0\n", none},     // four heights
        {"ZMTUTORIAL_PROGRESS 5 3 4 2 0 0 0 0 0 x\n", none}, // extra token
        {"ZMTUTORIAL_PROGRESS 5 3 4 2 0 0 0 0 100001\n", none},
        {"ZMTUTORIAL_PROGRESS 5 32 0 0 0 0 0 0 0\n", none},
        {"ZMTUTORIAL_PROGRESS 5 0 0 5 0 0 0 0 0\n", none},
        {"ZMTUTORIAL_PROGRESS 6 0 0 0 0 0 0 0 0\n", none},
        {"ZMTUTORIAL_PROGRESS 1 0 0 0\n", none},
        {"zmtutorial_progress 4 1 0 1\n", none},
        {"ZMTUTORIAL_PROGRESS 4 1 2 3\n", {1, 2, 3, {}}},
        {"ZMTUTORIAL_PROGRESS 2 1 2 1\n", {1, 2, 2, {}}},    // both chapters done: resume after them
        {"ZMTUTORIAL_PROGRESS 2 1 0 1\n", {1, 0, 1, {}}},
        {"ZMTUTORIAL_PROGRESS 2 4 0 0\n", none},
        {"ZMTUTORIAL_PROGRESS 3 15 0 3\n", {15, 0, 4, {}}},
        {"ZMTUTORIAL_PROGRESS 3 16 0 0\n", none},
        {"", none},
    };
    zm_test::TempDir dir;
    const fs::path path = dir.path() / "tutorial.progress";
    const TutorialStoreAdapter store("s", path);
    for (const Case& c : cases) {
        WriteText(path, c.line);
        EXPECT_EQ(store.LoadProgress(), c.expected) << c.line;
    }
    EXPECT_EQ(TutorialStoreAdapter("s", dir.path() / "absent").LoadProgress(), none);
}

// A link to an endless device or a huge file in place of either file is
// refused by its size, before anything is read.
TEST(TutorialProgressFile, RefusesEndlessAndHugeFiles) {
    zm_test::TempDir dir;
    const fs::path progress = dir.path() / "tutorial.progress";
    const fs::path scenario = dir.path() / "basics.zmtutorial";
    // Reading this device never ends, so a loader that read first and judged the size later would
    // not return.
    fs::create_symlink("/dev/zero", progress);
    fs::create_symlink("/dev/zero", scenario);
    EXPECT_EQ(TutorialStoreAdapter("s", progress).LoadProgress(), Progress{});
    EXPECT_EQ(LoadError(scenario), "The tutorial scenario is missing or too large.");

    // The link has to go first, or the write would pass through it to the device and leave no
    // regular file to load.
    fs::remove(progress);
    WriteText(progress, "ZMTUTORIAL_PROGRESS 4 1 2 3\n" + std::string(10 * 1024 * 1024, ' '));
    EXPECT_EQ(TutorialStoreAdapter("s", progress).LoadProgress(), Progress{});
    // The same line without the padding loads, which shows that the size was the reason for the
    // refusal above.
    WriteText(progress, "ZMTUTORIAL_PROGRESS 4 1 2 3\n");
    EXPECT_EQ(TutorialStoreAdapter("s", progress).LoadProgress(), (Progress{1, 2, 3, {}}));
}

TEST(TutorialProgressFile, SavingKeepsTheBestHeightsAndRefusesBadRecords) {
    zm_test::TempDir dir;
    const fs::path path = dir.path() / "deeper" / "tutorial.progress";
    const TutorialStoreAdapter store("s", path);
    ASSERT_TRUE(store.SaveProgress({1, 0, 1, {12, 3, 0, 0, 123.5f}}));  // creates the folder
    EXPECT_EQ(ReadText(path), "ZMTUTORIAL_PROGRESS 5 1 0 1 12 3 0 0 123.5\n");

    // Heights are merged slot by slot with those in the file, while the masks and the chapter are
    // taken from the new record: 12 stays over 5, and 100000, the largest height accepted,
    // replaces 0.
    ASSERT_TRUE(store.SaveProgress({3, 4, 3, {5, 0, 0, 100000, 0}}));
    EXPECT_EQ(ReadText(path), "ZMTUTORIAL_PROGRESS 5 3 4 3 12 3 0 100000 123.5\n");
    EXPECT_EQ(store.LoadProgress(), (Progress{3, 4, 3, {12, 3, 0, 100000, 123.5f}}));

    const std::string before = ReadText(path);
    // In order: chapter past the last, a sixth mask bit, overlapping masks, a negative height, one
    // above the limit, and NaN. NaN fails both "below 0" and "above 100000", so a check written
    // that way would let it in.
    const Progress bad[] = {
        {0, 0, 5, {}},
        {32, 0, 0, {}},
        {1, 1, 0, {}},
        {0, 0, 0, {-1, 0, 0, 0, 0}},
        {0, 0, 0, {0, 0, 0, 0, 100001}},
        {0, 0, 0, {0, NAN, 0, 0, 0}},
    };
    for (const Progress& p : bad) EXPECT_FALSE(store.SaveProgress(p));
    EXPECT_EQ(ReadText(path), before);

    // A folder that cannot be made.
    WriteText(dir.path() / "file", "x");
    EXPECT_FALSE(TutorialStoreAdapter("s", dir.path() / "file" / "tutorial.progress").SaveProgress({}));
}

TEST(TutorialProgressFile, DefaultsToTheUserFolder) {
    zm_test::TempDir dir;
    const char* old = std::getenv("APPDATA");
    // Copied because setenv may invalidate the pointer getenv gave. After that, the pointer serves
    // only to tell whether the variable was set.
    const std::string saved = old ? old : "";
    // Set before the adapter is built, so that the default path falls inside the temporary folder
    // and not in the real user's.
    setenv("APPDATA", dir.path().c_str(), 1);
    const TutorialStoreAdapter store("s", "");
    EXPECT_EQ(store.ProgressPath(), dir.path() / "zelmoran" / "tutorial.progress");
    EXPECT_TRUE(store.SaveProgress({1, 0, 1, {}}));
    EXPECT_EQ(TutorialStoreAdapter("s", "").LoadProgress().completed, 1);
    // Later tests in this process would otherwise inherit a folder that is removed with this test.
    // A variable that was not set is unset again, not left empty.
    if (old) setenv("APPDATA", saved.c_str(), 1); else unsetenv("APPDATA");
}

}  // namespace
