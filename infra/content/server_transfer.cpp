/*
 * Takes each peer's map from Queue to the wire in stages. Queue assigns a new serial and hands a
 * job to the worker, which builds a bundle or falls back to an inline packet; Poll collects the
 * results, sends the offers and streams requested blobs within a byte budget. Receive only records
 * what peers say, and its replies wait for the next Poll. The serial decides whether a late
 * result, request or verification still belongs to the peer's current map. The two threads share
 * just the job queue, the ready queue and the stop flag, under one mutex.
 */
#include "infra/content/server_transfer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "application/utf8.h"
#include "infra/content/bundle.h"
#include "infra/content/download.h"
#include "infra/content/packets.h"
#include "infra/content/store.h"
#include "infra/content/thread_priority.h"

namespace infra::content {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The second byte of a capability packet. Either value makes the peer capable; kConfirmsMaps also
// makes it a confirming peer.
constexpr std::uint8_t kTakesOffers = 1;
constexpr std::uint8_t kConfirmsMaps = 2;

bool Utf8Text(std::string_view text) {
  return application::ForEachCodePoint(text, [](std::uint32_t) { return true; });
}

// The offer is tried with the widest per-offer fields it can get, so that the
// offer sent later with the real serial and confirmation flag surely fits.
bool OfferFits(const Manifest& manifest) {
  Manifest widest = manifest;
  // The largest serial takes ten digits in the JSON text, and the flag adds a whole key that is
  // left out when false.
  widest.serial = std::numeric_limits<std::uint32_t>::max();
  widest.confirmation = true;
  return !EncodeOffer(widest).empty();
}

}  // namespace

ServerOptions DefaultServerOptions() {
  ServerOptions options;
  if (const char* directory = std::getenv("ZELMORAN_MAP_CONTENT_DIRECTORY")) {
    // A Linux path takes any bytes, so the rule that the setting is UTF-8 text is checked here.
    if (!Utf8Text(directory)) throw std::runtime_error("ZELMORAN_MAP_CONTENT_DIRECTORY is not UTF-8 text.");
    options.content_directory = std::filesystem::path(directory);
  }
  if (const char* url = std::getenv("ZELMORAN_MAP_CONTENT_URL")) options.content_url = url;
  return options;
}

bool ValidServerOptions(const ServerOptions& options, bool allow_loopback, std::string& error) {
  // An empty URL is valid and leaves offers with an empty origin, so blobs then travel as chunks
  // only.
  if (!options.content_url.empty() && !ValidOrigin(options.content_url, allow_loopback)) {
    error = "ZELMORAN_MAP_CONTENT_URL must be an https origin ending in /api/map-content, on a public host.";
    return false;
  }
  return true;
}

struct ServerTransfer::Impl {
  struct Job {
    std::uint32_t peer = 0;
    std::uint32_t serial = 0;
    application::MapDocument document;
  };
  // One worker result. With neither a bundle nor an inline packet, Poll treats the peer as
  // unserved.
  struct Ready {
    std::uint32_t peer = 0;
    std::uint32_t serial = 0;
    std::shared_ptr<Bundle> bundle;            // empty when the map travels inline
    std::vector<std::uint8_t> inline_packet;   // empty unless the bundle failed
  };
  struct Stream {
    std::uint32_t peer = 0;
    std::uint32_t serial = 0;
    std::string hash;
    BlobBytes bytes;
    // Starts at the requested offset and moves forward until the end of the blob.
    std::uint64_t next_offset = 0;
  };

  Impl(ServerOptions options_in, InlinePacketBuilder inline_in, Clock clock_in)
      : options(std::move(options_in)), inline_packet(std::move(inline_in)), clock(std::move(clock_in)) {
    // The default must be in place before the clock is first read on the next line.
    if (!clock) clock = [] { return SteadyClock::now(); };
    budget_time = clock();
  }

