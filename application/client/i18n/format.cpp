/*
 * Checks a translation against its key as printf formats before vsnprintf may use it. FormatsMatch
 * walks both texts in step, drawing one conversion at a time from each through NextConversion and
 * ReadConversion, and TranslatedFormat turns the result into a choice between translation and key.
 * Both formatting functions take their format from that choice, so their arguments need only fit
 * the key. WithDecimalSeparator stands apart and depends on the selected language alone.
 */
#include "application/client/i18n/format.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "application/client/i18n/translate.h"
#include "application/i18n.h"

namespace application::client::i18n {

namespace {

// One conversion's argument signature: '*' width, '*' precision, length
// modifier and conversion letter. "%%" takes no argument and is left out.
struct Conversion {
    bool starWidth = false;
    bool starPrecision = false;
    // Holds at most two letters, as in "ll" or "hh". Unused bytes stay zero, which lets
    // SameConversion compare the whole array with memcmp.
    char length[3] = {0, 0, 0};
    char letter = 0;
};

bool SameConversion(const Conversion& a, const Conversion& b) {
    return a.starWidth == b.starWidth && a.starPrecision == b.starPrecision && a.letter == b.letter &&
           std::memcmp(a.length, b.length, sizeof a.length) == 0;
}

// Reads the conversion after the '%' at text[i] and advances i past it. False
// for anything snprintf would not take as one ordinary conversion.
bool ReadConversion(const char* text, std::size_t& i, Conversion& out) {
    ++i;  // the '%'
    while (text[i] != '\0' && std::strchr("-+ #0'", text[i]) != nullptr) ++i;
    if (text[i] == '*') {
        out.starWidth = true;
        ++i;
    }
    while (text[i] >= '0' && text[i] <= '9') ++i;
    // In "%1$s" the digit loop above has taken the 1 as a width, and only the '$' shows that it
    // was an argument number.
    if (text[i] == '$') return false;  // positional
    if (text[i] == '.') {
        ++i;
        if (text[i] == '*') {
            out.starPrecision = true;
            ++i;
        }
        while (text[i] >= '0' && text[i] <= '9') ++i;
    }
    int n = 0;
    while (n < 2 && text[i] != '\0' && std::strchr("hlLqjzt", text[i]) != nullptr) out.length[n++] = text[i++];
    // strchr also finds the terminating zero of its list, so the end of the text needs its own
    // test. 'n' is absent from the list, which is what rejects "%n".
    if (text[i] == '\0' || std::strchr("diouxXeEfFgGaAcsp", text[i]) == nullptr) return false;
    out.letter = text[i++];
    return true;
}

// The next conversion that takes an argument, or one with letter 0 at the end
// of the text. False on a malformed conversion.
bool NextConversion(const char* text, std::size_t& i, Conversion& out) {
    out = Conversion{};
    for (;;) {
        while (text[i] != '\0' && text[i] != '%') ++i;
        if (text[i] == '\0') return true;
        if (text[i + 1] == '%') {
            i += 2;
            continue;
        }
        return ReadConversion(text, i, out);
    }
}

}  // namespace

bool FormatsMatch(const char* key, const char* translation) {
    if (key == nullptr || translation == nullptr) return false;
    std::size_t i = 0, j = 0;
    for (;;) {
        Conversion a, b;
        if (!NextConversion(key, i, a) || !NextConversion(translation, j, b)) return false;
        // A text that runs out first yields letter 0 against a real letter: "%d/%d" and "%d" agree
        // in the first round and differ in the second.
        if (!SameConversion(a, b)) return false;
        if (a.letter == 0) return true;
    }
}

const char* TranslatedFormat(const char* key) {
    const char* translation = Translate(key);
    // The same pointer back means there is nothing to compare.
    if (translation == key) return key;
    return FormatsMatch(key, translation) ? translation : key;
}

int FormatTranslated(char* buffer, std::size_t size, const char* key, ...) {
    va_list args;
    va_start(args, key);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int written = std::vsnprintf(buffer, size, TranslatedFormat(key), args);
#pragma GCC diagnostic pop
    va_end(args);
    return written;
}

std::string FormatTranslatedString(const char* key, ...) {
    const char* format = TranslatedFormat(key);
    va_list args;
    va_start(args, key);
    // vsnprintf uses up the list it is given, so the measuring pass runs on a copy and args stays
    // fresh for the writing pass.
    va_list copy;
    va_copy(copy, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    // An empty result and a formatting error (negative length) both return an empty string.
    if (length > 0) {
        out.resize(static_cast<std::size_t>(length));
        // The extra byte is the terminator, which lands on the zero the string already keeps after
        // its last character.
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
#pragma GCC diagnostic pop
    va_end(args);
    return out;
}

std::string WithDecimalSeparator(std::string number) {
    // Replaces each point in the text, not just the first: "1.50 / 3.00" becomes "1,50 / 3,00".
    if (CurrentLanguage() != "en") std::replace(number.begin(), number.end(), '.', ',');
    return number;
}

}  // namespace application::client::i18n
