#include "services/http_server.h"

#include <malloc.h>
#include <openssl/ssl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "services/address_group.h"

namespace services {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

// Bytes of a file answer read and sent at a time, and of a streamed body
// read and handed over at a time.
constexpr std::size_t kFilePiece = 64 * 1024;
// The first read of a TLS connection's request, and each read of a refused
// body that is thrown away.
constexpr std::size_t kReadPiece = 16 * 1024;
// Each read of a head at first; a longer head is read in pieces as long as
// what it has so far.
constexpr std::size_t kHeadRead = 4 * 1024;
// A refused upload is read and dropped for a while, so its client gets to
// read the refusal instead of a reset connection.
constexpr auto kLingerTotal = std::chrono::seconds(30);
constexpr auto kLingerQuiet = std::chrono::seconds(5);
// A piece of an answer (at most kFilePiece) not taken within this while is
// one taken slower than the floor of 64 KB a second: from then until it is
// taken, the connection may be closed to make room. Answers smaller than the
// socket's send buffer are taken at once and never looked at.
constexpr auto kSlowPiece = std::chrono::seconds(1);
constexpr std::size_t kSlowFrom = 64 * 1024;
// New connections past the cap that wait for room: how long, how often they
// look, and how many.
constexpr auto kRoomWait = std::chrono::seconds(5);
constexpr auto kRoomWaitStep = std::chrono::milliseconds(50);
constexpr std::size_t kMostWaiting = HttpServer::kWaitingForRoom;
constexpr std::size_t kMostWaitingPerAddress = 2;
// Memory is handed back once this many connections, or bytes of incomplete
// requests, are gone since the most there were.
constexpr std::size_t kTrimAfterConnections = 1024;
constexpr std::size_t kTrimAfterBytes = 16 * 1024 * 1024;
constexpr auto kTrimDelay = std::chrono::milliseconds(500);

struct Route {
  std::string method;
  std::regex pattern;
  Handler handler;
  RouteOptions options;
};

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// How a request's Transfer-Encoding frames its body, taking every line of
// the field as one list. Only chunked alone is read: a list that does not end
// in chunked leaves the body's end unknown, so the bytes after the head might
// be a body to a proxy in front and a request to us; a coding under chunked
// is one this server cannot undo.
enum class Framing { Plain, Chunked, Unknown, Unsupported };

Framing FramingOf(const http::request_parser<http::empty_body>& parser) {
  const auto& message = parser.get();
  std::vector<std::string_view> codings;
  bool present = false;
  for (const auto& field : message) {
    if (field.name() != http::field::transfer_encoding) continue;
    present = true;
    std::string_view rest = field.value();
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      std::string_view coding = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) coding.remove_prefix(1);
      while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.remove_suffix(1);
      if (!coding.empty()) codings.push_back(coding);
    }
  }
  if (!present) return Framing::Plain;
  // A 1.0 request cannot be chunked: its framing is broken whatever it says.
  if (message.version() < 11 || codings.empty() || !SameText(codings.back(), "chunked")) return Framing::Unknown;
  if (std::count_if(codings.begin(), codings.end(), [](std::string_view c) { return SameText(c, "chunked"); }) > 1) {
    return Framing::Unknown;
  }
  if (codings.size() > 1) return Framing::Unsupported;
  // The parser must read it as chunked too, or the two would part ways.
  return parser.chunked() ? Framing::Chunked : Framing::Unknown;
}

// A Host value: a name or an address, or an address in brackets, then at
// most one ":" and a port of digits.
bool HostValueIsSound(std::string_view value) {
  constexpr std::string_view kNameMarks = "-._~%!$&'()*+,;=";
  std::string_view host = value;
  std::string_view port;
  bool bracketed = false;
  if (!value.empty() && value.front() == '[') {
    const std::size_t close = value.find(']');
    if (close == std::string_view::npos) return false;
    host = value.substr(1, close - 1);
    const std::string_view rest = value.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return false;
    port = rest.empty() ? rest : rest.substr(1);
    bracketed = true;
  } else if (const std::size_t colon = value.find(':'); colon != std::string_view::npos) {
    host = value.substr(0, colon);
    port = value.substr(colon + 1);
  }
  for (const char c : host) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 || kNameMarks.find(c) != std::string_view::npos) continue;
    if (!(bracketed && c == ':')) return false;
  }
  return std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the head names the authority it is for once, in a form a Host
// field can take, so that a proxy in front and this server cannot take it
// for two different requests; only an HTTP/1.0 request may leave it out.
bool HostIsSound(const http::request_parser<http::empty_body>& parser) {
  const auto& message = parser.get();
  int hosts = 0;
  for (const auto& field : message) {
    if (field.name() != http::field::host) continue;
    if (++hosts > 1 || !HostValueIsSound(std::string_view(field.value().data(), field.value().size()))) return false;
  }
  return hosts == 1 || message.version() < 11;
}

// A number of a range: digits only, none too long to hold.
bool RangeNumber(std::string_view text, ssize_t* value) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

// The byte ranges a GET asks for, each (first, last) with -1 for the bound
// left out. One whose last comes before its first is kept, to be refused
// with the length of what it asked of. A Range in another unit, on another
// method (a HEAD too: ranges are defined for GET alone, so a HEAD is
// answered as the GET without one would be), or that does not read as
// ranges, is not one the answer can honour: the whole is answered.
httplib::Ranges ByteRanges(const Request& req) {
  if (req.method != "GET") return {};
  const std::string field = req.get_header_value("Range");
  constexpr std::string_view kUnit = "bytes=";
  if (field.size() < kUnit.size() || !SameText(std::string_view(field).substr(0, kUnit.size()), kUnit)) return {};
  httplib::Ranges ranges;
  std::string_view rest = std::string_view(field).substr(kUnit.size());
  for (;;) {
    const std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (!item.empty()) {
      const std::size_t dash = item.find('-');
      if (dash == std::string_view::npos) return {};
      const std::string_view from = item.substr(0, dash);
      const std::string_view to = item.substr(dash + 1);
      ssize_t first = -1;
      ssize_t last = -1;
      const bool read = from.empty() ? RangeNumber(to, &last)
                                     : RangeNumber(from, &first) && (to.empty() || RangeNumber(to, &last));
      if (!read) return {};
      ranges.emplace_back(first, last);
    }
    if (comma == std::string_view::npos) return ranges;
  }
}

class Connection;

// The connections of one address group or of one network it lies in, as
// the sign-in counts group them, in a tree widest first: an IPv4 address
// under its /24, an IPv6 /64 under its /56 under its /48. A connection to
// close is chosen among the address group holding the most connections, and
// among groups holding as many, in the network holding the most, so that a
// few addresses that open connections by the thousand close only their own.
// A connection in one of a holder's lists, and when it was put there.
struct Spot {
  std::weak_ptr<Connection> connection;
  std::uint64_t since = 0;  // of the server's count of spots handed out
};

struct Holder {
  // What a connection may be chosen for: closed to make room for another,
  // or closed to give back what its incomplete request holds.
  enum Purpose { kRoom, kMemory, kPurposes };
  // The group's connections held, then each wider network's, then how long
  // the connection that would be chosen has been one to choose: compared as
  // written, the most first, so that among holders of as many the oldest
  // goes first.
  // A leaf's is its group's count, its networks' in the places after, and
  // the age last; zero where a holder has no network so wide, and all zero
  // for a holder with nothing to choose.
  static constexpr std::size_t kLevels = 4;
  using Rank = std::array<std::uint64_t, kLevels + 1>;
  static bool None(const Rank& rank) { return rank[0] == 0; }

