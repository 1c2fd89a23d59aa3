#pragma once

// The ports of the online services, map tools and replays that the client
// state record holds; the flows that use them add their operations.

#include <cstdint>
#include <string>
#include <string_view>

namespace core {
struct GameState;
struct GameMap;
}  // namespace core
namespace application {
struct MapVisual;
struct MapEditorData;
struct MsgSnapshot;
struct MsgKillEvent;
}  // namespace application

namespace application::client {

struct HudState;
class ClientInputPort;

class AccountPort {
public:
    virtual ~AccountPort() = default;
    // Abandons an authenticated join prepared with the account service.
    virtual void CancelJoin(uint64_t joinHandle) = 0;
};

class MatchmakingPort {
public:
    virtual ~MatchmakingPort() = default;
};

class PlayerProfilePort {
public:
    virtual ~PlayerProfilePort() = default;
};

class AccountPreferencesPort {
public:
    virtual ~AccountPreferencesPort() = default;
};

class PreferencesStatePort {
public:
    virtual ~PreferencesStatePort() = default;
};

class ShopPort {
public:
    virtual ~ShopPort() = default;
};

class ClientMapImportPort {
public:
    virtual ~ClientMapImportPort() = default;
};

class MapPublicationPort {
public:
    virtual ~MapPublicationPort() = default;
};

class UpdatePort {
public:
    virtual ~UpdatePort() = default;
    // Starts downloading the update the last check found.
    virtual void Download() {}
};

// The replay recorder and player.
class ReplayPort {
public:
    virtual ~ReplayPort() = default;
    // The count is limited to 1..50; a non-empty owner prunes that owner's replays.
    virtual void SetRetention(unsigned count, std::string_view owner) = 0;
    virtual void Poll(double now) = 0;
    // True while a replay plays in the menu; the frame then belongs to it.
    virtual bool PlayFrame(std::string_view owner, ClientInputPort& input, float dt) = 0;
    virtual void StopPlayback() = 0;
    virtual void AbandonMatch() = 0;
    virtual void LocalState(const core::GameState& state, std::string_view owner, int localSlot, double now) = 0;
    virtual void Capture(const MsgSnapshot& snapshot, const core::GameMap& map, const MapVisual& visual,
                         const MapEditorData& editor, const HudState& hud, double now) = 0;
    virtual void Kill(const MsgKillEvent& event) = 0;
};

}  // namespace application::client
