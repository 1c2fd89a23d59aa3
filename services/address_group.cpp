/*
 * Reduces the text of an IP address to the networks it is counted under, by parsing it, clearing
 * the host bits and printing it back, so that different spellings of one IPv6 address give the
 * same key.
 */
#include "services/address_group.h"

#include <arpa/inet.h>

#include <cstring>

namespace services {

namespace {

// The address with all but its first `bits` bits cleared, and the prefix.
template <typename Bytes>
std::string Prefix(int family, Bytes bytes, int bits) {
  auto* raw = reinterpret_cast<unsigned char*>(&bytes);
  const std::size_t whole = static_cast<std::size_t>(bits) / 8;
  // Only whole bytes are cleared, so `bits` must be a multiple of 8: for 56, 7 bytes stay and the
  // other 9 of 16 become zero.
  std::memset(raw + whole, 0, sizeof bytes - whole);
  char text[INET6_ADDRSTRLEN] = {};
  if (inet_ntop(family, &bytes, text, sizeof text) == nullptr) return {};
  return std::string(text) + "/" + std::to_string(bits);
}

}  // namespace

std::string AddressGroup(const std::string& address) {
  in6_addr bytes{};
  if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &bytes) != 1) return address;
  const std::string group = Prefix(AF_INET6, bytes, 64);
  return group.empty() ? address : group;
}

std::vector<AddressNetwork> AddressNetworks(const std::string& address) {
  std::vector<AddressNetwork> networks;
  in_addr v4{};
  in6_addr v6{};
  if (address.find(':') == std::string::npos && inet_pton(AF_INET, address.c_str(), &v4) == 1) {
    networks.push_back({Prefix(AF_INET, v4, 24), 24});
  } else if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
    // Narrowest first; Admission::EnterHolder relies on this order when it builds its path from
    // the widest network down.
    networks.push_back({Prefix(AF_INET6, v6, 56), 56});
    networks.push_back({Prefix(AF_INET6, v6, 48), 48});
  }
  std::erase_if(networks, [](const AddressNetwork& network) { return network.text.empty(); });
  return networks;
}

}  // namespace services
