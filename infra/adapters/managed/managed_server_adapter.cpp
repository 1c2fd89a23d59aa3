/*
 * Connects the game server with the backend through a state directory and two threads. Submit
 * queues events in memory; the delivery thread numbers them, writes each to an outbox file, posts
 * the files in name order and removes those acknowledged. The poll thread asks for assignments and
 * queues the commands, which Poll hands out one at a time. mutex_ guards what the game's calls
 * share with the threads, atomics carry the boot window and the alive confirmation between the
 * threads, and the file counters belong to the delivery thread once construction is over.
 */
#include "infra/adapters/managed/managed_server_adapter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "infra/adapters/accounts/random_uuid.h"
#include "infra/adapters/accounts/service_secret.h"
#include "infra/adapters/accounts/uuid.h"
#include "infra/adapters/managed/managed_assignment_reply.h"
#include "infra/adapters/managed/managed_long_poll.h"
#include "infra/adapters/managed/managed_outbox.h"
#include "infra/adapters/managed/managed_payload.h"
#include "infra/content/atomic_write.h"

namespace infra::adapters {

namespace fs = std::filesystem;
using application::server::ManagedCommand;
using application::server::ManagedEvent;
using nlohmann::json;
using SteadyTime = std::chrono::steady_clock::time_point;

namespace {

constexpr std::size_t kMaxQueuedCommands = 64;
constexpr uint64_t kMaxPendingEvents = 256;
constexpr std::size_t kMaxDeliveriesPerTurn = 32;
constexpr int kEventPostLimitMs = 5000;
// A turn stops posting once this much time went into delivery, so a slow
// backend cannot keep submitted events waiting for the next turn.
constexpr auto kDeliveryBudget = std::chrono::milliseconds(5000);
constexpr auto kBootWindow = std::chrono::seconds(3);
constexpr char kInstancePaths[] = "/internal/v1/instances/";

// Events of these kinds become latestStatus_, the source of the health file and of the boot
// window.
bool IsStatusKind(const std::string& kind) {
  return kind == "heartbeat" || kind == "ready";
}

// Looks at the content only, not the kind, so Run can apply it to a "ready" event as well.
bool IsIdleHeartbeat(const ManagedEvent& event) {
  return event.state == "Ready" && event.allocationId.empty() && event.matchId.empty() && event.playerCount == 0;
}

bool ValidModeAndCapacity(const std::string& mode, uint32_t capacity) {
  if (mode == "ranked_duel" || mode == "casual_duel") return capacity == 2;
  if (mode == "ranked_classic" || mode == "casual_classic") return capacity >= 1 && capacity <= 16;
  return false;
}

// A raw tick count fits into an atomic. It can be compared only with other counts of the same
// clock, and bootWindowEnd_ uses 0 for "no window".
int64_t Ticks(SteadyTime time) {
  return time.time_since_epoch().count();
}

// Stops at zero: an unsigned wrap would make the outbox look full for good.
void TakeFromCounts(uint64_t& files, uint64_t& bytes, uint64_t size) {
  files = files > 0 ? files - 1 : 0;
  bytes = bytes > size ? bytes - size : 0;
}

// The defaults describe a failed request, so FetchResult{} can stand for any failure.
struct FetchResult {
  int status = 0;
  bool alive = false;
  int hold = -1;
};

// Persisted and PersistedSequenceStale both mean the event file is on disk, so it must not be
// written again. SetAside also finishes the event, but without an outbox file. After NoRoom or
// Failed nothing was written: a heartbeat is then given up, any other event stays first in the
// backlog.
enum class PersistOutcome { Persisted, PersistedSequenceStale, SetAside, NoRoom, Failed };

// The files the delivery thread rewrites while the worker runs.
enum class WrittenFile : uint8_t { Outbox, Sequence, Health };
constexpr size_t kWrittenFiles = 3;

// Whether the backend's answer refuses the event itself, not the request:
// sending it again can only be refused again.
bool RefusedAsInvalid(const std::string& body) {
  const json answer = json::parse(body, nullptr, false);
  return answer.is_object() && answer.value("code", json()) == "invalid_event";
}

}  // namespace

class ManagedServerAdapter::Impl {
 public:
  explicit Impl(ManagedAdapterOptions moved);
  ~Impl();

  std::optional<ManagedCommand> Poll();
  bool Submit(const ManagedEvent& event);
  bool Healthy() const;

 private:
  struct PendingEvent {
    ManagedEvent event;
    std::string occurredAt;  // when the event was made, not when it was written
    uint64_t uptimeMs = 0;
    SteadyTime submittedAt{};
  };

