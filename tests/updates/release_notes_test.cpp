// The release notes reader over real files, and the shipped notes.

#include <gtest/gtest.h>

#include <functional>

#include "application/client/i18n/catalog.h"
#include "application/client/i18n/translate.h"
#include "infra/adapters/updates/release_notes.h"
#include "tests/build_paths.h"
#include "tests/updates/update_fixtures.h"

namespace {

using namespace update_test;

// The English text, as it appears without a translation hook. Every defect gives this same
// message, so the tests cannot tell from it which rule rejected a file.
constexpr char kUnreadable[] = "Could not read the release notes. Reinstall or update the game.";

// The defaults form a valid release, so a case spells out only the field it is about.
json Release(const std::string& version, const std::string& title = "Title", json changes = json::array({"A change"})) {
    return json{{"version", version}, {"title", title}, {"changes", std::move(changes)}};
}

// Wraps a finished array of releases. A single release goes through the overload below, which
// builds the array first.
json Notes(json releases) { return json{{"schema", 1}, {"releases", std::move(releases)}}; }
// A braced list of one value would make that value itself under some
// compilers, not an array holding it: lists of releases are spelled out.
json Notes(std::initializer_list<json> releases) {
    json list = json::array();
    for (const json& release : releases) list.push_back(release);
    // The argument is a json value by now, so this calls the overload above and not this function
    // again.
    return Notes(std::move(list));
}

// The index at the end keeps the texts distinct and never empty: "x0", "x1" and so on with the
// default length.
std::vector<std::string> Many(std::size_t count, std::size_t length = 1) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(std::string(length, 'x') + std::to_string(i));
    return out;
}

// Runs `body` with the client's catalog as the translation hook; the other
// tests of this program expect the texts as written, so the hook goes again.
void WithCatalog(const std::function<void()>& body) {
    namespace i18n = application::client::i18n;
    // Runs once, on the first call. InstallCatalog is called between saving and restoring the
    // hook, so whatever it sets there does not outlast the initialization; later calls only swap
    // the pointer.
    static const i18n::detail::Resolver installed = [] {
        const i18n::detail::Resolver before = i18n::detail::resolver;
        i18n::InstallCatalog();
        i18n::detail::resolver = before;
        return &i18n::detail::Resolve;
    }();
    const i18n::detail::Resolver before = i18n::detail::resolver;
    i18n::detail::resolver = installed;
    body();
    // The language is shared state as well, so it returns to English before the hook is taken
    // away.
    i18n::SetLanguage("en");
    i18n::detail::resolver = before;
}

class ReleaseNotes : public ::testing::Test {
protected:
    Scratch scratch{"release_notes"};
    // Each call overwrites the same file, so a test holds one set of notes at a time and must load
    // it before writing the next.
    fs::path Write(const std::string& text) {
        const fs::path path = scratch.root / "changelog.json";
        WriteWhole(path, text);
        return path;
    }
};

// An absent file has its own message, apart from the one for a file that cannot be read, and the
// running version is filled in all the same.
TEST_F(ReleaseNotes, AMissingFileSaysThereAreNoNotes) {
    const auto info = infra::adapters::LoadReleaseInfo("1.2.3", scratch.root / "absent.json");
    EXPECT_EQ(info.currentVersion, "1.2.3");
    EXPECT_TRUE(info.releases.empty());
    EXPECT_EQ(info.error, "This installation has no release notes.");
}

