/*
 * Checks how a small JSON document turns the portals experiment on, and which file that document
 * is read from. The parsing cases pass text straight in; the file cases go through environment
 * variables and a temporary folder. Anything but a readable file with a boolean true counts as
 * off. The environment belongs to the whole process, so the tests clear the variables first and
 * put them back at the end.
 */
#include "application/experiments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "tests/server/temp_dir.h"

namespace {

// Sets or unsets one variable for the test's lifetime and restores it after.
class ScopedEnv {
public:
    explicit ScopedEnv(const char* name) : name_(name) {
        // The old value is copied into a string because the pointer from getenv may stop being
        // valid once the variable is changed.
        if (const char* old = std::getenv(name)) saved_ = old;
        unsetenv(name);
    }
    ~ScopedEnv() {
        if (saved_) {
            setenv(name_, saved_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    void Set(const std::string& value) { setenv(name_, value.c_str(), 1); }

private:
    // Just the pointer is kept, so the name must outlive this object; the string literals used
    // below do.
    const char* name_;
    // Empty optional means the variable was not set, which the destructor restores differently
    // from a variable set to an empty text.
    std::optional<std::string> saved_;
};

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next check reads it.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(PortalsSwitch, OnlyABooleanTruePortalsKeyOfAnObjectSwitchesPortalsOn) {
    struct Case {
        const char* document;
        bool on;
    };
    const Case cases[] = {
        {R"({"portals": true})", true},
        {R"({"portals": true, "other": 3})", true},
        {R"({"portals": false})", false},
        {R"({"portals": "true"})", false},
        {R"({"portals": 1})", false},
        {R"({"Portals": true})", false},
        {R"({})", false},
        {R"([{"portals": true}])", false},
        {"true", false},
        {"portals: true", false},
        {R"({"portals": true)", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(application::PortalsSwitchedOn(c.document), c.on) << c.document;
    }
}

TEST(PortalsSwitch, TheVariableNamesTheFileAndLocalAppDataIsTheFallback) {
    ScopedEnv file("ZELMORAN_EXPERIMENTS_FILE");
    ScopedEnv local("LOCALAPPDATA");
    zm_test::TempDir dir;

    EXPECT_FALSE(application::ExperimentsFilePath().has_value());
    EXPECT_FALSE(application::ExperimentalPortalsEnabled()) << "no variable: no file, off";

    local.Set(dir.path().string());
    EXPECT_EQ(application::ExperimentsFilePath(), dir.path() / "Zelmoran" / "experiments.json");
    EXPECT_FALSE(application::ExperimentalPortalsEnabled()) << "a missing file is off";
    WriteFile(dir.path() / "Zelmoran" / "experiments.json", R"({"portals": true})");
    EXPECT_TRUE(application::ExperimentalPortalsEnabled());

    // The variable wins over the folder, even when its file says no.
    const std::filesystem::path named = dir.path() / "mine.json";
    file.Set(named.string());
    WriteFile(named, R"({"portals": false})");
    EXPECT_FALSE(application::ExperimentalPortalsEnabled());
    WriteFile(named, "not json at all");
    EXPECT_FALSE(application::ExperimentalPortalsEnabled());
    WriteFile(named, R"({"portals": "true"})");
    EXPECT_FALSE(application::ExperimentalPortalsEnabled());
    WriteFile(named, R"({"portals": true})");
    EXPECT_TRUE(application::ExperimentalPortalsEnabled());

    // The fallback file written earlier still says true, so an off result here also shows that an
    // unreadable named file does not lead back to the folder.
    file.Set(dir.path().string());
    EXPECT_FALSE(application::ExperimentalPortalsEnabled()) << "a folder is no file";
}

}  // namespace
