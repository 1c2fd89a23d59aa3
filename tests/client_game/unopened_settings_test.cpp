// A settings file the player's user cannot open (another user's, as after a
// start with more rights): the client runs on its defaults, says why in the
// per-user folder's log and leaves the file exactly as it was.

#include <sys/stat.h>

#include "tests/client_game/client_window.h"

namespace zm_client_test {
namespace {

class ClientGameUnopenedSettings : public ClientWindow {};

TEST_F(ClientGameUnopenedSettings, TheGameRunsOnDefaultsAndLeavesTheFileAsItIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "the client runs as a second user, which only root can start";
    constexpr uid_t kPlayer = 65534;
    const fs::path folder = scratch / "appdata" / "zelmoran";
    fs::create_directories(folder);
    GiveFoldersTo(kPlayer);
    const fs::path settings = folder / "settings.json";
    const std::string theirs = "{\n  \"language\": \"de\"\n}\n";
    std::ofstream(settings, std::ios::binary) << theirs;
    ASSERT_EQ(::chmod(settings.c_str(), 0600), 0);  // root's, closed to the player
    runAs = kPlayer;
    Launch();
    ASSERT_TRUE(WaitForHome("home")) << "exit " << exitCode << "\n" << Errors();
    EXPECT_EQ(Quit(), 0) << Errors();

    EXPECT_EQ(ReadText(settings), theirs);
    struct stat info {};
    ASSERT_EQ(::stat(settings.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename().string().rfind("settings.json.", 0), std::string::npos)
            << entry.path() << ": nothing is moved or copied without a change";
    }
    const std::string log = ReadText(folder / "graphics.log");
    EXPECT_NE(log.find("FILES: cannot read " + settings.string() +
                       ": it belongs to another user, and this one may not open it; the game runs on the default "
                       "settings and leaves the file as it is"),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace zm_client_test
