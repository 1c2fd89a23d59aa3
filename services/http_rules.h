#pragma once

// What the HTTP server reads a request's head as, apart from any socket: how
// its body is framed, whether it names its host soundly, and which bytes of
// a file it asks for. A head that two readers could take for different
// requests (a proxy in front and this server) is refused rather than read
// one of the ways.

#include <boost/beast/http.hpp>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "services/http_server.h"

namespace services {

bool SameText(std::string_view a, std::string_view b);

// How a request's Transfer-Encoding frames its body, taking every line of
// the field as one list. Only chunked alone is read: a list that does not end
// in chunked leaves the body's end unknown, so the bytes after the head might
// be a body to a proxy in front and a request to us; a coding under chunked
// is one this server cannot undo.
enum class Framing {
  Plain,        // no Transfer-Encoding: Content-Length, or no body
  Chunked,      // chunked alone, read so by the parser too
  Unknown,      // the body's end cannot be told: refused 400
  Unsupported,  // a coding under chunked: refused 501
};
// `readAsChunked`: whether the parser took the body as chunked.
Framing FramingOf(const boost::beast::http::request_header<>& head, bool readAsChunked);

// Whether the head names the authority it is for once, in a form a Host
// field can take (a name or an address, or an address in brackets, then at
// most one ":" and a port of digits); only an HTTP/1.0 request may leave it
// out.
bool HostIsSound(const boost::beast::http::request_header<>& head);

// The byte ranges a GET asks for, each (first, last) with -1 for the bound
// left out. One whose last comes before its first is kept, to be refused
// with the length of what it asked of. A Range in another unit, on another
// method (a HEAD too: ranges are defined for GET alone, so a HEAD is
// answered as the GET without one would be), that does not read as ranges,
// or given twice, is not one the answer can honour: the whole is answered.
httplib::Ranges ByteRanges(const Request& req);

// The bytes [first, last] of a file of `size` that an answer of 206 carries:
// for one range alone that overlaps the file; none otherwise (the whole is
// answered).
std::optional<std::pair<std::size_t, std::size_t>> FileRange(const httplib::Ranges& ranges, std::size_t size);

}  // namespace services
