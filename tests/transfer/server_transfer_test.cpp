/*
 * Drives ServerTransfer without a network: tests pass packets to Receive, queue maps and call
 * Poll, which puts outgoing packets and dropped peers into the fixture's lists. Maps are prepared
 * by a worker in real time, while the sending budget follows now_, which moves only when a test
 * moves it. A wait for an offer therefore repeats Poll, and a wait for budget advances now_. The
 * usual order is Announce, Queue, AwaitOffer, then requests or a verification carrying the offer's
 * serial, then Poll. The last tests check the server options by themselves.
 */
#include "infra/content/server_transfer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "infra/content/bundle.h"
#include "infra/content/hash.h"
#include "infra/content/manifest.h"
#include "infra/content/packets.h"
#include "tests/server/temp_dir.h"
#include "tests/transfer/transfer_fixtures.h"

namespace {

using namespace infra::content;
using transfer_test::Bytes;
using Clock = std::chrono::steady_clock;

// One recorded packet. Empty bytes are also what a wait returns when no packet came.
struct Sent {
  std::uint32_t peer = 0;
  Bytes bytes;
};

// A transfer on a hand-driven clock, recording everything it sends.
class ServerTransferTest : public ::testing::Test {
 protected:
  // Replaces the transfer together with its recorded peers, so a test that needs other options
  // calls this before Announce. The clock function reads now_ at each call, which lets a test move
  // time for a transfer that already exists.
  void Make(ServerOptions options = {}, ServerTransfer::InlinePacketBuilder inline_packet = {}) {
    transfer_ = std::make_unique<ServerTransfer>(std::move(options), std::move(inline_packet),
                                                 [this] { return now_; });
  }
  void SetUp() override { Make(); }

  // Adds to the lists and clears neither. A test that checks what one Poll sent has to empty sent_
  // first.
  void Poll() {
    transfer_->Poll([this](std::uint32_t peer, const Bytes& bytes) { sent_.push_back({peer, bytes}); },
                    [this](std::uint32_t peer) { dropped_.push_back(peer); });
  }
  // The expectation shows only that the packet was taken as a content packet. Receive returns true
  // for an unusable level as well, so support has to be checked with Supports.
  void Announce(std::uint32_t peer, std::uint8_t level) {
    const Bytes packet = {kCapabilityKind, level};
    EXPECT_TRUE(transfer_->Receive(peer, packet.data(), packet.size()));
  }
  // Tells whether the transfer claimed the packet, not whether it acted on it.
  bool Take(std::uint32_t peer, const Bytes& packet) { return transfer_->Receive(peer, packet.data(), packet.size()); }

  // Polls (without moving the clock) until the worker's result for `peer` went out.
  Sent AwaitFirstPacketTo(std::uint32_t peer) {
    // Stays empty if the wait ends through a drop or a timeout, and AwaitOffer then fails when it
    // decodes the packet. Packets recorded earlier are searched too, so an older one to the same
    // peer is found first.
    Sent found;
    transfer_test::RunUntil([this] { Poll(); },
                            [&] {
                              for (const Sent& s : sent_) {
                                if (s.peer == peer) {
                                  found = s;
                                  return true;
                                }
                              }
                              // A drop ends the wait early, since a dropped peer gets no packet
                              // and the wait would otherwise run to its time limit.
                              return !dropped_.empty();
                            });
    return found;
  }
  // The offer stays in sent_, so tests clear the list before they check that nothing more is sent.
  Manifest AwaitOffer(std::uint32_t peer) {
    const Sent offer = AwaitFirstPacketTo(peer);
    Manifest manifest;
    EXPECT_TRUE(DecodeOffer(offer.bytes.data(), offer.bytes.size(), manifest));
    return manifest;
  }
  // Empties the whole list, so packets that are not chunks are discarded along with those
  // returned.
  std::vector<Chunk> TakeChunks() {
    std::vector<Chunk> chunks;
    for (const Sent& s : sent_) {
      Chunk chunk;
      if (DecodeChunk(s.bytes.data(), s.bytes.size(), chunk)) chunks.push_back(chunk);
    }
    sent_.clear();
    return chunks;
  }
  // The hash of the offered blob of exactly `size` bytes.
  static std::string BlobOfSize(const Manifest& manifest, std::uint32_t size) {
    // Tests give the images of a map different sizes, so that the size is enough to pick one. An
    // empty result means that no asset has that size.
    for (const Asset& asset : manifest.assets) {
      if (asset.blob.size == size) return asset.blob.sha256;
    }
    return {};
  }

