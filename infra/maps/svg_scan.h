#pragma once

// The small lexical layer under the SVG reader: numbers, lengths and the
// error that every part of the reader throws and the reader turns into a
// message at its boundary.

#include <stdexcept>
#include <string>
#include <string_view>

namespace infra::svg {

// Thrown inside the reader only, with a French text for the user.
struct SvgError : std::runtime_error {
    explicit SvgError(const std::string& what) : std::runtime_error(what) {}
};

// Reads numbers, flags and separators from attribute text. Numbers follow the
// SVG grammar exactly (no "inf", "nan", hex or locale forms), and a value that
// does not fit a finite double is malformed.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    void SkipSpace();
    // White space, then at most one comma, then white space.
    void SkipSeparator();
    bool AtEnd();
    // Peeks past white space.
    char Peek();
    void Advance() { ++pos_; }
    bool StartsNumber();
    // Throws on anything but a number at the current position (after white space).
    double Number();
    // An arc flag: a lone "0" or "1", which may be followed directly by a number.
    bool Flag();
    // Consumes `c` after white space, or throws.
    void Expect(char c);
    // The letters at the current position (for units and keywords).
    std::string_view Word();
    std::string_view Rest() const { return text_.substr(pos_); }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

bool IsSpace(char c);
std::string_view Trim(std::string_view text);

// A length in user units (px): a number with one of px, pt, pc, mm, cm, in, or
// % of `percentOf`; 96 pixels an inch. Throws on anything else.
double ParseLength(std::string_view text, double percentOf);
// A plain number or a percentage, clamped to 0..1 (opacities).
double ParseUnitInterval(std::string_view text);

}  // namespace infra::svg
