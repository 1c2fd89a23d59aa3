// Which connections the services hold past their cap, decided without a
// socket: who is asked to go for a newcomer and in what order, who never
// is, the waiting queue's order, and what is left once waiters and
// connections are gone, for IPv4 and IPv6 floods alike.

#include "services/admission.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zm_services_test {
namespace {

using services::Admission;
using Doing = Admission::Doing;
using namespace std::chrono_literals;

// Admission on a clock the test moves, with each ticket named and each
// ask to go written down.
class Room {
 public:
  explicit Room(Admission::Limits limits) : admission_(limits, [this] { return now_; }) {}
  ~Room() { DropAll(); }

  void Pass(Admission::Clock::duration d) { now_ += d; }

  // A connection from `address` let in at once, doing `doing`.
  Admission::Ticket& In(const std::string& name, const std::string& address, Doing doing = Doing::Fresh) {
    Admission::Entry entry = admission_.Enter(address, Admission::Arrival::Open, nullptr);
    EXPECT_TRUE(entry.ticket) << name << " is let in at once";
    return Adopt(name, std::move(entry.ticket), doing);
  }

  // A newcomer past the cap: its number in the queue, 0 when refused.
  std::uint64_t Come(const std::string& name, const std::string& address,
                     Admission::Arrival arrival = Admission::Arrival::Open) {
    Admission::Entry entry = admission_.Enter(address, arrival, [this, name](std::unique_ptr<Admission::Ticket> t) {
      if (dropping_) return;
      if (!t) return turnedAway_.push_back(name);
      admitted_.push_back(name);
      Adopt(name, std::move(t), Doing::Fresh);
    });
    EXPECT_FALSE(entry.ticket) << name << " waits";
    return entry.waiting;
  }

  // The names asked to go since last looked, and each one that may still
  // go closes as a connection would.
  std::vector<std::string> Asked(bool close = true) {
    std::vector<std::string> asked = std::move(asked_);
    asked_.clear();
    for (const std::string& name : asked) {
      if (close && tickets_.at(name)->Looked()) Close(name);
    }
    return asked;
  }

  void Close(const std::string& name) {
    tickets_.at(name)->Closed();
    tickets_.erase(name);
  }

  Admission::Ticket& operator[](const std::string& name) { return *tickets_.at(name); }
  Admission& admission() { return admission_; }
  std::vector<std::string>& admitted() { return admitted_; }
  // The waiters turned away from the queue for a newcomer since last looked.
  std::vector<std::string> TurnedAway() { return std::exchange(turnedAway_, {}); }
  // Each one given back lets a waiter in, which is let go at once.
  void DropAll() {
    dropping_ = true;
    while (!tickets_.empty()) tickets_.erase(tickets_.begin());
  }

 private:
  Admission::Ticket& Adopt(const std::string& name, std::unique_ptr<Admission::Ticket> ticket, Doing doing) {
    Admission::Ticket& own = *ticket;
    own.OnGo([this, name] { asked_.push_back(name); });
    own.Now(doing);
    tickets_[name] = std::move(ticket);
    return own;
  }

