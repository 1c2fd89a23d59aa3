/*
 * Exercises the per-account profile frame files and the client store bound to them. An account
 * folder, named by the hex of the id's bytes, holds an "equipped" text with a frame number and a
 * marker file for each tier recorded. The writers create these, loading turns them back into a
 * history, and initializing points the global store at a root and clears what it held. That store
 * is shared by the whole process, so a test that binds it has to reset it.
 */
#include "infra/adapters/client_files/profile_frame_files.h"

#include <gtest/gtest.h>

#include <string>

#include "application/client/online/profile_frame_history.h"
#include "tests/maps/temp_folder.h"

namespace {

using infra::adapters::LoadProfileFrameHistory;
using infra::adapters::ProfileAccountFolder;
using infra::adapters::ProfileFrameHistory;
using infra::adapters::WriteEquippedProfileFrame;
using infra::adapters::WriteReachedTier;
namespace frame_detail = application::client::frame_detail;

// Writes the text byte for byte with no line end added, so an empty text still creates a file.
void WriteProfileText(const std::filesystem::path& path, const std::string& text) {
    TempFolder::Write(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(ProfileFrames, NamesAccountFoldersByTheIdBytes) {
    const std::filesystem::path root = "/root";
    // Two lowercase digits per byte: 'A' is 41, 'z' is 7a, and the byte ff must not widen through
    // a signed char.
    EXPECT_EQ(ProfileAccountFolder(root, "Az\xff"), root / "417aff");
    std::string hex;
    for (int i = 0; i < 80; ++i) hex += "01";
    // 80 bytes is the longest id accepted, giving a name of 160 digits; an empty or 81-byte id
    // gives an empty path.
    EXPECT_EQ(ProfileAccountFolder(root, std::string(80, '\x01')), root / hex);
    EXPECT_TRUE(ProfileAccountFolder(root, "").empty());
    EXPECT_TRUE(ProfileAccountFolder(root, std::string(81, 'a')).empty());
}

TEST(ProfileFrames, ReadsOnlyOneAllowedEquippedFrame) {
    TempFolder folder;
    const std::string id = "player-1";
    const auto file = ProfileAccountFolder(folder.path(), id) / "equipped";
    std::filesystem::create_directories(file.parent_path());
    // Whitespace around one number is ignored, and -2 is also the answer for text that cannot be
    // used, such as 12 or -1. The last two rows set the length limit: 16 bytes read, 17 do not,
    // even when the excess is only spaces.
    const struct {
        std::string text;
        int32_t expected;
    } cases[] = {
        {"5\n", 5},       {"11\n", 11},      {"-2\n", -2},       {"0", 0},          {"  \n 7 \n\t", 7},
        {"+3\n", 3},      {"12\n", -2},      {"-1\n", -2},       {"3 4\n", -2},     {"3x\n", -2},
        {"x\n", -2},      {"\n", -2},        {"", -2},           {"+-3\n", -2},     {"99999999999\n", -2},
        {"7" + std::string(15, ' '), 7},     {"7" + std::string(16, ' '), -2},
    };
    for (const auto& c : cases) {
        WriteProfileText(file, c.text);
        EXPECT_EQ(LoadProfileFrameHistory(folder.path(), id).equippedFrame, c.expected) << '"' << c.text << '"';
    }
}

TEST(ProfileFrames, HighestTierIsTheHighestRegularMarker) {
    TempFolder folder;
    const std::string id = "0123abcd";
    const auto account = ProfileAccountFolder(folder.path(), id);
    EXPECT_EQ(LoadProfileFrameHistory(folder.path(), id), ProfileFrameHistory{});
    std::filesystem::create_directories(account / "transcendent");  // a folder does not count
    EXPECT_EQ(LoadProfileFrameHistory(folder.path(), id).highestTier, -1);
    WriteProfileText(account / "mercury", "1\n");
    WriteProfileText(account / "neptune", "1\n");
    // The highest marker decides, not how many there are: two files give 7, the number of
    // "neptune".
    EXPECT_EQ(LoadProfileFrameHistory(folder.path(), id).highestTier, 7);
    WriteProfileText(account / "eternal", "");  // only existence counts
    EXPECT_EQ(LoadProfileFrameHistory(folder.path(), id).highestTier, 8);
}

TEST(ProfileFrames, WritersRoundTripAndRefuseWhatHasNoFile) {
    TempFolder folder;
    const auto root = folder / "profile-frames";
    const std::string id(80, 'q');
    // 11 comes last because the checks below expect it, and "11\n" alone shows that each write
    // replaces the earlier text.
    for (const int32_t frame : {-2, 0, 11}) {
        ASSERT_TRUE(WriteEquippedProfileFrame(root, id, frame));
        EXPECT_EQ(LoadProfileFrameHistory(root, id).equippedFrame, frame);
    }
    const auto equipped = TempFolder::Read(ProfileAccountFolder(root, id) / "equipped");
    EXPECT_EQ(std::string(equipped.begin(), equipped.end()), "11\n");
    ASSERT_TRUE(WriteReachedTier(root, id, 3));
    // Recording 0 after 3 must not lower the tier, since each tier has its own marker.
    ASSERT_TRUE(WriteReachedTier(root, id, 0));
    EXPECT_EQ(LoadProfileFrameHistory(root, id), (ProfileFrameHistory{11, 3}));
    const auto marker = TempFolder::Read(ProfileAccountFolder(root, id) / "mars");
    EXPECT_EQ(std::string(marker.begin(), marker.end()), "1\n");

    const std::string tooLong(81, 'q');
    EXPECT_FALSE(WriteEquippedProfileFrame(root, tooLong, 3));
    EXPECT_FALSE(WriteReachedTier(root, tooLong, 3));
    EXPECT_FALSE(WriteEquippedProfileFrame(root, "", 3));
    EXPECT_FALSE(WriteReachedTier(root, id, 10));
    EXPECT_FALSE(WriteReachedTier(root, id, -1));
    EXPECT_EQ(LoadProfileFrameHistory(root, tooLong), ProfileFrameHistory{});
    // The refused writes must leave nothing behind, so the root holds just the folder of the valid
    // id.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), {}), 1);
}

TEST(ProfileFrames, InitializingBindsTheClientStoreToTheFiles) {
    TempFolder folder;
    const auto root = folder / "profile-frames";
    const std::string id = "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f";
    ASSERT_TRUE(WriteEquippedProfileFrame(root, id, 4));
    ASSERT_TRUE(WriteReachedTier(root, id, 3));
    // The file says 3, so reading 3 after the binding proves that this 9 was dropped.
    frame_detail::Data().cache[id].highestTier = 9;  // what an earlier binding held
    frame_detail::Data().publicAccountId = id;
    frame_detail::Data().administrator = true;

    infra::adapters::InitializeProfileFrames(root);
    EXPECT_TRUE(frame_detail::Data().cache.empty());
    EXPECT_TRUE(frame_detail::Data().publicAccountId.empty());
    EXPECT_FALSE(frame_detail::Data().administrator);
    EXPECT_EQ(frame_detail::Account(id).equipped, 4);
    EXPECT_EQ(frame_detail::Account(id).highestTier, 3);

    application::client::RecordProfileTier(id, 5);
    EXPECT_EQ(frame_detail::Account(id).highestTier, 5);
    ASSERT_TRUE(frame_detail::Data().saveEquipped(id, 10));
    // Binding again empties the cache, so the 5 and 10 below can only come from the files.
    infra::adapters::InitializeProfileFrames(root);
    EXPECT_EQ(frame_detail::Account(id).highestTier, 5);
    EXPECT_EQ(frame_detail::Account(id).equipped, 10);
    EXPECT_EQ(frame_detail::Account("").highestTier, -1);  // no file is looked for

    // A root that cannot hold folders: the tier stays unrecorded in memory too.
    WriteProfileText(folder / "taken", "");
    // "taken" is a regular file, so no account folder can be made beneath it.
    infra::adapters::InitializeProfileFrames(folder / "taken");
    application::client::RecordProfileTier(id, 2);
    EXPECT_EQ(frame_detail::Account(id).highestTier, -1);
    EXPECT_FALSE(frame_detail::Data().saveEquipped(id, 1));
    // The store outlives the test; without this reset, later tests would find it still bound to a
    // temporary folder.
    frame_detail::Data() = {};
}

}  // namespace
