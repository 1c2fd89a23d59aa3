/*
 * Exercises RequestWithin and ValidOrigin against a real HTTP server on the loopback address. The
 * server's handlers log each request into a shared list under a mutex before they answer, because
 * they run outside the test's thread, and the tests then compare that log with what the client
 * returned. A request that is refused, cut off or failed shows up as status 0 with an empty body,
 * while an answer from the server keeps its own status, even 404 or 500. The last test builds its
 * own TLS server instead of using the fixture.
 */
#include "infra/adapters/accounts/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/temp_dir.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/test_certificate_authority.h"

namespace {

using infra::adapters::accounts::HttpOptions;
using infra::adapters::accounts::HttpResponse;
using infra::adapters::accounts::RequestLimits;
using infra::adapters::accounts::RequestWithin;
using infra::adapters::accounts::ValidOrigin;

// A copy of what the handler saw, kept because the server's own request object does not outlive
// the handler call.
struct SeenRequest {
  std::string method;
  std::string path;
  std::string body;
  httplib::Headers headers;
};

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The routes below capture this lambda by value, since the local variable is gone once SetUp
    // returns while the handlers go on running.
    auto record = [this](const httplib::Request& request) {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.push_back({request.method, request.path, request.body, request.headers});
    };
    auto& server = backend_.server();
    server.Get("/v1/echo", [record](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_content("hello", "application/json");
    });
    server.Post("/v1/echo", [record](const httplib::Request& request, httplib::Response& response) {
      record(request);
      // Answers with the number of body bytes that arrived, as text: 65536 bytes give "65536" and
      // an empty POST gives "0".
      response.set_content(std::to_string(request.body.size()), "text/plain");
    });
    server.Put("/internal/v1/instances/abc/events", [record](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_content("instance", "text/plain");
    });
    // The target is a route that exists here, so a client that followed the redirect would come
    // back with 200 and "hello" and leave a second entry in the log.
    server.Get("/v1/redirect", [record](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.status = 302;
      response.set_header("Location", "/v1/echo");
      response.set_content("moved", "text/plain");
    });
    server.Get("/v1/missing", [record](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.status = 404;
      response.set_content("nothing here", "text/plain");
    });
    server.Get("/v1/broken", [record](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.status = 500;
      response.set_content("boom", "text/plain");
    });
    // The pattern lets only digits through to stoul, and the path chooses the length of the
    // answer: /v1/size/65537 gives one byte more than /v1/size/65536.
    server.Get(R"(/v1/size/(\d+))", [record](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_content(std::string(std::stoul(request.matches[1].str()), 'x'), "text/plain");
    });
    // Answers only once the test lets it, so a client that returns has given
    // up on its own limit, however slow the machine is.
    server.Get("/v1/slow", [this, record](const httplib::Request& request, httplib::Response& response) {
      // Must come before the lock below: record takes the same mutex, which is not recursive, so
      // the other order would block the handler on itself.
      record(request);
      std::unique_lock<std::mutex> lock(mutex_);
      // The wait gives the mutex up while it sleeps, so other handlers can still log and
      // ReleaseSlow can set the flag. The predicate covers a release that came before the wait
      // began, and the 120 seconds bound the handler if no release comes.
      released_.wait_for(lock, std::chrono::seconds(120), [this] { return slowReleased_; });
      response.set_content("late", "text/plain");
    });
    backend_.Start();
    options_.origin = backend_.origin();
    options_.allowLoopbackOrigin = true;
  }

  // Lets a handler still held in /v1/slow finish before the fixture is destroyed. Without it that
  // handler could sit in its wait for up to 120 seconds.
  void TearDown() override { ReleaseSlow(); }

  // Sets the flag under the mutex, so the change cannot slip between the handler's check of the
  // predicate and its going to sleep. The notification follows after the lock is dropped, so a
  // woken handler can take the mutex at once.
  void ReleaseSlow() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slowReleased_ = true;
    }
    released_.notify_all();
  }

  // Waits, with a margin no loaded machine comes near, until the server has
  // seen `count` requests.
  bool AwaitRequests(std::size_t count) {
    // The steady clock keeps the deadline right even if the system time is changed during the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // RequestCount takes and drops the lock on each turn, which leaves the handlers room to add
    // their entries between two looks.
    while (RequestCount() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::size_t RequestCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_.size();
  }

  // Needs at least one logged request, since back() on an empty vector is undefined. The entry is
  // returned by value, so it stays valid when later requests make the vector grow.
  SeenRequest Last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_.back();
  }

  // Reads options_ at the time of the call, so a test can change the options between two requests.
  // The defaults give a GET with no body, no token and the default limits.
  HttpResponse Send(const std::string& path, const std::string& method = "GET", const std::string& body = "",
                    const std::string& token = "", RequestLimits limits = {}) {
    return RequestWithin(options_, path, method, body, token, limits);
  }

  zm_test::LoopbackHttpServer backend_;
  HttpOptions options_;
  std::mutex mutex_;
  std::condition_variable released_;
  // Guarded by mutex_. It is not reset within a test, so after ReleaseSlow a further request to
  // /v1/slow is answered without waiting.
  bool slowReleased_ = false;
  std::vector<SeenRequest> seen_;
};

