/*
 * Percent-encodes an address byte by byte in a single pass, for use inside a query.
 */
#include "infra/adapters/accounts/address_query.h"

namespace infra::adapters::accounts {

std::string EncodeAddress(const std::string& address) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(address.size());
  for (char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                      byte == '-' || byte == '.';
    if (kept) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      // The high half comes first: ':' is 0x3A and becomes %3A. The unsigned byte keeps both
      // indexes within 0 to 15.
      encoded.push_back(kDigits[byte >> 4]);
      encoded.push_back(kDigits[byte & 0x0F]);
    }
  }
  return encoded;
}

}  // namespace infra::adapters::accounts
