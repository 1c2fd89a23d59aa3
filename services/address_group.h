#pragma once

#include <string>

namespace services {

// What one client is counted as in every per-address count: an IPv4 address
// whole, an IPv6 address by its /64 ("2001:db8:1:2::/64"), since one machine
// or home is commonly handed a whole /64 and could otherwise pass every limit
// by changing its address. Any other text stands for itself.
std::string AddressGroup(const std::string& address);

}  // namespace services