  void CheckSettings() const;
  void ReloadOutbox();
  void StartThreads();
  void StopThreads();

  uint64_t UptimeMs(SteadyTime now) const;
  void Log(const std::string& line) const;
  accounts::HttpResponse Send(const std::string& path, const std::string& method, const std::string& body,
                              int timeoutMs, const std::atomic<bool>* stop) const;

  // Delivery thread.
  void Run();
  bool PersistBacklog();
  PersistOutcome Persist(const PendingEvent& item);
  bool SkipsIdleHeartbeat(const ManagedEvent& event) const;
  void SetAsideUnwritable(const json& envelope, const std::string& eventId, const std::string& kind);
  void ConfirmPersisted(const PendingEvent& item);
  bool Deliver(SteadyTime deadline);
  void WriteHealth(bool failed);
  // Logs the first failure of a run of failed writes of one file; a success ends the run.
  // The health file and `Healthy` only say that the outbox is blocked, not
  // which file failed or why; an operator who reads the log alone would lose
  // events unseen, so each run of failures leaves one line naming its cause.
  void NoteWrite(WrittenFile file, const std::exception* failure);

  // Poll thread.
  void Ask();
  FetchResult Fetch(int waitSeconds, bool withBoot);

  ManagedAdapterOptions options_;
  accounts::HttpOptions http_;
  std::string bootId_;
  SteadyTime start_{};
  fs::path outbox_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  // Taken by Submit but not yet by the delivery thread, which moves the entries to backlog_ and
  // works there without the lock.
  std::deque<PendingEvent> pending_;
  std::deque<ManagedCommand> commands_;
  bool stop_ = false;
  bool outboxBlocked_ = false;
  bool persistSoon_ = false;
  // Counts events other than heartbeats from Submit until they are written or set aside. It covers
  // pending_ and backlog_ together, so the limit holds while a full disk keeps the backlog stuck.
  uint64_t pendingCount_ = 0;
  // Match results by allocation id: false while queued, true once written or set aside. Entries
  // stay, so a repeated Submit of the same result is answered from here.
  std::map<std::string, bool> critical_;
  std::string publishedMap_;
  SteadyTime publishedMapAt_{};

  // Delivery thread only, after construction.
  uint64_t lastSequence_ = 0;
  uint64_t fileCount_ = 0;
  uint64_t byteCount_ = 0;
  // The heartbeat file now in the outbox, or an empty path when none waits for delivery.
  fs::path pendingHeartbeatFile_;
  std::deque<PendingEvent> backlog_;
  std::optional<PendingEvent> latestStatus_;
  std::optional<ManagedEvent> lastPersistedHeartbeat_;
  std::array<bool, kWrittenFiles> writeFailing_{};

  std::atomic<int64_t> bootWindowEnd_{0};
  std::atomic<uint64_t> persistedCount_{0};
  // The value of persistedCount_ before the confirming request, plus 1; the added 1 keeps a count
  // of zero apart from 0, which means no confirmation.
  std::atomic<uint64_t> aliveConfirmation_{0};
  // Separate from stop_ so that a running request can watch it without taking mutex_.
  std::atomic<bool> requestStop_{false};

