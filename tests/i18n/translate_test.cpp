/*
 * Checks the message catalog from JSON text to displayed string. Parsing tests feed small
 * documents into a local table, while lookup tests install the real catalog, pick a language and
 * compare what Translate returns. The selected language, the installed table and the resolver
 * pointer are shared by the whole process, so tests that change the language put it back to "en".
 * Source strings serve as lookup keys, and some of them are French and some English.
 */
#include "application/client/i18n/translate.h"

#include <string>
#include <utility>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "application/client/i18n/catalog.h"
#include "application/client/i18n/format.h"

namespace {

namespace i18n = application::client::i18n;

class CatalogLookup : public ::testing::Test {
protected:
    // The resolver is a replaceable global, so it is pointed at the real lookup again for each
    // test, whatever an earlier test left there.
    void SetUp() override {
        i18n::InstallCatalog();
        i18n::detail::resolver = &i18n::detail::Resolve;
    }
    void TearDown() override { i18n::SetLanguage("en"); }
};

TEST(CatalogLanguage, SelectsAColumnOnlyForAnExactCode) {
    struct Case {
        std::string_view code;
        std::string_view selected;
    };
    const Case cases[] = {
        {"en", "en"}, {"fr", "fr"}, {"es", "es"}, {"de", "de"},   {"pt-br", "pt-br"}, {"EN", "en"},
        {"pt", "en"}, {"", "en"},   {"pt-BR", "en"}, {"de ", "en"}, {"fr-fr", "en"},
    };
    for (const Case& c : cases) {
        // Starting from "de" tells a fallback from a call that did nothing: after "pt" the
        // language must be "en", not the "de" set just before.
        i18n::SetLanguage("de");
        i18n::SetLanguage(c.code);
        EXPECT_EQ(i18n::CurrentLanguage(), c.selected) << "code \"" << c.code << "\"";
    }
    // Without the fixture there is no TearDown to restore the default, so it is done by hand.
    i18n::SetLanguage("en");
}

TEST_F(CatalogLookup, ShowsTheSelectedColumn) {
    struct Case {
        std::string_view language;
        const char* source;
        std::string_view shown;
    };
    const Case cases[] = {
        {"de", "Server is full.", "Der Server ist voll."},
        {"fr", "Server is full.", "Le serveur est plein."},
        {"en", "Server is full.", "Server is full."},
        {"EN", "Server is full.", "Server is full."},
        {"pt", "Server is full.", "Server is full."},
        {"pt-br", "Server is full.", "O servidor está cheio."},
        {"de", "Connexion depuis le site", "Anmeldung über die Website"},
        {"fr", "Connexion depuis le site", "Connexion depuis le site"},
        {"es", "Fenêtré", "En ventana"},
        {"en", "Connexion à ", "Connecting to "},
    };
    for (const Case& c : cases) {
        i18n::SetLanguage(c.language);
        // Wrapping the result in a string_view compares characters; two bare char pointers would
        // be compared by address.
        EXPECT_EQ(std::string_view(i18n::Translate(c.source)), c.shown) << c.language << " " << c.source;
    }
}

// Only French sets its quotation marks off with spaces; the other languages
// hold the quoted name tight.
TEST_F(CatalogLookup, TheKeyConflictNoticeQuotesTheNameAsEachLanguageDoes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"en", "Q is already used for “Move left”. Choose another key."},
        {"fr", "Q sert déjà à « Move left ». Choisis une autre touche."},
        {"es", "Q ya se usa para «Move left». Elige otra tecla."},
        {"de", "Q ist bereits mit »Move left« belegt. Wähle eine andere Taste."},
        {"pt-br", "Q já é usado para “Move left”. Escolha outra tecla."},
    };
    for (const auto& [language, shown] : cases) {
        i18n::SetLanguage(language);
        // The French pattern is the key. It is translated first and the arguments are filled in
        // afterwards, so each translation must keep both %s in the same order: key, then action.
        EXPECT_EQ(i18n::FormatTranslatedString("%s sert déjà à « %s ». Choisis une autre touche.", "Q", "Move left"),
                  shown)
            << language;
    }
}

