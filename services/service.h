#pragma once

#include "services/http_server.h"

#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "services/crypto.h"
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
  // Signs the forms of visitors who have not signed in; the processes of one
  // website share it.
  Bytes32 formKey{};
};

// Bounds how many Argon2id computations run at once, so a burst of sign-ins
// cannot take all memory.
class HashGate {
 public:
  explicit HashGate(int slots) : free_(slots < 1 ? 1 : slots) {}
  template <typename F>
  auto Run(F&& work) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      freed_.wait(lock, [this] { return free_ > 0; });
      --free_;
    }
    struct Return {
      HashGate* gate;
      ~Return() {
        std::lock_guard<std::mutex> lock(gate->mutex_);
        ++gate->free_;
        gate->freed_.notify_one();
      }
    } back{this};
    return work();
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  int free_;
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

  // Shared by the API and the pages: the answer to a login and password,
  // after the rate limits. Sets `status` and `code` on refusal, and `problem`
  // to what to tell the person when the login itself cannot be a name.
  // A `code` of "slowed" tells an address that has not failed on an account
  // slowed by others' guesses that its turn has not come yet.
  std::optional<Account> CheckPassword(const std::string& login, const std::string& password,
                                       const std::string& address, int* status, std::string* code,
                                       std::string* problem);

  struct PasswordOutcome {
    std::optional<Account> account;
    int status = 0;
    std::string code;
    std::string problem;
  };
  using PasswordAnswer = std::function<void(Response&, const PasswordOutcome&)>;
  // CheckPassword with its answer written by `answer`: at once, or, while the
  // address waits its turn, from a held answer that asks again at every step
  // and holds no worker in between; refused as "rate_limited" when no turn
  // came in time.
  void SignInByPassword(std::string login, std::string password, std::string address, Response& res,
                        PasswordAnswer answer);
  std::string HashNewPassword(const std::string& password);

  Store& store() { return store_; }
  const ServiceSettings& settings() const { return settings_; }

 private:
  void InstallApi(HttpServer& server);
  void InstallWebsite(HttpServer& server);

  Store& store_;
  ServiceSettings settings_;
  HashGate gate_;
  std::string decoyHash_;  // verified for unknown logins, so they take as long as known ones
};

}  // namespace services
