#pragma once

// Online play: the matchmaking queues, the game backend the managed servers
// poll, and the match records the results are written to. Everything lives
// in the store's database, so several processes on one PostgreSQL are one
// matchmaker.

#include "services/http_server.h"
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "services/online_requests.h"
#include "services/store.h"

namespace services {

// The settings shipped in services/config/modes.json.
OnlineSettings DefaultOnlineSettings();

// The schema step that adds the tables of online play.
const std::vector<const char*>& OnlineSchemaStep();
// The schema step of the commands sent to an instance outside any match.
const std::vector<const char*>& InstanceLifecycleSchemaStep();

// Registers a managed server: a game server row (its secret redeems tickets)
// and the instance the backend hands matches to. False when taken.
bool AddInstance(Store& store, const std::string& id, const std::string& secret, const std::string& host, int port);

// True for a server that plays the matches the backend hands it.
bool IsInstance(Store& store, const std::string& id);

// Takes an instance out of service ("drain": it finishes the match it plays
// and is handed no other) or puts it back ("resume"). False when there is no
// such instance.
bool SetInstanceDrained(Store& store, const std::string& id, bool drained);

// The channel on which a process that writes commands for an instance tells
// the others its id, so their held assignment requests answer at once.
inline constexpr char kCommandsChannel[] = "zm_commands";

// Queues a command for the instance itself, sent before its match's commands
// until the instance reports it applied. `allocationId` may be empty.
void AddInstanceCommand(Connection& c, const std::string& instanceId, const char* action,
                        const std::string& allocationId, std::int64_t now);

// What a join ticket for a seat in a managed match is bound to.
struct SeatBinding {
  std::string instanceId;
  std::string matchId;
  std::string allocationId;
};

// The seat the player holds in the match the body names, or empty.
std::optional<SeatBinding> FindSeat(Store& store, const std::string& accountId, const std::string& body);
void BindTicket(Store& store, const std::string& ticketId, const SeatBinding& seat);
std::optional<SeatBinding> TicketBinding(Store& store, const std::string& ticketId);

// The token of a request's "Authorization: Bearer" header, or empty.
std::string BearerToken(const Request& req);

// The access token's check for a signed-in player, or the refusal already
// written (401 for a missing, expired or revoked token, 403 for a ban).
std::optional<TokenCheck> AuthorizeToken(Store& store, const Request& req, Response& res,
                                         bool withPlayedSeconds = false);

// The signed-in player of a request, or the refusal already written.
std::optional<Account> AuthorizePlayer(Store& store, const Request& req, Response& res);

// The cosmetic items the player owns, as the game server is told on admission.
std::vector<std::string> OwnedItems(Store& store, const std::string& accountId);

// The shop, the account's preferences and the administrators' list of
// development servers.
void InstallPlayerFeatures(Store& store, HttpServer& server);

class OnlineRoutes {
 public:
  OnlineRoutes(Store& store, OnlineSettings settings);
  ~OnlineRoutes();
  void Install(HttpServer& server);
  // Forms every group that can be formed now; the background loop calls it.
  void Group();
  void Supervise();
  void StartGrouping(std::int64_t everyMs);
  void StopGrouping();

  // The outcome of one delivered event, for the tests of the ingestion.
  enum class EventOutcome { Taken, Duplicate, OutOfOrder, Invalid };
  EventOutcome TakeEvent(const std::string& instanceId, const EventEnvelope& envelope);

 private:
  const ModeSettings* Mode(const std::string& id) const;
  nlohmann::json Situation(const Account& account);
  nlohmann::json Commands(const std::string& instanceId);
  void RecordResult(Connection& c, const std::string& matchId, const ModeSettings& mode,
                    const nlohmann::json& payload);
  // A queue join or a freed instance may make a group: the grouping runs now
  // rather than at its next turn.
  void AskGrouping();
  // New commands for these instances: their held assignment requests answer now.
  void SignalCommands(const std::vector<std::string>& instanceIds);
  void TouchInstance(const std::string& id);
  // Hears the commands other processes write, until StopGrouping.
  void Listen();

  Store& store_;
  OnlineSettings settings_;
  // An instance's silence counts from here at the earliest: while this
  // process was down, nobody heard the instances.
  const std::int64_t startedAt_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool groupingAsked_ = false;
  std::map<std::string, std::vector<std::weak_ptr<Held>>> waiting_;  // held assignment requests by instance
  std::map<std::string, int> holding_;  // instances with an assignment request held open
  std::map<std::string, std::int64_t> touched_;  // when each instance's last poll was written
  std::thread grouping_;
  std::unique_ptr<Listener> listener_;
  std::thread listening_;
};

}  // namespace services
