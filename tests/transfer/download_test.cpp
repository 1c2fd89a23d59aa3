/*
 * Tests the check on content service addresses and the HTTP download of a single blob. A local
 * server gives the answer that a test has scripted, and Fetch runs the download against it with a
 * cancel flag and a progress counter. The byte buffer goes both ways: on entry it holds the prefix
 * to resume from, and after a failure it holds what can still be used. The server's handlers run
 * on another thread, so they share the fixture's members with the test through a mutex or atomics.
 */
#include "infra/content/download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "infra/content/hash.h"
#include "tests/support/loopback_http_server.h"

namespace {

using infra::content::Blob;
using Bytes = std::vector<std::uint8_t>;

TEST(ContentOrigin, AcceptsOnlyTheContentServiceForm) {
  struct Case {
    std::string origin;
    bool loopback;
    bool valid;
  };
  // The path must match exactly, with no slash, query or further part after it. Plain HTTP passes
  // only for a literal loopback address with the switch on; the name localhost is refused even
  // then. The number 2130706433 is 127 * 2^24 + 1, loopback written as one integer. The accepted
  // case starting 172.32 lies just past the private range, whose second number ends at 31.
  const Case cases[] = {
      {"https://maps.example.org/api/map-content", false, true},
      {"https://maps.example.org:8443/api/map-content", false, true},
      {"https://[2001:db8::1]:443/api/map-content", false, true},
      {"https://maps.example.org/api/map-content/", false, false},
      {"https://maps.example.org/api/map-content/more", false, false},
      {"https://maps.example.org/api/map-content?x=1", false, false},
      {"https://user@maps.example.org/api/map-content", false, false},
      {"https://maps.example .org/api/map-content", false, false},
      {"https:///api/map-content", false, false},
      {"https://maps.example.org", false, false},
      {"https://maps_example.org/api/map-content", false, false},
      {"http://127.0.0.1:8080/api/map-content", false, false},
      {"http://127.0.0.1:8080/api/map-content", true, true},
      {"http://localhost:8080/api/map-content", true, false},
      {"http://maps.example.org/api/map-content", true, false},
      {"ftp://maps.example.org/api/map-content", true, false},
      // Literal addresses of this machine or its network, in the forms a URL
      // parser resolves, are refused unless loopback origins are allowed.
      {"https://127.0.0.1/api/map-content", false, false},
      {"https://127.1/api/map-content", false, false},
      {"https://2130706433/api/map-content", false, false},
      {"https://0x7f.1/api/map-content", false, false},
      {"https://10.1.2.3/api/map-content", false, false},
      {"https://172.16.0.9:443/api/map-content", false, false},
      {"https://192.168.1.1/api/map-content", false, false},
      {"https://169.254.169.254/api/map-content", false, false},
      {"https://0.0.0.0/api/map-content", false, false},
      {"https://[::1]/api/map-content", false, false},
      {"https://[fd00::5]/api/map-content", false, false},
      {"https://[fe80::1]/api/map-content", false, false},
      {"https://[::ffff:127.0.0.1]/api/map-content", false, false},
      {"https://192.168.1.1/api/map-content", true, true},
      {"https://172.32.0.1/api/map-content", false, true},
      {"https://8.8.8.8/api/map-content", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(infra::content::ValidOrigin(c.origin, c.loopback), c.valid) << c.origin << " loopback=" << c.loopback;
  }
  const std::string prefix = "https://";
  const std::string suffix = "/api/map-content";
  // The prefix has 8 characters and the suffix 16, so 1000 letters fill the address to exactly
  // 1024, the longest accepted.
  const std::string longest = prefix + std::string(1024 - prefix.size() - suffix.size(), 'a') + suffix;
  EXPECT_TRUE(infra::content::ValidOrigin(longest, false));
  // One more letter in the host makes 1025 characters, which must be refused.
  EXPECT_FALSE(infra::content::ValidOrigin(prefix + "a" + longest.substr(prefix.size()), false));
}

// A content service whose answer each test scripts.
enum class Answer { Whole, Part, RangeFromZero, RangeWrongTotal, Redirect, Short, Long, CutHalfway, StallHalfway };

class ContentDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The step of 7 is odd, so the 100 values stay distinct even after wrapping at 256. A body
    // that is shifted or joined at the wrong place therefore cannot equal the blob.
    for (int i = 0; i < 100; ++i) blob_bytes_.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    blob_.sha256 = infra::content::Hash(blob_bytes_);
    blob_.size = static_cast<std::uint32_t>(blob_bytes_.size());
    service_.server().Get(R"(/api/map-content/blobs/([0-9a-f]{64}))",
                          [this](const httplib::Request& request, httplib::Response& response) {
                            Serve(request, response);
                          });
    service_.Start();
    origin_ = service_.origin() + "/api/map-content";
  }