TEST_F(ReleaseNotes, CurrentBecomesTheRunningVersionAndTheFileOrderStays) {
    json notes = Notes({Release("current", "Now", {"one", "two"}), Release("0.9", "Before")});
    // Unknown keys, here at the root and below in a release, are ignored and do not count as
    // defects.
    notes["extra"] = "ignored";
    notes["releases"][1]["note"] = 7;
    const auto info = infra::adapters::LoadReleaseInfo("1.0", Write(notes.dump()));
    ASSERT_EQ(info.error, "");
    ASSERT_EQ(info.releases.size(), 2u);
    // The file says "current"; the reader puts in the version it was called with.
    EXPECT_EQ(info.releases[0].version, "1.0");
    EXPECT_EQ(info.releases[0].title, "Now");
    EXPECT_EQ(info.releases[0].changes, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(info.releases[1].version, "0.9");
}

TEST_F(ReleaseNotes, LimitsAndDefectsRejectTheWholeFile) {
    std::string accentTitle;
    // Each "é" takes two bytes in UTF-8, so this title is exactly 160 bytes long. One more letter
    // makes 162 and is refused, which shows that the limit counts bytes and not letters.
    for (int i = 0; i < 80; ++i) accentTitle += "é";
    // All versions differ, because a repeated one would be refused by itself and hide the limit on
    // the count.
    json hundred = json::array();
    for (int i = 0; i < 100; ++i) hundred.push_back(Release("v" + std::to_string(i)));
    json hundredOne = hundred;
    hundredOne.push_back(Release("v100"));
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    // The limits come in pairs, the last accepted value next to the first refused one: 100
    // releases, 24 changes, 600 bytes for a change, 48 for a version and 160 for a title.
    // "current" may stand only in first place, and it counts as the running version when
    // duplicates are sought, so "current" followed by "1.0" is refused when 1.0 is running. The
    // number 1.0 is accepted as schema 1 because the two are numerically equal.
    const std::vector<Case> cases = {
        {"schema 1.0", R"({"schema":1.0,"releases":[{"version":"a","title":"t","changes":["c"]}]})", true},
        {"schema as text", R"({"schema":"1","releases":[{"version":"a","title":"t","changes":["c"]}]})", false},
        {"schema 2", R"({"schema":2,"releases":[{"version":"a","title":"t","changes":["c"]}]})", false},
        {"no schema", R"({"releases":[{"version":"a","title":"t","changes":["c"]}]})", false},
        {"not JSON", "{", false},
        {"text after the root", R"({"schema":1,"releases":[{"version":"a","title":"t","changes":["c"]}]} x)", false},
        {"no releases", Notes(json::array()).dump(), false},
        {"100 releases", Notes(hundred).dump(), true},
        {"101 releases", Notes(hundredOne).dump(), false},
        {"24 changes", Notes({Release("a", "t", Many(24))}).dump(), true},
        {"25 changes", Notes({Release("a", "t", Many(25))}).dump(), false},
        {"no changes", Notes({Release("a", "t", json::array())}).dump(), false},
        {"change of 600 bytes", Notes({Release("a", "t", json::array({std::string(600, 'c')}))}).dump(), true},
        {"change of 601 bytes", Notes({Release("a", "t", json::array({std::string(601, 'c')}))}).dump(), false},
        {"empty change", Notes({Release("a", "t", json::array({""}))}).dump(), false},
        {"change with a tab", Notes({Release("a", "t", json::array({"a\tb"}))}).dump(), false},
        {"change with a line break", Notes({Release("a", "t", json::array({"a\nb"}))}).dump(), false},
        {"change not a text", Notes({Release("a", "t", json::array({3}))}).dump(), false},
        {"version of 48 bytes", Notes({Release(std::string(48, 'v'))}).dump(), true},
        {"version of 49 bytes", Notes({Release(std::string(49, 'v'))}).dump(), false},
        {"title of 160 bytes", Notes({Release("a", std::string(160, 't'))}).dump(), true},
        {"title of 161 bytes", Notes({Release("a", std::string(161, 't'))}).dump(), false},
        {"title of 80 two-byte letters", Notes({Release("a", accentTitle)}).dump(), true},
        {"title of 81 two-byte letters", Notes({Release("a", accentTitle + "é")}).dump(), false},
        {"version not a text", R"({"schema":1,"releases":[{"version":1,"title":"t","changes":["c"]}]})", false},
        {"release without a title", R"({"schema":1,"releases":[{"version":"a","changes":["c"]}]})", false},
        {"current second", Notes({Release("0.9"), Release("current")}).dump(), false},
        {"current and the running version", Notes({Release("current"), Release("1.0")}).dump(), false},
        {"two equal versions", Notes({Release("0.9"), Release("0.9")}).dump(), false},
        {"empty file", "", false},
    };
    for (const Case& c : cases) {
        const auto info = infra::adapters::LoadReleaseInfo("1.0", Write(c.text));
        // The running version is reported for rejected files too.
        EXPECT_EQ(info.currentVersion, "1.0") << c.what;
        if (c.accepted) {
            EXPECT_EQ(info.error, "") << c.what;
            EXPECT_FALSE(info.releases.empty()) << c.what;
        } else {
            EXPECT_EQ(info.error, kUnreadable) << c.what;
            // One bad entry rejects everything; no releases read before the defect are kept.
            EXPECT_TRUE(info.releases.empty()) << c.what;
        }
    }
}

TEST_F(ReleaseNotes, TheSizeLimitIsExactly64KiB) {
    // The filler goes into "pad", a key the reader ignores, so the file stays valid at any length
    // and only its size can decide.
    const std::string head = R"({"schema":1,"releases":[{"version":"a","title":"t","changes":["c"]}],"pad":")";
    const std::string tail = "\"}";
    // The filler takes what the head and tail leave of 64 × 1024 = 65,536 bytes; the second file
    // below is one byte longer.
    const std::string exact = head + std::string(65536 - head.size() - tail.size(), 'p') + tail;
    ASSERT_EQ(exact.size(), 65536u);
    EXPECT_EQ(infra::adapters::LoadReleaseInfo("1.0", Write(exact)).error, "");
    const std::string over = head + std::string(65537 - head.size() - tail.size(), 'p') + tail;
    EXPECT_EQ(infra::adapters::LoadReleaseInfo("1.0", Write(over)).error, kUnreadable);
}

