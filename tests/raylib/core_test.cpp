/*
 * Covers the parts of raylib_core that work without a window: trace logging, path and file
 * helpers, and random numbers. The log level and the random seed are state shared by the whole
 * process, so a test sets what it depends on first, and the fatal-log test puts the level back.
 * File checks work in a fresh temporary directory, removed at the end of the test.
 */
#include "raylib_core/raylib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>

namespace {

TEST(TraceLogging, LevelsPrefixAndFilter) {
    SetTraceLogLevel(LOG_INFO);
    testing::internal::CaptureStdout();
    TraceLog(LOG_WARNING, "value %d", 42);
    TraceLog(LOG_DEBUG, "hidden");
    TraceLog(LOG_INFO, "shown");
    std::string out = testing::internal::GetCapturedStdout();
    // One exact comparison covers the prefix, the formatting, the added newline and the absence of
    // the debug line, which ranks below LOG_INFO.
    EXPECT_EQ(out, "WARNING: value 42\nINFO: shown\n");
}

TEST(TraceLogging, FatalEndsTheProcessWithStatusOne) {
    EXPECT_EXIT(TraceLog(LOG_FATAL, "RLGL: native graphics backend initialization failed"), testing::ExitedWithCode(1), "");
    // The exit must not depend on the message being printed. EXPECT_EXIT runs the call in a child
    // process, which takes over the level set here.
    SetTraceLogLevel(LOG_NONE);
    EXPECT_EXIT(TraceLog(LOG_FATAL, "filtered but still fatal"), testing::ExitedWithCode(1), "");
    SetTraceLogLevel(LOG_INFO);
}

struct PathCase {
    const char *path;
    const char *fileName;
    const char *withoutExt;
    const char *directory;
};

TEST(FileHelpers, PathPieces) {
    // Only the last extension is cut, so replay.tar.gz gives replay.tar; a path without a slash
    // has the directory ".", and a file in the root keeps "/".
    const PathCase cases[] = {
        { "assets/ui/icon.png", "icon.png", "icon", "assets/ui" },
        { "replay.tar.gz", "replay.tar.gz", "replay.tar", "." },
        { "/abs/file", "file", "file", "/abs" },
        { "/root.txt", "root.txt", "root", "/" },
    };
    for (const PathCase &c : cases) {
        EXPECT_STREQ(GetFileName(c.path), c.fileName) << c.path;
        EXPECT_STREQ(GetFileNameWithoutExt(c.path), c.withoutExt) << c.path;
        EXPECT_STREQ(GetDirectoryPath(c.path), c.directory) << c.path;
    }
    EXPECT_STREQ(GetFileExtension("a/b.PNG"), ".PNG");
    EXPECT_EQ(GetFileExtension("noext"), nullptr);
    EXPECT_TRUE(IsFileExtension("a/b.PNG", ".jpg;.png"));
    EXPECT_FALSE(IsFileExtension("a/b.png", ".jpg"));
    EXPECT_STREQ(GetPrevDirectoryPath("/usr/share/fonts"), "/usr/share");
    EXPECT_STREQ(GetPrevDirectoryPath("/usr"), "/");
    EXPECT_TRUE(IsFileNameValid("settings.json"));
    EXPECT_FALSE(IsFileNameValid("a/b"));
    EXPECT_FALSE(IsFileNameValid(""));
}

TEST(FileHelpers, FilesAndDirectoriesOnDisk) {
    const char *appDir = GetApplicationDirectory();
    ASSERT_GT(strlen(appDir), 1u);
    EXPECT_EQ(appDir[strlen(appDir) - 1], '/');
    EXPECT_TRUE(DirectoryExists(appDir));

    char dir[] = "/tmp/zm_files_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string nested = std::string(dir) + "/a/b";
    EXPECT_EQ(MakeDirectory(nested.c_str()), 0);
    EXPECT_TRUE(DirectoryExists(nested.c_str()));
    std::string file = nested + "/data.bin";
    // The zero in the middle would cut the data short if it were handled as a string.
    unsigned char bytes[5] = { 1, 2, 0, 4, 5 };
    ASSERT_TRUE(SaveFileData(file.c_str(), bytes, 5));
    EXPECT_TRUE(FileExists(file.c_str()));
    EXPECT_TRUE(IsPathFile(file.c_str()));
    EXPECT_EQ(GetFileLength(file.c_str()), 5);
    int size = 0;
    unsigned char *loaded = LoadFileData(file.c_str(), &size);
    ASSERT_EQ(size, 5);
    EXPECT_EQ(memcmp(loaded, bytes, 5), 0);
    UnloadFileData(loaded);
    FilePathList list = LoadDirectoryFiles(nested.c_str());
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(std::string(list.paths[0]), file);
    UnloadDirectoryFiles(list);
    EXPECT_EQ(LoadFileData((nested + "/missing").c_str(), &size), nullptr);
    // size still held 5 from the load above, so the 0 shows that a failed load resets it.
    EXPECT_EQ(size, 0);
    remove(file.c_str());
    // rmdir takes only empty directories: the file goes first, then the levels from the inside
    // out.
    rmdir(nested.c_str());
    rmdir((std::string(dir) + "/a").c_str());
    rmdir(dir);
}

TEST(Random, SeededSequencesRepeatAndStayInRange) {
    SetRandomSeed(1234);
    int first[8];
    for (int &v : first) v = GetRandomValue(-5, 5);
    SetRandomSeed(1234);
    for (int v : first) EXPECT_EQ(GetRandomValue(-5, 5), v);
    for (int i = 0; i < 1000; i++) {
        int v = GetRandomValue(10, 3);  // bounds in either order
        EXPECT_GE(v, 3);
        EXPECT_LE(v, 10);
    }
    int *seq = LoadRandomSequence(10, 0, 9);
    ASSERT_NE(seq, nullptr);
    std::set<int> unique(seq, seq + 10);
    EXPECT_EQ(unique.size(), 10u);
    UnloadRandomSequence(seq);
    // The range 0 to 9 has ten distinct values, so eleven without a repeat cannot be had.
    EXPECT_EQ(LoadRandomSequence(11, 0, 9), nullptr);
}

}  // namespace
