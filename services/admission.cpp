#include "services/admission.h"

#include <algorithm>
#include <limits>

#include "services/address_group.h"

namespace services {

namespace {

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
// The places of a rank: what may go (the lower the list the sooner), how
// long silent as `equalWithin` counts it, the group's connections and each
// wider network's, and how long silent exactly. Compared as written, the
// most first.
constexpr std::size_t kKind = 0;
constexpr std::size_t kSilence = 1;
constexpr std::size_t kCounts = 2;
constexpr std::size_t kLevels = 4;
constexpr std::size_t kSince = kCounts + kLevels;
// A leaf's lists of connections that may go for a newcomer, each the
// longest silent first. The silent are in two, as the fresh ones join theirs
// when they come and stalled requests theirs a `stall` after their last
// byte; the longer silent of the two fronts goes first, then the kept-alive,
// then the slow answers.
constexpr std::size_t kSilentList = 0;
constexpr std::size_t kStalledList = 1;
constexpr std::size_t kKeptList = 2;
constexpr std::size_t kSlowList = 3;
constexpr std::size_t kLists = 4;
// Memory is handed back once this many connections, or bytes of incomplete
// requests, are gone since the most there were.
constexpr std::size_t kShrinkConnections = 1024;
constexpr std::size_t kShrinkBytes = 16 * 1024 * 1024;

}  // namespace

// The connections of one address group or of one network it lies in, in a
// tree widest first: an IPv4 address under its /24, an IPv6 /64 under its
// /56 under its /48. It lives while it holds a connection or a waiter, so
// what it costs is bounded by them, however many addresses a network has.
struct Admission::Holder {
  using Spots = std::list<std::pair<std::uint64_t, Ticket*>>;  // each with when it was put there
  Holder* parent = nullptr;
  std::string key;  // in the parent's `below`
  bool leaf = false;
  std::size_t level = 0;    // 0 for an address group, then 1 for its narrowest network
  std::size_t held = 0;     // connections under it
  std::size_t waiting = 0;  // new connections in the queue under it
  std::map<std::string, std::unique_ptr<Holder>> below;
  // Where it stands in its parent's `ranked`; all zero while it has none to choose.
  std::array<Rank, kPurposes> rank{};
  // The holders below with one to choose, the most first.
  std::array<std::set<std::pair<Rank, Holder*>, std::greater<>>, kPurposes> ranked;
  std::array<Spots, kLists> lists;  // leaves: those that may go for a newcomer
  Spots charged;                    // leaves: those holding an incomplete request's bytes
};

struct Admission::Waiter {
  std::uint64_t id = 0;
  Holder* leaf = nullptr;
  bool mayAsk = true;  // Ended: takes a free place only
  bool asked = false;  // a connection asked to go for it has not looked yet
  Admit admit;
  std::function<bool()> stopped;
};

Admission::Admission(Limits limits, std::function<Clock::time_point()> clock, std::function<void()> shrunk)
    : limits_(limits),
      clock_(std::move(clock)),
      shrunk_(std::move(shrunk)),
      epoch_(clock_() - std::chrono::hours(1)),
      root_(std::make_unique<Holder>()) {}

Admission::~Admission() = default;

std::uint64_t Admission::Stamp(Clock::time_point at) const {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(at - epoch_).count());
}

void Admission::Run(Work& work) {
  for (std::function<void()>& call : work.calls) call();
  for (auto& [admit, ticket] : work.admits) admit(std::move(ticket));
}

Admission::Holder* Admission::EnterHolder(const std::string& address) {
  std::vector<std::string> path;
  for (const AddressNetwork& network : AddressNetworks(address)) path.insert(path.begin(), network.text);
  path.push_back(AddressGroup(address));
  // A rank has a place for so many levels: the widest networks go first.
  if (path.size() > kLevels) path.erase(path.begin(), path.end() - kLevels);
  Holder* node = root_.get();
  for (std::size_t i = 0; i < path.size(); ++i) {
    std::unique_ptr<Holder>& next = node->below[path[i]];
    if (!next) {
      next = std::make_unique<Holder>();
      next->parent = node;
      next->key = path[i];
      next->level = path.size() - 1 - i;
      ++holders_;
    }
    node = next.get();
  }
  node->leaf = true;
  return node;
}