TEST_F(CatalogLookup, MatchesWholeKeysByteForByte) {
    // Near misses of real keys: a straight apostrophe for a typographic one, a
    // missing or extra space or full stop, another case.
    const char* const misses[] = {
        "Aucun message pour l'instant.", "Server is full", "Server is full. ", "server is full.",
        "Connexion à",                   " Connexion à ",  "",                 "Ce texte n’est pas au catalogue.",
    };
    for (const std::string_view language : application::client::kClientLanguageCodes) {
        i18n::SetLanguage(language);
        // Here the pointers themselves are compared: a miss must hand back the caller's own
        // pointer, not an equal copy.
        for (const char* text : misses) EXPECT_EQ(i18n::Translate(text), text) << language << " \"" << text << "\"";
    }
    // Null also comes back unchanged, in whichever language the loop selected last.
    EXPECT_EQ(i18n::detail::resolver(nullptr), nullptr);
}

TEST_F(CatalogLookup, HandsOutTheTablesOwnTextWithoutCopying) {
    i18n::SetLanguage("de");
    // A copy of the key in other storage finds the same entry.
    const std::string source = "Server is full.";
    const char* first = i18n::Translate(source.c_str());
    // A differing pointer shows that the lookup hit, since a miss would return the argument
    // itself.
    EXPECT_NE(first, source.c_str());
    EXPECT_EQ(i18n::Translate("Server is full."), first);
    // Installing again must leave the table in place, or pointers handed out earlier would no
    // longer match.
    i18n::InstallCatalog();
    EXPECT_EQ(i18n::Translate("Server is full."), first);
}

TEST(CatalogInstall, BuildsOnceForConcurrentCallers) {
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) callers.emplace_back([] { i18n::InstallCatalog(); });
    for (std::thread& caller : callers) caller.join();
    // One more call after the joins covers the path where the catalog is already built. The
    // expected count of 1 also holds if earlier tests installed it.
    i18n::InstallCatalog();
    EXPECT_EQ(i18n::detail::CatalogBuildCount(), 1);
    EXPECT_EQ(i18n::detail::resolver, &i18n::detail::Resolve);
}

// The sixth element of "b" is ignored, and the second document's "a" does not overwrite the first.
TEST(CatalogDocument, ReadsFiveColumnsAndKeepsTheFirstEntry) {
    i18n::MessageTable table;
    i18n::detail::ParseCatalogDocument(R"({"b": ["B", "b", "c", "d", "e", "extra"], "a": ["1", "2", "3", "4", "5"]})",
                                       table);
    i18n::detail::ParseCatalogDocument(R"({"a": ["x", "x", "x", "x", "x"]})", table);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at("a"), (i18n::Translations{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(table.at("b"), (i18n::Translations{"B", "b", "c", "d", "e"}));
}

TEST(CatalogDocument, RefusesMalformedEntriesWithTheLibrarysError) {
    struct Case {
        const char* document;
        std::string_view error;
    };
    // Four strings fail at index 4, the missing fifth column. An empty root array is refused too,
    // so it cannot pass for an empty catalog. Trailing commas and comments are parse errors.
    const Case cases[] = {
        {R"({"a": "texte"})", "type must be array, but is string"},
        {R"({"a": {"en": "text"}})", "type must be array, but is object"},
        {R"({"a": ["1", "2", 3, "4", "5"]})", "type must be string, but is number"},
        {R"({"a": ["1", "2", "3", "4"]})", "array index 4 is out of range"},
        {R"(["1", "2", "3", "4", "5"])", "cannot use key() for non-object iterators"},
        {R"([])", "cannot use key() for non-object iterators"},
        {R"({"a": ["1", "2", "3", "4", "5"],})", "parse error"},
        {R"({"a": ["1", "2", "3", "4", "5"]} // note)", "parse error"},
    };
    for (const Case& c : cases) {
        // The cases reuse the key "a", so a fresh table keeps one document's entry from affecting
        // the next.
        i18n::MessageTable table;
        try {
            i18n::detail::ParseCatalogDocument(c.document, table);
            ADD_FAILURE() << "accepted " << c.document;
        } catch (const std::exception& failure) {
            // Only a fragment is searched for, because the library's message carries more text
            // around it.
            EXPECT_NE(std::string_view(failure.what()).find(c.error), std::string_view::npos)
                << c.document << " gave " << failure.what();
        }
    }
}

}  // namespace