  Holder* parent = nullptr;
  std::string key;  // in the parent's `below`
  bool leaf = false;
  std::size_t level = 0;  // 0 for an address group, then 1 for its narrowest network
  std::size_t held = 0;     // connections held under it
  std::size_t waiting = 0;  // leaves: new connections waiting for room
  std::map<std::string, std::unique_ptr<Holder>> below;
  // Where it stands in its parent's `ranked`; empty while it has nothing to
  // choose for that purpose.
  std::array<Rank, kPurposes> rank{};
  // The holders below that have something to choose, the most first.
  std::array<std::set<std::pair<Rank, Holder*>, std::greater<>>, kPurposes> ranked;
  // Leaves: the connections that may make room, each list oldest first:
  // those that sent no whole request yet, kept-alive ones between requests,
  // answers taken slower than the floor.
  std::array<std::list<Spot>, 3> spare;
  // Leaves: the connections holding an incomplete request's bytes, oldest first.
  std::list<Spot> charged;
  std::vector<std::string> addresses;  // leaves: the addresses it is known by
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  virtual ~Connection() = default;
  // On the connection's own strand.
  virtual void Start() = 0;
  virtual void Shutdown() = 0;
  // Closes the connection to make room for another, unless it has taken a
  // request in hand since it was chosen.
  virtual void MakeRoom() = 0;
  virtual void OnStrand(std::function<void()> job) = 0;

  // The rest is guarded by the server's mutex.
  Holder* holder = nullptr;  // its address group
  // Which list of the ones that may be closed to make room holds this one,
  // and where.
  enum class Spare { None, Unproven, Kept, Slow };
  Spare spare = Spare::None;
  std::list<Spot>::iterator sparePlace;
  // Bytes of an incomplete request counted against the server's budget.
  std::size_t charge = 0;
  std::list<Spot>::iterator chargedPlace;
  // Counted among the connections the server holds until its socket closes.
  bool counted = false;
  // Counted twice while it answers with a file it holds open.
  bool holdsFile = false;
  bool leaving = false;  // told to make room, and not looked yet
};

}  // namespace

void Held::Wake() {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!wake_) {
      woken_ = true;
      return;
    }
    wake = wake_;
  }
  wake();
}

void Held::Attach(std::function<void()> wake) {
  bool woken = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = wake;
    woken = woken_;
    woken_ = false;
  }
  if (woken) wake();
}

void Held::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_ = nullptr;
}