void Admission::Prune(Holder* node) {
  while (node != root_.get() && node->held == 0 && node->waiting == 0 && node->below.empty()) {
    Holder* parent = node->parent;
    for (std::size_t purpose = 0; purpose < kPurposes; ++purpose) {
      if (node->rank[purpose][kSince] != 0) parent->ranked[purpose].erase({node->rank[purpose], node});
    }
    parent->below.erase(node->key);
    --holders_;
    node = parent;
  }
}

// Of a leaf's lists, the one whose front goes first, or kLists for none.
std::size_t Admission::FirstList(const Holder& leaf) {
  const auto& lists = leaf.lists;
  if (!lists[kSilentList].empty() || !lists[kStalledList].empty()) {
    if (lists[kStalledList].empty()) return kSilentList;
    if (lists[kSilentList].empty()) return kStalledList;
    return lists[kStalledList].front().first < lists[kSilentList].front().first ? kStalledList : kSilentList;
  }
  for (std::size_t list = kKeptList; list < kLists; ++list) {
    if (!lists[list].empty()) return list;
  }
  return kLists;
}

Admission::Rank Admission::RankOf(const Holder& node, std::size_t purpose) const {
  if (node.leaf) {
    Rank rank{};
    const Holder::Spots* first = nullptr;
    if (purpose == kMemory) {
      if (!node.charged.empty()) first = &node.charged;
    } else {
      const std::size_t list = FirstList(node);
      if (list != kLists) {
        first = &node.lists[list];
        rank[kKind] = kLists - std::max(list, kStalledList);
      }
    }
    if (first == nullptr) return {};
    const std::uint64_t since = first->front().first;
    if (purpose == kRoom) {
      const auto within = static_cast<std::uint64_t>(
          std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(limits_.equalWithin).count()));
      rank[kSilence] = kMost - since / within;
    }
    rank[kCounts] = node.held;
    // Never zero: a rank with one to choose is told from none by it.
    rank[kSince] = kMost - since;
    return rank;
  }
  if (node.ranked[purpose].empty()) return {};
  Rank rank = node.ranked[purpose].begin()->first;
  rank[kCounts + node.level] = node.held;
  return rank;
}

void Admission::Refresh(Holder* leaf) {
  for (Holder* node = leaf; node->parent != nullptr; node = node->parent) {
    for (std::size_t purpose = 0; purpose < kPurposes; ++purpose) {
      const Rank rank = RankOf(*node, purpose);
      if (rank == node->rank[purpose]) continue;
      auto& ranked = node->parent->ranked[purpose];
      if (node->rank[purpose][kSince] != 0) ranked.erase({node->rank[purpose], node});
      node->rank[purpose] = rank;
      if (rank[kSince] != 0) ranked.insert({rank, node});
    }
  }
}

Admission::Holder* Admission::Most(std::size_t purpose) {
  Holder* node = root_.get();
  while (!node->leaf) {
    if (node->ranked[purpose].empty()) return nullptr;
    node = node->ranked[purpose].begin()->second;
  }
  return node;
}

// The list of its leaf a ticket is in, or kLists for none (Busy, or a
// request still bringing bytes, which waits in `coming_`).
static std::size_t ListOf(Admission::Doing doing, bool stalled) {
  switch (doing) {
    case Admission::Doing::Fresh:
    case Admission::Doing::Dropping: return kSilentList;
    case Admission::Doing::Kept: return kKeptList;
    case Admission::Doing::Coming: return stalled ? kStalledList : kLists;
    case Admission::Doing::Slow: return kSlowList;
    case Admission::Doing::Busy: return kLists;
  }
  return kLists;
}

