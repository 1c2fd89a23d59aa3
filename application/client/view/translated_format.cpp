#include "application/client/view/translated_format.h"

#include <cstring>
#include <string>

#include "application/i18n.h"

namespace application::client {
namespace {

// The conversions of a format (%d, %.2f, ...), each reduced to its flags,
// width, precision, length and kind; "%%" counts as one as well.
std::string Conversions(const char* format) {
    std::string found;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') continue;
        const char* start = p++;
        while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '*') return "*";  // widths from arguments are never accepted
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') ++p;
        }
        while (*p != '\0' && std::strchr("hlLqjzt", *p) != nullptr) ++p;
        if (*p == '\0' || std::strchr("diouxXeEfFgGaAcs%", *p) == nullptr) return "?";
        found.append(start, static_cast<size_t>(p - start + 1));
        found.push_back('\n');
    }
    return found;
}

}  // namespace

const char* TranslatedFormat(const char* key) {
    const char* shown = i18n::Translate(key);
    if (shown == key) return key;
    const std::string expected = Conversions(key);
    return Conversions(shown) == expected ? shown : key;
}

}  // namespace application::client