  void Run();
  Ready Build(const Job& job) const;
  void WriteContentFolder(const Bundle& bundle) const;
  void RemoveWaitingJobs(std::uint32_t peer);
  void Forget(std::uint32_t peer);
  void SendChunks(const SendFunction& send);

  const ServerOptions options;
  // Called on the worker thread, so whatever the builder captures must bear use outside the main
  // thread.
  const InlinePacketBuilder inline_packet;
  Clock clock;

  // Guarded by `mutex`: the hand-over between the main thread and the worker.
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::deque<Job> jobs;
  std::deque<Ready> ready;

  // The main thread's alone.
  std::map<std::uint32_t, std::uint32_t> serials;
  // The bundle behind each peer's current offer; requests and verifications are checked against
  // it.
  std::map<std::uint32_t, std::shared_ptr<Bundle>> offered;
  std::set<std::uint32_t> capable;
  std::set<std::uint32_t> confirming;
  // Peers whose current map is settled, either verified by them or sent inline.
  std::set<std::uint32_t> accepted;
  std::map<std::uint32_t, std::vector<std::uint8_t>> pending_accepted;
  // Streams of each peer in serving order; peers take turns so that one peer's
  // many requests cannot crowd out the others.
  std::map<std::uint32_t, std::deque<Stream>> streams;
  // May name a peer that has no streams left, because the next turn is found by key order and not
  // by an exact match.
  std::optional<std::uint32_t> last_served;
  // Peers whose map can reach them by no route, dropped at the next Poll.
  std::set<std::uint32_t> unserved;
  // Shared by all peers and never reset on disconnect, so a late result for a departed peer does
  // not match a new peer with the same number.
  std::uint32_t serial_counter = 0;
  double budget = static_cast<double>(kChunkBudget);
  SteadyClock::time_point budget_time{};

  std::thread worker;
};

// Builds one job at a time and holds the mutex only to take the job and to store the result, so
// Queue and Poll do not wait for a build.
void ServerTransfer::Impl::Run() {
  LowerThreadPriority();
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex);
      // Only this thread adds results, so starting a build with at most 15 waiting keeps the ready
      // queue within its 16 places.
      wake.wait(lock, [this] { return stopping || (!jobs.empty() && ready.size() < kMaxReady); });
      if (stopping) return;
      job = std::move(jobs.front());
      jobs.pop_front();
    }
    Ready result = Build(job);
    std::lock_guard<std::mutex> lock(mutex);
    if (!stopping) ready.push_back(std::move(result));
  }
}

// Tries the bundle first and reaches the inline packet when building fails, the offer does not fit
// or something throws. Exceptions are caught here because one that left the worker's thread
// function would end the process.
ServerTransfer::Impl::Ready ServerTransfer::Impl::Build(const Job& job) const {
  Ready result;
  result.peer = job.peer;
  result.serial = job.serial;
  try {
    auto bundle = std::make_shared<Bundle>();
    std::string error;
    if (BuildBundle(job.document, *bundle, error)) {
      if (!options.content_directory.empty()) {
        // Writing happens before the result reaches the main thread, so no client hears of the
        // origin before the attempt to fill the folder is over. The origin is then set before
        // OfferFits, because its length counts towards the packet.
        WriteContentFolder(*bundle);
        bundle->manifest.origin = options.content_url;
      }
      // An offer too large for its packet would leave the peer with nothing.
      if (OfferFits(bundle->manifest)) {
        result.bundle = std::move(bundle);
        return result;
      }
    }
  } catch (const std::exception&) {
    // The map still travels inline.
  }
  try {
    if (inline_packet) result.inline_packet = inline_packet(job.document);
  } catch (const std::exception&) {
    result.inline_packet.clear();
  }
  return result;
}

