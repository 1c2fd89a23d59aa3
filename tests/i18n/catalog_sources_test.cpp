// Every text the client hands to Translate must be a catalog key, or it shows
// untranslated. The scan reads the sources for literals passed to Translate
// itself and to the helpers known to translate their message argument.

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/client/i18n/translate.h"
#include "application/colorway.h"
#include "tests/build_paths.h"

namespace {

namespace fs = std::filesystem;
namespace i18n = application::client::i18n;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> CatalogKeys() {
    const nlohmann::ordered_json catalog =
        nlohmann::ordered_json::parse(ReadFile(fs::path(ZM_SOURCE_DIR) / "application/client/i18n/catalog.json"));
    std::set<std::string> keys;
    for (const auto& [key, value] : catalog.items()) keys.insert(key);
    return keys;
}

// The value of one or more adjacent C++ string literals, escapes resolved.
std::string LiteralValue(const std::string& literals) {
    static const std::regex piece(R"lit("((?:[^"\\]|\\.)*)")lit");
    std::string value;
    for (auto match = std::sregex_iterator(literals.begin(), literals.end(), piece); match != std::sregex_iterator();
         ++match) {
        const std::string body = (*match)[1];
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (body[i] != '\\' || i + 1 == body.size()) {
                value += body[i];
                continue;
            }
            const char escaped = body[++i];
            value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        }
    }
    return value;
}

struct FoundText {
    std::string file;
    std::string text;
};

// Literal arguments of Translate(...), and of Fail(error, ...) in files whose
// Fail helper translates its message (the tutorial checks and store do).
std::vector<FoundText> TranslatedLiterals() {
    static const std::regex translateCall(R"lit(\bTranslate\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\))lit");
    static const std::regex failCall(R"lit(\bFail\(\s*error\s*,\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\))lit");
    static const std::regex translatingFail(R"(bool Fail\([^)]*\)\s*\{[^}]*Translate\()");
    std::vector<FoundText> found;
    for (const char* folder : {"application", "infra", "client"}) {
        const fs::path root = fs::path(ZM_SOURCE_DIR) / folder;
        if (!fs::exists(root)) continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
            const std::string source = ReadFile(entry.path());
            std::vector<const std::regex*> calls{&translateCall};
            if (std::regex_search(source, translatingFail)) calls.push_back(&failCall);
            for (const std::regex* call : calls) {
                for (auto match = std::sregex_iterator(source.begin(), source.end(), *call);
                     match != std::sregex_iterator(); ++match) {
                    found.push_back({fs::relative(entry.path(), ZM_SOURCE_DIR).string(), LiteralValue((*match)[1])});
                }
            }
        }
    }
    return found;
}

TEST(CatalogSources, ReadsAdjacentLiteralsAndEscapes) {
    EXPECT_EQ(LiteralValue(R"("Connexion " "à ")"), "Connexion à ");
    EXPECT_EQ(LiteralValue(R"("dit \"oui\"\n")"), "dit \"oui\"\n");
}

TEST(CatalogSources, EveryLiteralPassedToTranslateIsAKey) {
    const std::set<std::string> keys = CatalogKeys();
    const std::vector<FoundText> found = TranslatedLiterals();
    // The tutorial checks alone pass a dozen messages; finding none means the scan broke.
    EXPECT_GE(found.size(), 10u);
    for (const FoundText& literal : found) {
        EXPECT_TRUE(keys.contains(literal.text)) << literal.file << ": \"" << literal.text << "\" is not a catalog key";
    }
}

TEST(CatalogSources, EveryColorwayNameIsAKey) {
    const std::set<std::string> keys = CatalogKeys();
    for (unsigned colorway = 0; colorway < application::kColorwayCount; ++colorway) {
        // The name as written, whatever hook another test left installed.
        const auto saved = i18n::detail::resolver;
        i18n::detail::resolver = nullptr;
        const std::string name = application::ColorwayName(static_cast<application::Colorway>(colorway));
        i18n::detail::resolver = saved;
        EXPECT_TRUE(keys.contains(name)) << "colorway " << colorway << " \"" << name << "\"";
    }
}

}  // namespace
