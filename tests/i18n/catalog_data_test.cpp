// Checks the shipped catalog as a translator would review it: every listed key
// present in order, every column a real translation that keeps the formats the
// UI fills in, and the built-in pieces faithful to the reviewed JSON.

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/client/i18n/catalog.h"
#include "application/client/i18n/translate.h"
#include "tests/build_paths.h"

namespace {

namespace i18n = application::client::i18n;
using application::client::kClientLanguageCodes;
using nlohmann::ordered_json;

// Each test walks the parsed catalog key by key and compares the columns with the key, with the
// French column or with a reviewed list. Small helpers reduce a text to its formats, placeholders
// or edge spaces, so two texts can be compared without sharing words. Column n of an entry belongs
// to kClientLanguageCodes[n]. The last two tests compare the built-in pieces and the installed
// lookup with the same JSON; the final one also changes the shared resolver and language.
constexpr std::size_t kFrench = 1;

std::string ReadText(const std::string& relative) {
    std::ifstream in(std::string(ZM_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file that cannot be opened reaches parse as an empty string, which it rejects with an
// exception, so the test fails instead of checking nothing.
ordered_json ReadJson(const std::string& relative) { return ordered_json::parse(ReadText(relative)); }

// Parsed on first use and shared by the tests. ordered_json keeps the entries in file order, which
// the key order test depends on.
const ordered_json& Catalog() {
    static const ordered_json catalog = ReadJson("application/client/i18n/catalog.json");
    return catalog;
}

// The kinds of the printf conversions in order (length and conversion letter,
// "%%" included), as snprintf would consume arguments. Flags, width and
// precision may differ: "%.0s" lets a language drop a plural suffix. A '%'
// outside a recognised conversion counts as a kind of its own.
std::vector<std::string> Conversions(const std::string& text) {
    // Group 2 holds the length and letter: "%02llu" gives "llu", "%.0s" gives "s" and "%%" gives
    // "%". A space is a valid flag, so "5 % de" counts as a "d" conversion.
    static const std::regex conversion(R"(%[-+ #0]*[0-9]*(\.[0-9]+)?((hh|h|ll|l|z|j|t|L)?[diouxXeEfFgGcspn%]))");
    std::vector<std::string> kinds;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), conversion); match != std::sregex_iterator();
         ++match) {
        kinds.push_back((*match)[2].str());
    }
    // Recognised conversions are removed first, so a '%' still present belongs to none of them.
    // "%*d" ends here, because the pattern has no star.
    if (std::regex_replace(text, conversion, "").find('%') != std::string::npos) kinds.push_back("stray %");
    return kinds;
}

// Bound-key placeholders such as "{jump}"; a translation may move them.
std::multiset<std::string> Placeholders(const std::string& text) {
    // A multiset ignores order but keeps counts, so dropping one of two identical placeholders
    // still shows as a difference.
    static const std::regex placeholder(R"(\{[^{}]*\})");
    std::multiset<std::string> found;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), placeholder); match != std::sregex_iterator();
         ++match) {
        found.insert(match->str());
    }
    return found;
}

std::size_t LeadingSpaces(const std::string& text) { return text.find_first_not_of(' '); }
// "ab  " gives 4 - 1 - 1 = 2. With spaces alone npos wraps around and the result is the full
// length.
std::size_t TrailingSpaces(const std::string& text) { return text.size() - 1 - text.find_last_not_of(' '); }

// The accented French letters a key may be written without.
std::string WithoutAccents(const std::string& text) {
    static const std::vector<std::pair<std::string, std::string>> letters = {
        {"à", "a"}, {"â", "a"}, {"ç", "c"}, {"é", "e"}, {"è", "e"}, {"ê", "e"}, {"ë", "e"}, {"î", "i"},
        {"ï", "i"}, {"ô", "o"}, {"ù", "u"}, {"û", "u"}, {"ü", "u"}, {"É", "E"}, {"È", "E"}, {"À", "A"},
    };
    std::string plain = text;
    for (const auto& [accented, bare] : letters) {
        // The search resumes at the replaced letter, which is now bare, so each pass moves on to a
        // later accent and the loop ends.
        for (std::size_t at = plain.find(accented); at != std::string::npos; at = plain.find(accented, at)) {
            plain.replace(at, accented.size(), bare);
        }
    }
    return plain;
}

TEST(CatalogData, HoldsExactlyTheListedKeysInOrder) {
    const ordered_json listed = ReadJson("tests/i18n/catalog_keys.json");
    // Adding or removing a key means changing this count as well as the list.
    ASSERT_EQ(listed.size(), 1505u);
    std::vector<std::string> present;
    for (const auto& [key, value] : Catalog().items()) present.push_back(key);
    EXPECT_EQ(present, listed.get<std::vector<std::string>>());
}

TEST(CatalogData, EveryEntryHoldsFiveNonEmptyStrings) {
    for (const auto& [key, value] : Catalog().items()) {
        // The other tests index columns by language, so an entry of the wrong shape stops this
        // test at once.
        ASSERT_TRUE(value.is_array() && value.size() == 5) << key;
        for (const ordered_json& column : value) {
            ASSERT_TRUE(column.is_string()) << key;
            EXPECT_FALSE(column.get<std::string>().empty()) << key;
        }
    }
}

