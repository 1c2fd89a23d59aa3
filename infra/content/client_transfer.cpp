/*
 * Fetches the map a server offers, blob by blob, and hands the rebuilt document to the caller.
 * Receive turns an offer into a job with a task per distinct blob; two worker threads look in the
 * store, then download, then ask the server for chunks, which come in through Receive. The worker
 * that adds the last blob assembles the map. Poll sends the queued requests and takes the map out,
 * holding it back for the server's acceptance when the manifest asks for confirmation. One mutex
 * guards the changing state of a job, and a generation counter tells workers that their job has
 * been replaced.
 */
#include "infra/content/client_transfer.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "application/i18n.h"
#include "infra/content/bundle.h"
#include "infra/content/cache_directory.h"
#include "infra/content/hash.h"
#include "infra/content/manifest.h"
#include "infra/content/packets.h"
#include "infra/content/store.h"
#include "infra/content/thread_priority.h"
#include "infra/maps/map_files.h"
#include "infra/files/data_folders.h"

namespace infra::content {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr char kInvalidOffer[] = "Invalid map description.";
constexpr char kPreparationFailed[] = "Map preparation failed.";

std::string TransferTranslated(const char* text) {
  const auto resolver = application::client::i18n::detail::resolver;
  return resolver != nullptr ? resolver(text) : text;
}

double MillisecondsBetween(SteadyClock::time_point from, SteadyClock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

ClientOptions DefaultClientOptions() {
  ClientOptions options;
  options.directory = CacheDirectory() / "maps";
  options.allow_loopback_http = false;
  // The shipped maps lie beside the program or in its build, not always in the working folder.
  options.shipped_directory = infra::DataPath("maps");
  return options;
}

struct ClientTransfer::Impl {
  // The receiving end of one blob streamed in chunks. data is an unbroken prefix, so its size is
  // also the next offset expected.
  struct Slot {
    Blob blob;
    std::vector<std::uint8_t> data;
    bool active = false;
    SteadyClock::time_point updated{};
  };
  // One offer being fetched. Tasks share ownership, so a replaced job lives until the last worker
  // lets go of it. The manifest does not change once the job is published, which is why workers
  // read it without the mutex.
  struct Job {
    std::uint64_t generation = 0;
    Manifest manifest;
    bool accepted = false;
    BlobMap blobs;
    std::map<std::string, Slot> slots;
    // Distinct blobs not yet added to `blobs`; the worker that brings it to zero runs Finish.
    std::uint64_t remaining = 0;
    SteadyClock::time_point started{};
    application::MapTransferProgress progress;
  };
  struct Task {
    std::shared_ptr<Job> job;
    Blob blob;  // an empty hash asks for the last assembled map
  };

  explicit Impl(ClientOptions options_in)
      : options(std::move(options_in)), store(options.directory, kStoreBudget) {}

  void Run();
  void Load(const Task& task);
  void LoadLastDocument(const Task& task);
  bool Fallback(const Task& task, std::vector<std::uint8_t>& buffer);
  void Finish(const std::shared_ptr<Job>& job);
  void Fail(const std::shared_ptr<Job>& job, const std::string& text);
  void SeedBundled();
  void SeedFolder();
  // Locks `mutex` itself, so it must not be called with the lock held.
  bool Cancelled(const Job& job);
  // Under `mutex`.
  bool Current(const Job& job) const { return job.generation == generation; }
  void CancelLocked();

  const ClientOptions options;
  Store store;
  std::once_flag seeded;

  mutable std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  // Raised by each offer, each cancel and the destructor. A job numbered 4 is stale as soon as
  // this reads 5, and its results are dropped.
  std::uint64_t generation = 0;
  std::deque<Task> tasks;
  std::deque<Request> requests;
  std::shared_ptr<Job> current;
  std::optional<application::MapDocument> ready_map;
  // Assembled, but not given out until the server accepts the verification that Poll sent.
  std::optional<application::MapDocument> awaiting_acceptance;
  // Survives later offers and cancels, so an offer with the same identity needs no blobs at all.
  std::shared_ptr<const application::MapDocument> last_document;
  std::string last_identity;
  std::thread workers[2];
};

// Also true once the other worker has failed the job, so that this one stops downloading for it.
bool ClientTransfer::Impl::Cancelled(const Job& job) {
  std::lock_guard<std::mutex> lock(mutex);
  return stopping || !Current(job) || !job.progress.error.empty();
}

// The caller holds `mutex`. Clearing the queue does not reach a task already taken by a worker;
// the raised generation does.
void ClientTransfer::Impl::CancelLocked() {
  ++generation;
  tasks.clear();
  requests.clear();
  current.reset();
  ready_map.reset();
  awaiting_acceptance.reset();
}

void ClientTransfer::Impl::Run() {
  LowerThreadPriority();
  for (;;) {
    Task task;
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [this] { return stopping || !tasks.empty(); });
      if (stopping) return;
      task = std::move(tasks.front());
      tasks.pop_front();
      // Fail leaves the queue as it is, so the remaining tasks of a failed job are dropped here.
      if (!Current(*task.job) || !task.job->progress.error.empty()) continue;
    }
    // An exception that left the thread function would end the whole process; here it becomes the
    // job's error text.
    try {
      Load(task);
    } catch (const std::exception& error) {
      Fail(task.job, error.what());
    } catch (...) {
      Fail(task.job, TransferTranslated(kPreparationFailed));
    }
  }
}

