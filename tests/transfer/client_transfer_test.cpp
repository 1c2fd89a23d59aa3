/*
 * Tests the client side of the map transfer, which takes packets from the server, requests the
 * blobs it lacks and hands over the finished map from Poll. Some tests join it to a real server
 * transfer in memory, one of them with a local HTTP service beside it. Others play the server by
 * hand, to control the order, content and timing of the packets. Fetching goes on beside the
 * test's thread, so the tests keep polling until a condition holds. What they check is the
 * progress record, the requests sent and the files in a temporary store.
 */
#include "infra/content/client_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "infra/content/bundle.h"
#include "infra/content/hash.h"
#include "infra/content/manifest.h"
#include "infra/content/packets.h"
#include "infra/content/server_transfer.h"
#include "infra/content/store.h"
#include "tests/server/temp_dir.h"
#include "tests/support/loopback_http_server.h"
#include "tests/transfer/transfer_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace infra::content;
using transfer_test::BlobFiles;
using transfer_test::Bytes;
using transfer_test::RunUntil;
using transfer_test::Serialised;

constexpr char kIncomplete[] = "The map download is incomplete or invalid.";

// Loopback HTTP has to be allowed here because the content service in these tests runs on this
// machine. Fields not set here keep their defaults.
ClientOptions OptionsIn(const fs::path& store) {
  ClientOptions options;
  options.directory = store;
  options.allow_loopback_http = true;
  return options;
}

// A real server transfer wired to a client transfer, as the two adapters
// connect them over the game connection.
class TransferLink {
 public:
  TransferLink(ServerOptions server_options, ClientOptions client_options)
      : server_(std::move(server_options)), client_(std::make_unique<ClientTransfer>(std::move(client_options))) {
    // Announces levels 1 and 2 for the peer before any map is queued, each as a packet of two
    // bytes, kind then level. The server keeps this knowledge, so ReplaceClient does not announce
    // again.
    for (const std::uint8_t level : {1, 2}) {
      const Bytes capability = {kCapabilityKind, level};
      server_.Receive(kPeer, capability.data(), capability.size());
    }
  }

  // One round of the exchange. What the client sends goes straight into the server, and what the
  // server then sends goes straight into the client, so a request and its answer can pass within
  // one step.
  void Step() {
    std::optional<application::MapDocument> map = client_->Poll([this](std::uint32_t, Bytes bytes) {
      // The first byte of a packet is its kind. Other packets, such as the verification message,
      // are passed on without being counted.
      if (bytes[0] == kRequestKind) ++requests;
      server_.Receive(kPeer, bytes.data(), bytes.size());
    });
    // Assigned only when a map came out, so a later empty poll does not wipe one that has arrived.
    if (map) received = std::move(map);
    server_.Poll([this](std::uint32_t, const Bytes& bytes) { client_->Receive(bytes.data(), bytes.size()); });
  }

  // Sends the map and waits for the client to hand it over.
  bool Deliver(const application::MapDocument& document) {
    // Without this, the map of an earlier delivery would end the wait at once.
    received.reset();
    server_.Queue(kPeer, document);
    return RunUntil([this] { Step(); }, [this] { return received.has_value(); });
  }

  ServerTransfer& server() { return server_; }
  ClientTransfer& client() { return *client_; }
  // The old client is destroyed before the new one is built, so the two never have the same store
  // directory open together. Assigning alone would build the new one first.
  void ReplaceClient(ClientOptions options) {
    client_.reset();
    client_ = std::make_unique<ClientTransfer>(std::move(options));
  }

  // The link has one peer, so its callbacks ignore the peer number they are given.
  static constexpr std::uint32_t kPeer = 4;
  int requests = 0;
  std::optional<application::MapDocument> received;

 private:
  ServerTransfer server_;
  std::unique_ptr<ClientTransfer> client_;
};

