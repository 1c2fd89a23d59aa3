// The JSON endpoints under /v1/: what the game client and the game servers
// send, answered with the error codes they read.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "services/address_group.h"
#include "services/answers.h"
#include "services/display_names.h"
#include "services/online.h"
#include "services/requests.h"
#include "services/service.h"

namespace services {

namespace {

using nlohmann::json;

constexpr std::int64_t kMinuteMs = 60 * 1000;
constexpr std::int64_t kFailureWindowMs = 15 * kMinuteMs;
// How far apart the checks of a slowed account come for the addresses it
// does not know.
constexpr std::int64_t kSlowedCheckMs = 1000;
// How long ahead an address that has not failed may take its turn on a
// slowed account; later than that it is refused.
constexpr std::int64_t kSlowedWaitMs = 2000;
// How often a request waiting for its turn or its hash looks again between wakes.
constexpr std::int64_t kHeldStepMs = 250;
// The longest wait for a hash once its turn has come: the queue's bound
// keeps it far shorter; past it the service is not keeping up.
constexpr std::int64_t kHashWaitMs = 30000;
constexpr std::size_t kWaitingHashesPerSlot = 8;
constexpr std::size_t kWaitingHashesPerGroup = 4;
// Counts the failed checks of an address group over every account.
constexpr char kAddressFailures[] = "sign-in-failures-address:";
// And of the networks it lies in, by the address groups of theirs that
// failed lately, so that one player's mistakes count once, whatever their
// number. Past its allowance a network ranks as an address that failed,
// counting the addresses whose first guess is being checked too: a choice of
// who goes first, made before guesses sent at once are checked. One whose
// addresses did fail past it also waits for its hashes as one address,
// however many addresses its guesses came from: a refusal, which mere
// sign-ins at once must not bring about.
constexpr char kNetworkGuesses[] = "sign-in-guesses-network:";
constexpr char kNetworkFailures[] = "sign-in-failures-network:";
constexpr std::int64_t kSmallNetworkFailures = 4;  // an IPv4 /24, an IPv6 /56
constexpr std::int64_t kWideNetworkFailures = 16;  // an IPv6 /48
constexpr std::int64_t kSlowDownSeconds = 10;
constexpr std::size_t kMaxAddressBytes = 262;
constexpr std::size_t kMinServerSecretBytes = 43;
constexpr std::size_t kMaxServerSecretBytes = 128;
// The first bytes of every join proof's message, as the game client builds it.
constexpr char kJoinProofLabel[8] = {'Z', 'M', 'J', 'O', 'I', 'N', 'v', '1'};

std::int64_t FailureAllowance(const AddressNetwork& network) {
  // Only an IPv6 network is ever as wide as /48.
  return network.prefixBits == 48 ? kWideNetworkFailures : kSmallNetworkFailures;
}

json PlayerJson(const Account& account) {
  return json{{"id", account.id}, {"displayName", account.displayName}, {"role", account.role}};
}

json CredentialsJson(const SignIn& signIn) {
  return json{{"accessToken", signIn.accessToken},
              {"refreshToken", signIn.refreshToken},
              {"expiresIn", signIn.expiresInSeconds},
              {"tokenType", "Bearer"},
              // Someone who signed in once keeps playing locally while the
              // service cannot be reached.
              {"offlineAllowed", true},
              {"player", PlayerJson(signIn.account)}};
}

bool ValidServerSecret(const std::string& secret) {
  if (secret.size() < kMinServerSecretBytes || secret.size() > kMaxServerSecretBytes) return false;
  return secret.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
         std::string::npos;
}

bool ValidAddress(const std::string& address) {
  if (address.empty() || address.size() > kMaxAddressBytes) return false;
  return address.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-:[]") ==
         std::string::npos;
}

Bytes32 ExpectedProof(const Bytes32& key, const std::string& ticketId, const std::string& serverId,
                      const Bytes32& challenge) {
  std::string message(kJoinProofLabel, sizeof kJoinProofLabel);
  const auto ticket = ParseUuid(ticketId);
  const auto server = ParseUuid(serverId);
  message.append(reinterpret_cast<const char*>(ticket->data()), ticket->size());
  message.append(reinterpret_cast<const char*>(server->data()), server->size());
  message.append(reinterpret_cast<const char*>(challenge.data()), challenge.size());
  return HmacSha256(key, message);
}

json SessionJson(const PlaySession& session) {
  return json{{"id", session.id},
              {"startedAt", IsoTime(session.startedAt)},
              {"lastSeenAt", IsoTime(session.lastSeenAt)},
              {"endedAt", session.endedAt == 0 ? json(nullptr) : json(IsoTime(session.endedAt))}};
}

}  // namespace

Service::Service(Store& store, ServiceSettings settings)
    : store_(store),
      settings_(std::move(settings)),
      hashes_(HashQueueSettings{settings_.concurrentHashes,
                                kWaitingHashesPerSlot * static_cast<std::size_t>(std::max(settings_.concurrentHashes, 1)),
                                kWaitingHashesPerGroup, settings_.hashBudgetFile}) {
  decoyHash_ = HashPassword(NewSecret(), settings_.passwordCost);
}

void Service::Install(HttpServer& server) {
  server.SetErrorHandler([](const Request& req, Response& res) {
    const bool page = req.path.rfind("/v1/", 0) != 0;
    const char* code = res.status == 413   ? "payload_too_large"
                       : res.status == 404 ? "not_found"
                       : res.status == 400 ? "invalid_request"
                       : res.status == 501 ? "not_implemented"
                       : res.status >= 500 ? "internal_error"
                                           : "invalid_request";
    if (page) {
      res.set_content(std::to_string(res.status) + " " + code + "\n", "text/plain; charset=utf-8");
    } else {
      res.set_content(json{{"code", code}}.dump(), "application/json");
    }
  });
  server.SetExceptionHandler([](const Request& req, Response& res, std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "zelmoran_services: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(), error.what());
    } catch (...) {
      std::fprintf(stderr, "zelmoran_services: %s %s failed\n", req.method.c_str(), req.path.c_str());
    }
    Refuse(res, 500, "internal_error");
  });
  InstallApi(server);
  InstallWebsite(server);
}