struct HttpServer::Impl {
  explicit Impl(HttpSettings s)
      : settings(std::move(s)),
        io(static_cast<int>(std::max<std::size_t>(settings.eventThreads, 1))),
        workers(std::max<std::size_t>(settings.workers, 1)),
        acceptor(io),
        acceptPause(io),
        trimTimer(io) {
    if (settings.tlsCert.empty()) return;
    tls = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
    try {
      tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                       net::ssl::context::no_sslv3 | net::ssl::context::single_dh_use);
      SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
      // A session's record buffers are let go between reads and writes, so
      // that a connection waiting for its client holds none.
      SSL_CTX_set_mode(tls->native_handle(), SSL_MODE_RELEASE_BUFFERS);
      tls->use_certificate_chain_file(settings.tlsCert);
      tls->use_private_key_file(settings.tlsKey, net::ssl::context::pem);
      tlsValid = SSL_CTX_check_private_key(tls->native_handle()) == 1;
    } catch (const boost::system::system_error&) {
      tlsValid = false;
    }
  }

  void Accept();
  void Open(tcp::socket socket, SteadyClock::time_point since);
  // Under the mutex: the connection's place is freed once it is gone.
  void Leave(Connection& connection) {
    std::lock_guard<std::mutex> lock(mutex);
    live.erase(&connection);
    Release(connection);
    Holder* holder = std::exchange(connection.holder, nullptr);
    if (holder == nullptr) return;
    for (Holder* node = holder; node != nullptr; node = node->parent) --node->held;
    Refresh(holder);
    Prune(holder);
    if (root.held + kTrimAfterConnections <= peakHeld) {
      peakHeld = root.held;
      TrimSoon();
    }
  }

  bool Capped() const { return settings.connectionLimit != 0; }
  bool Budgeted() const { return settings.requestMemory != 0; }

  // Under the mutex: the address group of `address`, made with the networks
  // above it as needed.
  Holder* Enter(const std::string& address) {
    const auto known = leaves.find(address);
    if (known != leaves.end()) return known->second;
    std::vector<std::string> path;
    for (const AddressNetwork& network : AddressNetworks(address)) path.insert(path.begin(), network.text);
    path.push_back(AddressGroup(address));
    // A rank has a place for so many levels: the widest networks go first.
    if (path.size() > Holder::kLevels) path.erase(path.begin(), path.end() - Holder::kLevels);
    Holder* node = &root;
    for (std::size_t i = 0; i < path.size(); ++i) {
      std::unique_ptr<Holder>& next = node->below[path[i]];
      if (!next) {
        next = std::make_unique<Holder>();
        next->parent = node;
        next->key = path[i];
        next->level = path.size() - 1 - i;
      }
      node = next.get();
    }
    node->leaf = true;
    // Each address group remembered for the addresses it was entered by.
    node->addresses.push_back(address);
    leaves.emplace(address, node);
    return node;
  }

  // Under the mutex: drops the holders that hold nothing any more.
  void Prune(Holder* node) {
    while (node != &root && node->held == 0 && node->waiting == 0 && node->below.empty()) {
      Holder* parent = node->parent;
      for (std::size_t purpose = 0; purpose < Holder::kPurposes; ++purpose) {
        if (!Holder::None(node->rank[purpose])) parent->ranked[purpose].erase({node->rank[purpose], node});
      }
      for (const std::string& address : node->addresses) leaves.erase(address);
      parent->below.erase(node->key);
      node = parent;
    }
  }

  static Holder::Rank RankOf(const Holder& node, std::size_t purpose) {
    if (node.leaf) {
      const std::list<Spot>* first = nullptr;
      if (purpose == Holder::kMemory) {
        if (!node.charged.empty()) first = &node.charged;
      } else {
        for (const std::list<Spot>& list : node.spare) {
          if (!list.empty()) {
            first = &list;
            break;
          }
        }
      }
      if (first == nullptr) return {};
      Holder::Rank rank{};
      rank[0] = node.held;
      rank[Holder::kLevels] = std::numeric_limits<std::uint64_t>::max() - first->front().since;
      return rank;
    }
    if (node.ranked[purpose].empty()) return {};
    Holder::Rank rank = node.ranked[purpose].begin()->first;
    rank[node.level] = node.held;
    return rank;
  }

  // Under the mutex: after a change of what `leaf` holds, each holder up to
  // the root takes its new place among its parent's.
  void Refresh(Holder* leaf) {
    for (Holder* node = leaf; node->parent != nullptr; node = node->parent) {
      for (std::size_t purpose = 0; purpose < Holder::kPurposes; ++purpose) {
        Holder::Rank rank = RankOf(*node, purpose);
        if (rank == node->rank[purpose]) continue;
        auto& ranked = node->parent->ranked[purpose];
        if (!Holder::None(node->rank[purpose])) ranked.erase({node->rank[purpose], node});
        node->rank[purpose] = rank;
        if (!Holder::None(node->rank[purpose])) ranked.insert({node->rank[purpose], node});
      }
    }
  }

  // Under the mutex: the address group that holds the most among those
  // with something to choose for `purpose`, or null.
  Holder* Most(std::size_t purpose) {
    Holder* node = &root;
    while (!node->leaf) {
      if (node->ranked[purpose].empty()) return nullptr;
      node = node->ranked[purpose].begin()->second;
    }
    return node;
  }

  // Under the mutex.
  void SetSpare(Connection& connection, Connection::Spare kind) {
    if (connection.spare == kind || connection.holder == nullptr) return;
    auto& lists = connection.holder->spare;
    if (connection.spare != Connection::Spare::None) lists[Index(connection.spare)].erase(connection.sparePlace);
    connection.spare = kind;
    if (kind != Connection::Spare::None) {
      auto& list = lists[Index(kind)];
      connection.sparePlace = list.insert(list.end(), Spot{connection.weak_from_this(), ++spots});
    }
    Refresh(connection.holder);
  }
  // Under the mutex: what the connection's incomplete request holds now.
  void SetCharge(Connection& connection, std::size_t bytes) {
    if (connection.holder == nullptr) bytes = 0;
    const bool was = connection.charge != 0;
    charged += bytes;
    charged -= connection.charge;
    connection.charge = bytes;
    peakCharged = std::max(peakCharged, charged);
    if (peakCharged - charged >= std::min(kTrimAfterBytes, settings.requestMemory / 2)) {
      peakCharged = charged;
      TrimSoon();
    }
    if (was == (bytes != 0)) return;
    auto& list = connection.holder->charged;
    if (bytes != 0) {
      connection.chargedPlace = list.insert(list.end(), Spot{connection.weak_from_this(), ++spots});
    } else {
      list.erase(connection.chargedPlace);
    }
    Refresh(connection.holder);
  }
  // Where a connection stands now: what may close it, and the bytes its
  // incomplete request holds. Past the budget, the connections of whoever
  // holds the most are told to go until what is left fits.
  void Settle(Connection& connection, std::optional<Connection::Spare> kind, std::optional<std::size_t> bytes) {
    if (!Capped() && !Budgeted()) return;
    std::lock_guard<std::mutex> lock(mutex);
    if (Capped() && kind) SetSpare(connection, *kind);
    if (!Budgeted() || !bytes) return;
    SetCharge(connection, *bytes);
    while (charged > settings.requestMemory) {
      Holder* most = Most(Holder::kMemory);
      if (most == nullptr) break;
      std::shared_ptr<Connection> chosen;
      for (const Spot& spot : most->charged) {
        if ((chosen = spot.connection.lock())) break;
      }
      // Entries that no longer lock belong to connections on their way out,
      // whose bytes are freed in a moment.
      if (!chosen) break;
      TellToGo(chosen);
    }
  }
  void Spare(Connection& connection, Connection::Spare kind) { Settle(connection, kind, std::nullopt); }
  void Charge(Connection& connection, std::size_t bytes) { Settle(connection, std::nullopt, bytes); }
  // Under the mutex: the connection's socket is closed, or about to be.
  void Release(Connection& connection) {
    SetSpare(connection, Connection::Spare::None);
    SetCharge(connection, 0);
    Looked(connection);
    if (connection.counted) --sockets;
    connection.counted = false;
    FileDone(connection);
  }
  // Under the mutex.
  void FileDone(Connection& connection) {
    if (connection.holdsFile) --sockets;
    connection.holdsFile = false;
  }
  // An answer read from a file holds a descriptor of its own as long as it
  // is written, as a connection does: it takes a place under the cap, made
  // as a new connection makes it, so that files and sockets together stay
  // within the descriptors the process may open.
  void HoldFile(Connection& connection) {
    if (!Capped()) return;
    std::lock_guard<std::mutex> lock(mutex);
    if (connection.holdsFile || !connection.counted) return;
    connection.holdsFile = true;
    ++sockets;
    if (sockets - leaving > settings.connectionLimit) MakeRoom(connection.holder->held);
  }
  void LetFileGo(Connection& connection) {
    if (!Capped()) return;
    std::lock_guard<std::mutex> lock(mutex);
    FileDone(connection);
  }
  void Looked(Connection& connection) {
    if (connection.leaving) --leaving;
    connection.leaving = false;
  }
  void Closed(Connection& connection) {
    std::lock_guard<std::mutex> lock(mutex);
    Release(connection);
  }
  // A connection chosen to make room has looked at itself: closing, or kept
  // because it took a request in hand meanwhile.
  void RoomMade(Connection& connection, bool closing) {
    std::lock_guard<std::mutex> lock(mutex);
    Looked(connection);
    if (closing) Release(connection);
  }

  // Under the mutex: the chosen connection is no longer one to choose, its
  // place and its bytes count as free from now on, and it closes on its
  // strand unless it took a request in hand meanwhile.
  void TellToGo(const std::shared_ptr<Connection>& connection) {
    SetSpare(*connection, Connection::Spare::None);
    SetCharge(*connection, 0);
    if (!connection->leaving) {
      connection->leaving = true;
      ++leaving;
    }
    connection->OnStrand([connection] { connection->MakeRoom(); });
  }

  // Under the mutex: tells a connection of the address group holding the
  // most to close: the oldest that has no request in hand, else the
  // kept-alive one idle the longest, else the answer slow the longest; false
  // when none may. Room is made for a connection of a group that will hold
  // `atLeast`, only from a group holding as many or more: an address that
  // holds many can close none of an address that holds few, even when the
  // few have the only connections that may go.
  bool MakeRoom(std::size_t atLeast) {
    Holder* most = Most(Holder::kRoom);
    if (most == nullptr || most->held < atLeast) return false;
    for (const std::list<Spot>& list : most->spare) {
      for (const Spot& spot : list) {
        // An entry that no longer locks belongs to a connection on its way out.
        std::shared_ptr<Connection> connection = spot.connection.lock();
        if (!connection) continue;
        TellToGo(connection);
        return true;
      }
    }
    return false;
  }

  // Under the mutex: memory the allocator keeps in its arenas once many
  // connections are gone is handed back to the system, on a worker, a
  // moment later, once the connections closed meanwhile are freed too.
  void TrimSoon() {
    if (trimming) return;
    trimming = true;
    trimTimer.expires_after(kTrimDelay);
    trimTimer.async_wait([this](beast::error_code error) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        trimming = false;
      }
      if (!error) Work([] { malloc_trim(0); });
    });
  }

  static std::size_t Index(Connection::Spare kind) {
    return kind == Connection::Spare::Unproven ? 0 : kind == Connection::Spare::Kept ? 1 : 2;
  }

  const Route* Find(Request& req) const {
    const std::string& method = req.method == "HEAD" ? std::string("GET") : req.method;
    for (const Route& route : routes) {
      if (route.method == method && std::regex_match(req.path, req.matches, route.pattern)) return &route;
    }
    return nullptr;
  }

  // A handler's exception, as the exception handler answers it.
  void Failed(const Request& req, Response& res, std::exception_ptr failure) const {
    res = Response();
    if (exceptionHandler) {
      try {
        exceptionHandler(req, res, failure);
        return;
      } catch (...) {
      }
    }
    res.status = 500;
  }

  void FillError(const Request& req, Response& res) const {
    if (res.status < 400 || !res.body.empty() || res.content_provider_ || !errorHandler) return;
    try {
      errorHandler(req, res);
    } catch (...) {
    }
  }

  // Runs `job` on a worker; the event loop keeps running until it is done.
  void Work(std::function<void()> job) {
    net::post(workers, [guard = net::make_work_guard(io), job = std::move(job)] { job(); });
  }

  HttpSettings settings;
  net::io_context io;
  net::thread_pool workers;
  std::unique_ptr<net::ssl::context> tls;
  bool tlsValid = true;
  tcp::acceptor acceptor;
  net::steady_timer acceptPause;
  net::steady_timer trimTimer;
  std::vector<Route> routes;
  Handler errorHandler;
  ExceptionHandler exceptionHandler;
  std::mutex mutex;
  bool stopping = false;
  // Every connection held, by address group and network, and each address's group.
  Holder root;
  std::unordered_map<std::string, Holder*> leaves;
  std::unordered_map<Connection*, std::weak_ptr<Connection>> live;
  // Kept only under a connection cap.
  std::size_t sockets = 0;  // connections holding a socket
  std::size_t leaving = 0;  // of these, the ones told to make room that have not looked yet
  std::size_t waiting = 0;  // new connections waiting for room
  // Kept only under a memory budget: what incomplete requests hold.
  std::size_t charged = 0;
  std::size_t peakCharged = 0;  // the most since memory was last handed back
  std::size_t peakHeld = 0;     // connections held, the most since then
  bool trimming = false;
  std::uint64_t spots = 0;
};

