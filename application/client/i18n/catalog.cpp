/*
 * Builds the translation table and connects it to the translator. InstallCatalog triggers one
 * build: the embedded pieces are joined into a JSON document, parsed into a table keyed by source
 * text, and Resolve is installed as the resolver. From then on Resolve looks texts up in that
 * shared table by the current language.
 */
#include "application/client/i18n/catalog.h"

#include <atomic>
#include <cstddef>

#include <nlohmann/json.hpp>

#include "application/client/i18n/translate.h"

namespace application::client::i18n {

namespace {

// Lives until exit: the resolver hands out pointers into its strings.
MessageTable messages;
std::atomic<int> buildCount = 0;

bool BuildCatalog() {
    // Counted before parsing, so a build that throws is counted too.
    buildCount.fetch_add(1);
    // Parsing fills a local table; if it throws, messages and the resolver stay as they were.
    MessageTable table;
    detail::ParseCatalogDocument(detail::JoinCatalogPieces(NativeMessageData()), table);
    messages = std::move(table);
    detail::resolver = &detail::Resolve;
    return true;
}

}  // namespace

namespace detail {

// Pieces are joined before parsing because they are appended by size as raw bytes, and one need
// not be valid JSON by itself.
std::string JoinCatalogPieces(std::span<const NativeMessagePiece> pieces) {
    std::size_t total = 0;
    for (const NativeMessagePiece& piece : pieces) total += piece.size;
    std::string document;
    document.reserve(total);
    for (const NativeMessagePiece& piece : pieces) document.append(piece.text, piece.size);
    return document;
}

void ParseCatalogDocument(std::string_view document, MessageTable& table) {
    const nlohmann::json root = nlohmann::json::parse(document.begin(), document.end());
    // An array or an empty text would otherwise install an empty table.
    if (!root.is_object()) {
        throw nlohmann::json::invalid_iterator::create(207, "cannot use key() for non-object iterators", &root);
    }
    for (auto member = root.begin(); member != root.end(); ++member) {
        const nlohmann::json& value = member.value();
        // at() and get<std::string>() throw the library's own type and index errors.
        if (!value.is_array()) {
            throw nlohmann::json::type_error::create(302, std::string("type must be array, but is ") + value.type_name(),
                                                     &value);
        }
        Translations translations;
        for (std::size_t column = 0; column < translations.size(); ++column) {
            // A row with too few columns throws, while extra columns are ignored.
            translations[column] = value.at(column).get<std::string>();
        }
        table.try_emplace(member.key(), std::move(translations));
    }
}

// Falls back to the caller's own pointer when there is no entry, so an untranslated text shows as
// its source.
const char* Resolve(const char* text) {
    if (text == nullptr) return nullptr;
    if (messages.empty()) return text;
    const auto found = messages.find(std::string_view(text));
    if (found == messages.end()) return text;
    // The pointer stays valid because the table is not changed once installed.
    return found->second[CurrentLanguageIndex()].c_str();
}

int CatalogBuildCount() { return buildCount.load(); }

}  // namespace detail

void InstallCatalog() {
    // A local static is initialized once, even with concurrent callers; if BuildCatalog throws,
    // the next call tries again.
    static const bool installed = BuildCatalog();
    (void)installed;
}

}  // namespace application::client::i18n
