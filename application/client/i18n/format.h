#pragma once

// Translations used as printf formats. A translation is only trusted as a
// format when it consumes the same arguments as its French key; otherwise the
// key itself is used, so a faulty catalog line shows French instead of making
// snprintf read arguments that were never passed.

#include <cstddef>
#include <string>

namespace application::client::i18n {

// True when both formats take the same arguments in the same order: the same
// conversion letters and length modifiers, the same '*' widths and
// precisions. Flags, widths and precisions may differ ("%.0s" drops a plural
// suffix). Positional arguments and "%n" never match.
bool FormatsMatch(const char* key, const char* translation);

// The translation of `key` when it matches the key as a format, else `key`.
const char* TranslatedFormat(const char* key);

// snprintf through TranslatedFormat; the arguments are checked against the key
// at compile time. Returns what snprintf returns.
int FormatTranslated(char* buffer, std::size_t size, const char* key, ...) __attribute__((format(printf, 3, 4)));

// The same into a string.
std::string FormatTranslatedString(const char* key, ...) __attribute__((format(printf, 1, 2)));

// `number` (digits written with a decimal point, as snprintf writes them in
// the classic locale) with the selected language's decimal separator: a point
// in English, a comma in the other languages.
std::string WithDecimalSeparator(std::string number);

}  // namespace application::client::i18n
