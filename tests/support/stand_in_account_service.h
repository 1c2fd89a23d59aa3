/*
 * Answers ticket redeem and player check requests from an in-memory ticket table and logs them for
 * the test to inspect. Both routes go through Serve, which records the request, lets an installed
 * script answer first, falls back to Redeem or Check, then applies the hold and the delay. Server
 * threads run the handlers while the test calls the public methods, so one mutex guards tickets,
 * scripts, log and hold counters; it is not held while a script runs. The constructor starts the
 * server, so tickets and scripts may be added while it is already listening.
 */
#pragma once

// A stand-in for the account service's server endpoints: a real HTTP server
// on 127.0.0.1 that redeems join tickets and re-checks players. Tickets are
// registered by the test; a proof is accepted when it is the join proof of the
// ticket for the server id of the stand-in's server credential, which is what
// the scripted clients of the tests compute. Scripts override the answer of either endpoint (slow,
// server errors, malformed bodies, held open until released).

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "infra/adapters/accounts/join_proof.h"
#include "infra/crypto/crypto.h"
#include "tests/support/loopback_http_server.h"

namespace zm_test {

inline constexpr char kStandInSecret[] = "stand-in-server-credential-0123456789_abcdefgh";
inline constexpr char kStandInServerId[] = "6f1c2a34-9b7d-4e21-8c3a-5d6e7f8091a2";

struct ServiceRequest {
  std::string path;
  nlohmann::json body;  // discarded when not JSON
  std::string authorization;
};

struct ServiceAnswer {
  int status = 200;
  std::string body;
  int delayMs = 0;
  bool hold = false;  // keep the request open until ReleaseHeld or the end
};

struct StandInTicket {
  std::string playerId;
  std::string displayName;
  std::array<uint8_t, 32> secret{};  // the ticket secret the client was given
  bool expired = false;          // redeem answers 410
  bool revoked = false;          // checks answer allowed false
  nlohmann::json extra = nullptr;  // members merged into the redeem answer
};

// The proof a client computes over the server's challenge.
inline std::array<uint8_t, 32> StandInProof(const std::string& ticketId, const std::string& serverId,
                                            const std::array<uint8_t, 32>& secret,
                                            const std::array<uint8_t, 32>& challenge) {
  return infra::adapters::accounts::CreateJoinProof(ticketId, serverId, secret, challenge);
}

class StandInAccountService {
 public:
  // Nothing: answer as the service would; otherwise the scripted answer.
  using Script = std::function<std::optional<ServiceAnswer>(const ServiceRequest&, std::size_t index)>;

  // The server credential: the bearer token it accepts and the server id the
  // tickets it redeems were issued for.
  explicit StandInAccountService(std::string secret = kStandInSecret, std::string serverId = kStandInServerId)
      : secret_(std::move(secret)), serverId_(std::move(serverId)) {
    server_.server().Post("/v1/server/tickets/redeem", [this](const httplib::Request& request, httplib::Response& response) {
      Serve(request, response, redeemScript_, [this](const ServiceRequest& seen) { return Redeem(seen); });
    });
    server_.server().Post("/v1/server/players/check", [this](const httplib::Request& request, httplib::Response& response) {
      Serve(request, response, checkScript_, [this](const ServiceRequest& seen) { return Check(seen); });
    });
    server_.Start();
  }

  ~StandInAccountService() {
    ReleaseHeld();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A request that begins its hold after the ReleaseHeld above would start from the new count
      // and wait on; this flag ends that wait too, so Stop can join the server.
      stopping_ = true;
    }
    released_.notify_all();
    // Stopped here, not left to the member's destructor: server_ is declared before the mutex and
    // the tables, so those would be destroyed first, under handlers still running.
    server_.Stop();
  }

  std::string origin() const { return server_.origin(); }

