#pragma once

// The server's fixed table of chat commands, shared by the setting reader and
// the chat handler.

#include <cstdint>
#include <span>
#include <string_view>

#include "application/server/chat_commands.h"

namespace application::server::internal {

struct ServerRuntimeState;

using ChatCommandHandler = void (*)(ServerRuntimeState& state, uint32_t peer, int32_t slot,
                                    const ChatCommand& command);

struct ChatCommandEntry {
    std::string_view name;
    ChatCommandHandler handler = nullptr;
};

std::span<const ChatCommandEntry> Commands();
// The entry with exactly that name, or null.
const ChatCommandEntry* Find(std::string_view name);

}  // namespace application::server::internal
