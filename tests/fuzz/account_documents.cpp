// The account service's documents on arbitrary bytes: the sign-in profile and
// credentials, the preference map, document and conflict readers, and the
// profile summary, statistics and history readers, and the shop document. A
// refusal is an exception; anything else (a crash, undefined behaviour) is a
// finding.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "infra/adapters/accounts/client/credentials.h"
#include "infra/adapters/accounts/client/profile_documents.h"
#include "infra/adapters/accounts/client/shop_documents.h"
#include "infra/adapters/accounts/preference_documents.h"

namespace accounts = infra::adapters::accounts;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    (void)accounts::ReadPreferenceMap(text);
  } catch (const std::exception&) {
  }
  try {
    (void)accounts::ReadPreferencesDocument(text);
  } catch (const std::exception&) {
  }
  try {
    (void)accounts::ReadPreferencesConflict(text);
  } catch (const std::exception&) {
  }
  const std::string player = "00000000-0000-4000-8000-000000000000";
  try {
    (void)accounts::ReadPlayerSummary(text, player);
  } catch (const std::exception&) {
  }
  try {
    (void)accounts::ReadPlayerStatistics(text);
  } catch (const std::exception&) {
  }
  try {
    (void)accounts::ReadPlayerHistory(text, player);
  } catch (const std::exception&) {
  }
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) return 0;
  try {
    (void)accounts::ReadProfile(document);
  } catch (const std::exception&) {
  }
  try {
    (void)accounts::ReadCredentials(document);
  } catch (const std::exception&) {
  }
  try {
    (void)accounts::ReadShopSnapshot(document);
  } catch (const std::exception&) {
  }
  return 0;
}
