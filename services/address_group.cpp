#include "services/address_group.h"

#include <arpa/inet.h>

#include <cstring>

namespace services {

std::string AddressGroup(const std::string& address) {
  in6_addr bytes{};
  if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &bytes) != 1) return address;
  std::memset(bytes.s6_addr + 8, 0, 8);
  char text[INET6_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET6, &bytes, text, sizeof text) == nullptr) return address;
  return std::string(text) + "/64";
}

}  // namespace services
