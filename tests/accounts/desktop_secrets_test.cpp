// Where the users' keys go: runs the key probe inside a private session bus
// with a real secret service (unlocked for the test), inside a bus whose
// secret service cannot take a key, and with no bus at all.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/build_paths.h"
#include "tests/server/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

enum class Session {
  None,     // no session bus
  Keyring,  // a bus with an unlocked secret service
  Refusing  // a bus whose secret service has no unlocked collection
};

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    if (::access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

class DesktopSecrets : public ::testing::Test {
protected:
  void SetUp() override {
    if (!OnPath("dbus-run-session") || !OnPath("gnome-keyring-daemon")) {
      GTEST_SKIP() << "needs dbus-run-session and gnome-keyring-daemon";
    }
    fs::create_directories(home());
    fs::create_directories(runtime());
    ::chmod(runtime().c_str(), 0700);
  }

  fs::path home() const { return temp_.path() / "home"; }
  fs::path runtime() const { return temp_.path() / "run"; }
  fs::path appData() const { return temp_.path() / "roaming"; }
  fs::path accounts() const { return appData() / "zelmoran" / "accounts"; }
  fs::path vaultKey() const { return accounts() / "credentials.key"; }
  fs::path serversKey() const { return appData() / "zelmoran" / "map-servers.key"; }

  // What the probe printed, its arguments run in the given session.
  std::string Probe(Session session, const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    const std::string probe = std::string(ZM_BINARY_DIR) + "/tests/user_key_probe";
    if (session != Session::None) {
      argv = {"dbus-run-session", "--", "sh", "-c"};
      // The unlock password comes on standard input; the daemon creates the
      // login collection with it at the first start and opens it after.
      argv.push_back(session == Session::Keyring
                         ? "printf %s zelmoran | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 "
                           "&& exec \"$@\""
                         : "exec \"$@\"");
      argv.push_back("sh");
    }
    argv.push_back(probe);
    argv.insert(argv.end(), args.begin(), args.end());

    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      if (name == "DBUS_SESSION_BUS_ADDRESS" || name == "XDG_RUNTIME_DIR" || name == "HOME" || name == "APPDATA" ||
          name == "XDG_CONFIG_HOME" || name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "ASAN_OPTIONS" ||
          name == "TSAN_OPTIONS") {
        continue;
      }
      env.push_back(text);
    }
    env.push_back("HOME=" + home().string());
    env.push_back("XDG_RUNTIME_DIR=" + runtime().string());
    env.push_back("APPDATA=" + appData().string());
    // The desktop libraries keep their connections for the process's life,
    // and their threads are not built for the race checker: the probe is
    // judged by what it prints, the races of this code by the tests in process.
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    env.push_back("TSAN_OPTIONS=exitcode=0:report_bugs=0");

    std::vector<char*> rawArgs;
    for (std::string& arg : argv) rawArgs.push_back(arg.data());
    rawArgs.push_back(nullptr);
    std::vector<char*> rawEnv;
    for (std::string& entry : env) rawEnv.push_back(entry.data());
    rawEnv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The bus and the daemons talk on standard error about this bare session.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, rawArgs[0], &actions, nullptr, rawArgs.data(), rawEnv.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string printed;
    char buffer[512];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof(buffer))) > 0;) printed.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    if (spawned != 0) return "not started";
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "probe status " << status;
    return printed;
  }

  std::string ReadVault(Session session) { return Probe(session, {"read-vault", accounts().string()}); }

  zm_test::TempDir temp_;
};

const std::string kToken(40, 't');
const std::string kLinked = "https://maps.example.org " + kToken + "\nend\n";

TEST_F(DesktopSecrets, WithASecretServiceTheKeysLiveInItAndNotBesideTheFiles) {
  EXPECT_EQ(Probe(Session::Keyring, {"save-vault", accounts().string(), "signed-in"}), "saved\n");
  EXPECT_TRUE(fs::exists(accounts() / "credentials.vault"));
  EXPECT_FALSE(fs::exists(vaultKey())) << "the key was written beside the vault";
  EXPECT_EQ(Probe(Session::Keyring, {"link-server", "https://maps.example.org", kToken}), "linked\n");
  EXPECT_FALSE(fs::exists(serversKey())) << "the key was written beside the linked servers";

  // A later session of the same user opens both.
  EXPECT_EQ(ReadVault(Session::Keyring), "text signed-in\n");
  EXPECT_EQ(Probe(Session::Keyring, {"list-servers"}), kLinked);
  // Without the session the files alone open nothing.
  EXPECT_EQ(ReadVault(Session::None), "error Account vault corrupt\n");
  EXPECT_EQ(Probe(Session::None, {"list-servers"}), "end\n");
}

TEST_F(DesktopSecrets, AKeyFileFromBeforeKeepsOpeningAndMovesIntoTheStore) {
  EXPECT_EQ(Probe(Session::None, {"save-vault", accounts().string(), "from before"}), "saved\n");
  EXPECT_EQ(Probe(Session::None, {"link-server", "https://maps.example.org", kToken}), "linked\n");
  ASSERT_TRUE(fs::exists(vaultKey()));
  ASSERT_TRUE(fs::exists(serversKey()));

  EXPECT_EQ(ReadVault(Session::Keyring), "text from before\n");
  EXPECT_EQ(Probe(Session::Keyring, {"list-servers"}), kLinked);
  EXPECT_FALSE(fs::exists(vaultKey())) << "the key file stayed once the store held the key";
  EXPECT_FALSE(fs::exists(serversKey()));
  EXPECT_EQ(ReadVault(Session::Keyring), "text from before\n");
  EXPECT_EQ(Probe(Session::Keyring, {"list-servers"}), kLinked);
}

TEST_F(DesktopSecrets, ABusWhoseStoreTakesNothingFallsBackToTheKeyFile) {
  EXPECT_EQ(Probe(Session::Refusing, {"save-vault", accounts().string(), "kept in a file"}), "saved\n");
  EXPECT_TRUE(fs::exists(vaultKey()));
  struct stat info {};
  ASSERT_EQ(::stat(vaultKey().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadVault(Session::Refusing), "text kept in a file\n");
  EXPECT_EQ(ReadVault(Session::None), "text kept in a file\n");
}

}  // namespace
