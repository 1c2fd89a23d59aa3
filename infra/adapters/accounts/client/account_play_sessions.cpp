// Play sessions with their heartbeats, and authenticated joins: the server's
// address resolved to its id, a managed server checked against the player's
// assignment, a one-time ticket kept until the server's challenge, and the
// proof built from it once.

#include <nlohmann/json.hpp>

#include "application/i18n.h"
#include "infra/adapters/accounts/address_query.h"
#include "infra/adapters/accounts/client/account_worker.h"
#include "infra/adapters/accounts/client/matchmaking_failure.h"
#include "infra/adapters/accounts/join_proof.h"
#include "infra/adapters/accounts/random_uuid.h"
#include "infra/adapters/accounts/service_secret.h"

namespace infra::adapters {

using application::client::AccountPhase;
using accounts::HttpResponse;

namespace {

// Counted on the local steady clock from when the answer is read: a ticket stored at 100 s still
// serves at 129 s and is refused at 130 s.
constexpr auto kTicketLifetime = std::chrono::seconds(30);

const char* Translated(const char* text) { return application::client::i18n::Translate(text); }

}  // namespace

// Any answer but 200 is reported as an expired session. Malformed JSON or a missing id throws to
// the worker loop before playSessionId is changed.
void AccountAdapter::Impl::Session() {
  const nlohmann::json body{{"launchId", accounts::RandomUuid()}, {"version", options.clientVersion}};
  const HttpResponse answer = Authorized("/v1/game/sessions", "POST", body, "");
  if (answer.status != 200) {
    Emit(application::client::PlaySessionExpired{});
    return;
  }
  const nlohmann::json document = nlohmann::json::parse(answer.body);
  playSessionId = document.at("id").get<std::string>();
  Emit(application::client::PlaySessionReady{playSessionId});
}

void AccountAdapter::Impl::Heartbeat(unsigned sequence, bool close) {
  // Status clears the id whenever it reports a phase other than SignedIn, so a heartbeat still
  // queued behind a sign-out sends nothing.
  if (playSessionId.empty()) return;
  const nlohmann::json body{{"sequence", sequence}};
  // The id comes from the service: encoded, no id it hands out can reach another path.
  const std::string path = "/v1/game/sessions/" + accounts::EncodeAddress(playSessionId) + (close ? "/close" : "/heartbeat");
  // The path already contains the id, so the id can be cleared before the request goes out.
  if (close) {
    // Leaving never waits on the service's answer.
    playSessionId.clear();
    Authorized(path, "POST", body, "");
    return;
  }
  const HttpResponse answer = Authorized(path, "POST", body, "");
  if (answer.status != 200) {
    playSessionId.clear();
    Emit(application::client::PlaySessionExpired{});
    return;
  }
  const nlohmann::json document = nlohmann::json::parse(answer.body);
  // A 200 can still carry a finished session: endedAt must be present, and is null while the
  // session is open.
  if (!document.at("session").at("endedAt").is_null()) {
    playSessionId.clear();
    Emit(application::client::PlaySessionExpired{});
    return;
  }
  const auto player = document.find("player");
  if (player == document.end()) return;
  const application::accounts::Profile profile = accounts::ReadProfile(*player);
  // Only the copy in memory changes, not the vault. It must change before Status, which copies
  // this profile into its event.
  if (credentials) credentials->player = profile;
  Status(AccountPhase::SignedIn, "");
}

// Each return follows exactly one JoinFailed or JoinTicketReady attempt for the request; a
// malformed answer throws to the worker loop instead.
void AccountAdapter::Impl::Join(const std::string& address, std::uint64_t requestId) {
  // Dropped before any request, so a failed join cannot leave the previous ticket usable.
  pendingTicket.reset();
  const HttpResponse resolved =
      Authorized("/v1/game/servers/resolve?address=" + accounts::EncodeAddress(address), "GET", nullptr, "");
  if (resolved.status != 200) {
    Emit(application::client::JoinFailed{requestId, Translated("This server could not be authenticated.")});
    return;
  }
  const nlohmann::json server = nlohmann::json::parse(resolved.body);
  const std::string serverId = server.at("serverId").get<std::string>();
  nlohmann::json ticketRequest{{"serverId", serverId}};
  const auto managed = server.find("managed");
  // An absent or false flag skips the assignment check, and the ticket request then names the
  // server alone.
  if (managed != server.end() && managed->get<bool>()) {
    const HttpResponse me = Authorized("/v1/multiplayer/me", "GET", nullptr, "");
    if (me.status != 200) {
      Emit(application::client::JoinFailed{requestId, Translated("No active multiplayer assignment.")});
      return;
    }
    const nlohmann::json player = nlohmann::json::parse(me.body);
    const auto assignment = player.is_object() ? player.find("assignment") : player.end();
    if (!player.is_object() || assignment == player.end() || assignment->is_null()) {
      Emit(application::client::JoinFailed{requestId, Translated("This server does not match your assignment.")});
      return;
    }
    // Equal only as texts of the same bytes: an id sent as a number is
    // another server. An assignment that is not an object, or names no
    // instance, is a malformed answer and throws like any other.
    if (assignment->at("instanceId") != nlohmann::json(serverId)) {
      Emit(application::client::JoinFailed{requestId, Translated("This server does not match your assignment.")});
      return;
    }
    ticketRequest["instanceId"] = serverId;
    // These ids go back in the JSON type they came in; a missing one throws before a ticket is
    // requested.
    ticketRequest["matchId"] = assignment->at("matchId");
    ticketRequest["allocationId"] = assignment->at("allocationId");
    ticketRequest["scope"] = "match:join";
  }
  const HttpResponse ticket = Authorized("/v1/game/join-tickets", "POST", ticketRequest, "");
  if (ticket.status == 200) {
    const nlohmann::json document = nlohmann::json::parse(ticket.body);
    // Filled in locally and stored last, so an exception while reading the fields leaves no
    // partial ticket behind. The event takes its copy of the ticket id before the ticket is moved
    // away.
    accounts::PendingTicket pending;
    pending.requestId = requestId;
    pending.serverId = serverId;
    pending.ticketId = document.at("ticketId").get<std::string>();
    pending.secret = accounts::DecodeSecret(document.at("ticketSecret").get<std::string>());
    pending.expiry = Now() + kTicketLifetime;
    application::client::JoinTicketReady ready{requestId, serverId, pending.ticketId};
    pendingTicket = std::move(pending);
    Emit(std::move(ready));
    return;
  }
  // The status alone is not enough: a banned account also gets 403, which Authorized has already
  // reported, and falls through to the general message.
  if (ticket.status == 403 && accounts::ResponseCode(ticket) == "admin_required") {
    Emit(application::client::JoinFailed{requestId, Translated("This server is reserved for administrators.")});
    return;
  }
  Emit(application::client::JoinFailed{requestId, Translated("Could not prepare the server connection.")});
}

void AccountAdapter::Impl::Proof(const accounts::Command& command) {
  // The ticket's presence is tested first because the other checks read it. A mismatch leaves the
  // ticket in place, so the right proof can still follow until it expires.
  const bool matches = pendingTicket && pendingTicket->requestId == command.requestId &&
                       pendingTicket->serverId == command.target && Now() < pendingTicket->expiry;
  if (!matches) {
    Emit(application::client::JoinFailed{command.requestId,
                                         Translated("The server or ticket does not match this connection.")});
    return;
  }
  application::client::JoinProofReady ready;
  ready.requestId = command.requestId;
  ready.ticketId = pendingTicket->ticketId;
  ready.proof = accounts::CreateJoinProof(pendingTicket->ticketId, pendingTicket->serverId, pendingTicket->secret,
                                          command.challenge);
  // Cleared only after the proof has read its secret; a second proof request for the same join
  // then fails.
  pendingTicket.reset();
  Emit(std::move(ready));
}

}  // namespace infra::adapters
