#pragma once

#include <cstdint>

#include "application/cosmetic_messages.h"

namespace application::server::internal {

// One slot's negotiated cosmetic version and current loadout.
struct CosmeticRecord {
    uint8_t version = 0;  // 2 to 5 once negotiated
    CosmeticLoadout loadout;
    double next_change_time = 0.0;  // server clock seconds
};

}  // namespace application::server::internal