enum class HashEnd { Ran, NoRoom, Unavailable };

// A request's wait for its hash: for its turn first when it has one to wait
// for (a time of the store's clock), then for the hash queue.
struct Service::HashWait {
  HashQueue* queue = nullptr;
  std::int64_t turnAt = 0;
  Standing standing = Standing::NoAccount;
  std::string group;
  HashJob job;
  // With the ticket, done when the hash ran.
  std::function<void(Response&, HashEnd, const HashTicket*)> then;
  // Undoes what the request wrote on its way in, when its client went away
  // before its hash started.
  std::function<void()> undo;
  std::function<void()> wake;
  std::shared_ptr<HashTicket> ticket;
  ~HashWait() {
    if (ticket) queue->Cancel(ticket);
  }
};

struct Service::PasswordAttempt {
  std::string login;
  std::string password;
  SignInPlace place;
  PasswordAnswer answer;
  std::string group;
  // The group its hash waits among: its address's, or a network's that failed.
  std::string queueGroup;
  std::optional<std::pair<Account, std::string>> found;
  std::string pairKey;
  std::string accountKey;
  std::string deviceKey;  // set when the account knows the browser and not the address
  std::optional<std::string> knownDevice;  // the browser's device id, when the account knows it
  std::string addressKey;
  Store::EventSlot address;
  Store::EventSlot pair;
  Store::EventSlot account;
  Store::EventSlot device;
  // The networks' ranking counts taken for an address that had not failed:
  // kept as its first failure when it fails.
  std::vector<std::pair<std::string, Store::EventSlot>> networks;
  Standing standing = Standing::NoAccount;
  std::int64_t turnAt = 0;
  bool verified = false;

  // The address's count too when nothing was tried: its client went away
  // before the hash started.
  void GiveBack(Store& store, bool address = false) const {
    std::vector<std::pair<std::string, Store::EventSlot>> slots{{pairKey, pair}, {accountKey, account}};
    if (!deviceKey.empty()) slots.emplace_back(deviceKey, device);
    slots.insert(slots.end(), networks.begin(), networks.end());
    if (address) slots.emplace_back(addressKey, this->address);
    store.GiveBackEvents(slots);
  }
};

std::string Service::PlaceDigest(const char* kind, const std::string& what) const {
  return Hex(HmacSha256(settings_.signInKey, std::string("known ") + kind + "\n" + what));
}

