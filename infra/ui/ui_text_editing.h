#pragma once
// The UTF-8 text model under the menus' edited texts: strict decoding, caret
// positions snapped to code point starts, the next caret position, character
// categories for word moves and the encoding of typed characters. Positions
// are byte offsets.
#include <cstddef>
#include <string>
#include <string_view>

namespace infra::ui {

enum class TextCategory { Blank = 0, Word = 1, Punctuation = 2 };

// The end of the code point holding position (an invalid byte counts as
// one), capped at the size.
size_t TextEditNext(const std::string& text, size_t position);
// 1 to 4 bytes; empty for surrogates, negative values and values above U+10FFFF.
std::string TextEditUtf8(int codepoint);

namespace detail {

// The code point at position and its length; -1 and length 1 for anything
// that is not strict UTF-8 (and at the end).
int Decode(std::string_view text, size_t position, size_t& length);
// The start of the code point holding position; the size past the end.
size_t Boundary(const std::string& text, size_t position);
TextCategory Category(const std::string& text, size_t position);

}  // namespace detail

}  // namespace infra::ui
