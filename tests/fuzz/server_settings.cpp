// The server's command line and environment settings on arbitrary text. The
// input's lines are the session id the environment carries, then the
// arguments after the program's name. A local session accepted holds only
// values in their ranges; the managed worker's capacity and port, read from
// the environment, are refused with an exception or kept within range; the
// account settings give an adapter only for a canonical server id.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "infra/adapters/accounts/uuid.h"
#include "server/configure_accounts.h"
#include "server/configure_managed.h"
#include "server/start_mode.h"

using namespace app::server_internal;

namespace {

constexpr size_t kMaxArguments = 16;

void Check(bool condition) {
  if (!condition) std::abort();
}

// The worker's settings other than the two numbers are fixed; the origin is
// one the adapter refuses, so no worker ever starts.
void SetFixedManagedSettings() {
  setenv("ZELMORAN_GAME_BACKEND_ORIGIN", "not an origin", 1);
  setenv("ZELMORAN_GAME_SERVER_SECRET", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", 1);
  setenv("ZELMORAN_GAME_STATE_DIRECTORY", "/nonexistent/zm-fuzz-state", 1);
  setenv("ZELMORAN_MANAGED_MODE", "casual_classic", 1);
}

void CheckManagedNumbers(const std::string& capacity, const std::string& port) {
  static const bool fixed = (SetFixedManagedSettings(), true);
  (void)fixed;
  setenv("ZELMORAN_MANAGED_CAPACITY", capacity.c_str(), 1);
  setenv("ZELMORAN_GAME_PORT", port.c_str(), 1);
  application::server::ServerOptions options;
  options.require_accounts = true;
  options.max_players = 0;
  options.port = 0;
  try {
    (void)ConfigureManaged(options, true, false);
    std::abort();
  } catch (const std::exception&) {
  }
  Check(options.max_players == 0 || (options.max_players >= 1 && options.max_players <= 16));
  Check(options.port == 0 || options.port >= 1);
}

// The account service's id, secret and origin; an adapter made of them
// starts its worker but sends nothing until a player is admitted.
void CheckAccountSettings(const std::vector<std::string>& args) {
  const char* names[] = {"ZELMORAN_GAME_SERVER_ID", "ZELMORAN_GAME_SERVER_SECRET", "ZELMORAN_API_ORIGIN"};
  for (size_t i = 0; i < 3; ++i) {
    if (args.size() > 3 + i) {
      setenv(names[i], args[3 + i].c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
  application::server::ServerOptions options;
  try {
    const auto admission = ConfigureAccounts(options, true);
    if (admission) Check(infra::adapters::accounts::CanonicalUuid(options.server_id) == options.server_id);
    if (!admission) Check(args.size() < 6);
  } catch (const std::exception&) {
    Check(args.size() >= 6);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  for (size_t at = 0; lines.size() <= kMaxArguments;) {
    const size_t end = input.find('\n', at);
    lines.emplace_back(input.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  // NUL cannot reach a program through its arguments or its environment.
  for (const std::string& line : lines) {
    if (line.find('\0') != std::string::npos) return 0;
  }
  const std::string& sessionId = lines[0];
  std::vector<std::string> args{"zelmoran_server"};
  args.insert(args.end(), lines.begin() + 1, lines.end());

  for (const std::string& arg : args) {
    int value = 0;
    if (ReadLeadingInt(arg, value)) {
      errno = 0;
      const long expected = std::strtol(arg.c_str(), nullptr, 10);
      Check(errno == 0 && expected >= INT_MIN && expected <= INT_MAX && value == expected);
    }
  }

  // The start mode has been chosen from argument 1 before the session's
  // arguments are read, so they are read whatever it says.
  (void)ChooseStartMode(args);
  LocalSessionArguments session;
  if (ParseLocalSessionArguments(args, &sessionId, session)) {
    Check(session.session_id == sessionId && session.session_id.size() == 32 && args[8] == "-");
    Check(session.max_players >= 1 && session.max_players <= 16 && session.mode >= 1 && session.mode <= 3);
    Check(session.score_limit >= 0 && session.score_limit <= 100);
    Check(session.time_limit_minutes >= 0 && session.time_limit_minutes <= 120);
    Check(session.tutorial == (args.size() == 15));
    Check((session.first_mask & session.second_mask) == 0 && session.tutorial_chapter >= 0 &&
          session.tutorial_chapter <= 4);
  }

  CheckManagedNumbers(args.size() > 1 ? args[1] : "", args.size() > 2 ? args[2] : "");
  CheckAccountSettings(args);
  return 0;
}
