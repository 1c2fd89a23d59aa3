/*
 * Finds code point starts, ends and categories in UTF-8 text that may hold invalid bytes, and
 * encodes single code points. It keeps no state: each call works from the string and byte offset
 * it is given. Boundary and TextEditNext share SequenceStart, which steps back from a continuation
 * byte and asks Decode whether a valid sequence really covers it.
 */
#include "infra/ui/ui_text_editing.h"

#include <algorithm>
#include <cstdint>

#include "application/utf8.h"

namespace infra::ui {

namespace {

bool Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The start of a valid sequence covering position, or position itself.
size_t SequenceStart(const std::string& text, size_t position) {
    // Indexes the text directly, so callers first rule out positions at or past the size.
    if (!Continuation((unsigned char)text[position])) return position;
    size_t lead = position;
    while (lead > 0 && Continuation((unsigned char)text[lead])) lead--;
    size_t length = 1;
    // A lead byte that decodes but ends before position does not own that byte: in 41 80, position
    // 1 stays 1.
    if (detail::Decode(text, lead, length) >= 0 && lead + length > position) return lead;
    return position;
}

}  // namespace

namespace detail {

int Decode(std::string_view text, size_t position, size_t& length) {
    length = 1;
    if (position >= text.size()) return -1;
    int found = -1;
    application::ForEachCodePoint(text.substr(position, 4), [&](uint32_t c) {
        found = (int)c;
        return false;  // the first code point is all that is asked
    });
    if (found < 0) return -1;
    // Strict UTF-8 has one length per value.
    length = found < 0x80 ? 1 : found < 0x800 ? 2 : found < 0x10000 ? 3 : 4;
    return found;
}

size_t Boundary(const std::string& text, size_t position) {
    if (position >= text.size()) return text.size();
    return SequenceStart(text, position);
}

TextCategory Category(const std::string& text, size_t position) {
    size_t length = 1;
    const int c = Decode(text, position, length);
    if (c < 0) return TextCategory::Blank;
    if (c < 0x80) {
        // Control characters and the space lie below 33.
        if (c < 33) return TextCategory::Blank;
        const bool word = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        return word ? TextCategory::Word : TextCategory::Punctuation;
    }
    if (c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x3000) {
        return TextCategory::Blank;
    }
    if ((c >= 0x200C && c <= 0x2027) || (c >= 0x202A && c <= 0x206F) || (c >= 0x3001 && c <= 0x303F)) {
        return TextCategory::Punctuation;
    }
    return TextCategory::Word;
}

}  // namespace detail

size_t TextEditNext(const std::string& text, size_t position) {
    if (position >= text.size()) return text.size();
    const size_t start = SequenceStart(text, position);
    size_t length = 1;
    detail::Decode(text, start, length);
    // For the three bytes E2 82 AC at offset 0, positions 0, 1 and 2 all give 3.
    return std::min(std::max(start + length, position + 1), text.size());
}

std::string TextEditUtf8(int c) {
    std::string out;
    // Checked before the cast, which would turn a negative value into a large unsigned one.
    if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return out;
    application::AppendUtf8(out, (uint32_t)c);
    return out;
}

}  // namespace infra::ui
