/*
 * Exercises the sending of saved maps to linked servers, from a single upload to the background
 * adapter and the command built on it. A local server records each request and answers with a
 * status set per path prefix, or holds its answers so that a test can act while an upload is under
 * way. In the flow tests Link stores the targets, Saved queues a path for the adapter's worker,
 * and Poll hands back the result later. Arrival counts, not delays, mostly tell a test how far the
 * worker has come.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "infra/adapters/map_tools/map_publication_adapter.h"
#include "infra/adapters/map_tools/map_upload.h"
#include "tests/map_tools/map_tools_fixture.h"

namespace {

namespace publication = infra::adapters::publication;
using application::client::MapPublicationResult;
using infra::adapters::MapPublicationAdapter;
using infra::adapters::MapPublicationTarget;

// Long enough to be accepted; a five-letter token is refused further down.
const std::string kToken(48, 'k');

TEST(MapUpload, NamesAreEscapedByteByByte) {
  EXPECT_EQ(publication::EscapeMapName("Arena_2-final.zmmap"), "Arena_2-final.zmmap");
  // Letters, digits, dot, dash and underscore stay as they are. Others become a percent sign and
  // two hex digits, including the tilde.
  EXPECT_EQ(publication::EscapeMapName("my map~"), "my%20map%7E");
  // One accented letter is two bytes in UTF-8, so it gives two escapes, in capital hex digits.
  EXPECT_EQ(publication::EscapeMapName("caf\xc3\xa9"), "caf%C3%A9");
}

TEST(MapUpload, RequestsAndAnswers) {
  zm_test::ProfileFolder profile;
  zm_test::MapServerStandIn server(profile.root());
  const std::string map = "map bytes";
  // A target with a path prefix and a token. The one below has neither, and its request must carry
  // no authorization at all.
  const MapPublicationTarget linked{server.Url("/team"), kToken};
  EXPECT_EQ(publication::Upload(linked, "/maps/my arena.zmmap", map, server.Trust()), 201);
  const MapPublicationTarget website{server.Url(), ""};
  EXPECT_EQ(publication::Upload(website, "/maps/a.zmmap", map, server.Trust()), 201);
  std::vector<zm_test::SeenUpload> seen = server.Seen();
  ASSERT_EQ(seen.size(), 2u);
  // Only the file name is sent: the local folder is dropped and the target's prefix stays in
  // front.
  EXPECT_EQ(seen[0].path, "/team/api/maps/my%20arena.zmmap");
  EXPECT_EQ(seen[0].authorization, "Bearer " + kToken);
  EXPECT_EQ(seen[0].contentType, "application/octet-stream");
  EXPECT_EQ(seen[0].bytes, map.size());
  EXPECT_FALSE(seen[0].accept);
  EXPECT_EQ(seen[1].path, "/api/maps/a.zmmap");
  EXPECT_TRUE(seen[1].authorization.empty());

  // The server's status comes back unchanged, a 302 included, so the caller decides what it means.
  for (const int status : {401, 413, 503, 302}) {
    server.Answer("/s" + std::to_string(status), status);
    EXPECT_EQ(publication::Upload({server.Url("/s" + std::to_string(status)), kToken}, "m.zmmap", map, server.Trust()),
              status);
  }
  // Without the authority the certificate is refused: no answer, and the
  // refusal is told apart from a server that is down.
  bool untrusted = false;
  EXPECT_EQ(publication::Upload(linked, "m.zmmap", map, {}, &untrusted), 0);
  EXPECT_TRUE(untrusted);
  // The flag is still true from the call before, so this also checks that an upload clears it.
  EXPECT_EQ(publication::Upload(linked, "m.zmmap", map, server.Trust(), &untrusted), 201);
  EXPECT_FALSE(untrusted);
  // Nothing is expected to answer on this port. The result is 0 as for a refused certificate, and
  // the flag alone tells the two apart.
  EXPECT_EQ(publication::Upload({"https://127.0.0.1:1", kToken}, "m.zmmap", map, server.Trust(), &untrusted), 0);
  EXPECT_FALSE(untrusted);
}

TEST(MapUpload, RefusedBeforeAnyRequest) {
  zm_test::ProfileFolder profile;
  zm_test::MapServerStandIn server(profile.root());
  const MapPublicationTarget target{server.Url(), kToken};
  // The refusals in turn: an empty map, one byte over the limit, too short a token, and two paths
  // that give no usable file name.
  EXPECT_EQ(publication::Upload(target, "m.zmmap", "", server.Trust()), 0);
  EXPECT_EQ(publication::Upload(target, "m.zmmap", std::string(publication::kMaxMapUploadBytes + 1, 'x'), server.Trust()),
            0);
  EXPECT_EQ(publication::Upload({server.Url(), "short"}, "m.zmmap", "map", server.Trust()), 0);
  EXPECT_EQ(publication::Upload(target, "/maps/..", "map", server.Trust()), 0);
  EXPECT_EQ(publication::Upload(target, "/maps/", "map", server.Trust()), 0);
  // No request arrived, so the refusals were decided on this side.
  EXPECT_TRUE(server.Seen().empty());
  // A map of exactly the limit is still sent, and in full.
  EXPECT_EQ(publication::Upload(target, "big.zmmap", std::string(publication::kMaxMapUploadBytes, 'x'), server.Trust()),
            201);
  ASSERT_EQ(server.Seen().size(), 1u);
  EXPECT_EQ(server.Seen()[0].bytes, publication::kMaxMapUploadBytes);
}

// A server that accepts the connection and never answers: the upload gives
// up on the stalled line by itself; the held answer is let go only when the
// stand-in stops, so no timing decides the outcome.
TEST(MapUpload, NoAnswerIsZero) {
  zm_test::ProfileFolder profile;
  zm_test::MapServerStandIn server(profile.root());
  server.Hold();
  EXPECT_EQ(publication::Upload({server.Url(), kToken}, "m.zmmap", "map", server.Trust()), 0);
}

class MapPublicationFlow : public ::testing::Test {
protected:
  // Links one server per prefix on the stand-in, answering the given status.
  void Link(const std::vector<std::pair<std::string, int>>& answers) {
    std::vector<MapPublicationTarget> targets;
    for (const auto& [prefix, status] : answers) {
      server_.Answer(prefix, status);
      targets.push_back({server_.Url(prefix), kToken});
    }
    std::string error;
    ASSERT_TRUE(publication::SaveTargets(targets, error)) << error;
  }
  MapPublicationResult WaitForResult(MapPublicationAdapter& adapter) {
    // Waits without a time limit, so call it only when a result is due, after Saved has returned
    // true.
    for (;;) {
      if (std::optional<MapPublicationResult> result = adapter.Poll()) return *result;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::vector<MapPublicationResult> Drain(MapPublicationAdapter& adapter, std::size_t count) {
    std::vector<MapPublicationResult> results;
    while (results.size() < count) results.push_back(WaitForResult(adapter));
    return results;
  }

  // Must stay above the server, which is built from this folder's root and is destroyed before it.
  zm_test::ProfileFolder profile_;
  zm_test::MapServerStandIn server_{profile_.root()};
};

TEST_F(MapPublicationFlow, MessagesByOutcome) {
  struct Case {
    std::vector<std::pair<std::string, int>> answers;
    std::string message;
    bool published;
  };
  // A 404 counts neither as a success nor as a failure. Any other refusal makes published false,
  // even when another server took the map, and a single reason is shown when two servers fail: 413
  // with 507 gives the storage text.
  const std::vector<Case> cases = {
      {{{"/a", 404}, {"/b", 404}}, "Enregistree localement. Cette map n'existe pas sur les serveurs lies.", false},
      {{{"/a", 200}, {"/b", 404}}, "Enregistree localement. Synchronisee sur 1 serveur(s). ", true},
      {{{"/a", 201}, {"/b", 403}},
       "Enregistree localement. Synchronisee sur 1 serveur(s). Publication echouee : autorisation refusee. Sauvegarde "
       "a nouveau pour reessayer.",
       false},
      {{{"/a", 413}, {"/b", 507}},
       "Enregistree localement. Publication echouee : stockage du serveur plein. Sauvegarde a nouveau pour reessayer.",
       false},
      {{{"/a", 204}, {"/b", 409}, {"/c", 422}},
       "Enregistree localement. Synchronisee sur 1 serveur(s). Publication echouee : map non jouable ou ressources "
       "invalides. Sauvegarde a nouveau pour reessayer.",
       false},
      {{{"/a", 500}}, "Enregistree localement. Publication echouee : serveur indisponible. Sauvegarde a nouveau pour reessayer.",
       false},
  };
  const std::filesystem::path map = profile_.Write("arena.zmmap", "map bytes");
  for (const Case& c : cases) {
    Link(c.answers);
    // A new adapter for each case, so no result of an earlier case can be polled in this one.
    MapPublicationAdapter adapter("", server_.Trust());
    ASSERT_TRUE(adapter.Saved(map));
    const MapPublicationResult result = WaitForResult(adapter);
    EXPECT_EQ(result.path, map);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.published, c.published) << c.message;
  }
}

TEST_F(MapPublicationFlow, AServerWhoseCertificateIsNotTrustedIsNamed) {
  Link({{"/a", 201}});
  // The server would answer 201, but the adapter is given no authority to trust. The message must
  // name the certificate, not call the server unavailable as it does for a 500.
  MapPublicationAdapter adapter("", {});
  ASSERT_TRUE(adapter.Saved(profile_.Write("arena.zmmap", "map bytes")));
  const MapPublicationResult result = WaitForResult(adapter);
  EXPECT_EQ(result.message,
            "Enregistree localement. Publication echouee : certificat du serveur non reconnu par ce PC. Sauvegarde a "
            "nouveau pour reessayer.");
  EXPECT_FALSE(result.published);
}

TEST_F(MapPublicationFlow, UnreadableFileIsNotSent) {
  Link({{"/a", 201}});
  MapPublicationAdapter adapter("", server_.Trust());
  // Saved accepts both the empty and the missing file; the failure arrives later as a result.
  ASSERT_TRUE(adapter.Saved(profile_.Write("empty.zmmap", "")));
  ASSERT_TRUE(adapter.Saved(profile_.root() / "missing.zmmap"));
  for (const MapPublicationResult& result : Drain(adapter, 2)) {
    EXPECT_EQ(result.message,
              "Enregistree localement. Publication echouee : fichier illisible ou trop volumineux. Sauvegarde a nouveau "
              "pour reessayer.");
    EXPECT_FALSE(result.published);
  }
  EXPECT_TRUE(server_.Seen().empty());
}

TEST_F(MapPublicationFlow, WaitingJobsAndResultsKeepTheNewest) {
  Link({{"/a", 201}});
  const std::filesystem::path busy = profile_.Write("busy.zmmap", "map");
  {
    // The same path saved three times while the worker is busy waits once.
    MapPublicationAdapter adapter("", server_.Trust());
    // Held before the first save, so that upload cannot finish early. Waiting for its arrival then
    // makes sure the worker has taken it, and the next saves really have to wait.
    server_.Hold();
    ASSERT_TRUE(adapter.Saved(busy));
    server_.WaitForArrivals(1);
    const std::filesystem::path again = profile_.Write("again.zmmap", "map");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(adapter.Saved(again));
    server_.Release();
    // Four saves give two results: the busy one, then one for the path saved three times.
    const std::vector<MapPublicationResult> results = Drain(adapter, 2);
    EXPECT_EQ(results[1].path, again);
    // Leaves time for an unwanted third upload to show up before the checks below.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(adapter.Poll().has_value());
    EXPECT_EQ(server_.Seen().size(), 2u);
  }
  {
    // Nine paths while busy: the oldest waiting one is dropped. Ten results
    // left unpolled: the two oldest are dropped.
    MapPublicationAdapter adapter("", server_.Trust());
    server_.Hold();
    ASSERT_TRUE(adapter.Saved(busy));
    // The server is shared with the block above, which made two requests, so this upload is the
    // third arrival.
    server_.WaitForArrivals(3);
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < 9; ++i) paths.push_back(profile_.Write("m" + std::to_string(i) + ".zmmap", "map"));
    // Nine paths wait and eight are kept: m0 is dropped, and m1 to m8 become arrivals 4 to 11.
    for (const auto& path : paths) ASSERT_TRUE(adapter.Saved(path));
    server_.Release();
    // The twelfth arrival can only come from the save further down, so this is set in time even
    // though the worker is already running again.
    server_.HoldFrom(12);
    server_.WaitForArrivals(11);
    // One more save, taken once the last waiting upload is done: its held
    // arrival says that upload's result is in.
    ASSERT_TRUE(adapter.Saved(busy));
    server_.WaitForArrivals(12);
    std::vector<std::filesystem::path> published;
    while (std::optional<MapPublicationResult> result = adapter.Poll()) published.push_back(result->path);
    // The busy upload and m1 to m8 make nine results, while the twelfth upload is still held and
    // has none. The eight newest are left, so the busy one's result is gone.
    EXPECT_EQ(published, std::vector<std::filesystem::path>(paths.begin() + 1, paths.end()));
    // The held upload is let go so that the adapter can stop at the end of the block.
    server_.Release();
  }
}

TEST_F(MapPublicationFlow, WithoutTargetsNothingRuns) {
  MapPublicationAdapter adapter("", server_.Trust());
  // False tells the caller that nothing was queued and no result will come.
  EXPECT_FALSE(adapter.Saved(profile_.Write("a.zmmap", "map")));
  EXPECT_FALSE(adapter.Poll().has_value());
}

TEST_F(MapPublicationFlow, PublishCommandWaitsForItsResultOrTimesOut) {
  Link({{"/a", 201}});
  const std::filesystem::path map = profile_.Write("arena.zmmap", "map");
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  // The command returns 0 and writes the result's message to the output file.
  EXPECT_EQ(infra::adapters::RunMapPublicationCommand("--publish-map", {map.string()}, "", stdin, out, err,
                                                      server_.Trust()),
            0);
  server_.Hold();
  // The held upload, if the worker reached it, is let go once the command
  // has written its time-out, so the command's adapter can stop.
  std::thread release([&] {
    while (std::ftell(err) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    server_.Release();
  });
  // The answer is held and the limit is 100 ms, so the command gives up with 1 and writes only to
  // the error file.
  EXPECT_EQ(infra::adapters::RunMapPublicationCommand("--publish-map", {map.string()}, "", stdin, out, err,
                                                      server_.Trust(), std::chrono::milliseconds(100)),
            1);
  // Joined before the files are read, because the thread still looks at the error file that the
  // last line closes.
  release.join();
  // The space before the line break belongs to the success message. The second run adds nothing
  // here.
  EXPECT_EQ(zm_test::ReadAndClose(out), "Enregistree localement. Synchronisee sur 1 serveur(s). \n");
  EXPECT_EQ(zm_test::ReadAndClose(err), "Publication timeout; local map retained.\n");
}

}  // namespace
