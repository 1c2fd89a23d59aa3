#pragma once

namespace zm_admission_test {

// The one game server, player and ticket most admission tests speak of.
inline constexpr char kServerId[] = "6f1c2a34-9b7d-4e21-8c3a-5d6e7f8091a2";
inline constexpr char kPlayerId[] = "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f";
inline constexpr char kTicketId[] = "3a2b1c0d-9e8f-4a7b-b6c5-d4e3f2a1b0c9";

}  // namespace zm_admission_test