TEST(HttpOrigin, AcceptsHttpsAndLoopbackOnlyWhenAllowed) {
  // The development flag stands last with a default, so rows of three values leave it false.
  struct Case {
    std::string origin;
    bool loopback;
    bool valid;
    bool development = false;
  };
  const std::vector<Case> cases = {
      {"https://api.example.org", false, true},
      {"https://api.example.org:8443", false, true},
      {"https://10.0.0.1:99999", false, true},
      {"https://api.example.org/", false, false},
      {"https://api.example.org/v1", false, false},
      {"https://user@api.example.org", false, false},
      {"https://api_example.org", false, false},
      {"HTTPS://api.example.org", false, false},
      {"https://api.example.org:123456", false, false},
      {"http://api.example.org", false, false},
      {"http://api.example.org", true, false},
      {"http://127.0.0.1:8080", false, false},
      {"http://127.0.0.1:8080", true, true},
      {"http://127.0.0.1", true, false},
      {"http://127.0.0.2:8080", true, false},
      {"http://localhost:8080", true, false},
      {"", true, false},
      {"http://zelmoran-dev-eu1", false, false},
      {"http://zelmoran-dev-eu1", false, true, true},
      {"http://zelmoran-dev-eu-1:8080", false, true, true},
      {"http://zelmoran-dev-", false, false, true},
      {"http://zelmoran-dev-EU1", false, false, true},
      {"http://zelmoran-dev-eu1.example.org", false, false, true},
      {"http://api.example.org", false, false, true},
  };
  for (const Case& c : cases) {
    HttpOptions options;
    options.origin = c.origin;
    options.allowLoopbackOrigin = c.loopback;
    options.allowDevelopmentOrigin = c.development;
    EXPECT_EQ(ValidOrigin(options), c.valid) << c.origin << " loopback=" << c.loopback << " development=" << c.development;
  }
}

