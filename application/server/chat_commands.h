#pragma once

// Chat lines that start with "/" and the operator's choice of enabled commands.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace application::server {

inline constexpr size_t kMaxChatCommandName = 24;

struct ChatCommand {
    std::string name;      // lower case, 1 to 24 name characters
    std::string argument;  // the rest of the line without surrounding spaces; may be empty
};

// "/" then a name of letters, digits, "-" and "_", then the end or a space and
// the argument; anything else is an ordinary chat line.
std::optional<ChatCommand> ParseChatCommand(std::string_view text);

// The names of the server's command table, in table order.
const std::vector<std::string>& KnownChatCommands();

// The enabled commands named by a setting (separated by commas, spaces or
// tabs, any case), each once; nothing when it names an unknown command.
std::optional<std::vector<std::string>> ChatCommandsFromSetting(std::string_view setting);

}  // namespace application::server