void ClientTransfer::Impl::Fail(const std::shared_ptr<Job>& job, const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!Current(*job)) return;
    job->progress.error = text;
    job->progress.active = false;
  }
  // The other worker may be waiting in Fallback for the same job; waking it lets it see the error
  // and leave.
  wake.notify_all();
}

void ClientTransfer::Impl::LoadLastDocument(const Task& task) {
  std::lock_guard<std::mutex> lock(mutex);
  Job& job = *task.job;
  if (!Current(job) || !last_document || last_identity != job.manifest.id) return;
  // A copy, because the kept document must stay whole for the next offer.
  ready_map = *last_document;
  job.progress.active = false;
  job.progress.ready = true;
  job.progress.cached_bytes = job.progress.total_bytes;
  // Nothing counts `remaining` down on this path, so it still holds the number of distinct blobs.
  job.progress.cached_files = static_cast<std::uint32_t>(job.remaining);
  job.progress.transfer_ms = MillisecondsBetween(job.started, SteadyClock::now());
}

void ClientTransfer::Impl::Load(const Task& task) {
  if (task.blob.sha256.empty()) {
    LoadLastDocument(task);
    return;
  }
  const std::shared_ptr<Job>& job = task.job;
  const Blob& blob = task.blob;

  BlobBytes found = store.Get(blob);
  if (!found) {
    // The first store miss triggers the seeding; the blob may belong to a shipped map, hence the
    // second look.
    SeedBundled();
    found = store.Get(blob);
  }
  const bool store_hit = found != nullptr;

  if (!found) {
    std::vector<std::uint8_t> buffer = store.Partial(blob);
    const std::uint64_t resumed = buffer.size();
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!Current(*job)) return;
      // A resumed prefix counts as cached: with 300 of 1000 bytes on hand, 300 show as cached and
      // the remaining 700 as received while they arrive.
      job->progress.cached_bytes += resumed;
    }
    const auto cancelled = [this, &job] { return Cancelled(*job); };
    const auto progress = [this, &job](std::uint64_t count) {
      std::lock_guard<std::mutex> lock(mutex);
      if (Current(*job)) job->progress.received_bytes += count;
    };
    bool retried = false;
    for (;;) {
      bool obtained = DownloadWithin(job->manifest.origin, blob, buffer, cancelled, progress,
                                     options.allow_loopback_http, options.download);
      // Continues from whatever the buffer holds after the download, so those bytes are not
      // requested again.
      if (!obtained && !cancelled()) obtained = Fallback(task, buffer);
      if (cancelled()) {
        // Kept for the next attempt, over either route.
        store.SavePartial(blob, buffer);
        store.Prune({});
        return;
      }
      if (obtained && buffer.size() == blob.size && Hash(buffer) == blob.sha256) {
        // Put comes before the move on the next line, which empties the buffer.
        store.Put(blob, buffer);
        found = std::make_shared<const std::vector<std::uint8_t>>(std::move(buffer));
        break;
      }
      const bool shorter = buffer.size() < blob.size;
      // A short buffer may still be a good prefix and is kept for a later attempt. One of full
      // length or more that failed the check cannot be completed, so it is discarded.
      if (shorter) {
        store.SavePartial(blob, buffer);
      } else {
        store.DiscardPartial(blob);
        // A resumed prefix may have been the bad part: one more try from zero.
        if (resumed != 0 && !retried) {
          buffer.clear();
          {
            std::lock_guard<std::mutex> lock(mutex);
            // The prefix is thrown away, so its bytes must leave the cached count again.
            if (Current(*job)) job->progress.cached_bytes -= resumed;
          }
          retried = true;
          continue;
        }
      }
      store.Prune({});
      Fail(job, TransferTranslated("The map download is incomplete or invalid."));
      return;
    }
  }

  bool finish = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!Current(*job) || !job->progress.error.empty()) return;
    job->blobs[blob.sha256] = found;
    // store_hit was fixed before the download, since `found` is set on both routes by now. A
    // downloaded blob's resumed bytes were already counted above.
    if (store_hit) {
      ++job->progress.cached_files;
      job->progress.cached_bytes += found->size();
    } else {
      ++job->progress.downloaded_files;
    }
    // Counting down under the mutex lets just one worker see zero. Finish locks the mutex itself,
    // so it is called after the block.
    --job->remaining;
    finish = job->remaining == 0;
  }
  if (finish) Finish(job);
}

