/*
 * Checks how a worker's environment variables become server options and a managed port.
 * ConfigureManaged reads the process environment, so a case first builds a complete valid set,
 * changes one entry at most, and installs it through WorkerEnvironment before calling. Success
 * fills in the options and returns a port; a refusal is an exception.
 */
#include "server/configure_managed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "tests/server/temp_dir.h"

namespace {

using app::server_internal::ConfigureManaged;

constexpr char kServerId[] = "4e8b1c2d-3f4a-4b5c-8d6e-7f8091a2b3c4";

// Sets the worker's variables for one test and clears them afterwards.
class WorkerEnvironment {
public:
    // Clears the listed names before setting values, so variables inherited from the shell cannot
    // fill in for one that a case leaves out. setenv copies its arguments, so the map may be a
    // temporary.
    explicit WorkerEnvironment(const std::map<std::string, std::string>& values) {
        for (const char* name : kNames) unsetenv(name);
        for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
    }
    // The environment belongs to the whole process and would otherwise carry over into the next
    // test.
    ~WorkerEnvironment() {
        for (const char* name : kNames) unsetenv(name);
    }

private:
    // Only these names are cleared. A variable added to ValidSettings has to be listed here too,
    // or it outlives its test.
    static constexpr const char* kNames[] = {"ZELMORAN_GAME_BACKEND_ORIGIN", "ZELMORAN_GAME_SERVER_SECRET",
                                             "ZELMORAN_GAME_STATE_DIRECTORY", "ZELMORAN_MANAGED_MODE",
                                             "ZELMORAN_MANAGED_CAPACITY",     "ZELMORAN_GAME_PORT"};
};

std::map<std::string, std::string> ValidSettings(const zm_test::TempDir& dir) {
    return {{"ZELMORAN_GAME_BACKEND_ORIGIN", "http://127.0.0.1:9"},
            {"ZELMORAN_GAME_SERVER_SECRET", std::string(43, 'k')},
            {"ZELMORAN_GAME_STATE_DIRECTORY", dir.path().string()},
            {"ZELMORAN_MANAGED_MODE", "casual_duel"},
            {"ZELMORAN_MANAGED_CAPACITY", "2"},
            {"ZELMORAN_GAME_PORT", "40123"}};
}

application::server::ServerOptions AccountOptions() {
    application::server::ServerOptions options;
    options.require_accounts = true;
    options.server_id = kServerId;
    return options;
}

TEST(ConfigureManaged, ValidSettingsSetTheCapacityAndPortAndBuildTheAdapter) {
    zm_test::TempDir dir;
    WorkerEnvironment environment(ValidSettings(dir));
    application::server::ServerOptions options = AccountOptions();
    const auto port = ConfigureManaged(options, true, true);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(options.max_players, 2);
    EXPECT_EQ(options.port, 40123);
}

TEST(ConfigureManaged, MissingOrInvalidSettingsAreRefused) {
    struct Case {
        const char* name;
        const char* variable;
        const char* value;  // null: unset
        // Both default to true, so the rows about variables can leave them out.
        bool admission = true;
        bool requireAccounts = true;
    };
    // The numeric rows sit just outside their ranges, such as port 65536 after the highest port
    // 65535. The last two rows set the port to its usual valid value, so the flag alone causes the
    // refusal.
    const Case cases[] = {
        {"no backend origin", "ZELMORAN_GAME_BACKEND_ORIGIN", nullptr},
        {"no state directory", "ZELMORAN_GAME_STATE_DIRECTORY", nullptr},
        {"no capacity", "ZELMORAN_MANAGED_CAPACITY", nullptr},
        {"capacity 0", "ZELMORAN_MANAGED_CAPACITY", "0"},
        {"capacity 17", "ZELMORAN_MANAGED_CAPACITY", "17"},
        {"capacity not a number", "ZELMORAN_MANAGED_CAPACITY", "two"},
        {"port 0", "ZELMORAN_GAME_PORT", "0"},
        {"port 65536", "ZELMORAN_GAME_PORT", "65536"},
        {"short secret", "ZELMORAN_GAME_SERVER_SECRET", "short"},
        {"unknown mode", "ZELMORAN_MANAGED_MODE", "free_for_all"},
        {"no admission adapter", "ZELMORAN_GAME_PORT", "40123", false, true},
        {"accounts not required", "ZELMORAN_GAME_PORT", "40123", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zm_test::TempDir dir;
        std::map<std::string, std::string> settings = ValidSettings(dir);
        // Unset and set to a bad value are different cases, so null removes the entry instead of
        // storing an empty text.
        if (c.value == nullptr) {
            settings.erase(c.variable);
        } else {
            settings[c.variable] = c.value;
        }
        // Lives for one pass of the loop, so the next row starts from a cleared environment.
        WorkerEnvironment environment(settings);
        application::server::ServerOptions options = AccountOptions();
        options.require_accounts = c.requireAccounts;
        EXPECT_ANY_THROW(ConfigureManaged(options, c.admission, true));
    }
}

}  // namespace