// Clients can still fetch every blob through chunks, so store errors only cost
// them the HTTPS route.
void ServerTransfer::Impl::WriteContentFolder(const Bundle& bundle) const {
  try {
    Store store(options.content_directory, kStoreBudget);
    std::set<std::string> keep;
    for (const auto& [hash, bytes] : bundle.blobs) {
      keep.insert(hash);
      Blob reference;
      reference.sha256 = hash;
      reference.size = static_cast<std::uint32_t>(bytes->size());
      if (!store.Get(reference)) store.Put(reference, *bytes);
    }
    store.Prune(keep);
  } catch (const std::exception&) {
  }
}

// A job the worker has already taken is not stopped; its result is discarded later by the serial
// check in Poll.
void ServerTransfer::Impl::RemoveWaitingJobs(std::uint32_t peer) {
  std::lock_guard<std::mutex> lock(mutex);
  jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [peer](const Job& job) { return job.peer == peer; }),
             jobs.end());
}

// Must not be called with the mutex held, because RemoveWaitingJobs locks it and it is not
// recursive.
void ServerTransfer::Impl::Forget(std::uint32_t peer) {
  capable.erase(peer);
  confirming.erase(peer);
  accepted.erase(peer);
  pending_accepted.erase(peer);
  serials.erase(peer);
  offered.erase(peer);
  streams.erase(peer);
  unserved.erase(peer);
  // A departed peer's waiting jobs would only hold places in the job queue.
  RemoveWaitingJobs(peer);
}

void ServerTransfer::Impl::SendChunks(const SendFunction& send) {
  // The budget accrues with elapsed time, not with calls: the server loop polls
  // far more often than once per tick.
  const SteadyClock::time_point now = clock();
  const auto elapsed = std::max(now - budget_time, SteadyClock::duration::zero());
  budget_time = now;
  const double period = std::chrono::duration<double>(kBudgetPeriod).count();
  // Five milliseconds add 16,384 bytes, one full chunk. The cap limits the burst after a long
  // pause to 65,536 bytes, or four full chunks.
  budget = std::min(static_cast<double>(kChunkBudget),
                    budget + static_cast<double>(kChunkBudget) * std::chrono::duration<double>(elapsed).count() /
                                 period);

  while (!streams.empty()) {
    // Picks the next higher peer number and wraps at the end: with peers 3, 7 and 9 and 7 served
    // last, 9 comes next and then 3.
    auto turn = last_served ? streams.upper_bound(*last_served) : streams.begin();
    if (turn == streams.end()) turn = streams.begin();
    std::deque<Stream>& queue = turn->second;
    // A queue in the map is never empty: Receive creates one only together with a stream, and the
    // last line of this loop erases one that has run out.
    Stream& stream = queue.front();
    const std::uint64_t left = stream.bytes->size() - stream.next_offset;
    const std::uint64_t size = std::min<std::uint64_t>(kMaxChunkData, left);
    // Stops the whole round instead of looking for a smaller chunk, so the peer keeps its turn for
    // the next Poll. This relies on the budget cap being at least one full chunk; a smaller cap
    // would stall the stream for good.
    if (budget < static_cast<double>(size)) break;

    Chunk chunk;
    chunk.serial = stream.serial;
    chunk.offset = static_cast<std::uint32_t>(stream.next_offset);
    chunk.sha256 = stream.hash;
    const auto begin = stream.bytes->begin() + static_cast<std::ptrdiff_t>(stream.next_offset);
    chunk.bytes.assign(begin, begin + static_cast<std::ptrdiff_t>(size));
    const std::vector<std::uint8_t> packet = EncodeChunk(chunk);
    if (!packet.empty()) send(stream.peer, packet);

    stream.next_offset += size;
    budget -= static_cast<double>(size);
    last_served = turn->first;
    // From here on `stream` refers to a moved-from element that is about to be popped, so only
    // `served` may be used.
    Stream served = std::move(queue.front());
    queue.pop_front();
    // Going to the back lets several blobs of one peer alternate chunk by chunk.
    if (served.next_offset < served.bytes->size()) queue.push_back(std::move(served));
    if (queue.empty()) streams.erase(turn);
  }
}