std::optional<std::string> Service::DeviceOfCookie(const std::string& cookie) const {
  const std::size_t dot = cookie.find('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string device = cookie.substr(0, dot);
  if (!DecodeSecretText(device)) return std::nullopt;
  const std::string expected = SecretText(HmacSha256(settings_.signInKey, "device cookie\n" + device));
  if (!EqualConstantTime(std::string_view(cookie).substr(dot + 1), expected)) return std::nullopt;
  return device;
}

std::string Service::RememberSignIn(const std::string& accountId, const SignInPlace& place,
                                    const std::optional<std::string>& knownDevice) {
  std::vector<std::string> places{PlaceDigest("address", AddressGroup(place.address))};
  std::string cookie;
  if (place.deviceCookie) {
    // A browser keeps its id only for an account that knows it: an id that
    // another planted in it would otherwise become a place of this account,
    // and the one who planted it would be checked as its player.
    const std::string device = knownDevice ? *knownDevice : NewSecret();
    places.push_back(PlaceDigest("device", device));
    cookie = device + "." + SecretText(HmacSha256(settings_.signInKey, "device cookie\n" + device));
  }
  store_.RememberPlaces(accountId, places);
  return cookie;
}

void Service::WaitForHash(const std::shared_ptr<HashWait>& wait, Response& res) {
  const auto submit = [this](HashWait& w) {
    w.ticket = hashes_.Submit(w.standing, w.group, std::move(w.job), w.wake);
    return w.ticket != nullptr;
  };
  const auto attempt = [this, wait, submit](Response& r, bool last) {
    HashWait& w = *wait;
    if (!w.ticket) {
      if (store_.clock().NowMs() < w.turnAt && !last) return false;
      if (last || !submit(w)) {
        w.then(r, last ? HashEnd::Unavailable : HashEnd::NoRoom, nullptr);
        return true;
      }
    }
    switch (w.ticket->state()) {
      case HashTicket::State::Done: w.then(r, HashEnd::Ran, w.ticket.get()); return true;
      case HashTicket::State::Refused: w.then(r, HashEnd::NoRoom, nullptr); return true;
      case HashTicket::State::Lost: w.then(r, HashEnd::Unavailable, nullptr); return true;
      default: break;
    }
    if (!last) return false;
    hashes_.Cancel(w.ticket);
    w.then(r, HashEnd::Unavailable, nullptr);
    return true;
  };
  const std::int64_t waitMs = std::max<std::int64_t>(wait->turnAt - store_.clock().NowMs(), 0);
  auto held = std::make_shared<Held>(std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs + kHashWaitMs),
                                     std::chrono::milliseconds(kHeldStepMs), attempt);
  wait->wake = [weak = std::weak_ptr<Held>(held)] {
    if (const std::shared_ptr<Held> waiting = weak.lock()) waiting->Wake();
  };
  // A request whose client has gone gives its place up; what it wrote on its
  // way in is undone unless its hash has started.
  held->OnGone([this, wait] {
    HashWait& w = *wait;
    const bool started = w.ticket && !hashes_.Cancel(w.ticket) &&
                         (w.ticket->state() == HashTicket::State::Running || w.ticket->state() == HashTicket::State::Done);
    w.ticket.reset();
    if (!started && w.undo) w.undo();
  });
  // A turn that has come: a queue without room refuses at once.
  if (waitMs == 0 && !submit(*wait)) return wait->then(res, HashEnd::NoRoom, nullptr);
  res.held = std::move(held);
}

bool Service::HasNewPasswordRoom(const std::string& address) {
  return hashes_.HasRoom(Standing::SignUp, AddressGroup(address));
}

void Service::HashNewPassword(std::string password, const std::string& address, Response& res, NewHashAnswer then,
                              std::function<void()> undo) {
  auto wait = std::make_shared<HashWait>();
  wait->queue = &hashes_;
  wait->group = AddressGroup(address);
  // Below the sign-ins of the accounts there are: a flood of new accounts
  // never takes their players' places.
  wait->standing = Standing::SignUp;
  wait->job = HashJob{HashJob::Kind::Hash, std::move(password),
                      std::to_string(settings_.passwordCost.opsLimit) + "," +
                          std::to_string(settings_.passwordCost.memLimitBytes)};
  wait->undo = undo;
  wait->then = [then = std::move(then), undo](Response& r, HashEnd end, const HashTicket* ticket) {
    if (end == HashEnd::Ran && !ticket->result().empty()) return then(r, ticket->result(), nullptr);
    if (undo) undo();
    then(r, std::nullopt, end == HashEnd::NoRoom ? "rate_limited" : "service_unavailable");
  };
  WaitForHash(wait, res);
}

bool Service::TurnMayBeFree(const std::string& key, std::int64_t latestMs) {
  std::lock_guard<std::mutex> lock(turnsMutex_);
  const auto seen = turnsSeen_.find(key);
  return seen == turnsSeen_.end() || seen->second <= latestMs;
}

void Service::SawTurn(const std::string& key, std::int64_t nextMs) {
  // Kept for the accounts slowed lately only.
  constexpr std::size_t kMostTurnsSeen = 4096;
  const std::int64_t now = store_.clock().NowMs();
  std::lock_guard<std::mutex> lock(turnsMutex_);
  if (turnsSeen_.size() >= kMostTurnsSeen) {
    std::erase_if(turnsSeen_, [now](const auto& turn) { return turn.second <= now; });
    if (turnsSeen_.size() >= kMostTurnsSeen) turnsSeen_.clear();
  }
  std::int64_t& next = turnsSeen_[key];
  next = std::max(next, nextMs);
}

// A place among the writers of one account's sign-ins from places it does
// not know, held while it lasts.
struct Service::AccountAdmission {
  AccountAdmission(Service& service, std::string account) : service(service), id(std::move(account)) {
    std::lock_guard<std::mutex> lock(service.admittingMutex_);
    int& count = service.admittingPerAccount_[id];
    admitted = count < std::max(service.settings_.concurrentHashes, 1);
    if (admitted) {
      ++count;
    } else if (count == 0) {
      service.admittingPerAccount_.erase(id);
    }
  }
  ~AccountAdmission() {
    if (!admitted) return;
    std::lock_guard<std::mutex> lock(service.admittingMutex_);
    const auto found = service.admittingPerAccount_.find(id);
    if (found != service.admittingPerAccount_.end() && --found->second == 0) service.admittingPerAccount_.erase(found);
  }
  AccountAdmission(const AccountAdmission&) = delete;
  AccountAdmission& operator=(const AccountAdmission&) = delete;

