// The files zelmoran_services hands out and takes in, through the game's own
// clients: map content blobs for the content transfer and published maps from
// the publication commands, with a real dedicated server watching its maps.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "infra/adapters/map_tools/map_publication_adapter.h"
#include "infra/adapters/net_host.h"
#include "tests/build_paths.h"
#include "tests/server/free_udp_port.h"
#include "tests/server/temp_dir.h"
#include "tests/support/child_program.h"
#include "tests/support/services_process.h"
#include "tests/support/test_certificate_authority.h"
#include "tests/transfer/join_fixture.h"

namespace {

namespace fs = std::filesystem;

// Set while the program's globals are initialised, so the network library is started once for the
// whole process. The joining test asserts that it is 0 before it does anything else.
const int kEnetReady = infra::NetInit();

// Binary mode keeps the bytes exact, which the comparisons of whole maps and blobs rely on. A file
// that cannot be opened reads as an empty string, so a missing file and an empty one look the same
// to the caller.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so it is flushed and closed before the function returns, and a
// process started on the next line sees the whole file. The parent folder must already exist, and
// a failed write is not reported here.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Port 0 lets the system pick a free port, so a test has to take the real address from the
// process's origin(). The state lies under `folder`, so services and operator commands given the
// same folder work on the same state.
std::vector<std::string> StateArgs(const fs::path& folder, std::vector<std::string> extra) {
  std::vector<std::string> args{"--state", (folder / "state").string(), "--listen", "127.0.0.1:0", "--threads", "4"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// Both timeouts are in seconds. A request that gets no answer yields an empty result, so each test
// asserts the result before it reads a status or body from it.
httplib::Client Loopback(const std::string& origin) {
  httplib::Client client(origin);
  client.set_connection_timeout(10);
  client.set_read_timeout(30);
  return client;
}

TEST(ServicesMapContent, BlobsAnswerWholeOrFromAnOffsetAndRefuseWhatTheyCannotServe) {
  zm_test::TempDir folder;
  const fs::path content = folder.path() / "content";
  fs::create_directories(content);
  const std::string blob = "0123456789";
  // Sixty-four times 'a' is not the digest of the ten bytes stored under it. The blob is still
  // expected with a 200, so the service finds it by file name, and checking the content is left to
  // the client.
  const std::string hash(64, 'a');
  WriteFile(content / (hash + ".blob"), blob);
  zm_test::ServicesProcess service(StateArgs(folder.path(), {"--content-dir", content.string()}));
  httplib::Client client = Loopback(service.origin());
  const std::string path = "/api/map-content/blobs/" + hash;

  const auto whole = client.Get(path.c_str());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, blob);
  // An empty contentRange stands for no such header, since get_header_value gives "" for a header
  // that is absent. The body is not compared for a 416.
  struct Case {
    const char* range;
    int status;
    const char* body;
    const char* contentRange;
  };
  // The blob has ten bytes, at offsets 0 to 9. "bytes=4-" is therefore offsets 4 to 9, six bytes;
  // "bytes=-3" counts from the end and starts at 10 - 3 = 7; "bytes=10-" starts one past the last
  // byte and cannot be met.
  const Case cases[] = {
      {"bytes=4-", 206, "456789", "bytes 4-9/10"},
      {"bytes=9-", 206, "9", "bytes 9-9/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},
      {"bytes=10-", 416, "", "bytes */10"},
      {"bytes=500-", 416, "", "bytes */10"},
      {"bytes=6-2", 416, "", "bytes */10"},
      // A unit the service does not know, or no range at all: the whole.
      {"items=0-", 200, "0123456789", ""},
      {"bytes=x-", 200, "0123456789", ""},
  };
  for (const Case& c : cases) {
    const auto part = client.Get(path.c_str(), {{"Range", c.range}});
    ASSERT_TRUE(part) << c.range;
    EXPECT_EQ(part->status, c.status) << c.range;
    EXPECT_EQ(part->get_header_value("Content-Range"), c.contentRange) << c.range;
    if (c.status != 416) { EXPECT_EQ(part->body, c.body) << c.range; }
    // Ranges are for GET alone: a HEAD is answered as the GET of the whole.
    const auto head = client.Head(path.c_str(), {{"Range", c.range}});
    ASSERT_TRUE(head) << c.range;
    EXPECT_EQ(head->status, 200) << c.range;
    EXPECT_EQ(head->get_header_value("Content-Length"), "10") << c.range;
    EXPECT_EQ(head->get_header_value("Content-Range"), "") << c.range;
  }
  // Three ways to miss: a well-formed name with no file behind it, capitals where the stored name
  // has small letters, and a path that tries to step out of the blobs folder.
  for (const std::string& missing : {"/api/map-content/blobs/" + std::string(64, 'b'),
                                    "/api/map-content/blobs/" + std::string(64, 'A'),
                                    "/api/map-content/blobs/../" + hash}) {
    const auto answer = client.Get(missing.c_str());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404) << missing;
  }
}

// A dedicated server writes the blobs of the map it offers into its content
// folder and names the service's address; the client fetches them from there
// and checks each against its hash.
TEST(ServicesMapContent, AJoiningClientFetchesTheMapsBlobsFromTheServiceAndRefusesAChangedOne) {
  ASSERT_EQ(kEnetReady, 0);
  zm_test::TempDir folder;
  const fs::path published = folder.path() / "published";
  // The test has put nothing in `published` when this service starts. The blobs arrive during the
  // join, so the service must find files that were added while it runs.
  zm_test::ServicesProcess service(StateArgs(folder.path(), {"--content-dir", published.string()}));
  infra::content::ServerOptions options;
  options.content_directory = published;
  options.content_url = service.origin() + "/api/map-content";
  const application::MapDocument document = transfer_test::MapWithImages({30'000, 4'000});

  const transfer_test::Outcome fetched = transfer_test::JoinAndReceive(options, folder.path() / "cache", document);
  ASSERT_TRUE(fetched.map.has_value()) << fetched.progress.error;
  EXPECT_EQ(transfer_test::Serialised(*fetched.map), transfer_test::Serialised(document));
  // Two images were asked for and one file more is expected. The cache must then hold exactly as
  // many blobs as were downloaded.
  EXPECT_EQ(fetched.progress.downloaded_files, 3u);
  EXPECT_EQ(transfer_test::BlobFiles(folder.path() / "cache"), 3u);

  // The service now hands out the largest blob with one byte flipped.
  const fs::path tampered = folder.path() / "tampered";
  // Without the recursive option, copy makes the new folder and takes the files directly inside
  // it. The change is made to this copy, so the first service's folder stays as it was.
  fs::copy(published, tampered);
  fs::path largest;
  for (const fs::directory_entry& entry : fs::directory_iterator(tampered)) {
    // The empty check comes first because file_size would throw on the empty path of the first
    // round.
    if (largest.empty() || entry.file_size() > fs::file_size(largest)) largest = entry.path();
  }
  std::string bytes = ReadFile(largest);
  // Flipping one bit always changes the byte but leaves the blob's length alone, so a size check
  // cannot notice it: 0x61 becomes 0x41, for example.
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
  WriteFile(largest, bytes);
  zm_test::ServicesProcess changed(StateArgs(folder.path(), {"--content-dir", tampered.string()}));
  // The dedicated server writes its good blobs to a folder neither service hands out, while the
  // address sends the client to the changed copy. Reusing `published` as the address's folder
  // would let the download succeed.
  options.content_directory = folder.path() / "published-again";
  options.content_url = changed.origin() + "/api/map-content";
  // A cache of its own is needed here: the blobs kept by the first join could otherwise satisfy
  // this one without a download.
  const transfer_test::Outcome refused = transfer_test::JoinAndReceive(options, folder.path() / "fresh-cache", document);
  EXPECT_FALSE(refused.map.has_value());
  EXPECT_EQ(refused.progress.error, "The map download is incomplete or invalid.");
  // A refused download may leave no cache folder at all, and iterating over a missing one would
  // throw. If there is one, no file in it may hold the changed blob.
  if (fs::exists(folder.path() / "fresh-cache")) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path() / "fresh-cache")) {
      if (entry.is_regular_file()) { EXPECT_NE(ReadFile(entry.path()), bytes) << entry.path(); }
    }
  }
}