ServerTransfer::ServerTransfer(ServerOptions options, InlinePacketBuilder inline_packet, Clock clock)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(inline_packet), std::move(clock))) {
  // Started only once Impl is fully built. The raw pointer stays valid because the destructor
  // joins the thread before Impl is freed.
  impl_->worker = std::thread([impl = impl_.get()] { impl->Run(); });
}

ServerTransfer::~ServerTransfer() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Set under the mutex so that the worker cannot miss the wake-up between testing its condition
    // and going to sleep. A build in progress is not interrupted, so the join may wait for it.
    impl_->stopping = true;
    impl_->jobs.clear();
  }
  impl_->wake.notify_all();
  if (impl_->worker.joinable()) impl_->worker.join();
}

bool ServerTransfer::Supports(std::uint32_t peer) const { return impl_->capable.count(peer) != 0; }

// An inline map counts as accepted when Poll sends it, so a confirming peer that got one is not
// waited for.
bool ServerTransfer::AwaitingMapVerification(std::uint32_t peer) const {
  return impl_->confirming.count(peer) != 0 && impl_->serials.count(peer) != 0 && impl_->accepted.count(peer) == 0;
}

bool ServerTransfer::Receive(std::uint32_t peer, const std::uint8_t* data, std::uint64_t size) {
  if (data == nullptr || size == 0) return false;
  Impl& m = *impl_;
  switch (data[0]) {
    case kCapabilityKind: {
      if (size != 2 || (data[1] != kTakesOffers && data[1] != kConfirmsMaps)) return true;
      // The limit only stops new peers; a known one may announce itself again. A later
      // kTakesOffers does not take back an earlier kConfirmsMaps.
      if (m.capable.count(peer) == 0 && m.capable.size() >= kMaxPeers) return true;
      m.capable.insert(peer);
      if (data[1] == kConfirmsMaps) m.confirming.insert(peer);
      return true;
    }
    case kVerifiedKind: {
      std::uint32_t serial = 0;
      std::string hash;
      if (m.confirming.count(peer) == 0 || !DecodeVerified(data, size, serial, hash)) return true;
      const auto offer = m.offered.find(peer);
      const auto current = m.serials.find(peer);
      if (offer == m.offered.end() || current == m.serials.end() || current->second != serial) return true;
      // The hash here is the identity of the whole map, not that of a single blob.
      if (hash != offer->second->manifest.id) return true;
      m.accepted.insert(peer);
      // Stored per peer, so repeated verifications before the next Poll give a single reply.
      m.pending_accepted[peer] = EncodeAccepted(serial, hash);
      return true;
    }
    case kRequestKind: {
      Request request;
      if (!DecodeRequest(data, size, request)) return true;
      const auto offer = m.offered.find(peer);
      const auto current = m.serials.find(peer);
      if (offer == m.offered.end() || current == m.serials.end() || current->second != request.serial) return true;
      const auto blob = offer->second->blobs.find(request.sha256);
      // At least one byte must remain, because a stream at its end would yield an empty chunk,
      // which EncodeChunk refuses.
      if (blob == offer->second->blobs.end() || request.offset >= blob->second->size()) return true;
      std::deque<Impl::Stream>& queue = m.streams[peer];
      // A repeated request neither restarts nor duplicates its stream.
      const bool streaming = std::any_of(queue.begin(), queue.end(), [&](const Impl::Stream& stream) {
        return stream.serial == request.serial && stream.hash == request.sha256;
      });
      if (!streaming) {
        Impl::Stream stream;
        stream.peer = peer;
        stream.serial = request.serial;
        stream.hash = request.sha256;
        stream.bytes = blob->second;
        // A peer can resume: for a blob of 40,000 bytes, a request at offset 16,384 yields chunks
        // of 16,384 and 7,232 bytes.
        stream.next_offset = request.offset;
        queue.push_back(std::move(stream));
      }
      return true;
    }
    default:
      return false;
  }
}

