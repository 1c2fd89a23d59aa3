#pragma once

#include <string>

namespace zm_test {

// A well-formed local session id (32 lowercase hex digits), the one the local
// session tests hand the server.
inline const std::string kSessionId = "0123456789abcdef0123456789abcdef";

}  // namespace zm_test