  // Both threads start after every other member is ready and are joined before any is destroyed.
  std::thread delivery_;
  std::thread poller_;
};

ManagedServerAdapter::Impl::Impl(ManagedAdapterOptions moved) : options_(std::move(moved)) {
  http_.origin = options_.backendOrigin;
  // The secret is a bearer token: plain http is admitted for the loopback
  // address only, never for development hosts.
  http_.allowDevelopmentOrigin = false;
  http_.allowLoopbackOrigin = options_.allowLoopback;
  http_.allowInstancePath = true;
  bootId_ = accounts::RandomUuid();
  // The clock must be set by the caller: it is called before CheckSettings, and an empty
  // std::function throws.
  start_ = options_.clock();
  // The settings are checked before the disk is touched, and the outbox is reloaded before the
  // threads start, because the reload fills members that have no lock. An exception from either
  // leaves no thread to join.
  CheckSettings();
  outbox_ = options_.stateDirectory / managed::kOutboxFolder;
  ReloadOutbox();
  StartThreads();
}

ManagedServerAdapter::Impl::~Impl() {
  StopThreads();
}

void ManagedServerAdapter::Impl::CheckSettings() const {
  if (!accounts::ValidOrigin(http_) || !accounts::ParseUuid(options_.instanceId) ||
      !accounts::ValidServiceCredential(options_.secret) || options_.stateDirectory.empty() ||
      options_.maxOutboxFiles == 0 || options_.maxOutboxBytes < 1024) {
    throw std::runtime_error("Invalid managed server configuration");
  }
  if (!ValidModeAndCapacity(options_.mode, options_.capacity)) {
    throw std::runtime_error("Invalid worker mode or capacity");
  }
  if (options_.longPollSeconds > 25 || options_.retrySeconds < 1 || options_.retrySeconds > 3600 ||
      options_.rhythmMs < 1 || options_.rhythmMs > 5000) {
    throw std::runtime_error("Invalid worker rhythm");
  }
}

// Rebuilds the counters, the last sequence and the pending heartbeat from what an earlier run left
// on disk. A damaged event file is moved away, but an unreadable sequence file or another
// instance's event stops the start.
void ManagedServerAdapter::Impl::ReloadOutbox() {
  for (const fs::path& folder : {options_.stateDirectory, outbox_}) {
    std::error_code made;
    fs::create_directories(folder, made);
    if (made) {
      throw ManagedStateFolderError("[Managed] Cannot create the state folder " + folder.string() + ": " +
                                    made.message() + ".");
    }
  }
  // Temporaries of a writer that died mid-write hold nothing anybody needs.
  for (const fs::path& folder : {outbox_, options_.stateDirectory}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (infra::content::IsAtomicWriteTemporary(entry.path().filename().string())) {
        // A temporary that cannot be removed is no reason to refuse the start.
        std::error_code ignored;
        fs::remove(entry.path(), ignored);
      }
    }
  }
  lastSequence_ = managed::ReadSequenceFile(options_.stateDirectory / managed::kSequenceFile);

  std::vector<std::pair<uint64_t, fs::path>> heartbeats;
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(outbox_)) {
    if (managed::IsOutboxFile(entry.path())) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string text = managed::ReadWholeFile(file);
    const json envelope = json::parse(text, nullptr, false);
    const bool usable = envelope.is_object() && envelope.contains("instanceId") &&
                        envelope["instanceId"].is_string() && envelope.contains("sequence") &&
                        envelope["sequence"].is_number_unsigned() && envelope.contains("eventId") &&
                        envelope["eventId"].is_string();
    if (!usable) {
      // One damaged file must not keep the worker from starting or hold back
      // the events behind it.
      const fs::path moved = managed::QuarantineFile(options_.stateDirectory, file);
      Log("[Managed] Outbox file unreadable; set aside as " + moved.string());
      continue;
    }
    // Not set aside like a damaged file: its number must not enter this instance's count, and it
    // must not be posted under this instance's path.
    if (envelope["instanceId"].get<std::string>() != options_.instanceId) {
      throw std::runtime_error("Foreign instance outbox");
    }
    const auto sequence = envelope["sequence"].get<uint64_t>();
    // The event file is written before the sequence file, so a crash between the two leaves the
    // counter behind. With 40 in the sequence file and event 41 on disk, the next event gets 42.
    lastSequence_ = std::max(lastSequence_, sequence);
    fileCount_ += 1;
    byteCount_ += text.size();
    if (envelope.contains("kind") && envelope["kind"] == "heartbeat") heartbeats.emplace_back(sequence, file);
  }
  std::sort(heartbeats.begin(), heartbeats.end());
  // Removes every heartbeat but the newest. Writing i + 1 < size, not i < size - 1, keeps an empty
  // list from wrapping around. The size is read first, as it is gone once the file is removed.
  for (std::size_t i = 0; i + 1 < heartbeats.size(); ++i) {
    std::error_code error;
    const uint64_t size = fs::file_size(heartbeats[i].second, error);
    if (!error && fs::remove(heartbeats[i].second, error)) TakeFromCounts(fileCount_, byteCount_, size);
  }
  if (!heartbeats.empty()) pendingHeartbeatFile_ = heartbeats.back().second;
  // An outbox that starts full is reported by Healthy at once, until the first full turn sets the
  // flag anew.
  outboxBlocked_ = fileCount_ >= options_.maxOutboxFiles || byteCount_ >= options_.maxOutboxBytes;
}

void ManagedServerAdapter::Impl::StartThreads() {
  delivery_ = std::thread([this] { Run(); });
  try {
    poller_ = std::thread([this] { Ask(); });
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, and destroying a
    // joinable std::thread ends the process, so the delivery thread has to be joined here.
    StopThreads();
    throw;
  }
}

