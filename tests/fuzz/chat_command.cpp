// Chat lines and the operator's chat command setting on arbitrary text. A
// line read as a command has a well-formed name and a trimmed argument; a
// setting accepted names only known commands, each once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "application/server/chat_commands.h"

using namespace application::server;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool NameCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const std::optional<ChatCommand> command = ParseChatCommand(text)) {
    Check(!text.empty() && text[0] == '/');
    Check(!command->name.empty() && command->name.size() <= kMaxChatCommandName);
    Check(std::all_of(command->name.begin(), command->name.end(), NameCharacter));
    if (!command->argument.empty()) {
      Check(command->argument.front() != ' ' && command->argument.back() != ' ');
      Check(text.find(command->argument) != std::string_view::npos);
    }
  }
  if (const auto enabled = ChatCommandsFromSetting(text)) {
    const std::vector<std::string>& known = KnownChatCommands();
    std::set<std::string> once;
    for (const std::string& name : *enabled) {
      Check(std::find(known.begin(), known.end(), name) != known.end());
      Check(once.insert(name).second);
    }
  }
  return 0;
}
