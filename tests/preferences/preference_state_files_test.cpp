/*
 * Checks the files that keep an account's synchronisation state and the one-time backup of a PC's
 * own settings. An account's state lives in one JSON file named after its identifier, which must
 * have the right form before any path is used. Save and KeepBackup check the content before they
 * write, and Load checks it again, so a damaged file reads as no state. Failures come back as
 * false or an empty result, not as exceptions.
 */
#include "infra/adapters/client_files/preferences_state_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "infra/adapters/accounts/preference_documents.h"
#include "infra/files/client_config_directory.h"
#include "tests/maps/temp_folder.h"

namespace {

using application::client::PreferenceMap;
using application::client::PreferencesSyncState;
using infra::adapters::JsonPreferencesStateAdapter;

// Upper case matters here: the first test looks the same identifier up in lower case and must find
// nothing.
const std::string kAccount = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";

std::string ReadText(const std::filesystem::path& file) {
    const std::vector<uint8_t> bytes = TempFolder::Read(file);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::filesystem::path& file, const std::string& text) {
    TempFolder::Write(file, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(PreferenceStateFiles, LivesInTheConfigFolderUnderTheAccountTextAsPassed) {
    TempFolder folder;
    // The variable is unset again before the first assertion that follows, so an early return
    // there cannot leave it set for later tests in the process.
    ASSERT_EQ(::setenv("APPDATA", folder.path().c_str(), 1), 0);
    const auto syncFolder = infra::adapters::ClientConfigDirectory() / "preferences-sync";
    ::unsetenv("APPDATA");
    // Two levels up from the sync folder is the temporary folder, which proves that APPDATA was
    // used and that one config folder lies between.
    ASSERT_EQ(syncFolder.parent_path().parent_path(), folder.path());
    const JsonPreferencesStateAdapter adapter(syncFolder);

    // The folder does not exist yet, so Save has to create it. An empty "held" and an absent
    // "local" are left out of the text.
    EXPECT_TRUE(adapter.Save(kAccount, PreferencesSyncState{}));
    EXPECT_EQ(ReadText(syncFolder / (kAccount + ".json")), R"({"base":{},"revision":0})");
    const auto loaded = adapter.Load(kAccount);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->revision, 0);
    EXPECT_FALSE(loaded->local);
    // The lower-case spelling is another file.
    std::string lower = kAccount;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_FALSE(adapter.Load(lower));
}

TEST(PreferenceStateFiles, RefusesAnythingButAnIdentifierWithoutTouchingFiles) {
    TempFolder folder;
    const JsonPreferencesStateAdapter adapter(folder.path() / "sync");
    const JsonPreferencesStateAdapter noFolder{std::filesystem::path()};
    // The third text ends in a well-formed identifier, so the whole text must match; finding one
    // inside it would let the path climb out of the folder.
    for (const std::string account : {"", "player", "../3f2504e0-4f89-41d3-9a0c-0305e82c3301", "3f2504e0"}) {
        EXPECT_FALSE(adapter.Load(account)) << account;
        EXPECT_FALSE(adapter.Save(account, PreferencesSyncState{})) << account;
        EXPECT_FALSE(adapter.KeepBackup(account, {})) << account;
    }
    EXPECT_FALSE(noFolder.Save(kAccount, PreferencesSyncState{}));
    EXPECT_FALSE(noFolder.KeepBackup(kAccount, {}));
    // Neither the constructor nor a refused call may create the folder.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "sync"));
    EXPECT_TRUE(folder.Names().empty());
}

TEST(PreferenceStateFiles, RoundTripsEveryMember) {
    TempFolder folder;
    const JsonPreferencesStateAdapter adapter(folder.path());
    PreferencesSyncState state;
    state.revision = 2147483647;
    state.base = {{"a", 2.0}, {"b", true}, {"c", std::string("\xc3\xa9t\xc3\xa9")}};
    state.held = {{"a", 3.0}};
    // An empty map is not the same as no map: it is written as "local":{} and must come back as a
    // present, empty value.
    state.local = PreferenceMap{};
    ASSERT_TRUE(adapter.Save(kAccount, state));
    EXPECT_EQ(ReadText(folder / (kAccount + ".json")),
              "{\"base\":{\"a\":2.0,\"b\":true,\"c\":\"\xc3\xa9t\xc3\xa9\"},\"held\":{\"a\":3.0},\"local\":{},"
              "\"revision\":2147483647}");
    const auto loaded = adapter.Load(kAccount);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->revision, state.revision);
    EXPECT_EQ(loaded->base, state.base);
    EXPECT_EQ(loaded->held, state.held);
    ASSERT_TRUE(loaded->local);
    EXPECT_TRUE(loaded->local->empty());
    // Only the state file may remain, so a save must not leave a temporary file beside it.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{kAccount + ".json"});
}

TEST(PreferenceStateFiles, LoadsOnlyWellFormedFiles) {
    TempFolder folder;
    const JsonPreferencesStateAdapter adapter(folder.path());
    const auto file = folder / (kAccount + ".json");
    EXPECT_FALSE(adapter.Load(kAccount));
    // "revision" and "base" are required, the revision as an integer from 0 to 2147483647. "held"
    // and "local" may be missing but must be valid maps when present. Unknown members are ignored,
    // while a second document after the first is refused.
    const struct {
        const char* text;
        bool loads;
    } cases[] = {
        {R"({"base":{"a":1},"revision":3,"other":[]})", true},
        {R"({"revision":3,"base":{}})", true},
        {R"({"revision":3.0,"base":{}})", false},
        {R"({"revision":-1,"base":{}})", false},
        {R"({"revision":2147483648,"base":{}})", false},
        {R"({"revision":3})", false},
        {R"({"revision":3,"base":null})", false},
        {R"({"revision":3,"base":{"A":1}})", false},
        {R"({"revision":3,"base":{},"held":[]})", false},
        {R"({"revision":3,"base":{},"local":{"a":null}})", false},
        {R"({"revision":3,"base":{}} {})", false},
        {R"([])", false},
        {"", false},
    };
    for (const auto& c : cases) {
        WriteText(file, c.text);
        const auto loaded = adapter.Load(kAccount);
        EXPECT_EQ(loaded.has_value(), c.loads) << c.text;
        // Neither loading text has "held" or "local", so they must read as an empty map and as no
        // value.
        if (loaded) {
            EXPECT_TRUE(loaded->held.empty());
            EXPECT_FALSE(loaded->local);
        }
    }
}

TEST(PreferenceStateFiles, RefusedSaveLeavesTheOldFile) {
    TempFolder folder;
    const JsonPreferencesStateAdapter adapter(folder.path());
    PreferencesSyncState state;
    state.revision = 4;
    state.base = {{"a", 1.0}};
    ASSERT_TRUE(adapter.Save(kAccount, state));
    const std::string before = ReadText(folder / (kAccount + ".json"));

    PreferencesSyncState tooMany = state;
    // 129 entries are one more than a preference map may have. Each of the four states breaks a
    // single rule, so each refusal tests that rule alone.
    for (int i = 0; i < 129; ++i) tooMany.held["k" + std::to_string(i)] = 1.0;
    PreferencesSyncState negative = state;
    negative.revision = -1;
    PreferencesSyncState badLocal = state;
    badLocal.local = PreferenceMap{{"Bad", 1.0}};
    PreferencesSyncState badBase = state;
    badBase.base["a"] = std::string("\xff");
    for (const PreferencesSyncState& refused : {tooMany, negative, badLocal, badBase}) {
        EXPECT_FALSE(adapter.Save(kAccount, refused));
    }
    // The old text must still be there in full, so a refusal has to come before the file is opened
    // for writing.
    EXPECT_EQ(ReadText(folder / (kAccount + ".json")), before);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{kAccount + ".json"});
}

TEST(PreferenceStateFiles, BackupIsWrittenOnce) {
    TempFolder folder;
    const JsonPreferencesStateAdapter adapter(folder.path() / "new");
    const auto backup = folder.path() / "new" / (kAccount + ".before-sync.json");
    // A refused map must not create the file. Otherwise the first valid backup would find one in
    // place and be dropped.
    EXPECT_FALSE(adapter.KeepBackup(kAccount, {{"Bad", 1.0}}));
    EXPECT_FALSE(std::filesystem::exists(backup));
    EXPECT_TRUE(adapter.KeepBackup(kAccount, {{"a", 1.0}}));
    EXPECT_EQ(ReadText(backup), R"({"a":1.0})");
    // True means that a backup exists, not that this call wrote it. The values of the first call
    // stay, because a later map may already hold the account's settings.
    EXPECT_TRUE(adapter.KeepBackup(kAccount, {{"a", 2.0}}));
    EXPECT_EQ(ReadText(backup), R"({"a":1.0})");
    EXPECT_EQ(infra::adapters::accounts::ReadPreferenceMap(ReadText(backup)), (PreferenceMap{{"a", 1.0}}));
}

}  // namespace
