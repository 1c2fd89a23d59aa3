/*
 * Carries out one admission command against the account service and turns the HTTP answer into a
 * redeem or a check result. ProcessAdmissionCommand picks the path and body by the command's check
 * flag, then passes the status and body to the matching reader. A status other than 200 becomes a
 * failure result without its body being read, while a 200 body that breaks a required rule throws.
 * Nothing here catches, so the caller has to turn a throw into an answer; UnavailableRedeem and
 * FailedCheck build those.
 */
#include "infra/adapters/admission_service_protocol.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

#include "application/accounts/display_name.h"
#include "infra/adapters/accounts/uuid.h"
#include "infra/crypto/crypto.h"

namespace infra::adapters {

namespace {

using application::server::AdmissionBinding;
using application::server::AdmissionReply;
using application::server::PlayerCheck;
using application::server::StatusReply;
using nlohmann::json;

constexpr int kStatusOk = 200;
constexpr int kStatusUnauthorized = 401;
constexpr int kStatusForbidden = 403;
constexpr int kFirstServerError = 500;
constexpr char kMatchJoinScope[] = "match:join";

const std::array<const char*, 11> kRecognisedCosmeticItems = {
    "astre", "aubier", "calame", "forge", "mire", "mistral", "nacre", "silex", "solar-aura", "tison", "vepre",
};

bool IsUuid(const std::string& text) { return accounts::ParseUuid(text).has_value(); }

bool IsCredentialRefusal(int status) { return status == kStatusUnauthorized || status == kStatusForbidden; }

// Throws when the field is missing or is not a string, which is how the readers enforce required
// fields.
std::string Text(const json& object, const char* name) { return object.at(name).get<std::string>(); }

// An identifier in lower case, so that it compares with the worker's own;
// the text unchanged when it is none, for the caller to refuse.
std::string IdText(const json& object, const char* name) {
    std::string text = Text(object, name);
    // std::move is only a cast here: the text is moved from inside value_or, after CanonicalUuid
    // has finished reading it, and only when it is no identifier.
    return accounts::CanonicalUuid(text).value_or(std::move(text));
}

// Cosmetics never block an admission: a missing, mistyped or oversized list gives no items, and
// unknown or repeated entries are skipped. For example, ["forge", 3, "other", "forge"] gives just
// "forge", and the order of first appearance is kept.
std::vector<std::string> FilterCosmeticItems(const json& reply) {
    std::vector<std::string> items;
    const auto found = reply.find("cosmeticItems");
    if (found == reply.end() || !found->is_array() || found->size() > kMaxCosmeticItemsListed) return items;
    for (const json& element : *found) {
        if (!element.is_string()) continue;
        const std::string& id = element.get_ref<const std::string&>();
        const bool recognised = std::any_of(kRecognisedCosmeticItems.begin(), kRecognisedCosmeticItems.end(),
                                            [&id](const char* known) { return id == known; });
        if (recognised && std::find(items.begin(), items.end(), id) == items.end()) items.push_back(id);
    }
    return items;
}

// A binding is accepted whole or not at all: the four identifiers and the exact scope must be
// right, or the redeem that carries it throws.
AdmissionBinding ReadBinding(const json& reply) {
    AdmissionBinding binding;
    binding.serverId = IdText(reply, "serverId");
    binding.instanceId = IdText(reply, "instanceId");
    binding.matchId = IdText(reply, "matchId");
    binding.allocationId = IdText(reply, "allocationId");
    binding.scope = Text(reply, "scope");
    // IdText lets a malformed identifier through unchanged, so this is where it is refused.
    if (!IsUuid(binding.serverId) || !IsUuid(binding.instanceId) || !IsUuid(binding.matchId) ||
        !IsUuid(binding.allocationId) || binding.scope != kMatchJoinScope) {
        throw std::runtime_error("Invalid admission binding");
    }
    return binding;
}

}  // namespace

std::string BuildRedeemBody(const AdmissionCommand& command) {
    json body = json::object();
    body["challengeHex"] = accounts::Hex(command.challenge);
    body["proofHex"] = accounts::Hex(command.proof);
    body["ticketId"] = command.ticketId;
    return body.dump();
}

std::string BuildCheckBody(const AdmissionCommand& command) {
    json players = json::array();
    for (const application::server::PlayerCheckRequest& player : command.players) {
        players.push_back(json{{"playerId", player.playerId}, {"ticketId", player.ticketId}});
    }
    return json{{"players", std::move(players)}}.dump();
}

AdmissionReply UnavailableRedeem(uint64_t requestId) {
    AdmissionReply reply;
    reply.requestId = requestId;
    reply.error = application::server::kServiceUnavailable;
    return reply;
}

StatusReply FailedCheck(uint64_t batchId) {
    StatusReply reply;
    reply.batchId = batchId;
    return reply;
}

AdmissionReply ReadRedeemReply(uint64_t requestId, int status, const std::string& body) {
    if (status != kStatusOk) {
        AdmissionReply refused = UnavailableRedeem(requestId);
        // Status 0 and 500 upwards keep the "unavailable" error, and other statuses blame the
        // ticket: 404 gives kInvalidTicket, 503 does not. A 401 or 403 gives kInvalidTicket too
        // and also sets credentialRejected.
        if (status != 0 && status < kFirstServerError) refused.error = application::server::kInvalidTicket;
        refused.credentialRejected = IsCredentialRefusal(status);
        return refused;
    }
    const json reply = json::parse(body);
    AdmissionReply admitted;
    admitted.requestId = requestId;
    admitted.profile.id = IdText(reply, "playerId");
    admitted.profile.displayName = Text(reply, "displayName");
    if (!IsUuid(admitted.profile.id) || !application::accounts::IsValidDisplayName(admitted.profile.displayName)) {
        throw std::runtime_error("Invalid admission profile");
    }
    // The presence of allocationId alone decides whether a binding is expected; once it is there,
    // the other binding fields become mandatory.
    if (reply.contains("allocationId")) admitted.binding = ReadBinding(reply);
    admitted.cosmeticItems = FilterCosmeticItems(reply);
    // Set last, after every step that can throw, so an admitted reply has passed all of the checks
    // above.
    admitted.allowed = true;
    return admitted;
}

StatusReply ReadCheckReply(const AdmissionCommand& command, int status, const std::string& body) {
    if (status != kStatusOk) {
        StatusReply failed = FailedCheck(command.id);
        failed.credentialRejected = IsCredentialRefusal(status);
        return failed;
    }
    const json reply = json::parse(body);
    const json& players = reply.at("players");
    // An equal count, requested pairs only and no repeats together mean that an accepted answer
    // covers each requested pair exactly once.
    if (!players.is_array() || players.size() != command.players.size()) {
        throw std::runtime_error("Invalid player check");
    }
    StatusReply checked;
    checked.batchId = command.id;
    std::set<std::pair<std::string, std::string>> seen;
    for (const json& element : players) {
        PlayerCheck check;
        check.profile.id = IdText(element, "id");
        check.ticketId = Text(element, "ticketId");
        // The player id was lowered by IdText, so the command's own id must be lower case to
        // match. The ticket id is compared as sent, so it must come back in the same spelling.
        const bool requested = std::any_of(command.players.begin(), command.players.end(), [&check](const auto& p) {
            return p.playerId == check.profile.id && p.ticketId == check.ticketId;
        });
        // The insertion into seen is the last test, and it fails when the same player and ticket
        // pair was already answered in this batch.
        if (!IsUuid(check.profile.id) || !IsUuid(check.ticketId) || !requested ||
            !seen.emplace(check.profile.id, check.ticketId).second) {
            throw std::runtime_error("Invalid checked player");
        }
        check.allowed = element.at("allowed").get<bool>();
        check.profile.displayName = Text(element, "displayName");
        // A refused player still needs a displayName string, but its content only has to be valid
        // when the player is allowed.
        if (check.allowed && !application::accounts::IsValidDisplayName(check.profile.displayName)) {
            throw std::runtime_error("Invalid checked name");
        }
        checked.players.push_back(std::move(check));
    }
    // Reached only when every element passed, so success never accompanies a partly read batch.
    checked.success = true;
    return checked;
}

application::server::AdmissionResult ProcessAdmissionCommand(const accounts::HttpOptions& http,
                                                              const std::string& secret,
                                                              const AdmissionCommand& command) {
    // The redeem and the check use id differently: here it comes back as the batch id, below as
    // the request id.
    if (command.check) {
        const accounts::HttpResponse response = accounts::Request(http, kCheckPath, "POST", BuildCheckBody(command), secret);
        return ReadCheckReply(command, response.status, response.body);
    }
    const accounts::HttpResponse response = accounts::Request(http, kRedeemPath, "POST", BuildRedeemBody(command), secret);
    return ReadRedeemReply(command.id, response.status, response.body);
}

}  // namespace infra::adapters
