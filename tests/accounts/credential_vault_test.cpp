#include "infra/adapters/accounts/client/credential_vault.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

#include "infra/files/atomic_file.h"
#include "tests/server/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using infra::adapters::accounts::CredentialVault;

std::string VaultError(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned PermissionBits(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class VaultTest : public ::testing::Test {
protected:
  VaultTest() { vault_.directory = (temp_.path() / "zelmoran" / "accounts").string(); }

  zm_test::TempDir temp_;
  CredentialVault vault_;
};

TEST_F(VaultTest, ASavedTextReadsBackSealedInOwnerOnlyFiles) {
  EXPECT_FALSE(vault_.Read()) << "no vault yet";
  const std::string text = R"({"accessToken":"visible-if-stored-in-the-clear"})";
  vault_.Save(text);
  EXPECT_EQ(vault_.Read().value_or(""), text);
  const std::string stored = FileText(vault_.Path());
  EXPECT_EQ(stored.find("visible-if-stored-in-the-clear"), std::string::npos);
  EXPECT_EQ(stored.find("accessToken"), std::string::npos);
  EXPECT_EQ(PermissionBits(vault_.directory), 0700u);
  EXPECT_EQ(PermissionBits(vault_.Path()), 0600u);
  EXPECT_EQ(PermissionBits(vault_.KeyPath()), 0600u);

  // A loosened folder is closed again by the next save.
  ASSERT_EQ(::chmod(vault_.directory.c_str(), 0755), 0);
  vault_.Save("second");
  EXPECT_EQ(PermissionBits(vault_.directory), 0700u);
  EXPECT_EQ(vault_.Read().value_or(""), "second");

  vault_.Erase();
  EXPECT_FALSE(vault_.Read());
  vault_.Erase();  // a missing vault erases fine
}

TEST_F(VaultTest, TheSizeLimitsKeepThePreviousVault) {
  vault_.Save("kept");
  EXPECT_EQ(VaultError([&] { vault_.Save(std::string(65537, 'x')); }), "Account vault excessive");
  // Sealed, a text of the very limit would not fit the file limit.
  EXPECT_EQ(VaultError([&] { vault_.Save(std::string(65536, 'x')); }), "Account vault excessive");
  EXPECT_EQ(vault_.Read().value_or(""), "kept");
  vault_.Save(std::string(65000, 'y'));
  EXPECT_EQ(vault_.Read().value_or("").size(), 65000u);

  std::ofstream(vault_.Path(), std::ios::binary | std::ios::trunc) << std::string(65537, 'z');
  EXPECT_EQ(VaultError([&] { vault_.Read(); }), "Unsafe account vault");
}

// The two steps of a save fail with their own texts: the temporary file that
// cannot be made, and the replace of the vault by it.
TEST_F(VaultTest, AFailedSaveSaysWhichStepFailed) {
  vault_.Save("kept");
  // The next temporary name is the one after this one: a file planted there
  // stops the write before the vault is touched.
  const std::string taken = infra::AtomicTemporaryPath(vault_.Path()).string();
  const std::size_t dash = taken.rfind('-');
  const fs::path planted = taken.substr(0, dash + 1) + std::to_string(std::stoull(taken.substr(dash + 1)) + 1);
  std::ofstream(planted) << "planted";
  EXPECT_EQ(VaultError([&] { vault_.Save("new"); }), "Account vault write failed");
  EXPECT_EQ(vault_.Read().value_or(""), "kept");
  fs::remove(planted);

  fs::remove(vault_.Path());
  fs::create_directories(fs::path(vault_.Path()) / "inside");
  EXPECT_EQ(VaultError([&] { vault_.Save("new"); }), "Account vault replace failed");
  for (const auto& entry : fs::directory_iterator(vault_.directory)) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

TEST_F(VaultTest, AFileThatIsNotThisUsersVaultIsRefused) {
  vault_.Save("original");
  const fs::path elsewhere = temp_.path() / "elsewhere.vault";
  fs::copy_file(vault_.Path(), elsewhere);

  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* error;
  };
  const Case cases[] = {
      {"replaced by a symbolic link",
       [&] {
         fs::remove(vault_.Path());
         fs::create_symlink(elsewhere, vault_.Path());
       },
       "Unsafe account vault"},
      {"a directory in its place",
       [&] {
         fs::remove(vault_.Path());
         fs::create_directory(vault_.Path());
       },
       "Unsafe account vault"},
      {"one byte changed",
       [&] {
         std::string bytes = FileText(vault_.Path());
         bytes[bytes.size() / 2] ^= 1;
         std::ofstream(vault_.Path(), std::ios::binary | std::ios::trunc) << bytes;
       },
       "Account vault corrupt"},
      {"sealed under another key",
       [&] {
         fs::remove(vault_.KeyPath());
         std::ofstream(vault_.KeyPath(), std::ios::binary) << std::string(32, 'k');
         ::chmod(vault_.KeyPath().c_str(), 0600);
       },
       "Account vault corrupt"},
      {"its key gone", [&] { fs::remove(vault_.KeyPath()); }, "Account vault corrupt"},
      {"its key a link",
       [&] {
         const fs::path key = temp_.path() / "key";
         fs::rename(vault_.KeyPath(), key);
         fs::create_symlink(key, vault_.KeyPath());
       },
       "Unsafe account vault"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(vault_.directory);
    vault_.Save("original");
    c.damage();
    EXPECT_EQ(VaultError([&] { vault_.Read(); }), c.error);
  }
}

TEST_F(VaultTest, AVaultFolderThatIsALinkOrNoFolderIsRefused) {
  const fs::path real = temp_.path() / "real";
  fs::create_directories(real);
  fs::create_directories(fs::path(vault_.directory).parent_path());
  fs::create_directory_symlink(real, vault_.directory);
  EXPECT_EQ(VaultError([&] { vault_.Save("x"); }), "Unsafe account directory");
  EXPECT_EQ(VaultError([&] { vault_.Lock(); }), "Unsafe account directory");
  EXPECT_TRUE(fs::is_empty(real));

  // A plain file where a folder of the path should be: the folder can be
  // neither made nor looked at.
  fs::remove(vault_.directory);
  std::ofstream(vault_.directory) << "not a folder";
  CredentialVault beneath;
  beneath.directory = vault_.directory + "/inner";
  EXPECT_EQ(VaultError([&] { beneath.Save("x"); }), "Unsafe account directory");
  EXPECT_EQ(VaultError([&] { beneath.Lock(); }), "Unsafe account directory");
}

// Only root can give a file away; the CI machines run the tests as root, so
// there these cases always run.
TEST_F(VaultTest, AFolderOrFileOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  constexpr uid_t kOther = 65534;
  const auto giveAway = [](const std::string& path) { return ::chown(path.c_str(), kOther, kOther) == 0; };

  vault_.Save("original");
  ASSERT_TRUE(giveAway(vault_.Path()));
  EXPECT_EQ(VaultError([&] { vault_.Read(); }), "Account vault owner mismatch") << "the vault";

  fs::remove_all(vault_.directory);
  vault_.Save("original");
  ASSERT_TRUE(giveAway(vault_.KeyPath()));
  EXPECT_EQ(VaultError([&] { vault_.Read(); }), "Account vault owner mismatch") << "its key";

  fs::remove_all(vault_.directory);
  vault_.Lock();
  ASSERT_TRUE(giveAway(vault_.LockPath()));
  EXPECT_EQ(VaultError([&] { vault_.Lock(); }), "Account vault owner mismatch") << "the lock file";

  fs::remove_all(vault_.directory);
  fs::create_directories(vault_.directory);
  ASSERT_EQ(::chmod(vault_.directory.c_str(), 0755), 0);
  ASSERT_TRUE(giveAway(vault_.directory));
  EXPECT_EQ(VaultError([&] { vault_.Save("x"); }), "Account vault owner mismatch") << "the folder";
  EXPECT_EQ(VaultError([&] { vault_.Lock(); }), "Account vault owner mismatch") << "the folder";
  EXPECT_EQ(PermissionBits(vault_.directory), 0755u) << "another user's folder keeps its rule";
  EXPECT_FALSE(fs::exists(vault_.Path()));
}

TEST_F(VaultTest, SpellingsOfOneFolderShareOneLock) {
  vault_.Save("x");
  CredentialVault dotted;
  dotted.directory = vault_.directory + "/.";
  CredentialVault around;
  around.directory = vault_.directory + "/../accounts/";
  CredentialVault other;
  other.directory = (temp_.path() / "other").string();
  EXPECT_EQ(fs::path(dotted.LockPath()).filename(), fs::path(vault_.LockPath()).filename());
  EXPECT_EQ(fs::path(around.LockPath()).filename(), fs::path(vault_.LockPath()).filename());
  EXPECT_NE(fs::path(other.LockPath()).filename(), fs::path(vault_.LockPath()).filename());
  const std::string name = fs::path(vault_.LockPath()).filename().string();
  EXPECT_EQ(name.rfind("ZelmoranAccountVault-", 0), 0u) << name;
  EXPECT_EQ(name.size(), std::string("ZelmoranAccountVault-").size() + 64 + std::string(".lock").size()) << name;
}

// A second process holds the lock until told to let go: a short wait times
// out, a full one gets the lock once the holder lets go.
TEST_F(VaultTest, TwoProcessesContendForTheLock) {
  vault_.Lock();  // makes the lock file
  const std::string lockPath = vault_.LockPath();
  int held[2];
  int release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only plain system calls between fork and exit.
    const int fd = ::open(lockPath.c_str(), O_RDWR);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(3);
    char byte = 'h';
    if (::write(held[1], &byte, 1) != 1) ::_exit(4);
    if (::read(release[0], &byte, 1) != 1) ::_exit(5);
    ::_exit(0);  // the lock goes with the process, released or not
  }
  // With only the child's ends open, a child that fails ends the read.
  ::close(held[1]);
  ::close(release[0]);
  char byte = 0;
  ASSERT_EQ(::read(held[0], &byte, 1), 1);
  CredentialVault impatient = vault_;
  impatient.lockWait = std::chrono::milliseconds(50);
  EXPECT_EQ(VaultError([&] { impatient.Lock(); }), "Account lock timeout");

  std::atomic<bool> locked{false};
  std::thread waiter([&] {
    const auto lock = vault_.Lock();
    locked = true;
  });
  // Whenever the waiter got to its wait, it cannot hold the lock before the
  // holder lets go.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(locked.load());
  ASSERT_EQ(::write(release[1], &byte, 1), 1);
  waiter.join();
  EXPECT_TRUE(locked.load());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {held[0], release[1]}) ::close(fd);
}

}  // namespace
