#pragma once

// Which connections the HTTP server holds, and which one goes when a new one
// needs its place. The connections held at once are capped below the
// descriptors the process may open; one past the cap waits in a first-in,
// first-out queue, unread, for a place to free, and meanwhile a held
// connection is asked to make room for it: the place that one frees is that
// waiter's, the others are let in in order. What a connection is doing
// decides whether it may go, and in what order:
//
// - a connection never goes for a newcomer while its request brings bytes
//   (some within the last `stall`), while its whole request is in hand, or
//   while its answer is taken at the floor or faster;
// - the others go in this order: the silent, the longest silent first
//   (those that sent nothing since they were opened, requests whose bytes
//   stopped coming a `stall` ago, the rest of a refused body dropped); then
//   the kept-alive ones idle between requests; then answers taken too
//   slowly;
// - among connections as long silent (within `equalWithin`), the one of the
//   address group holding the most goes first, and among groups holding as
//   many, of the network holding the most;
// - the silent go for any newcomer, whatever their groups hold: a wide churn
//   holds one connection an address, and a player with a page open beside
//   its sign-in closes one of them all the same; but one let in within the
//   last `opening` goes only as one that is no silent one would, and for no
//   file or descriptor past the cap, as its request is most often on its way;
// - past the silent, a newcomer closes none of a group holding fewer
//   connections than its own will: a few addresses that open connections by
//   the thousand close no player's page, and wait; nor a kept-alive one
//   while a request is still coming, which may stall and go first.
//
// The queue holds a few waiters, and two of an address group at most. Once
// it is full, a newcomer of a network waiting less than the one waiting the
// most takes the place of that network's newest waiter: the addresses of
// one network, however many, cannot keep every other network out.
//
// What the heads and small bodies of incomplete requests hold is bounded
// apart: past the bound, such connections of the address group holding the
// most are asked to go until what is left fits.
//
// Each connection let in is handed a ticket, and speaks to admission through
// it alone. The clock is passed in, so that silence does not depend on the
// caller's timing. All of it may be used from any thread; what it asks of
// connections (to go, to come in) runs outside its lock.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace services {

class Admission {
 public:
  using Clock = std::chrono::steady_clock;

  struct Limits {
    std::size_t connections = 0;  // held at once; 0: no cap and no queue
    std::size_t perAddress = 0;   // held by one address group; 0: none
    std::size_t memory = 0;       // bytes of incomplete requests; 0: no bound
    std::size_t waiting = 32;     // in the queue at once
    std::size_t waitingPerAddress = 2;
    Clock::duration stall = std::chrono::seconds(1);
    Clock::duration equalWithin = std::chrono::milliseconds(100);
    // A connection let in so lately that its client's first bytes may be
    // on their way: it goes for a newcomer only as one that is no silent
    // one would, and for nothing else.
    Clock::duration opening = std::chrono::milliseconds(2);
  };

  // What a connection is doing, as making room weighs it.
  enum class Doing {
    Fresh,     // sent nothing since it was opened: may go first
    Dropping,  // reads and drops the rest of a refused body: as Fresh
    Kept,      // kept alive between requests: may go next
    Coming,    // a head or a small body coming: may go as the silent once silent a `stall`
    Busy,      // its whole request in hand, or its answer taken fast enough: never
    Slow,      // a piece of its answer not taken for a second: may go last
  };

  // How a new connection came: Ended when its client stopped sending before
  // it was let in; such a one takes only a free place and closes none.
  enum class Arrival { Open, Ended };

  class Ticket;
  struct Holder;

  // A waiter's place has come: runs outside the lock, on the thread that
  // freed the place. With no ticket, the waiter is turned away: a newcomer
  // of a network waiting less took its place in the queue.
  using Admit = std::function<void(std::unique_ptr<Ticket>)>;

  struct Entry {
    std::unique_ptr<Ticket> ticket;  // let in now
    std::uint64_t waiting = 0;       // else in the queue under this number; 0 with no ticket: refused
  };

  struct Counts {
    std::size_t places = 0;       // places taken under the cap (a file held open takes one more)
    std::size_t connections = 0;  // tickets not yet given back
    std::size_t waiting = 0;      // in the queue
    std::size_t leaving = 0;      // asked to go and not yet looked
    std::size_t holders = 0;      // address groups and networks known
    std::size_t charged = 0;      // bytes of incomplete requests
  };

  // `shrunk` runs once many connections, or many bytes of incomplete
  // requests, are gone since the most there were: the moment to hand memory
  // back to the system.
  explicit Admission(Limits limits, std::function<Clock::time_point()> clock = Clock::now,
                     std::function<void()> shrunk = nullptr);
  ~Admission();
  Admission(const Admission&) = delete;
  Admission& operator=(const Admission&) = delete;

  bool capped() const { return limits_.connections != 0; }
  bool budgeted() const { return limits_.memory != 0; }