  void Serve(const httplib::Request& request, httplib::Response& response) {
    // The stand-in answers ranges itself, exactly as scripted; the server
    // library would otherwise cut the body a second time.
    const_cast<httplib::Request&>(request).ranges.clear();
    std::size_t from = 0;
    {
      // The test thread reads these records after a download, so they are written under the lock.
      // It is released before the answer is built.
      std::lock_guard<std::mutex> lock(mutex_);
      ++requests_;
      range_ = request.get_header_value("Range");
      encoding_ = request.get_header_value("Accept-Encoding");
      path_ = request.path;
    }
    const std::string range = request.get_header_value("Range");
    // Skips the six characters of "bytes=", and stoul stops at the dash, so "bytes=10-" gives 10.
    if (!range.empty()) from = std::stoul(range.substr(6));
    const std::string total = std::to_string(blob_bytes_.size());
    const auto body = [](const Bytes& bytes, std::size_t begin, std::size_t end) {
      return std::string(bytes.begin() + static_cast<long>(begin), bytes.begin() + static_cast<long>(end));
    };
    switch (answer_) {
      case Answer::Whole:
        response.status = 200;
        response.set_content(body(blob_bytes_, 0, blob_bytes_.size()), "application/octet-stream");
        break;
      case Answer::Part:
      case Answer::RangeFromZero:
      case Answer::RangeWrongTotal: {
        // For RangeFromZero only the header claims to start at 0; the body still starts at the
        // requested byte. The client has to judge by the header.
        const std::size_t start = answer_ == Answer::RangeFromZero ? 0 : from;
        const std::string size = answer_ == Answer::RangeWrongTotal ? "101" : total;
        response.status = 206;
        // The last position is inclusive: resuming at 10 gives "bytes 10-99/100", or a total of
        // 101 in the wrong-total case.
        response.set_header("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                 std::to_string(blob_bytes_.size() - 1) + "/" + size);
        response.set_content(body(blob_bytes_, from, blob_bytes_.size()), "application/octet-stream");
        break;
      }
      case Answer::Redirect:
        response.status = 302;
        // Points to a blob address on this same service, so the target is one the client could
        // reach; the redirect itself must make the download fail.
        response.set_header("Location", origin_ + "/blobs/" + blob_.sha256);
        break;
      case Answer::Short:
        response.status = 200;
        // The response is complete as HTTP, since its length fits its body. Only the blob's own
        // size shows that a byte is missing.
        response.set_content(body(blob_bytes_, 0, blob_bytes_.size() - 1), "application/octet-stream");
        break;
      case Answer::Long: {
        std::string longer = body(blob_bytes_, 0, blob_bytes_.size());
        longer.push_back('x');
        response.status = 200;
        response.set_content(longer, "application/octet-stream");
        break;
      }
      case Answer::CutHalfway:
      case Answer::StallHalfway: {
        const bool stall = answer_ == Answer::StallHalfway;
        response.status = 200;
        // Announces all 100 bytes, but the provider delivers 50 on its first call. The next call
        // comes with offset 50 and drops the connection, either at once or after the stall.
        response.set_content_provider(
            blob_bytes_.size(), "application/octet-stream",
            [this, stall](std::size_t offset, std::size_t, httplib::DataSink& sink) {
              if (offset >= 50) {
                if (stall) AwaitRelease();
                return false;  // drops the connection
              }
              sink.write(reinterpret_cast<const char*>(blob_bytes_.data()), 50);
              return true;
            });
        break;
      }
    }
  }

  bool Fetch(Bytes& bytes, const infra::content::DownloadLimits& limits = {}) {
    return infra::content::DownloadWithin(
        origin_, blob_, bytes, [this] { return cancel_.load(); },
        [this](std::uint64_t count) { progressed_ += count; }, true, limits);
  }

  // The release comes before Stop, so that a handler waiting in AwaitRelease can return. The flag
  // is set under the lock, which keeps the waiting thread from missing the change between its
  // check and its sleep.
  void TearDown() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    release_.notify_all();
    // The handlers read the members declared after the stand-in, which go first.
    service_.Stop();
  }

  // A stalled body resumes only when the test ends, so a download that
  // returns before has stopped on its own limit or on its cancel flag.
  void AwaitRelease() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers a wake-up without cause and a release that came before the wait. The
    // 120 seconds are well above the 30 that the timed tests allow.
    release_.wait_for(lock, std::chrono::seconds(120), [this] { return released_; });
  }

  Bytes Prefix(std::size_t length) const { return Bytes(blob_bytes_.begin(), blob_bytes_.begin() + length); }

  Bytes blob_bytes_;
  Blob blob_;
  zm_test::LoopbackHttpServer service_;
  std::string origin_;
  // Set by the test while the stand-in's thread reads it.
  std::atomic<Answer> answer_{Answer::Whole};
  // Guards released_, requests_ and the three recorded strings. The remaining members that both
  // threads change or read during a download are atomics.
  std::mutex mutex_;
  std::condition_variable release_;
  bool released_ = false;
  int requests_ = 0;
  std::string range_;
  std::string encoding_;
  std::string path_;
  std::atomic<bool> cancel_{false};
  std::atomic<std::uint64_t> progressed_{0};
};