// Queues a request for the rest of the blob and waits while Receive appends chunks to the slot.
// The buffer moves into the slot and back out, so a timeout still returns the bytes gathered so
// far.
bool ClientTransfer::Impl::Fallback(const Task& task, std::vector<std::uint8_t>& buffer) {
  const FetchLimits& limits = options.fetch;
  Job& job = *task.job;
  const Blob& blob = task.blob;
  std::unique_lock<std::mutex> lock(mutex);
  if (stopping || !Current(job)) return false;

  // The reference stays valid while the other worker adds its own slot, because inserting into a
  // std::map moves no elements.
  Slot& slot = job.slots[blob.sha256];
  slot.blob = blob;
  slot.data = std::move(buffer);
  slot.active = true;
  slot.updated = SteadyClock::now();
  const auto request_from_here = [&] {
    Request request;
    request.serial = job.manifest.serial;
    request.offset = static_cast<std::uint32_t>(slot.data.size());
    request.sha256 = blob.sha256;
    return request;
  };
  // Only queued here; the next Poll sends it. With 300 bytes on hand it asks from offset 300.
  requests.push_back(request_from_here());

  const SteadyClock::time_point deadline = SteadyClock::now() + limits.total;
  SteadyClock::time_point next_check = SteadyClock::now() + limits.repeat;
  while (!stopping) {
    const SteadyClock::time_point now = SteadyClock::now();
    if (!Current(job) || !job.progress.error.empty() || slot.data.size() >= blob.size || now >= deadline ||
        now - slot.updated >= limits.silence) {
      break;
    }
    // Gives up the lock while sleeping, which is what lets Receive fill the slot. The bounded wait
    // makes sure the time limits are checked even when no packet arrives.
    wake.wait_for(lock, limits.wait);
    // The wait may have ended the job: a request now would only make the
    // server stream a blob that nobody takes any more.
    if (stopping || !Current(job) || !job.progress.error.empty()) break;
    const SteadyClock::time_point after = SteadyClock::now();
    if (after >= next_check) {
      if (after - slot.updated >= limits.repeat && slot.data.size() < blob.size) {
        // If Poll has not yet sent the earlier request, a second one would only ask for the same
        // bytes twice.
        const bool still_queued = std::any_of(requests.begin(), requests.end(), [&](const Request& queued) {
          return queued.serial == job.manifest.serial && queued.sha256 == blob.sha256;
        });
        if (!still_queued) requests.push_back(request_from_here());
      }
      next_check = after + limits.repeat;
    }
  }
  buffer = std::move(slot.data);
  slot.data.clear();
  // From here on Receive ignores late chunks for this blob.
  slot.active = false;
  return !stopping && Current(job) && buffer.size() == blob.size;
}

void ClientTransfer::Impl::Finish(const std::shared_ptr<Job>& job) {
  const SteadyClock::time_point t0 = SteadyClock::now();
  BlobMap blobs;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Copies shared pointers, not bytes, so Assemble can run without holding the lock.
    blobs = job->blobs;
  }
  application::MapDocument document;
  std::string error;
  if (!Assemble(job->manifest, blobs, document, error)) {
    Fail(job, error);
    return;
  }
  const SteadyClock::time_point t1 = SteadyClock::now();
  std::set<std::string> keep;
  for (const auto& entry : blobs) keep.insert(entry.first);
  store.Prune(keep);

  std::lock_guard<std::mutex> lock(mutex);
  // Assembly ran unlocked, and a new offer or a cancel may have come in meanwhile.
  if (stopping || !Current(*job)) return;
  job->progress.active = false;
  job->progress.ready = true;
  job->progress.transfer_ms = MillisecondsBetween(job->started, t0);
  job->progress.decode_ms = MillisecondsBetween(t0, t1);
  // Takes its copy before `document` is moved into ready_map below.
  last_document = std::make_shared<const application::MapDocument>(document);
  last_identity = job->manifest.id;
  ready_map = std::move(document);
  job->blobs.clear();
  // No Fallback can still refer to a slot, since Finish runs after the last blob was added.
  job->slots.clear();
}

