// The account service's redeem and check replies on arbitrary bodies. The
// first byte picks the HTTP status and the reader; the rest is the body. A
// 200 answer that breaks the rules throws; whatever is returned holds
// together: a refusal carries one of the two error words, an admission none,
// and a check lists only the players that were asked about, each once.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <set>
#include <string>
#include <utility>

#include "infra/adapters/admission_service_protocol.h"

using namespace infra::adapters;
namespace server = application::server;

namespace {

constexpr std::array<int, 8> kStatuses = {200, 200, 200, 0, 400, 401, 403, 503};

AdmissionCommand CheckCommand() {
  AdmissionCommand command;
  command.id = 42;
  command.check = true;
  command.players = {{"0f8fad5b-d9cb-469f-a165-70867728950e", "7c9e6679-7425-40de-944b-e07fc1f90ae7"},
                     {"16fd2706-8baf-433b-82eb-8c7fada847da", "886313e1-3b8a-5372-9b90-0c9aee199e5d"}};
  return command;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int status = kStatuses[data[0] % kStatuses.size()];
  const bool check = (data[0] & 0x80) != 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    if (check) {
      const AdmissionCommand command = CheckCommand();
      const server::StatusReply reply = ReadCheckReply(command, status, body);
      Check(reply.batchId == command.id);
      Check(reply.success == (status == 200));
      if (!reply.success) Check(reply.players.empty());
      std::set<std::pair<std::string, std::string>> seen;
      for (const server::PlayerCheck& player : reply.players) {
        const bool asked = std::any_of(command.players.begin(), command.players.end(), [&](const auto& p) {
          return p.playerId == player.profile.id && p.ticketId == player.ticketId;
        });
        Check(asked && seen.emplace(player.profile.id, player.ticketId).second);
      }
    } else {
      const server::AdmissionReply reply = ReadRedeemReply(7, status, body);
      Check(reply.requestId == 7);
      if (reply.allowed) {
        Check(status == 200 && reply.error.empty() && !reply.profile.id.empty());
        Check(reply.cosmeticItems.size() <= kMaxCosmeticItemsListed);
        std::set<std::string> items(reply.cosmeticItems.begin(), reply.cosmeticItems.end());
        Check(items.size() == reply.cosmeticItems.size());
      } else {
        Check(reply.error == server::kInvalidTicket || reply.error == server::kServiceUnavailable);
        Check(reply.profile.id.empty() && reply.cosmeticItems.empty());
      }
    }
  } catch (const std::exception&) {
    // Only a 200 answer is read, so only it may be refused by throwing.
    Check(status == 200);
  }
  return 0;
}