void Admission::Place(Ticket& ticket) {
  if (ticket.placed_ || ticket.leaf_ == nullptr || !capped()) return;
  const std::uint64_t now = Stamp(clock_());
  ticket.stalled_ = false;
  if (ticket.doing_ == Doing::Busy) return;
  ticket.placed_ = true;
  if (ticket.doing_ == Doing::Coming) {
    ticket.heard_ = now;
    ticket.comingPlace_ = coming_.insert(coming_.end(), &ticket);
    return;
  }
  auto& list = ticket.leaf_->lists[ListOf(ticket.doing_, false)];
  ticket.place_ = list.insert(list.end(), {now, &ticket});
  Refresh(ticket.leaf_);
}

void Admission::Unplace(Ticket& ticket) {
  if (!ticket.placed_) return;
  ticket.placed_ = false;
  const std::size_t list = ListOf(ticket.doing_, ticket.stalled_);
  if (list == kLists) {
    coming_.erase(ticket.comingPlace_);
    return;
  }
  ticket.leaf_->lists[list].erase(ticket.place_);
  Refresh(ticket.leaf_);
}

// Requests whose bytes stopped coming a `stall` ago join the silent ones
// that may go, from their last byte, in the order their bytes stopped.
void Admission::Restall(Clock::time_point now) {
  const std::uint64_t stall = Stamp(epoch_ + limits_.stall);
  const std::uint64_t at = Stamp(now);
  while (!coming_.empty() && coming_.front()->heard_ + stall <= at) {
    Ticket& ticket = *coming_.front();
    coming_.pop_front();
    ticket.stalled_ = true;
    auto& list = ticket.leaf_->lists[kStalledList];
    ticket.place_ = list.insert(list.end(), {ticket.heard_, &ticket});
    Refresh(ticket.leaf_);
  }
}

void Admission::TellToGo(Ticket& ticket, bool forMemory, Work& work, std::uint64_t forWaiter) {
  Unplace(ticket);
  ticket.forWaiter_ = forWaiter;
  SetCharge(ticket, 0, work);
  if (!ticket.leaving_) {
    ticket.leaving_ = true;
    ++leaving_;
  }
  ticket.forMemory_ = forMemory;
  if (ticket.go_) work.calls.push_back(ticket.go_);
}

bool Admission::Choose(std::size_t atLeast, Waiter* forNewcomer, Work& work) {
  const Clock::time_point now = clock_();
  Restall(now);
  Holder* most = Most(kRoom);
  if (most == nullptr) return false;
  const std::size_t list = FirstList(*most);
  if (list == kLists) return false;
  // A connection opened a moment ago that has sent nothing is most often a
  // request on its way: it goes for no file and no descriptor past the cap,
  // and for a newcomer only as a connection that is no silent one would. A
  // wide churn's newcomer, of an address holding none, still closes the
  // churn's newest; slow readers' newcomers close no player's.
  const auto& [since, first] = most->lists[list].front();
  if (list == kSilentList && first->doing_ == Doing::Fresh && Stamp(now) < since + Stamp(epoch_ + limits_.opening) &&
      (forNewcomer == nullptr || most->held < atLeast)) {
    return false;
  }
  // The silent go for anyone, the longest silent first, whatever their
  // group holds: a wide churn holds one connection an address, and a player
  // holding a page beside its sign-in must still close one of them. Past
  // the silent, a newcomer closes none of a group holding fewer than its
  // own will, so a crowd of a few addresses closes no player's page.
  const bool silent = list == kSilentList || list == kStalledList;
  if (!silent && most->held < atLeast) return false;
  // A kept-alive page does not go while a request is still coming: should it
  // stall, it is silent and goes first, and a newcomer waits that while; so
  // requests from a few addresses, which may close none of their own, close
  // no player's page either.
  if (list == kKeptList && forNewcomer && !coming_.empty()) return false;
  TellToGo(*most->lists[list].front().second, false, work, forNewcomer != nullptr ? forNewcomer->id : 0);
  if (forNewcomer != nullptr) forNewcomer->asked = true;
  return true;
}

// Each waiter that may close a connection has one asked to go for it; the
// place that one frees is the waiter's.
void Admission::Ask(Work& work) {
  for (Waiter& waiter : queue_) {
    if (!waiter.mayAsk || waiter.asked) continue;
    if (waiter.stopped && waiter.stopped()) {
      waiter.mayAsk = false;
      continue;
    }
    Choose(waiter.leaf->held + 1, &waiter, work);
  }
}

