#pragma once

// A stand-in for the account service the client talks to: a real HTTPS
// server on 127.0.0.1 whose certificate chains to an authority the test makes
// (clients trust it through its file). It signs in by device code and by
// password, refreshes single-use tokens, and serves the profile, play
// sessions, server resolution, assignments, join tickets, the account's
// preference document with its revisions and the player's shop with its
// purchases as the service would. A script can answer any path instead: slowly, with an error status
// or with a malformed body.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "infra/crypto/crypto.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/test_certificate_authority.h"

namespace zm_account_test {

inline constexpr char kStandInPlayerId[] = "2f9d3c41-7a6b-4e58-9c0d-1e2f3a4b5c6d";
inline constexpr char kStandInDisplayName[] = "Rin";
inline constexpr char kStandInLogin[] = "rin@example.com";
inline constexpr char kStandInPassword[] = "correct horse battery staple";
inline constexpr char kStandInGameServerId[] = "6f1c2a34-9b7d-4e21-8c3a-5d6e7f8091a2";
inline constexpr char kStandInWebsite[] = "https://www.example.com";
inline constexpr char kStandInNow[] = "2026-12-17T12:00:00.000Z";  // the service's clock in its documents

// The text form of a service secret: unpadded URL-safe Base64 of 32 bytes.
inline std::string SecretText(const std::array<std::uint8_t, 32>& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  std::uint32_t bits = 0;
  int held = 0;
  for (const std::uint8_t byte : bytes) {
    bits = (bits << 8) | byte;
    held += 8;
    while (held >= 6) {
      held -= 6;
      text += kAlphabet[(bits >> held) & 63];
    }
  }
  if (held > 0) text += kAlphabet[(bits << (6 - held)) & 63];
  return text;
}

struct StandInCall {
  std::string method;
  std::string path;  // with the query
  std::string body;
  std::string authorization;
};

struct StandInReply {
  int status = 200;
  std::string body;
  int delayMs = 0;
};

class AccountServiceStandIn {
public:
  explicit AccountServiceStandIn(const std::filesystem::path& folder)
      : certificates_(zm_test::MakeTestCertificates(folder)),
        server_(certificates_.certificateFile, certificates_.keyFile) {
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
      Serve(request, response);
    };
    server_.server().Get(R"(/.*)", handler);
    server_.server().Post(R"(/.*)", handler);
    server_.server().Put(R"(/.*)", handler);
    server_.server().Delete(R"(/.*)", handler);
    server_.Start();
  }

  // Stops serving before the state the handlers read goes away.
  ~AccountServiceStandIn() {
    ReleaseRefreshes();
    server_.Stop();
  }

  std::string origin() const { return server_.origin(); }
  const std::string& authorityFile() const { return certificates_.authorityFile; }

