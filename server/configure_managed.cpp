/*
 * Turns the managed worker's environment settings into a ManagedServerAdapter and writes the
 * capacity and optional port into the server options. ConfigureAccounts must have run on the same
 * options first, since server_id and require_accounts are read from them. A missing required
 * setting or a number outside its range ends the setup with an exception, which
 * RunConfiguredServer turns into exit code 1.
 */
#include "server/configure_managed.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "infra/adapters/managed/managed_adapter_options.h"
#include "infra/adapters/managed/managed_server_adapter.h"

namespace app::server_internal {
namespace {

constexpr uint64_t kOutboxFiles = 4096;
constexpr uint64_t kOutboxBytes = 33554432;
constexpr uint32_t kLongPollSeconds = 25;
constexpr int32_t kRetrySeconds = 60;
constexpr uint64_t kRhythmMs = 500;

const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) throw std::runtime_error("Missing worker configuration");
    return value;
}

// Both ends are allowed: with the capacity limits 1 and 16, 16 is returned and 17 throws with the
// given message.
int NumberWithin(const char* text, int low, int high, const char* error) {
    const int value = std::stoi(text);
    if (value < low || value > high) throw std::runtime_error(error);
    return value;
}

}  // namespace

std::unique_ptr<application::server::ManagedServerPort> ConfigureManaged(
    application::server::ServerOptions& options, bool haveAdmission, bool diagnosticLoopback) {
    infra::adapters::ManagedAdapterOptions managed;
    managed.backendOrigin = Setting("ZELMORAN_GAME_BACKEND_ORIGIN");
    managed.secret = Setting("ZELMORAN_GAME_SERVER_SECRET");
    const std::string directory = Setting("ZELMORAN_GAME_STATE_DIRECTORY");
    managed.mode = Setting("ZELMORAN_MANAGED_MODE");
    const char* capacity = Setting("ZELMORAN_MANAGED_CAPACITY");
    // An admission adapter alone is not enough: ConfigureAccounts returns one whenever id, secret
    // and origin are set, even with require_accounts off.
    if (!haveAdmission || !options.require_accounts) throw std::runtime_error("Missing worker configuration");

    options.max_players = NumberWithin(capacity, 1, 16, "Invalid capacity");
    // Without this variable the port already in the options stays. The range check runs before the
    // cast, so the value fits 16 bits.
    if (const char* port = std::getenv("ZELMORAN_GAME_PORT")) {
        options.port = static_cast<uint16_t>(NumberWithin(port, 1, 65535, "Invalid port"));
    }
    managed.instanceId = options.server_id;
    // The setting is read as UTF-8, whatever the platform's narrow encoding.
    managed.stateDirectory = std::filesystem::u8path(directory);
    managed.capacity = static_cast<uint32_t>(options.max_players);
    managed.allowLoopback = diagnosticLoopback;
    managed.maxOutboxFiles = kOutboxFiles;
    managed.maxOutboxBytes = kOutboxBytes;
    managed.clock = [] { return std::chrono::steady_clock::now(); };
    managed.longPollSeconds = kLongPollSeconds;
    managed.retrySeconds = kRetrySeconds;
    managed.rhythmMs = kRhythmMs;
    return std::make_unique<infra::adapters::ManagedServerAdapter>(std::move(managed));
}

}  // namespace app::server_internal