  // An hour past the clock's zero point, so a default time point lies well before the first Poll.
  Clock::time_point now_ = Clock::time_point() + std::chrono::hours(1);
  std::unique_ptr<ServerTransfer> transfer_;
  std::vector<Sent> sent_;
  std::vector<std::uint32_t> dropped_;
};

TEST_F(ServerTransferTest, CapabilityPacketsDecideSupport) {
  struct Case {
    Bytes packet;
    bool supports;
  };
  const Case cases[] = {
      {{kCapabilityKind, 1}, true},    {{kCapabilityKind, 2}, true},  {{kCapabilityKind, 0}, false},
      {{kCapabilityKind, 3}, false},   {{kCapabilityKind, 1, 0}, false}, {{kCapabilityKind}, false},
  };
  // Each case gets a peer of its own, because support is remembered per peer and an earlier valid
  // packet would hide a later refusal.
  std::uint32_t peer = 0;
  for (const Case& c : cases) {
    EXPECT_TRUE(Take(peer, c.packet)) << "peer " << peer;
    EXPECT_EQ(transfer_->Supports(peer), c.supports) << "peer " << peer;
    ++peer;
  }
  // Packets of other kinds are left to the game decoder.
  const Bytes chunk_kind = {kChunkKind, 0};
  EXPECT_FALSE(Take(0, chunk_kind));
  EXPECT_FALSE(transfer_->Receive(0, nullptr, 0));
}

TEST_F(ServerTransferTest, RecordsAtMost128CapablePeers) {
  // Peers 0 to 127 fill the 128 places, so peer 500 would be the 129th and is not recorded. Peer 7
  // already has a place, so its new announcement needs none.
  for (std::uint32_t peer = 0; peer < 128; ++peer) Announce(peer, 1);
  Announce(500, 1);
  EXPECT_FALSE(transfer_->Supports(500));
  Announce(7, 2);  // a recorded peer may announce again
  EXPECT_TRUE(transfer_->Supports(7));
}

TEST_F(ServerTransferTest, ConfirmingPeerIsHeldUntilItsCurrentOfferIsVerified) {
  Announce(3, 1);
  Announce(3, 2);
  transfer_->Queue(3, transfer_test::MapWithImages({500}));
  // The hold starts with Queue, before the worker has produced an offer. There is no gap in which
  // the peer could play on without the map.
  EXPECT_TRUE(transfer_->AwaitingMapVerification(3));
  const Manifest offer = AwaitOffer(3);
  // The first map gets serial 1, which makes the 0 used below a stale serial.
  EXPECT_EQ(offer.serial, 1u);
  EXPECT_TRUE(offer.confirmation);
  EXPECT_EQ(offer.origin, "");
  sent_.clear();

  // Wrong serial, wrong identity: ignored.
  Take(3, EncodeVerified(0, offer.id));
  // A well-formed hash of other data, so just the comparison with the offered id can turn it down.
  Take(3, EncodeVerified(offer.serial, Hash(Bytes{1})));
  Poll();
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(transfer_->AwaitingMapVerification(3));

  Take(3, EncodeVerified(offer.serial, offer.id));
  // The hold ends as soon as the packet is received, while the acceptance goes out with the next
  // Poll.
  EXPECT_FALSE(transfer_->AwaitingMapVerification(3));
  Poll();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].bytes, EncodeAccepted(offer.serial, offer.id));

  // A new map holds the peer again, and the old offer's verification no longer counts.
  transfer_->Queue(3, transfer_test::MapWithImages({600}));
  Take(3, EncodeVerified(offer.serial, offer.id));
  // The second map has taken a new serial in Queue, so the old verification fails to match even
  // before the new offer is built.
  EXPECT_TRUE(transfer_->AwaitingMapVerification(3));
}