void ManagedServerAdapter::Impl::StopThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex: otherwise a thread that had just found it false could miss the
    // notification and sleep out its whole wait.
    stop_ = true;
  }
  wake_.notify_all();
  requestStop_ = true;
  if (poller_.joinable()) poller_.join();
  if (delivery_.joinable()) delivery_.join();
}

uint64_t ManagedServerAdapter::Impl::UptimeMs(SteadyTime now) const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
  // A clock reading before start_ counts as 0 and does not wrap to a huge uptime.
  return elapsed > 0 ? static_cast<uint64_t>(elapsed) : 0;
}

void ManagedServerAdapter::Impl::Log(const std::string& line) const {
  if (options_.log) {
    options_.log(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

accounts::HttpResponse ManagedServerAdapter::Impl::Send(const std::string& path, const std::string& method,
                                                        const std::string& body, int timeoutMs,
                                                        const std::atomic<bool>* stop) const {
  if (options_.request) return options_.request(path, method, body, timeoutMs, stop);
  return accounts::RequestWithin(http_, path, method, body, options_.secret, accounts::RequestLimits{timeoutMs, stop});
}

// Returns at once, oldest command first, and nothing when none waits. The lock is not held during
// requests, so a slow backend does not delay the caller.
std::optional<ManagedCommand> ManagedServerAdapter::Impl::Poll() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (commands_.empty()) return std::nullopt;
  ManagedCommand command = std::move(commands_.front());
  commands_.pop_front();
  return command;
}

// True means the caller may go on. A match result gives false when first queued; calling again
// with the same allocation id queues nothing more and turns true once the result is written or set
// aside. For other events false means not taken, because the worker is stopping or the queue is
// full.
bool ManagedServerAdapter::Impl::Submit(const ManagedEvent& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stop_) return false;
  if (event.result) {
    const auto known = critical_.find(event.allocationId);
    if (known != critical_.end()) return known->second;
  }
  const SteadyTime now = options_.clock();
  PendingEvent item;
  item.event = event;
  item.occurredAt = managed::FormatUtc(std::chrono::system_clock::now());
  item.uptimeMs = UptimeMs(now);
  item.submittedAt = now;
  // A heartbeat neither counts toward the limit nor wakes the delivery thread; it waits for the
  // next turn or for an event that does.
  if (event.kind == "heartbeat") {
    // One heartbeat waits at most; a newer one takes the older one's place.
    for (PendingEvent& waiting : pending_) {
      if (waiting.event.kind == "heartbeat") {
        // The newer one takes over the older one's position. Sequences are given out only when
        // writing, so they still ascend.
        waiting = std::move(item);
        return true;
      }
    }
    pending_.push_back(std::move(item));
    return true;
  }
  if (pendingCount_ >= kMaxPendingEvents) {
    // The refused event leaves no trace: a result is entered in critical_ only below, so it can be
    // submitted again later.
    outboxBlocked_ = true;
    return false;
  }
  pendingCount_ += 1;
  if (event.result) critical_[event.allocationId] = false;
  pending_.push_back(std::move(item));
  // Written as soon as possible rather than at the next delivery turn, so
  // that an accepted event spends as little time as it can in memory only.
  persistSoon_ = true;
  wake_.notify_all();
  // Once taken, an event is the adapter's to persist and the game runs on;
  // only a match result holds the match until it is on disk.
  return !event.result;
}

bool ManagedServerAdapter::Impl::Healthy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !stop_ && !outboxBlocked_;
}