namespace {

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

template <class Stream>
class Session final : public Connection {
 public:
  Session(HttpServer::Impl& server, Stream&& stream, std::string address)
      : server_(server),
        stream_(std::move(stream)),
        timer_(stream_.get_executor()),
        probeTimer_(stream_.get_executor()),
        deadlineTimer_(stream_.get_executor()),
        address_(std::move(address)) {}
  ~Session() override { server_.Leave(*this); }

  void OnStrand(std::function<void()> job) override { net::post(stream_.get_executor(), std::move(job)); }

  void Start() override {
    if constexpr (kTls) {
      Deadline(server_.settings.headDeadline);
      stream_.async_handshake(net::ssl::stream_base::server, [self = Self()](beast::error_code error) {
        if (error) return self->Close();
        self->NoDeadline();
        self->WaitRequest();
      });
    } else {
      WaitRequest();
    }
  }

  void MakeRoom() override {
    const bool spare = phase_ == Phase::Idle || phase_ == Phase::Head || phase_ == Phase::Lingering ||
                       (phase_ == Phase::Body && body_) || (phase_ == Phase::Writing && slow_);
    server_.RoomMade(*this, spare);
    if (spare) Close();
  }

  void Shutdown() override {
    stopping_ = true;
    switch (phase_) {
      case Phase::Idle:
      case Phase::Head:
      case Phase::Lingering: return Close();
      case Phase::Held: timer_.cancel(); return;
      default: return;  // the answer under way goes out, then the connection closes
    }
  }

 private:
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;
  // What a TLS session holds beside the request while it reads one: the
  // library's record buffers and the stream's own, some 17 KB each.
  static constexpr std::size_t kSessionBytes = kTls ? 64 * 1024 : 0;
  enum class Phase { Idle, Head, Body, Working, Held, Writing, Lingering, Closed };

  std::shared_ptr<Session> Self() { return std::static_pointer_cast<Session>(shared_from_this()); }
  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }
  const HttpSettings& Settings() const { return server_.settings; }

  // Between requests: no buffer and no thread, only the socket and a timer.
  void WaitRequest() {
    phase_ = Phase::Idle;
    if (stopping_) return Close();
    if (buffer_.size() > 0) return ReadHead();
    // A connection that has sent nothing yet costs what a trickled head does,
    // and is given no longer.
    const auto deadline = answered_ ? Settings().idleDeadline : Settings().headDeadline;
    if (answered_) server_.Spare(*this, Connection::Spare::Kept);
    if constexpr (kTls) {
      Deadline(deadline);
      // The read that watched a held answer's client goes on as this one.
      if (watching_) return;
      buffer_.shrink_to_fit();
      // Bytes of the next request may already sit decrypted in the stream.
      stream_.async_read_some(buffer_.prepare(kReadPiece), [self = Self()](beast::error_code error, std::size_t n) {
        if (error) return self->Close();
        self->buffer_.commit(n);
        self->ReadHead();
      });
    } else {
      buffer_.shrink_to_fit();
      Deadline(deadline);
      Lowest().socket().async_wait(tcp::socket::wait_read, [self = Self()](beast::error_code error) {
        if (self->phase_ != Phase::Idle) return;
        if (error) return self->Close();
        self->ReadHead();
      });
    }
  }

  // One deadline for the whole head, however its bytes trickle in. The
  // bytes are read here rather than by a composed read, so that what the
  // head holds is counted against the budget as it grows.
  void ReadHead() {
    phase_ = Phase::Head;
    head_.emplace();
    head_->header_limit(static_cast<std::uint32_t>(Settings().headLimit));
    // The body's length is weighed once the route is known.
    head_->body_limit(boost::none);
    Deadline(Settings().headDeadline);
    ParseHead();
  }

  void ParseHead() {
    beast::error_code error;
    if (buffer_.size() > 0) {
      const std::size_t used = head_->put(buffer_.data(), error);
      buffer_.consume(used);
      headBytes_ = used;
      if (error == http::error::need_more) error = {};
      if (error || head_->is_header_done()) {
        // A head read in many pieces may have grown the buffer well past
        // what is left in it.
        if (buffer_.capacity() > buffer_.size() + kReadPiece) buffer_.shrink_to_fit();
        return OnHead(error);
      }
    }
    // Past the limit by a byte at most, so that the parser finds the head
    // too long rather than the buffer growing on.
    const std::size_t room = Settings().headLimit + 1 > buffer_.size() ? Settings().headLimit + 1 - buffer_.size() : 1;
    const std::size_t want = std::min(room, std::max<std::size_t>(kHeadRead, buffer_.size()));
    // Grown by what is wanted, never doubled past the limit.
    if (buffer_.capacity() - buffer_.size() < want) buffer_.reserve(buffer_.size() + want);
    if (buffer_.size() > 0) server_.Charge(*this, kSessionBytes + buffer_.capacity());
    stream_.async_read_some(buffer_.prepare(want), [self = Self()](beast::error_code error, std::size_t n) {
      if (self->phase_ != Phase::Head) return;
      if (error) {
        // As a composed read finds it: an end before any byte is the
        // stream's, after some a broken head.
        if (error == net::error::eof) {
          error = http::error::end_of_stream;
          if (self->buffer_.size() > 0) self->head_->put_eof(error);
        }
        return self->OnHead(error);
      }
      self->buffer_.commit(n);
      self->ParseHead();
    });
  }

  void OnHead(beast::error_code error) {
    if (phase_ != Phase::Head) return;
    server_.Settle(*this, Connection::Spare::None, 0);
    req_ = std::make_unique<Request>();
    res_ = std::make_unique<Response>();
    bodyUnread_ = true;
    if (error == http::error::header_limit) return Refuse(431);
    if (error) {
      const bool quiet = error == http::error::end_of_stream || error == beast::error::timeout ||
                         error == net::error::operation_aborted || error == net::error::eof ||
                         error == net::error::connection_reset || buffer_.size() == 0;
      if (quiet) return Close();
      // The request line may have been read before the fields that broke
      // the head: its path tells whether the API's shape answers.
      const std::string target(head_->get().target());
      req_->path = httplib::detail::decode_url(target.substr(0, target.find('?')), false);
      return Refuse(400);
    }
    NoDeadline();
    const auto& message = head_->get();
    req_->method = std::string(message.method_string());
    req_->target = std::string(message.target());
    req_->version = message.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
    for (const auto& field : message) {
      req_->headers.emplace(std::string(field.name_string()), std::string(field.value()));
    }
    req_->remote_addr = address_;
    const std::size_t query = req_->target.find('?');
    req_->path = httplib::detail::decode_url(req_->target.substr(0, query), false);
    if (query != std::string::npos) httplib::detail::parse_query_text(req_->target.substr(query + 1), req_->params);
    // Refused once its path is known, so that the API answers its own shape.
    const Framing framing = FramingOf(*head_);
    if (framing == Framing::Unknown || framing == Framing::Unsupported) {
      // What follows the head is never taken as a request: it is dropped, and
      // the connection closes after the refusal.
      keepAlive_ = false;
      return Refuse(framing == Framing::Unknown ? 400 : 501);
    }
    keepAlive_ = message.keep_alive();
    bodyUnread_ = !head_->is_done();
    if (!HostIsSound(*head_)) {
      keepAlive_ = false;
      return Refuse(400);
    }
    req_->ranges = ByteRanges(*req_);
    route_ = server_.Find(*req_);
    if (route_ == nullptr) return Refuse(404);
    limit_ = route_->options.bodyLimit != 0 ? route_->options.bodyLimit : Settings().bodyLimit;
    phase_ = Phase::Working;
    brokenBody_ = false;
    if (!route_->options.head) return AfterHead();
    if (route_->options.checkWithArrivedBody && !Streamed() && bodyUnread_ && BodyArrived()) {
      if (TakeBufferedBody() == Buffered::Taken) {
        server_.Work([self = Self()] { self->RunHandler(); });
        return;
      }
      // Refused as broken once the head check has passed, as any other.
      brokenBody_ = true;
    }
    server_.Work([self = Self()] { self->CheckHead(); });
  }

