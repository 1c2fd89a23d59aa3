/*
 * Sends a text through the installed resolver, falling back to the text itself when the resolver
 * returns null.
 */
#include "application/i18n.h"

namespace application::client::i18n {

namespace detail {
Resolver resolver = nullptr;
}  // namespace detail

const char* Translate(const char* key) {
    if (detail::resolver == nullptr) return key;
    const char* shown = detail::resolver(key);
    return shown != nullptr ? shown : key;
}

}  // namespace application::client::i18n