TEST(ClientTransfer, TakesOnlyTheKindsTheServerSends) {
  zm_test::TempDir folder;
  ClientTransfer transfer(OptionsIn(folder.path()));
  struct Case {
    std::uint8_t kind;
    bool taken;
  };
  // The two zero bytes after the kind are no valid offer, chunk or acceptance, yet those kinds are
  // still taken. The result tells whether a packet belongs to the transfer, not whether its
  // content was good.
  const Case cases[] = {{kCapabilityKind, false}, {kOfferKind, true},     {kRequestKind, false},
                        {kChunkKind, true},       {kVerifiedKind, false}, {kAcceptedKind, true},
                        {6, false}};
  for (const Case& c : cases) {
    const Bytes packet = {c.kind, 0, 0};
    // The braces turn the byte into an int, which prints as a number and not as a character.
    EXPECT_EQ(transfer.Receive(packet.data(), packet.size()), c.taken) << int{c.kind};
  }
  // A null pointer with a length and a length of zero must both be refused before the kind byte is
  // read.
  EXPECT_FALSE(transfer.Receive(nullptr, 3));
  const Bytes empty;
  EXPECT_FALSE(transfer.Receive(empty.data(), 0));
}

TEST(ClientTransfer, InvalidOfferLeavesAFailedJob) {
  zm_test::TempDir folder;
  ClientTransfer transfer(OptionsIn(folder.path()));
  EXPECT_EQ(transfer.Progress().error, "");
  // This is well-formed JSON that lacks the rest of an offer, so it gets past the parser and fails
  // as a description.
  const std::string text = "{\"schema\":1}";
  Bytes offer = {kOfferKind};
  offer.insert(offer.end(), text.begin(), text.end());
  // The packet counts as taken although it is invalid; the failure shows up in the progress record
  // instead.
  EXPECT_TRUE(transfer.Receive(offer.data(), offer.size()));
  const application::MapTransferProgress progress = transfer.Progress();
  EXPECT_EQ(progress.error, "Invalid map description.");
  EXPECT_FALSE(progress.active);
  // Cancelling also clears the error of a job that has already failed.
  transfer.Cancel();
  EXPECT_EQ(transfer.Progress().error, "");
}

TEST(ClientTransfer, GameConnectionDeliversTheMapThenMemoryThenTheStore) {
  zm_test::TempDir folder;
  const fs::path store = folder.path() / "cache" / "maps";
  TransferLink link({}, OptionsIn(store));
  // Two images plus the metadata make three blobs, the 3 in the counts below.
  const application::MapDocument document = transfer_test::MapWithImages({40'000, 3'000});
  // The same bundle is built here a second time, apart from the server, to learn how many bytes
  // the transfer should move.
  Bundle bundle;
  std::string error;
  ASSERT_TRUE(BuildBundle(document, bundle, error)) << error;
  std::uint64_t total = 0;
  for (const auto& [hash, bytes] : bundle.blobs) total += bytes->size();

  ASSERT_TRUE(link.Deliver(document));
  EXPECT_EQ(Serialised(*link.received), Serialised(document));
  application::MapTransferProgress progress = link.client().Progress();
  EXPECT_TRUE(progress.ready);
  EXPECT_FALSE(progress.active);
  EXPECT_FALSE(progress.ram_hit);
  EXPECT_EQ(progress.downloaded_files, 3u);
  EXPECT_EQ(progress.total_bytes, total);
  EXPECT_EQ(progress.received_bytes, total);
  EXPECT_EQ(progress.cached_files, 0u);
  // One request for each blob; the chunks that follow need no requests of their own.
  EXPECT_EQ(link.requests, 3);
  EXPECT_FALSE(link.server().AwaitingMapVerification(TransferLink::kPeer));  // verified and accepted
  EXPECT_EQ(BlobFiles(store), 3u);

  // The same map again, also after a cancel: straight from memory.
  link.client().Cancel();
  ASSERT_TRUE(link.Deliver(document));
  EXPECT_EQ(Serialised(*link.received), Serialised(document));
  progress = link.client().Progress();
  EXPECT_TRUE(progress.ram_hit);
  EXPECT_EQ(progress.cached_files, 3u);
  EXPECT_EQ(progress.cached_bytes, total);
  EXPECT_EQ(progress.received_bytes, 0u);
  // The counter runs through the whole test, so a value that is still 3 means that no request was
  // added.
  EXPECT_EQ(link.requests, 3);

  // A new client object finds every blob in its store.
  link.ReplaceClient(OptionsIn(store));
  ASSERT_TRUE(link.Deliver(document));
  progress = link.client().Progress();
  // The copy in memory went away with the old client object, so this delivery has to come from the
  // files on disk.
  EXPECT_FALSE(progress.ram_hit);
  EXPECT_EQ(progress.cached_files, 3u);
  EXPECT_EQ(progress.cached_bytes, total);
  EXPECT_EQ(progress.downloaded_files, 0u);
  EXPECT_EQ(link.requests, 3);
}

