// A real update through zelmoran_services: an installed client of this build
// finds a release that scripts/release.sh published, checks its signed
// catalog and its package, stages it and is replaced by it at its next
// start; catalogs and packages that fail a check install nothing.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/build_paths.h"
#include "tests/server/temp_dir.h"
#include "tests/support/child_program.h"
#include "tests/support/read_text.h"
#include "tests/support/services_process.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The package is the whole program: read in blocks, not character by character.
using zm_test::ReadText;

// Missing parent folders are created first, so callers can name a file in a tree that does not
// exist yet. The stream is a temporary that closes at the end of the statement, so the bytes are
// on disk before a child process is started to read them.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A code below 128 is the child's own exit status; 128 and up stands for a signal, as in a shell,
// so a segmentation fault (signal 11) gives 139.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs argv to its end with extra environment variables, output to files.
Outcome Execute(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const fs::path& scratch) {
  const fs::path out = scratch / "out.txt", err = scratch / "err.txt";
  zm_test::ChildLaunch launch;
  launch.argv = argv;
  launch.changes = environment;
  launch.out = zm_test::NewFileStream(out);
  launch.err = zm_test::NewFileStream(err);
  const zm_test::StartedChild child = zm_test::StartChild(launch);
  // A program that could not be started reports 127, with the launch error in place of its stderr,
  // so the caller's assertion prints the cause.
  if (child.pid < 0) return Outcome{127, "", child.error};
  int status = 0;
  // The output files are read after this wait, once the child has finished writing them. The wait
  // has no time limit, so a child that hangs also hangs the test.
  waitpid(child.pid, &status, 0);
  return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadText(out), ReadText(err)};
}

std::string Base64(const std::string& bytes) {
  // EVP_EncodeBlock writes a closing NUL after the text, hence the extra byte. Four input bytes
  // need 4 * ((4 + 2) / 3) + 1 = 9 bytes of room, and the resize to the returned length leaves 8
  // characters.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Gives an empty pointer when the file cannot be opened or holds no readable private key; the
// caller has to test it before signing.
KeyPtr ReadKey(const fs::path& pem) {
  std::FILE* file = std::fopen(pem.c_str(), "r");
  EVP_PKEY* key = file ? PEM_read_PrivateKey(file, nullptr, nullptr, nullptr) : nullptr;
  if (file) std::fclose(file);
  return KeyPtr(key, EVP_PKEY_free);
}

// A catalog envelope over `payload` signed as the release tool signs.
std::string Catalog(const json& payload, EVP_PKEY* key) {
  // The payload is serialised once, and these same bytes are both signed and encoded. A second
  // dump with other spacing or key order would not match the signature.
  const std::string bytes = payload.dump();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t length = 0;
  EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key);
  // With no output buffer this call just reports the largest signature size. The second call fills
  // the buffer and sets the real length, to which the string is then cut.
  EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::string signature(length, '\0');
  EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                 reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  signature.resize(length);
  return json{{"algorithm", "RSA-SHA256"}, {"keyId", "release-1"}, {"payload", Base64(bytes)},
              {"signature", Base64(signature)}}
      .dump();
}

json PayloadOf(const std::string& catalog) {
  const json envelope = json::parse(catalog);
  const std::string text = envelope["payload"];
  std::string bytes(text.size(), '\0');
  // EVP_DecodeBlock counts padding as zero bytes: 4 bytes encoded as 8 characters come back as 6,
  // two of them NUL. The loop below strips these, which is harmless because JSON text does not end
  // in a NUL.
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  bytes.resize(static_cast<std::size_t>(length));
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  return json::parse(bytes);
}