void Admission::Let(Ticket& ticket, Holder* leaf) {
  ticket.leaf_ = leaf;
  for (Holder* node = leaf; node != nullptr; node = node->parent) ++node->held;
  peakTickets_ = std::max(peakTickets_, ++tickets_);
  if (capped()) {
    ticket.counted_ = true;
    ++places_;
  }
  Refresh(leaf);
}

void Admission::LetIn(std::list<Waiter>::iterator at, Work& work) {
  Waiter waiter = std::move(*at);
  queue_.erase(at);
  waiters_.erase(waiter.id);
  CountWaiter(waiter.leaf, false);
  std::unique_ptr<Ticket> ticket(new Ticket(*this));
  Let(*ticket, waiter.leaf);
  work.admits.emplace_back(std::move(waiter.admit), std::move(ticket));
}

void Admission::CountWaiter(Holder* leaf, bool in) {
  for (Holder* node = leaf; node != nullptr; node = node->parent) in ? ++node->waiting : --node->waiting;
}

// Of a full queue, the waiter that gives its place up to a newcomer from
// `leaf`: the newest of the widest network holding the most waiters, when
// it holds more than the newcomer's will; where the newcomer's own network
// holds as many as any, the same within it, down to the address groups.
// None when every one holds as few as the newcomer's would: a few networks
// of many addresses cannot take every place from the others.
std::list<Admission::Waiter>::iterator Admission::GivenUp(Holder* leaf) {
  const auto pathOf = [this](Holder* node) {
    std::vector<Holder*> path;
    for (; node != root_.get(); node = node->parent) path.insert(path.begin(), node);
    return path;
  };
  const std::vector<Holder*> own = pathOf(leaf);
  for (std::size_t depth = 0; depth < own.size(); ++depth) {
    Holder* most = nullptr;
    for (const Waiter& waiter : queue_) {
      const std::vector<Holder*> path = pathOf(waiter.leaf);
      if (depth >= path.size() || (depth > 0 && path[depth - 1] != own[depth - 1]) || path[depth] == own[depth]) {
        continue;
      }
      if (most == nullptr || path[depth]->waiting > most->waiting) most = path[depth];
    }
    if (most == nullptr || own[depth]->waiting >= most->waiting) continue;
    if (most->waiting <= own[depth]->waiting + 1) break;
    for (auto at = queue_.end(); at != queue_.begin();) {
      --at;
      for (Holder* node = at->leaf; node != nullptr; node = node->parent) {
        if (node == most) return at;
      }
    }
  }
  return queue_.end();
}

// Places freed go to the waiters in the order they came.
void Admission::Serve(Work& work) {
  while (!queue_.empty() && places_ < limits_.connections) LetIn(queue_.begin(), work);
}

// A place made for a waiter is its own, ahead of the others, which made
// none; the rest go in order. Past the cap (files held open take places
// beside their connections), what one frees may not make a place: the
// waiter asks another to go.
void Admission::FreePlace(Ticket& ticket, Work& work) {
  if (ticket.counted_) --places_;
  if (ticket.file_) --places_;
  ticket.counted_ = false;
  ticket.file_ = false;
  const std::uint64_t forWaiter = std::exchange(ticket.forWaiter_, 0);
  bool askAgain = false;
  if (const auto found = waiters_.find(forWaiter); forWaiter != 0 && found != waiters_.end()) {
    if (places_ < limits_.connections) {
      LetIn(found->second, work);
    } else {
      found->second->asked = false;
      askAgain = true;
    }
  }
  Serve(work);
  if (askAgain) Ask(work);
}

// A connection asked to go for a waiter stays: another is asked.
void Admission::Kept(Ticket& ticket, Work& work) {
  const std::uint64_t forWaiter = std::exchange(ticket.forWaiter_, 0);
  if (const auto found = waiters_.find(forWaiter); forWaiter != 0 && found != waiters_.end()) {
    found->second->asked = false;
  }
  Ask(work);
}

