// Every text the client hands to Translate must be a catalog key, or it shows
// untranslated. The scan reads the sources for literals passed to Translate
// itself and to the helpers known to translate their message argument.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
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

// Read once for the suite: the catalog does not change while it runs.
const std::set<std::string>& CatalogKeys() {
    static const std::set<std::string> keys = [] {
        const nlohmann::ordered_json catalog = nlohmann::ordered_json::parse(
            ReadFile(fs::path(ZM_SOURCE_DIR) / "application/client/i18n/catalog.json"));
        std::set<std::string> read;
        for (const auto& [key, value] : catalog.items()) read.insert(key);
        return read;
    }();
    return keys;
}

// Appends the UTF-8 bytes of one code point.
void AppendUtf8(std::string& out, unsigned long point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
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
            if (escaped == 'u' && i + 4 < body.size()) {
                AppendUtf8(value, std::stoul(body.substr(i + 1, 4), nullptr, 16));
                i += 4;
                continue;
            }
            if (escaped == 'x') {
                std::size_t digits = 0;
                while (i + 1 + digits < body.size() && std::isxdigit((unsigned char)body[i + 1 + digits])) ++digits;
                value += static_cast<char>(std::stoul(body.substr(i + 1, digits), nullptr, 16));
                i += digits;
                continue;
            }
            value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        }
    }
    return value;
}

// One or more adjacent literals, as a regex group.
const std::string kLiterals = R"lit(((?:"(?:[^"\\]|\\.)*"\s*)+))lit";

// The compiled form of `pattern`: the same few call patterns serve hundreds
// of files, and compiling one costs more than searching a file with it.
const std::regex& Compiled(const std::string& pattern) {
    static std::map<std::string, std::regex> compiled;
    auto it = compiled.find(pattern);
    if (it == compiled.end()) it = compiled.emplace(pattern, std::regex(pattern)).first;
    return it->second;
}

// Calls `found` with each match of `pattern` in `source` and the offset where
// it starts, left to right and without overlap, as std::sregex_iterator finds
// them. Every match of `pattern` begins with one of `starts`, so the regex is
// tried only where one occurs: searched from every character of a source, the
// regex engine took nearly all of the scan's time.
template <typename Found>
void ForEachMatch(const std::string& source, std::initializer_list<std::string_view> starts,
                  const std::regex& pattern, Found found) {
    const auto next = [&](std::size_t from) {
        std::size_t first = std::string::npos;
        for (std::string_view start : starts) first = std::min(first, source.find(start, from));
        return first;
    };
    for (std::size_t at = next(0); at != std::string::npos;) {
        // The character before the start decides a leading \b, as in a search of the whole text.
        const auto flags = std::regex_constants::match_continuous |
                           (at > 0 ? std::regex_constants::match_prev_avail : std::regex_constants::match_default);
        std::smatch match;
        if (std::regex_search(source.begin() + static_cast<std::ptrdiff_t>(at), source.end(), match, pattern, flags)) {
            found(match, at);
            at = next(at + std::max<std::size_t>(match.length(0), 1));
        } else {
            at = next(at + 1);
        }
    }
}

// Whether `pattern`, whose every match begins with `start`, matches somewhere in `source`.
bool Contains(const std::string& source, std::string_view start, const std::regex& pattern) {
    bool any = false;
    ForEachMatch(source, {start}, pattern, [&](const std::smatch&, std::size_t) { any = true; });
    return any;
}

// Names of the functions in `source` that hand their one text argument to the
// catalog: Translate itself, the format lookups, and local one-line wrappers
// whose body calls Translate, the resolver hook or another such wrapper.
std::set<std::string> TranslatingNames(const std::string& source) {
    static const std::regex wrapper(R"((?:const char\*|std::string)\s+(\w+)\(const char\*\s*\w*\)\s*\{([^{}]*)\})");
    std::set<std::string> names{"Translate", "TranslatedFormat", "FormatTranslatedString"};
    std::vector<std::pair<std::string, std::string>> wrappers;
    ForEachMatch(source, {"const char*", "std::string"}, wrapper,
                 [&](const std::smatch& match, std::size_t) { wrappers.emplace_back(match[1], match[2]); });
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [name, body] : wrappers) {
            if (names.contains(name)) continue;
            bool translating = body.find("resolver") != std::string::npos;
            for (const std::string& known : names) {
                translating = translating || (body.find(known + "(") != std::string::npos &&
                                              std::regex_search(body, Compiled("\\b" + known + "\\(")));
            }
            if (translating) grew = names.insert(name).second;
        }
    }
    return names;
}