// Works at two paces. An event submitted between turns wakes the loop just to write it to disk; a
// turn, due rhythmMs after the last one ended, also posts files, sets outboxBlocked_ and writes
// the health file.
void ManagedServerAdapter::Impl::Run() {
  const auto rhythm = std::chrono::milliseconds(options_.rhythmMs);
  SteadyTime turnStart = options_.clock();
  // A write that failed between two turns shows in the next turn's health
  // record even when the event behind it (a heartbeat) was given up since.
  bool failedSinceTurn = false;
  for (;;) {
    bool stopping = false;
    bool turnDue = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      const SteadyTime deadline = turnStart + rhythm;
      // Wake-ups may be spurious, and the clock is the caller's, so flags and deadline are checked
      // again after every wait.
      while (!stop_ && !persistSoon_) {
        const SteadyTime now = options_.clock();
        if (now >= deadline) break;
        wake_.wait_for(lock, deadline - now);
      }
      stopping = stop_;
      turnDue = stopping || options_.clock() >= deadline;
    }
    // Runs without the lock, so that Submit and Poll do not wait for the disk.
    bool failed = PersistBacklog();
    if (!turnDue) {
      // Between turns the flag can only be raised. A successful write here does not clear it; that
      // is left to a full turn.
      if (failed) {
        failedSinceTurn = true;
        std::lock_guard<std::mutex> lock(mutex_);
        outboxBlocked_ = true;
      }
      continue;
    }
    // On stopping, queued events are still written but nothing is posted; their files are picked
    // up by ReloadOutbox at the next start.
    if (!stopping && Deliver(options_.clock() + kDeliveryBudget)) failed = true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      outboxBlocked_ = failed;
    }
    // The window opens only when nothing awaits delivery and the server is idle. It ends three
    // seconds after that status was submitted, so it closes by itself when status events stop
    // coming.
    const bool idle = !failed && fileCount_ == 0 && latestStatus_ && IsIdleHeartbeat(latestStatus_->event);
    bootWindowEnd_ = idle ? Ticks(latestStatus_->submittedAt + kBootWindow) : 0;
    try {
      WriteHealth(failed || failedSinceTurn);
      NoteWrite(WrittenFile::Health, nullptr);
    } catch (const std::exception& error) {
      NoteWrite(WrittenFile::Health, &error);
      std::lock_guard<std::mutex> lock(mutex_);
      outboxBlocked_ = true;
    }
    failedSinceTurn = false;
    if (stopping) return;
    turnStart = options_.clock();
  }
}

// An idle heartbeat may be left out when it repeats the last one written, that one is no longer in
// the outbox, and the backend has confirmed the worker alive since the last other event was
// written.
bool ManagedServerAdapter::Impl::SkipsIdleHeartbeat(const ManagedEvent& event) const {
  if (!lastPersistedHeartbeat_ || !pendingHeartbeatFile_.empty() || !IsIdleHeartbeat(event)) return false;
  const ManagedEvent& last = *lastPersistedHeartbeat_;
  const bool unchanged = last.state == event.state && last.allocationId == event.allocationId &&
                         last.matchId == event.matchId && last.playerCount == event.playerCount &&
                         last.capacity == event.capacity;
  // With 7 events written, the confirmation must be 8. Writing another raises the needed value to
  // 9, so the next heartbeat goes to disk until a newer request confirms again.
  return unchanged && aliveConfirmation_.load() == persistedCount_.load() + 1;
}

// Persists the events taken so far, oldest first. An event that cannot be
// written yet stops the pass, so none is ever written ahead of an older one.
bool ManagedServerAdapter::Impl::PersistBacklog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (PendingEvent& item : pending_) backlog_.push_back(std::move(item));
    pending_.clear();
    persistSoon_ = false;
  }
  bool failed = false;
  while (!backlog_.empty()) {
    const PendingEvent& item = backlog_.front();
    const bool heartbeat = item.event.kind == "heartbeat";
    // Recorded before the heartbeat can be skipped or fail, so the health file stays current
    // either way.
    if (IsStatusKind(item.event.kind)) latestStatus_ = item;
    if (heartbeat && SkipsIdleHeartbeat(item.event)) {
      backlog_.pop_front();
      continue;
    }
    const PersistOutcome outcome = Persist(item);
    if (outcome == PersistOutcome::NoRoom || outcome == PersistOutcome::Failed) {
      failed = true;
      // Any other event stays at the front and is tried again in the next pass.
      if (!heartbeat) break;
      backlog_.pop_front();  // a newer heartbeat follows
      continue;
    }
    // The event is on disk and leaves the backlog, yet the pass still counts as failed.
    if (outcome == PersistOutcome::PersistedSequenceStale) failed = true;
    if (heartbeat) {
      if (outcome != PersistOutcome::SetAside) lastPersistedHeartbeat_ = item.event;
    } else {
      // An event set aside is not counted, but it is confirmed all the same: it would otherwise
      // keep its place in pendingCount_, and a result would hold its match for ever.
      if (outcome != PersistOutcome::SetAside) persistedCount_ += 1;
      ConfirmPersisted(item);
    }
    // Comes last, because item refers to the front element.
    backlog_.pop_front();
  }
  return failed;
}

void ManagedServerAdapter::Impl::ConfirmPersisted(const PendingEvent& item) {
  std::lock_guard<std::mutex> lock(mutex_);
  pendingCount_ = pendingCount_ > 0 ? pendingCount_ - 1 : 0;
  if (item.event.result) critical_[item.event.allocationId] = true;
}

