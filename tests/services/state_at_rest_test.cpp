// What the service keeps on disk is its owner's alone, whatever the umask it
// was started with, and files made looser by hand are tightened again.

#include <sys/stat.h>

#include <filesystem>

#include "tests/services/services_fixture.h"
#include "tests/support/read_text.h"

namespace zm_services_test {
namespace {

namespace fs = std::filesystem;

using StateAtRestTest = ServicesTest;

unsigned Mode(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 01000;
}

// Umask 0 for the processes the test starts, the test's own restored after.
class PermissiveUmask {
 public:
  PermissiveUmask() : saved_(::umask(0)) {}
  ~PermissiveUmask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

TEST_P(StateAtRestTest, StateFilesAreTheOwnersAloneWhateverTheUmask) {
  const PermissiveUmask umask;
  const fs::path state = temp_.path();
  fs::permissions(state, fs::perms::all);
  const bool sqlite = GetParam() == "sqlite";
  const fs::path database = state / "services.sqlite3";
  const auto expectOwnerOnly = [&](const char* when) {
    EXPECT_EQ(Mode(state), 0700u) << when;
    EXPECT_EQ(Mode(state / "website.key"), 0600u) << when;
    EXPECT_EQ(Mode(state / "sign-in.key"), 0600u) << when;
    if (!sqlite) return;
    for (const char* file : {"services.sqlite3", "services.sqlite3-wal", "services.sqlite3-shm"}) {
      EXPECT_EQ(Mode(state / file), 0600u) << when << ": " << file;
    }
  };
  AddPlayer("Alice");
  Start();
  // The journal files exist while the service has the database open.
  ASSERT_EQ(Login("Alice")["player"]["displayName"], "Alice");
  expectOwnerOnly("made by the service");
  EXPECT_EQ(service_->Stop(SIGTERM), 0) << service_->Errors();
  service_.reset();

  fs::permissions(state, fs::perms::all);
  fs::permissions(state / "website.key", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  if (sqlite) fs::permissions(database, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  Start();
  ASSERT_EQ(Login("Alice")["player"]["displayName"], "Alice");
  expectOwnerOnly("loosened by hand");
}

// The sign-in key keeps what the accounts are known by: losing it is said
// once at start, and a key that cannot be used is named with what is wrong.
TEST_P(StateAtRestTest, ALostOrUnusableSignInKeyIsToldAtStart) {
  const fs::path key = temp_.path() / "sign-in.key";
  AddPlayer("Alice");
  Start();
  ASSERT_EQ(Login("Alice")["player"]["displayName"], "Alice");
  EXPECT_EQ(service_->Stop(SIGTERM), 0) << service_->Errors();
  EXPECT_EQ(service_->Errors().find("sign-in.key was missing"), std::string::npos) << "the first key is no loss";
  service_.reset();

  // The database knows the key it was given: a new one is refused, saying
  // what to copy, until the operator chooses to start afresh.
  const std::string first = zm_test::ReadText(key);
  fs::remove(key);
  const zm_test::ServicesRun refused = zm_test::RunServices(Args({"--listen", "127.0.0.1:0"}));
  EXPECT_EQ(refused.code, 1) << refused.err;
  EXPECT_EQ(refused.out.find("ready"), std::string::npos);
  EXPECT_NE(refused.err.find(key.string() + " was missing and the new one made is not the key this database was "
                             "given"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("copy sign-in.key from the state folder of a service already on this database into " +
                             temp_.path().string() + ", or start with --forget-known-places"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.err.find(first.substr(0, 20)), std::string::npos) << "a fingerprint, never the key";
  ASSERT_NE(zm_test::ReadText(key), first);
  EXPECT_EQ(zm_test::RunServices(Args({"--listen", "127.0.0.1:0"})).code, 1) << "the made key is no better the second time";

  Start({"--forget-known-places"});
  EXPECT_NE(service_->Errors().find("sign-in.key is now the key of this database"), std::string::npos)
      << service_->Errors();
  EXPECT_NE(service_->Errors().find("the 1 places accounts signed in from and the device cookies given under the one "
                                    "before are no longer recognised"),
            std::string::npos)
      << service_->Errors();
  EXPECT_EQ(Rows().at("known_places"), 0);
  ASSERT_EQ(Login("Alice")["player"]["displayName"], "Alice");
  EXPECT_EQ(service_->Stop(SIGTERM), 0) << service_->Errors();
  service_.reset();
  // The key it took is the database's from then on.
  Start();
  EXPECT_EQ(service_->Errors().find("sign-in.key"), std::string::npos) << service_->Errors();
  EXPECT_EQ(service_->Stop(SIGTERM), 0) << service_->Errors();
  service_.reset();

  const struct {
    const char* what;
    void (*make)(const fs::path&);
    const char* says;
  } unusable[] = {
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }, "a folder stands where the file should be"},
      {"a link", [](const fs::path& at) { fs::create_symlink("/dev/null", at); },
       "a link stands where the file should be"},
      {"a pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, "not a regular file"},
  };
  for (const auto& c : unusable) {
    fs::remove_all(key);
    c.make(key);
    const zm_test::ServicesRun run = zm_test::RunServices(Args({"--listen", "127.0.0.1:0"}));
    EXPECT_EQ(run.code, 1) << c.what;
    EXPECT_NE(run.err.find(key.string() + ": " + c.says), std::string::npos) << c.what << ": " << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, StateAtRestTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
}  // namespace zm_services_test