  // The next answers to "METHOD /path" (the path without its query), taken
  // one per request before the service's own behaviour.
  void Script(const std::string& route, std::vector<StandInReply> replies) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (StandInReply& reply : replies) scripts_[route].push_back(std::move(reply));
  }

  // Tokens the service holds for the player, as a sign-in would give them.
  nlohmann::json IssueCredentials(int expiresIn = 3600) {
    std::lock_guard<std::mutex> lock(mutex_);
    return IssueLocked(expiresIn);
  }

  // The stored form of a sign-in, for a vault written by the test.
  nlohmann::json StoredSignIn(std::int64_t expiresAt) {
    nlohmann::json issued = IssueCredentials();
    issued.erase("expiresIn");
    issued["expiresAt"] = expiresAt;
    issued["origin"] = origin();
    issued["offlineAllowed"] = false;
    issued["banned"] = false;
    return issued;
  }

  std::vector<StandInCall> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

  // Refreshes take effect when they arrive (the old token is spent, new ones
  // issued) but their answers wait until released: a service answering late.
  void HoldRefreshes() { Set([&] { holdRefreshes_ = true; }); }
  void ReleaseRefreshes() {
    Set([&] { holdRefreshes_ = false; });
    changed_.notify_all();
  }

  // Whether `count` refresh requests have arrived within `limit`.
  bool AwaitRefreshes(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      std::size_t seen = 0;
      for (const StandInCall& call : calls_) seen += call.path == "/v1/game/refresh" ? 1 : 0;
      return seen >= count;
    });
  }

  std::size_t CallsTo(const std::string& path) const {
    std::size_t count = 0;
    for (const StandInCall& call : Calls()) count += call.path.rfind(path, 0) == 0 ? 1 : 0;
    return count;
  }

  // Every secret the service handed out.
  std::vector<std::string> Secrets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return secrets_;
  }

  std::array<std::uint8_t, 32> ticketSecret() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ticketSecret_;
  }
  std::string ticketId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ticketId_;
  }

  // What the service answers about the player and the servers.
  void SetApproved(bool approved) { Set([&] { deviceApproved_ = approved; }); }
  void SetManaged(bool managed, nlohmann::json assignment) {
    Set([&] {
      managed_ = managed;
      assignment_ = std::move(assignment);
    });
  }
  // The matchmaking queues on offer ("items"), and the match the player is
  // placed in, which ends any queue entry.
  void SetModes(nlohmann::json items) { Set([&] { modes_ = std::move(items); }); }
  void Assign(nlohmann::json assignment) {
    Set([&] {
      queue_ = nullptr;
      assignment_ = std::move(assignment);
    });
  }
  // The player's queue entry (null for none) and ranked ratings ("ratings").
  void SetQueue(nlohmann::json queue) { Set([&] { queue_ = std::move(queue); }); }
  void SetRatings(nlohmann::json ratings) { Set([&] { ratings_ = std::move(ratings); }); }
  void SetHeartbeat(nlohmann::json answer) { Set([&] { heartbeat_ = std::move(answer); }); }
  // The player's match history, newest first, served in pages of the asked
  // "limit" (20 when none) with a cursor to the next; unset, it is not found.
  void SetHistory(nlohmann::json items) { Set([&] { history_ = std::move(items); }); }
  // The player's lifetime statistics document; unset, they are not found.
  void SetStatistics(nlohmann::json statistics) { Set([&] { statistics_ = std::move(statistics); }); }
  void SetRole(const std::string& role) { Set([&] { role_ = role; }); }
  // The "items" of the administrators' development server list.
  void SetDevelopmentServers(nlohmann::json items) { Set([&] { developmentServers_ = std::move(items); }); }

  // The player's shop: credits, owned item ids and the offers on sale (each
  // without its "owned" member, which the service derives from the owned
  // list; an owned offer is served at price 0).
  void SetShop(int balance, nlohmann::json offers, std::vector<std::string> owned = {}) {
    Set([&] {
      shopBalance_ = balance;
      shopOffers_ = std::move(offers);
      shopOwned_ = std::move(owned);
    });
  }
  void SetShopPrice(const std::string& offerId, int price) {
    Set([&] {
      for (nlohmann::json& offer : shopOffers_) {
        if (offer["id"] == offerId) offer["price"] = price;
      }
    });
  }
  void SetRewardProgress(nlohmann::json progress) { Set([&] { rewardProgress_ = std::move(progress); }); }
  int shopBalance() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shopBalance_;
  }
  std::vector<std::string> shopOwned() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shopOwned_;
  }

