// How the service reads where a request's body ends, as a hostile client
// sends it: framings that a proxy in front could read otherwise are refused
// once and close their connection, and a map upload is taken as a stream,
// refused from its head while its client still holds its body.

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "tests/build_paths.h"
#include "tests/services/services_fixture.h"
#include "tests/support/connect_from.h"
#include "tests/support/stand_in_game_backend.h"
#include "tests/support/test_certificate_authority.h"
#include "tests/services/wire_connection.h"

namespace zm_services_test {
namespace {

namespace fs = std::filesystem;

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Run over plain HTTP and over TLS; the database plays no part, and both
// runs keep theirs in SQLite.
class FramingTest : public ServicesTest {
 protected:
  // The service with a publisher and a maps folder holding arena.zmmap.
  void StartWithMaps() {
    const zm_test::ServicesRun added = Verb({"--add-publisher", "Atelier"});
    EXPECT_EQ(added.code, 0) << added.err;
    std::smatch token;
    if (std::regex_search(added.out, token, std::regex("token ([A-Za-z0-9_-]+)"))) publisher_ = token[1].str();
    maps_ = temp_.path() / "maps";
    fs::create_directories(maps_);
    fs::copy_file(shipped_ / "ziv5.zmmap", maps_ / "arena.zmmap");
    std::vector<std::string> settings{"--maps-dir", maps_.string()};
    if (GetParam() == "tls") {
      const zm_test::TestCertificates certificates = zm_test::MakeTestCertificates(temp_.path());
      authority_ = certificates.authorityFile;
      settings.insert(settings.end(), {"--tls-cert", certificates.certificateFile, "--tls-key", certificates.keyFile});
    }
    Start(settings);
  }

  std::unique_ptr<WireConnection> Connect() const { return std::make_unique<WireConnection>(origin_, authority_); }

  std::vector<fs::path> MapsFolder() const {
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(maps_)) entries.push_back(entry.path().filename());
    return entries;
  }

