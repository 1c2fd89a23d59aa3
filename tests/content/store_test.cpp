/*
 * Runs the blob store on a real temporary folder, and with it the atomic file writer and the
 * choice of the cache folder. Finished blobs lie in files named by their hash with .blob, and
 * incomplete downloads beside them with .part. Tests reach the files both through Store and
 * directly, to plant damage, links and foreign names or to set file times. Several Store objects
 * with different budgets work on the same folder in turn, so what one writes must be visible to
 * the next from the files alone.
 */
#include "infra/content/store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "infra/content/atomic_write.h"
#include "infra/content/cache_directory.h"
#include "infra/content/hash.h"

namespace {

namespace fs = std::filesystem;
using namespace infra::content;

using Bytes = std::vector<std::uint8_t>;

Bytes Filled(std::size_t size, std::uint8_t value) { return Bytes(size, value); }
// A reference has to match in both hash and size, so tests that need a wrong one change a single
// part of this.
Blob RefOf(const Bytes& bytes) { return {Hash(bytes), static_cast<std::uint32_t>(bytes.size())}; }

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zm-store-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path File(const std::string& name) const { return folder_ / name; }
  // Goes around Store and its checks, so a test can put any content under any name.
  void Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream(File(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Moves the modification time into the past. Prune goes by this time, so tests can set an order
  // without waiting.
  void Age(const std::string& name, std::chrono::seconds age) const {
    fs::last_write_time(File(name), fs::file_time_type::clock::now() - age);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename());
    // A directory is listed in no fixed order; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

TEST_F(StoreTest, PutThenGetReturnsTheCheckedBytes) {
  Store store(folder_, kStoreBudget);
  const Bytes bytes = Filled(300, 7);
  const Blob blob = RefOf(bytes);
  ASSERT_TRUE(store.Put(blob, bytes));
  EXPECT_EQ(Names(), std::vector<std::string>{blob.sha256 + ".blob"});
  const auto got = store.Get(blob);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, bytes);
  EXPECT_FALSE(store.Get({blob.sha256, 299}));  // the size is part of the reference
}

// Put checks size, limits and hash before it leaves anything on disk, so a refused call must not
// even leave a temporary file.
TEST_F(StoreTest, PutRefusesBytesThatDoNotMatchTheReference) {
  Store store(folder_, kStoreBudget);
  const Bytes bytes = Filled(10, 1);
  const Blob blob = RefOf(bytes);
  struct Case {
    const char* what;
    Blob blob;
    Bytes bytes;
  };
  // The last two cases have a hash and size that match their bytes. They are refused only because
  // a blob must have at least 1 byte and at most kMaxBlobSize.
  const Case cases[] = {
      {"other bytes", blob, Filled(10, 2)},
      {"other count", {blob.sha256, 11}, bytes},
      {"empty", {Hash({}), 0}, {}},
      {"above 16 MiB", RefOf(Filled(kMaxBlobSize + 1, 0)), Filled(kMaxBlobSize + 1, 0)},
  };
  for (const Case& c : cases) EXPECT_FALSE(store.Put(c.blob, c.bytes)) << c.what;
  EXPECT_TRUE(Names().empty());
}

TEST_F(StoreTest, MalformedHashesAreRefusedEverywhere) {
  Store store(folder_, kStoreBudget);
  const Bytes bytes = Filled(4, 9);
  std::string upper = Hash(bytes);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The third text is 3 + 61 = 64 characters long, so a check of the length alone would let it
  // pass, and the file path would lead out of the folder.
  for (const std::string& hash : {upper, Hash(bytes).substr(1), std::string("../") + std::string(61, 'a')}) {
    const Blob blob{hash, 4};
    // Plant files under those names to see that nothing reads or removes them.
    Write(hash.substr(0, 3) == "../" ? "decoy.part" : hash + ".part", {1});
    EXPECT_FALSE(store.Put(blob, bytes));
    EXPECT_FALSE(store.Get(blob));
    EXPECT_TRUE(store.Partial(blob).empty());
    // Two bytes are a proper prefix of a blob of four, so only the malformed hash can keep this
    // from being saved.
    store.SavePartial(blob, {1, 2});
    store.DiscardPartial(blob);
  }
  // These are the three planted files. A fourth would come from a save, and a missing one from a
  // read or a discard that accepted a malformed hash.
  EXPECT_EQ(Names().size(), 3u);
  EXPECT_FALSE(fs::exists(folder_.parent_path() / (std::string(61, 'a') + ".part")));
}

TEST_F(StoreTest, CorruptOrLinkedBlobFilesAreRemovedOnGet) {
  Store store(folder_, kStoreBudget);
  const Bytes bytes = Filled(64, 3);
  const Blob blob = RefOf(bytes);
  const std::string name = blob.sha256 + ".blob";

  Bytes truncated(bytes.begin(), bytes.end() - 1);
  Bytes altered = bytes;
  altered[10] ^= 0xFF;
  Bytes longer = bytes;
  longer.push_back(0);
  // One file is a byte short, one has the right length but a changed byte, and one is a byte too
  // long. The second can be found only by hashing the content.
  for (const Bytes& on_disk : {truncated, altered, longer}) {
    Write(name, on_disk);
    EXPECT_FALSE(store.Get(blob));
    EXPECT_FALSE(fs::exists(File(name)));
    // The file is gone by now, so this is an ordinary miss, which gives the same result.
    EXPECT_FALSE(store.Get(blob));
  }

  // A planted link to a file with the right bytes is never followed: the link
  // goes, its target stays.
  const fs::path outside = folder_.parent_path() / (folder_.filename().string() + "-target");
  std::ofstream(outside, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 64);
  fs::create_symlink(outside, File(name));
  EXPECT_FALSE(store.Get(blob));
  // symlink_status looks at the link itself. A plain exists would follow it and report on the
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(File(name))));
  EXPECT_TRUE(fs::exists(outside));
  fs::create_symlink(outside, File(blob.sha256 + ".part"));
  EXPECT_TRUE(store.Partial(blob).empty());
  fs::remove(outside);