// Every text `source` hands to the catalog as a literal: the argument of a
// translating call, either branch of a conditional argument, the literals of a
// constant or a constant table named inside a translating call, and the message of
// Fail(error, ...) where that helper translates (the tutorial checks and store).
std::vector<std::string> LiteralsTranslatedIn(const std::string& source) {
    // Most files never reach the catalog; the regexes below are slow.
    if (source.find("Translate") == std::string::npos && source.find("resolver") == std::string::npos) return {};
    static const std::regex translatingFail(R"(bool Fail\([^)]*\)\s*\{[^}]*Translate\()");
    static const std::regex literalGroup(kLiterals);
    std::vector<std::string> found;
    const auto collect = [&](std::string_view start, const std::regex& call) {
        ForEachMatch(source, {start}, call, [&](const std::smatch& match, std::size_t) {
            for (std::size_t group = 1; group < match.size(); ++group) {
                if (match[group].matched) found.push_back(LiteralValue(match[group]));
            }
        });
    };
    std::set<std::string> tables;
    for (const std::string& name : TranslatingNames(source)) {
        const std::string call = name + "(";
        if (source.find(call) == std::string::npos) continue;
        const std::string open = "\\b" + name + "\\(\\s*";
        collect(call, Compiled(open + kLiterals + "\\)"));
        collect(call, Compiled(open + "[^()\"?;]+\\?\\s*" + kLiterals + ":\\s*" + kLiterals + "\\)"));
        ForEachMatch(source, {call}, Compiled(open + "(k\\w+)\\s*[\\[)]"),
                     [&](const std::smatch& match, std::size_t) { tables.insert(match[1]); });
    }
    if (source.find("FormatTranslated(") != std::string::npos) {
        collect("FormatTranslated(", Compiled(R"(\bFormatTranslated\([^,;]*,[^,;]*,\s*)" + kLiterals));
    }
    if (Contains(source, "bool Fail(", translatingFail)) {
        collect("Fail(", Compiled(R"(\bFail\(\s*error\s*,\s*)" + kLiterals + "\\)"));
    }
    for (const std::string& table : tables) {
        // The first definition of the table, as a search of the whole text finds it.
        std::size_t begin = std::string::npos;
        bool braced = false;
        ForEachMatch(source, {table}, Compiled("\\b" + table + "\\s*(?:\\[[^\\]]*\\])?\\s*=\\s*(\\{?)"),
                     [&](const std::smatch& definition, std::size_t at) {
                         if (begin != std::string::npos) return;
                         begin = at + static_cast<std::size_t>(definition.length(0));
                         braced = definition[1].length() > 0;
                     });
        if (begin == std::string::npos) continue;
        const char* end = braced ? "};" : ";";
        const std::string body = source.substr(begin, source.find(end, begin) - begin);
        for (auto match = std::sregex_iterator(body.begin(), body.end(), literalGroup); match != std::sregex_iterator();
             ++match) {
            found.push_back(LiteralValue((*match)[1]));
        }
    }
    return found;
}

struct FoundText {
    std::string file;
    std::string text;
};

std::vector<FoundText> TranslatedLiterals() {
    std::vector<FoundText> found;
    for (const char* folder : {"application", "infra", "client"}) {
        const fs::path root = fs::path(ZM_SOURCE_DIR) / folder;
        if (!fs::exists(root)) continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
            for (std::string& text : LiteralsTranslatedIn(ReadFile(entry.path()))) {
                found.push_back({fs::relative(entry.path(), ZM_SOURCE_DIR).string(), std::move(text)});
            }
        }
    }
    return found;
}

TEST(CatalogSources, ReadsAdjacentLiteralsAndEscapes) {
    EXPECT_EQ(LiteralValue(R"("Connexion " "à ")"), "Connexion à ");
    EXPECT_EQ(LiteralValue(R"("dit \"oui\"\n")"), "dit \"oui\"\n");
    EXPECT_EQ(LiteralValue(R"("Jusqu\u2019à ")"), "Jusqu’à ");
    EXPECT_EQ(LiteralValue(R"("%d\xE2\x80\x93%d")"), "%d–%d");
}

// The paths long texts take: a local wrapper over the resolver hook, a wrapper
// over that wrapper, a conditional argument and a table of sentences.
TEST(CatalogSources, FindsTextsHandedToWrappersAndTables) {
    const std::string source = R"src(
const char* Hook(const char* text) { const auto r = i18n::detail::resolver; return r ? r(text) : text; }
const char* Tr(const char* text) { const char* shown = Hook(text); return shown ? shown : ""; }
const char* Plain(const char* text) { return text; }
constexpr char kNotice[] = "Un avis " "constant.";
constexpr const char* kSentences[2] = {
    ("Une longue phrase "
     "sur deux lignes."),
    "Une autre.",
};
void Draw(bool one) {
    Paragraph(Tr("Aide " "de la page"));
    Label(Tr(one ? " joueur." : " joueurs."));
    Paragraph(Tr(kSentences[index]));
    Label(Plain("Pas une clé"));
    Label(i18n::Translate("Direct"));
    Label(Tr(kNotice));
}
)src";
    const std::vector<std::string> found = LiteralsTranslatedIn(source);
    const std::multiset<std::string> texts(found.begin(), found.end());
    EXPECT_EQ(texts, (std::multiset<std::string>{"Aide de la page", " joueur.", " joueurs.",
                                                 "Une longue phrase sur deux lignes.", "Une autre.", "Direct",
                                                 "Un avis constant."}));
}

TEST(CatalogSources, EveryLiteralPassedToTranslateIsAKey) {
    const std::set<std::string>& keys = CatalogKeys();
    const std::vector<FoundText> found = TranslatedLiterals();
    // The tutorial checks alone pass a dozen messages; finding none means the scan broke.
    EXPECT_GE(found.size(), 10u);
    for (const FoundText& literal : found) {
        EXPECT_TRUE(keys.contains(literal.text)) << literal.file << ": \"" << literal.text << "\" is not a catalog key";
    }
}

TEST(CatalogSources, EveryColorwayNameIsAKey) {
    const std::set<std::string>& keys = CatalogKeys();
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