// The steps depend on their order: the refusals run while 0.4.302 is still installed, then the
// good release is taken, and the older catalog comes last because it needs an accepted one to be
// older than.
TEST(ServicesUpdates, AnInstalledClientTakesAPublishedReleaseAndRefusesEveryBadOne) {
  const fs::path build = ZM_BINARY_DIR;
  const fs::path releaseKey = build / "release-test-key.pem";
  ASSERT_TRUE(fs::exists(releaseKey)) << "this build trusts the built-in release key";
  zm_test::TempDir folder;
  const fs::path client = build / "client" / "zelmoran";
  const fs::path changelog = fs::path(ZM_SOURCE_DIR) / "assets" / "changelog.json";

  // Version A installed; version B built from the same program with a file of its own.
  const fs::path installed = folder.path() / "install" / "Zelmoran";
  fs::create_directories(installed / "assets");
  fs::copy_file(client, installed / "zelmoran");
  fs::copy_file(changelog, installed / "assets" / "changelog.json");
  WriteFile(installed / "sq.version", "0.4.302\n");
  const fs::path program = folder.path() / "program";
  fs::create_directories(program / "assets");
  fs::copy_file(client, program / "zelmoran");
  fs::copy_file(changelog, program / "assets" / "changelog.json");
  // Both versions hold the same binary and changelog, so this extra file is what shows that the
  // files of the release really reached the install folder.
  WriteFile(program / "release-b.txt", "B");

  const fs::path releases = folder.path() / "releases";
  const Outcome published = Execute({"/bin/bash", (fs::path(ZM_SOURCE_DIR) / "scripts" / "release.sh").string(), "0.4.303",
                                 "--key", releaseKey.string(), "--program", program.string(), "--releases-dir",
                                 releases.string(), "--sequence", "10"},
                                {}, folder.path());
  ASSERT_EQ(published.code, 0) << published.out << published.err;
  const fs::path catalogPath = releases / "updates" / "linux-x64" / "stable";
  const fs::path package = releases / "packages" / "Zelmoran-0.4.303-full.nupkg";
  const std::string good = ReadText(catalogPath);
  const std::string packageBytes = ReadText(package);
  const json payload = PayloadOf(good);
  ASSERT_EQ(payload["Assets"][0]["Size"].get<std::uint64_t>(), packageBytes.size());

  // Port 0 lets the system pick a free port, and origin() tells the client which one. The service
  // starts once; later steps replace the catalog and package in the folder it serves.
  zm_test::ServicesProcess service({"--state", (folder.path() / "state").string(), "--listen", "127.0.0.1:0",
                                    "--releases-dir", releases.string()});
  // Leak detection is off because a leak report at exit would change the exit code that the checks
  // below compare.
  const std::vector<std::string> environment{"ZELMORAN_UPDATE_ORIGIN=" + service.origin(),
                                             "APPDATA=" + (folder.path() / "appdata").string(),
                                             "ASAN_OPTIONS=detect_leaks=0"};
  const auto check = [&] {
    return Execute({(installed / "zelmoran").string(), "--apply-update-check"}, environment, folder.path());
  };
  // Tests both halves of an untouched install: no pending update is recorded and the version file
  // still holds its first text, newline included.
  const auto nothingStaged = [&] {
    std::error_code error;
    return !fs::exists(installed / "packages" / "pending-update.json", error) &&
           ReadText(installed / "sq.version") == "0.4.302\n";
  };

  const KeyPtr key = ReadKey(releaseKey);
  ASSERT_TRUE(key);
  // The key size is read as a variadic size_t, so the cast is required; a plain int there would be
  // undefined behaviour.
  const KeyPtr other(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(3072)), EVP_PKEY_free);
  json expired = payload;
  // One minute in the past. This payload is signed with the right key, so the expiry is what the
  // client has to object to.
  expired["expiresAt"] = static_cast<std::int64_t>(std::time(nullptr)) - 60;
  struct Refusal {
    const char* what;
    std::string catalog;
    bool truncated;
    const char* message;
  };
  // One thing is wrong in each case. The truncated package comes with the good catalog and has no
  // fixed message; there, some error text is enough.
  const Refusal refusals[] = {
      {"signed with another key", Catalog(payload, other.get()), false, "Invalid update signature."},
      {"expired", Catalog(expired, key.get()), false, "Catalogue expired or incompatible."},
      {"truncated package", good, true, nullptr},
  };
  for (const Refusal& r : refusals) {
    WriteFile(catalogPath, r.catalog);
    // Both files are rewritten in each round, so damage from one case does not carry over into the
    // next.
    WriteFile(package, r.truncated ? packageBytes.substr(0, packageBytes.size() / 2) : packageBytes);
    const Outcome run = check();
    EXPECT_EQ(run.code, 1) << r.what << "\n" << run.out << run.err;
    if (r.message) { EXPECT_NE(run.err.find(r.message), std::string::npos) << r.what << ": " << run.err; }
    EXPECT_FALSE(run.err.empty()) << r.what;
    EXPECT_TRUE(nothingStaged()) << r.what;
  }

  // The release itself: found, downloaded, checked and staged, then swapped
  // in by the next start.
  WriteFile(catalogPath, good);
  // The last refusal left half a package here, so the full bytes must be back before the check.
  WriteFile(package, packageBytes);
  // This run stages the update; the files change at the following start, for which the --version
  // run below is enough.
  const Outcome taken = check();
  ASSERT_EQ(taken.code, 0) << taken.out << taken.err;
  EXPECT_NE(taken.out.find("Available: 0.4.303"), std::string::npos) << taken.out;
  EXPECT_NE(taken.out.find("Signed update prepared"), std::string::npos) << taken.out;
  const Outcome restarted = Execute({(installed / "zelmoran").string(), "--version"}, environment, folder.path());
  EXPECT_EQ(restarted.code, 0) << restarted.err;
  EXPECT_EQ(ReadText(installed / "sq.version"), "0.4.303\n");
  EXPECT_EQ(ReadText(installed / "release-b.txt"), "B");

  // A catalog older than the one accepted is refused and changes nothing.
  json older = payload;
  // The release was published with sequence 10, so 9 is older. The signature is valid, which
  // leaves the sequence as the reason for the refusal.
  older["sequence"] = 9;
  WriteFile(catalogPath, Catalog(older, key.get()));
  const Outcome stale = check();
  EXPECT_EQ(stale.code, 1) << stale.out << stale.err;
  EXPECT_NE(stale.err.find("Outdated catalogue refused."), std::string::npos) << stale.err;
  EXPECT_EQ(ReadText(installed / "sq.version"), "0.4.303\n");
}

}  // namespace
