#pragma once

// The translation table behind Translate, kept apart from translate.h so only
// the catalog's own code and its tests see the table's shape.

#include <array>
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace application::client::i18n {

// One piece of the catalog document built into the client; the pieces in
// order join into one JSON object of source text -> five translations.
struct NativeMessagePiece {
    std::size_t size = 0;
    const char* text = nullptr;
};

// Generated at build time from catalog.json.
std::span<const NativeMessagePiece> NativeMessageData();

using Translations = std::array<std::string, 5>;
// Ordered by byte-wise comparison, so lookups need no allocation.
using MessageTable = std::map<std::string, Translations, std::less<>>;

namespace detail {

// Joins the pieces into one document.
std::string JoinCatalogPieces(std::span<const NativeMessagePiece> pieces);

// Parses a catalog document into `table`; the first occurrence of a name wins.
// Throws the JSON library's error on a document that is not an object of
// arrays of at least five strings.
void ParseCatalogDocument(std::string_view document, MessageTable& table);

// The installed table's translation of `text` in the selected column, `text`
// itself when it has none, null for null.
const char* Resolve(const char* text);

// The column selected by SetLanguage.
std::size_t CurrentLanguageIndex();

// How many times the built-in document was parsed in this process.
int CatalogBuildCount();

}  // namespace detail

}  // namespace application::client::i18n
