/*
 * Checks how ConfigureAccounts turns environment variables into server options and an account
 * service object. Each test builds a map of settings, usually from Complete, and installs it
 * through AccountEnvironment before making the call. The outcomes told apart are a non-null
 * result, a null result when settings are absent but not required, and an exception. The
 * environment belongs to the whole process, so these tests must not run concurrently in one
 * process.
 */
#include "server/configure_accounts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

#include "tests/admission/admission_ids.h"
#include "tests/support/stand_in_account_service.h"

namespace {

using application::server::ServerOptions;

using zm_admission_test::kServerId;

// Sets the account variables for one test and clears them afterwards.
class AccountEnvironment {
public:
    // Clearing first means a variable left out of the map is truly unset, even if the shell that
    // started the tests had it. A name missing from Clear's list would leak into later tests.
    explicit AccountEnvironment(const std::map<std::string, std::string>& values) {
        Clear();
        for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
    }
    ~AccountEnvironment() { Clear(); }

private:
    static void Clear() {
        for (const char* name : {"ZELMORAN_REQUIRE_ACCOUNTS", "ZELMORAN_GAME_SERVER_ID", "ZELMORAN_GAME_SERVER_SECRET",
                                 "ZELMORAN_API_ORIGIN"}) {
            unsetenv(name);
        }
    }
};

std::map<std::string, std::string> Complete(const std::string& origin) {
    return {{"ZELMORAN_GAME_SERVER_ID", kServerId},
            {"ZELMORAN_GAME_SERVER_SECRET", zm_test::kStandInSecret},
            {"ZELMORAN_API_ORIGIN", origin}};
}

TEST(ConfigureAccounts, OnlyTheExactValueOneRequiresAccounts) {
    // Near misses such as "01" and "1 " must not switch the requirement on. The result is non-null
    // in every row because the other settings are complete.
    for (const auto& [value, required] : std::map<std::string, bool>{
             {"1", true}, {"true", false}, {"01", false}, {"1 ", false}, {"", false}, {"0", false}}) {
        SCOPED_TRACE("'" + value + "'");
        std::map<std::string, std::string> values = Complete("https://accounts.example.com");
        values["ZELMORAN_REQUIRE_ACCOUNTS"] = value;
        AccountEnvironment environment(values);
        ServerOptions options;
        EXPECT_NE(app::server_internal::ConfigureAccounts(options, false), nullptr);
        EXPECT_EQ(options.require_accounts, required);
        EXPECT_EQ(options.server_id, kServerId);
    }
}

TEST(ConfigureAccounts, MissingSettingsThrowOnlyWhenAccountsAreRequired) {
    for (const char* missing : {"ZELMORAN_GAME_SERVER_ID", "ZELMORAN_GAME_SERVER_SECRET", "ZELMORAN_API_ORIGIN"}) {
        SCOPED_TRACE(missing);
        std::map<std::string, std::string> values = Complete("https://accounts.example.com");
        values.erase(missing);
        {
            // The inner scope ends this environment before the second one is installed.
            AccountEnvironment environment(values);
            ServerOptions options;
            EXPECT_EQ(app::server_internal::ConfigureAccounts(options, false), nullptr);
            // Stays empty even in the rounds where the id itself was set, so a partial
            // configuration leaves no trace in the options.
            EXPECT_EQ(options.server_id, "");
        }
        values["ZELMORAN_REQUIRE_ACCOUNTS"] = "1";
        AccountEnvironment environment(values);
        ServerOptions options;
        try {
            app::server_internal::ConfigureAccounts(options, false);
            ADD_FAILURE() << "configured";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Required account service configuration missing");
        }
    }
}

// The environment is the same for both calls; only the second argument differs. The rejection
// happens even though accounts are not required.
TEST(ConfigureAccounts, LoopbackOriginNeedsTheDiagnosticSwitch) {
    AccountEnvironment environment(Complete("http://127.0.0.1:9"));
    ServerOptions options;
    EXPECT_THROW(app::server_internal::ConfigureAccounts(options, false), std::runtime_error);
    EXPECT_NE(app::server_internal::ConfigureAccounts(options, true), nullptr);
}

TEST(ConfigureAccounts, EmptySecretIsSetButInvalid) {
    std::map<std::string, std::string> values = Complete("https://accounts.example.com");
    // An empty value still counts as set. An unset secret would give null here, as accounts are
    // not required, but an empty one throws.
    values["ZELMORAN_GAME_SERVER_SECRET"] = "";
    AccountEnvironment environment(values);
    ServerOptions options;
    try {
        app::server_internal::ConfigureAccounts(options, false);
        ADD_FAILURE() << "configured";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid service credential");
    }
}

}  // namespace
