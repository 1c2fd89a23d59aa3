#pragma once

#include "services/http_server.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "services/crypto.h"
#include "services/hash_queue.h"
#include "services/store.h"

namespace services {

inline constexpr std::size_t kMaxBodyBytes = 16 * 1024;

struct RateLimits {
  std::int64_t signInsPerAddressPerMinute = 30;
  std::int64_t failuresPerAccountPer15Minutes = 10;
  std::int64_t signUpsPerAddressPerHour = 20;
  std::int64_t deviceStartsPerAddressPerMinute = 30;
};

struct ServiceSettings {
  std::string origin;         // where the API is reached
  std::string websiteOrigin;  // where the pages are reached, often the same
  PasswordCost passwordCost;
  RateLimits limits;
  bool secureCookies = false;  // served over TLS
  // Password hashes computed at the same time; each takes the cost's memory.
  int concurrentHashes = 4;
  // Tests only: see HashQueueSettings::budgetFile.
  std::string hashBudgetFile;
  // Signs the forms of visitors who have not signed in; the processes of one
  // website share it.
  Bytes32 formKey{};
  // Signs the browsers' device cookies and keys the digests of the places
  // accounts signed in from; shared like the form key.
  Bytes32 signInKey{};
};

// The answer for an outage of the database, so a client keeps its sign-in
// and tries again later.
inline void AnswerOutage(const Request& req, Response& res, const DatabaseError& error) {
  std::fprintf(stderr, "zelmoran_services: %s %s: database: %s\n", req.method.c_str(), req.path.c_str(), error.what());
  res.status = 503;
  res.set_content(R"({"code":"service_unavailable"})", "application/json");
}

// Turns a failure of the database into the answer for an outage.
template <typename Handler>
services::Handler Guarded(Handler handler) {
  return [handler](const Request& req, Response& res) {
    try {
      handler(req, res);
    } catch (const DatabaseError& error) {
      AnswerOutage(req, res, error);
    }
  };
}

// The options of a route that takes a body from a known caller: `identify`
// finds the caller from the head (an optional, empty with the refusal
// written), so a stranger is refused before any byte of the body is read,
// and the handler finds the caller with FromHead.
template <typename Identify>
RouteOptions IdentifiedFirst(Identify identify) {
  return RouteOptions{[identify](const Request& req, Response& res) {
    try {
      auto found = identify(req, res);
      if (!found) return false;
      req.fromHead = std::move(*found);
      return true;
    } catch (const DatabaseError& error) {
      AnswerOutage(req, res, error);
      return false;
    }
  }};
}

template <typename T>
const T* FromHead(const Request& req) {
  return std::any_cast<T>(&req.fromHead);
}

// The account web service and its website on one HTTP server.
class Service {
 public:
  Service(Store& store, ServiceSettings settings);
  void Install(HttpServer& server);

  struct PasswordOutcome {
    std::optional<Account> account;
    int status = 0;
    std::string code;
    std::string problem;  // what to tell the person when the login itself cannot be a name
    std::string deviceCookie;  // on the website, once signed in: the browser's device cookie to set
  };
  using PasswordAnswer = std::function<void(Response&, const PasswordOutcome&)>;
  // Where a sign-in comes from: the peer's address and, on the website, the
  // browser's device cookie (empty when it holds none; absent for the API).
  struct SignInPlace {
    std::string address;
    std::optional<std::string> deviceCookie;
  };
  // The answer to a login and password, after the rate limits, written by
  // `answer`: at once when refused from the counts, else once the hash has
  // been checked, the request waiting meanwhile as a held answer that holds
  // no worker (first, on an account slowed by guesses, for its turn).
  void SignInByPassword(std::string login, std::string password, SignInPlace place, Response& res,
                        PasswordAnswer answer);
  // Whether a new account's password from `address` would find room among
  // the hashes now, so that a sign-up refused anyway writes nothing.
  bool HasNewPasswordRoom(const std::string& address);
  // Hashes a new account's password off the workers; `then` gets the hash,
  // or nothing when there was no room for it ("rate_limited"), its hash did
  // not run to its end or the service stops ("service_unavailable"). `undo`
  // is called whenever no hash was made, also when the client went away.
  using NewHashAnswer = std::function<void(Response&, const std::optional<std::string>& hash, const char* refusal)>;
  void HashNewPassword(std::string password, const std::string& address, Response& res, NewHashAnswer then,
                       std::function<void()> undo);
  // Remembers the places of a sign-in that passed: its address and, on the
  // website, its browser. The browser's device cookie to set (its id when
  // the account knows it already, `knownDevice`, else a new one); empty for
  // the API.
  std::string RememberSignIn(const std::string& accountId, const SignInPlace& place,
                             const std::optional<std::string>& knownDevice);

  Store& store() { return store_; }
  const ServiceSettings& settings() const { return settings_; }

 private:
  void InstallApi(HttpServer& server);
  void InstallWebsite(HttpServer& server);

  struct PasswordAttempt;
  struct HashWait;
  bool AdmitPassword(PasswordAttempt& attempt, PasswordOutcome* refusal);
  void FinishPassword(PasswordAttempt& attempt, Response& res, bool checked);
  void WaitForHash(const std::shared_ptr<HashWait>& wait, Response& res);
  std::optional<std::string> DeviceOfCookie(const std::string& cookie) const;
  std::string PlaceDigest(const char* kind, const std::string& what) const;

  Store& store_;
  ServiceSettings settings_;
  HashQueue hashes_;
  std::array<std::atomic<int>, kStandings> admitting_{};  // sign-ins writing their counts, by standing
  // The next free turns of slowed accounts this process has seen, a bound
  // below the stored ones: a stranger whose turn would come too late is
  // refused without reading them.
  bool TurnMayBeFree(const std::string& key, std::int64_t latestMs);
  void SawTurn(const std::string& key, std::int64_t nextMs);
  std::mutex turnsMutex_;
  std::map<std::string, std::int64_t> turnsSeen_;
  struct AccountAdmission;
  std::mutex admittingMutex_;
  std::map<std::string, int> admittingPerAccount_;  // of those, from places the account does not know
  std::string decoyHash_;  // verified for unknown logins, so they take as long as known ones
};

}  // namespace services