  Service& service;
  std::string id;
  bool admitted = false;
};

bool Service::AdmitPassword(PasswordAttempt& a, PasswordOutcome* refusal) {
  const RateLimits& limits = settings_.limits;
  const auto refuse = [&](int status, const char* code) {
    refusal->status = status;
    refusal->code = code;
    return false;
  };
  a.group = AddressGroup(a.place.address);
  a.found = store_.FindLogin(a.login);
  // No name can hold them any more; a name made before that still signs in.
  if (!a.found && HoldsInvisibleCharacters(a.login)) {
    refusal->problem = kInvisibleNameProblem;
    return refuse(400, "invalid_request");
  }
  // Counted for the account the login finds, whichever of its spellings was
  // typed, and kept as digests: what people type as a login is sometimes
  // their password.
  const std::string name = a.found ? "account " + a.found->first.id : "name " + NameKey(Nfkc(a.login));
  a.accountKey = "sign-in-failures:" + SecretHash(name);
  a.pairKey = "sign-in-failures-from:" + SecretHash(name + '\n' + a.group);
  // A place the account signed in from before is not slowed by others'
  // guesses; a browser known without its address, only while its own
  // failures stay under the limit, so a copied cookie is no way around it.
  bool known = false;
  if (a.found) {
    std::vector<std::string> places{PlaceDigest("address", a.group)};
    const std::optional<std::string> device =
        a.place.deviceCookie ? DeviceOfCookie(*a.place.deviceCookie) : std::nullopt;
    if (device) places.push_back(PlaceDigest("device", *device));
    const std::vector<std::string> knownPlaces = store_.KnownPlaces(a.found->first.id, places);
    known = !knownPlaces.empty();
    if (device && std::find(knownPlaces.begin(), knownPlaces.end(), places.back()) != knownPlaces.end()) {
      a.knownDevice = device;
    }
    if (known && knownPlaces.front() != places.front()) {
      a.deviceKey = "sign-in-failures-device:" + SecretHash(name + '\n' + *device);
      if (store_.PeekEvent(a.deviceKey, kFailureWindowMs) >= limits.failuresPerAccountPer15Minutes) {
        a.deviceKey.clear();
        known = false;
      }
    }
  }
  // Taken turns only move later: a turn this process saw taken further ahead
  // than any address may wait refuses a stranger before anything more is read.
  const std::string turnKey = "sign-in-turn:" + SecretHash(name);
  if (!known && !TurnMayBeFree(turnKey, store_.clock().NowMs() + kSlowedWaitMs)) {
    return refuse(429, "rate_limited");
  }
  // Failed when the address failed lately, or a network it lies in is past
  // its allowance; the widest network whose addresses failed past it is then
  // its group in the hash queue.
  std::vector<std::string> failureKeys{kAddressFailures + a.group};
  const std::vector<AddressNetwork> networks = AddressNetworks(a.place.address);
  for (const AddressNetwork& network : networks) {
    failureKeys.push_back(kNetworkGuesses + network.text);
    failureKeys.push_back(kNetworkFailures + network.text);
  }
  const std::vector<std::int64_t> failed = store_.PeekEvents(failureKeys, kFailureWindowMs);
  const bool addressClean = failed.front() == 0;
  bool clean = addressClean;
  a.queueGroup = a.group;
  for (std::size_t i = 0; i < networks.size(); ++i) {
    const std::int64_t allowance = FailureAllowance(networks[i]);
    if (failed[1 + 2 * i] >= allowance) clean = false;
    if (failed[2 + 2 * i] >= allowance) a.queueGroup = networks[i].text;
  }
  const std::int64_t failures = limits.failuresPerAccountPer15Minutes;
  // An account guessed at past the limit is slowed down, not closed: the
  // places it does not know share a check a second, in the order they
  // asked. One that has not failed may wait its turn a little; one that has
  // failed takes a turn only when nobody waits for it. A fresh address costs
  // a guesser nothing, so these rank below every other hash, whatever their
  // address, and one that finds no turn is refused on reads alone.
  const std::int64_t now = store_.clock().NowMs();
  const std::int64_t latestTurn = now + (clean ? kSlowedWaitMs : 0);
  // A login that finds no account is slowed alike, so that its answers do
  // not tell whether the account is there.
  const bool slowed = !known && store_.PeekEvent(a.accountKey, kFailureWindowMs) >= failures;
  if (slowed && !TurnMayBeFree(turnKey, latestTurn)) return refuse(429, "rate_limited");
  if (slowed) {
    const std::optional<std::int64_t> next = store_.NextTurn(turnKey);
    if (next) SawTurn(turnKey, *next);
    if (next && *next > latestTurn) return refuse(429, "rate_limited");
  }
  // A login that finds no account cannot be a player's: it waits behind them.
  a.standing = known    ? Standing::Known
               : slowed ? Standing::Slowed
               : !a.found ? Standing::NoAccount
               : clean    ? Standing::Clean
                          : Standing::Failed;
  // Refused before any count is written when the hashes could not take it:
  // a flood of sign-ins then costs reads alone.
  if (!hashes_.HasRoom(a.standing, a.queueGroup)) return refuse(429, "rate_limited");
  // The counts are writes, which a slow disk makes wait for each other: the
  // sign-ins writing them at once are bounded, so that they never take the
  // workers every other request needs. Each standing has a bound of its
  // own, so that the places an account knows and the accounts nobody guesses
  // at are never refused for the writes of guessers.
  const int slots = std::max(settings_.concurrentHashes, 1);
  const bool trusted = a.standing == Standing::Known || a.standing == Standing::Clean;
  std::atomic<int>& admitting = admitting_[static_cast<int>(a.standing)];
  if (admitting.fetch_add(1) >= slots * (trusted ? 4 : 1)) {
    --admitting;
    return refuse(429, "rate_limited");
  }
  struct Admitted {
    std::atomic<int>& count;
    ~Admitted() { --count; }
  } admitted{admitting};
  // Nor for those of strangers at one account before it is slowed: an
  // account's unknown places share a few of the writers.
  std::optional<AccountAdmission> forAccount;
  if (a.found && a.standing != Standing::Known) {
    forAccount.emplace(*this, a.found->first.id);
    if (!forAccount->admitted) return refuse(429, "rate_limited");
  }
  a.turnAt = now;
  if (slowed) {
    const std::optional<std::int64_t> turn = store_.TakeTurn(turnKey, now, kSlowedCheckMs, latestTurn);
    if (!turn) return refuse(429, "rate_limited");
    SawTurn(turnKey, *turn + kSlowedCheckMs);
    a.turnAt = *turn;
  }
  // Each guess takes its place in the counts before its hash is checked and
  // gives it back once it proves right, so guesses sent at once cannot pass
  // the limit between the reading of a count and its writing.
  a.addressKey = "sign-in-address:" + a.group;
  std::vector<Store::EventLimit> counts{{a.addressKey, kMinuteMs, limits.signInsPerAddressPerMinute}};
  if (!a.deviceKey.empty()) counts.push_back({a.deviceKey, kFailureWindowMs, failures});
  counts.push_back({a.pairKey, kFailureWindowMs, failures});
  counts.push_back({a.accountKey, kFailureWindowMs, std::numeric_limits<std::int64_t>::max()});
  const std::size_t pairAt = a.deviceKey.empty() ? 1 : 2;
  // An address's first guess counts for its networks' ranking as it comes, as
  // the others are taken, so that guesses sent at once from many addresses of
  // one network find its allowance passed before any is checked.
  if (addressClean) {
    for (const AddressNetwork& network : networks) {
      counts.push_back({kNetworkGuesses + network.text, kFailureWindowMs, std::numeric_limits<std::int64_t>::max()});
    }
  }
  const std::vector<Store::EventSlot> taken = store_.TakeEventsWithin(counts);
  if (taken.size() < counts.size()) {
    // The address's count and the pair's stay taken: they count attempts.
    if (!a.deviceKey.empty() && taken.size() >= 2) store_.GiveBackEvent(a.deviceKey, taken[1]);
    return refuse(429, "rate_limited");
  }
  a.address = taken.front();
  if (!a.deviceKey.empty()) a.device = taken[1];
  a.pair = taken[pairAt];
  a.account = taken[pairAt + 1];
  for (std::size_t i = pairAt + 2; i < taken.size(); ++i) a.networks.emplace_back(counts[i].key, taken[i]);
  // Guesses that came at once, each before the others were counted, find
  // the limit passed in the count they took.
  if (!known && !slowed && a.account.count > failures) {
    a.standing = Standing::Slowed;
    const std::optional<std::int64_t> turn = store_.TakeTurn(turnKey, now, kSlowedCheckMs, latestTurn);
    if (!turn) {
      // Given back: no guess was checked.
      a.GiveBack(store_);
      return refuse(429, "rate_limited");
    }
    SawTurn(turnKey, *turn + kSlowedCheckMs);
    a.turnAt = *turn;
  }
  return true;
}