// A dedicated server of this build in `folder`, hosting maps/<map>, reloading
// it when the file changes.
class WatchingServer {
 public:
  WatchingServer(const fs::path& folder, const std::string& map) : log_(folder / "server.log") {
    const fs::path program = fs::path(ZM_BINARY_DIR) / "server" / "zelmoran_server";
    const fs::path config = folder / "server_config.json";
    // The pieces join into one JSON object; for "arena.zmmap" the last entry reads "map":
    // "maps/arena.zmmap". The name is inserted unescaped, so it must not contain quotes or
    // backslashes.
    WriteFile(config, R"({"server_name": "watch", "port": )" + std::to_string(zm_test::FreeUdpPort()) +
                          R"(, "max_players": 4, "map": "maps/)" + map + "\"}");
    zm_test::ChildLaunch launch;
    launch.argv = {program.string(), config.string()};
    launch.changes = {"ZELMORAN_WATCH_MAP=1"};
    launch.folder = folder;
    // The first stream starts the log afresh and the second appends to the same file, so Logged
    // finds a line whichever of the two outputs it was written to.
    launch.out = zm_test::NewFileStream(log_);
    launch.err = zm_test::FileEndStream(log_);
    const zm_test::StartedChild child = zm_test::StartChild(launch);
    pid_ = child.pid;
    // A failed start leaves its reason in the log, where the test's failure message prints it
    // through Log().
    if (pid_ < 0) WriteFile(log_, child.error);
  }
  ~WatchingServer() {
    // With -1, kill would signal every process this user may signal and waitpid would wait for any
    // child, so a server that never started must be skipped.
    if (pid_ < 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child and makes sure it has ended before the temporary folder, declared
    // earlier in the test and so destroyed later, goes away.
    waitpid(pid_, &status, 0);
  }
  // Waits for a line of the log to match; false after a minute.
  bool Logged(const std::string& text) const {
    // The whole log is read again each round, 600 rounds 100 ms apart. Text written before the
    // call matches too, so wait for words that an earlier step does not log.
    for (int i = 0; i < 600; ++i) {
      if (ReadFile(log_).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  std::string Log() const { return ReadFile(log_); }

 private:
  fs::path log_;
  pid_t pid_ = -1;
};

// Gives the first token printed on standard output, or an empty string if there is none, which the
// caller's length check then catches.
std::string Token(const zm_test::ServicesRun& run) {
  std::smatch token;
  const std::regex pattern("token ([A-Za-z0-9_-]+)");
  return std::regex_search(run.out, token, pattern) ? token[1].str() : std::string();
}

// A link in a served folder is never followed, wherever it leads; the files
// beside it are served as usual.
TEST(ServicesServedFolders, LinksInAServedFolderAreNotFollowed) {
  zm_test::TempDir folder;
  const fs::path outside = folder.path() / "outside";
  fs::create_directories(outside / "updates");
  WriteFile(outside / "secret", "not for you");
  // The file exists behind the linked folder, so a 404 for linux-x64 comes from the link and not
  // from a missing file.
  WriteFile(outside / "updates" / "stable", "{}");
  const fs::path content = folder.path() / "content";
  const fs::path releases = folder.path() / "releases";
  fs::create_directories(content);
  fs::create_directories(releases / "packages");
  fs::create_directories(releases / "updates" / "win-x64");
  // A folder under a valid package name: the name alone must not be enough to be served.
  fs::create_directories(releases / "packages" / "Zelmoran-1.0.2-full.nupkg");
  const std::string linkedBlob(64, 'a');
  const std::string plainBlob(64, 'b');
  fs::create_symlink(outside / "secret", content / (linkedBlob + ".blob"));
  // The ordinary files beside the links show that the folders are being served at all; without
  // them every 404 below could come from a wrong setup.
  WriteFile(content / (plainBlob + ".blob"), "blob");
  fs::create_symlink(outside / "secret", releases / "packages" / "Zelmoran-1.0.0-full.nupkg");
  WriteFile(releases / "packages" / "Zelmoran-1.0.1-full.nupkg", "package");
  fs::create_directory_symlink(outside / "updates", releases / "updates" / "linux-x64");
  WriteFile(releases / "updates" / "win-x64" / "stable", "catalog");
  zm_test::ServicesProcess service(
      StateArgs(folder.path(), {"--content-dir", content.string(), "--releases-dir", releases.string()}));
  httplib::Client client = Loopback(service.origin());
  // A null body means that only the status is checked, along with the search for the outside text.
  const struct {
    std::string path;
    int status;
    const char* body;
  } cases[] = {
      {"/api/map-content/blobs/" + linkedBlob, 404, nullptr},
      {"/api/map-content/blobs/" + plainBlob, 200, "blob"},
      {"/api/v1/packages/Zelmoran-1.0.0-full.nupkg", 404, nullptr},
      {"/api/v1/packages/Zelmoran-1.0.1-full.nupkg", 200, "package"},
      {"/api/v1/packages/Zelmoran-1.0.2-full.nupkg", 404, nullptr},  // a folder
      {"/api/v1/updates/linux-x64/stable", 404, nullptr},             // through a linked folder
      {"/api/v1/updates/win-x64/stable", 200, "catalog"},
  };
  for (const auto& c : cases) {
    const auto answer = client.Get(c.path.c_str());
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, c.status) << c.path;
    if (c.body != nullptr) {
      EXPECT_EQ(answer->body, c.body) << c.path;
    }
    // Checked whatever the status, since an error answer could carry the linked file's text as
    // well.
    EXPECT_EQ(answer->body.find("not for you"), std::string::npos) << c.path;
  }
}

// The client's own commands link the service as a map server and publish to
// it over TLS; the service checks the map and replaces the server's copy,
// which the watching server then loads.
TEST(ServicesMapPublication, APublishedMapReplacesTheServersCopyAndTheServerReloadsIt) {
  zm_test::TempDir folder;
  const fs::path hosted = folder.path() / "host";
  fs::create_directories(hosted / "maps");
  const fs::path shipped = fs::path(ZM_BUILD_DATA_DIR) / "maps";
  // The hosted copy takes the name the player's file will have later, but with another map's
  // content, so a replacement shows in the bytes.
  fs::copy_file(shipped / "ziv5.zmmap", hosted / "maps" / "arena.zmmap");
  WatchingServer server(hosted, "arena.zmmap");
  // The first load must be over before anything is published; the later message then belongs to
  // the reload.
  ASSERT_TRUE(server.Logged("Loaded map: maps/arena.zmmap")) << server.Log();

  const zm_test::TestCertificates certificates = zm_test::MakeTestCertificates(folder.path());
  // Run on the same state folder before the service starts, so the service knows the publisher and
  // accepts the token printed here.
  const zm_test::ServicesRun added = zm_test::RunServices({"--state", (folder.path() / "state").string(),
                                                           "--add-publisher", "Atelier"});
  ASSERT_EQ(added.code, 0) << added.err;
  const std::string token = Token(added);
  ASSERT_EQ(token.size(), 43u);
  zm_test::ServicesProcess service(StateArgs(folder.path(), {"--maps-dir", (hosted / "maps").string(), "--tls-cert",
                                                             certificates.certificateFile, "--tls-key",
                                                             certificates.keyFile}));
  // rfind with position 0 can match only at the very start, so this tests for a prefix: the
  // service must have come up with TLS.
  ASSERT_EQ(service.origin().rfind("https://127.0.0.1:", 0), 0u) << service.origin();

  ::setenv("APPDATA", (folder.path() / "player").c_str(), 1);
  // The test authority signs the service's certificate, so the commands need this file to accept
  // the connection.
  const infra::adapters::publication::UploadOptions trust{certificates.authorityFile};
  // Runs one command inside the test process, with `input` as its standard input. `out` receives
  // only this command's output, and -1 stands for no exit code returned. The error stream is
  // closed unread.
  const auto run = [&](const std::string& command, const std::string& argument, const std::string& input,
                       std::string& out) {
    const fs::path in = folder.path() / "input.txt";
    WriteFile(in, input);
    std::FILE* input_file = std::fopen(in.c_str(), "rb");
    std::FILE* out_file = std::tmpfile();
    std::FILE* err_file = std::tmpfile();
    const std::optional<int> code = infra::adapters::RunMapPublicationCommand(command, {argument}, "", input_file,
                                                                              out_file, err_file, trust);
    // The command leaves the stream at its end, and a switch from writing to reading needs a
    // repositioning in between.
    std::rewind(out_file);
    out.clear();
    // The character is kept as an int so that a 0xFF byte is not taken for EOF.
    for (int c = std::fgetc(out_file); c != EOF; c = std::fgetc(out_file)) out.push_back(static_cast<char>(c));
    std::fclose(input_file);
    std::fclose(out_file);
    std::fclose(err_file);
    return code.value_or(-1);
  };
  const fs::path saved = folder.path() / "arena.zmmap";
  fs::copy_file(shipped / "la-traverse.zmmap", saved);
  std::string out;

  // A wrong token is refused and the server's copy stays.
  ASSERT_EQ(run("--link-map-server", service.origin(), std::string(43, 'x') + "\n", out), 0) << out;
  // Linking with a wrong token succeeded above; the refusal comes only when a map is published
  // with it.
  EXPECT_EQ(run("--publish-map", saved.string(), "", out), 1);
  EXPECT_NE(out.find("autorisation refusee"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(hosted / "maps" / "arena.zmmap"), ReadFile(shipped / "ziv5.zmmap"));

  // Linking the same address again replaces the wrong token and adds no second server: the message
  // below counts one.
  ASSERT_EQ(run("--link-map-server", service.origin(), token + "\n", out), 0) << out;
  EXPECT_EQ(run("--publish-map", saved.string(), "", out), 0);
  EXPECT_EQ(out, "Enregistree localement. Synchronisee sur 1 serveur(s). \n");
  EXPECT_EQ(ReadFile(hosted / "maps" / "arena.zmmap"), ReadFile(saved));
  EXPECT_TRUE(server.Logged("Published map loaded")) << server.Log();
  ::unsetenv("APPDATA");

  // What the commands never send is refused all the same, with nothing written.
  httplib::SSLClient raw("127.0.0.1", std::stoi(service.origin().substr(service.origin().rfind(':') + 1)));
  raw.set_ca_cert_path(certificates.authorityFile.c_str());
  // The token is valid here, so each refusal below is about the name or the body and not about who
  // is asking.
  const httplib::Headers bearer{{"Authorization", "Bearer " + token}};
  const std::string map = ReadFile(saved);
  struct Case {
    const char* path;
    std::string body;
    int status;
  };
  // The first three names are refused by form, even with a good map. "new.zmmap" is well formed
  // but not hosted, and publishing replaces maps without adding any. The last body is 16 * 1024 *
  // 1024 + 1 = 16,777,217 bytes, one more than 16 MiB.
  const Case cases[] = {
      {"/api/maps/..%2Fx.zmmap", map, 400},
      {"/api/maps/.hidden.zmmap", map, 400},
      {"/api/maps/arena.txt", map, 400},
      {"/api/maps/new.zmmap", map, 404},
      {"/api/maps/arena.zmmap", "not a map", 422},
      {"/api/maps/arena.zmmap", std::string(16 * 1024 * 1024 + 1, 'm'), 413},
  };
  // A link in the folder is no map of it, even to a map elsewhere.
  const fs::path elsewhere = folder.path() / "elsewhere.zmmap";
  fs::copy_file(shipped / "ziv5.zmmap", elsewhere);
  fs::create_symlink(elsewhere, hosted / "maps" / "linked.zmmap");
  for (const Case& c : cases) {
    const auto answer = raw.Put(c.path, bearer, c.body, "application/octet-stream");
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, c.status) << c.path;
  }
  const auto linked = raw.Put("/api/maps/linked.zmmap", bearer, map, "application/octet-stream");
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->status, 404);
  // Two wrong outcomes are told apart: replacing the entry would turn the link into a plain file,
  // and writing through it would change the map elsewhere.
  EXPECT_TRUE(fs::is_symlink(hosted / "maps" / "linked.zmmap"));
  EXPECT_EQ(ReadFile(elsewhere), ReadFile(shipped / "ziv5.zmmap"));
  // This removes the link and not its target, and must come before the count below, which expects
  // the hosted map alone.
  fs::remove(hosted / "maps" / "linked.zmmap");
  EXPECT_FALSE(fs::exists(folder.path() / "x.zmmap"));
  EXPECT_FALSE(fs::exists(hosted / "maps" / "new.zmmap"));
  EXPECT_EQ(ReadFile(hosted / "maps" / "arena.zmmap"), map);
  std::vector<fs::path> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(hosted / "maps")) left.push_back(entry.path());
  EXPECT_EQ(left.size(), 1u) << "no temporary file stays behind";
}

}  // namespace
