#include "infra/maps/svg_scan.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace infra::svg {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

void Scanner::SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
}

void Scanner::SkipSeparator() {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        SkipSpace();
    }
}

bool Scanner::AtEnd() {
    SkipSpace();
    return pos_ >= text_.size();
}

char Scanner::Peek() {
    SkipSpace();
    return pos_ < text_.size() ? text_[pos_] : '\0';
}

bool Scanner::StartsNumber() {
    const char c = Peek();
    if (IsDigit(c)) return true;
    if (c != '+' && c != '-' && c != '.') return false;
    size_t i = pos_ + 1;
    if (c != '.' && i < text_.size() && text_[i] == '.') ++i;
    return i < text_.size() && IsDigit(text_[i]);
}

double Scanner::Number() {
    SkipSpace();
    const size_t start = pos_;
    size_t i = pos_;
    if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text_.size() && IsDigit(text_[i])) ++i, ++digits;
    if (i < text_.size() && text_[i] == '.') {
        ++i;
        while (i < text_.size() && IsDigit(text_[i])) ++i, ++digits;
    }
    if (digits == 0) throw SvgError("nombre mal forme");
    // An exponent only when digits follow, so "2em" stays a number and a unit.
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
        size_t j = i + 1;
        if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
        if (j < text_.size() && IsDigit(text_[j])) {
            while (j < text_.size() && IsDigit(text_[j])) ++j;
            i = j;
        }
    }
    size_t from = start;
    if (text_[from] == '+') ++from;  // from_chars takes no plus sign
    double value = 0.0;
    const auto result = std::from_chars(text_.data() + from, text_.data() + i, value);
    if (result.ec != std::errc() || result.ptr != text_.data() + i || !std::isfinite(value)) {
        throw SvgError("nombre mal forme");
    }
    pos_ = i;
    return value;
}

bool Scanner::Flag() {
    SkipSpace();
    if (pos_ < text_.size() && (text_[pos_] == '0' || text_[pos_] == '1')) return text_[pos_++] == '1';
    throw SvgError("drapeau d'arc mal forme");
}

void Scanner::Expect(char c) {
    if (Peek() != c) throw SvgError("syntaxe invalide");
    ++pos_;
}

std::string_view Scanner::Word() {
    const size_t start = pos_;
    while (pos_ < text_.size() && (IsLetter(text_[pos_]) || text_[pos_] == '%')) ++pos_;
    return text_.substr(start, pos_ - start);
}

double ParseLength(std::string_view text, double percentOf) {
    Scanner scan(text);
    const double value = scan.Number();
    const std::string_view unit = scan.Word();
    if (!scan.AtEnd()) throw SvgError("longueur mal formee");
    double scale = 0.0;
    if (unit.empty() || unit == "px") scale = 1.0;
    else if (unit == "pt") scale = 96.0 / 72.0;
    else if (unit == "pc") scale = 96.0 / 6.0;
    else if (unit == "mm") scale = 96.0 / 25.4;
    else if (unit == "cm") scale = 96.0 / 2.54;
    else if (unit == "in") scale = 96.0;
    else if (unit == "%") scale = percentOf / 100.0;
    else throw SvgError("unite de longueur inconnue");
    const double length = value * scale;
    if (!std::isfinite(length)) throw SvgError("longueur mal formee");
    return length;
}

double ParseUnitInterval(std::string_view text) {
    Scanner scan(text);
    double value = scan.Number();
    const std::string_view unit = scan.Word();
    if (!scan.AtEnd() || !(unit.empty() || unit == "%")) throw SvgError("opacite mal formee");
    if (unit == "%") value /= 100.0;
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

}  // namespace infra::svg
