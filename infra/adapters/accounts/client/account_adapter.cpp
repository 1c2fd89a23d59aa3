/*
 * Translates the client's calls into worker commands and hands the resulting events back through
 * one poll per feature. Matchmaking joins, profile, preference and shop requests have their
 * arguments checked on the calling thread first. A refused one never becomes a command: its event
 * goes out through the same Emit call that the worker's handlers use, so the caller learns of it
 * by polling, as with any other answer. The request id and the player or account id are copied
 * into such events so that the caller can match them to its request.
 */
#include "infra/adapters/accounts/client/account_adapter.h"

#include <utility>

#include "infra/adapters/accounts/client/account_worker.h"
#include "infra/adapters/accounts/client/matchmaking_failure.h"
#include "infra/adapters/accounts/client/profile_values.h"
#include "infra/adapters/accounts/client/shop_documents.h"
#include "infra/adapters/accounts/preference_documents.h"
#include "infra/adapters/accounts/uuid.h"

namespace infra::adapters {

using accounts::Command;

namespace {

// Commands without a request id of their own carry 0. The callers fill in the other fields, whose
// meaning depends on the kind: target may be an address, a server id, a mode or a player id, and
// number a sequence or a price.
Command Kind(std::uint32_t kind, std::uint64_t requestId = 0) {
  Command command;
  command.kind = kind;
  command.requestId = requestId;
  return command;
}

// The answer to a request refused before it reached the worker.
application::client::AccountPreferencesEvent RefusedPreferences(uint64_t requestId, const std::string& account) {
  // Only the id and the account are set, the same form the worker's Preferences handler gives a
  // call that failed without an answer.
  application::client::AccountPreferencesEvent event;
  event.requestId = requestId;
  event.account = account;
  return event;
}

// The bound is inclusive: 1000000 is accepted and 1000001 refused.
constexpr std::uint32_t kMaxShopPrice = 1000000;

application::client::ShopEvent RefusedShop(uint64_t requestId, const std::string& playerId) {
  application::client::ShopEvent event;
  event.requestId = requestId;
  event.playerId = playerId;
  event.error = "invalid_request";
  return event;
}

}  // namespace

AccountAdapter::AccountAdapter(AccountAdapterOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

AccountAdapter::AccountAdapter(AccountAdapterOptions options, accounts::WorkerHooks hooks)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(hooks))) {}

// Defaulted here and not in the header, because destroying the unique_ptr needs the complete Impl,
// which the header only declares.
AccountAdapter::~AccountAdapter() = default;

void AccountAdapter::Start() { impl_->Queue(Kind(accounts::kInitialize)); }

void AccountAdapter::BeginLogin() { impl_->Queue(Kind(accounts::kDeviceLogin)); }

void AccountAdapter::BeginPasswordLogin(const std::string& userName, const std::string& password) {
  Command command = Kind(accounts::kPasswordLogin);
  command.userName = userName;
  accounts::AssignPassword(command, password);
  impl_->Queue(std::move(command));
}

void AccountAdapter::SignOut() { impl_->Queue(Kind(accounts::kSignOut)); }

void AccountAdapter::StartPlaySession() { impl_->Queue(Kind(accounts::kOpenPlaySession)); }

void AccountAdapter::Heartbeat(uint32_t sequence) {
  Command command = Kind(accounts::kHeartbeat);
  command.number = sequence;
  impl_->Queue(std::move(command));
}

void AccountAdapter::ClosePlaySession(uint32_t sequence) {
  Command command = Kind(accounts::kClosePlaySession);
  command.number = sequence;
  impl_->Queue(std::move(command));
}

void AccountAdapter::PrepareJoin(const std::string& address, uint64_t requestId) {
  Command command = Kind(accounts::kPrepareJoin, requestId);
  command.target = address;
  impl_->Queue(std::move(command));
}

void AccountAdapter::ProveJoin(uint64_t requestId, const std::string& serverId,
                               const std::array<uint8_t, 32>& challenge) {
  Command command = Kind(accounts::kProveJoin, requestId);
  command.target = serverId;
  command.challenge = challenge;
  impl_->Queue(std::move(command));
}

void AccountAdapter::CancelJoin(uint64_t requestId) { impl_->Queue(Kind(accounts::kCancelJoin, requestId)); }

void AccountAdapter::ReadDevelopmentServers(uint64_t requestId) {
  impl_->Queue(Kind(accounts::kReadDevelopmentServers, requestId));
}

std::optional<application::client::AccountEvent> AccountAdapter::Poll() { return impl_->PollAccount(); }

// Read straight from the options on the calling thread; no command is queued and no event follows.
std::string AccountAdapter::WebsiteOrigin() const { return impl_->options.websiteOrigin; }

void AccountAdapter::ReadMatchmaking(uint64_t requestId) { impl_->Queue(Kind(accounts::kReadMatchmaking, requestId)); }