TEST_F(ContentDownloadTest, ScriptedAnswers) {
  struct Case {
    const char* name;
    Answer answer;
    // The number of bytes already held when the download starts; kept is the number held when it
    // returns.
    std::size_t prefix;
    bool ok;
    std::size_t kept;
  };
  // A whole answer to a resume replaces the 10 old bytes, giving 100 and not 110. A refused part
  // leaves those 10 untouched for another try. A short body keeps its 99 bytes, which can be
  // resumed, but one that is too long keeps nothing.
  const Case cases[] = {
      {"whole blob", Answer::Whole, 0, true, 100},
      {"whole blob answering a resume discards the prefix", Answer::Whole, 10, true, 100},
      {"part continuing the prefix", Answer::Part, 10, true, 100},
      {"part starting elsewhere", Answer::RangeFromZero, 10, false, 10},
      {"part of another total", Answer::RangeWrongTotal, 10, false, 10},
      {"redirect", Answer::Redirect, 0, false, 0},
      {"short body", Answer::Short, 0, false, 99},
      {"body one byte too long", Answer::Long, 0, false, 0},
  };
  for (const Case& c : cases) {
    answer_ = c.answer;
    Bytes bytes = Prefix(c.prefix);
    progressed_ = 0;
    EXPECT_EQ(Fetch(bytes), c.ok) << c.name;
    EXPECT_EQ(bytes.size(), c.kept) << c.name;
    if (c.ok) {
      EXPECT_EQ(bytes, blob_bytes_) << c.name;
    }
    // Taken only after Fetch has returned. Holding it during the download would block the handler,
    // which needs the same mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(path_, "/api/map-content/blobs/" + blob_.sha256) << c.name;
    // Asking for the identity encoding means that the body is the blob's own bytes, which sizes
    // and offsets rely on.
    EXPECT_EQ(encoding_, "identity") << c.name;
    EXPECT_EQ(range_, c.prefix == 0 ? "" : "bytes=" + std::to_string(c.prefix) + "-") << c.name;
  }
}

TEST_F(ContentDownloadTest, ResumesAfterACut) {
  answer_ = Answer::CutHalfway;
  Bytes bytes;
  EXPECT_FALSE(Fetch(bytes));
  ASSERT_EQ(bytes.size(), 50u);
  EXPECT_EQ(progressed_, 50u);
  answer_ = Answer::Part;
  EXPECT_TRUE(Fetch(bytes));
  EXPECT_EQ(bytes, blob_bytes_);
  // The counter still held 50 from the first call, so the resumed download reported only the 50
  // new bytes.
  EXPECT_EQ(progressed_, 100u);
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ(range_, "bytes=50-");
}

TEST_F(ContentDownloadTest, RefusesWithoutContactingTheService) {
  // A buffer that already holds the whole blob leaves nothing to ask for, and the call returns
  // false.
  Bytes whole = blob_bytes_;
  EXPECT_FALSE(Fetch(whole));
  Blob bad = blob_;
  // G is not a hex digit, so the hash is malformed and must be refused before a request is built
  // from it.
  bad.sha256[0] = 'G';
  Bytes none;
  EXPECT_FALSE(infra::content::Download(origin_, bad, none, [] { return false; }, [](std::uint64_t) {}, true));
  // Loopback origins need the development switch.
  EXPECT_FALSE(infra::content::Download(origin_, blob_, none, [] { return false; }, [](std::uint64_t) {}, false));
  cancel_ = true;
  EXPECT_FALSE(Fetch(none));
  std::lock_guard<std::mutex> lock(mutex_);
  // One check for all four refusals above: none of them may have reached the service.
  EXPECT_EQ(requests_, 0);
}

TEST_F(ContentDownloadTest, CancelStopsABodyInProgressAndKeepsItsBytes) {
  answer_ = Answer::StallHalfway;
  Bytes bytes;
  // Waits until the first bytes are reported, so the cancel falls into a running body and not
  // before the request.
  std::thread canceller([this] {
    while (progressed_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cancel_ = true;
  });
  // Only the cancel flag can end this download long before its silence and
  // body limits; the bound leaves the machine two orders of magnitude.
  infra::content::DownloadLimits limits;
  // Raised to 60 seconds, so that an end within 30 cannot come from the limit on silence.
  limits.receive_ms = 60000;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Fetch(bytes, limits));
  canceller.join();
  EXPECT_EQ(bytes.size(), 50u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(ContentDownloadTest, SilentBodyFailsAfterTheReceiveLimit) {
  answer_ = Answer::StallHalfway;
  // The silence is counted from the request, so the first half must arrive
  // within the limit: the default two seconds leave a loaded machine three
  // orders of magnitude over a loopback answer.
  const infra::content::DownloadLimits limits;
  Bytes bytes;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Fetch(bytes, limits));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // The half that arrived before the silence is kept, ready to be resumed.
  EXPECT_EQ(bytes.size(), 50u);
}

TEST_F(ContentDownloadTest, BodyDeadlineCountsFromTheAcceptedAnswer) {
  answer_ = Answer::StallHalfway;
  infra::content::DownloadLimits limits;
  // The silence limit is set far away, which leaves the 100 ms body limit to end the stalled
  // download. How many bytes arrive in that time can vary, so their number is not checked.
  limits.receive_ms = 60000;
  limits.body_ms = 100;
  Bytes bytes;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Fetch(bytes, limits));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