TEST_F(ReleaseNotes, MessagesComeInThePlayersLanguage) {
    // Declared outside the lambda so that the comparisons can run after the hook is gone. The
    // messages must therefore be translated while the notes are being loaded, not when they are
    // read.
    application::client::ReleaseInfo missing;
    application::client::ReleaseInfo broken;
    WithCatalog([&] {
        application::client::i18n::SetLanguage("fr");
        missing = infra::adapters::LoadReleaseInfo("1.0", scratch.root / "absent.json");
        // Well-formed JSON, but the root is an array and not an object, so it counts as
        // unreadable.
        broken = infra::adapters::LoadReleaseInfo("1.0", Write("[]"));
    });
    EXPECT_EQ(missing.error, "Cette installation n’a pas de notes de version.");
    EXPECT_EQ(broken.error, "Impossible de lire les notes de version. Réinstalle ou mets à jour le jeu.");
}

TEST_F(ReleaseNotes, TheShippedNotesAreReadable) {
    const auto info = infra::adapters::LoadReleaseInfo("0.4.302", fs::path(ZM_SOURCE_DIR) / "assets/changelog.json");
    EXPECT_EQ(info.error, "");
    ASSERT_FALSE(info.releases.empty());
    // Ties the shipped notes to this version: it holds if the first release is written as
    // "current" or as 0.4.302, and it fails if a different version leads the file.
    EXPECT_EQ(info.releases[0].version, "0.4.302");
    // The notes are written in French and shown through the catalog in every other language.
    WithCatalog([&] {
        for (const std::string_view language : application::client::kClientLanguageCodes) {
            application::client::i18n::SetLanguage(language);
            for (const auto& release : info.releases) {
                // A copy, so that the title can be checked together with the changes without
                // altering the loaded notes.
                std::vector<std::string> texts = release.changes;
                texts.push_back(release.title);
                for (const std::string& text : texts) {
                    const std::string shown = application::client::i18n::Translate(text.c_str());
                    // Compares two truth values: the text must stay as written in French and must
                    // differ in every other language. A text that comes back unchanged for "en",
                    // for example, gives true against false and fails, which exposes a note
                    // without a translation.
                    EXPECT_EQ(shown == text, language == "fr") << language << ": " << text;
                }
            }
        }
    });
}

}  // namespace