  // A new connection from `address`: let in, queued (`admit` runs once its
  // place comes), or refused (past its address's share, or no room to wait).
  // Past a full queue, the newest waiter of the network waiting the most
  // gives its place up, when that network waits for more than the
  // newcomer's will (and within the newcomer's own network, the same of its
  // address groups): its `admit` runs with no ticket.
  // `stopped`, when given, tells whether its client has stopped sending
  // since: asked before the waiter asks a connection to go, under the lock.
  Entry Enter(const std::string& address, Arrival arrival, Admit admit, std::function<bool()> stopped = nullptr);
  // A waiter whose client went, or whose wait is over, leaves the queue:
  // false when it was let in meanwhile (its `admit` runs or has run).
  bool Abandon(std::uint64_t waiting);
  // A waiter whose client stopped sending while it waited asks none to go
  // from now on, as one that came so.
  void Ended(std::uint64_t waiting);
  // Waiters with none asked to go for them look again: a request's bytes
  // stop coming without a word, so time alone makes one that may go.
  void Retry();
  // Out of descriptors: asks one connection to go, if any may; false if none.
  bool MakeRoom();

  Counts counts() const;

 private:
  friend class Ticket;
  struct Waiter;
  // What is asked of connections under the lock, done once it is let go.
  struct Work {
    std::vector<std::function<void()>> calls;
    std::vector<std::pair<Admit, std::unique_ptr<Ticket>>> admits;
  };
  using Rank = std::array<std::uint64_t, 7>;
  enum Purpose { kRoom, kMemory, kPurposes };

  Holder* EnterHolder(const std::string& address);
  void Prune(Holder* node);
  static std::size_t FirstList(const Holder& leaf);
  Rank RankOf(const Holder& node, std::size_t purpose) const;
  void Refresh(Holder* leaf);
  Holder* Most(std::size_t purpose);
  void Place(Ticket& ticket);
  void Unplace(Ticket& ticket);
  void Restall(Clock::time_point now);
  bool Choose(std::size_t atLeast, Waiter* forNewcomer, Work& work);
  void TellToGo(Ticket& ticket, bool forMemory, Work& work, std::uint64_t forWaiter);
  void LetIn(std::list<Waiter>::iterator at, Work& work);
  void CountWaiter(Holder* leaf, bool in);
  std::list<Waiter>::iterator GivenUp(Holder* leaf);
  void Kept(Ticket& ticket, Work& work);
  void Ask(Work& work);
  void Serve(Work& work);
  void Let(Ticket& ticket, Holder* leaf);
  void FreePlace(Ticket& ticket, Work& work);
  void SetCharge(Ticket& ticket, std::size_t bytes, Work& work);
  std::uint64_t Stamp(Clock::time_point at) const;
  static void Run(Work& work);

  const Limits limits_;
  const std::function<Clock::time_point()> clock_;
  const std::function<void()> shrunk_;
  const Clock::time_point epoch_;
  mutable std::mutex mutex_;
  std::unique_ptr<Holder> root_;
  std::size_t holders_ = 0;
  std::size_t places_ = 0;
  std::size_t tickets_ = 0;
  std::size_t leaving_ = 0;
  std::size_t charged_ = 0;
  std::size_t peakTickets_ = 0;  // the most since memory was last handed back
  std::size_t peakCharged_ = 0;
  std::list<Ticket*> coming_;  // requests bringing bytes, the longest silent first
  std::list<Waiter> queue_;
  std::unordered_map<std::uint64_t, std::list<Waiter>::iterator> waiters_;
  std::uint64_t nextWaiter_ = 0;
};

// A connection's standing with admission, from when it is let in until it
// is destroyed (which gives its address's count back).
class Admission::Ticket {
 public:
  ~Ticket();
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;

  // How the connection is asked to go: it looks with Looked, on its own
  // thread, outside admission's lock. Set before its first Now.
  void OnGo(std::function<void()> go);
  // What the connection is doing from now on; Coming again is more bytes
  // heard. `charge`: the bytes its incomplete request holds, when known.
  void Now(Doing doing);
  void Now(Doing doing, std::size_t charge);
  // Asked to go: true when it still may, and is to close now (its place is
  // free from then on); false when it took a request in hand meanwhile.
  bool Looked();
  // Its socket is closed: its place is free.
  void Closed();
  // An answer from a file holds a descriptor as long as it is written: it
  // takes a place beside the connection's, and asks another to make room
  // when past the cap.
  void HoldFile();
  void LetFileGo();
  bool capped() const { return admission_.capped(); }

 private:
  friend class Admission;
  explicit Ticket(Admission& admission) : admission_(admission) {}
  void Move(Doing doing, Work& work);

  Admission& admission_;
  Holder* leaf_ = nullptr;
  Doing doing_ = Doing::Busy;
  bool placed_ = false;  // in one of its leaf's lists, or in `coming_`
  bool stalled_ = false; // Coming, and moved to its leaf's list of the silent
  std::list<std::pair<std::uint64_t, Ticket*>>::iterator place_;
  std::list<Ticket*>::iterator comingPlace_;
  std::uint64_t heard_ = 0;  // a Coming one's last bytes
  std::size_t charge_ = 0;
  std::list<std::pair<std::uint64_t, Ticket*>>::iterator chargedPlace_;
  bool counted_ = false;  // takes a place
  bool file_ = false;     // and one more for a file
  bool leaving_ = false;  // asked to go, not looked yet
  bool forMemory_ = false;  // asked to give back its request's bytes
  std::uint64_t forWaiter_ = 0;  // asked to go for this waiter, whose place it frees
  std::function<void()> go_;
};

}  // namespace services
