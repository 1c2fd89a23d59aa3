// The game backend's assignment reply on arbitrary bodies. The first byte
// chooses the request it answers (held seconds, boot id sent or not); the
// rest is the body. A refusal is a missing reply or an exception of the JSON
// reader or the checks; an accepted reply respects every cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "infra/adapters/managed/managed_assignment_reply.h"

using namespace infra::adapters::managed;

namespace {

bool IsLowerHex64(const std::string& text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool withBoot = (data[0] & 1) != 0;
  const int waitSeconds = (data[0] >> 1) % (kMaxHoldSeconds + 1);
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  std::optional<AssignmentReply> reply;
  try {
    reply = ParseAssignmentReply(body, waitSeconds, withBoot);
  } catch (const std::exception&) {
    return 0;
  }
  if (!reply) return 0;
  if (reply->commands.size() > kMaxCommandsPerReply) std::abort();
  if (reply->hold < -1 || reply->hold > kMaxHoldSeconds) std::abort();
  if (!reply->map.empty() && !IsLowerHex64(reply->map)) std::abort();
  if (!withBoot && reply->alive) std::abort();
  for (const auto& command : reply->commands) {
    if (command.commandId.empty() || command.action.empty()) std::abort();
    if (command.allocation && command.allocation->roster.size() > kMaxRosterPlayers) std::abort();
  }
  return 0;
}
