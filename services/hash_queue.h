#pragma once

// Password hashes run in a few helper processes, each fed by a thread of its
// own, so a request waiting for one holds no worker: it waits as a held
// answer until its hash has run. In a process of their own, the hashes' large
// memory comes and goes without making the workers' page faults wait. The
// hashes waiting are bounded; they are served by the standing of who asked,
// in order of arrival within one standing, and one address group holds only a
// few places, so a flood of guesses is refused at once instead of queueing
// ahead of a player.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace services {

// Served in this order.
enum class Standing {
  Known,      // a place the account signed in from before
  Clean,      // a login that finds an account, from an address that has not failed lately
  Failed,     // a login that finds an account, from an address that has
  SignUp,     // a new account's password
  NoAccount,  // a login that finds no account
  Slowed,     // a guess at an account past its failure limit, from a place it does not know
};
inline constexpr int kStandings = 6;

// What a hash is asked to do: check a password against its stored hash, or
// hash a new one at a cost ("OPS,BYTES").
struct HashJob {
  enum class Kind : char { Verify = 'V', Hash = 'H' };
  Kind kind = Kind::Verify;
  std::string password;
  std::string text;  // the stored hash, or the cost
};

// One hash asked for: waiting, then done, or refused (no room, pushed out by
// a better standing, cancelled or stopped) without having run, or lost: its
// helper ended before it answered, on a new helper too, so it tells nothing
// of the password.
class HashTicket {
 public:
  enum class State { Waiting, Running, Done, Refused, Lost };
  State state() const { return state_.load(); }
  // Once done: "1" for a password that matched (empty otherwise), or the new
  // hash (empty when it could not be made).
  const std::string& result() const { return result_; }

 private:
  friend class HashQueue;
  std::atomic<State> state_{State::Waiting};
  Standing standing_ = Standing::NoAccount;
  std::string group_;
  HashJob job_;
  std::string result_;
  std::function<void()> wake_;
};

// The helper process's loop ("zelmoran_services --hash-helper"): jobs read
// from standard input, answers written to standard output, until it closes.
int RunHashHelper();
inline constexpr char kHashHelperVerb[] = "--hash-helper";

struct HashQueueSettings {
  int slots = 4;                 // hashes run at once, each in a helper process of its own
  std::size_t waiting = 32;      // hashes waiting at most
  // Past half the queue, the most one address group may hold waiting.
  std::size_t waitingPerGroup = 4;
  // Tests only: a file holding how many hashes may have started in all;
  // none starts past it until it holds more. Empty: no such bound.
  std::string budgetFile;
};

class HashQueue {
 public:
  explicit HashQueue(HashQueueSettings settings);
  ~HashQueue();
  HashQueue(const HashQueue&) = delete;
  HashQueue& operator=(const HashQueue&) = delete;

  // Queues `job` for a hash thread; `wake` is called (from any thread) once
  // the ticket is done or refused after having waited. Null when there is no
  // room for it at once: the queue is full of hashes of a standing as good,
  // or its group holds its share.
  std::shared_ptr<HashTicket> Submit(Standing standing, const std::string& group, HashJob job,
                                     std::function<void()> wake);
  // Whether Submit would find room now, so that a request refused anyway
  // writes nothing on its way to it.
  bool HasRoom(Standing standing, const std::string& group);
  // Takes a ticket that has not started out of the queue, refused; false
  // when it was not waiting there.
  bool Cancel(const std::shared_ptr<HashTicket>& ticket);

 private:
  void Serve();
  bool MayStart();
  // Under the lock: the standing whose newest ticket makes room for one of
  // `standing`, kStandings when there is room without, -1 when there is none.
  int Room(Standing standing, const std::string& group) const;
  void Leave(const HashTicket& ticket);

  const HashQueueSettings settings_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::shared_ptr<HashTicket>> waiting_[kStandings];
  std::size_t count_ = 0;
  std::map<std::string, std::size_t> perGroup_;
  std::int64_t started_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace services
