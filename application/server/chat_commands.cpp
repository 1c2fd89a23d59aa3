/*
 * Turns text into command names, both for a typed chat line and for the operator's setting. Both
 * parsers lower ASCII letters so that names match the table's exact keys, but only the setting
 * parser checks that a name exists; a chat line with an unknown name still parses, and the chat
 * handler answers it.
 */
#include "application/server/chat_commands.h"

#include <algorithm>

#include "application/server/chat_command_table.h"

namespace application::server {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool IsSettingSeparator(char c) { return c == ',' || c == ' ' || c == '\t'; }

}  // namespace

std::optional<ChatCommand> ParseChatCommand(std::string_view text) {
    if (text.empty() || text.front() != '/') return std::nullopt;
    ChatCommand command;
    size_t at = 1;
    // Stops at the first character outside the name set. "/Spectate  now " gives the name
    // "spectate" and, once the outer spaces are trimmed, the argument "now".
    while (at < text.size() && IsNameCharacter(text[at])) {
        command.name.push_back(Lower(text[at]));
        ++at;
    }
    if (command.name.empty() || command.name.size() > kMaxChatCommandName) return std::nullopt;
    if (at == text.size()) return command;
    // Something like "/a,b" ends its name on a character other than a space, so it stays ordinary
    // chat.
    if (text[at] != ' ') return std::nullopt;
    const size_t first = text.find_first_not_of(' ', at);
    if (first != std::string_view::npos) {
        const size_t last = text.find_last_not_of(' ');
        command.argument.assign(text.substr(first, last - first + 1));
    }
    return command;
}

// Built on the first call and kept for the life of the program, so the reference stays valid.
const std::vector<std::string>& KnownChatCommands() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const internal::ChatCommandEntry& entry : internal::Commands()) out.emplace_back(entry.name);
        return out;
    }();
    return names;
}

// An empty setting gives an empty list, which differs from the empty optional for an unknown name.
// One unknown name rejects the whole setting; "Spectate, spectate" gives a single entry.
std::optional<std::vector<std::string>> ChatCommandsFromSetting(std::string_view setting) {
    std::vector<std::string> enabled;
    size_t at = 0;
    while (at < setting.size()) {
        if (IsSettingSeparator(setting[at])) {
            ++at;
            continue;
        }
        std::string name;
        while (at < setting.size() && !IsSettingSeparator(setting[at])) name.push_back(Lower(setting[at++]));
        if (internal::Find(name) == nullptr) return std::nullopt;
        if (std::find(enabled.begin(), enabled.end(), name) == enabled.end()) enabled.push_back(std::move(name));
    }
    return enabled;
}

}  // namespace application::server