PersistOutcome ManagedServerAdapter::Impl::Persist(const PendingEvent& item) {
  const ManagedEvent& event = item.event;
  const bool heartbeat = event.kind == "heartbeat";
  if (heartbeat && !pendingHeartbeatFile_.empty()) {
    // Only the newest heartbeat is ever delivered.
    std::error_code error;
    const uint64_t size = fs::file_size(pendingHeartbeatFile_, error);
    if (!error && fs::remove(pendingHeartbeatFile_, error)) TakeFromCounts(fileCount_, byteCount_, size);
    // Cleared even if the removal failed; the old file then stays in the counts and is posted like
    // any other.
    pendingHeartbeatFile_.clear();
  }
  std::string eventId;
  try {
    eventId = accounts::RandomUuid();
  } catch (const std::exception&) {
    return PersistOutcome::Failed;
  }
  // lastSequence_ moves on only after the file is written, so a failed write or an event set aside
  // uses up no number.
  const uint64_t sequence = lastSequence_ + 1;
  const json envelope = managed::BuildEnvelope(event, eventId, options_.instanceId, item.occurredAt,
                                               managed::Payload(event, bootId_, options_.mode, item.uptimeMs),
                                               sequence);
  std::string text;
  try {
    // dump throws type_error on text that is not valid UTF-8.
    text = envelope.dump();
  } catch (const json::type_error&) {
    SetAsideUnwritable(envelope, eventId, event.kind);
    return PersistOutcome::SetAside;
  }
  // An event that fills the limit exactly still fits: with 1024 bytes allowed and 1000 in use, 24
  // more are written and 25 are not.
  if (fileCount_ >= options_.maxOutboxFiles || byteCount_ + text.size() > options_.maxOutboxBytes) {
    return PersistOutcome::NoRoom;
  }
  const fs::path file = outbox_ / managed::OutboxFileName(sequence, eventId);
  try {
    managed::AtomicWrite(file, text);
    NoteWrite(WrittenFile::Outbox, nullptr);
  } catch (const std::exception& error) {
    NoteWrite(WrittenFile::Outbox, &error);
    return PersistOutcome::Failed;
  }
  fileCount_ += 1;
  byteCount_ += text.size();
  lastSequence_ = sequence;
  if (heartbeat) pendingHeartbeatFile_ = file;
  try {
    managed::AtomicWrite(options_.stateDirectory / managed::kSequenceFile, std::to_string(lastSequence_));
    NoteWrite(WrittenFile::Sequence, nullptr);
  } catch (const std::exception& error) {
    NoteWrite(WrittenFile::Sequence, &error);
    // The event file is safe and its sequence counts again at the next start;
    // writing the event a second time would deliver it twice.
    return PersistOutcome::PersistedSequenceStale;
  }
  return PersistOutcome::Persisted;
}

// An event holding text that is not UTF-8 can never be written as JSON;
// retrying it would hold back every later event for ever.
void ManagedServerAdapter::Impl::SetAsideUnwritable(const json& envelope, const std::string& eventId,
                                                    const std::string& kind) {
  const fs::path folder = options_.stateDirectory / managed::kQuarantineFolder;
  const fs::path target = folder / ("unwritable-" + eventId + ".json");
  try {
    fs::create_directories(folder);
    // Invalid bytes become the Unicode replacement character, so this dump succeeds where the
    // strict one in Persist threw.
    managed::AtomicWrite(target, envelope.dump(-1, ' ', false, json::error_handler_t::replace));
    Log("[Managed] Event \"" + kind + "\" holds text that is not UTF-8; set aside as " + target.string());
  } catch (const std::exception&) {
    Log("[Managed] Event \"" + kind + "\" holds text that is not UTF-8 and could not be set aside; dropped.");
  }
}