private:
  void Set(const std::function<void()>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change();
  }

  std::string FreshSecret() {
    std::string secret = SecretText(infra::adapters::accounts::RandomBytes());
    secrets_.push_back(secret);
    return secret;
  }

  nlohmann::json Player() const {
    nlohmann::json player{{"id", kStandInPlayerId}, {"displayName", kStandInDisplayName}};
    if (!role_.empty()) player["role"] = role_;
    return player;
  }

  nlohmann::json IssueLocked(int expiresIn) {
    accessToken_ = FreshSecret();
    refreshToken_ = FreshSecret();
    return nlohmann::json{{"accessToken", accessToken_},
                          {"refreshToken", refreshToken_},
                          {"expiresIn", expiresIn},
                          {"player", Player()}};
  }

  void Serve(const httplib::Request& request, httplib::Response& response) {
    std::string path = request.path;
    std::string query;
    for (const auto& [key, value] : request.params) query += (query.empty() ? "?" : "&") + key + "=" + value;
    StandInReply reply;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back({request.method, path + query, request.body, request.get_header_value("Authorization")});
      auto scripted = scripts_.find(request.method + " " + path);
      if (scripted != scripts_.end() && !scripted->second.empty()) {
        reply = std::move(scripted->second.front());
        scripted->second.pop_front();
      } else {
        reply = Answer(request.method, path, request);
      }
      changed_.notify_all();
      if (path == "/v1/game/refresh") {
        std::unique_lock<std::mutex> held(mutex_, std::adopt_lock);
        changed_.wait(held, [this] { return !holdRefreshes_; });
        held.release();
      }
    }
    if (reply.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
    response.status = reply.status;
    response.set_content(reply.body, "application/json");
  }

  static StandInReply Json(int status, const nlohmann::json& body) { return {status, body.dump(), 0}; }

  StandInReply Answer(const std::string& method, const std::string& path, const httplib::Request& request) {
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (method == "POST" && path == "/v1/game/device/start") {
      deviceCode_ = FreshSecret();
      return Json(200, {{"deviceCode", deviceCode_},
                        {"verificationUriComplete", std::string(kStandInWebsite) + "/game/link?code=WDJB-MJHT"},
                        {"userCode", "WDJB-MJHT"},
                        {"expiresIn", 900}});
    }
    if (method == "POST" && path == "/v1/game/device/poll") {
      if (!body.is_object() || body.value("deviceCode", "") != deviceCode_) return Json(404, {{"code", "unknown_device"}});
      if (!deviceApproved_) return Json(200, {{"status", "pending"}, {"interval", 5}});
      return Json(200, {{"status", "approved"}, {"credentials", IssueLocked(3600)}});
    }
    if (method == "POST" && path == "/v1/game/password/login") {
      if (!body.is_object() || body.value("login", "") != kStandInLogin || body.value("password", "") != kStandInPassword) {
        return Json(401, {{"code", "invalid_credentials"}});
      }
      return Json(200, IssueLocked(3600));
    }
    if (method == "POST" && path == "/v1/game/refresh") {
      // Single use: a refresh token is spent by the answer that replaces it.
      if (!body.is_object() || refreshToken_.empty() || body.value("refreshToken", "") != refreshToken_) {
        return Json(401, {{"code", "invalid_refresh"}});
      }
      return Json(200, IssueLocked(3600));
    }
    if (accessToken_.empty() || request.get_header_value("Authorization") != "Bearer " + accessToken_) {
      return Json(401, {{"code", "unauthorized"}});
    }
    if (method == "GET" && path == "/v1/game/me") {
      nlohmann::json me = Player();
      me["createdAt"] = "2025-03-01T09:30:00.000Z";
      me["totalSeconds"] = 7200;
      return Json(200, me);
    }
    if (method == "POST" && path == "/v1/game/logout") {
      accessToken_.clear();
      refreshToken_.clear();
      return Json(200, nlohmann::json::object());
    }
    if (method == "POST" && path == "/v1/game/sessions") return Json(200, {{"id", "c0ffee00-1234-4abc-8def-0123456789ab"}});
    if (method == "POST" && path.rfind("/v1/game/sessions/", 0) == 0) {
      if (path.size() > 10 && path.substr(path.size() - 10) == "/heartbeat") return Json(200, heartbeat_);
      return Json(200, nlohmann::json::object());
    }
    if (method == "GET" && path == "/v1/game/servers/resolve") {
      return Json(200, {{"serverId", kStandInGameServerId}, {"managed", managed_}});
    }
    if (method == "GET" && path == "/v1/multiplayer/me") return Json(200, Situation());
    if (method == "GET" && path == "/v1/multiplayer/history" && history_.is_array()) return HistoryPage(request);
    if (method == "GET" && path == "/v1/multiplayer/statistics" && !statistics_.is_null()) {
      return Json(200, statistics_);
    }
    if (method == "GET" && path == "/v1/multiplayer/modes") return Json(200, {{"items", modes_}});
    if (method == "POST" && path == "/v1/multiplayer/queue") {
      if (!assignment_.is_null()) return Json(409, {{"code", "already_assigned"}});
      if (!body.is_object() || !body["mode"].is_string()) return Json(400, {{"code", "invalid_request"}});
      queue_ = {{"mode", body["mode"]},
                {"joinedAt", kStandInNow},
                {"fillEndsAt", nullptr},
                {"position", 1},
                {"queuedPlayers", 1}};
      return Json(200, Situation());
    }
    if (method == "DELETE" && path == "/v1/multiplayer/queue") {
      queue_ = nullptr;
      return Json(200, Situation());
    }
    if (path == "/v1/game/preferences" && (method == "GET" || method == "PUT")) return Preferences(method, body);
    if (method == "GET" && path == "/v1/game/development-servers") {
      if (role_ != "admin") return Json(403, {{"code", "admin_required"}});
      return Json(200, {{"items", developmentServers_}});
    }
    if (method == "GET" && path == "/v1/game/shop") return Json(200, ShopDocument());
    if (method == "POST" && path == "/v1/game/shop/purchase") return Purchase(body);
    if (method == "POST" && path == "/v1/game/join-tickets") {
      ticketSecret_ = infra::adapters::accounts::RandomBytes();
      ticketId_ = "3a2b1c0d-9e8f-4a7b-b6c5-d4e3f2a1b0c9";
      const std::string secret = SecretText(ticketSecret_);
      secrets_.push_back(secret);
      return Json(200, {{"ticketId", ticketId_}, {"ticketSecret", secret}});
    }
    return Json(404, {{"code", "not_found"}});
  }

  bool OwnsAll(const nlohmann::json& offer) const {
    for (const nlohmann::json& item : offer["items"]) {
      if (std::find(shopOwned_.begin(), shopOwned_.end(), item["id"].get<std::string>()) == shopOwned_.end()) return false;
    }
    return true;
  }

  nlohmann::json ShopDocument() const {
    nlohmann::json offers = nlohmann::json::array();
    for (nlohmann::json offer : shopOffers_) {
      const bool owned = OwnsAll(offer);
      offer["owned"] = owned;
      if (owned) offer["price"] = 0;
      offers.push_back(std::move(offer));
    }
    return {{"currency", "Éclats"},
            {"balance", shopBalance_},
            {"rewardProgress", rewardProgress_},
            {"owned", shopOwned_},
            {"offers", std::move(offers)}};
  }

  // A purchase lands only at the price on sale and within the balance.
  StandInReply Purchase(const nlohmann::json& body) {
    if (!body.is_object() || !body["offerId"].is_string() || !body["price"].is_number_integer()) {
      return Json(400, {{"code", "invalid_request"}});
    }
    for (const nlohmann::json& offer : shopOffers_) {
      if (offer["id"] != body["offerId"]) continue;
      if (OwnsAll(offer)) return Json(409, {{"code", "shop_offer_owned"}, {"current", ShopDocument()}});
      const int price = offer["price"].get<int>();
      if (body["price"].get<long long>() != price) {
        return Json(409, {{"code", "shop_price_changed"}, {"current", ShopDocument()}});
      }
      if (shopBalance_ < price) return Json(409, {{"code", "insufficient_credits"}});
      shopBalance_ -= price;
      for (const nlohmann::json& item : offer["items"]) {
        const std::string id = item["id"].get<std::string>();
        if (std::find(shopOwned_.begin(), shopOwned_.end(), id) == shopOwned_.end()) shopOwned_.push_back(id);
      }
      return Json(200, ShopDocument());
    }
    return Json(404, {{"code", "shop_offer_not_found"}});
  }

  // The cursor names the number of matches already handed out.
  StandInReply HistoryPage(const httplib::Request& request) const {
    std::size_t from = 0, limit = 20;
    const std::string cursor = request.get_param_value("cursor");
    if (!cursor.empty()) {
      if (cursor.rfind("after-", 0) != 0) return Json(400, {{"code", "invalid_cursor"}});
      from = std::stoul(cursor.substr(6));
    }
    if (request.has_param("limit")) limit = std::stoul(request.get_param_value("limit"));
    nlohmann::json items = nlohmann::json::array();
    for (std::size_t i = from; i < history_.size() && i < from + limit; ++i) items.push_back(history_[i]);
    const std::size_t next = from + items.size();
    return Json(200, {{"items", items},
                      {"nextCursor", next < history_.size() ? nlohmann::json("after-" + std::to_string(next))
                                                            : nlohmann::json()}});
  }

  nlohmann::json Situation() const {
    return {{"generatedAt", kStandInNow},
            {"queue", queue_},
            {"assignment", assignment_},
            {"penalty", nullptr},
            {"ratings", ratings_}};
  }

  static nlohmann::json Mode(const std::string& id, const std::string& label) {
    return {{"id", id},
            {"label", label},
            {"unavailableReason", nullptr},
            {"ranked", id.rfind("ranked_", 0) == 0},
            {"enabled", true},
            {"available", true},
            {"queuedPlayers", 0},
            {"rules",
             {{"minPlayers", 2},
              {"maxPlayers", 8},
              {"fillSeconds", 30},
              {"rounds", 3},
              {"roundSeconds", 120},
              {"eliminationsToWin", 10},
              {"maxMatchSeconds", nullptr},
              {"lateJoin", false}}}};
  }

  nlohmann::json PreferencesDocument() const {
    return {{"revision", preferencesRevision_},
            {"schemaVersion", 1},
            {"updatedAt", preferencesRevision_ == 0 ? nlohmann::json() : nlohmann::json("2025-03-01T09:30:00.000Z")},
            {"settings", preferencesRevision_ == 0 ? nlohmann::json() : preferences_}};
  }

  // A write lands only on the revision it was based on, and makes the next.
  StandInReply Preferences(const std::string& method, const nlohmann::json& body) {
    if (method == "GET") return Json(200, PreferencesDocument());
    if (!body.is_object() || !body.contains("baseRevision") || !body["settings"].is_object()) return Json(400, {});
    if (body["baseRevision"] != preferencesRevision_) return Json(409, {{"current", PreferencesDocument()}});
    preferences_ = body["settings"];
    ++preferencesRevision_;
    return Json(200, PreferencesDocument());
  }

  zm_test::TestCertificates certificates_;
  zm_test::LoopbackHttpServer server_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool holdRefreshes_ = false;
  std::map<std::string, std::deque<StandInReply>> scripts_;
  std::vector<StandInCall> calls_;
  std::vector<std::string> secrets_;
  std::string accessToken_;
  std::string refreshToken_;
  std::string deviceCode_;
  bool deviceApproved_ = false;
  bool managed_ = false;
  nlohmann::json assignment_ = nullptr;
  nlohmann::json queue_ = nullptr;
  nlohmann::json ratings_ = nlohmann::json::array();
  nlohmann::json modes_ = nlohmann::json::array({Mode("casual_duel", "Duel"), Mode("ranked_duel", "Duel classé"),
                                                 Mode("casual_classic", "Mêlée"),
                                                 Mode("ranked_classic", "Mêlée classée")});
  nlohmann::json heartbeat_ = {{"session", {{"endedAt", nullptr}}}};
  nlohmann::json history_ = nullptr;
  nlohmann::json statistics_ = nullptr;
  std::string role_;
  nlohmann::json developmentServers_ = nlohmann::json::array();
  std::array<std::uint8_t, 32> ticketSecret_{};
  int preferencesRevision_ = 0;
  nlohmann::json preferences_ = nlohmann::json::object();
  std::string ticketId_;
  int shopBalance_ = 0;
  nlohmann::json shopOffers_ = nlohmann::json::array();
  std::vector<std::string> shopOwned_;
  nlohmann::json rewardProgress_ = nullptr;
};

}  // namespace zm_account_test
