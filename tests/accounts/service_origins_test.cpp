// The service origins read from the environment, and what the account
// adapter makes of them.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "infra/adapters/accounts/client/account_origins.h"
#include "infra/adapters/service_origins.h"

namespace {

using infra::adapters::ServiceOrigins;

// Stands in for the process environment, so tests never touch the real one. The reader captures
// this object and hands out pointers into its map, so the object must outlive the reader and the
// map must not change while those pointers are in use.
struct Environment {
    std::map<std::string, std::string> values;
    infra::adapters::EnvironmentReader Reader() const {
        return [this](const char* name) -> const char* {
            const auto found = values.find(name);
            // Null means the variable is not set, while a variable set to nothing gives an empty
            // string. The two must stay apart, because an empty value is accepted for the player
            // website and refused for the account origin.
            return found == values.end() ? nullptr : found->second.c_str();
        };
    }
};

// Reads with `values` set and returns the origins and what was logged.
std::pair<ServiceOrigins, std::string> Read(const std::map<std::string, std::string>& values) {
    Environment environment{values};
    char* text = nullptr;
    std::size_t size = 0;
    // The stream writes to a buffer that it allocates and grows itself.
    std::FILE* log = open_memstream(&text, &size);
    ServiceOrigins origins = infra::adapters::ReadServiceOrigins(environment.Reader(), log);
    // The buffer and its size are only settled once the stream is flushed or closed, so the close
    // comes before the text is copied.
    std::fclose(log);
    std::string logged(text, size);
    // The buffer belongs to the caller after the close and has to be freed here.
    std::free(text);
    return {origins, logged};
}

// A missing variable is a normal case, not a refusal, so nothing is logged.
TEST(ServiceOrigins, UnsetVariablesKeepTheBuiltInOrigins) {
    const auto [origins, logged] = Read({});
    EXPECT_EQ(origins.account, "https://api.zelmoran.gg");
    EXPECT_EQ(origins.website, "https://zelmoran.gg");
    EXPECT_EQ(origins.playerWebsite, "https://play.zelmoran.gg");
    EXPECT_EQ(origins.update, "https://updates.zelmoran.gg");
    EXPECT_EQ(logged, "");
}

TEST(ServiceOrigins, EachVariableSetsItsOrigin) {
    const auto [origins, logged] = Read({{"ZELMORAN_ACCOUNT_ORIGIN", "http://127.0.0.1:8470"},
                                         {"ZELMORAN_WEBSITE_ORIGIN", "http://127.0.0.1:8471"},
                                         {"ZELMORAN_PLAYER_WEBSITE_ORIGIN", ""},
                                         {"ZELMORAN_UPDATE_ORIGIN", "https://updates.example.org:8443"}});
    EXPECT_EQ(origins.account, "http://127.0.0.1:8470");
    EXPECT_EQ(origins.website, "http://127.0.0.1:8471");
    EXPECT_EQ(origins.playerWebsite, "");
    EXPECT_EQ(origins.update, "https://updates.example.org:8443");
    EXPECT_EQ(logged, "");
}

TEST(ServiceOrigins, ARefusedValueIsLoggedAndTheBuiltInOneStays) {
    struct Case {
        const char* variable;
        const char* value;
    };
    const Case cases[] = {
        {"ZELMORAN_ACCOUNT_ORIGIN", "http://api.example.org"},       // plain http off this machine
        {"ZELMORAN_ACCOUNT_ORIGIN", "http://127.0.0.1"},             // no port
        {"ZELMORAN_ACCOUNT_ORIGIN", "http://localhost:8470"},        // a name, not the address
        {"ZELMORAN_ACCOUNT_ORIGIN", "https://api.example.org/v1"},   // a path
        {"ZELMORAN_ACCOUNT_ORIGIN", "http://127.0.0.1:8470/"},       // a trailing slash
        {"ZELMORAN_ACCOUNT_ORIGIN", ""},                             // only the player website may be empty
        {"ZELMORAN_WEBSITE_ORIGIN", "https://user@zelmoran.example"},
        {"ZELMORAN_PLAYER_WEBSITE_ORIGIN", "file:///etc"},
        {"ZELMORAN_UPDATE_ORIGIN", "http://10.0.0.1:80"},
        {"ZELMORAN_UPDATE_ORIGIN", "https://updates.example.org\n"},
    };
    for (const Case& c : cases) {
        // Only one variable is set per case, so the other three origins must also stay as built
        // in.
        const auto [origins, logged] = Read({{c.variable, c.value}});
        // A default-constructed value holds the built-in origins, which saves repeating them here.
        const ServiceOrigins builtIn;
        EXPECT_EQ(origins.account, builtIn.account) << c.value;
        EXPECT_EQ(origins.website, builtIn.website) << c.value;
        EXPECT_EQ(origins.playerWebsite, builtIn.playerWebsite) << c.value;
        EXPECT_EQ(origins.update, builtIn.update) << c.value;
        // Searching backwards from position 0 can only match at the start, so this checks that the
        // line begins with the variable's name.
        EXPECT_EQ(logged.rfind(std::string(c.variable) + ": ", 0), 0u) << logged;
        EXPECT_NE(logged.find("using https://"), std::string::npos) << logged;
        // One line, whatever the value held.
        EXPECT_EQ(logged.find('\n'), logged.size() - 1) << logged;
    }
}

// A single loopback origin is enough to allow it: the third case has an https account origin and a
// loopback website, and still turns the option on. Two https origins leave it off.
TEST(ServiceOrigins, PlainHttpIsAdmittedOnlyWhenALoopbackOriginWasGiven) {
    struct Case {
        const char* account;
        const char* website;
        bool loopback;
    };
    const Case cases[] = {
        {"https://api.zelmoran.gg", "https://zelmoran.gg", false},
        {"http://127.0.0.1:8470", "http://127.0.0.1:8470", true},
        {"https://api.example.org", "http://127.0.0.1:8470", true},
    };
    for (const Case& c : cases) {
        ServiceOrigins origins;
        origins.account = c.account;
        origins.website = c.website;
        infra::adapters::AccountAdapterOptions options;
        // Both origins must arrive unchanged in the options, along with the flag derived from
        // them.
        infra::adapters::ApplyServiceOrigins(origins, options);
        EXPECT_EQ(options.accountOrigin, c.account);
        EXPECT_EQ(options.websiteOrigin, c.website);
        EXPECT_EQ(options.allowLoopback, c.loopback) << c.account << " " << c.website;
    }
}

}  // namespace