  // On a worker: the route's look at the head, before the body is read.
  void CheckHead() {
    bool pass = false;
    try {
      pass = route_->options.head(*req_, *res_);
    } catch (...) {
      server_.Failed(*req_, *res_, std::current_exception());
    }
    if (!pass) {
      server_.FillError(*req_, *res_);
      OnStrand([self = Self()] { self->Write(); });
      return;
    }
    // Nothing more to read: the handler runs in the same turn of this worker.
    // The stream is not in use while a worker has the request.
    const Buffered body = brokenBody_  ? Buffered::Broken
                          : !bodyUnread_ ? Buffered::Taken
                          : Streamed()   ? Buffered::No
                                         : TakeBufferedBody();
    if (body == Buffered::Taken) return RunHandler();
    if (body == Buffered::Broken) {
      res_->status = 400;
      server_.FillError(*req_, *res_);
      OnStrand([self = Self()] { self->Write(); });
      return;
    }
    OnStrand([self = Self()] { self->AfterHead(); });
  }

  enum class Buffered { No, Taken, Broken };

  bool Streamed() const { return static_cast<bool>(route_->options.bodyPiece); }

  // A small body most often came in with its head: it is taken from the
  // buffer at once rather than after another turn of the event loop.
  Buffered TakeBufferedBody() {
    if (!BodyBuffered()) return Buffered::No;
    http::request_parser<http::string_body> parser(std::move(*head_));
    parser.body_limit(limit_);
    beast::error_code error;
    std::size_t used = 0;
    while (!error && !parser.is_done()) {
      const std::size_t n = parser.put(net::buffer(buffer_.data() + used, buffer_.size() - used), error);
      if (n == 0) break;
      used += n;
    }
    head_.reset();
    if (error || !parser.is_done()) return Buffered::Broken;
    buffer_.consume(used);
    bodyUnread_ = false;
    req_->body = std::move(parser.get().body());
    return Buffered::Taken;
  }

  bool BodyBuffered() const {
    const auto length = head_->content_length();
    return length && *length <= limit_ && buffer_.size() >= *length && !req_->has_header("Expect");
  }

  // The whole body is in the buffer, or has come and waits in the socket,
  // so that taking it waits for nothing.
  bool BodyArrived() {
    if (BodyBuffered()) return true;
    if constexpr (kTls) {
      return false;
    } else {
      const auto length = head_->content_length();
      if (!length || *length > limit_ || req_->has_header("Expect")) return false;
      beast::error_code error;
      tcp::socket& socket = Lowest().socket();
      const std::size_t waiting = socket.available(error);
      if (error || buffer_.size() + waiting < *length) return false;
      const std::size_t n = socket.read_some(buffer_.prepare(*length - buffer_.size()), error);
      if (!error) buffer_.commit(n);
      return BodyBuffered();
    }
  }

  void AfterHead() {
    const Buffered body = !bodyUnread_ ? Buffered::Taken : Streamed() ? Buffered::No : TakeBufferedBody();
    if (body == Buffered::Broken) return Refuse(400);
    if (body == Buffered::Taken) {
      phase_ = Phase::Working;
      server_.Work([self = Self()] { self->RunHandler(); });
      return;
    }
    const auto length = head_->content_length();
    if (length && *length > limit_) return Refuse(413);
    if (SameText(req_->get_header_value("Expect"), "100-continue")) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      Deadline(Settings().writeDeadline);
      net::async_write(stream_, net::buffer(kContinue), [self = Self()](beast::error_code error, std::size_t) {
        if (error) return self->Close();
        self->ReadBody();
      });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    if (Streamed()) return StreamBody();
    phase_ = Phase::Body;
    // A small body still coming is no whole request yet, as a head still
    // coming is not; an upload streamed after its head check is one. It
    // holds its fields twice (the parser's and the request's), the read
    // buffer and at most its limit of body.
    const auto length = head_->content_length();
    const std::size_t bytes = buffer_.capacity() + 2 * headBytes_ + (length ? std::min<std::size_t>(*length, limit_) : limit_);
    server_.Settle(*this, Connection::Spare::Unproven, kSessionBytes + bytes);
    body_.emplace(std::move(*head_));
    head_.reset();
    body_->body_limit(limit_);
    Deadline(Settings().bodyDeadline);
    http::async_read(stream_, buffer_, *body_, [self = Self()](beast::error_code error, std::size_t) {
      self->OnBody(error);
    });
  }

  void OnBody(beast::error_code error) {
    if (phase_ != Phase::Body) return;
    server_.Settle(*this, Connection::Spare::None, 0);
    if (error == http::error::body_limit) return Refuse(413);
    if (error == beast::error::timeout || error == net::error::operation_aborted || error == http::error::end_of_stream ||
        error == net::error::eof) {
      return Close();
    }
    if (error) return Refuse(400);
    NoDeadline();
    bodyUnread_ = false;
    req_->body = std::move(body_->get().body());
    body_.reset();
    phase_ = Phase::Working;
    server_.Work([self = Self()] { self->RunHandler(); });
  }

  // A streamed body goes to the route a piece at a time, each written on a
  // worker before the next is read, so a connection holds one piece at most.
  // The body's one deadline runs on meanwhile.
  void StreamBody() {
    phase_ = Phase::Body;
    streamed_.emplace(std::move(*head_));
    head_.reset();
    streamed_->body_limit(limit_);
    piece_.resize(kFilePiece);
    Deadline(Settings().bodyDeadline);
    ReadPiece();
  }

  void ReadPiece() {
    phase_ = Phase::Body;
    auto& body = streamed_->get().body();
    body.data = piece_.data();
    body.size = piece_.size();
    http::async_read(stream_, buffer_, *streamed_, [self = Self()](beast::error_code error, std::size_t) {
      self->OnPiece(error);
    });
  }

  void OnPiece(beast::error_code error) {
    if (phase_ != Phase::Body) return;
    if (error == http::error::need_buffer) error = {};  // the piece is full
    if (error == http::error::body_limit) return Refuse(413);
    if (error == beast::error::timeout || error == net::error::operation_aborted || error == http::error::end_of_stream ||
        error == net::error::eof) {
      return Close();
    }
    if (error) return Refuse(400);
    const std::size_t size = piece_.size() - streamed_->get().body().size;
    const bool done = streamed_->is_done();
    if (size == 0 && !done) return ReadPiece();
    phase_ = Phase::Working;
    server_.Work([self = Self(), size, done] {
      bool taken = false;
      try {
        taken = self->route_->options.bodyPiece(*self->req_, *self->res_, std::string_view(self->piece_.data(), size));
      } catch (...) {
        self->server_.Failed(*self->req_, *self->res_, std::current_exception());
      }
      if (!taken) self->server_.FillError(*self->req_, *self->res_);
      self->OnStrand([self, taken, done] {
        if (self->phase_ == Phase::Closed) return;
        if (!taken) {
          self->bodyUnread_ = !done;  // the rest of the body is dropped
          return self->Write();
        }
        if (!done) return self->ReadPiece();
        self->NoDeadline();
        self->bodyUnread_ = false;
        self->streamed_.reset();
        self->piece_.clear();
        self->piece_.shrink_to_fit();
        self->server_.Work([self] { self->RunHandler(); });
      });
    });
  }