TEST_F(HttpClientTest, RefusedRequestsNeverReachTheNetwork) {
  // Set from the start, so the request is already cancelled when it is made. The limits hold the
  // flag's address, so it has to live as long as the table.
  std::atomic<bool> cancelled{true};
  struct Case {
    const char* what;
    std::string path;
    std::string body;
    std::string token;
    RequestLimits limits;
  };
  const std::vector<Case> cases = {
      {"other prefix", "/v2/echo", "", "", {}},
      {"instance path not allowed", "/internal/v1/instances/abc/events", "", "", {}},
      {"line feed in path", "/v1/echo\nX: y", "", "", {}},
      {"carriage return in token", "/v1/echo", "", "secret\rX: y", {}},
      {"body too large", "/v1/echo", std::string(65537, 'a'), "", {}},
      {"time limit 0", "/v1/echo", "", "", {0, nullptr}},
      {"time limit 60001", "/v1/echo", "", "", {60001, nullptr}},
      {"cancelled", "/v1/echo", "", "", {5000, &cancelled}},
      {"path not UTF-8", "/v1/\xff", "", "", {}},
  };
  for (const Case& c : cases) {
    // The method follows from the body: the row with 65537 bytes goes out as a POST, the rows
    // without a body as a GET.
    const HttpResponse response = Send(c.path, c.body.empty() ? "GET" : "POST", c.body, c.token, c.limits);
    EXPECT_EQ(response.status, 0) << c.what;
    EXPECT_TRUE(response.body.empty()) << c.what;
  }
  // The same path is accepted with options_ itself, so what is refused here is the origin.
  HttpOptions plain = options_;
  plain.allowLoopbackOrigin = false;
  EXPECT_EQ(RequestWithin(plain, "/v1/echo", "GET", "", "", {}).status, 0);
  EXPECT_EQ(RequestCount(), 0u);
}

TEST_F(HttpClientTest, LimitsAtTheEdgesAreAccepted) {
  // A cancel flag that is present but false must not stop a request; the 60000 ms call below
  // passes its address.
  std::atomic<bool> cleared{false};
  // A 1 ms limit is taken: the request goes out. Whether the answer beats it
  // depends on the machine, so only the request is checked.
  const HttpResponse quick = Send("/v1/echo", "GET", "", "", {1, nullptr});
  // Both outcomes of the race are allowed, but no mixture: a limit that strikes must not leave
  // part of the body behind.
  EXPECT_TRUE(quick.status == 200 || (quick.status == 0 && quick.body.empty())) << quick.status;
  // The client may have given up before the handler ran, so the log is polled rather than read
  // once.
  EXPECT_TRUE(AwaitRequests(1));
  EXPECT_EQ(Send("/v1/echo", "GET", "", "", {60000, &cleared}).status, 200);
  // 65536 bytes is the largest body accepted; one more is refused in the test above. The echoed
  // length shows that nothing was cut off.
  const HttpResponse big = Send("/v1/echo", "POST", std::string(65536, 'a'));
  EXPECT_EQ(big.status, 200);
  EXPECT_EQ(big.body, "65536");
  // With this permission the instance path, refused in the test above, goes through.
  options_.allowInstancePath = true;
  EXPECT_EQ(Send("/internal/v1/instances/abc/events", "PUT", "{}").body, "instance");
}

TEST_F(HttpClientTest, SendsOnlyTheHeadersItOwes) {
  ASSERT_EQ(Send("/v1/echo").body, "hello");
  // The handler logs before it answers, so once the answer is here the last entry is sure to be
  // this request.
  SeenRequest bare = Last();
  EXPECT_EQ(bare.method, "GET");
  EXPECT_FALSE(bare.headers.count("Authorization"));
  EXPECT_FALSE(bare.headers.count("Content-Type"));
  EXPECT_FALSE(bare.headers.count("Accept"));
  EXPECT_EQ(bare.headers.find("User-Agent")->second, "Zelmoran accounts/1");

  ASSERT_EQ(Send("/v1/echo", "POST", R"({"a":1})", "tok-en_1").status, 200);
  SeenRequest full = Last();
  EXPECT_EQ(full.body, R"({"a":1})");
  EXPECT_EQ(full.headers.find("Authorization")->second, "Bearer tok-en_1");
  EXPECT_EQ(full.headers.find("Content-Type")->second, "application/json");
  // An Expect header would ask the server for an interim answer before the body is sent.
  EXPECT_FALSE(full.headers.count("Expect"));

  // A POST without a body carries no Content-Type, as there is no content to describe.
  ASSERT_EQ(Send("/v1/echo", "POST").body, "0");
  EXPECT_FALSE(Last().headers.count("Content-Type"));
}

