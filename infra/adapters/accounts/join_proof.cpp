/*
 * Both ids are reduced to raw bytes first, so upper- and lower-case spellings of an id give the
 * same proof; one fixed-layout message is then authenticated with a key hashed from the ticket
 * secret.
 */
#include "infra/adapters/accounts/join_proof.h"

#include <iterator>
#include <stdexcept>
#include <vector>

#include "infra/adapters/accounts/uuid.h"

namespace infra::adapters::accounts {

Digest256 CreateJoinProof(const std::string& ticketId, const std::string& serverId, const Digest256& ticketSecret,
                          const Digest256& challenge) {
  const std::optional<UuidBytes> ticket = ParseUuid(ticketId);
  const std::optional<UuidBytes> server = ParseUuid(serverId);
  if (!ticket || !server) throw std::runtime_error("Invalid ticket identity");
  std::vector<std::uint8_t> message;
  // 8 + 16 + 16 + 32 = 72 bytes. Each part has a fixed length, so no separators are needed, but
  // the order of the four inserts is part of the proof.
  message.reserve(sizeof(kJoinProofLabel) + ticket->size() + server->size() + challenge.size());
  message.insert(message.end(), std::begin(kJoinProofLabel), std::end(kJoinProofLabel));
  message.insert(message.end(), ticket->begin(), ticket->end());
  message.insert(message.end(), server->begin(), server->end());
  message.insert(message.end(), challenge.begin(), challenge.end());
  const Digest256 key = Sha256(std::vector<std::uint8_t>(ticketSecret.begin(), ticketSecret.end()));
  return HmacSha256(key, message);
}

}  // namespace infra::adapters::accounts
