/*
 * Pins down the text format of the local collection preference: a leading 1, then four integers,
 * accepted whole or not at all. A failed read gives the default preference, and a write with a
 * value out of range is refused and leaves the file as it was. The last test covers the value held
 * for the whole process, which is read once from under APPDATA and then follows successful saves.
 */
#include "infra/adapters/client_files/local_collection_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/maps/temp_folder.h"

namespace {

using infra::adapters::LocalCollectionPreference;
using infra::adapters::ReadLocalCollectionFile;
using infra::adapters::WriteLocalCollectionFile;

void WriteText(const std::filesystem::path& path, const std::string& text) {
    TempFolder::Write(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(LocalCollection, ReadsOnlyAWholeValidLine) {
    TempFolder folder;
    const auto path = folder / "local-collection-v1.txt";
    const LocalCollectionPreference full{10, 1, 0, -1};
    const LocalCollectionPreference none{};
    // The values may be split by any run of blanks or line feeds, but anything else after the
    // fifth number spoils the line. The first setting takes -1 or 2 to 10, the others -1 to 1. The
    // size limit counts trailing blanks too: the text has 11 characters, so 117 spaces make 128
    // bytes and pass, while 118 make 129 and fail.
    const struct {
        std::string text;
        LocalCollectionPreference expected;
    } cases[] = {
        {"1 10 1 0 -1\n", full},
        {"\n\n  1\n 10   1\n\t0\n-1", full},
        {"1 10 1 0 -1\n   \n\n", full},
        {"+1 +2 -1 +1 0", {2, -1, 1, 0}},
        {"1 10 1 0 -1 x\n", none},
        {"1 10 1 0 -1 7\n", none},
        {"2 10 1 0 -1\n", none},
        {"1 1 0 0 0\n", none},
        {"1 11 0 0 0\n", none},
        {"1 -1 2 0 0\n", none},
        {"1 -1 0 0 -2\n", none},
        {"1 10 1 0\n", none},
        {"1 10 1 0 x\n", none},
        {"1 99999999999 0 0 0\n", none},
        {"1 10 1 0 -1" + std::string(118, ' '), none},  // 129 bytes
        {"1 10 1 0 -1" + std::string(117, ' '), full},  // 128 bytes
        {"", none},
    };
    for (const auto& c : cases) {
        WriteText(path, c.text);
        EXPECT_EQ(ReadLocalCollectionFile(path), c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(ReadLocalCollectionFile(folder / "missing"), none);
    // create_symlink fails when the path already exists, so the file goes first.
    std::filesystem::remove(path);
    // /dev/zero can be read without end, so a reader that waited for the end of the file would
    // never return.
    std::filesystem::create_symlink("/dev/zero", path);
    EXPECT_EQ(ReadLocalCollectionFile(path), none);
}

TEST(LocalCollection, WritesTheLineAndRefusesOutOfRange) {
    TempFolder folder;
    // The folder "new" does not exist yet; the write has to create it.
    const auto path = folder / "new" / "local-collection-v1.txt";
    ASSERT_TRUE(WriteLocalCollectionFile(path, {}));
    // The length of "1 -1 -1 -1 -1" with its line feed.
    EXPECT_EQ(TempFolder::Read(path).size(), 14u);
    EXPECT_EQ(ReadLocalCollectionFile(path), LocalCollectionPreference{});

    for (const LocalCollectionPreference& p :
         {LocalCollectionPreference{2, 0, 1, 1}, LocalCollectionPreference{10, 1, -1, 0}}) {
        ASSERT_TRUE(WriteLocalCollectionFile(path, p));
        EXPECT_EQ(ReadLocalCollectionFile(path), p);
    }
    const auto kept = TempFolder::Read(path);
    // Each entry has one value outside its range, next to values that are allowed. The bytes are
    // compared afterwards, so a refusal that had already emptied the file would show.
    for (const LocalCollectionPreference& bad : {LocalCollectionPreference{1, 0, 0, 0}, LocalCollectionPreference{11, 0, 0, 0},
                                                 LocalCollectionPreference{-1, 2, 0, 0}, LocalCollectionPreference{-1, 0, -2, 0},
                                                 LocalCollectionPreference{-1, 0, 0, 5}}) {
        EXPECT_FALSE(WriteLocalCollectionFile(path, bad));
    }
    EXPECT_EQ(TempFolder::Read(path), kept);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "1 10 1 -1 0\n");
}

TEST(LocalCollection, ProcessValueFollowsSuccessfulSavesOnly) {
    TempFolder folder;
    ::setenv("APPDATA", folder.path().c_str(), 1);
    std::filesystem::create_directories(folder / "zelmoran");
    WriteText(folder / "zelmoran" / "local-collection-v1.txt", "1 3 0 1 0\n");
    EXPECT_EQ(infra::adapters::LocalCollectionFile(), folder / "zelmoran" / "local-collection-v1.txt");
    // Must be the first use of the value in this process, with APPDATA and the file already in
    // place: it is read once, so an earlier call would have settled it from elsewhere.
    const LocalCollectionPreference first = infra::adapters::LocalCollection();
    EXPECT_EQ(first, (LocalCollectionPreference{3, 0, 1, 0}));

    ASSERT_TRUE(infra::adapters::SaveLocalCollection({5, 1, -1, -1}));
    EXPECT_EQ(infra::adapters::LocalCollection(), (LocalCollectionPreference{5, 1, -1, -1}));
    // The 3 is out of range, so neither the file nor the value in memory may take it.
    EXPECT_FALSE(infra::adapters::SaveLocalCollection({5, 3, -1, -1}));
    EXPECT_EQ(infra::adapters::LocalCollection(), (LocalCollectionPreference{5, 1, -1, -1}));
    // Read once per process: a change on disk is not seen.
    WriteText(folder / "zelmoran" / "local-collection-v1.txt", "1 -1 -1 -1 -1\n");
    EXPECT_EQ(infra::adapters::LocalCollection(), (LocalCollectionPreference{5, 1, -1, -1}));
    ::unsetenv("APPDATA");
}

}  // namespace