void Service::FinishPassword(PasswordAttempt& a, Response& res, bool checked) {
  PasswordOutcome outcome;
  if (!checked) {
    a.GiveBack(store_);
    outcome.status = 429;
    outcome.code = "rate_limited";
    return a.answer(res, outcome);
  }
  if (!a.found || !a.verified) {
    // The networks count the address's first failure in its window alone.
    if (store_.CountEvent(kAddressFailures + a.group, kFailureWindowMs) == 1) {
      std::vector<Store::EventLimit> networks;
      for (const AddressNetwork& network : AddressNetworks(a.place.address)) {
        networks.push_back({kNetworkFailures + network.text, kFailureWindowMs, std::numeric_limits<std::int64_t>::max()});
      }
      if (!networks.empty()) store_.TakeEventsWithin(networks);
    }
    outcome.status = 401;
    outcome.code = "invalid_credentials";
    return a.answer(res, outcome);
  }
  a.GiveBack(store_);
  if (a.found->first.banned) {
    outcome.status = 403;
    outcome.code = "account_banned";
    return a.answer(res, outcome);
  }
  outcome.account = a.found->first;
  outcome.deviceCookie = RememberSignIn(a.found->first.id, a.place, a.knownDevice);
  a.answer(res, outcome);
}

void Service::SignInByPassword(std::string login, std::string password, SignInPlace place, Response& res,
                               PasswordAnswer answer) {
  auto attempt = std::make_shared<PasswordAttempt>();
  attempt->login = std::move(login);
  attempt->password = std::move(password);
  attempt->place = std::move(place);
  attempt->answer = std::move(answer);
  PasswordOutcome refusal;
  if (!AdmitPassword(*attempt, &refusal)) return attempt->answer(res, refusal);
  auto wait = std::make_shared<HashWait>();
  wait->queue = &hashes_;
  wait->turnAt = attempt->turnAt;
  wait->standing = attempt->standing;
  wait->group = attempt->queueGroup;
  wait->job = HashJob{HashJob::Kind::Verify, attempt->password, attempt->found ? attempt->found->second : decoyHash_};
  wait->undo = [this, attempt] { attempt->GiveBack(store_, true); };
  wait->then = [this, attempt](Response& r, HashEnd end, const HashTicket* ticket) {
    if (end == HashEnd::Unavailable) {
      attempt->GiveBack(store_);
      PasswordOutcome outcome;
      outcome.status = 503;
      outcome.code = "service_unavailable";
      return attempt->answer(r, outcome);
    }
    attempt->verified = ticket != nullptr && ticket->result() == "1";
    FinishPassword(*attempt, r, end == HashEnd::Ran);
  };
  WaitForHash(wait, res);
}