// The new serial makes everything in flight for the older map stale, and the erased entries stop
// its offer, reply and chunks from being used again.
void ServerTransfer::Queue(std::uint32_t peer, const application::MapDocument& document) {
  Impl& m = *impl_;
  if (m.serials.count(peer) == 0 && m.serials.size() >= kMaxPeers) {
    m.unserved.insert(peer);
    return;
  }
  const std::uint32_t serial = ++m.serial_counter;
  m.serials[peer] = serial;
  m.accepted.erase(peer);
  m.pending_accepted.erase(peer);
  m.offered.erase(peer);
  m.streams.erase(peer);

  bool queued = false;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    // Only the newest map matters, so a peer holds at most one place in the queue.
    m.jobs.erase(std::remove_if(m.jobs.begin(), m.jobs.end(),
                                [peer](const Impl::Job& job) { return job.peer == peer; }),
                 m.jobs.end());
    if (m.jobs.size() < kMaxJobs) {
      Impl::Job job;
      job.peer = peer;
      job.serial = serial;
      // The worker reads the document after Queue has returned, so the job holds its own copy.
      job.document = document;
      m.jobs.push_back(std::move(job));
      queued = true;
    }
  }
  m.wake.notify_one();
  if (queued) {
    // A map that got a place cancels an earlier mark that would drop the peer at the next Poll.
    m.unserved.erase(peer);
  } else {
    m.unserved.insert(peer);
  }
}

// Replies, offers and inline maps go out first and do not count against the chunk budget.
void ServerTransfer::Poll(const SendFunction& send, const DropFunction& drop) {
  Impl& m = *impl_;
  for (const auto& [peer, packet] : m.pending_accepted) send(peer, packet);
  m.pending_accepted.clear();

  std::deque<Impl::Ready> results;
  bool jobs_waiting = false;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    // Taking the whole list at once keeps the lock short and leaves the send callbacks outside it.
    results.swap(m.ready);
    jobs_waiting = !m.jobs.empty();
  }
  // The worker pauses while the ready results are full.
  if (!results.empty() && jobs_waiting) m.wake.notify_one();

  for (Impl::Ready& result : results) {
    const auto current = m.serials.find(result.peer);
    // If a peer's map was queued as serial 4 and then again as 5, the result for 4 ends here.
    if (current == m.serials.end() || current->second != result.serial) continue;
    if (result.bundle) {
      Manifest& manifest = result.bundle->manifest;
      manifest.serial = result.serial;
      // Read at sending time because the confirming peers are main-thread state that the worker
      // may not touch. Neither this flag nor the serial enters the identity, so the id stays
      // valid.
      manifest.confirmation = m.confirming.count(result.peer) != 0;
      std::vector<std::uint8_t> offer;
      try {
        offer = EncodeOffer(manifest);
      } catch (const std::exception&) {
        offer.clear();
      }
      if (!offer.empty()) {
        m.offered[result.peer] = result.bundle;
        send(result.peer, offer);
        continue;
      }
    } else if (!result.inline_packet.empty()) {
      // No verification follows an inline map, so the peer is settled at once.
      m.accepted.insert(result.peer);
      send(result.peer, result.inline_packet);
      continue;
    }
    // Reached when the worker produced nothing or the offer could not be encoded. A result with a
    // bundle carries no inline packet to fall back on.
    m.unserved.insert(result.peer);
  }

  // Disconnect erases from `unserved`, which would invalidate a loop running over that set, so the
  // loop uses its own.
  const std::set<std::uint32_t> dropped = std::move(m.unserved);
  m.unserved.clear();
  for (const std::uint32_t peer : dropped) {
    // The state goes before the callback runs, so a callback that calls Disconnect again finds
    // nothing left to erase.
    Disconnect(peer);
    if (drop) drop(peer);
  }

  // Runs after the drops, so no chunk goes to a peer that was just removed.
  m.SendChunks(send);
}

void ServerTransfer::Disconnect(std::uint32_t peer) { impl_->Forget(peer); }

}  // namespace infra::content
