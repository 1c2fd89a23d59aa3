#pragma once

// Profile frames are earned by reaching ranked tiers and stay earned when the
// rating falls, while the account service only reports current ratings. The
// process-wide frame store keeps, per account, the equipped frame and the
// highest tier reached, and reaches the disk only through its hooks. The
// history decorator stands in front of the account adapter's profile port:
// from the signed-in player's first-page answers it records the tier of the
// current ratings, and when those ratings differ from the ones it last
// explained it walks the ranked history backwards with requests of its own,
// undoing each match's rating change to find every tier the player held.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "application/client/session/service_ports.h"

namespace application::client {

struct RankedTier {
    int32_t tier = 0;
    const char* key = "";    // names the tier's marker file
    const char* label = "";  // French, translated when shown
    double minimumRating = 0.0;
};

inline constexpr std::array<RankedTier, 10> RankedTiers = {{
    {0, "mercury", "Mercure", 1000.0},
    {1, "venus", "Vénus", 1200.0},
    {2, "earth", "Terre", 1400.0},
    {3, "mars", "Mars", 1600.0},
    {4, "jupiter", "Jupiter", 1800.0},
    {5, "saturn", "Saturne", 2000.0},
    {6, "uranus", "Uranus", 2200.0},
    {7, "neptune", "Neptune", 2400.0},
    {8, "eternal", "Éternel", 2600.0},
    {9, "transcendent", "Transcendant", 2800.0},
}};

// The highest tier whose minimum the rating reaches; below 1200 it is tier 0.
int32_t RankedTierOfRating(double rating);

// What the load hook knows of an account.
struct ProfileFrameRecord {
    int32_t equipped = -2;     // -2 automatic, else the frame 0 to 11
    int32_t highestTier = -1;  // -1 none, else 0 to 9
    bool operator==(const ProfileFrameRecord&) const = default;
};

namespace frame_detail {

struct AccountFrames {
    int32_t equipped = -2;
    int32_t highestTier = -1;
    uint64_t revision = 0;  // raised when the player equips a frame
};

struct Store {
    std::function<ProfileFrameRecord(const std::string& account)> load;
    std::function<bool(const std::string& account, int32_t frame)> saveEquipped;
    std::function<bool(const std::string& account, int32_t tier)> recordTier;
    std::map<std::string, AccountFrames> cache;
    std::string localAccountId;   // the signed-in player while local play is possible
    std::string publicAccountId;  // the signed-in player while public play is possible
    bool administrator = false;
};

// The one store of the process, created on first use; main thread only.
Store& Data();

// The account's record, created on first use (filled once by the load hook).
AccountFrames& Account(const std::string& account);

}  // namespace frame_detail

// Raises the account's highest tier (0 to 9) when the record-tier hook, if
// any, keeps it; a failing hook leaves the tier to be recorded again later.
void RecordProfileTier(const std::string& account, int tier);

// Passes every request and answer of the client through with its own serial
// and content. Its own requests use negative serials and never reach the
// client; a client serial with the top bit set travels under one of them.
// At most one request of its own at a time, 0.5 s between history pages, and
// none while a client request for the account is younger than 35 s.
class ProfileFrameHistoryPort final : public PlayerProfilePort {
public:
    // Both hooks must be set. `clock` gives seconds; `currentAccount` the
    // account whose history is explained (empty: none).
    ProfileFrameHistoryPort(PlayerProfilePort& inner, std::function<double()> clock,
                            std::function<std::string()> currentAccount);
    // Seconds of the steady clock, and the frame store's public account id.
    explicit ProfileFrameHistoryPort(PlayerProfilePort& inner);
    ~ProfileFrameHistoryPort() override;
    ProfileFrameHistoryPort(const ProfileFrameHistoryPort&) = delete;
    ProfileFrameHistoryPort& operator=(const ProfileFrameHistoryPort&) = delete;

    void ReadPlayerProfile(uint64_t serial, const std::string& playerId, const std::string& cursor) override;
    std::optional<PlayerProfileEvent> PollPlayerProfile() override;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace application::client