  // A folder under the blob's name must also read as a miss, not as an error.
  fs::create_directory(File(name));
  EXPECT_FALSE(store.Get(blob));
}

TEST_F(StoreTest, PartialFilesHoldOnlyProperPrefixes) {
  Store store(folder_, kStoreBudget);
  const Bytes bytes = Filled(100, 5);
  const Blob blob = RefOf(bytes);
  store.SavePartial(blob, Bytes(bytes.begin(), bytes.begin() + 40));
  EXPECT_EQ(store.Partial(blob), Bytes(bytes.begin(), bytes.begin() + 40));
  // The save is ignored and the 40 bytes from before stay in place. A full set of bytes belongs in
  // Put, where its hash is checked.
  store.SavePartial(blob, bytes);  // as long as the blob: not a prefix
  EXPECT_EQ(store.Partial(blob).size(), 40u);

  Write(blob.sha256 + ".part", bytes);  // as long as the blob
  EXPECT_TRUE(store.Partial(blob).empty());
  Write(blob.sha256 + ".part", Filled(101, 5));
  EXPECT_TRUE(store.Partial(blob).empty());
  store.DiscardPartial(blob);
  EXPECT_TRUE(Names().empty());

  // A complete Put replaces the prefix; a failed Put keeps it.
  store.SavePartial(blob, {5, 5});
  // These bytes have the right size but the wrong hash. The prefix on disk must survive this so
  // that a download can go on from it.
  EXPECT_FALSE(store.Put(blob, Filled(100, 6)));
  EXPECT_TRUE(fs::exists(File(blob.sha256 + ".part")));
  ASSERT_TRUE(store.Put(blob, bytes));
  EXPECT_EQ(Names(), std::vector<std::string>{blob.sha256 + ".blob"});
}

// The time of last use is the file's modification time: Put sets it, Get renews it, and Prune
// removes files from the oldest on until the total fits the budget.
TEST_F(StoreTest, PruneEvictsTheOldestUnkeptFilesDownToTheBudget) {
  std::vector<Blob> blobs;
  Store writer(folder_, kStoreBudget);
  for (std::uint8_t i = 0; i < 4; ++i) {
    const Bytes bytes = Filled(100, i);
    blobs.push_back(RefOf(bytes));
    ASSERT_TRUE(writer.Put(blobs.back(), bytes));
    Age(blobs.back().sha256 + ".blob", std::chrono::hours(10 - i));  // blob 0 is the oldest
  }
  // Reading blob 0 makes it the most recent.
  ASSERT_TRUE(writer.Get(blobs[0]));

  // Four blobs of 100 bytes fill this budget exactly, and a total equal to the budget is not over
  // it.
  Store at_budget(folder_, 400);
  at_budget.Prune({});
  EXPECT_EQ(Names().size(), 4u);

  Store store(folder_, 250);
  // Traced: 400 bytes are over 250. Blob 1 is the oldest but kept, so blob 2 goes and leaves 300,
  // then blob 3 goes and leaves 200, where it stops before blob 0.
  store.Prune({blobs[1].sha256});
  // Kept blob 1 counts toward the total; blobs 2 and 3 (the oldest unkept) go.
  EXPECT_TRUE(fs::exists(File(blobs[0].sha256 + ".blob")));
  EXPECT_TRUE(fs::exists(File(blobs[1].sha256 + ".blob")));
  EXPECT_FALSE(fs::exists(File(blobs[2].sha256 + ".blob")));
  EXPECT_FALSE(fs::exists(File(blobs[3].sha256 + ".blob")));

  Store tiny(folder_, 1);
  tiny.Prune({blobs[0].sha256, blobs[1].sha256});
  EXPECT_EQ(Names().size(), 2u);  // kept files stay above the budget
}