  // On a worker.
  void RunHandler() {
    try {
      route_->handler(*req_, *res_);
    } catch (...) {
      server_.Failed(*req_, *res_, std::current_exception());
    }
    if (res_->held) {
      OnStrand([self = Self()] { self->Hold(); });
      return;
    }
    server_.FillError(*req_, *res_);
    OnStrand([self = Self()] { self->Write(); });
  }

  // An answer refused from what was read so far; the connection closes after
  // it when the body was not read.
  void Refuse(int status) {
    res_->status = status;
    server_.FillError(*req_, *res_);
    Write();
  }

  // A held answer waits as a timer; each attempt runs on a worker.
  void Hold() {
    phase_ = Phase::Held;
    held_ = res_->held;
    std::weak_ptr<Connection> weak = shared_from_this();
    held_->Attach([weak] {
      if (const std::shared_ptr<Connection> connection = weak.lock()) {
        connection->OnStrand([connection] { static_cast<Session*>(connection.get())->WakeHeld(); });
      }
    });
    WatchGone(++holding_);
    ArmHold();
  }

  // A client that closes its connection while its answer waits gives the
  // answer up: what it waits for is undone and the connection closed. Only
  // an end of the stream tells it; bytes of a next request leave it waiting.
  void WatchGone(std::uint64_t holding) {
    if constexpr (kTls) {
      // A TLS client most often ends its session before its socket, and the
      // end of the session is bytes on the socket: it is read through the
      // session, into the buffer where a next request's bytes are kept.
      if (watching_ || buffer_.size() > 0) return;
      watching_ = true;
      stream_.async_read_some(buffer_.prepare(kReadPiece), [self = Self(), holding](beast::error_code error,
                                                                                     std::size_t n) {
        self->watching_ = false;
        if (self->phase_ == Phase::Closed) return;
        if (!error) {
          self->buffer_.commit(n);
          if (self->phase_ == Phase::Idle) self->ReadHead();  // the answer is out: this was the next request's wait
          return;
        }
        if (self->phase_ == Phase::Idle) return self->Close();
        if (self->holding_ == holding && self->held_) {
          if (self->phase_ != Phase::Held) {
            self->goneDuringAttempt_ = true;
            return;
          }
          return self->GiveUpHeld();
        }
        self->closing_ = true;  // the answer under way is the last
      });
      return;
    }
    Lowest().socket().async_wait(tcp::socket::wait_read, [self = Self(), holding](beast::error_code error) {
      if (self->holding_ != holding || self->phase_ == Phase::Closed || !self->held_) return;
      char byte = 0;
      const ssize_t n = error ? -1 : ::recv(self->Lowest().socket().native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n > 0) return;
      if (n < 0 && !error && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return self->WatchGone(holding);
      if (n == 0 && self->req_->version == "HTTP/1.1") return self->ProbeHalfClosed(holding);
      self->Gone();
    });
  }

  // The end of a client's stream is also how it says it has sent all it
  // will (a half-close), and such a client still reads its answer; only a
  // write tells it from a client that closed its socket, which answers with
  // a reset. An HTTP/1.1 client reads past an interim answer of its
  // request, so it is sent "102 Processing" (none may go to an HTTP/1.0
  // client, whose end of stream stays its going), then looked at for the
  // reset at once and each second while its answer waits.
  void ProbeHalfClosed(std::uint64_t holding) {
    const int socket = Lowest().socket().native_handle();
    if (!probed_) {
      probed_ = true;
      constexpr std::string_view kInterim = "HTTP/1.1 102 Processing\r\n\r\n";
      if (::send(socket, kInterim.data(), kInterim.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
          static_cast<ssize_t>(kInterim.size())) {
        return Gone();
      }
    }
    // A reset does not show to reads once the stream's end was read, but it
    // closes the socket's TCP state.
    tcp_info state{};
    socklen_t size = sizeof state;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &state, &size) != 0 || state.tcpi_state == TCP_CLOSE) return Gone();
    probeTimer_.expires_after(std::chrono::seconds(1));
    probeTimer_.async_wait([self = Self(), holding](beast::error_code error) {
      if (error || self->holding_ != holding || self->phase_ == Phase::Closed || !self->held_) return;
      self->ProbeHalfClosed(holding);
    });
  }

  // The held answer's client went away.
  void Gone() {
    if (phase_ != Phase::Held) {
      // An attempt is under way: looked at again once it is back.
      goneDuringAttempt_ = true;
      return;
    }
    GiveUpHeld();
  }

  // On the strand, with no attempt under way.
  void GiveUpHeld() {
    std::shared_ptr<Held> held = std::move(held_);
    held->Detach();
    res_->held.reset();
    Close();
    server_.Work([held] {
      try {
        held->Gone();
      } catch (...) {
      }
    });
  }

  void WakeHeld() {
    if (phase_ == Phase::Held) {
      timer_.cancel();
    } else if (phase_ == Phase::Working && held_) {
      wokenDuringAttempt_ = true;
    }
  }

  void ArmHold() {
    phase_ = Phase::Held;
    if (goneDuringAttempt_) return GiveUpHeld();
    if (stopping_ || wokenDuringAttempt_) {
      wokenDuringAttempt_ = false;
      return TryHeld();
    }
    timer_.expires_at(std::min(SteadyClock::now() + held_->step(), held_->until()));
    timer_.async_wait([self = Self()](beast::error_code) {
      if (self->phase_ == Phase::Held) self->TryHeld();
    });
  }

  void TryHeld() {
    const bool last = stopping_ || SteadyClock::now() >= held_->until();
    phase_ = Phase::Working;
    server_.Work([self = Self(), last] {
      bool answered = true;
      try {
        answered = self->held_->Attempt(*self->res_, last);
      } catch (...) {
        self->server_.Failed(*self->req_, *self->res_, std::current_exception());
      }
      if (!answered && !last) {
        self->OnStrand([self] { self->ArmHold(); });
        return;
      }
      self->res_->held.reset();
      self->server_.FillError(*self->req_, *self->res_);
      // The held answer is let go on the strand, where a wake looks at it.
      self->OnStrand([self] {
        ++self->holding_;
        self->goneDuringAttempt_ = false;
        self->held_->Detach();
        self->held_.reset();
        self->Write();
      });
    });
  }

  void Write() {
    phase_ = Phase::Writing;
    Response& res = *res_;
    if (res.status == -1) res.status = 200;
    closing_ = stopping_ || bodyUnread_ || !keepAlive_;
    const bool head = req_->method == "HEAD";
    // A file answers whole, or its one range.
    fileOffset_ = 0;
    fileLength_ = 0;
    const bool file = static_cast<bool>(res.content_provider_);
    if (file) {
      fileLength_ = res.content_length_;
      if (res.status == 200 && req_->ranges.size() == 1 && res.content_length_ > 0) {
        const auto [first, last] = req_->ranges.front();
        const std::size_t size = res.content_length_;
        std::size_t begin = 0;
        std::size_t end = size - 1;
        if (first < 0) {
          begin = size - std::min<std::size_t>(static_cast<std::size_t>(last), size);
        } else {
          begin = static_cast<std::size_t>(first);
          if (last >= 0) end = std::min<std::size_t>(static_cast<std::size_t>(last), size - 1);
        }
        if (begin <= end && begin < size) {
          res.status = 206;
          fileOffset_ = begin;
          fileLength_ = end - begin + 1;
          res.set_header("Content-Range",
                         "bytes " + std::to_string(begin) + "-" + std::to_string(end) + "/" + std::to_string(size));
        }
      }
    }
    std::string& out = out_;
    out.clear();
    out += "HTTP/1.1 " + std::to_string(res.status) + " ";
    out += std::string(http::obsolete_reason(static_cast<http::status>(res.status)));
    out += "\r\n";
    for (const auto& [name, value] : res.headers) {
      if (SameText(name, "Content-Length") || SameText(name, "Connection")) continue;
      out += name + ": " + value + "\r\n";
    }
    if (file) out += "Accept-Ranges: bytes\r\n";
    if (res.status >= 200 && res.status != 204 && res.status != 304) {
      out += "Content-Length: " + std::to_string(file ? fileLength_ : res.body.size()) + "\r\n";
    }
    out += closing_ ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    const bool withBody = !head && res.status != 204 && res.status != 304 && !file;
    if (!withBody) res.body.clear();
    if (head) fileLength_ = 0;
    fileSent_ = 0;
    const std::array<net::const_buffer, 2> pieces{net::buffer(out), net::buffer(res.body)};
    if (file && fileLength_ > 0) server_.HoldFile(*this);
    Deadline(Settings().writeDeadline);
    WatchPace(out.size() + res.body.size());
    net::async_write(stream_, pieces, [self = Self(), file](beast::error_code error, std::size_t) {
      if (error) return self->Close();
      self->Taken();
      file ? self->NextPiece() : self->Answered();
    });
  }

