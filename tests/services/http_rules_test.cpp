// How the services read a request's head, without a socket: framings a
// proxy in front could read otherwise, Host fields, and the bytes a Range
// asks for.

#include "services/http_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace zm_services_test {
namespace {

namespace http = boost::beast::http;
using Frames = services::Framing;

// Keeps a parser together with whether it took the whole head. The message the tests look at lives
// inside the parser, so a Parsed must stay alive for as long as its header fields are read.
struct Parsed {
  http::request_parser<http::empty_body> parser;
  bool ok = false;
};

// The head of `text` as the server's parser reads it.
std::unique_ptr<Parsed> HeadOf(const std::string& text) {
  auto parsed = std::make_unique<Parsed>();
  // Without a limit, the length a head declares for its body can never be the reason it fails
  // here.
  parsed->parser.body_limit(boost::none);
  boost::beast::error_code error;
  parsed->parser.put(boost::asio::buffer(text), error);
  // A parse error and a head that lacks its closing blank line both count as not read.
  parsed->ok = !error && parsed->parser.is_header_done();
  return parsed;
}

// Chunked must be the one coding, named once, on HTTP/1.1. Another coding before a final chunked
// gives Unsupported, whether the two share a field or stand in two; chunked repeated, not last or
// sent on 1.0 gives Unknown.
TEST(ServicesHttpRules, OnlyChunkedAloneFramesABody) {
  struct Case {
    const char* fields;
    const char* version;
    Frames framing;
  };
  const Case cases[] = {
      {"Content-Length: 3\r\n", "1.1", Frames::Plain},
      {"Transfer-Encoding: chunked\r\n", "1.1", Frames::Chunked},
      {"Transfer-Encoding: chunked\r\n", "1.0", Frames::Unknown},
      {"Transfer-Encoding: gzip\r\n", "1.1", Frames::Unknown},
      {"Transfer-Encoding: chunked, gzip\r\n", "1.1", Frames::Unknown},
      {"Transfer-Encoding: gzip, chunked\r\n", "1.1", Frames::Unsupported},
      {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", "1.1", Frames::Unsupported},
      {"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", "1.1", Frames::Unknown},
      {"Transfer-Encoding: ,\r\n", "1.1", Frames::Unknown},
  };
  for (const Case& c : cases) {
    // Each row's fields bring their own line ends, so the last CRLF here is the blank line that
    // closes the head.
    const auto head = HeadOf(std::string("POST /x HTTP/") + c.version + "\r\nHost: a\r\n" + c.fields + "\r\n");
    if (!head->ok) {
      // The parser refused it itself: never read as a request either way.
      EXPECT_NE(c.framing, Frames::Plain) << c.fields;
      continue;
    }
    EXPECT_EQ(services::FramingOf(head->parser.get(), head->parser.chunked()), c.framing) << c.fields << c.version;
  }
}

// A missing Host passes on 1.0 but not on 1.1, and a second one fails even when it repeats the
// first. A port must be a number, and after a closing bracket only a port may follow.
TEST(ServicesHttpRules, AHeadNamesItsHostOnceInAFormAHostTakes) {
  struct Case {
    const char* head;
    bool sound;
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: example.org\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:8470\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nHost: [::1]:8470\r\n\r\n", true},
      {"GET / HTTP/1.0\r\n\r\n", true},
      {"GET / HTTP/1.1\r\n\r\n", false},
      {"GET / HTTP/1.1\r\nHost: a\r\nHost: a\r\n\r\n", false},
      {"GET / HTTP/1.1\r\nHost: a:b\r\n\r\n", false},
      {"GET / HTTP/1.1\r\nHost: a b\r\n\r\n", false},
      {"GET / HTTP/1.1\r\nHost: [::1\r\n\r\n", false},
      {"GET / HTTP/1.1\r\nHost: [::1]x\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    const auto head = HeadOf(c.head);
    // Every row has to get past the parser, so that a false below is the verdict of HostIsSound
    // and not a refusal before it.
    ASSERT_TRUE(head->ok) << c.head;
    EXPECT_EQ(services::HostIsSound(head->parser.get()), c.sound) << c.head;
  }
}

TEST(ServicesHttpRules, OneRangeFieldIsHonouredAndTwoAreIgnored) {
  // Each string becomes a Range field of its own, which is not the same as one field listing
  // several ranges.
  const auto rangesOf = [](const char* method, std::initializer_list<const char*> fields) {
    services::Request req;
    req.method = method;
    for (const char* field : fields) req.headers.emplace("Range", field);
    return services::ByteRanges(req);
  };
  EXPECT_EQ(rangesOf("GET", {"bytes=0-9"}), (httplib::Ranges{{0, 9}}));
  // -1 marks the side left out: "-5" is the last five bytes, "7-" everything from byte 7.
  EXPECT_EQ(rangesOf("GET", {"bytes=-5, 7-"}), (httplib::Ranges{{-1, 5}, {7, -1}}));
  EXPECT_TRUE(rangesOf("GET", {"bytes=0-9", "bytes=10-19"}).empty()) << "neither of two is served";
  EXPECT_TRUE(rangesOf("HEAD", {"bytes=0-9"}).empty());
  EXPECT_TRUE(rangesOf("GET", {"items=0-9"}).empty());
  EXPECT_TRUE(rangesOf("GET", {"bytes=a-9"}).empty());
  // Twenty nines do not fit in 64 bits; the field is dropped rather than wrapped or clamped.
  EXPECT_TRUE(rangesOf("GET", {"bytes=99999999999999999999-"}).empty());

  struct Case {
    httplib::Ranges ranges;
    std::size_t size;
    std::optional<std::pair<std::size_t, std::size_t>> bytes;
  };
  // Both ends are inclusive, so 100 bytes end at 99. {-1, 10} starts at 100 - 10 = 90, {-1, 500}
  // is cut to start at 0, and {90, 200} to end at 99. A start at 100, reversed ends, a suffix of
  // zero, two ranges or an empty file give no range.
  const Case cases[] = {
      {{{0, 9}}, 100, std::make_pair(0, 9)},
      {{{90, 200}}, 100, std::make_pair(90, 99)},
      {{{-1, 10}}, 100, std::make_pair(90, 99)},
      {{{-1, 500}}, 100, std::make_pair(0, 99)},
      {{{50, -1}}, 100, std::make_pair(50, 99)},
      {{{100, -1}}, 100, std::nullopt},
      {{{9, 3}}, 100, std::nullopt},
      {{{-1, 0}}, 100, std::nullopt},
      {{{0, 9}, {20, 29}}, 100, std::nullopt},
      {{{0, 9}}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(services::FileRange(c.ranges, c.size), c.bytes) << c.ranges.front().first << "-" << c.ranges.front().second;
  }
}

}  // namespace
}  // namespace zm_services_test
