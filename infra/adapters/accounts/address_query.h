#pragma once

#include <string>

namespace infra::adapters::accounts {

// A server address ("host:port") as a URL query value: letters, digits, "-"
// and "." stay, every other byte becomes "%" and two upper-case hex digits.
std::string EncodeAddress(const std::string& address);

}  // namespace infra::adapters::accounts
