/*
 * Checks that saving a file either puts the whole new content at the target or leaves the old
 * target as it was. Each writing test works in a TempFolder and compares the folder's full listing
 * with the one name it expects, so a leftover temporary shows up whatever it is called. The name
 * test needs no disk, as it only asks for two temporary paths and compares them.
 */
#include "infra/files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "tests/maps/temp_folder.h"

namespace {

TEST(AtomicFile, ReplacesTheTargetAndLeavesNoTemporary) {
    TempFolder folder;
    const auto target = folder / "settings.json";
    TempFolder::Write(target, {'o', 'l', 'd'});
    const std::vector<uint8_t> fresh = {'n', 'e', 'w', '!'};
    std::string error;
    ASSERT_TRUE(infra::WriteFileAtomically(target, fresh, {}, &error)) << error;
    EXPECT_EQ(TempFolder::Read(target), fresh);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"settings.json"});

    // An empty file is a valid content too.
    ASSERT_TRUE(infra::WriteFileAtomically(target, std::vector<uint8_t>{}));
    EXPECT_TRUE(TempFolder::Read(target).empty());
}

TEST(AtomicFile, AppliesTheRequestedMode) {
    TempFolder folder;
    const auto target = folder / "secret";
    ASSERT_TRUE(infra::WriteFileAtomically(target, std::vector<uint8_t>{1}, {.mode = 0600}));
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // st_mode also carries the file type, so the mask keeps just the permission bits: 0100600 for
    // a regular file becomes 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(AtomicFile, FailedSaveKeepsTheOldFileAndRemovesTheTemporary) {
    TempFolder folder;
    // The target is a non-empty folder: everything works up to the rename.
    const auto target = folder / "busy";
    std::filesystem::create_directories(target / "inside");
    std::string error;
    EXPECT_FALSE(infra::WriteFileAtomically(target, std::vector<uint8_t>{1, 2, 3}, {}, &error));
    // The message must name the rename, which shows that the save got as far as its last step. An
    // earlier failure would leave the listing below proving little about cleaning up.
    EXPECT_NE(error.find("rename"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"busy"});

    // A missing parent folder fails before anything is created.
    EXPECT_FALSE(infra::WriteFileAtomically(folder / "no" / "file", std::vector<uint8_t>{1}));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"busy"});
}

TEST(AtomicFile, TemporaryNamesCarryTheProcessAndNeverRepeat) {
    const std::filesystem::path target = "/x/map.zmmap";
    const std::string first = infra::AtomicTemporaryPath(target).string();
    const std::string second = infra::AtomicTemporaryPath(target).string();
    // The prefix includes the target's own folder, because a rename replaces a file in one step
    // only within one filesystem. The search with position 0 succeeds only when the path starts
    // with the prefix.
    const std::string prefix = "/x/map.zmmap.tmp-" + std::to_string(::getpid()) + "-";
    EXPECT_EQ(first.rfind(prefix, 0), 0u) << first;
    EXPECT_EQ(second.rfind(prefix, 0), 0u) << second;
    EXPECT_NE(first, second);
}

TEST(AtomicFile, ConcurrentWritersEachLeaveAWholeFile) {
    TempFolder folder;
    const auto target = folder / "shared.bin";
    constexpr int kWriters = 6;
    std::vector<std::thread> threads;
    // One slot per thread lets each writer count without a lock, and the slots are read only after
    // every join.
    std::vector<int> failures(kWriters, 0);
    for (int t = 0; t < kWriters; ++t) {
        threads.emplace_back([&, t] {
            // Length and letter both identify the writer: writer 2 saves 4098 bytes of 'c'. A mix
            // of two saves would break that pairing.
            const std::vector<uint8_t> bytes(4096 + t, static_cast<uint8_t>('a' + t));
            for (int i = 0; i < 20; ++i) {
                if (!infra::WriteFileAtomically(target, bytes)) ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kWriters; ++t) EXPECT_EQ(failures[t], 0) << t;
    const std::vector<uint8_t> result = TempFolder::Read(target);
    // Both bounds are asserted before the writer's number is used to build the expected content,
    // since a shorter file would give a negative number.
    ASSERT_GE(result.size(), 4096u);
    const int writer = static_cast<int>(result.size()) - 4096;
    ASSERT_LT(writer, kWriters);
    EXPECT_EQ(result, std::vector<uint8_t>(4096 + writer, static_cast<uint8_t>('a' + writer)));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"shared.bin"});
}

}  // namespace