  // The next piece of a file answer, read on a worker.
  void NextPiece() {
    if (fileSent_ >= fileLength_) return Answered();
    const std::size_t length = std::min(kFilePiece, fileLength_ - fileSent_);
    server_.Work([self = Self(), length] {
      self->piece_.clear();
      httplib::DataSink sink;
      sink.write = [&](const char* data, std::size_t n) {
        self->piece_.append(data, n);
        return true;
      };
      sink.is_writable = [] { return true; };
      bool read = false;
      try {
        read = self->res_->content_provider_(self->fileOffset_ + self->fileSent_, length, sink);
      } catch (...) {
      }
      self->OnStrand([self, read] {
        if (!read || self->piece_.empty() || self->stopping_) return self->Close();
        self->fileSent_ += std::min(self->piece_.size(), self->fileLength_ - self->fileSent_);
        self->Deadline(self->Settings().writeDeadline);
        self->WatchPace(self->piece_.size());
        net::async_write(self->stream_, net::buffer(self->piece_.data(), self->piece_.size()),
                         [self](beast::error_code error, std::size_t) {
                           if (error) return self->Close();
                           self->Taken();
                           self->NextPiece();
                         });
      });
    });
  }

  // A piece of an answer large enough to wait in the socket is watched: not
  // taken within a second, its connection may be closed to make room until
  // it is, as one with no request in hand may.
  void WatchPace(std::size_t bytes) {
    ++piecesWritten_;
    if (bytes < kSlowFrom || !server_.Capped()) return;
    timer_.expires_after(kSlowPiece);
    timer_.async_wait([self = Self(), piece = piecesWritten_](beast::error_code error) {
      if (error || self->phase_ != Phase::Writing || self->piecesWritten_ != piece || self->slow_) return;
      self->slow_ = true;
      self->server_.Spare(*self, Connection::Spare::Slow);
    });
  }
  void Taken() {
    ++piecesWritten_;  // the watch of the piece taken is over
    if (!slow_) return;
    slow_ = false;
    server_.Spare(*this, Connection::Spare::None);
  }

  void Answered() {
    NoDeadline();
    if (closing_) return bodyUnread_ ? Linger() : Close();
    req_.reset();
    res_.reset();
    server_.LetFileGo(*this);
    route_ = nullptr;
    head_.reset();
    body_.reset();
    streamed_.reset();
    out_.clear();
    out_.shrink_to_fit();
    piece_.clear();
    piece_.shrink_to_fit();
    answered_ = true;
    WaitRequest();
  }

  // The rest of a refused request is read and dropped, never kept.
  void Linger() {
    phase_ = Phase::Lingering;
    // What the route kept for the request (a streamed body's file) is let
    // go now rather than once the dropping ends.
    req_.reset();
    res_.reset();
    server_.LetFileGo(*this);
    streamed_.reset();
    if (stopping_) return Close();
    // Its refusal is out: what is left may go first to make room. It reads
    // into a piece of buffer at a time.
    server_.Settle(*this, Connection::Spare::Unproven, kReadPiece);
    if constexpr (!kTls) {
      beast::error_code ignored;
      Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
    }
    lingerUntil_ = SteadyClock::now() + kLingerTotal;
    Drain();
  }

  void Drain() {
    buffer_.consume(buffer_.size());
    const auto now = SteadyClock::now();
    if (now >= lingerUntil_) return Close();
    Deadline(std::min<SteadyClock::duration>(kLingerQuiet, lingerUntil_ - now));
    stream_.async_read_some(buffer_.prepare(kReadPiece), [self = Self()](beast::error_code error, std::size_t n) {
      if (error || self->phase_ != Phase::Lingering) return self->Close();
      self->buffer_.commit(n);
      self->Drain();
    });
  }

  // One timer for every deadline of the connection. It is armed again only
  // when a deadline comes earlier than the one it waits for; when it fires
  // early it waits on for the current one. Most requests end long before
  // their deadline, and a timer set and cancelled for each step of each
  // request would cost more than the request.
  void Deadline(SteadyClock::duration within) {
    deadline_ = SteadyClock::now() + within;
    if (deadlineArmed_ && armedFor_ <= deadline_) return;
    ArmDeadline();
  }
  void NoDeadline() { deadline_ = SteadyClock::time_point::max(); }
  void ArmDeadline() {
    deadlineArmed_ = true;
    armedFor_ = deadline_;
    deadlineTimer_.expires_at(deadline_);
    deadlineTimer_.async_wait([self = Self()](beast::error_code error) {
      if (error || self->phase_ == Phase::Closed) return;  // armed again, or closed
      self->deadlineArmed_ = false;
      if (self->deadline_ == SteadyClock::time_point::max()) return;
      if (SteadyClock::now() >= self->deadline_) return self->Close();
      self->ArmDeadline();
    });
  }

  void Close() {
    if (phase_ == Phase::Closed) return;
    phase_ = Phase::Closed;
    timer_.cancel();
    probeTimer_.cancel();
    deadlineTimer_.cancel();
    if (held_) held_->Detach();
    beast::error_code ignored;
    Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    Lowest().close();
    server_.Closed(*this);
  }

  HttpServer::Impl& server_;
  Stream stream_;
  net::steady_timer timer_;  // a held answer's steps
  net::steady_timer probeTimer_;  // looks for a half-closed client's reset
  net::steady_timer deadlineTimer_;
  SteadyClock::time_point deadline_ = SteadyClock::time_point::max();
  SteadyClock::time_point armedFor_;
  bool deadlineArmed_ = false;
  const std::string address_;
  beast::flat_buffer buffer_;
  Phase phase_ = Phase::Idle;
  bool stopping_ = false;
  bool keepAlive_ = true;
  bool bodyUnread_ = false;
  bool brokenBody_ = false;  // taken unchecked and found broken
  bool closing_ = false;
  bool answered_ = false;  // at least one request answered
  bool slow_ = false;      // a piece of the answer is being taken slower than the floor
  std::uint64_t piecesWritten_ = 0;
  std::size_t headBytes_ = 0;  // of the request's head
  bool watching_ = false;  // a read watches a held answer's TLS client
  bool wokenDuringAttempt_ = false;
  bool goneDuringAttempt_ = false;
  bool probed_ = false;  // the interim answer went out
  std::uint64_t holding_ = 0;  // which held answer a watch for the client's going belongs to
  std::optional<http::request_parser<http::empty_body>> head_;
  std::optional<http::request_parser<http::string_body>> body_;
  std::optional<http::request_parser<http::buffer_body>> streamed_;
  std::unique_ptr<Request> req_;
  std::unique_ptr<Response> res_;
  const Route* route_ = nullptr;
  std::size_t limit_ = 0;
  std::shared_ptr<Held> held_;
  std::string out_;
  std::string piece_;
  std::size_t fileOffset_ = 0;
  std::size_t fileLength_ = 0;
  std::size_t fileSent_ = 0;
  SteadyClock::time_point lingerUntil_;
};

}  // namespace