  void AddTicket(const std::string& ticketId, StandInTicket ticket) {
    std::lock_guard<std::mutex> lock(mutex_);
    tickets_[ticketId] = std::move(ticket);
  }
  void UpdateTicket(const std::string& ticketId, const std::function<void(StandInTicket&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An unknown id throws std::out_of_range. The callback runs with the mutex held, so it must
    // not call another locking method of this object.
    change(tickets_.at(ticketId));
  }
  void SetRedeemScript(Script script) {
    std::lock_guard<std::mutex> lock(mutex_);
    redeemScript_ = std::move(script);
  }
  void SetCheckScript(Script script) {
    std::lock_guard<std::mutex> lock(mutex_);
    checkScript_ = std::move(script);
  }
  void ReleaseHeld() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A count, not a flag: it frees the requests held now, while one held afterwards waits for
      // the next call.
      ++releases_;
    }
    released_.notify_all();
  }

  std::vector<ServiceRequest> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  std::size_t RequestCount(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t count = 0;
    for (const ServiceRequest& r : requests_) count += r.path == path ? 1 : 0;
    return count;
  }
  std::size_t HeldCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }

 private:
  void Serve(const httplib::Request& request, httplib::Response& response, const Script& scriptRef,
             const std::function<ServiceAnswer(const ServiceRequest&)>& standard) {
    ServiceRequest seen;
    seen.path = request.path;
    seen.body = nlohmann::json::parse(request.body, nullptr, false);
    seen.authorization = request.get_header_value("Authorization");
    std::size_t index = 0;
    Script script;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Counted before the push, under the same lock, so the first request on a path gets index 0
      // and two at once never share a number.
      index = RequestCountLocked(seen.path);
      requests_.push_back(seen);
      // The copy lets the script run unlocked: it may call the public methods, and replacing it
      // meanwhile does not disturb this call.
      script = scriptRef;
    }
    // A script that answers 500 for index 0 and nothing otherwise fails the first request and
    // leaves the second to the standard answer.
    std::optional<ServiceAnswer> answer = script ? script(seen, index) : std::nullopt;
    if (!answer) answer = standard(seen);
    // The answer is already settled here, so a ticket changed during the hold does not alter it.
    if (answer->hold) {
      std::unique_lock<std::mutex> lock(mutex_);
      const int releasesBefore = releases_;
      ++held_;
      // With releases_ at 2 on entry, the wait ends once it reaches 3, or on shutdown. Waiting
      // gives up the mutex, so other requests go on.
      released_.wait(lock, [&] { return stopping_ || releases_ != releasesBefore; });
      --held_;
    }
    if (answer->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer->delayMs));
    response.status = answer->status;
    response.set_content(answer->body, "application/json");
  }

  // The caller must hold mutex_; calling RequestCount instead would lock it a second time.
  std::size_t RequestCountLocked(const std::string& path) const {
    std::size_t count = 0;
    for (const ServiceRequest& r : requests_) count += r.path == path ? 1 : 0;
    return count;
  }

  bool Authorized(const ServiceRequest& seen) const {
    return seen.authorization == "Bearer " + secret_;
  }

  ServiceAnswer Redeem(const ServiceRequest& seen) {
    if (!Authorized(seen)) return {401, R"({"error":"unauthorized"})"};
    if (!seen.body.is_object()) return {400, R"({"error":"bad_request"})"};
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = tickets_.find(seen.body.value("ticketId", ""));
    if (found == tickets_.end()) return {404, R"({"error":"invalid_ticket"})"};
    const StandInTicket& ticket = found->second;
    if (ticket.expired) return {410, R"({"error":"ticket_expired"})"};
    std::array<uint8_t, 32> challenge{};
    const std::string challengeHex = seen.body.value("challengeHex", "");
    if (challengeHex.size() != 64) return {400, R"({"error":"bad_request"})"};
    for (std::size_t i = 0; i < challenge.size(); ++i) {
      // Two hex digits make one byte: i = 1 reads the characters at 2 and 3, so "0a" becomes 10.
      // The 64 digits required above fill exactly 32 bytes.
      challenge[i] = static_cast<uint8_t>(std::stoi(challengeHex.substr(2 * i, 2), nullptr, 16));
    }
    const std::string expected =
        infra::adapters::accounts::Hex(StandInProof(found->first, serverId_, ticket.secret, challenge));
    if (seen.body.value("proofHex", "") != expected) return {422, R"({"error":"invalid_proof"})"};
    nlohmann::json reply = {{"playerId", ticket.playerId}, {"displayName", ticket.displayName}};
    // Members of extra replace those of the same name, so a test can override playerId; null, the
    // default, changes nothing.
    if (ticket.extra.is_object()) reply.update(ticket.extra);
    return {200, reply.dump()};
  }

  ServiceAnswer Check(const ServiceRequest& seen) {
    if (!Authorized(seen)) return {401, R"({"error":"unauthorized"})"};
    if (!seen.body.is_object() || !seen.body.contains("players")) return {400, R"({"error":"bad_request"})"};
    std::lock_guard<std::mutex> lock(mutex_);
    nlohmann::json players = nlohmann::json::array();
    for (const nlohmann::json& player : seen.body["players"]) {
      const std::string ticketId = player.value("ticketId", "");
      const auto found = tickets_.find(ticketId);
      // The expired flag plays no part here: a ticket that can no longer be redeemed still passes
      // the check for its own player.
      const bool allowed = found != tickets_.end() && !found->second.revoked &&
                           found->second.playerId == player.value("playerId", "");
      // Players come back in request order, those with unknown tickets included. The id is echoed
      // from the request, while the name comes from the ticket even when the player is refused.
      players.push_back({{"id", player.value("playerId", "")},
                         {"ticketId", ticketId},
                         {"allowed", allowed},
                         {"displayName", found != tickets_.end() ? found->second.displayName : ""}});
    }
    return {200, nlohmann::json{{"players", players}}.dump()};
  }

  const std::string secret_;
  const std::string serverId_;
  LoopbackHttpServer server_;
  std::mutex mutex_;
  std::condition_variable released_;
  Script redeemScript_;
  Script checkScript_;
  std::map<std::string, StandInTicket> tickets_;
  std::vector<ServiceRequest> requests_;
  int releases_ = 0;
  std::size_t held_ = 0;
  bool stopping_ = false;
};

}  // namespace zm_test
