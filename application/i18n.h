#pragma once

// The hook through which shared rules turn their texts into the user's
// language. The client installs its catalog here at start-up; the dedicated
// server never does, so its texts stay as written.

namespace application::client::i18n {

namespace detail {
using Resolver = const char* (*)(const char* source);
// Null until a catalog is installed. Returns the text to show, or the source
// text itself when it has no translation.
extern Resolver resolver;
}  // namespace detail

// The text to show for `key`: the hook's answer, or `key` itself (the same
// pointer) when no hook is installed.
const char* Translate(const char* key);

}  // namespace application::client::i18n