void AccountAdapter::JoinMatchmaking(const std::string& mode, const std::string& key, uint64_t requestId) {
  // An empty key is allowed: the worker then makes a random UUID for the request. A caller that
  // wants a repeat to count as the same join must therefore pass the same key itself.
  if (!accounts::IsMatchmakingMode(mode) || (!key.empty() && !accounts::IsMatchmakingKey(key))) {
    // A made-up 400 answer goes through MatchmakingFailure, so a local refusal is turned into an
    // event by the same function as a refusal from the service.
    impl_->EmitMatchmaking(accounts::MatchmakingFailure(requestId, {400, R"({"code":"invalid_request"})"}));
    return;
  }
  Command command = Kind(accounts::kJoinMatchmaking, requestId);
  command.target = mode;
  command.key = key;
  impl_->Queue(std::move(command));
}

void AccountAdapter::LeaveMatchmaking(uint64_t requestId) {
  impl_->Queue(Kind(accounts::kLeaveMatchmaking, requestId));
}

std::optional<application::client::MatchmakingEvent> AccountAdapter::PollMatchmaking() {
  return impl_->PollMatchmaking();
}

void AccountAdapter::ReadPlayerProfile(uint64_t serial, const std::string& playerId, const std::string& cursor) {
  // The worker appends the cursor to the request path without escaping it, so a text outside the
  // cursor's alphabet has to be stopped here.
  if (!accounts::ParseUuid(playerId) || !accounts::IsProfileCursor(cursor)) {
    application::client::PlayerProfileEvent refused;
    refused.requestId = serial;
    refused.playerId = playerId;
    refused.error = "invalid_request";
    impl_->EmitProfile(std::move(refused));
    return;
  }
  Command command = Kind(accounts::kReadPlayerProfile, serial);
  command.target = playerId;
  // An empty selector makes the worker read the summary, ratings and statistics before the
  // history; with a cursor it reads just that page of the history.
  command.selector = cursor;
  impl_->Queue(std::move(command));
}

std::optional<application::client::PlayerProfileEvent> AccountAdapter::PollPlayerProfile() {
  return impl_->PollProfile();
}

void AccountAdapter::ReadAccountPreferences(uint64_t requestId, const std::string& account) {
  if (!accounts::ParseUuid(account)) {
    impl_->EmitPreferences(RefusedPreferences(requestId, account));
    return;
  }
  Command command = Kind(accounts::kReadAccountPreferences, requestId);
  command.target = account;
  impl_->Queue(std::move(command));
}

void AccountAdapter::WriteAccountPreferences(uint64_t requestId, const std::string& account, uint32_t baseRevision,
                                             const application::client::PreferenceMap& settings) {
  // The settings are checked before they are written out, since the worker sends the body without
  // checking the map again.
  if (!accounts::ParseUuid(account) || !accounts::ValidPreferences(settings)) {
    impl_->EmitPreferences(RefusedPreferences(requestId, account));
    return;
  }
  Command command = Kind(accounts::kWriteAccountPreferences, requestId);
  command.target = account;
  // The revision and settings become JSON text now, on the calling thread, and the worker parses
  // it back. Later changes to the caller's map do not reach the queued command.
  command.body = accounts::WritePreferencesRequest(baseRevision, settings);
  impl_->Queue(std::move(command));
}

std::optional<application::client::AccountPreferencesEvent> AccountAdapter::PollAccountPreferences() {
  return impl_->PollPreferences();
}

void AccountAdapter::ReadShop(uint64_t requestId, const std::string& playerId) {
  if (!accounts::ParseUuid(playerId)) {
    impl_->EmitShop(RefusedShop(requestId, playerId));
    return;
  }
  Command command = Kind(accounts::kReadShop, requestId);
  // The worker passes this id as the expected account, so the read fails if someone else is signed
  // in by the time it runs.
  command.target = playerId;
  impl_->Queue(std::move(command));
}

void AccountAdapter::PurchaseShopOffer(uint64_t requestId, const std::string& playerId, const std::string& offerId,
                                       int price) {
  // Taken as unsigned, a negative price is above the bound too.
  const auto expected = static_cast<std::uint32_t>(price);
  // The price is tested in its unsigned form: -1 arrives as 4294967295 and is refused, while 0
  // passes.
  if (!accounts::ParseUuid(playerId) || !accounts::ValidShopId(offerId) || expected > kMaxShopPrice) {
    impl_->EmitShop(RefusedShop(requestId, playerId));
    return;
  }
  Command command = Kind(accounts::kPurchaseShopOffer, requestId);
  command.target = playerId;
  command.selector = offerId;
  // The expected price travels with the offer id. When the service answers shop_price_changed, the
  // worker passes that code on in the event.
  command.number = expected;
  impl_->Queue(std::move(command));
}

std::optional<application::client::ShopEvent> AccountAdapter::PollShop() { return impl_->PollShop(); }

}  // namespace infra::adapters