// Posts outbox files oldest first until one is not acknowledged. Returns
// whether the turn failed.
bool ManagedServerAdapter::Impl::Deliver(SteadyTime deadline) {
  std::vector<fs::path> files;
  try {
    for (const fs::directory_entry& entry : fs::directory_iterator(outbox_)) {
      if (managed::IsOutboxFile(entry.path())) files.push_back(entry.path());
    }
  } catch (const std::exception&) {
    return true;
  }
  // Names begin with the zero-padded sequence, so this is the order in which events were numbered.
  // The resize below keeps the oldest 32.
  std::sort(files.begin(), files.end());
  if (files.size() > kMaxDeliveriesPerTurn) files.resize(kMaxDeliveriesPerTurn);
  const std::string path = kInstancePaths + options_.instanceId + "/events";
  bool failed = false;
  // The list is a snapshot: files that PersistBacklog adds during the loop wait for the next turn.
  for (const fs::path& file : files) {
    const SteadyTime now = options_.clock();
    if (now >= deadline) break;
    std::error_code error;
    if (!fs::exists(file, error)) continue;  // a newer heartbeat replaced it meanwhile
    std::string text;
    try {
      text = managed::ReadWholeFile(file);
    } catch (const std::exception&) {
      return true;
    }
    const json envelope = json::parse(text, nullptr, false);
    if (!envelope.is_object() || !envelope.contains("eventId") || !envelope["eventId"].is_string()) {
      // Set aside, not retried: a damaged file would hold back every event behind it for good.
      try {
        const fs::path moved = managed::QuarantineFile(options_.stateDirectory, file);
        // Runs only after the move succeeded, so the counts keep matching the files that are
        // really in the outbox.
        TakeFromCounts(fileCount_, byteCount_, text.size());
        if (file == pendingHeartbeatFile_) pendingHeartbeatFile_.clear();
        Log("[Managed] Outbox file unreadable; set aside as " + moved.string());
        continue;
      } catch (const std::exception&) {
        return true;
      }
    }
    const auto remainingMs = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // Each post gets what is left of the turn's time, up to 5000 ms. When less than one
    // millisecond remains, the cast gives 0 and the clamp makes it 1.
    const int limitMs = static_cast<int>(std::clamp<int64_t>(remainingMs, 1, kEventPostLimitMs));
    // No stop flag is passed, so a stop waits for a running post to finish or time out.
    const accounts::HttpResponse response = Send(path, "POST", envelope.dump(), limitMs, nullptr);
    // An event the backend refuses as such would be refused at every turn, holding back all the later ones.
    if (response.status == 400 && RefusedAsInvalid(response.body)) {
      try {
        const fs::path moved = managed::QuarantineFile(options_.stateDirectory, file);
        TakeFromCounts(fileCount_, byteCount_, text.size());
        if (file == pendingHeartbeatFile_) pendingHeartbeatFile_.clear();
        const auto kind = envelope.find("kind");
        Log("[Managed] Event \"" + (kind != envelope.end() && kind->is_string() ? kind->get<std::string>() : "") +
            "\" refused by the backend as invalid; set aside as " + moved.string());
        continue;
      } catch (const std::exception&) {
        return true;
      }
    }
    // An unreachable or failing backend ends the turn without marking it failed. The file stays
    // and is posted again next turn, and no later event overtakes it.
    if (response.status != 200) break;
    const json answer = json::parse(response.body, nullptr, false);
    // Status 200 alone is not enough: the file is removed only when the answer repeats this
    // event's id.
    if (!answer.is_object() || !answer.contains("eventId") || answer["eventId"] != envelope["eventId"]) break;
    if (fs::remove(file, error)) TakeFromCounts(fileCount_, byteCount_, text.size());
    // An empty path also allows SkipsIdleHeartbeat to leave out the next unchanged heartbeat.
    if (file == pendingHeartbeatFile_) pendingHeartbeatFile_.clear();
    // Events submitted while the backend is slow are made durable between posts.
    if (PersistBacklog()) failed = true;
  }
  return failed;
}

void ManagedServerAdapter::Impl::NoteWrite(WrittenFile file, const std::exception* failure) {
  bool& failing = writeFailing_[static_cast<size_t>(file)];
  // For a file whose writes fail, fail, succeed and fail, two lines are logged: one for the first
  // failure and one for the last.
  if (failure != nullptr && !failing) Log(std::string("[Managed] ") + failure->what());
  failing = failure != nullptr;
}

void ManagedServerAdapter::Impl::WriteHealth(bool failed) {
  // There is nothing to report before the first "heartbeat" or "ready" event, so no file is
  // written until then.
  if (!latestStatus_) return;
  const PendingEvent& status = *latestStatus_;
  json health = managed::Payload(status.event, bootId_, options_.mode, status.uptimeMs);
  health["instanceId"] = options_.instanceId;
  health["updatedAt"] = status.occurredAt;
  health["allocationId"] = status.event.allocationId.empty() ? json(nullptr) : json(status.event.allocationId);
  health["outboxBlocked"] = failed;
  health["outboxFiles"] = fileCount_;
  health["outboxBytes"] = byteCount_;
  health["mapFileRevision"] = status.event.mapFileRevision;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!publishedMap_.empty()) {
      health["publishedMapSha256"] = publishedMap_;
      // Measured when the file is written, so the age grows for as long as no answer names a map.
      health["publishedMapAgeMs"] = static_cast<int64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(options_.clock() - publishedMapAt_).count());
    }
  }
  // Must follow the call to Payload, which has put the server's own state under this key.
  if (failed) health["state"] = "Unhealthy";
  // A report, not an event: text that is not UTF-8 is replaced rather than
  // leaving the file stale.
  managed::AtomicWrite(options_.stateDirectory / managed::kHealthFile,
                       health.dump(-1, ' ', false, json::error_handler_t::replace));
}

