// The content transfer between the two real network adapters on loopback.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "infra/adapters/client_network_adapter.h"
#include "infra/adapters/game_codec.h"
#include "infra/adapters/net_host.h"
#include "infra/adapters/server_network_adapter.h"
#include "infra/content/manifest.h"
#include "infra/content/packets.h"
#include "tests/server/enet_test_client.h"
#include "tests/server/temp_dir.h"
#include "tests/support/loopback_http_server.h"
#include "tests/transfer/join_fixture.h"
#include "tests/transfer/transfer_fixtures.h"

namespace {

namespace fs = std::filesystem;
using transfer_test::BlobFiles;
using transfer_test::Bytes;
using transfer_test::JoinAndReceive;
using transfer_test::Outcome;
using transfer_test::RunUntil;
using transfer_test::Serialised;

// NetInit runs while the static objects of the program are built, so its result is known before a
// test body starts. The tests assert that it is 0 before they open a server.
const int kEnetReady = infra::NetInit();

// Serves the server's content folder as the map content service would.
class ContentService {
 public:
  // The handler runs on the HTTP server's own threads while the test polls the two adapters. The
  // folder may still be empty or absent at this point, because files are looked up per request and
  // not when the service is built.
  explicit ContentService(fs::path folder) : folder_(std::move(folder)) {
    // Just 64 lower-case hex digits match, so the captured name holds no slash or dot and the file
    // opened lies directly in the folder.
    http_.server().Get(R"(/api/map-content/blobs/([0-9a-f]{64}))",
                       [this](const httplib::Request& request, httplib::Response& response) {
                         {
                           // Counted before the file is looked up, so a request answered with 404
                           // counts too. The lock is needed because requests() is called from the
                           // test's thread.
                           std::lock_guard<std::mutex> lock(mutex_);
                           ++requests_;
                         }
                         std::ifstream in(folder_ / (request.matches[1].str() + ".blob"), std::ios::binary);
                         if (!in) {
                           response.status = 404;
                           return;
                         }
                         const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                         response.set_content(body, "application/octet-stream");
                       });
    // Started after the route is registered, so no request can come in before there is a handler
    // for it.
    http_.Start();
  }
  std::string origin() const { return http_.origin() + "/api/map-content"; }
  int requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  fs::path folder_;
  zm_test::LoopbackHttpServer http_;
  std::mutex mutex_;
  int requests_ = 0;
};

// The server publishes its blobs into the same folder that the HTTP service reads, and the client
// fetches them from there. Two images make three files, because the bundle holds one blob more
// than the map has images.
TEST(NetworkContentTransfer, MapWithImagesReachesAnEmptyCacheOverTheContentAddress) {
  ASSERT_EQ(kEnetReady, 0);
  zm_test::TempDir folder;
  const fs::path published = folder.path() / "public";
  ContentService service(published);
  infra::content::ServerOptions options;
  options.content_directory = published;
  options.content_url = service.origin();
  const application::MapDocument document = transfer_test::MapWithImages({30'000, 4'000});

  const Outcome outcome = JoinAndReceive(options, folder.path() / "cache", document);
  ASSERT_TRUE(outcome.map.has_value());
  EXPECT_EQ(outcome.send_result, 1u);  // queued to the transfer, not sent inline
  EXPECT_EQ(Serialised(*outcome.map), Serialised(document));
  EXPECT_EQ(outcome.progress.downloaded_files, 3u);
  // Failed requests are counted as well, so exactly 3 means that each file was fetched once, with
  // no 404 and no retry.
  EXPECT_EQ(service.requests(), 3);
  EXPECT_EQ(BlobFiles(folder.path() / "cache"), 3u);
  EXPECT_EQ(outcome.invalid_packets, 0);
}

// With default options there is no content address to offer, so the blobs come as chunks over the
// game connection. The 50,000-byte image doesn't fit one chunk of 16,384 bytes: it takes three
// full ones and a last one of 848.
TEST(NetworkContentTransfer, MapWithImagesReachesAnEmptyCacheOverTheGameConnection) {
  ASSERT_EQ(kEnetReady, 0);
  zm_test::TempDir folder;
  const application::MapDocument document = transfer_test::MapWithImages({50'000, 4'000});

  const Outcome outcome = JoinAndReceive({}, folder.path() / "cache", document);
  ASSERT_TRUE(outcome.map.has_value());
  EXPECT_EQ(outcome.send_result, 1u);
  EXPECT_EQ(Serialised(*outcome.map), Serialised(document));
  EXPECT_EQ(outcome.progress.downloaded_files, 3u);
  EXPECT_EQ(outcome.progress.received_bytes, outcome.progress.total_bytes);
  EXPECT_EQ(BlobFiles(folder.path() / "cache"), 3u);
  EXPECT_EQ(outcome.invalid_packets, 0);
}

// A transfer under way ends when the session starts a new epoch or the map
// comes inline: the loading stops, and nothing of the old job is handed over.
TEST(NetworkContentTransfer, ANewSessionEpochOrAnInlineMapCancelsTheTransferUnderWay) {
  ASSERT_EQ(kEnetReady, 0);
  // Both passes take the same steps up to the interruption. Each builds its own folder, adapters
  // and counters, so the second starts with an empty cache and cannot profit from blobs the first
  // one stored.
  for (const bool inlineMap : {false, true}) {
    SCOPED_TRACE(inlineMap ? "inline map" : "new session epoch");
    zm_test::TempDir folder;
    infra::adapters::ServerNetworkAdapter server;
    ASSERT_TRUE(server.InitLocalServer(0, 16));
    infra::content::ClientOptions client_options;
    client_options.directory = folder.path() / "cache";
    infra::adapters::ClientNetworkAdapter client(std::move(client_options));
    ASSERT_TRUE(client.InitClient("127.0.0.1", server.BoundPort()));

    std::optional<std::uint32_t> peer;
    application::NetworkCallbacks on_server;
    on_server.connected = [&](std::uint32_t id) { peer = id; };
    std::vector<application::MapDocument> maps;
    int infos = 0;
    application::NetworkCallbacks on_client;
    on_client.message = [&](std::uint32_t, const application::NetworkMessage& message, std::uint64_t) {
      if (const auto* map = std::get_if<application::MsgMapData>(&message)) maps.push_back(map->document);
      if (std::holds_alternative<application::MsgSessionInfo>(message)) ++infos;
    };
    // Both ends are polled in turn from this one thread. A wait has to poll the two of them, since
    // a reply needs the other side to run as well.
    const auto both = [&] {
      server.Poll(0, on_server);
      client.Poll(0, on_client);
    };
    // The server must know the client's capability before the map is sent. Without it Send would
    // put the map inline and return the packet's size, not the 1 expected below. The test on peer
    // comes first because the id is unset until the connection is up.
    ASSERT_TRUE(RunUntil(both, [&] { return peer && server.SupportsContent(*peer); }));
    application::MsgSessionInfo info;
    // The client is given generation 1 and is seen to receive it, so the 2 sent later is a change
    // of epoch and not the first session message.
    info.mapGeneration = 1;
    server.Send(*peer, info, true);
    ASSERT_TRUE(RunUntil(both, [&] { return infos == 1; }));

    // Large enough that the fetch over the game connection is still under
    // way when the message queued behind its first chunks arrives.
    const application::MapDocument offered = transfer_test::MapWithImages({900'000, 900'000});
    application::MsgMapData map;
    map.document = offered;
    ASSERT_EQ(server.Send(*peer, map, true), 1u);
    // Waits for the first bytes of a blob, which shows that the client has taken up the offer and
    // there is a running transfer to cancel. On a timeout the progress is printed to tell a failed
    // transfer from one that never began.
    ASSERT_TRUE(RunUntil(both, [&] { return client.LoadingProgress().received_bytes > 0; }, std::chrono::seconds(20)))
        << client.LoadingProgress().error << " active " << client.LoadingProgress().active << " total "
        << client.LoadingProgress().total_bytes;
    // The two images alone need 110 chunks, 55 for each 900,000 bytes. If the transfer had already
    // finished here, the checks below would pass or fail without a cancellation having taken
    // place.
    ASSERT_LT(client.LoadingProgress().received_bytes, client.LoadingProgress().total_bytes);

    // Differs from the offered map in size and content, so the comparison at the end tells which
    // of the two was handed over.
    const application::MapDocument sentInline = transfer_test::MapWithImages({1'000}, 9);
    if (inlineMap) {
      application::MsgMapData plain;
      plain.document = sentInline;
      // Sent as a ready-made packet, because Send would queue a second transfer for a client that
      // supports content.
      server.SendPacket(*peer, infra::adapters::EncodeNetworkMessage(plain), true);
    } else {
      info.mapGeneration = 2;
      server.SendPacket(*peer, infra::adapters::EncodeNetworkMessage(info), true);
    }
    // A new epoch raises infos to 2, and the inline map fills maps. Either one shows that the
    // interrupting message has been handled, so the progress can be checked straight after it.
    ASSERT_TRUE(RunUntil(both, [&] { return infos == 2 || !maps.empty(); }));
    EXPECT_FALSE(client.LoadingProgress().active);
    EXPECT_EQ(client.LoadingProgress().error, "");

    // The server goes on answering the old requests; none of it makes a map.
    RunUntil(both, [] { return false; }, std::chrono::milliseconds(1500));
    // A map made from the old transfer would show up as an extra entry: 1 instead of 0 after a new
    // epoch, 2 instead of 1 after the inline map.
    ASSERT_EQ(maps.size(), inlineMap ? 1u : 0u);
    if (inlineMap) {
      EXPECT_EQ(Serialised(maps[0]), Serialised(sentInline));
    }
    EXPECT_FALSE(client.LoadingProgress().active);
  }
}

// A raw client that speaks the content packets by hand.
class HeldInputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kEnetReady, 0);
    ASSERT_TRUE(server_.InitLocalServer(0, 16));
    callbacks_.connected = [this](std::uint32_t peer) { peer_ = peer; };
    callbacks_.message = [this](std::uint32_t, const application::NetworkMessage& message, std::uint64_t) {
      if (std::holds_alternative<application::MsgInput>(message)) ++inputs_;
      if (std::holds_alternative<application::MsgChatSend>(message)) ++chats_;
    };
    callbacks_.invalidPacket = [this](std::uint32_t, std::uint64_t) { ++invalid_; };
    ASSERT_TRUE(client_.Connect(server_.BoundPort()));
    // Waits for both ends, because the client may see the connection before the server has
    // reported the peer. The tests use *peer_ without a further check.
    ASSERT_TRUE(Pump([this] { return client_.connected && peer_.has_value(); }));
  }
  // Alternates server and client on the test's thread until done holds. False means that the time
  // ran out, so callers assert the result.
  bool Pump(const std::function<bool()>& done) {
    return RunUntil(
        [this] {
          server_.Poll(0, callbacks_);
          client_.Service();
        },
        done);
  }
  // The chat is the control for the input. It gets through while the peer is held, so a chat that
  // arrives without its input shows that inputs are held back and not that the connection has
  // stalled.
  void SendInputAndChat() {
    client_.Send(infra::adapters::EncodeNetworkMessage(application::MsgInput{}), 1, false);
    client_.Send(infra::adapters::EncodeNetworkMessage(application::MsgChatSend{"salut"}), 0, true);
  }
  // Finds the first packet whose leading byte is the kind, and leaves it in the list. A repeated
  // call therefore gives the same packet again, even when a newer one of that kind has come in.
  std::optional<Bytes> Received(std::uint8_t kind) {
    for (const auto& packet : client_.received) {
      if (!packet.bytes.empty() && packet.bytes[0] == kind) return packet.bytes;
    }
    return std::nullopt;
  }

