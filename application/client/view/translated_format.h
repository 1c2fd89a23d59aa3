#pragma once

// Translated texts used as printf formats.

namespace application::client {

// The translation of `key` when its conversions are those of `key`, in the
// same order; otherwise `key` itself, so a faulty translation can never make
// a format read arguments it was not given.
const char* TranslatedFormat(const char* key);

}  // namespace application::client