void ManagedServerAdapter::Impl::Ask() {
  managed::LongPollState state =
      managed::MakeLongPollState(options_.longPollSeconds, options_.retrySeconds, options_.instanceId);
  const auto rhythm = std::chrono::milliseconds(options_.rhythmMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
    }
    const SteadyTime now = options_.clock();
    // Read before the request is sent: an event written while it runs is not covered by the
    // answer. If 7 is read here and an eighth event is written meanwhile, the confirmation is 8
    // but 9 is needed, so it does not count.
    const uint64_t persisted = persistedCount_.load();
    const int wait = managed::ChooseAssignmentWait(state, now);
    const int64_t windowEnd = bootWindowEnd_.load();
    const bool withBoot = windowEnd != 0 && Ticks(now) < windowEnd;
    FetchResult result;
    try {
      result = Fetch(wait, withBoot);
    } catch (const std::exception&) {
      // An invalid command batch or any other exception counts as a failed request, so the thread
      // lives on and the wait is adjusted.
      result = FetchResult{};
    }
    aliveConfirmation_ = (result.status == 200 && result.alive) ? persisted + 1 : 0;
    managed::ApplyAssignmentOutcome(state, now, wait, result.status, result.hold);
    std::unique_lock<std::mutex> lock(mutex_);
    // The pause runs from the start of the request. With a rhythm of 500 ms, a plain poll answered
    // in 20 ms waits about 480 more, while a long poll held for seconds is followed by the next
    // one at once.
    while (!stop_) {
      const SteadyTime current = options_.clock();
      if (current >= now + rhythm) break;
      wake_.wait_for(lock, now + rhythm - current);
    }
  }
}

FetchResult ManagedServerAdapter::Impl::Fetch(int waitSeconds, bool withBoot) {
  std::string path = kInstancePaths + options_.instanceId + "/assignment";
  if (waitSeconds > 0) {
    path += "?wait=" + std::to_string(waitSeconds);
    // The boot id goes only with a long poll; ParseAssignmentReply likewise ignores "alive" when
    // the wait is 0.
    if (withBoot) path += "&boot=" + bootId_ + "&up=" + std::to_string(UptimeMs(options_.clock()));
  }
  // Leaves five seconds beyond the hold that was asked for: a wait of 25 gives 30000 ms, a plain
  // poll 5000.
  const int limitMs = waitSeconds * 1000 + 5000;
  const accounts::HttpResponse response = Send(path, "GET", "", limitMs, waitSeconds > 0 ? &requestStop_ : nullptr);
  if (response.status != 200) return FetchResult{response.status, false, -1};
  std::optional<managed::AssignmentReply> reply = managed::ParseAssignmentReply(response.body, waitSeconds, withBoot);
  // A 200 without a usable body is reported as status 0, so a long poll with such an answer counts
  // as failed.
  if (!reply) return FetchResult{};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (ManagedCommand& command : reply->commands) {
      // Commands beyond 64 waiting ones are left out and not kept elsewhere.
      if (commands_.size() >= kMaxQueuedCommands) break;
      // Only commands still waiting are compared. One that Poll has already handed out is queued
      // again if the backend repeats it.
      const bool waiting = std::any_of(commands_.begin(), commands_.end(), [&](const ManagedCommand& queued) {
        return queued.commandId == command.commandId;
      });
      if (!waiting) commands_.push_back(std::move(command));
    }
    // An answer without a valid hash keeps the earlier map and its time.
    if (!reply->map.empty()) {
      publishedMap_ = reply->map;
      publishedMapAt_ = options_.clock();
    }
  }
  return FetchResult{200, reply->alive, reply->hold};
}

ManagedServerAdapter::ManagedServerAdapter(ManagedAdapterOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

// Defaulted here because destroying a unique_ptr needs the complete Impl type.
ManagedServerAdapter::~ManagedServerAdapter() = default;

std::optional<ManagedCommand> ManagedServerAdapter::Poll() {
  return impl_->Poll();
}

bool ManagedServerAdapter::Submit(const ManagedEvent& event) {
  return impl_->Submit(event);
}

bool ManagedServerAdapter::Healthy() const {
  return impl_->Healthy();
}

}  // namespace infra::adapters