void ClientTransfer::Impl::SeedBundled() {
  // If both workers miss at once, the second waits here until the first has finished seeding, so
  // its next look in the store sees the result.
  std::call_once(seeded, [this] { SeedFolder(); });
}

// Puts the blobs of the shipped maps into the store, within fixed limits.
// Nothing here fails a download: an unreadable folder or entry ends the seeding.
void ClientTransfer::Impl::SeedFolder() {
  constexpr std::size_t kMaxFiles = 8;
  constexpr std::uintmax_t kMaxFileSize = 16'777'216;
  constexpr std::uintmax_t kMaxTotalSize = 33'554'432;
  namespace fs = std::filesystem;
  if (options.shipped_directory.empty()) return;
  std::error_code error;
  fs::directory_iterator entry(options.shipped_directory, error);
  if (error) return;
  std::size_t kept = 0;
  std::uintmax_t total = 0;
  for (; entry != fs::directory_iterator(); entry.increment(error)) {
    if (error) return;
    std::error_code status_error;
    if (entry->is_symlink(status_error) || status_error) continue;
    if (!entry->is_regular_file(status_error) || status_error) continue;
    if (entry->path().extension() != ".zmmap") continue;
    // Counted before loading, so an unreadable map uses up a place too. A ninth map file ends the
    // seeding, and since directory order is unspecified, which eight come first is not fixed.
    ++kept;
    std::error_code size_error;
    const std::uintmax_t size = entry->file_size(size_error);
    if (size_error || size > kMaxFileSize || kept > kMaxFiles) return;
    total += size;
    // Two files of 16,777,216 bytes reach the total exactly and pass; one more byte ends the
    // seeding. Blobs stored earlier stay.
    if (total > kMaxTotalSize) return;
    try {
      application::MapDocument document;
      if (!infra::LoadMapFromFile(document, entry->path())) continue;
      Bundle bundle;
      std::string bundle_error;
      if (!BuildBundle(document, bundle, bundle_error)) continue;
      for (const auto& [hash, bytes] : bundle.blobs) {
        Blob reference;
        reference.sha256 = hash;
        reference.size = static_cast<std::uint32_t>(bytes->size());
        if (!store.Get(reference)) store.Put(reference, *bytes);
      }
    } catch (const std::exception&) {
      // A shipped map that cannot be read is simply not seeded.
    }
  }
}

ClientTransfer::ClientTransfer(ClientOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  // The raw pointer is enough because the destructor joins both threads before impl_ goes.
  for (std::thread& worker : impl_->workers) worker = std::thread([impl = impl_.get()] { impl->Run(); });
}

ClientTransfer::~ClientTransfer() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Set under the mutex, so a worker between testing its condition and falling asleep cannot
    // miss the wake-up.
    impl_->stopping = true;
    ++impl_->generation;
    impl_->tasks.clear();
  }
  impl_->wake.notify_all();
  for (std::thread& worker : impl_->workers) {
    if (worker.joinable()) worker.join();
  }
}