// A content service publishing the server's content folder, counting requests.
class PublishedFolder {
 public:
  // The route matches exactly 64 lowercase hex digits, the form of a blob hash. With broken set,
  // each request is answered with 404, as if nothing had been published.
  explicit PublishedFolder(fs::path folder, bool broken = false) : folder_(std::move(folder)) {
    http_.server().Get(R"(/api/map-content/blobs/([0-9a-f]{64}))",
                       [this, broken](const httplib::Request& request, httplib::Response& response) {
                         {
                           // Handlers run on the HTTP server's thread while the test reads the
                           // count, hence the lock. Counting comes before the 404 check, so
                           // refused requests are included.
                           std::lock_guard<std::mutex> lock(mutex_);
                           ++requests_;
                         }
                         const fs::path file = folder_ / (request.matches[1].str() + ".blob");
                         std::error_code error;
                         if (broken || !fs::exists(file, error)) {
                           response.status = 404;
                           return;
                         }
                         Bytes bytes(fs::file_size(file));
                         std::FILE* in = std::fopen(file.c_str(), "rb");
                         const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), in);
                         std::fclose(in);
                         // Keeps only the bytes that were really read, in case fread returned
                         // fewer than the file size.
                         bytes.resize(read);
                         response.set_content(std::string(bytes.begin(), bytes.end()), "application/octet-stream");
                       });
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

TEST(ClientTransfer, BlobsComeFromTheContentAddressWhenItServesThem) {
  struct Case {
    const char* name;
    bool service_broken;
    int http_requests;
    int game_requests;
  };
  // There are three blobs, so a working service sees 3 requests and the game connection none. A
  // broken one is asked once for each blob, and each is then requested over the game connection,
  // which gives 3 and 3.
  const Case cases[] = {
      {"published", false, 3, 0},
      {"service answers 404: the game connection takes over", true, 3, 3},
  };
  for (const Case& c : cases) {
    zm_test::TempDir folder;
    const fs::path published = folder.path() / "public";
    // The service looks into the folder only when a request comes in, so it can be set up before
    // the server has written any blob there.
    PublishedFolder service(published, c.service_broken);
    ServerOptions server_options;
    // The server writes its blobs to the folder that the service reads, and the address set below
    // tells the client where to ask.
    server_options.content_directory = published;
    server_options.content_url = service.origin();
    TransferLink link(server_options, OptionsIn(folder.path() / "store"));
    const application::MapDocument document = transfer_test::MapWithImages({20'000, 5'000});
    ASSERT_TRUE(link.Deliver(document)) << c.name;
    EXPECT_EQ(Serialised(*link.received), Serialised(document)) << c.name;
    const application::MapTransferProgress progress = link.client().Progress();
    EXPECT_EQ(progress.downloaded_files, 3u) << c.name;
    // Attempts answered with 404 add nothing to the received bytes, so the sum is right in both
    // cases.
    EXPECT_EQ(progress.received_bytes, progress.total_bytes) << c.name;
    EXPECT_EQ(service.requests(), c.http_requests) << c.name;
    EXPECT_EQ(link.requests, c.game_requests) << c.name;
    EXPECT_EQ(BlobFiles(folder.path() / "store"), 3u) << c.name;
  }
}

