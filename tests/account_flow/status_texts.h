#pragma once

namespace zm_account_flow_test {

// The status lines the client shows when a join meets the wrong account or
// a server that is not the one it claims to be.
inline constexpr const char* kAccountChanged = "Compte changé. Rejoins ta partie avec le compte actuel.";
inline constexpr const char* kForeignServer = "L’identité du serveur ne correspond pas à la connexion.";

}  // namespace zm_account_flow_test