// The result tells whether the packet's first byte names a kind handled here, not whether it was
// of use: stale or malformed packets of those kinds return true as well.
bool ClientTransfer::Receive(const std::uint8_t* data, std::uint64_t size) {
  if (data == nullptr || size == 0) return false;
  Impl& m = *impl_;
  switch (data[0]) {
    case kOfferKind: {
      Manifest manifest;
      if (!DecodeOffer(data, size, manifest)) {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.CancelLocked();
        // A job that holds nothing but an error, so that Progress can report the bad offer. It
        // takes its generation after CancelLocked has raised it and is therefore current.
        auto failed = std::make_shared<Impl::Job>();
        failed->generation = m.generation;
        failed->progress.error = TransferTranslated(kInvalidOffer);
        m.current = std::move(failed);
        m.wake.notify_all();
        return true;
      }
      auto job = std::make_shared<Impl::Job>();
      job->manifest = std::move(manifest);
      // Each distinct blob once, whether the metadata and images share bytes or not.
      std::map<std::string, Blob> distinct;
      // emplace keeps the first entry for a hash: two images sharing the same 500 bytes add 500 to
      // the total and one task.
      distinct.emplace(job->manifest.metadata.sha256, job->manifest.metadata);
      for (const Asset& asset : job->manifest.assets) distinct.emplace(asset.blob.sha256, asset.blob);
      for (const auto& entry : distinct) job->progress.total_bytes += entry.second.size;
      job->started = SteadyClock::now();
      job->progress.active = true;
      job->remaining = distinct.size();
      {
        std::lock_guard<std::mutex> lock(m.mutex);
        ++m.generation;
        job->generation = m.generation;
        m.current = job;
        m.tasks.clear();
        m.requests.clear();
        m.ready_map.reset();
        m.awaiting_acceptance.reset();
        if (m.last_document && m.last_identity == job->manifest.id) {
          job->progress.ram_hit = true;
          // The empty hash sends a worker to LoadLastDocument, so the document is not copied
          // inside Receive.
          m.tasks.push_back(Impl::Task{job, Blob{}});
        } else {
          for (const auto& entry : distinct) m.tasks.push_back(Impl::Task{job, entry.second});
        }
      }
      m.wake.notify_all();
      return true;
    }
    case kChunkKind: {
      Chunk chunk;
      if (!DecodeChunk(data, size, chunk)) return true;
      {
        std::lock_guard<std::mutex> lock(m.mutex);
        if (!m.current || chunk.serial != m.current->manifest.serial) return true;
        const auto slot = m.current->slots.find(chunk.sha256);
        if (slot == m.current->slots.end() || !slot->second.active) return true;
        Impl::Slot& target = slot->second;
        // Chunks must continue the prefix exactly. With 300 bytes held, offset 200 (a repeat) and
        // offset 500 (a gap) are both dropped; after a silence Fallback asks again from 300.
        if (chunk.offset != target.data.size()) return true;
        if (chunk.bytes.size() > target.blob.size - target.data.size()) return true;
        target.data.insert(target.data.end(), chunk.bytes.begin(), chunk.bytes.end());
        m.current->progress.received_bytes += chunk.bytes.size();
        target.updated = SteadyClock::now();
      }
      m.wake.notify_all();
      return true;
    }
    case kAcceptedKind: {
      std::lock_guard<std::mutex> lock(m.mutex);
      if (!m.current || !m.awaiting_acceptance) return true;
      std::uint32_t serial = 0;
      std::string hash;
      if (!DecodeAccepted(data, size, serial, hash)) return true;
      Impl::Job& job = *m.current;
      // An acceptance left over from an earlier offer must not release this map.
      if (!m.Current(job) || serial != job.manifest.serial || hash != job.manifest.id) return true;
      job.accepted = true;
      m.ready_map = std::move(m.awaiting_acceptance);
      m.awaiting_acceptance.reset();
      job.progress.active = false;
      job.progress.ready = true;
      return true;
    }
    default:
      return false;
  }
}

std::optional<application::MapDocument> ClientTransfer::Poll(const SendFunction& send) {
  Impl& m = *impl_;
  std::deque<Request> outgoing;
  std::optional<application::MapDocument> map;
  std::vector<std::uint8_t> verified;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    outgoing.swap(m.requests);
    map = std::move(m.ready_map);
    // A moved-from optional still counts as holding a value, so without the reset the next Poll
    // would return an emptied map.
    m.ready_map.reset();
    // The first Poll after assembly diverts the map and sends the verification. The acceptance
    // sets `accepted` and refills ready_map, so a later Poll passes this test and returns the map.
    if (map && m.current && m.current->manifest.confirmation && !m.current->accepted) {
      // The map is taken only once the server has accepted its verification.
      verified = EncodeVerified(m.current->manifest.serial, m.current->manifest.id);
      m.awaiting_acceptance = std::move(map);
      map.reset();
      m.current->progress.active = true;
      m.current->progress.ready = false;
    }
  }
  // Sending happens outside the lock, so a slow send holds up neither the workers nor Receive.
  for (const Request& request : outgoing) send(0, EncodeRequest(request));
  if (!verified.empty()) send(0, std::move(verified));
  return map;
}

void ClientTransfer::Cancel() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->CancelLocked();
  }
  impl_->wake.notify_all();
}

application::MapTransferProgress ClientTransfer::Progress() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (!impl_->current) return {};
  application::MapTransferProgress progress = impl_->current->progress;
  // While the job is active the time runs on with each call; afterwards the value stored in the
  // job stands.
  if (progress.active) progress.transfer_ms = MillisecondsBetween(impl_->current->started, SteadyClock::now());
  return progress;
}

}  // namespace infra::content