  const fs::path shipped_ = fs::path(ZM_BUILD_DATA_DIR) / "maps";
  std::string publisher_;
  fs::path maps_;
  std::string authority_;  // empty over plain HTTP
};

struct Framing {
  const char* what;
  std::string fields;  // the framing lines of the head
  const char* version;
  int status;
};

// Every route reads the same framing; what follows each head is a request of
// its own to whoever reads the framing otherwise, and must never be answered.
TEST_P(FramingTest, ATransferEncodingOtherThanChunkedAloneIsRefusedOnceAndItsConnectionCloses) {
  StartWithMaps();
  const std::vector<Framing> framings = {
      {"a coding that only looks like chunked", "Transfer-Encoding: xchunked\r\n", "1.1", 400},
      {"a coding that is not chunked", "Transfer-Encoding: gzip\r\n", "1.1", 400},
      {"chunked not last", "Transfer-Encoding: chunked, identity\r\n", "1.1", 400},
      {"chunked twice", "Transfer-Encoding: chunked, chunked\r\n", "1.1", 400},
      {"chunked, then another line", "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n", "1.1", 400},
      {"an empty coding", "Transfer-Encoding: \r\n", "1.1", 400},
      {"chunked in a 1.0 request", "Transfer-Encoding: chunked\r\n", "1.0", 400},
      {"a length, then chunked", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", "1.1", 400},
      {"a coding, then a length", "Transfer-Encoding: xchunked\r\nContent-Length: 0\r\n", "1.1", 400},
      // Sound framing, with a coding under chunked this server cannot undo.
      {"a coding under chunked, on two lines", "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", "1.1",
       501},
  };
  const std::vector<std::string> routes = {
      "POST /v1/game/password/login", "GET /v1/game/me", "POST /signin", "PUT /api/maps/arena.zmmap",
      "GET /v1/game/nothing",
  };
  const std::string smuggled = "GET /v1/game/me HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // All are sent before any is read: over TLS the service drops what follows
  // a refusal until the client has been quiet a while, for each at once.
  struct Sent {
    std::string what;
    int status;
    std::unique_ptr<WireConnection> connection;
  };
  std::vector<Sent> sent;
  for (const Framing& framing : framings) {
    for (const std::string& route : routes) {
      sent.push_back({std::string(framing.what) + ", " + route, framing.status,
                      Connect()});
      ASSERT_TRUE(sent.back().connection->open()) << sent.back().what;
      ASSERT_TRUE(sent.back().connection->Send(route + " HTTP/" + framing.version +
                                               "\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + publisher_ + "\r\n" +
                                               framing.fields + "\r\n" + smuggled));
    }
  }
  for (Sent& one : sent) {
    std::string body;
    EXPECT_EQ(one.connection->Read(&body), one.status) << one.what;
    EXPECT_EQ(one.connection->RestUntilClosed(), "") << one.what;
    // The API answers its refusals in its own shape, the pages in words.
    if (one.what.find(" /v1/") != std::string::npos) {
      const json refusal = json::parse(body, nullptr, false);
      EXPECT_EQ(refusal.is_object() ? refusal.value("code", "") : "",
                one.status == 501 ? "not_implemented" : "invalid_request")
          << one.what << ": " << body;
    } else {
      EXPECT_EQ(body.rfind(std::to_string(one.status) + " ", 0), 0u) << one.what << ": " << body;
    }
  }

  // Chunked alone is read as ever, and the connection serves on.
  {
    const std::unique_ptr<WireConnection> chunked = Connect();
    ASSERT_TRUE(chunked->Send("POST /v1/game/password/login HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked"
                             "\r\nContent-Type: application/json\r\n\r\n2\r\n{}\r\n0\r\n\r\n" + smuggled));
    std::string body;
    EXPECT_EQ(chunked->Read(&body), 400);
    EXPECT_NE(body.find("invalid_request"), std::string::npos) << body;
    EXPECT_EQ(chunked->Read(), 401);
  }
  EXPECT_EQ(FileBytes(maps_ / "arena.zmmap"), FileBytes(shipped_ / "ziv5.zmmap"));
  EXPECT_EQ(MapsFolder(), std::vector<fs::path>{"arena.zmmap"});
}

// The authority a request is for is named once: a request that leaves it
// out (but one of HTTP/1.0), names it twice or in a form no Host takes is
// refused, and what follows it is never answered.
TEST_P(FramingTest, ARequestWithoutOneSoundHostIsRefusedAndItsConnectionCloses) {
  StartWithMaps();
  const struct {
    const char* what;
    const char* hosts;
    const char* version;
    int status;  // 401: served, and the token is missing
  } cases[] = {
      {"no Host", "", "1.1", 400},
      {"two Hosts", "Host: 127.0.0.1\r\nHost: 127.0.0.1\r\n", "1.1", 400},
      {"two Hosts of a 1.0 request", "Host: 127.0.0.1\r\nHost: elsewhere\r\n", "1.0", 400},
      {"a Host with a path", "Host: 127.0.0.1/v1\r\n", "1.1", 400},
      {"a Host with a user", "Host: me@127.0.0.1\r\n", "1.1", 400},
      {"no Host in a 1.0 request", "", "1.0", 401},
      {"an empty Host", "Host: \r\n", "1.1", 401},
      {"a Host with its port", "Host: 127.0.0.1:8470\r\n", "1.1", 401},
      {"a Host whose port is no number", "Host: a:b\r\n", "1.1", 400},
      {"a Host with two ports", "Host: 127.0.0.1:84:70\r\n", "1.1", 400},
      {"an address in brackets with its port", "Host: [::1]:8470\r\n", "1.1", 401},
      {"an address in brackets, then no port", "Host: [::1]x\r\n", "1.1", 400},
  };
  const std::string next = "GET /v1/game/me HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (const auto& c : cases) {
    const std::unique_ptr<WireConnection> connection = Connect();
    ASSERT_TRUE(connection->Send(std::string("GET /v1/game/me HTTP/") + c.version + "\r\n" + c.hosts +
                                 "Connection: keep-alive\r\n\r\n" + next));
    std::string body;
    EXPECT_EQ(connection->Read(&body), c.status) << c.what << ": " << body;
    if (c.status == 400) {
      EXPECT_NE(body.find("invalid_request"), std::string::npos) << c.what << ": " << body;
      EXPECT_EQ(connection->RestUntilClosed(), "") << c.what;
    } else {
      EXPECT_EQ(connection->Read(), 401) << c.what << ": the connection serves on";
    }
  }
}

std::string UploadHead(const std::string& map, const std::string& token, const std::string& framing) {
  return "PUT /api/maps/" + map + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
         "\r\nContent-Type: application/octet-stream\r\n" + framing + "\r\n";
}

std::string Length(std::size_t bytes) { return "Content-Length: " + std::to_string(bytes) + "\r\n"; }

// One upload of a map at a time is written, a piece at a time to a temporary
// file beside the map: every other upload is answered from its head while
// its client still holds nearly all of its body, and the map is replaced
// whole, at once, once its body has all come and been checked.
TEST_P(FramingTest, UploadsAreRefusedFromTheirHeadAndTheOneTakenReplacesTheMapWholeFromItsStream) {
  StartWithMaps();
  const std::string old = FileBytes(maps_ / "arena.zmmap");
  const std::string map = FileBytes(shipped_ / "la-traverse.zmmap");
  ASSERT_GT(map.size(), 100000u);
  // The upload's own temporary file; empty while there is none.
  const auto temporaryFile = [&] {
    for (const fs::path& entry : MapsFolder()) {
      const std::string name = entry.string();
      if (name.rfind(".arena.zmmap.", 0) == 0 && name.size() > 20 && name.substr(name.size() - 7) == ".upload") {
        return maps_ / entry;
      }
    }
    return fs::path();
  };

  // What has come of a body so far; 0 while the file is not there.
  const auto written = [&] {
    std::error_code error;
    const fs::path temporary = temporaryFile();
    const std::uintmax_t size = temporary.empty() ? 0 : fs::file_size(temporary, error);
    return error ? 0 : size;
  };

  // The upload taken holds its place while its body comes.
  const std::size_t early = 100000;
  const std::unique_ptr<WireConnection> taken = Connect();
  ASSERT_TRUE(taken->Send(UploadHead("arena.zmmap", publisher_, Length(map.size())) + map.substr(0, early)));
  ASSERT_TRUE(zm_test::WaitUntil([&] { return written() > 0; })) << "the body is written as it comes";

  const std::size_t large = 15u * 1024u * 1024u;
  const std::string firstPiece(64 * 1024, 'm');
  const struct {
    const char* what;
    std::string map;
    std::string token;
    std::size_t declared;
    int status;
    const char* code;
  } refused[] = {
      {"the same map again", "arena.zmmap", publisher_, large, 409, "upload_in_progress"},
      {"no publisher's token", "arena.zmmap", std::string(43, 'x'), large, 401, "unauthorized"},
      {"longer than a map may be", "arena.zmmap", publisher_, 16u * 1024u * 1024u + 1, 413, "too_large"},
      {"an empty body", "arena.zmmap", publisher_, 0, 413, "too_large"},
      {"a map the server does not host", "new.zmmap", publisher_, large, 404, "map_not_found"},
      {"a name that is no map's", ".arena.zmmap.upload", publisher_, large, 400, "invalid_name"},
  };
  for (const auto& c : refused) {
    for (int i = 0; i < 3; ++i) {
      const std::unique_ptr<WireConnection> other = Connect();
      ASSERT_TRUE(other->Send(UploadHead(c.map, c.token, Length(c.declared)) + firstPiece.substr(0, c.declared)));
      std::string body;
      EXPECT_EQ(other->Read(&body), c.status) << c.what;
      EXPECT_NE(body.find(c.code), std::string::npos) << c.what << ": " << body;
    }
  }
  EXPECT_EQ(FileBytes(maps_ / "arena.zmmap"), old) << "the map is untouched while the upload is under way";
  const std::string sofar = FileBytes(temporaryFile());
  EXPECT_LE(sofar.size(), early);
  EXPECT_EQ(sofar, map.substr(0, sofar.size()));

  ASSERT_TRUE(taken->Send(map.substr(early)));
  EXPECT_EQ(taken->Read(), 204);
  EXPECT_EQ(FileBytes(maps_ / "arena.zmmap"), map);
  EXPECT_EQ(MapsFolder(), std::vector<fs::path>{"arena.zmmap"});

  // A client that goes away mid-body leaves no file and no place held; a
  // chunked body streams the same way, and one that is no map replaces
  // nothing.
  {
    const std::unique_ptr<WireConnection> leaving = Connect();
    ASSERT_TRUE(leaving->Send(UploadHead("arena.zmmap", publisher_, Length(old.size())) + old.substr(0, early)));
    ASSERT_TRUE(zm_test::WaitUntil([&] { return written() > 0; }));
  }
  ASSERT_TRUE(zm_test::WaitUntil([&] { return temporaryFile().empty(); })) << "the temporary file is removed";
  const auto chunked = [&](const std::string& bytes) {
    const std::unique_ptr<WireConnection> upload = Connect();
    std::string request = UploadHead("arena.zmmap", publisher_, "Transfer-Encoding: chunked\r\n");
    for (std::size_t at = 0; at < bytes.size(); at += 40000) {
      const std::string piece = bytes.substr(at, 40000);
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
      request += size + piece + "\r\n";
    }
    upload->Send(request + "0\r\n\r\n");
    return upload->Read();
  };
  EXPECT_EQ(chunked("not a map" + std::string(100000, ' ')), 422);
  EXPECT_EQ(FileBytes(maps_ / "arena.zmmap"), map);
  EXPECT_EQ(chunked(old), 204);
  EXPECT_EQ(FileBytes(maps_ / "arena.zmmap"), old);
  EXPECT_EQ(chunked(std::string(16u * 1024u * 1024u + 1, 'm')), 413);
  EXPECT_EQ(FileBytes(maps_ / "arena.zmmap"), old);
  EXPECT_EQ(MapsFolder(), std::vector<fs::path>{"arena.zmmap"});
}

// A map the operator renames, deletes or replaces by hand while an upload of
// it comes in is not brought back by that upload: the name it ends at no
// longer leads to the map it locked.
TEST_P(FramingTest, AnUploadWhoseMapWasMovedMeanwhileIsRefusedAndWritesNothing) {
  StartWithMaps();
  const std::string old = FileBytes(maps_ / "arena.zmmap");
  const std::string map = FileBytes(shipped_ / "la-traverse.zmmap");
  const std::string byHand = "placed by the operator";
  const std::size_t early = 100000;
  const struct {
    const char* what;
    std::function<void()> move;
    std::vector<fs::path> left;
    fs::path kept;  // a file that keeps the bytes it had
    std::string bytes;
  } moved[] = {
      {"renamed", [&] { fs::rename(maps_ / "arena.zmmap", maps_ / "renamed.zmmap"); }, {"renamed.zmmap"},
       maps_ / "renamed.zmmap", old},
      {"deleted", [&] { fs::remove(maps_ / "arena.zmmap"); }, {}, {}, ""},
      {"replaced by hand",
       [&] {
         std::ofstream(maps_ / "hand.tmp", std::ios::binary) << byHand;
         fs::rename(maps_ / "hand.tmp", maps_ / "arena.zmmap");
       },
       {"arena.zmmap"}, maps_ / "arena.zmmap", byHand},
  };
  for (const auto& c : moved) {
    for (const fs::path& entry : MapsFolder()) fs::remove(maps_ / entry);
    fs::copy_file(shipped_ / "ziv5.zmmap", maps_ / "arena.zmmap");
    const std::unique_ptr<WireConnection> upload = Connect();
    ASSERT_TRUE(upload->Send(UploadHead("arena.zmmap", publisher_, Length(map.size())) + map.substr(0, early)));
    ASSERT_TRUE(zm_test::WaitUntil([&] { return MapsFolder().size() == 2; })) << c.what << ": the body is coming";
    c.move();
    ASSERT_TRUE(upload->Send(map.substr(early)));
    std::string body;
    EXPECT_EQ(upload->Read(&body), 409) << c.what;
    EXPECT_NE(body.find("map_moved"), std::string::npos) << c.what << ": " << body;
    EXPECT_TRUE(zm_test::WaitUntil([&] { return MapsFolder() == c.left; })) << c.what << ": nothing is written";
    if (!c.kept.empty()) {
      EXPECT_EQ(FileBytes(c.kept), c.bytes) << c.what;
    }
  }
  // The map put back where it was is published again.
  fs::copy_file(shipped_ / "ziv5.zmmap", maps_ / "arena.zmmap", fs::copy_options::overwrite_existing);
  const std::unique_ptr<WireConnection> again = Connect();
  ASSERT_TRUE(again->Send(UploadHead("arena.zmmap", publisher_, Length(map.size())) + map));
  EXPECT_EQ(again->Read(), 204);
  EXPECT_EQ(FileBytes(maps_ / "arena.zmmap"), map);
}

INSTANTIATE_TEST_SUITE_P(Transports, FramingTest, ::testing::Values("plain", "tls"), EngineName);

using SharedMapsFolderTest = FramingTest;

// Two services on one maps folder, as several processes on one database may
// be: each takes uploads of the same map at once, and whoever reads the map
// meanwhile finds one whole map, the one an upload last placed at the end.
TEST_P(SharedMapsFolderTest, TwoServicesUploadingOneMapLeaveItWholeAndNoTemporaryFile) {
  StartWithMaps();
  const std::unique_ptr<zm_test::ServicesProcess> second = Launch({"--maps-dir", maps_.string()});
  const std::string initial = FileBytes(maps_ / "arena.zmmap");
  const std::string maps[] = {FileBytes(shipped_ / "la-traverse.zmmap"), FileBytes(shipped_ / "ziv5.zmmap")};
  const std::string origins[] = {origin_, second->origin()};
  constexpr int kRounds = 3;
  constexpr int kUploadsPerService = 20;

  std::atomic<bool> uploading{true};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (uploading.load()) {
      const std::string now = FileBytes(maps_ / "arena.zmmap");
      if (now != initial && now != maps[0] && now != maps[1]) torn.fetch_add(1);
    }
  });
  std::atomic<int> placed{0};
  std::atomic<int> unexpected{0};
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> uploads;
    for (int service = 0; service < 2; ++service) {
      for (int i = 0; i < kUploadsPerService; ++i) {
        uploads.emplace_back([&, service, i] {
          const std::string& map = maps[(service + i) % 2];
          WireConnection connection(origins[service], authority_);
          if (!connection.Send(UploadHead("arena.zmmap", publisher_, Length(map.size())) + map)) {
            unexpected.fetch_add(1);
            return;
          }
          const int status = connection.Read();
          if (status == 204) {
            placed.fetch_add(1);
          } else if (status != 409) {
            unexpected.fetch_add(1);
          }
        });
      }
    }
    for (std::thread& upload : uploads) upload.join();
  }
  uploading = false;
  reader.join();
  EXPECT_EQ(torn.load(), 0) << "a reader found the map torn";
  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_GE(placed.load(), kRounds) << "at least one upload a round is placed";
  const std::string last = FileBytes(maps_ / "arena.zmmap");
  EXPECT_TRUE(last == maps[0] || last == maps[1]);
  EXPECT_EQ(MapsFolder(), std::vector<fs::path>{"arena.zmmap"});
  EXPECT_EQ(second->Stop(SIGTERM), 0) << second->Errors();
}

