#pragma once

#include <string>
#include <vector>

namespace services {

// What one client is counted as in every per-address count: an IPv4 address
// whole, an IPv6 address by its /64 ("2001:db8:1:2::/64"), since one machine
// or home is commonly handed a whole /64 and could otherwise pass every limit
// by changing its address. Any other text stands for itself.
std::string AddressGroup(const std::string& address);

// A network an address lies in beyond its group, as "203.0.113.0/24".
struct AddressNetwork {
  std::string text;
  int prefixBits = 0;
};

// The networks failed sign-ins are also counted by, widest last: an IPv4
// address's /24, an IPv6 address's /56 and /48, which a provider commonly
// hands one customer or one site; none for text that is no address. A
// guesser who takes a new address for every guess takes them from a few of
// these.
std::vector<AddressNetwork> AddressNetworks(const std::string& address);

}  // namespace services