TEST_F(ServerTransferTest, PeerThatNeverConfirmsIsNeverAwaiting) {
  Announce(1, 1);
  transfer_->Queue(1, transfer_test::MapWithImages({500}));
  EXPECT_FALSE(transfer_->AwaitingMapVerification(1));
  EXPECT_FALSE(AwaitOffer(1).confirmation);
}

// Each Queue takes a serial, also when its offer is never sent, so the one offer that goes out has
// serial 2.
TEST_F(ServerTransferTest, RequeueBeforeTheOfferLeavesOnlyTheNewestOffer) {
  Announce(2, 1);
  transfer_->Queue(2, transfer_test::MapWithImages({500}));
  transfer_->Queue(2, transfer_test::MapWithImages({700}));
  EXPECT_EQ(AwaitOffer(2).serial, 2u);
  // Let a first build that may have run meanwhile come out; it is skipped.
  for (int i = 0; i < 50; ++i) {
    Poll();
    // A real sleep, because the worker doesn't follow now_. Moving the test clock would give it no
    // time to finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The one packet is the offer that AwaitOffer left in the list.
  EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(ServerTransferTest, ResultForADisconnectedPeerIsSkipped) {
  Announce(4, 2);
  transfer_->Queue(4, transfer_test::MapWithImages({500}));
  // Support and the hold end at once. The worker may still finish the map, and its result must
  // lead to neither a packet nor a drop for a peer that has gone.
  transfer_->Disconnect(4);
  EXPECT_FALSE(transfer_->Supports(4));
  EXPECT_FALSE(transfer_->AwaitingMapVerification(4));
  for (int i = 0; i < 50; ++i) {
    Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(dropped_.empty());
}

// 40,000 bytes are two chunks of 16,384 and a last one of 7,232, which start at 0, 16,384 and
// 32,768. A single request is enough for all three, and they fit in the budget of one Poll.
TEST_F(ServerTransferTest, OneRequestStreamsTheRestOfABlobInFullChunks) {
  Announce(1, 1);
  transfer_->Queue(1, transfer_test::MapWithImages({40'000}));
  const Manifest offer = AwaitOffer(1);
  const std::string blob = BlobOfSize(offer, 40'000);
  ASSERT_FALSE(blob.empty());
  sent_.clear();

  // A request at the blob's end and one for another serial are ignored.
  Take(1, EncodeRequest({offer.serial, 40'000, blob}));
  Take(1, EncodeRequest({offer.serial + 1, 0, blob}));
  Poll();
  EXPECT_TRUE(sent_.empty());

  Take(1, EncodeRequest({offer.serial, 0, blob}));
  Take(1, EncodeRequest({offer.serial, 100, blob}));  // a repeat neither restarts nor duplicates
  Poll();
  const std::vector<Chunk> chunks = TakeChunks();
  ASSERT_EQ(chunks.size(), 3u);
  const std::uint32_t offsets[] = {0, 16'384, 32'768};
  const std::size_t sizes[] = {16'384, 16'384, 7'232};
  // MapWithImages gives the same bytes for the same arguments, so the expected image can be built
  // again here.
  const Bytes image = *transfer_test::MapWithImages({40'000}).visual.assets[0].data;
  Bytes joined;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(chunks[i].serial, offer.serial);
    EXPECT_EQ(chunks[i].sha256, blob);
    EXPECT_EQ(chunks[i].offset, offsets[i]);
    EXPECT_EQ(chunks[i].bytes.size(), sizes[i]);
    joined.insert(joined.end(), chunks[i].bytes.begin(), chunks[i].bytes.end());
  }
  EXPECT_EQ(joined, image);
  // A second gives ample new budget. That nothing follows shows that the stream has ended and the
  // repeated request left no second one behind.
  now_ += std::chrono::seconds(1);
  Poll();
  EXPECT_TRUE(sent_.empty());
}

// The budget is 65,536 bytes per 20 ms, four full chunks, and the peers alternate for them. After
// two chunks each peer has 40,000 - 32,768 = 7,232 bytes left. Three milliseconds add 9,830 bytes:
// peer 1 takes 7,232, and the 2,598 left over are too few for peer 2, which waits for the next
// step.
TEST_F(ServerTransferTest, ChunkBudgetAccruesWithElapsedTimeAndPeersTakeTurns) {
  Announce(1, 1);
  Announce(2, 1);
  transfer_->Queue(1, transfer_test::MapWithImages({40'000}, 1));
  transfer_->Queue(2, transfer_test::MapWithImages({40'000}, 2));
  const Manifest first = AwaitOffer(1);
  const Manifest second = AwaitOffer(2);
  Take(1, EncodeRequest({first.serial, 0, BlobOfSize(first, 40'000)}));
  Take(2, EncodeRequest({second.serial, 0, BlobOfSize(second, 40'000)}));
  sent_.clear();

  const auto pattern = [this] {
    std::vector<std::pair<std::uint32_t, std::size_t>> out;
    for (const Sent& s : sent_) {
      Chunk chunk;
      if (DecodeChunk(s.bytes.data(), s.bytes.size(), chunk)) out.emplace_back(s.peer, chunk.bytes.size());
    }
    sent_.clear();
    return out;
  };
  using Pattern = std::vector<std::pair<std::uint32_t, std::size_t>>;
  Poll();
  EXPECT_EQ(pattern(), (Pattern{{1, 16'384}, {2, 16'384}, {1, 16'384}, {2, 16'384}}));
  // Polling again at once sends nothing: the budget is per 20 ms, not per call.
  Poll();
  Poll();
  EXPECT_TRUE(pattern().empty());
  now_ += std::chrono::milliseconds(3);  // 9,830 bytes of budget: room for one last chunk
  Poll();
  EXPECT_EQ(pattern(), (Pattern{{1, 7'232}}));
  now_ += std::chrono::milliseconds(20);
  Poll();
  EXPECT_EQ(pattern(), (Pattern{{2, 7'232}}));
}

// Turns go by peer and not by stream. The four chunks of one Poll are split two and two, 32,768
// bytes each. If each stream had its turn, the three images of peer 1 would take three chunks and
// leave one for peer 2.
TEST_F(ServerTransferTest, OnePeersManyStreamsDoNotCrowdOutAnother) {
  Announce(1, 1);
  Announce(2, 1);
  transfer_->Queue(1, transfer_test::MapWithImages({40'000, 40'001, 40'002}, 1));
  transfer_->Queue(2, transfer_test::MapWithImages({40'000}, 2));
  const Manifest greedy = AwaitOffer(1);
  const Manifest modest = AwaitOffer(2);
  for (const Asset& asset : greedy.assets) Take(1, EncodeRequest({greedy.serial, 0, asset.blob.sha256}));
  Take(2, EncodeRequest({modest.serial, 0, BlobOfSize(modest, 40'000)}));
  sent_.clear();
  Poll();
  std::map<std::uint32_t, std::size_t> bytes_by_peer;
  for (const Sent& s : sent_) {
    Chunk chunk;
    if (DecodeChunk(s.bytes.data(), s.bytes.size(), chunk)) bytes_by_peer[s.peer] += chunk.bytes.size();
  }
  EXPECT_EQ(bytes_by_peer[1], 32'768u);
  EXPECT_EQ(bytes_by_peer[2], 32'768u);
}

TEST_F(ServerTransferTest, MapThatCannotBeBundledTravelsInline) {
  const Bytes inline_packet = {6, 0, 0, 0, 1, 0, 0, 0, 42};
  // Must come before Announce, as it replaces the transfer that SetUp made.
  Make({}, [&](const application::MapDocument&) { return inline_packet; });
  Announce(5, 2);
  application::MapDocument broken = transfer_test::MapWithImages({500});
  broken.visual.assets[0].crc ^= 1;  // fails the visual check the bundle needs
  transfer_->Queue(5, broken);
  const Sent sent = AwaitFirstPacketTo(5);
  EXPECT_EQ(sent.bytes, inline_packet);
  // The peer had promised to confirm, but an inline map has no offer to verify, so the hold has to
  // end without a confirmation.
  EXPECT_FALSE(transfer_->AwaitingMapVerification(5));
  EXPECT_TRUE(dropped_.empty());
}

TEST_F(ServerTransferTest, PeerNoMapCanReachIsDroppedInsteadOfHeld) {
  // An empty packet means that the map can't travel inline either. With the bundle failing as
  // well, the peer would wait for a map that never comes.
  Make({}, [](const application::MapDocument&) { return Bytes{}; });
  Announce(6, 2);
  application::MapDocument broken = transfer_test::MapWithImages({500});
  broken.visual.assets[0].crc ^= 1;
  transfer_->Queue(6, broken);
  // Called for the wait alone: it ends when dropped_ gets its entry, and there is no packet to
  // look at.
  AwaitFirstPacketTo(6);
  ASSERT_EQ(dropped_, std::vector<std::uint32_t>{6});
  EXPECT_FALSE(transfer_->AwaitingMapVerification(6));
  EXPECT_TRUE(sent_.empty());
}

TEST_F(ServerTransferTest, BlobsAreWrittenToTheContentFolderFromTheEnvironment) {
  zm_test::TempDir folder;
  const std::filesystem::path content = folder.path() / "public" / "blobs";
  // The folder doesn't exist yet, so the transfer has to create it, parents included. Both
  // variables are removed again right after the options are read, so later tests don't see them.
  setenv("ZELMORAN_MAP_CONTENT_DIRECTORY", content.c_str(), 1);
  setenv("ZELMORAN_MAP_CONTENT_URL", "https://maps.example.org/api/map-content", 1);
  const ServerOptions options = DefaultServerOptions();
  unsetenv("ZELMORAN_MAP_CONTENT_DIRECTORY");
  unsetenv("ZELMORAN_MAP_CONTENT_URL");
  EXPECT_EQ(options.content_directory, content);
  Make(options);

  Announce(1, 1);
  const application::MapDocument document = transfer_test::MapWithImages({900, 1200});
  transfer_->Queue(1, document);
  // The offer has gone out by now, and the files are checked below without another wait. They must
  // be written before the offer, since a client may fetch them as soon as it has it.
  const Manifest offer = AwaitOffer(1);
  EXPECT_EQ(offer.origin, "https://maps.example.org/api/map-content");

  Bundle bundle;
  std::string error;
  // Building the same document again gives the same hashes, and those are the file names to look
  // for. Two images make three blobs here too.
  ASSERT_TRUE(BuildBundle(document, bundle, error)) << error;
  ASSERT_EQ(bundle.blobs.size(), 3u);
  for (const auto& [hash, bytes] : bundle.blobs) {
    const std::filesystem::path file = content / (hash + ".blob");
    ASSERT_TRUE(std::filesystem::exists(file)) << hash;
    EXPECT_EQ(std::filesystem::file_size(file), bytes->size());
  }
}

TEST(ServerContentOptions, ContentUrlMustBeAContentOrigin) {
  struct Case {
    std::string url;
    bool loopback;
    bool valid;
  };
  // An empty address is valid and means that none is offered. The same loopback address appears
  // twice and is valid only with the flag set. The error text must be empty exactly when the
  // options are valid.
  const Case cases[] = {
      {"", false, true},
      {"https://maps.example.org/api/map-content", false, true},
      {"https://maps.example.org/api/map-content/", false, false},
      {"http://maps.example.org/api/map-content", false, false},
      {"https://10.0.0.4/api/map-content", false, false},
      {"http://127.0.0.1:8080/api/map-content", false, false},
      {"http://127.0.0.1:8080/api/map-content", true, true},
  };
  for (const Case& c : cases) {
    ServerOptions options;
    options.content_url = c.url;
    std::string error;
    EXPECT_EQ(ValidServerOptions(options, c.loopback, error), c.valid) << c.url;
    EXPECT_EQ(error.empty(), c.valid) << c.url;
  }
}

TEST(ServerContentOptions, FolderThatIsNotUtf8IsRefused) {
  setenv("ZELMORAN_MAP_CONTENT_DIRECTORY", "/tmp/\xff\xfe", 1);
  // An expectation and not an assertion, so the variable is removed even if nothing is thrown. The
  // check after it shows that an unset variable gives an empty folder and no error.
  EXPECT_THROW(DefaultServerOptions(), std::runtime_error);
  unsetenv("ZELMORAN_MAP_CONTENT_DIRECTORY");
  EXPECT_TRUE(DefaultServerOptions().content_directory.empty());
}

}  // namespace
