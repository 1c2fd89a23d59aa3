// The update service's catalog on arbitrary bytes: the envelope, its base64
// payload and signature, and the payload's checks. A refusal is an
// exception; anything else (a crash, undefined behaviour) is a finding.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "infra/adapters/updates/catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  infra::adapters::updates::CatalogCheck check;
  check.now = [] { return std::int64_t{1'800'000'000}; };
  try {
    (void)infra::adapters::updates::VerifyCatalog(text, check);
  } catch (const std::exception&) {
  }
  return 0;
}