void Service::InstallApi(HttpServer& server) {
  // The signed-in player of a request, or the refusal already written.
  const auto authorize = [this](const Request& req, Response& res,
                                bool withPlayedSeconds = false) -> std::optional<TokenCheck> {
    return AuthorizeToken(store_, req, res, withPlayedSeconds);
  };
  const auto authorizeServer = [this](const Request& req, Response& res) -> std::optional<std::string> {
    if (const std::string* known = FromHead<std::string>(req)) return *known;
    const std::string secret = BearerToken(req);
    std::optional<std::string> serverId = ValidServerSecret(secret) ? store_.ServerBySecret(secret) : std::nullopt;
    if (!serverId) Refuse(res, 401, "unauthorized");
    return serverId;
  };
  const RouteOptions player = IdentifiedFirst(authorize);
  // The routes that a body already in with its head lets check the token
  // and do their work in one statement, saving a trip to PostgreSQL. SQLite
  // has no trip to save, and its check made apart keeps the writers' lock short.
  RouteOptions playerWithBody = player;
  playerWithBody.checkWithArrivedBody = store_.Engine() == "postgresql";
  const RouteOptions serverCaller = IdentifiedFirst(authorizeServer);

  server.Post("/v1/game/device/start", Guarded([this](const Request& req, Response& res) {
    const std::optional<DeviceStartRequest> request = ParseDeviceStart(req.body);
    if (!request) return Refuse(res, 400, "invalid_request");
    if (store_.CountEvent("device-start:" + AddressGroup(req.remote_addr), kMinuteMs) >
        settings_.limits.deviceStartsPerAddressPerMinute) {
      return Refuse(res, 429, "rate_limited");
    }
    const std::string deviceCode = NewSecret();
    const std::string userCode = store_.CreateDevice(deviceCode, request->label);
    if (userCode.empty()) return Refuse(res, 503, "service_unavailable");
    const std::string page = settings_.websiteOrigin + "/game/link";
    Answer(res, 200,
           json{{"deviceCode", deviceCode},
                {"userCode", userCode},
                {"verificationUri", page},
                {"verificationUriComplete", page + "?code=" + userCode},
                {"expiresIn", store_.lifetimes().deviceMs / 1000},
                {"interval", store_.lifetimes().devicePollMs / 1000}});
  }));

  server.Post("/v1/game/device/poll", Guarded([this](const Request& req, Response& res) {
    const std::optional<DevicePollRequest> request = ParseDevicePoll(req.body);
    if (!request) return Refuse(res, 400, "invalid_request");
    const DevicePoll poll = store_.PollDevice(request->deviceCode);
    const std::int64_t interval = store_.lifetimes().devicePollMs / 1000;
    switch (poll.state) {
      case DevicePoll::State::Unknown: return Refuse(res, 404, "unknown_device");
      case DevicePoll::State::Banned: return Refuse(res, 403, "account_banned");
      case DevicePoll::State::Expired: return Answer(res, 200, json{{"status", "expired"}});
      case DevicePoll::State::Denied: return Answer(res, 200, json{{"status", "denied"}});
      case DevicePoll::State::Consumed: return Answer(res, 200, json{{"status", "consumed"}});
      case DevicePoll::State::Pending: return Answer(res, 200, json{{"status", "pending"}, {"interval", interval}});
      case DevicePoll::State::SlowDown:
        return Answer(res, 200, json{{"status", "slow_down"}, {"interval", kSlowDownSeconds}});
      case DevicePoll::State::Approved:
        // The game's machine signed in from here.
        RememberSignIn(poll.signIn.account.id, SignInPlace{req.remote_addr, std::nullopt}, std::nullopt);
        return Answer(res, 200, json{{"status", "approved"}, {"credentials", CredentialsJson(poll.signIn)}});
    }
  }));

  server.Post("/v1/game/password/login", Guarded([this](const Request& req, Response& res) {
    const std::optional<PasswordLoginRequest> request = ParsePasswordLogin(req.body);
    if (!request) return Refuse(res, 400, "invalid_request");
    SignInByPassword(request->login, request->password, SignInPlace{req.remote_addr, std::nullopt}, res,
                     [this](Response& r, const PasswordOutcome& outcome) {
                       if (!outcome.account && !outcome.problem.empty()) {
                         return Answer(r, outcome.status, json{{"code", outcome.code}, {"message", outcome.problem}});
                       }
                       if (!outcome.account) return Refuse(r, outcome.status, outcome.code.c_str());
                       Answer(r, 200, CredentialsJson(store_.IssueSignIn(*outcome.account)));
                     });
  }));

  server.Post("/v1/game/refresh", Guarded([this](const Request& req, Response& res) {
    const std::optional<RefreshRequest> request = ParseRefresh(req.body);
    if (!request) return Refuse(res, 400, "invalid_request");
    const RefreshOutcome outcome = store_.Refresh(request->refreshToken);
    if (outcome.state == RefreshOutcome::State::Banned) return Refuse(res, 403, "account_banned");
    if (outcome.state != RefreshOutcome::State::Refreshed) return Refuse(res, 401, "invalid_refresh");
    Answer(res, 200, CredentialsJson(outcome.signIn));
  }));

  server.Post("/v1/game/logout", Guarded([this, authorize](const Request& req, Response& res) {
    if (!IsEmptyRequest(req.body)) return Refuse(res, 400, "invalid_request");
    const std::optional<TokenCheck> caller = authorize(req, res);
    if (!caller) return;
    store_.EndSignIn(caller->signInId);
    Answer(res, 200, json::object());
  }), player);

  server.Get("/v1/game/me", Guarded([authorize](const Request& req, Response& res) {
    const std::optional<TokenCheck> caller = authorize(req, res, true);
    if (!caller) return;
    json me = PlayerJson(caller->account);
    me["createdAt"] = IsoTime(caller->account.createdAt);
    me["totalSeconds"] = caller->playedSeconds;
    me["offlineAllowed"] = true;
    Answer(res, 200, me);
  }));

  server.Post("/v1/game/sessions", Guarded([this, authorize](const Request& req, Response& res) {
    const std::optional<SessionOpenRequest> request = ParseSessionOpen(req.body);
    if (!request) return Refuse(res, 400, "invalid_request");
    const std::optional<TokenCheck> caller = authorize(req, res);
    if (!caller) return;
    const std::string id = store_.OpenPlaySession(caller->account.id, request->launchId, request->version);
    Answer(res, 200, json{{"id", id}, {"endedAt", nullptr}});
  }), player);

  server.Post(R"(/v1/game/sessions/([^/]+)/(heartbeat|close))",
              Guarded([this, authorize](const Request& req, Response& res) {
                const std::optional<SessionTouchRequest> request = ParseSessionTouch(req.body);
                std::string id = req.matches[1];
                for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                const bool close = req.matches[2] == "close";
                // Unchecked yet, the usual beat checks the token with it.
                const std::string token = BearerToken(req);
                if (!FromHead<TokenCheck>(req) && request && !close && ParseUuid(id) && DecodeSecretText(token)) {
                  if (auto beat = store_.BeatWithToken(token, id, request->sequence)) {
                    return Answer(res, 200,
                                  json{{"session", SessionJson(beat->second)}, {"player", PlayerJson(beat->first)}});
                  }
                }
                // The token's refusal comes before the body's.
                const std::optional<TokenCheck> caller = authorize(req, res);
                if (!caller) return;
                if (!request) return Refuse(res, 400, "invalid_request");
                if (!ParseUuid(id)) return Refuse(res, 404, "unknown_session");
                const PlaySession session = store_.TouchPlaySession(id, caller->account.id, request->sequence, close);
                if (session.state == PlaySession::State::NotFound) return Refuse(res, 404, "unknown_session");
                if (session.state == PlaySession::State::Stale) return Refuse(res, 409, "stale_sequence");
                json answer{{"session", SessionJson(session)}};
                if (session.state == PlaySession::State::Alive) answer["player"] = PlayerJson(caller->account);
                Answer(res, 200, answer);
              }), playerWithBody);

  server.Get("/v1/game/servers/resolve", Guarded([this, authorize](const Request& req, Response& res) {
    const std::string address = req.get_param_value("address");
    if (req.get_param_value_count("address") != 1 || !ValidAddress(address)) return Refuse(res, 400, "invalid_request");
    const std::optional<TokenCheck> caller = authorize(req, res);
    if (!caller) return;
    const std::optional<std::string> serverId = store_.ResolveServer(address);
    if (!serverId) return Refuse(res, 404, "unknown_server");
    Answer(res, 200, json{{"serverId", *serverId}, {"managed", IsInstance(store_, *serverId)}});
  }));

  server.Post("/v1/game/join-tickets", Guarded([this, authorize](const Request& req, Response& res) {
    const std::optional<JoinTicketRequest> request = ParseJoinTicket(req.body);
    const Bytes32 secret = RandomBytes32();
    const std::string ticketId = NewUuid();
    // The proof's key is the digest of the secret: all the service keeps.
    const Bytes32 key = Sha256(std::string_view(reinterpret_cast<const char*>(secret.data()), secret.size()));
    const auto answerTicket = [&] {
      Answer(res, 200,
             json{{"ticketId", ticketId},
                  {"ticketSecret", SecretText(secret)},
                  {"serverId", request->serverId},
                  {"expiresIn", store_.lifetimes().ticketMs / 1000}});
    };
    // Unchecked yet, a ticket for an unmanaged server checks the token with it.
    const std::string token = BearerToken(req);
    if (!FromHead<TokenCheck>(req) && request && !request->managed && DecodeSecretText(token) &&
        store_.TicketWithToken(token, ticketId, request->serverId, Hex(key))) {
      return answerTicket();
    }
    // The token's refusal comes before the body's.
    const std::optional<TokenCheck> caller = authorize(req, res);
    if (!caller) return;
    if (!request) return Refuse(res, 400, "invalid_request");
    // A seat in a managed match only for a player of that match.
    std::optional<SeatBinding> seat;
    if (request->managed) {
      seat = FindSeat(store_, caller->account.id, req.body);
      if (!seat) return Refuse(res, 409, "no_assignment");
    }
    if (!store_.CreateTicket(ticketId, caller->account.id, request->serverId, Hex(key))) {
      return Refuse(res, 404, "unknown_server");
    }
    if (seat) BindTicket(store_, ticketId, *seat);
    answerTicket();
  }), playerWithBody);

  server.Post("/v1/server/tickets/redeem", Guarded([this, authorizeServer](const Request& req, Response& res) {
    const std::optional<std::string> serverId = authorizeServer(req, res);
    if (!serverId) return;
    const std::optional<RedeemRequest> request = ParseRedeem(req.body);
    if (!request) return Refuse(res, 400, "invalid_request");
    const std::optional<TicketRecord> ticket = store_.FindTicket(request->ticketId, *serverId);
    if (!ticket) return Refuse(res, 404, "invalid_ticket");
    if (ticket->redeemed) return Refuse(res, 409, "ticket_used");
    if (ticket->expiresAt <= store_.clock().NowMs()) return Refuse(res, 410, "ticket_expired");
    const std::optional<Bytes32> key = ParseHex32(ticket->keyHash);
    const Bytes32 expected = ExpectedProof(*key, request->ticketId, *serverId, *ParseHex32(request->challengeHex));
    // A wrong proof leaves the ticket usable: whoever knows only its id
    // cannot spend it for the player.
    if (!EqualConstantTime(expected, *ParseHex32(request->proofHex))) return Refuse(res, 422, "invalid_proof");
    if (ticket->banned) return Refuse(res, 403, "account_banned");
    if (!store_.TakeTicket(request->ticketId, *serverId)) return Refuse(res, 409, "ticket_used");
    json admitted{{"playerId", ticket->accountId},
                  {"displayName", ticket->displayName},
                  {"cosmeticItems", OwnedItems(store_, ticket->accountId)}};
    // A managed match's seat names the match, so the server admits it only there.
    if (const std::optional<SeatBinding> seat = TicketBinding(store_, request->ticketId)) {
      admitted["serverId"] = *serverId;
      admitted["instanceId"] = seat->instanceId;
      admitted["matchId"] = seat->matchId;
      admitted["allocationId"] = seat->allocationId;
      admitted["scope"] = "match:join";
    }
    Answer(res, 200, admitted);
  }), serverCaller);

  server.Post("/v1/server/players/check", Guarded([this, authorizeServer](const Request& req, Response& res) {
    const std::optional<std::string> serverId = authorizeServer(req, res);
    if (!serverId) return;
    const std::optional<PlayerCheckRequest> request = ParsePlayerCheck(req.body);
    if (!request) return Refuse(res, 400, "invalid_request");
    json players = json::array();
    for (const PlayerCheckItem& item : request->players) {
      const PlayerCheckResult result = store_.CheckPlayer(*serverId, item.playerId, item.ticketId);
      players.push_back(json{{"id", item.playerId},
                             {"ticketId", item.ticketId},
                             {"allowed", result.allowed},
                             {"displayName", result.displayName}});
    }
    Answer(res, 200, json{{"players", players}});
  }), serverCaller);
}

}  // namespace services