TEST_F(StoreTest, PruneLeavesForeignFilesAndRemovesOldTemporaries) {
  const std::string hash(64, 'd');
  // None of these three names is a 64-digit lower-case hash with an ending of the store, so Prune
  // must neither count nor remove them, although each is far larger than the budget.
  Write(hash + ".txt", Filled(1000, 0));
  Write(std::string(64, 'D') + ".blob", Filled(1000, 0));
  Write("notahash.part", Filled(1000, 0));
  // A folder stays even when its name is that of a blob file.
  fs::create_directory(File(hash + ".blob"));
  const std::string young = hash + ".blob.tmp-12-3";
  const std::string old = hash + ".part.tmp-12-4";
  Write(young, Filled(1000, 0));
  Write(old, Filled(1000, 0));
  // The two ages lie on either side of one day. A younger temporary may belong to a write still in
  // progress, so it is left alone.
  Age(young, std::chrono::hours(23));
  Age(old, std::chrono::hours(25));
  // Old, and temporary-looking, but not a temporary of the store's own files.
  const std::vector<std::string> foreign = {"notes.tmp-1", hash + ".txt.tmp-1-2", std::string(64, 'D') + ".blob.tmp-1-2",
                                            hash + ".blob.tmp-1-x", hash + ".blob.tmp-"};
  for (const std::string& name : foreign) {
    Write(name, Filled(10, 0));
    Age(name, std::chrono::hours(1000));
  }
  // A part file has no age limit like a temporary. However old, it goes only when the total is
  // over the budget.
  Write(std::string(64, 'e') + ".part", Filled(10, 0));
  Age(std::string(64, 'e') + ".part", std::chrono::hours(1000));

  // Only the 10-byte part file counts: within a budget of 10 nothing is evicted.
  Store store(folder_, 10);
  store.Prune({});
  std::vector<std::string> expected = {std::string(64, 'D') + ".blob", hash + ".blob", young, hash + ".txt",
                                       std::string(64, 'e') + ".part", "notahash.part"};
  expected.insert(expected.end(), foreign.begin(), foreign.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);
  // One byte below the size of the part file, so now it has to be evicted.
  Store smaller(folder_, 9);
  smaller.Prune({});
  EXPECT_FALSE(fs::exists(File(std::string(64, 'e') + ".part")));

  Store missing(folder_ / "absent", 0);
  missing.Prune({});  // no folder: nothing to do, no error
}

TEST_F(StoreTest, AtomicWriteCreatesFoldersAndReplacesContent) {
  const fs::path target = folder_ / "a" / "b" / "file.bin";
  ASSERT_TRUE(AtomicWrite(target, {1, 2, 3}));
  // Writing no bytes is valid and must leave an empty file, not the old three bytes.
  ASSERT_TRUE(AtomicWrite(target, {}));
  EXPECT_EQ(fs::file_size(target), 0u);
  ASSERT_TRUE(AtomicWrite(target, {4}));
  EXPECT_EQ(fs::file_size(target), 1u);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(target.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary left behind

  Write("plain", {1});
  EXPECT_FALSE(AtomicWrite(folder_ / "plain" / "below", {1}));  // parent is a file
  fs::create_directory(folder_ / "dir");
  EXPECT_FALSE(AtomicWrite(folder_ / "dir", {1}));  // cannot replace a folder
  // The refused write must not have put its file or a temporary inside the folder either.
  EXPECT_TRUE(fs::is_empty(folder_ / "dir"));
}

// Restores an environment variable when the test ends, also when a check fails. It tells a
// variable that was not set from one that was empty, since the two are restored in different ways.
class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name) : name_(name) {
    // The value is copied into a string, because a later setenv may make the pointer from getenv
    // invalid.
    if (const char* value = std::getenv(name)) old_ = value;
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  // A null pointer removes the variable, while an empty string sets it to empty; the cases below
  // need both.
  void Set(const char* value) const {
    if (value) ::setenv(name_, value, 1);
    else ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object, as a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(CacheDirectory, PrefersTheLocalFolderThenFallsBack) {
  // The environment belongs to the whole process, so all four variables are saved before the first
  // case changes any of them.
  ScopedEnv local("LOCALAPPDATA"), roaming("APPDATA"), xdg("XDG_CACHE_HOME"), home("HOME");
  struct Case {
    const char* local;
    const char* roaming;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // An empty variable counts as not set, and a relative XDG_CACHE_HOME is passed over. Only HOME
  // gets .cache added before the common ending. With nothing set, the result is relative to the
  // working directory.
  const Case cases[] = {
      {"/l", "/r", "/x", "/h", "/l/zelmoran/cache"},
      {"", "/r", "/x", "/h", "/r/zelmoran/cache"},
      {nullptr, nullptr, "/x", "/h", "/x/zelmoran/cache"},
      {nullptr, "", "relative", "/h", "/h/.cache/zelmoran/cache"},
      {nullptr, nullptr, nullptr, nullptr, "zelmoran/cache"},
  };
  for (const Case& c : cases) {
    local.Set(c.local);
    roaming.Set(c.roaming);
    xdg.Set(c.xdg);
    home.Set(c.home);
    EXPECT_EQ(CacheDirectory(), fs::path(c.expected)) << c.expected;
  }
}

}  // namespace
