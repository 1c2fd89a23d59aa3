/*
 * Takes a seated player's chat line through the rate check, text normalising and command lookup,
 * then relays whatever is left to the seated players. A line taken as a command is answered to its
 * sender alone and reaches neither the history nor the other players. Handlers come from the fixed
 * kCommands table, and one runs only when the server options also enable its name. Sending only
 * queues a message: Answer and HandleChatSend flush after queuing, while SendNotice and
 * SendChatHistory leave the flush to their caller.
 */
#include "application/server/chat.h"

#include <algorithm>
#include <array>
#include <string>

#include "application/chat_text.h"
#include "application/server/chat_command_table.h"
#include "application/server/message_dispatch.h"
#include "application/server/server_runtime_state.h"
#include "application/server/session_commands.h"
#include "core/player_presence.h"

namespace application::server::internal {
namespace {

constexpr const char* kServerName = "Serveur";
constexpr const char* kDefaultPlayerName = "Player";

// The reply needs a slot number, so it borrows one that has no peer, no player in the world and no
// identity, searching from the top. If slot kSlots - 1 is taken and kSlots - 2 is free, the line
// carries kSlots - 2. When every slot is in use it falls back to the slot passed in, and only the
// name marks it as the server's.
void Answer(ServerRuntimeState& state, uint32_t peer, int32_t slot, std::string text) {
    int32_t shown = slot;
    for (int candidate = kSlots - 1; candidate >= 0; --candidate) {
        const bool seated = state.peers_by_slot.count(candidate) != 0;
        const bool inWorld = state.game.world != nullptr && state.game.world->HasPlayer(candidate);
        if (!seated && !inWorld && !state.identities[static_cast<size_t>(candidate)].has_value()) {
            shown = candidate;
            break;
        }
    }
    MsgChatMessage line;
    line.slot = shown;
    line.name = kServerName;
    line.text = std::move(text);
    SendReliable(state, peer, NetworkMessage(std::move(line)));
    state.network->Flush();
}

// Toggles the state, so the same command leads out of play and back in; any argument is ignored.
// Managed matches and a running tutorial refuse it before the world is looked at.
void Spectate(ServerRuntimeState& state, uint32_t peer, int32_t slot, const ChatCommand&) {
    if (state.options.managed != nullptr || TutorialRunning(state)) {
        Answer(state, peer, slot, "Cette partie ne permet pas de passer spectateur.");
        return;
    }
    if (state.game.world == nullptr || !state.game.world->HasPlayer(slot)) {
        Answer(state, peer, slot, "Tu observes déjà la partie.");
        return;
    }
    // Read before the change, because the log line and the answer both depend on the earlier
    // state.
    const bool wasSpectating = core::IsPlayerSpectating(state.game, slot);
    core::SetPlayerSpectating(state.game, slot, !wasSpectating);
    state.logger.Info("[Server] Player " + std::to_string(slot) +
                      (wasSpectating ? " is back in play." : " watches the game."));
    Answer(state, peer, slot,
           wasSpectating ? "Tu es de retour en jeu." : "Tu observes la partie. Retape /spectate pour rejouer.");
}

// Names must be lower case: ParseChatCommand lowers what the player typed and Find compares
// exactly. The order here is also the order in which commands are listed to players.
constexpr std::array<ChatCommandEntry, 1> kCommands = {{
    {"spectate", &Spectate},
}};

bool Enabled(const ServerRuntimeState& state, std::string_view name) {
    const std::vector<std::string>& enabled = state.options.chat_commands;
    return std::find(enabled.begin(), enabled.end(), name) != enabled.end();
}

// The sender's name as a chat line carries it: 1 to 15 bytes of chat text.
std::string SenderName(const core::PlayerStateComponent& player) {
    // The name is a fixed array; without a terminator the search stops at its end and the whole
    // array is used.
    const auto end = std::find(player.name.begin(), player.name.end(), '\0');
    const size_t length = static_cast<size_t>(end - player.name.begin());
    std::string name = NormalizeChatText(std::string_view(player.name.data(), length));
    // A name that is too long after normalising is replaced as a whole, not cut, so no character
    // is split.
    if (name.empty() || name.size() > kMaxChatNameBytes) return kDefaultPlayerName;
    return name;
}

void SendNotice(ServerRuntimeState& state, uint32_t peer, ChatNoticeKind kind) {
    MsgChatNotice notice;
    notice.kind = kind;
    SendReliable(state, peer, NetworkMessage(notice));
}

}  // namespace

std::span<const ChatCommandEntry> Commands() { return kCommands; }

const ChatCommandEntry* Find(std::string_view name) {
    for (const ChatCommandEntry& entry : kCommands) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

void HandleChatSend(ServerRuntimeState& state, uint32_t peer, const MsgChatSend& message) {
    const auto seat = state.players_by_peer.find(peer);
    if (seat == state.players_by_peer.end()) return;
    const int slot = seat->second;
    if (slot < 0 || slot >= kSlots || state.game.world == nullptr) return;
    const core::PlayerStateComponent* player = state.game.world->TryGetPlayerState(slot);
    if (player == nullptr) return;

    // Every line counts towards the rate, whatever it turns out to be.
    if (!state.chat_limiters[static_cast<size_t>(slot)].TryRecord(state.clock.NowSeconds())) {
        // The notice is queued before the peer is disconnected, since it could not be addressed to
        // the peer afterwards. The branch returns at once because the seat and player found above
        // may no longer exist.
        SendNotice(state, peer, ChatNoticeKind::Disconnected);
        HandlePeerDisconnected(state, peer);
        state.closing.insert(peer);
        state.network->DisconnectPeer(peer);
        state.network->Flush();
        return;
    }

    std::string text = NormalizeChatText(message.text);
    if (text.empty()) {
        SendNotice(state, peer, ChatNoticeKind::Invalid);
        state.network->Flush();
        return;
    }
    // Runs on the normalised text, so commands see the same characters that the other players
    // would.
    if (HandleChatCommand(state, peer, slot, text)) return;

    MsgChatMessage line;
    line.slot = slot;
    line.name = SenderName(*player);
    line.text = std::move(text);
    // Stores a copy, because the line itself is moved into the outgoing message below. Once the
    // limit of 32 is reached, a 33rd line pushes out the oldest.
    state.chat_history.push_back(line);
    while (state.chat_history.size() > kChatHistoryLines) state.chat_history.pop_front();

    const NetworkMessage outgoing(std::move(line));
    // The sender is among the recipients and gets its own line back in the normalised form.
    for (const auto& [recipient, recipientSlot] : state.players_by_peer) {
        SendReliable(state, recipient, outgoing);
    }
    state.network->Flush();
}

// With no command enabled, a line starting with "/" stays ordinary chat and is relayed. Otherwise
// a well-formed command is always consumed, even when its name is unknown.
bool HandleChatCommand(ServerRuntimeState& state, uint32_t peer, int32_t slot, std::string_view text) {
    if (state.options.chat_commands.empty() || state.game.world == nullptr) return false;
    const std::optional<ChatCommand> command = ParseChatCommand(text);
    if (!command) return false;
    if (const ChatCommandEntry* entry = Find(command->name); entry != nullptr && Enabled(state, entry->name)) {
        entry->handler(state, peer, slot, *command);
        return true;
    }
    // A command that exists but is disabled gets the same answer as an unknown one. The empty
    // string selects the heading for the first name and a comma for later ones; with only spectate
    // enabled the list ends in "/spectate".
    std::string answer;
    for (const ChatCommandEntry& entry : kCommands) {
        if (!Enabled(state, entry.name)) continue;
        answer += answer.empty() ? "Commande inconnue. Commandes de ce serveur : " : ", ";
        answer += "/";
        answer += entry.name;
    }
    Answer(state, peer, slot, answer.empty() ? "Commande inconnue." : answer);
    return true;
}

void SendChatHistory(ServerRuntimeState& state, uint32_t peer) {
    for (const MsgChatMessage& line : state.chat_history) {
        SendReliable(state, peer, NetworkMessage(line));
    }
}

}  // namespace application::server::internal
