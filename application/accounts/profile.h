#pragma once

#include <string>

namespace application::accounts {

// The public description of one account, as the service gives it and as the
// game server publishes it for each player slot.
struct Profile {
    std::string id;           // the player id, a canonical UUID text
    std::string displayName;  // passes IsValidDisplayName once read
    bool administrator = false;
};

inline bool operator==(const Profile& a, const Profile& b) {
    return a.id == b.id && a.displayName == b.displayName && a.administrator == b.administrator;
}

}  // namespace application::accounts