void HttpServer::Impl::Accept() {
  acceptor.async_accept(net::make_strand(io), [this](beast::error_code error, tcp::socket socket) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stopping) return;
    }
    if (error) {
      // Out of descriptors, most often: one is freed if a connection may
      // make room, else it is tried again shortly rather than in a loop.
      bool room = false;
      if (error == net::error::no_descriptors || error == boost::system::errc::too_many_files_open_in_system) {
        std::lock_guard<std::mutex> lock(mutex);
        room = MakeRoom(0);
      }
      acceptPause.expires_after(room ? std::chrono::milliseconds(1) : std::chrono::milliseconds(100));
      acceptPause.async_wait([this](beast::error_code paused) {
        if (!paused) Accept();
      });
      return;
    }
    // The next is taken while this one is looked at, on another strand.
    Accept();
    Open(std::move(socket), {});
  });
}

void HttpServer::Impl::Open(tcp::socket socket, SteadyClock::time_point since) {
  beast::error_code error;
  const tcp::endpoint remote = socket.remote_endpoint(error);
  if (error) return;
  net::ip::address from = remote.address();
  if (from.is_v6() && from.to_v6().is_v4_mapped()) from = from.to_v6().to_v4();
  const std::string address = from.to_string();
  socket.set_option(tcp::no_delay(true), error);
  const bool again = since != SteadyClock::time_point();
  // A client that has stopped sending before it is let in (it closed, or
  // reset the stream, often while it waited for room) makes no room: let
  // in, it would hold a place until its first read found the end, and a
  // player's connection would have been closed for it. One that sent
  // nothing is dropped; one that sent bytes first may have sent a whole
  // request and be waiting for its answer, so it takes a place only when
  // one is free.
  bool ended = false;
  bool gone = false;
  if (Capped()) {
    pollfd look{socket.native_handle(), POLLIN | POLLRDHUP, 0};
    ended = ::poll(&look, 1, 0) == 1 && (look.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    if (ended) {
      char byte = 0;
      const ssize_t n = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      gone = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
  }
  Holder* holder = nullptr;
  {
    // Past its share, an address's new connection is closed at once.
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping) return;
    holder = Enter(address);
    if (again) {
      --holder->waiting;
      --waiting;
    }
    if (gone) {
      Prune(holder);
      return;
    }
    if (settings.connectionsPerAddress != 0 && holder->held >= settings.connectionsPerAddress) {
      Prune(holder);
      return;
    }
    if (Capped() && sockets - leaving >= settings.connectionLimit && (ended || !MakeRoom(holder->held + 1))) {
      // Past the cap with none to close, or for a client that stopped
      // sending: a few new connections, no more
      // than two of an address, wait a moment unread for an answer that is
      // being taken too slowly to be found so, rather than being closed at
      // once while a wave of fresh downloads fills every place.
      const auto now = SteadyClock::now();
      if (!again) since = now;
      if (now - since >= kRoomWait || waiting >= kMostWaiting || holder->waiting >= kMostWaitingPerAddress) {
        Prune(holder);
        return;
      }
      ++holder->waiting;
      ++waiting;
      auto timer = std::make_shared<net::steady_timer>(socket.get_executor());
      auto held = std::make_shared<tcp::socket>(std::move(socket));
      timer->expires_after(kRoomWaitStep);
      timer->async_wait([this, timer, held, since](beast::error_code) { Open(std::move(*held), since); });
      return;
    }
    for (Holder* node = holder; node != nullptr; node = node->parent) ++node->held;
    peakHeld = std::max(peakHeld, root.held);
    if (Capped()) ++sockets;
  }
  std::shared_ptr<Connection> connection;
  if (tls) {
    connection = std::make_shared<Session<TlsStream>>(*this, TlsStream(std::move(socket), *tls), address);
  } else {
    connection = std::make_shared<Session<PlainStream>>(*this, PlainStream(std::move(socket)), address);
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    live.emplace(connection.get(), connection);
    connection->holder = holder;
    if (Capped()) {
      connection->counted = true;
      SetSpare(*connection, Connection::Spare::Unproven);
    } else {
      Refresh(holder);
    }
  }
  connection->OnStrand([connection] { connection->Start(); });
}

HttpServer::HttpServer(HttpSettings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}

HttpServer::~HttpServer() {
  impl_->workers.join();
}

bool HttpServer::valid() const { return impl_->tlsValid; }

void HttpServer::Add(const char* method, const std::string& pattern, Handler handler, RouteOptions options) {
  impl_->routes.push_back(Route{method, std::regex(pattern), std::move(handler), std::move(options)});
}

void HttpServer::Get(const std::string& pattern, Handler handler, RouteOptions options) {
  Add("GET", pattern, std::move(handler), std::move(options));
}
void HttpServer::Post(const std::string& pattern, Handler handler, RouteOptions options) {
  Add("POST", pattern, std::move(handler), std::move(options));
}
void HttpServer::Put(const std::string& pattern, Handler handler, RouteOptions options) {
  Add("PUT", pattern, std::move(handler), std::move(options));
}
void HttpServer::Delete(const std::string& pattern, Handler handler, RouteOptions options) {
  Add("DELETE", pattern, std::move(handler), std::move(options));
}
void HttpServer::SetErrorHandler(Handler handler) { impl_->errorHandler = std::move(handler); }
void HttpServer::SetExceptionHandler(ExceptionHandler handler) { impl_->exceptionHandler = std::move(handler); }

int HttpServer::Listen(const std::string& host, int port) {
  beast::error_code error;
  tcp::endpoint endpoint;
  const net::ip::address address = net::ip::make_address(host, error);
  if (!error) {
    endpoint = tcp::endpoint(address, static_cast<unsigned short>(port));
  } else {
    tcp::resolver resolver(impl_->io);
    const auto found = resolver.resolve(host, std::to_string(port), error);
    if (error || found.empty()) return -1;
    endpoint = found.begin()->endpoint();
  }
  tcp::acceptor& acceptor = impl_->acceptor;
  // Exclusive: a second service on the same port is refused, never shares it.
  acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.set_option(net::socket_base::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
  if (error) {
    beast::error_code ignored;
    acceptor.close(ignored);
    return -1;
  }
  return acceptor.local_endpoint(error).port();
}

bool HttpServer::Run() {
  if (!impl_->acceptor.is_open()) return false;
  impl_->Accept();
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < impl_->settings.eventThreads; ++i) threads.emplace_back([this] { impl_->io.run(); });
  impl_->io.run();
  for (std::thread& thread : threads) thread.join();
  impl_->workers.join();
  return true;
}

void HttpServer::Stop() {
  Impl* impl = impl_.get();
  net::post(impl->io, [impl] {
    std::vector<std::shared_ptr<Connection>> connections;
    {
      std::lock_guard<std::mutex> lock(impl->mutex);
      impl->stopping = true;
      for (const auto& [pointer, weak] : impl->live) {
        if (std::shared_ptr<Connection> connection = weak.lock()) connections.push_back(std::move(connection));
      }
    }
    beast::error_code ignored;
    impl->acceptor.close(ignored);
    impl->acceptPause.cancel();
    {
      std::lock_guard<std::mutex> lock(impl->mutex);
      impl->trimTimer.cancel();
    }
    for (const std::shared_ptr<Connection>& connection : connections) {
      connection->OnStrand([connection] { connection->Shutdown(); });
    }
  });
}

}  // namespace services