// A server played by the test: it sends an offer and answers requests by hand.
class ScriptedServerTest : public ::testing::Test {
 protected:
  // Builds an offer of two blobs, the metadata and one image. Tests may still change options_
  // before Start and the manifest before Offer, since those calls read them.
  void SetUp() override {
    document_ = transfer_test::MapWithImages({40'000});
    std::string error;
    ASSERT_TRUE(BuildBundle(document_, bundle_, error)) << error;
    // Chunks and acceptances must carry the same serial as the offer, or the client drops them.
    bundle_.manifest.serial = kSerial;
    // The loop keeps the last asset; with one image in the document that is the only one.
    for (const Asset& asset : bundle_.manifest.assets) image_ = asset.blob;
    image_bytes_ = *bundle_.blobs.at(image_.sha256);
    options_ = OptionsIn(folder_.path() / "store");
    // Long enough that no test but the one about silence ever meets it on a
    // loaded machine.
    options_.fetch.silence = std::chrono::seconds(30);
    options_.fetch.repeat = std::chrono::milliseconds(50);
    options_.fetch.wait = std::chrono::milliseconds(10);
  }

  // Only the image has to travel: the metadata blob is already stored.
  void StoreMetadata() {
    // This store is a local object, gone before the client is started on the same directory.
    Store store(options_.directory, kStoreBudget);
    ASSERT_TRUE(store.Put(bundle_.manifest.metadata, *bundle_.blobs.at(bundle_.manifest.metadata.sha256)));
  }
  // The options are read here, so a test that changes them has to do so first.
  void Start() { transfer_ = std::make_unique<ClientTransfer>(options_); }
  // The manifest is encoded anew on each call. Calling this again after a failure starts a new job
  // with the same serial.
  void Offer() {
    const Bytes offer = EncodeOffer(bundle_.manifest);
    ASSERT_TRUE(transfer_->Receive(offer.data(), offer.size()));
  }
  // Records what the client sends but answers nothing, so the server stays silent until a test
  // sends chunks. Each packet is tried as a request and as a verification; any other kind is
  // ignored.
  void Poll() {
    std::optional<application::MapDocument> map = transfer_->Poll([this](std::uint32_t, Bytes bytes) {
      Request request;
      std::uint32_t serial = 0;
      std::string hash;
      if (DecodeRequest(bytes.data(), bytes.size(), request)) requests_.push_back(request);
      if (DecodeVerified(bytes.data(), bytes.size(), serial, hash)) ++verified_;
    });
    if (map) map_ = std::move(map);
  }
  // The count covers all requests since requests_ was last cleared, repeated ones included. A test
  // that waits for a new request must clear the list or ask for a higher number.
  bool AwaitRequests(std::size_t count) {
    return RunUntil([this] { Poll(); }, [&] { return requests_.size() >= count; });
  }
  // The range must lie inside the image. A chunk that the client drops still passes the assertion,
  // because Receive returns true for the kind; only the progress shows whether the bytes were
  // kept.
  void SendChunk(std::uint32_t serial, std::uint32_t offset, std::size_t size) {
    Chunk chunk;
    chunk.serial = serial;
    chunk.offset = offset;
    chunk.sha256 = image_.sha256;
    chunk.bytes.assign(image_bytes_.begin() + offset, image_bytes_.begin() + offset + size);
    const Bytes packet = EncodeChunk(chunk);
    ASSERT_TRUE(transfer_->Receive(packet.data(), packet.size()));
  }
  // Sends the image from the given offset to its end in full chunks, with a shorter last one if
  // needed. The offset must be the number of bytes the client already holds, or the chunks are
  // dropped as a gap or a repeat.
  void SendRest(std::uint32_t from) {
    for (std::uint32_t offset = from; offset < image_.size; offset += kMaxChunkData) {
      SendChunk(kSerial, offset, std::min<std::size_t>(kMaxChunkData, image_.size - offset));
    }
  }
  bool AwaitMap() {
    return RunUntil([this] { Poll(); }, [this] { return map_.has_value(); });
  }
  // Opens a second store on the client's directory, to see what has reached the disk.
  Store OpenStore() { return Store(options_.directory, kStoreBudget); }

  static constexpr std::uint32_t kSerial = 7;
  zm_test::TempDir folder_;
  application::MapDocument document_;
  Bundle bundle_;
  Blob image_;
  Bytes image_bytes_;
  ClientOptions options_;
  // Declared after folder_ and therefore destroyed before it, so the client is gone before its
  // directory.
  std::unique_ptr<ClientTransfer> transfer_;
  std::vector<Request> requests_;
  int verified_ = 0;
  std::optional<application::MapDocument> map_;
};

TEST_F(ScriptedServerTest, ChunksThatDoNotContinueTheBlobAreDropped) {
  StoreMetadata();
  Start();
  Offer();
  // The client must be fetching before chunks make sense; the first request shows that it is.
  ASSERT_TRUE(AwaitRequests(1));
  EXPECT_EQ(requests_[0].offset, 0u);
  EXPECT_EQ(requests_[0].sha256, image_.sha256);
  struct Case {
    const char* name;
    std::uint32_t serial;
    std::uint32_t offset;
    std::size_t size;
    std::uint64_t received_after;
  };
  // The cases build on each other, so their order matters. With nothing held, a chunk at offset
  // 100 leaves a gap and one with another serial belongs to another job: both leave 0 bytes. The
  // chunk at 0 continues the blob and gives 100. Sent again, it starts before byte 100 and changes
  // nothing.
  const Case cases[] = {
      {"gap", kSerial, 100, 100, 0},
      {"other serial", kSerial + 1, 0, 100, 0},
      {"continues", kSerial, 0, 100, 100},
      {"repeat", kSerial, 0, 100, 100},
  };
  for (const Case& c : cases) {
    SendChunk(c.serial, c.offset, c.size);
    EXPECT_EQ(transfer_->Progress().received_bytes, c.received_after) << c.name;
  }
  SendChunk(kSerial, 100, kMaxChunkData);
  SendChunk(kSerial, 100 + kMaxChunkData, kMaxChunkData);
  const std::uint32_t held = 100 + 2 * kMaxChunkData;
  // One byte more than the blob still lacks.
  Chunk too_long;
  too_long.serial = kSerial;
  too_long.offset = held;
  too_long.sha256 = image_.sha256;
  too_long.bytes.assign(image_.size - held + 1, 0);
  const Bytes packet = EncodeChunk(too_long);
  // The oversized chunk is taken as a packet but dropped whole; it is not cut to fit, so the count
  // stays at held.
  EXPECT_TRUE(transfer_->Receive(packet.data(), packet.size()));
  EXPECT_EQ(transfer_->Progress().received_bytes, held);
  // Finishing from the same offset shows that the dropped chunks did no harm to the job.
  SendRest(held);
  ASSERT_TRUE(AwaitMap());
  EXPECT_EQ(Serialised(*map_), Serialised(document_));
  EXPECT_EQ(transfer_->Progress().received_bytes, image_.size);

  // After a cancel, chunks of the old job change nothing.
  transfer_->Cancel();
  SendChunk(kSerial, 0, 100);
  EXPECT_EQ(transfer_->Progress().received_bytes, 0u);
}

TEST_F(ScriptedServerTest, ConfirmedMapIsHandedOverOnlyAfterAcceptance) {
  // Has to be set before Offer, which encodes the manifest.
  bundle_.manifest.confirmation = true;
  StoreMetadata();
  // With both blobs in the store there is nothing to fetch, and the client goes straight to
  // verifying.
  OpenStore().Put(image_, image_bytes_);
  Start();
  Offer();
  ASSERT_TRUE(RunUntil([this] { Poll(); }, [this] { return verified_ == 1; }));
  EXPECT_FALSE(map_.has_value());
  EXPECT_TRUE(transfer_->Progress().active);

  // One acceptance has the wrong serial and the other the wrong id, so both fields must be
  // checked. The image hash serves as an id of the right form that belongs to something else.
  const Bytes wrong_serial = EncodeAccepted(kSerial + 1, bundle_.manifest.id);
  const Bytes wrong_id = EncodeAccepted(kSerial, image_.sha256);
  transfer_->Receive(wrong_serial.data(), wrong_serial.size());
  transfer_->Receive(wrong_id.data(), wrong_id.size());
  Poll();
  EXPECT_FALSE(map_.has_value());

  const Bytes accepted = EncodeAccepted(kSerial, bundle_.manifest.id);
  transfer_->Receive(accepted.data(), accepted.size());
  // One poll is enough, as the map was already verified and only waited for the acceptance.
  Poll();
  ASSERT_TRUE(map_.has_value());
  EXPECT_EQ(Serialised(*map_), Serialised(document_));
  EXPECT_EQ(verified_, 1);
  const application::MapTransferProgress progress = transfer_->Progress();
  EXPECT_TRUE(progress.ready);
  EXPECT_EQ(progress.cached_files, 2u);
}

TEST_F(ScriptedServerTest, PartialFileIsResumedAndCountedAsCached) {
  StoreMetadata();
  // These are the true first 1000 bytes, so the fetch can go on from there and the finished hash
  // will match.
  OpenStore().SavePartial(image_, Bytes(image_bytes_.begin(), image_bytes_.begin() + 1000));
  Start();
  Offer();
  ASSERT_TRUE(AwaitRequests(1));
  EXPECT_EQ(requests_[0].offset, 1000u);
  SendRest(1000);
  ASSERT_TRUE(AwaitMap());
  const application::MapTransferProgress progress = transfer_->Progress();
  // Bytes resumed from disk count as cached and only new ones as received. For the image that is
  // 1000 and its size minus 1000, so nothing is counted twice.
  EXPECT_EQ(progress.cached_bytes, 1000u + bundle_.manifest.metadata.size);
  EXPECT_EQ(progress.received_bytes, image_.size - 1000u);
  // Once the blob is complete, its partial file must be gone.
  EXPECT_TRUE(OpenStore().Partial(image_).empty());
}

TEST_F(ScriptedServerTest, WrongResumedBlobIsFetchedOnceMoreFromZero) {
  StoreMetadata();
  // A partial file of believable length but wrong content. Nothing shows this until the whole blob
  // is there and its hash differs.
  OpenStore().SavePartial(image_, Bytes(1000, 0xEE));
  Start();
  Offer();
  ASSERT_TRUE(AwaitRequests(1));
  EXPECT_EQ(requests_[0].offset, 1000u);
  SendRest(1000);
  ASSERT_TRUE(AwaitRequests(2));
  // After the mismatch the client starts again at 0 and does not trust the stored prefix a second
  // time.
  EXPECT_EQ(requests_[1].offset, 0u);
  EXPECT_EQ(transfer_->Progress().cached_bytes, bundle_.manifest.metadata.size);  // the resumed bytes are out
  SendRest(0);
  ASSERT_TRUE(AwaitMap());
  EXPECT_EQ(Serialised(*map_), Serialised(document_));
}

TEST_F(ScriptedServerTest, SilenceFailsTheJobAndTheNextOfferResumes) {
  // Forty repeat periods, so a request is asked again before the job gives up.
  options_.fetch.silence = std::chrono::seconds(2);
  StoreMetadata();
  Start();
  Offer();
  ASSERT_TRUE(AwaitRequests(1));
  SendChunk(kSerial, 0, kMaxChunkData);
  ASSERT_TRUE(RunUntil([this] { Poll(); }, [this] { return !transfer_->Progress().error.empty(); }));
  EXPECT_EQ(transfer_->Progress().error, kIncomplete);
  EXPECT_FALSE(transfer_->Progress().active);
  // Silence asked again from where the bytes stopped before giving up.
  ASSERT_GE(requests_.size(), 2u);
  EXPECT_EQ(requests_.back().offset, kMaxChunkData);
  // The bytes that arrived before the failure are saved, which lets the next job resume.
  EXPECT_EQ(OpenStore().Partial(image_).size(), kMaxChunkData);

  // Cleared so that the wait below is met only by a request of the new job.
  requests_.clear();
  Offer();
  ASSERT_TRUE(AwaitRequests(1));
  EXPECT_EQ(requests_[0].offset, kMaxChunkData);
  // A new offer also clears the error of the failed job.
  EXPECT_EQ(transfer_->Progress().error, "");
}

TEST_F(ScriptedServerTest, CancelDuringAFetchKeepsTheBytesAndRecordsNoError) {
  options_.fetch.silence = std::chrono::seconds(30);
  StoreMetadata();
  Start();
  Offer();
  ASSERT_TRUE(AwaitRequests(1));
  SendChunk(kSerial, 0, 5000);
  transfer_->Cancel();
  // The step is empty because no polling is needed: the client's own thread writes the partial
  // file some time after Cancel has returned.
  EXPECT_TRUE(RunUntil([] {}, [this] { return OpenStore().Partial(image_).size() == 5000; }));
  EXPECT_EQ(transfer_->Progress().error, "");
  EXPECT_FALSE(transfer_->Progress().active);
}

// A fetch that asks again at every wait must not ask for the job it was
// cancelled out of: the server still knows that serial and would stream again.
TEST_F(ScriptedServerTest, CancelledFetchAsksForNothingMore) {
  options_.fetch.silence = std::chrono::seconds(30);
  options_.fetch.repeat = std::chrono::milliseconds(0);
  StoreMetadata();
  Start();
  Offer();
  ASSERT_TRUE(AwaitRequests(1));
  SendChunk(kSerial, 0, 5000);
  transfer_->Cancel();
  // The partial file is written once the worker has left the fetch.
  ASSERT_TRUE(RunUntil([] {}, [this] { return OpenStore().Partial(image_).size() == 5000; }));
  // The requests gathered so far were legitimate. After the clearing, the poll shows only what was
  // still waiting to be sent, and that must be nothing.
  requests_.clear();
  Poll();
  EXPECT_TRUE(requests_.empty());
}

TEST_F(ScriptedServerTest, ShippedMapsAreSeededAtTheFirstMissOnly) {
  const fs::path shipped = folder_.path() / "maps";
  fs::create_directories(shipped);
  ASSERT_TRUE(infra::SaveMapToFile(document_, shipped / "arena.zmmap"));
  application::MapDocument other = transfer_test::MapWithImages({700}, 9);
  // The changed tile gives this map content of its own, apart from the offered one.
  other.map.SetTile(0, 0, core::TileType::Solid, 0);
  ASSERT_TRUE(infra::SaveMapToFile(other, shipped / "other.zmmap"));
  options_.shipped_directory = shipped;
  Start();
  Offer();
  ASSERT_TRUE(AwaitMap());
  EXPECT_TRUE(requests_.empty());
  EXPECT_EQ(transfer_->Progress().cached_files, 2u);
  // Both shipped maps were stored, each with one metadata blob and one image: 2 * 2 = 4. The
  // progress above counts just the two that the offer needs.
  EXPECT_EQ(BlobFiles(options_.directory), 4u);

  // A map shipped after the seeding is not looked for again.
  application::MapDocument late = transfer_test::MapWithImages({800}, 20);
  late.map.SetTile(1, 1, core::TileType::Solid, 0);
  ASSERT_TRUE(infra::SaveMapToFile(late, shipped / "late.zmmap"));
  std::string error;
  Bundle late_bundle;
  ASSERT_TRUE(BuildBundle(late, late_bundle, error)) << error;
  late_bundle.manifest.serial = kSerial + 1;
  const Bytes offer = EncodeOffer(late_bundle.manifest);
  transfer_->Receive(offer.data(), offer.size());
  ASSERT_TRUE(AwaitRequests(2));  // its metadata and its image
  EXPECT_EQ(requests_[0].serial, kSerial + 1);
  // Two different hashes show that these are two blobs and not one request repeated.
  EXPECT_NE(requests_[0].sha256, requests_[1].sha256);
}

TEST_F(ScriptedServerTest, SeedingStopsAfterEightShippedMaps) {
  const fs::path shipped = folder_.path() / "maps";
  fs::create_directories(shipped);
  // Each map has its solid tile in another column, so no two of them share a metadata blob.
  for (int i = 0; i < 10; ++i) {
    application::MapDocument map = zm_test::SmallTileMap(true);
    map.map.SetTile(i, 2, core::TileType::Solid, 0);
    ASSERT_TRUE(infra::SaveMapToFile(map, shipped / ("map" + std::to_string(i) + ".zmmap")));
  }
  ASSERT_TRUE(infra::SaveMapToFile(zm_test::SmallTileMap(false), shipped / "not-a-map.zmmap.txt"));
  options_.shipped_directory = shipped;
  Start();
  Offer();
  ASSERT_TRUE(AwaitRequests(2));  // neither blob of the offer is shipped
  // Each of these maps adds one blob, so 8 files mean that 8 of the 10 maps were read.
  EXPECT_EQ(BlobFiles(options_.directory), 8u);
}

}  // namespace