  Admission::Clock::time_point now_ = Admission::Clock::time_point() + 24h;
  Admission admission_;
  std::map<std::string, std::unique_ptr<Admission::Ticket>> tickets_;
  std::vector<std::string> asked_;
  std::vector<std::string> admitted_;
  std::vector<std::string> turnedAway_;
  bool dropping_ = false;
};

std::string V6(unsigned a, unsigned b, unsigned c) {
  char text[64];
  std::snprintf(text, sizeof text, "2001:db8:%x:%x::%x", a, b, c);
  return text;
}

Admission::Limits Capped(std::size_t connections) {
  Admission::Limits limits;
  limits.connections = connections;
  limits.waiting = 32;
  limits.waitingPerAddress = 2;
  return limits;
}

// The silent go first, the longest silent first, whether they sent nothing
// or their request's bytes stopped a second ago; then the kept-alive, once
// no request is coming that may stall first; then a slow answer. A request
// still bringing bytes, one whole in hand and an answer taken fast enough
// never go, and the newcomer waits.
TEST(ServicesAdmission, NewcomersCloseTheSilentFirstAndNeverARequestThatIsMoving) {
  Room room(Capped(7));
  room.In("served", "10.0.0.1", Doing::Busy);
  room.In("slow answer", "10.0.0.2", Doing::Slow);
  room.In("stalled body", "10.0.0.3", Doing::Coming);
  room.Pass(2s);
  room.In("kept", "10.0.0.4", Doing::Kept);
  room.In("trickled head", "10.0.0.5", Doing::Coming);
  room.In("silent", "10.0.0.6", Doing::Fresh);
  room.In("moving body", "10.0.0.7", Doing::Coming);
  int newcomers = 0;
  const auto come = [&](const std::vector<std::string>& asked) {
    const std::string name = "newcomer " + std::to_string(++newcomers);
    ASSERT_NE(room.Come(name, "10.9.0." + std::to_string(newcomers)), 0u);
    EXPECT_EQ(room.Asked(), asked) << name;
    if (asked.empty()) return;
    ASSERT_FALSE(room.admitted().empty());
    EXPECT_EQ(room.admitted().back(), name) << "let in once its place is free";
    room[name].Now(Doing::Busy);
  };
  const auto bytes = [&] {
    room.Pass(300ms);
    room["trickled head"].Now(Doing::Coming);
    room["moving body"].Now(Doing::Coming);
  };
  bytes();
  come({"stalled body"});
  bytes();
  come({"silent"});
  bytes();
  come({});
  EXPECT_EQ(room.admission().counts().waiting, 1u);
  EXPECT_EQ(room.admission().counts().places, 7u);
  // The body is whole, and a second later the head has stopped: it goes
  // first, then the page.
  room["moving body"].Now(Doing::Busy);
  room.Pass(1100ms);
  room.admission().Retry();
  EXPECT_EQ(room.Asked(), std::vector<std::string>{"trickled head"});
  EXPECT_EQ(room.admitted().back(), "newcomer 3");
  room["newcomer 3"].Now(Doing::Busy);
  come({"kept"});
  come({"slow answer"});
  come({});
  EXPECT_EQ(room.admission().counts().places, 7u);
}

// Longest silent first across groups; by group only among connections as
// long silent; and past the silent, never from a group holding fewer than
// the newcomer's.
TEST(ServicesAdmission, TheLongestSilentGoesFirstAndGroupsCountOnlyAmongEquals) {
  Room room(Capped(5));
  room.In("lone old", "10.0.1.1");
  room.Pass(500ms);
  room.In("crowd 1", "10.0.2.1");
  room.In("crowd 2", "10.0.2.1");
  room.In("crowd 3", "10.0.2.1");
  room.Pass(20ms);
  room.In("lone newer", "10.0.3.1");
  room.Pass(10ms);
  ASSERT_NE(room.Come("a", "10.0.9.1"), 0u);
  EXPECT_EQ(room.Asked(), std::vector<std::string>{"lone old"}) << "silent half a second longer than any";
  room["a"].Now(Doing::Busy);
  // The crowd's and "lone newer" are as long silent: the crowd's group goes first.
  ASSERT_NE(room.Come("b", "10.0.9.2"), 0u);
  EXPECT_EQ(room.Asked(), std::vector<std::string>{"crowd 1"});
  room["b"].Now(Doing::Busy);
  // Once none is silent, an address of the crowd's closes no kept page of
  // a group holding fewer than its own will, and waits.
  room.Close("crowd 3");
  room.Close("lone newer");
  room["crowd 2"].Now(Doing::Busy);
  room.In("page", "10.0.9.3", Doing::Kept);
  room.In("crowd 3 again", "10.0.2.1", Doing::Busy);
  ASSERT_NE(room.Come("crowd 4", "10.0.2.1"), 0u);
  EXPECT_TRUE(room.Asked().empty());
  EXPECT_EQ(room.admission().counts().waiting, 1u);
}

// A wide churn holds one silent connection an address; a player holding a
// page beside its sign-in holds more, and still closes the longest silent.
TEST(ServicesAdmission, ANewcomerHoldingMoreThanEachChurnerStillClosesTheSilent) {
  Room room(Capped(3));
  room.In("page", "10.0.9.3", Doing::Kept);
  room.In("churner 1", "10.0.5.1");
  room.Pass(10ms);
  room.In("churner 2", "10.0.5.2");
  ASSERT_NE(room.Come("sign-in", "10.0.9.3"), 0u);
  EXPECT_EQ(room.Asked(), std::vector<std::string>{"churner 1"});
  EXPECT_EQ(room.admitted(), std::vector<std::string>{"sign-in"});
}

// A connection asked to go that took a request meanwhile stays; another is
// asked in its place, and the cap is never passed.
TEST(ServicesAdmission, OneThatTookARequestMeanwhileStaysAndAnotherGoes) {
  Room room(Capped(3));
  room.In("first", "10.0.0.1");
  room.Pass(10ms);
  room.In("second", "10.0.0.2");
  room.In("busy", "10.0.0.3", Doing::Busy);
  ASSERT_NE(room.Come("newcomer", "10.0.0.4"), 0u);
  EXPECT_EQ(room.Asked(false), std::vector<std::string>{"first"});
  room["first"].Now(Doing::Busy);
  EXPECT_FALSE(room["first"].Looked());
  EXPECT_EQ(room.admission().counts().places, 3u);
  EXPECT_TRUE(room.admitted().empty()) << "no place is free yet";
  EXPECT_EQ(room.Asked(), std::vector<std::string>{"second"});
  EXPECT_EQ(room.admitted(), std::vector<std::string>{"newcomer"});
  EXPECT_EQ(room.admission().counts().places, 3u);
}

// One asked to go for a waiter that was let in meanwhile, in a place another
// gave back, stays while nobody waits; once one waits, it goes for it.
TEST(ServicesAdmission, OneAskedForAWaiterLetInElsewhereStaysWhileNoneWaits) {
  Room room(Capped(2));
  room.In("kept", "10.0.0.1", Doing::Kept);
  room.In("busy", "10.0.0.2", Doing::Busy);
  ASSERT_NE(room.Come("newcomer", "10.0.0.3"), 0u);
  EXPECT_EQ(room.Asked(false), std::vector<std::string>{"kept"});
  room.Close("busy");
  EXPECT_EQ(room.admitted(), std::vector<std::string>{"newcomer"});
  EXPECT_FALSE(room["kept"].Looked()) << "its place would be nobody's";
  EXPECT_EQ(room.admission().counts().places, 2u);
  room["newcomer"].Now(Doing::Busy);
  ASSERT_NE(room.Come("later", "10.0.0.4"), 0u);
  EXPECT_EQ(room.Asked(), std::vector<std::string>{"kept"});
  EXPECT_EQ(room.admitted(), (std::vector<std::string>{"newcomer", "later"}));
}

// A connection let in a moment ago that has sent nothing yet may have its
// request on the way: it goes for no file or descriptor past the cap, nor
// for a newcomer of a group holding more, such as a slow reader's; a
// newcomer of a group holding none, as a wide churn's, closes it, and a
// moment later any newcomer does.
TEST(ServicesAdmission, AConnectionLetInAMomentAgoGoesOnlyForANewcomerWhoseGroupHoldsNoMore) {
  Room room(Capped(3));
  room.In("reader 1", "10.0.5.1", Doing::Slow);
  room.In("reader 2", "10.0.5.1", Doing::Slow);
  room.Pass(2s);
  room.In("player", "10.0.9.1");
  EXPECT_FALSE(room.admission().MakeRoom()) << "for a descriptor";
  room["reader 1"].HoldFile();
  EXPECT_TRUE(room.Asked().empty()) << "for a file past the cap";
  room["reader 1"].LetFileGo();
  ASSERT_NE(room.Come("reader 3", "10.0.5.1"), 0u);
  EXPECT_TRUE(room.Asked().empty()) << "for a reader's newcomer";
  ASSERT_NE(room.Come("churner", "10.0.7.1"), 0u);
  EXPECT_EQ(room.Asked(), std::vector<std::string>{"player"}) << "for a newcomer of a group holding none";
  EXPECT_EQ(room.admitted(), std::vector<std::string>{"churner"});
  room.Pass(10ms);
  room.admission().Retry();
  EXPECT_EQ(room.Asked(), std::vector<std::string>{"churner"}) << "silent past the moment";
  EXPECT_EQ(room.admitted(), (std::vector<std::string>{"churner", "reader 3"}));
}

// A connection asked to go whose client's bytes come before it looks is a
// request coming, whatever it was doing when asked: it stays, and the slow
// answer goes in its place.
TEST(ServicesAdmission, OneWhoseBytesComeAfterItWasAskedStaysAndAnotherGoes) {
  for (const Doing doing : {Doing::Fresh, Doing::Kept, Doing::Coming}) {
    SCOPED_TRACE(static_cast<int>(doing));
    Room room(Capped(2));
    room.In("asked", "10.0.0.1", doing);
    room.In("slow answer", "10.0.0.2", Doing::Slow);
    room.Pass(2s);
    ASSERT_NE(room.Come("newcomer", "10.0.0.3"), 0u);
    ASSERT_EQ(room.Asked(false), std::vector<std::string>{"asked"});
    room["asked"].Now(Doing::Coming);
    EXPECT_FALSE(room["asked"].Looked());
    EXPECT_EQ(room.Asked(), std::vector<std::string>{"slow answer"});
    EXPECT_EQ(room.admitted(), std::vector<std::string>{"newcomer"});
  }
}

// Files held open take places past the cap: a connection closed for a
// waiter may then free no place, and the waiter has another closed once
// one may go, rather than wait on for a place that never comes.
TEST(ServicesAdmission, AWaiterWhosePlaceWentToTheFilesPastTheCapAsksAgain) {
  Room room(Capped(3));
  room.In("a", "10.0.0.1", Doing::Busy);
  room.In("b", "10.0.0.2", Doing::Busy);
  room.In("c", "10.0.0.3", Doing::Busy);
  room["a"].HoldFile();
  room["b"].HoldFile();
  EXPECT_EQ(room.admission().counts().places, 5u);
  ASSERT_NE(room.Come("player", "10.0.0.9"), 0u);
  EXPECT_TRUE(room.Asked().empty()) << "every one is busy";
  room["a"].Now(Doing::Slow);
  EXPECT_EQ(room.Asked(), std::vector<std::string>{"a"});
  EXPECT_TRUE(room.admitted().empty()) << "b's file still holds the place a freed";
  room["b"].Now(Doing::Slow);
  EXPECT_EQ(room.Asked(), std::vector<std::string>{"b"});
  EXPECT_EQ(room.admitted(), std::vector<std::string>{"player"});
  EXPECT_EQ(room.admission().counts().places, 2u);
}

// Waiters are let in in the order they came, as places free; one whose
// client stopped sending before it came asks none to go.
TEST(ServicesAdmission, WaitersAreLetInInTheOrderTheyCame) {
  Room room(Capped(1));
  room.In("held", "10.0.0.1", Doing::Busy);
  ASSERT_NE(room.Come("ended", "10.0.1.1", Admission::Arrival::Ended), 0u);
  for (const char* name : {"w1", "w2", "w3"}) ASSERT_NE(room.Come(name, std::string("10.0.2.") + name[1]), 0u);
  EXPECT_TRUE(room.Asked().empty());
  room.Close("held");
  room["ended"].Now(Doing::Busy);
  room.Close("ended");
  room["w1"].Now(Doing::Busy);
  room.Close("w1");
  room["w2"].Now(Doing::Busy);
  room.Close("w2");
  EXPECT_EQ(room.admitted(), (std::vector<std::string>{"ended", "w1", "w2", "w3"}));
  // The queue's bounds: two of an address, and so many in all.
  EXPECT_NE(room.Come("x1", "10.0.3.1"), 0u);
  EXPECT_NE(room.Come("x2", "10.0.3.1"), 0u);
  EXPECT_EQ(room.Come("x3", "10.0.3.1"), 0u);
}

// The addresses of one network fill the queue; a newcomer of another network
// takes the place of that network's newest waiter, and its network's
// addresses go on doing so until the two hold half the places each. An
// address of the full network takes a place only from one of its own.
TEST(ServicesAdmission, AQueueFullOfOneNetworkGivesPlacesUpToAnotherUntilTheyHoldAsMany) {
  struct Case {
    const char* what;
    std::string (*flood)(unsigned i);  // many address groups of one network
    std::string (*other)(unsigned i);  // address groups of another network
  };
  const Case cases[] = {
      {"IPv4 /24s", [](unsigned i) { return "10.1.0." + std::to_string(i + 1); },
       [](unsigned i) { return "10.2.0." + std::to_string(i + 1); }},
      {"IPv6 /48s", [](unsigned i) { return V6(1, i, 1); }, [](unsigned i) { return V6(2, i, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Room room(Capped(1));
    room.In("held", "10.0.0.1", Doing::Busy);
    for (unsigned i = 0; i < 16; ++i) {
      ASSERT_NE(room.Come("flood", c.flood(i)), 0u) << i;
      ASSERT_NE(room.Come("flood", c.flood(i)), 0u) << i;
    }
    EXPECT_EQ(room.admission().counts().waiting, 32u);
    // One more address of the full network gains it no place.
    ASSERT_NE(room.Come("late flood", c.flood(16)), 0u);
    EXPECT_EQ(room.TurnedAway(), std::vector<std::string>{"flood"});
    ASSERT_NE(room.Come("player", c.other(0)), 0u);
    EXPECT_EQ(room.TurnedAway(), std::vector<std::string>{"late flood"}) << "the newest of the network";
    unsigned more = 0;
    while (room.Come("neighbour", c.other(1 + more)) != 0) ++more;
    EXPECT_EQ(more, 15u) << "until each network holds 16";
    EXPECT_EQ(room.TurnedAway(), std::vector<std::string>(15, "flood"));
    EXPECT_EQ(room.admission().counts().waiting, 32u);
    room.DropAll();
    EXPECT_EQ(room.admission().counts().holders, 0u);
  }
}

// Waiters whose clients go by the thousand leave nothing behind: the
// counts come back to what is held, and a newcomer still waits.
TEST(ServicesAdmission, WaitersThatGoByTheThousandLeaveTheCountsAsTheyWere) {
  Room room(Capped(2));
  room.In("a", "10.0.0.1", Doing::Busy);
  room.In("b", "10.0.0.2", Doing::Busy);
  const Admission::Counts before = room.admission().counts();
  for (int i = 0; i < 5000; ++i) {
    const std::string address = "10." + std::to_string(1 + i / 250) + "." + std::to_string(i % 250) + ".1";
    const std::uint64_t number = room.Come("w", address);
    ASSERT_NE(number, 0u) << i;
    ASSERT_TRUE(room.admission().Abandon(number)) << i;
    ASSERT_FALSE(room.admission().Abandon(number)) << i;
  }
  const Admission::Counts after = room.admission().counts();
  EXPECT_EQ(after.waiting, 0u);
  EXPECT_EQ(after.places, before.places);
  EXPECT_EQ(after.connections, before.connections);
  EXPECT_EQ(after.holders, before.holders);
  EXPECT_NE(room.Come("late", "10.0.0.9"), 0u);
  room.Close("a");
  EXPECT_EQ(room.admitted(), std::vector<std::string>{"late"});
  room.DropAll();
  EXPECT_EQ(room.admission().counts().holders, 0u);
  EXPECT_EQ(room.admission().counts().connections, 0u);
  EXPECT_EQ(room.admission().counts().places, 0u);
}

// What admission keeps for IPv6 floods grows with the connections held,
// not with the addresses seen: a /64 whose every connection comes from a
// new address, and a /48 whose every connection comes from a new /64.
TEST(ServicesAdmission, IPv6FloodsKeepWhatTheirConnectionsHoldAndNoMore) {
  Admission::Limits limits;
  limits.perAddress = 256;
  Admission admission(limits);
  struct Case {
    const char* what;
    std::string (*address)(unsigned i);
    std::size_t mostHolders;  // while 256 are held
  };
  const Case cases[] = {
      {"one /64", [](unsigned i) { return V6(1, 2, i + 1); }, 3},
      // 257 /64s at most (the newest before the oldest goes), in two /56s.
      {"one /48", [](unsigned i) { return V6(1, i, 1); }, 1 + 2 + 257},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<Admission::Ticket>> held;
    std::size_t refused = 0;
    for (unsigned i = 0; i < 65535; ++i) {
      Admission::Entry entry = admission.Enter(c.address(i), Admission::Arrival::Open, nullptr);
      if (!entry.ticket) {
        ++refused;
        continue;
      }
      held.push_back(std::move(entry.ticket));
      // The oldest goes once 256 are held, as a flood's connections close.
      if (held.size() > 256) held.erase(held.begin());
      ASSERT_LE(admission.counts().holders, c.mostHolders) << i;
    }
    EXPECT_EQ(admission.counts().connections, held.size());
    held.clear();
    EXPECT_EQ(admission.counts().holders, 0u);
    EXPECT_EQ(admission.counts().connections, 0u);
  }
}

// Past the memory bound, the connections of the group holding the most
// give their bytes back, until what is left fits.
TEST(ServicesAdmission, PastTheMemoryBoundTheGroupHoldingTheMostGoes) {
  Admission::Limits limits;
  limits.memory = 1000;
  Room room(limits);
  room.In("player", "10.0.0.1").Now(Doing::Coming, 300);
  room.In("flood 1", "10.0.5.1").Now(Doing::Coming, 300);
  room.In("flood 2", "10.0.5.1").Now(Doing::Coming, 300);
  EXPECT_TRUE(room.Asked().empty());
  room.In("flood 3", "10.0.5.1").Now(Doing::Coming, 300);
  EXPECT_EQ(room.Asked(), std::vector<std::string>{"flood 1"});
  EXPECT_EQ(room.admission().counts().charged, 900u);
}

}  // namespace
}  // namespace zm_services_test
