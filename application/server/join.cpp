/*
 * Seats peers as players and sends them what they need to start. An accepted account first gets
 * its seat from the managed match, then goes through the same join as a plain peer, with
 * joining_seat carrying the seat between the two. The join checks protocol and capacity, links
 * peer and slot in both maps, spawns and names the player, and sends the welcome sequence last.
 * Where the compact protocol is required, the peer must have announced it before joining. The
 * session info and rejection senders also serve other handlers.
 */
#include "application/server/join.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "application/accounts/display_name.h"
#include "application/server/account_admission.h"
#include "application/server/chat.h"
#include "application/server/input_streams.h"
#include "application/server/managed_server_port.h"
#include "application/server/message_dispatch.h"
#include "application/server/managed_worker.h"
#include "application/server/server_map_loading.h"
#include "application/server/server_runtime_state.h"
#include "application/server/session_commands.h"
#include "core/player_presence.h"

namespace application::server::internal {
namespace {

// These values go to every joining peer. The compact value is sent only to a peer that announced
// compact support, and the managed value only by a managed server.
constexpr uint16_t kOfferedNetworkCapabilities[] = {2, 5, 6};
constexpr uint16_t kCompactCapability = 3;
constexpr uint16_t kManagedCapability = 4;
constexpr uint16_t kOfferedExpressionVersions[] = {1, 2};
constexpr uint8_t kOfferedCosmeticVersions[] = {5, 4, 3, 2};
// With 31 events retained an account is still admitted; with 32 it is turned away as service
// unavailable.
constexpr size_t kMaxRetainedManagedEvents = 31;

// Filling with zeros first and copying at most N - 1 bytes keeps the field terminated: a 16-byte
// field takes 15 bytes of text.
template <size_t N>
void CopyText(std::array<char, N>& field, const std::string& text) {
    field.fill('\0');
    std::memcpy(field.data(), text.data(), std::min(text.size(), N - 1));
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        // The casts matter because std::tolower is undefined for negative values, which bytes
        // above 127 become where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// A managed server uses the seat that AdmitAccountPlayer stored just before the join. Otherwise
// the lowest free slot wins: with 0 and 2 taken, the result is 1.
int ChooseSlot(const ServerRuntimeState& state) {
    if (state.options.managed != nullptr) return state.joining_seat;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (state.peers_by_slot.count(slot) == 0) return slot;
    }
    return -1;
}

void SendNetworkCapability(ServerRuntimeState& state, uint32_t peer, uint16_t value) {
    MsgNetworkCapabilities message;
    message.version = value;
    SendReliable(state, peer, NetworkMessage(message));
}

// Must run after the player is seated and spawned, since it sends the slot number, the session
// info and the state of the running game. The welcome with the slot goes first and the capability
// offers follow, ahead of the map.
void SendWelcomeSequence(ServerRuntimeState& state, uint32_t peer, int slot, bool compact) {
    MsgWelcome welcome;
    welcome.slot = static_cast<uint32_t>(slot);
    SendReliable(state, peer, NetworkMessage(welcome));
    for (const uint16_t value : kOfferedNetworkCapabilities) SendNetworkCapability(state, peer, value);
    if (compact) SendNetworkCapability(state, peer, kCompactCapability);
    for (const uint16_t version : kOfferedExpressionVersions) {
        MsgExpressionCapabilities message;
        message.version = version;
        SendReliable(state, peer, NetworkMessage(message));
    }
    for (const uint8_t version : kOfferedCosmeticVersions) {
        MsgCosmeticCapabilities message;
        message.version = version;
        SendReliable(state, peer, NetworkMessage(message));
    }
    // Request id 0 with an empty text makes this an unprompted message that reads as accepted.
    SendSessionInfo(state, peer, 0, "");
    if (state.options.managed != nullptr) {
        SendNetworkCapability(state, peer, kManagedCapability);
        PublishManagedMatchState(state, true, peer);
    }
    MsgMapData map;
    map.document = RunningMapDocument(state);
    SendReliable(state, peer, NetworkMessage(std::move(map)));
    SendChatHistory(state, peer);
    PublishTutorialState(state, true);
}

// A managed player who comes back starts its input afresh on the robot it left.
void RestartReconnectingInput(ServerRuntimeState& state, int slot) {
    if (state.game.world) {
        if (core::PlayerStateComponent* player = state.game.world->TryGetMutablePlayerState(slot)) {
            // HandleInputBatch starts a timeline from inputSequence. Left at an old value such as
            // 900, it would make the timeline begin there, although the returning client starts
            // its input afresh.
            player->inputSequence = 0;
            player->inputStep = 0;
            player->lastInputPresent = false;
        }
    }
    // ResetSlotInput clears the streaming flag along with the rest, so it is carried across the
    // reset.
    const bool streaming = state.input_stream[slot];
    ResetSlotInput(state, slot);
    state.input_stream[slot] = streaming;
}

}  // namespace

// A name that breaks the display-name rules or poses as the server would mislead the other players.
std::string PlayerNameFromJoin(const MsgJoin& message) {
    // The field may arrive without a terminator, so the search for the end is bounded.
    const size_t length = strnlen(message.name.data(), kJoinNameBytes - 1);
    const std::string name = accounts::LegacyName(std::string(message.name.data(), length), kJoinNameBytes - 1);
    // The rules are applied to the shortened name, the form other players see. The comparison
    // ignores case, so "SERVEUR" also becomes the default name.
    if (!accounts::IsValidDisplayName(name) || EqualsIgnoringCase(name, kServerSpeakerName)) {
        return kDefaultJoinName;
    }
    return name;
}

MapDocument RunningMapDocument(const ServerRuntimeState& state) {
    MapDocument document;
    document.map = state.game.map;
    document.visual = state.map_visual;
    document.editor = state.map_editor;
    return document;
}

// The denial is sent before the disconnect, and the flush comes after both. The peer gets only the
// reason code; the text goes to the log.
void RejectJoin(ServerRuntimeState& state, uint32_t peer, JoinDeniedReason reason, const char* text) {
    MsgJoinDenied denied;
    denied.reason = reason;
    SendReliable(state, peer, NetworkMessage(denied));
    state.network->DisconnectPeer(peer);
    state.network->Flush();
    state.logger.Info("[Server] Rejected peer " + std::to_string(peer) + ": " + text);
}

// The text doubles as the verdict: null or empty means accepted, and anything else is sent as the
// message with accepted set to false.
void SendSessionInfo(ServerRuntimeState& state, uint32_t peer, uint32_t requestId, const char* text) {
    const std::string message = text != nullptr ? text : "";
    MsgSessionInfo info;
    info.managed = state.options.managed != nullptr;
    CopyText(info.serverName, state.options.server_name);
    CopyText(info.mapPath, state.options.map);
    CopyText(info.message, message);
    info.requestId = requestId;
    info.mapGeneration = state.session_epoch;
    info.serverTick = state.server_tick;
    // A negative host_peer means there is no host. It is ruled out before the cast, which would
    // turn -1 into the peer number 4294967295.
    info.isHost = state.host_peer >= 0 && static_cast<uint32_t>(state.host_peer) == peer;
    info.paused = state.paused;
    info.accepted = message.empty();
    info.mode = state.options.session_rules.mode;
    info.maxPlayers = static_cast<uint8_t>(state.options.max_players);
    info.scoreLimit = state.options.session_rules.score_limit;
    info.timeLimitMinutes = state.options.session_rules.time_limit_minutes;
    SendReliable(state, peer, NetworkMessage(info));
}

void HandleJoinMessage(ServerRuntimeState& state, uint32_t peer, const MsgJoin& message) {
    const bool compact = state.capabilities.compact.count(peer) != 0;
    // A managed server, or one with more than 8 player places, needs the compact protocol. This is
    // tested before capacity, so an outdated client learns that it is refused rather than that the
    // server is full.
    if ((state.options.managed != nullptr || state.options.max_players > kPlainSlotLimit) && !compact) {
        RejectJoin(state, peer, JoinDeniedReason::Refused, "client protocol upgrade required");
        return;
    }
    if (static_cast<int>(state.players_by_peer.size()) >= state.options.max_players) {
        RejectJoin(state, peer, JoinDeniedReason::ServerFull, "server full");
        return;
    }
    const int slot = ChooseSlot(state);
    if (slot < 0 || slot >= kSlots) {
        RejectJoin(state, peer, JoinDeniedReason::ServerFull, "server full");
        return;
    }

    state.network->SetPeerAdmitted(peer, true);
    // The two maps mirror each other and have to change together: one finds the slot of a peer,
    // the other tells ChooseSlot which slots are taken.
    state.players_by_peer[peer] = slot;
    state.peers_by_slot[slot] = peer;
    state.input_stream[slot] = compact;
    // Fresh records keep the previous occupant's expression and cosmetic state from passing to the
    // new player.
    state.expression_records[slot] = ExpressionRecord{};
    state.cosmetic_records[slot] = CosmeticRecord{};
    if (state.paused && state.players_by_peer.size() > 1) {
        // A pause lasts only while one player is alone.
        state.paused = false;
        // Only the host is told here; the newcomer reads the cleared pause from the session info
        // in its welcome.
        if (state.host_peer >= 0) SendSessionInfo(state, static_cast<uint32_t>(state.host_peer), 0, "");
    }
    // A player who returns to a managed match may still have a robot in the world, and that one is
    // kept instead of spawning another.
    if (!state.game.world || !state.game.world->HasPlayer(slot)) core::SpawnPlayer(state.game, slot);
    if (TutorialRunning(state)) BeginTutorialPlayer(state, slot);
    if (core::PlayerStateComponent* player = state.game.world->TryGetMutablePlayerState(slot)) {
        player->name.fill('\0');
        const std::string name = PlayerNameFromJoin(message);
        // The field was zeroed and its last byte is never written, so the name stays terminated.
        std::memcpy(player->name.data(), name.data(), std::min(name.size(), player->name.size() - 1));
    }
    state.logger.Info("[Server] Player " + std::to_string(slot) + " spawned (peer " + std::to_string(peer) + ").");

    SendWelcomeSequence(state, peer, slot, compact);
}

void AdmitAccountPlayer(ServerRuntimeState& state, uint32_t peer, const accounts::Profile& profile) {
    bool reconnecting = false;
    int seat = -1;
    if (state.options.managed != nullptr) {
        if (!state.options.managed->Healthy() || state.retained_managed_events.size() > kMaxRetainedManagedEvents) {
            RejectAccountPeer(state, peer, JoinDeniedReason::ServiceUnavailable);
            return;
        }
        // HandleJoinMessage would refuse such a peer too, but testing here comes before the match
        // hands out a seat.
        if (state.capabilities.compact.count(peer) == 0) {
            RejectAccountPeer(state, peer, JoinDeniedReason::Refused);
            return;
        }
        // This has to look before Join is called, while the list still shows who took part
        // earlier. Being listed is not enough: the robot must still be in the world for this to
        // count as a reconnect.
        for (const ManagedParticipant& entry : state.managed_match.participants) {
            if (entry.playerId == profile.id && state.game.world && state.game.world->HasPlayer(entry.slot)) {
                reconnecting = true;
            }
        }
        seat = state.managed_match.Join(profile.id);
        if (seat < 0 || seat >= kSlots) {
            RejectAccountPeer(state, peer, JoinDeniedReason::Refused);
            return;
        }
        if (reconnecting) RestartReconnectingInput(state, seat);
        // ChooseSlot reads this during the join below. It is set back to -1 right afterwards, so
        // that a later join cannot pick up this seat.
        state.joining_seat = seat;
        state.seat_names[seat] = profile.displayName;
    }

    MsgJoin join;
    const std::string name = accounts::LegacyName(profile.displayName, kJoinNameBytes - 1);
    std::memcpy(join.name.data(), name.data(), std::min(name.size(), kJoinNameBytes - 1));
    HandleJoinMessage(state, peer, join);
    state.joining_seat = -1;

    if (state.options.managed != nullptr) {
        // HandleJoinMessage returns no result, so the peer's entry in the map shows whether it was
        // seated. If it was rejected, for example because the server is full, the seat taken above
        // is given back through Disconnect.
        const auto it = state.players_by_peer.find(peer);
        if (it != state.players_by_peer.end()) {
            ManagedConnected(state, it->second, reconnecting);
        } else {
            state.managed_match.Disconnect(seat);
        }
    }
}

void HandleMapMessage(ServerRuntimeState& state, uint32_t peer, const MsgMapData& message) {
    // Uploads are ignored without an answer on a managed server and during a tutorial. Elsewhere
    // the sender must be both seated and the current host.
    if (state.options.managed != nullptr || TutorialRunning(state)) return;
    if (state.players_by_peer.count(peer) == 0) return;
    if (state.host_peer < 0 || static_cast<uint32_t>(state.host_peer) != peer) return;
    ApplyPublishedMap(state, message.document);
}

}  // namespace application::server::internal
