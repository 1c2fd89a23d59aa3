// Translations used as printf formats: a translation is used only when it
// takes the same arguments as its key.

#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "application/client/i18n/format.h"
#include "application/client/i18n/catalog.h"
#include "application/client/i18n/translate.h"
#include "application/i18n.h"
#include "tests/build_paths.h"

namespace {

namespace i18n = application::client::i18n;

// Checks the rule at three levels: FormatsMatch on hand-written pairs, the formatting calls with a
// stub resolver that returns one bad format, and then the shipped catalog in each client language.
// The last two tests work through the global resolver hook, so what they install decides what
// Translate returns.
TEST(TranslatedFormat, FormatsMatchOnlyWhenTheyConsumeTheSameArguments) {
    struct Case {
        const char* key;
        const char* translation;
        bool match;
    };
    const Case cases[] = {
        {"%02llu:%02llu", "%02llu h %02llu", true},
        {"%d carte%s", "Karten: %d%.0s", true},     // precision differs, arguments do not
        {"%d%%", "%% %d", true},                    // "%%" takes nothing
        {"%02llu:%02llu", "%02d:%02d", false},      // length modifier differs
        {"%d carte%s", "%s: %d", false},            // order differs
        {"%d", "%d %d", false},                     // one argument more
        {"%d %d", "%d", false},                     // one fewer
        {"%s", "%n", false},                        // never a writing conversion
        {"%d %s", "%2$s %1$d", false},              // positional arguments
        {"%*d", "%d", false},                       // a star takes an argument
        {"plain", "texte", true},
        {"%d", "%", false},                         // a dangling '%'
    };
    for (const Case& c : cases) {
        EXPECT_EQ(i18n::FormatsMatch(c.key, c.translation), c.match) << c.key << " / " << c.translation;
    }
}

// Stub resolver: the first key gets "%s:%s", which takes other argument types, the second a
// translation with matching conversions, and other keys come back unchanged.
const char* BadClockTranslation(const char* key) {
    if (std::strcmp(key, "%02llu:%02llu") == 0) return "%s:%s";
    if (std::strcmp(key, "%llu:%02llu:%02llu") == 0) return "%llu h %02llu min %02llu s";
    return key;
}

TEST(TranslatedFormat, AMismatchedTranslationFallsBackToTheKey) {
    // The hook is global, so it is put back at the end. The checks between are EXPECT, which lets
    // a failure still reach that line.
    const auto saved = i18n::detail::resolver;
    i18n::detail::resolver = BadClockTranslation;
    char buffer[64];
    // The arguments are unsigned long long, as the key's "%llu" needs. Used with them, "%s:%s"
    // would read numbers as pointers, so "03:07" shows that the key was formatted instead.
    i18n::FormatTranslated(buffer, sizeof buffer, "%02llu:%02llu", 3ULL, 7ULL);
    EXPECT_STREQ(buffer, "03:07");
    EXPECT_EQ(i18n::FormatTranslatedString("%llu:%02llu:%02llu", 1ULL, 2ULL, 3ULL), "1 h 02 min 03 s");
    i18n::detail::resolver = saved;
}

TEST(TranslatedFormat, EveryShippedTranslationOfAFormatKeyIsUsed) {
    std::ifstream in(std::string(ZM_SOURCE_DIR) + "/application/client/i18n/catalog.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const auto catalog = nlohmann::ordered_json::parse(text.str());
    i18n::InstallCatalog();
    i18n::detail::resolver = &i18n::detail::Resolve;
    int formats = 0;
    for (const std::string_view language : application::client::kClientLanguageCodes) {
        i18n::SetLanguage(language);
        for (const auto& [key, columns] : catalog.items()) {
            if (key.find('%') == std::string::npos) continue;
            // Counts pairs of key and language, so one format key adds one for each language.
            ++formats;
            const char* translation = i18n::Translate(key.c_str());
            // TranslatedFormat falls back to the key on a mismatch, so equality with Translate
            // shows that the translation was kept. Where the two texts are identical, it holds
            // either way.
            EXPECT_STREQ(i18n::TranslatedFormat(key.c_str()), translation) << language << ": " << key;
        }
    }
    i18n::SetLanguage("en");
    // Without a single '%' key the loop would check nothing and still pass.
    EXPECT_GT(formats, 0);
}

}  // namespace
