/*
 * Decides from a request's head alone how its body is framed, whether its Host is acceptable and
 * which bytes of a file it wants. The framing and Host checks turn doubtful input into a refusal,
 * while a Range that cannot be read yields an empty list, as if none had been sent. ByteRanges
 * only parses, knowing no file size; FileRange then fits its result to the size. Nothing is kept
 * between calls.
 */
#include "services/http_rules.h"

#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>
#include <vector>

namespace services {

namespace http = boost::beast::http;

namespace {

// Strips spaces and tabs only; the result is a view into the caller's text, and is empty when
// nothing else was there.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Splits the value into host and port, then checks their characters. "[::1]:8080" gives "::1" and
// "8080"; a bare "::1" is cut at its first colon, leaving ":1" as a port that fails the digit
// test. An empty host or port passes, and the port's size is not checked.
bool HostValueIsSound(std::string_view value) {
  constexpr std::string_view kNameMarks = "-._~%!$&'()*+,;=";
  std::string_view host = value;
  std::string_view port;
  bool bracketed = false;
  if (!value.empty() && value.front() == '[') {
    const std::size_t close = value.find(']');
    if (close == std::string_view::npos) return false;
    host = value.substr(1, close - 1);
    const std::string_view rest = value.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return false;
    port = rest.empty() ? rest : rest.substr(1);
    bracketed = true;
  } else if (const std::size_t colon = value.find(':'); colon != std::string_view::npos) {
    host = value.substr(0, colon);
    port = value.substr(colon + 1);
  }
  for (const char c : host) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 || kNameMarks.find(c) != std::string_view::npos) continue;
    if (!(bracketed && c == ':')) return false;
  }
  return std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number of a range: digits only, none too long to hold.
bool RangeNumber(std::string_view text, ssize_t* value) {
  // The digit test is needed because from_chars takes a leading minus: "bytes=--5" would otherwise
  // give a last of -5, and negative values are kept for bounds left out.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  // Sizes are compared first, as std::equal would otherwise read past the end of a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

Framing FramingOf(const http::request_header<>& head, bool readAsChunked) {
  std::vector<std::string_view> codings;
  bool present = false;
  for (const auto& field : head) {
    if (field.name() != http::field::transfer_encoding) continue;
    present = true;
    std::string_view rest(field.value().data(), field.value().size());
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      const std::string_view coding = Trimmed(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      // Empty list elements are dropped, so ", chunked," counts as chunked alone, while a field
      // with nothing in it leaves codings empty and ends as Unknown.
      if (!coding.empty()) codings.push_back(coding);
    }
  }
  if (!present) return Framing::Plain;
  // A 1.0 request cannot be chunked: its framing is broken whatever it says.
  if (head.version() < 11 || codings.empty() || !SameText(codings.back(), "chunked")) return Framing::Unknown;
  // Tested before the count of codings, so "chunked, chunked" is Unknown, while "gzip, chunked",
  // on one line or two, is Unsupported.
  if (std::count_if(codings.begin(), codings.end(), [](std::string_view c) { return SameText(c, "chunked"); }) > 1) {
    return Framing::Unknown;
  }
  if (codings.size() > 1) return Framing::Unsupported;
  // The parser must read it as chunked too, or the two would part ways.
  return readAsChunked ? Framing::Chunked : Framing::Unknown;
}

bool HostIsSound(const http::request_header<>& head) {
  int hosts = 0;
  for (const auto& field : head) {
    if (field.name() != http::field::host) continue;
    // A second Host is refused even when it repeats the first, and an HTTP/1.0 request that does
    // send one is held to the same form.
    if (++hosts > 1 || !HostValueIsSound(std::string_view(field.value().data(), field.value().size()))) return false;
  }
  return hosts == 1 || head.version() < 11;
}

// "bytes=0-99, 500-, -200" gives (0, 99), (500, -1) and (-1, 200). One unreadable item drops the
// whole list, not just itself.
httplib::Ranges ByteRanges(const Request& req) {
  // Two Range fields are no list the answer can honour: RFC 9110 lets a
  // server ignore the field, so the whole is answered rather than either.
  if (req.method != "GET" || req.get_header_value_count("Range") != 1) return {};
  const std::string field = req.get_header_value("Range");
  constexpr std::string_view kUnit = "bytes=";
  if (field.size() < kUnit.size() || !SameText(std::string_view(field).substr(0, kUnit.size()), kUnit)) return {};
  httplib::Ranges ranges;
  std::string_view rest = std::string_view(field).substr(kUnit.size());
  for (;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = Trimmed(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (!item.empty()) {
      // Split at the first dash, so "1-2-3" leaves "2-3" as the last bound, which is no number.
      const std::size_t dash = item.find('-');
      if (dash == std::string_view::npos) return {};
      const std::string_view from = item.substr(0, dash);
      const std::string_view to = item.substr(dash + 1);
      ssize_t first = -1;
      ssize_t last = -1;
      // With no first bound the last is required, so a lone "-" fails.
      const bool read = from.empty() ? RangeNumber(to, &last)
                                     : RangeNumber(from, &first) && (to.empty() || RangeNumber(to, &last));
      if (!read) return {};
      ranges.emplace_back(first, last);
    }
    if (comma == std::string_view::npos) return ranges;
  }
}

std::optional<std::pair<std::size_t, std::size_t>> FileRange(const httplib::Ranges& ranges, std::size_t size) {
  // An empty file must leave here, as size - 1 would wrap around below.
  if (ranges.size() != 1 || size == 0) return std::nullopt;
  const auto [first, last] = ranges.front();
  std::size_t begin = 0;
  std::size_t end = size - 1;
  if (first < 0) {
    // A first of -1 asks for the final bytes: of 1000, (-1, 200) starts at 800, and (-1, 5000) is
    // capped to start at 0 instead of wrapping.
    begin = size - std::min<std::size_t>(static_cast<std::size_t>(last), size);
  } else {
    begin = static_cast<std::size_t>(first);
    if (last >= 0) end = std::min<std::size_t>(static_cast<std::size_t>(last), size - 1);
  }
  // Of 1000 bytes, (900, 5000) was cut to 900 through 999 and passes; (1000, -1), (5, 2) and (-1,
  // 0) select nothing and end here.
  if (begin > end || begin >= size) return std::nullopt;
  return std::make_pair(begin, end);
}

}  // namespace services