// An upload under way in either service is one the other answers 409 for,
// from its head; once it is placed, the other takes the next.
TEST_P(SharedMapsFolderTest, AnUploadUnderWayInOneServiceIsInProgressForTheOther) {
  StartWithMaps();
  const std::unique_ptr<zm_test::ServicesProcess> second = Launch({"--maps-dir", maps_.string()});
  const std::string maps[] = {FileBytes(shipped_ / "la-traverse.zmmap"), FileBytes(shipped_ / "ziv5.zmmap")};
  const std::string origins[] = {origin_, second->origin()};
  const auto uploading = [&] {
    for (const fs::path& entry : MapsFolder()) {
      const std::string name = entry.string();
      if (name.rfind(".arena.zmmap.", 0) == 0 && name.size() > 7 && name.substr(name.size() - 7) == ".upload") {
        std::error_code error;
        return fs::file_size(maps_ / entry, error) > 0 && !error;
      }
    }
    return false;
  };
  const std::size_t early = 100000;
  for (int holder = 0; holder < 2; ++holder) {
    const std::string& map = maps[holder];
    const std::string& next = maps[1 - holder];
    WireConnection taken(origins[holder], authority_);
    ASSERT_TRUE(taken.Send(UploadHead("arena.zmmap", publisher_, Length(map.size())) + map.substr(0, early)));
    ASSERT_TRUE(zm_test::WaitUntil(uploading)) << "service " << holder << " writes the body as it comes";
    WireConnection other(origins[1 - holder], authority_);
    ASSERT_TRUE(other.Send(UploadHead("arena.zmmap", publisher_, Length(next.size())) + next.substr(0, 1000)));
    std::string body;
    EXPECT_EQ(other.Read(&body), 409) << "service " << holder << " holds the upload";
    EXPECT_NE(body.find("upload_in_progress"), std::string::npos) << body;
    ASSERT_TRUE(taken.Send(map.substr(early)));
    EXPECT_EQ(taken.Read(), 204);
    EXPECT_TRUE(FileBytes(maps_ / "arena.zmmap") == map) << "service " << holder << " placed its upload";
    WireConnection after(origins[1 - holder], authority_);
    ASSERT_TRUE(after.Send(UploadHead("arena.zmmap", publisher_, Length(next.size())) + next));
    EXPECT_EQ(after.Read(), 204);
    EXPECT_TRUE(FileBytes(maps_ / "arena.zmmap") == next) << "the other service placed the next upload";
  }
  EXPECT_EQ(MapsFolder(), std::vector<fs::path>{"arena.zmmap"});
  EXPECT_EQ(second->Stop(SIGTERM), 0) << second->Errors();
}

INSTANTIATE_TEST_SUITE_P(Transports, SharedMapsFolderTest, ::testing::Values("plain"), EngineName);

}  // namespace
}  // namespace zm_services_test