TEST_F(HttpClientTest, AnswersComeBackAsTheyAreWithoutRedirects) {
  const HttpResponse moved = Send("/v1/redirect");
  EXPECT_EQ(moved.status, 302);
  EXPECT_EQ(moved.body, "moved");
  // A single entry in the log proves that the Location header was not fetched.
  EXPECT_EQ(RequestCount(), 1u);
  EXPECT_EQ(Send("/v1/missing").body, "nothing here");
  EXPECT_EQ(Send("/v1/missing").status, 404);
  EXPECT_EQ(Send("/v1/broken").status, 500);
}

TEST_F(HttpClientTest, AnswerBodyIsCappedWhole) {
  const HttpResponse exact = Send("/v1/size/65536");
  EXPECT_EQ(exact.status, 200);
  EXPECT_EQ(exact.body.size(), 65536u);
  // One byte over the limit loses the whole answer, the server's 200 included, so a caller never
  // takes a shortened body for a complete one.
  const HttpResponse over = Send("/v1/size/65537");
  EXPECT_EQ(over.status, 0);
  EXPECT_TRUE(over.body.empty());
}

TEST_F(HttpClientTest, SlowAnswerFailsAfterTheTimeLimit) {
  // The server holds its answer until released, so only the 200 ms limit can
  // end this request.
  const HttpResponse response = Send("/v1/slow", "GET", "", "", {200, nullptr});
  EXPECT_EQ(response.status, 0);
  EXPECT_TRUE(response.body.empty());
}

TEST_F(HttpClientTest, ClosedPortFails) {
  // options_ still holds the origin of the stopped server, so the client connects to a port where
  // nothing listens any more.
  backend_.Stop();
  const HttpResponse response = Send("/v1/echo");
  EXPECT_EQ(response.status, 0);
}

}  // namespace

namespace {

// The same core over TLS, against a certificate of the test's own authority.
TEST(HttpClientTls, AnswersComeOnlyFromACertificateOfATrustedAuthority) {
  // Declared before the server, and so destroyed after it, because the certificate and key files
  // lie in this folder.
  zm_test::TempDir folder;
  const zm_test::TestCertificates certificates = zm_test::MakeTestCertificates(folder.path());
  zm_test::LoopbackHttpServer backend(certificates.certificateFile, certificates.keyFile);
  backend.server().Post("/v1/echo", [](const httplib::Request& request, httplib::Response& response) {
    // Sends the Authorization header back, so the answer itself shows that the token arrived over
    // TLS: "token" returns as "got Bearer token".
    response.set_content("got " + request.get_header_value("Authorization"), "text/plain");
  });
  backend.Start();

  HttpOptions options;
  options.origin = backend.origin();
  options.certificateAuthorities = certificates.authorityFile;
  const HttpResponse trusted = RequestWithin(options, "/v1/echo", "POST", "{}", "token", {});
  EXPECT_EQ(trusted.status, 200);
  EXPECT_EQ(trusted.body, "got Bearer token");

  // The system's store does not know the test's authority.
  HttpOptions system = options;
  system.certificateAuthorities.clear();
  const HttpResponse untrusted = RequestWithin(system, "/v1/echo", "POST", "{}", "token", {});
  EXPECT_EQ(untrusted.status, 0);
  EXPECT_TRUE(untrusted.body.empty());

  // Another authority's file is no better.
  zm_test::TempDir otherFolder;
  HttpOptions stranger = options;
  // A well-formed authority file, but from a separately made authority that did not sign the
  // server's certificate. The file has to match; having one is not enough.
  stranger.certificateAuthorities = zm_test::MakeTestCertificates(otherFolder.path()).authorityFile;
  EXPECT_EQ(RequestWithin(stranger, "/v1/echo", "POST", "{}", "token", {}).status, 0);
}

}  // namespace