  infra::adapters::ServerNetworkAdapter server_;
  zm_test::EnetTestClient client_;
  application::NetworkCallbacks callbacks_;
  std::optional<std::uint32_t> peer_;
  int inputs_ = 0;
  int chats_ = 0;
  int invalid_ = 0;
};

TEST_F(HeldInputsTest, InputsWaitForTheVerifiedMapAndContentPacketsNeverReachTheGame) {
  // Level 1 announces support for content. Level 2 also promises to confirm the map, and that
  // promise is what makes the server hold inputs until the confirmation comes.
  client_.Send({infra::content::kCapabilityKind, 1}, 0, true);
  client_.Send({infra::content::kCapabilityKind, 2}, 0, true);
  ASSERT_TRUE(Pump([this] { return server_.SupportsContent(*peer_); }));
  application::MsgMapData map;
  map.document = transfer_test::MapWithImages({2'000});
  EXPECT_EQ(server_.Send(*peer_, map, true), 1u);

  SendInputAndChat();
  ASSERT_TRUE(Pump([this] { return chats_ == 1; }));
  ASSERT_TRUE(Pump([this] { return Received(infra::content::kOfferKind).has_value(); }));
  EXPECT_EQ(inputs_, 0);

  // Malformed and stale content packets are taken by the transfer, silently.
  client_.Send({infra::content::kCapabilityKind, 7, 7}, 0, true);
  client_.Send({infra::content::kRequestKind, 1, 2, 3}, 0, true);
  client_.Send({infra::content::kVerifiedKind}, 0, true);
  const Bytes offer_packet = *Received(infra::content::kOfferKind);
  infra::content::Manifest offer;
  // The serial and id must be read from the offer, since a verification counts just when it
  // repeats both.
  ASSERT_TRUE(infra::content::DecodeOffer(offer_packet.data(), offer_packet.size(), offer));
  EXPECT_TRUE(offer.confirmation);
  client_.Send(infra::content::EncodeVerified(offer.serial, offer.id), 0, true);
  ASSERT_TRUE(Pump([this] { return Received(infra::content::kAcceptedKind).has_value(); }));
  EXPECT_EQ(*Received(infra::content::kAcceptedKind), infra::content::EncodeAccepted(offer.serial, offer.id));

  SendInputAndChat();
  // Inputs reach 1 while chats reach 2: the input sent while the peer was held was not kept for
  // later delivery.
  ASSERT_TRUE(Pump([this] { return inputs_ == 1 && chats_ == 2; }));
  // The malformed packets above passed through the same connection, so a count of 0 shows that
  // they were not reported as invalid game packets.
  EXPECT_EQ(invalid_, 0);
}

// This client never announces a capability. Send then encodes the map at once and returns the
// packet's size in bytes, where a queued transfer would return 1.
TEST_F(HeldInputsTest, PeerWithoutContentSupportGetsTheMapInline) {
  application::MsgMapData map;
  map.document = transfer_test::MapWithImages({2'000});
  const Bytes inline_packet = infra::adapters::EncodeNetworkMessage(map);
  ASSERT_FALSE(inline_packet.empty());
  EXPECT_EQ(server_.Send(*peer_, map, true), inline_packet.size());
  ASSERT_TRUE(Pump([this] { return Received(infra::adapters::ServerNetworkAdapter::kMapDataWireId).has_value(); }));
  EXPECT_EQ(*Received(infra::adapters::ServerNetworkAdapter::kMapDataWireId), inline_packet);
  client_.Send(infra::adapters::EncodeNetworkMessage(application::MsgInput{}), 1, false);
  // No verification was sent. A peer that got its map inline isn't held, so its first input
  // counts.
  ASSERT_TRUE(Pump([this] { return inputs_ == 1; }));
}

// Broadcast reaches admitted peers only, once it is restricted. The same connected and capable
// peer gives 0 before it is admitted and 1 after, with the map queued as a transfer.
TEST_F(HeldInputsTest, BroadcastQueuesTheMapForEachCapableRecipient) {
  client_.Send({infra::content::kCapabilityKind, 2}, 0, true);
  ASSERT_TRUE(Pump([this] { return server_.SupportsContent(*peer_); }));
  application::MsgMapData map;
  map.document = transfer_test::MapWithImages({2'000});
  server_.RestrictBroadcastToAdmitted(true);
  EXPECT_EQ(server_.Broadcast(map, true), 0u);  // nobody admitted
  server_.SetPeerAdmitted(*peer_, true);
  EXPECT_EQ(server_.Broadcast(map, true), 1u);
  ASSERT_TRUE(Pump([this] { return Received(infra::content::kOfferKind).has_value(); }));
  // The offer has arrived by now, so a map packet in the list would mean that the peer had been
  // sent the map both ways.
  EXPECT_FALSE(Received(infra::adapters::ServerNetworkAdapter::kMapDataWireId).has_value());
}

}  // namespace