TEST(CatalogData, EveryColumnKeepsFormatsPlaceholdersAndEdgeSpaces) {
    for (const auto& [key, value] : Catalog().items()) {
        for (std::size_t column = 0; column < kClientLanguageCodes.size(); ++column) {
            const std::string text = value[column];
            const std::string where = std::string(kClientLanguageCodes[column]) + " of \"" + key + "\": \"" + text + "\"";
            // Conversions are compared in order because printf arguments are taken by position;
            // placeholders below may move.
            EXPECT_EQ(Conversions(text), Conversions(key)) << where;
            EXPECT_EQ(Placeholders(text), Placeholders(key)) << where;
            EXPECT_EQ(LeadingSpaces(text), LeadingSpaces(key)) << where;
            EXPECT_EQ(TrailingSpaces(text), TrailingSpaces(key)) << where;
        }
    }
}

TEST(CatalogData, FrenchColumnRepeatsTheKeyUnlessTheKeyIsEnglishOrUnaccented) {
    for (const auto& [key, value] : Catalog().items()) {
        const std::string english = value[0];
        const std::string french = value[kFrench];
        if (french == key) continue;
        const bool englishKey = english == key;
        // A key "Reglages" with the French "Réglages" passes here. WithoutAccents strips all the
        // listed accents, so a key that keeps only some of them does not match.
        const bool accentedKey = WithoutAccents(french) == key;
        EXPECT_TRUE(englishKey || accentedKey) << "\"" << key << "\" has the French text \"" << french << "\"";
    }
}

// "Ziel" alone is the noun: a German card that opens with "Ziel auf den Boden."
// reads as "goal on the ground" where it asks the player to aim there.
TEST(CatalogData, GermanAimingSentencesUseTheVerb) {
    // Matches only at the start of the text or after punctuation and a space, so "ein Ziel auf"
    // inside a sentence is accepted.
    static const std::regex noun(R"((^|[.!?:] )Ziel auf )");
    constexpr std::size_t kGerman = 3;
    // If the languages are reordered this fails, rather than letting the test read another column
    // as German.
    ASSERT_EQ(kClientLanguageCodes[kGerman], "de");
    int aiming = 0;
    for (const auto& [key, value] : Catalog().items()) {
        const std::string german = value[kGerman];
        EXPECT_FALSE(std::regex_search(german, noun)) << "\"" << key << "\": \"" << german << "\"";
        if (german.find("Ziele ") != std::string::npos) ++aiming;
    }
    EXPECT_GE(aiming, 4);  // the tutorial's cards that ask to aim
}

TEST(CatalogData, TranslationsEqualTheFrenchOnlyWhereReviewed) {
    const ordered_json shared = ReadJson("tests/i18n/shared_with_french.json");
    for (const auto& [key, value] : Catalog().items()) {
        const std::string french = value[kFrench];
        std::set<std::string> allowed;
        // A key missing from the list leaves the set empty, so no other column may equal its
        // French.
        if (shared.contains(key)) allowed = shared[key].get<std::set<std::string>>();
        for (std::size_t column = 0; column < kClientLanguageCodes.size(); ++column) {
            if (column == kFrench) continue;
            const std::string language(kClientLanguageCodes[column]);
            const bool same = value[column].get<std::string>() == french;
            if (same) {
                EXPECT_TRUE(allowed.contains(language)) << language << " copies the French of \"" << key << "\"";
            }
            // The list is held to both directions: once a listed translation stops matching the
            // French, its language must leave the list.
            if (!same && allowed.contains(language)) {
                ADD_FAILURE() << "the reviewed list says " << language << " shares the French of \"" << key << "\"";
            }
        }
    }
    // The loop above visits catalog keys only, so a listed key that left the catalog is caught
    // here.
    for (const auto& [key, languages] : shared.items()) EXPECT_TRUE(Catalog().contains(key)) << key;
}

TEST(CatalogData, BuiltInPiecesAreTheReviewedDocument) {
    const auto pieces = i18n::NativeMessageData();
    // The three extra pieces are the opening brace, a two-byte closing piece and an empty last
    // one. Two entries would make five pieces.
    ASSERT_EQ(pieces.size(), Catalog().size() + 3);
    EXPECT_EQ(std::string(pieces.front().text, pieces.front().size), "{\n");
    EXPECT_EQ(pieces[pieces.size() - 2].size, 2u);
    EXPECT_EQ(pieces.back().size, 0u);
    // Visits the entries alone: with five pieces, indexes 1 and 2.
    for (std::size_t index = 1; index + 2 < pieces.size(); ++index) {
        const std::string entry(pieces[index].text, pieces[index].size);
        EXPECT_EQ(entry.rfind("  \"", 0), 0u) << entry;
        EXPECT_EQ(entry.back(), '\n');
        // The first newline must also be the last character, so an entry cannot span two lines.
        EXPECT_EQ(entry.find('\n'), entry.size() - 1) << "one entry per piece: " << entry;
    }
    // Both sides are compared as parsed JSON, so spacing between tokens does not matter here.
    EXPECT_EQ(ordered_json::parse(i18n::detail::JoinCatalogPieces(pieces)), Catalog());
}

TEST(CatalogData, InstalledTableAnswersEveryEntryInEveryLanguage) {
    i18n::InstallCatalog();
    // Translate is checked through this hook, which stays installed after the test.
    i18n::detail::resolver = &i18n::detail::Resolve;
    for (std::size_t column = 0; column < kClientLanguageCodes.size(); ++column) {
        i18n::SetLanguage(kClientLanguageCodes[column]);
        for (const auto& [key, value] : Catalog().items()) {
            EXPECT_EQ(std::string(i18n::Translate(key.c_str())), value[column].get<std::string>()) << key;
        }
    }
    // The language outlives the test, so it is set back to English for those that run later.
    i18n::SetLanguage("en");
}

}  // namespace
