// The JSON endpoints under /v1/: what the game client and the game servers
// send, answered with the error codes they read.

#include <nlohmann/json.hpp>

#include <cctype>
#include <chrono>
#include <cstdio>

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
constexpr std::int64_t kSlowedCheckMs = 1000;
// How long an address that has not failed waits for its turn on a slowed
// account before it is refused.
constexpr std::int64_t kSlowedWaitMs = 2000;
constexpr std::int64_t kSlowDownSeconds = 10;
constexpr std::size_t kMaxAddressBytes = 262;
constexpr std::size_t kMinServerSecretBytes = 43;
constexpr std::size_t kMaxServerSecretBytes = 128;
// The first bytes of every join proof's message, as the game client builds it.
constexpr char kJoinProofLabel[8] = {'Z', 'M', 'J', 'O', 'I', 'N', 'v', '1'};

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
    : store_(store), settings_(std::move(settings)), gate_(settings_.concurrentHashes) {
  decoyHash_ = HashPassword(NewSecret(), settings_.passwordCost);
}

void Service::Install(HttpServer& server) {
  server.SetErrorHandler([](const Request& req, Response& res) {
    const bool page = req.path.rfind("/v1/", 0) != 0;
    const char* code = res.status == 413   ? "payload_too_large"
                       : res.status == 404 ? "not_found"
                       : res.status == 400 ? "invalid_request"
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

std::string Service::HashNewPassword(const std::string& password) {
  return gate_.Run([&] { return HashPassword(password, settings_.passwordCost); });
}

std::optional<Account> Service::CheckPassword(const std::string& login, const std::string& password,
                                              const std::string& address, int* status, std::string* code,
                                              std::string* problem) {
  const RateLimits& limits = settings_.limits;
  const auto refuse = [&](int refusal, const char* why) {
    *status = refusal;
    *code = why;
    return std::nullopt;
  };
  if (store_.CountEvent("sign-in-address:" + address, kMinuteMs) > limits.signInsPerAddressPerMinute) {
    return refuse(429, "rate_limited");
  }
  const auto found = store_.FindLogin(login);
  // No name can hold them any more; a name made before that still signs in.
  if (!found && HoldsInvisibleCharacters(login)) {
    *problem = kInvisibleNameProblem;
    return refuse(400, "invalid_request");
  }
  // Counted for the account the login finds, whichever of its spellings was
  // typed, and kept as digests: what people type as a login is sometimes
  // their password.
  const std::string name = found ? "account " + found->first.id : "name " + NameKey(Nfkc(login));
  const std::string accountKey = "sign-in-failures:" + SecretHash(name);
  const std::string pairKey = "sign-in-failures-from:" + SecretHash(name + '\n' + address);
  // Each guess takes its place in the counts before its hash is checked and
  // gives it back once it proves right, so guesses sent at once cannot pass
  // the limit between the reading of a count and its writing.
  const Store::EventSlot pair = store_.TakeEvent(pairKey, kFailureWindowMs);
  if (pair.count > limits.failuresPerAccountPer15Minutes) return refuse(429, "rate_limited");
  const Store::EventSlot account = store_.TakeEvent(accountKey, kFailureWindowMs);
  // An account guessed at from many addresses is slowed down, not closed: a
  // check a second for the addresses that have failed on it, and another for
  // those that have not, which wait their turn rather than being refused. A
  // stranger's guesses cannot keep its player out, only make them wait.
  if (account.count > limits.failuresPerAccountPer15Minutes) {
    const bool fresh = pair.count == 1;
    const std::string turnKey = std::string(fresh ? "sign-in-slowed-fresh:" : "sign-in-slowed:") + SecretHash(name);
    if (store_.CountEvent(turnKey, kSlowedCheckMs) != 1) {
      // Given back, so that asking again counts the same guess once.
      store_.GiveBackEvent(pairKey, pair);
      store_.GiveBackEvent(accountKey, account);
      return refuse(429, fresh ? "slowed" : "rate_limited");
    }
  }
  const std::string& hash = found ? found->second : decoyHash_;
  const bool verified = gate_.Run([&] { return VerifyPassword(password, hash); });
  if (!found || !verified) return refuse(401, "invalid_credentials");
  store_.GiveBackEvent(pairKey, pair);
  store_.GiveBackEvent(accountKey, account);
  if (found->first.banned) return refuse(403, "account_banned");
  return found->first;
}

void Service::SignInByPassword(std::string login, std::string password, std::string address, Response& res,
                               PasswordAnswer answer) {
  const auto attempt = [this, login = std::move(login), password = std::move(password), address = std::move(address),
                        answer = std::move(answer)](Response& r, bool last) {
    PasswordOutcome outcome;
    outcome.account = CheckPassword(login, password, address, &outcome.status, &outcome.code, &outcome.problem);
    if (outcome.code == "slowed") {
      if (!last) return false;
      outcome.code = "rate_limited";
    }
    answer(r, outcome);
    return true;
  };
  if (attempt(res, false)) return;
  res.held = std::make_shared<Held>(std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlowedWaitMs),
                                    std::chrono::milliseconds(kSlowedCheckMs / 4), attempt);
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
    if (store_.CountEvent("device-start:" + req.remote_addr, kMinuteMs) >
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
        return Answer(res, 200, json{{"status", "approved"}, {"credentials", CredentialsJson(poll.signIn)}});
    }
  }));

  server.Post("/v1/game/password/login", Guarded([this](const Request& req, Response& res) {
    const std::optional<PasswordLoginRequest> request = ParsePasswordLogin(req.body);
    if (!request) return Refuse(res, 400, "invalid_request");
    SignInByPassword(request->login, request->password, req.remote_addr, res,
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