void Admission::SetCharge(Ticket& ticket, std::size_t bytes, Work& work) {
  if (!budgeted() || ticket.leaf_ == nullptr) return;
  const bool was = ticket.charge_ != 0;
  charged_ += bytes;
  charged_ -= ticket.charge_;
  ticket.charge_ = bytes;
  peakCharged_ = std::max(peakCharged_, charged_);
  if (peakCharged_ - charged_ >= std::min(kShrinkBytes, limits_.memory / 2)) {
    peakCharged_ = charged_;
    if (shrunk_) work.calls.push_back(shrunk_);
  }
  if (was != (bytes != 0)) {
    auto& list = ticket.leaf_->charged;
    if (bytes != 0) {
      ticket.chargedPlace_ = list.insert(list.end(), {Stamp(clock_()), &ticket});
    } else {
      list.erase(ticket.chargedPlace_);
    }
    Refresh(ticket.leaf_);
  }
  // Past the budget, the connections of whoever holds the most go until
  // what is left fits.
  while (charged_ > limits_.memory) {
    Holder* most = Most(kMemory);
    if (most == nullptr) break;
    TellToGo(*most->charged.front().second, true, work, 0);
  }
}

Admission::Entry Admission::Enter(const std::string& address, Arrival arrival, Admit admit,
                                  std::function<bool()> stopped) {
  Entry entry;
  Work work;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Holder* leaf = EnterHolder(address);
    if (limits_.perAddress != 0 && leaf->held >= limits_.perAddress) {
      Prune(leaf);
      return entry;
    }
    if (!capped() || (places_ < limits_.connections && queue_.empty())) {
      entry.ticket.reset(new Ticket(*this));
      Let(*entry.ticket, leaf);
      return entry;
    }
    if (leaf->waiting >= limits_.waitingPerAddress) {
      Prune(leaf);
      return entry;
    }
    if (queue_.size() >= limits_.waiting) {
      const auto given = GivenUp(leaf);
      if (given == queue_.end()) {
        Prune(leaf);
        return entry;
      }
      Holder* from = given->leaf;
      waiters_.erase(given->id);
      CountWaiter(from, false);
      work.admits.emplace_back(std::move(given->admit), nullptr);
      queue_.erase(given);
      Prune(from);
    }
    entry.waiting = ++nextWaiter_;
    CountWaiter(leaf, true);
    queue_.push_back(Waiter{entry.waiting, leaf, arrival == Arrival::Open, false, std::move(admit), std::move(stopped)});
    waiters_.emplace(entry.waiting, std::prev(queue_.end()));
    Ask(work);
  }
  Run(work);
  return entry;
}

bool Admission::Abandon(std::uint64_t waiting) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = waiters_.find(waiting);
  if (found == waiters_.end()) return false;
  Holder* leaf = found->second->leaf;
  queue_.erase(found->second);
  waiters_.erase(found);
  CountWaiter(leaf, false);
  Prune(leaf);
  return true;
}

void Admission::Ended(std::uint64_t waiting) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const auto found = waiters_.find(waiting); found != waiters_.end()) found->second->mayAsk = false;
}

void Admission::Retry() {
  Work work;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!queue_.empty()) Ask(work);
  }
  Run(work);
}

bool Admission::MakeRoom() {
  Work work;
  bool asked = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    asked = Choose(0, nullptr, work);
  }
  Run(work);
  return asked;
}

Admission::Counts Admission::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Counts{places_, tickets_, queue_.size(), leaving_, holders_, charged_};
}

Admission::Ticket::~Ticket() {
  Work work;
  {
    std::lock_guard<std::mutex> lock(admission_.mutex_);
    if (leaf_ == nullptr) return;
    if (leaving_) --admission_.leaving_;
    leaving_ = false;
    admission_.Unplace(*this);
    admission_.SetCharge(*this, 0, work);
    admission_.FreePlace(*this, work);
    for (Holder* node = leaf_; node != nullptr; node = node->parent) --node->held;
    admission_.Refresh(leaf_);
    admission_.Prune(leaf_);
    --admission_.tickets_;
    if (admission_.tickets_ + kShrinkConnections <= admission_.peakTickets_) {
      admission_.peakTickets_ = admission_.tickets_;
      if (admission_.shrunk_) work.calls.push_back(admission_.shrunk_);
    }
  }
  Run(work);
}

