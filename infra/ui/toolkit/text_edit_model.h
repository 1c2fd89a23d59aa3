#pragma once
// The selection of an edited UTF-8 text: caret and selection moves by
// character, word and to the ends, word selection, erasing, and insertion
// under a byte budget and a character filter. Both ends always land on code
// point boundaries; stale ends are snapped first. Knows nothing of keys.
#include <cstdint>
#include <string>
#include <string_view>

namespace infra::ui {

enum class TextEditMove : int32_t { Left = 0, Right = 1, WordLeft = 2, WordRight = 3, Home = 4, End = 5 };

// Text takes printable characters; Decimal digits and one decimal point.
enum class TextEditFilter : int32_t { Text = 0, Decimal = 1 };

struct TextEditSelection {
    uint64_t anchor = 0;  // the fixed end
    uint64_t caret = 0;   // the moving end

    uint64_t Begin() const;
    uint64_t End() const;
    std::string Selected(const std::string& text) const;
    void SelectAll(const std::string& text);
    void Clamp(const std::string& text);
    void Collapse(const std::string& text, uint64_t position, bool extend);
    void Move(const std::string& text, TextEditMove move, bool extend);
    // The whole run of one category around position.
    void SelectWord(const std::string& text, uint64_t position);
    // True when something was removed.
    bool Erase(std::string& text, bool backward, bool byWord);
    // True when the text changed; maxBytes counts UTF-8 bytes.
    bool Insert(std::string& text, std::string_view input, int maxBytes, TextEditFilter filter);
};

}  // namespace infra::ui