void Admission::Ticket::OnGo(std::function<void()> go) {
  std::lock_guard<std::mutex> lock(admission_.mutex_);
  go_ = std::move(go);
}

// Under admission's lock: takes its place in the list of what it now does.
void Admission::Ticket::Move(Doing doing, Work& work) {
  if (leaving_) {
    // Bytes heard once it was asked to go: it looks at them when it looks.
    if (doing == Doing::Coming) heard_ = admission_.Stamp(admission_.clock_());
    doing_ = doing;
    return;
  }
  admission_.Unplace(*this);
  doing_ = doing;
  admission_.Place(*this);
  // One that may go now may let a waiter in.
  if (placed_ && doing != Doing::Coming && !admission_.queue_.empty()) admission_.Ask(work);
}

void Admission::Ticket::Now(Doing doing) {
  if (!admission_.capped() || (doing == doing_ && doing != Doing::Coming)) return;
  Work work;
  {
    std::lock_guard<std::mutex> lock(admission_.mutex_);
    Move(doing, work);
  }
  Admission::Run(work);
}

void Admission::Ticket::Now(Doing doing, std::size_t charge) {
  if (!admission_.budgeted()) return Now(doing);
  Work work;
  {
    std::lock_guard<std::mutex> lock(admission_.mutex_);
    if (admission_.capped() && (doing != doing_ || doing == Doing::Coming)) Move(doing, work);
    doing_ = doing;
    if (!leaving_) admission_.SetCharge(*this, charge, work);
  }
  Admission::Run(work);
}

bool Admission::Ticket::Looked() {
  Work work;
  bool going = false;
  {
    std::lock_guard<std::mutex> lock(admission_.mutex_);
    if (!leaving_) return false;
    leaving_ = false;
    --admission_.leaving_;
    const bool stalled = doing_ == Doing::Coming && admission_.Stamp(admission_.clock_()) >=
                                                         heard_ + admission_.Stamp(admission_.epoch_ + admission_.limits_.stall);
    switch (doing_) {
      case Doing::Busy: going = false; break;
      // Its request's bytes are what the memory bound asked it to give back.
      case Doing::Coming: going = forMemory_ || stalled; break;
      default: going = true; break;
    }
    // Asked for a waiter that has since been let in where another gave its
    // place back, or has gone, with none waiting now: the place it would
    // free is nobody's.
    if (going && forWaiter_ != 0 && admission_.queue_.empty()) going = false;
    if (going) {
      admission_.FreePlace(*this, work);
    } else {
      admission_.Place(*this);
      admission_.Kept(*this, work);
    }
  }
  Admission::Run(work);
  return going;
}

void Admission::Ticket::Closed() {
  Work work;
  {
    std::lock_guard<std::mutex> lock(admission_.mutex_);
    if (leaving_) --admission_.leaving_;
    leaving_ = false;
    admission_.Unplace(*this);
    admission_.SetCharge(*this, 0, work);
    admission_.FreePlace(*this, work);
  }
  Admission::Run(work);
}

void Admission::Ticket::HoldFile() {
  if (!admission_.capped()) return;
  Work work;
  {
    std::lock_guard<std::mutex> lock(admission_.mutex_);
    if (file_ || !counted_) return;
    file_ = true;
    if (++admission_.places_ > admission_.limits_.connections) admission_.Choose(leaf_->held, nullptr, work);
  }
  Admission::Run(work);
}

void Admission::Ticket::LetFileGo() {
  if (!admission_.capped()) return;
  Work work;
  {
    std::lock_guard<std::mutex> lock(admission_.mutex_);
    if (!file_) return;
    file_ = false;
    --admission_.places_;
    admission_.Serve(work);
  }
  Admission::Run(work);
}

}  // namespace services
