/*
 * Serves two routes under one instance's base path, a GET that hands out commands and a POST that
 * takes events, and logs what arrives. Each handler records the request and copies the current
 * script under the mutex, then runs the script and answers with the mutex released. The test
 * thread reads the logs and swaps scripts through the same mutex, at any time after the
 * constructor has started the server. WaitUntil lets a test poll those logs until an expected
 * request has arrived.
 */
#pragma once

// A stand-in for the game backend of managed workers: a real HTTP server on
// 127.0.0.1 serving the assignment long-poll and the event endpoint of one
// instance, scriptable per test, recording what it was sent.

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_http_server.h"

namespace zm_test {

struct AssignmentRequest {
  std::string target;  // path with query
  std::map<std::string, std::string> query;
  std::vector<std::string> queryOrder;
  std::string authorization;
  // Taken on entry to the handler, before any script or delay, so differences between entries show
  // the client's own pacing.
  std::chrono::steady_clock::time_point at{};
};

struct PostedEvent {
  nlohmann::json envelope;
  std::string authorization;
  std::chrono::steady_clock::time_point at{};
};

struct ScriptedAnswer {
  int status = 200;
  std::string body;
  int delayMs = 0;
};

class StandInGameBackend {
 public:
  using AssignmentScript = std::function<ScriptedAnswer(const AssignmentRequest&, std::size_t index)>;
  // Answers a posted envelope; the default acknowledges by echoing its "eventId".
  using EventScript = std::function<ScriptedAnswer(const nlohmann::json& envelope)>;

  explicit StandInGameBackend(const std::string& instanceId) {
    const std::string base = "/internal/v1/instances/" + instanceId;
    server_.server().Get(base + "/assignment", [this](const httplib::Request& request, httplib::Response& response) {
      AssignmentRequest seen;
      seen.target = request.target;
      seen.authorization = request.get_header_value("Authorization");
      seen.at = std::chrono::steady_clock::now();
      const std::size_t question = request.target.find('?');
      if (question != std::string::npos) {
        std::string rest = request.target.substr(question + 1);
        std::size_t start = 0;
        // For "a=1&b" this stores a as "1" and b as empty, in that order. The bound includes the
        // size itself, so a trailing "&" yields one last empty key. Values stay percent-encoded as
        // sent.
        while (start <= rest.size()) {
          const std::size_t amp = rest.find('&', start);
          const std::string pair = rest.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
          const std::size_t eq = pair.find('=');
          const std::string key = pair.substr(0, eq);
          // A repeated key keeps its last value here, while queryOrder lists it each time.
          seen.query[key] = eq == std::string::npos ? "" : pair.substr(eq + 1);
          seen.queryOrder.push_back(key);
          if (amp == std::string::npos) break;
          start = amp + 1;
        }
      }
      std::size_t index = 0;
      AssignmentScript script;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // The size before the push is the zero-based number of this poll, which a script can use
        // to answer polls differently.
        index = assignments_.size();
        assignments_.push_back(seen);
        script = assignmentScript_;
      }
      // Without a script the poll returns at once with no commands; a long poll has to be played
      // through delayMs.
      const ScriptedAnswer answer = script ? script(seen, index) : ScriptedAnswer{200, R"({"commands":[]})", 0};
      Answer(answer, response);
    });
    server_.server().Post(base + "/events", [this](const httplib::Request& request, httplib::Response& response) {
      PostedEvent seen;
      // With exceptions off, a body that is not JSON becomes a discarded value and is still logged
      // below.
      seen.envelope = nlohmann::json::parse(request.body, nullptr, false);
      seen.authorization = request.get_header_value("Authorization");
      seen.at = std::chrono::steady_clock::now();
      EventScript script;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(seen);
        script = eventScript_;
      }
      ScriptedAnswer answer;
      if (script) {
        answer = script(seen.envelope);
      } else {
        answer.body = nlohmann::json{{"eventId", seen.envelope.value("eventId", "")}}.dump();
      }
      Answer(answer, response);
    });
    server_.Start();
  }

  // The handlers use the mutex and logs, which are declared after server_ and so destroyed before
  // it; the server has to stop first.
  ~StandInGameBackend() { server_.Stop(); }

  std::string origin() const { return server_.origin(); }
  // Lets a test take the backend away midway. The logs stay readable, and the destructor's second
  // stop does nothing.
  void Stop() { server_.Stop(); }

  void SetAssignmentScript(AssignmentScript script) {
    std::lock_guard<std::mutex> lock(mutex_);
    assignmentScript_ = std::move(script);
  }
  void SetEventScript(EventScript script) {
    std::lock_guard<std::mutex> lock(mutex_);
    eventScript_ = std::move(script);
  }

  std::vector<AssignmentRequest> Assignments() {
    std::lock_guard<std::mutex> lock(mutex_);
    return assignments_;
  }
  std::vector<PostedEvent> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  static void Answer(const ScriptedAnswer& answer, httplib::Response& response) {
    // Sleeps on the server's thread without the mutex, so a slow answer does not block the test or
    // other requests.
    if (answer.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
    response.status = answer.status;
    response.set_content(answer.body, "application/json");
  }

  LoopbackHttpServer server_;
  std::mutex mutex_;
  AssignmentScript assignmentScript_;
  EventScript eventScript_;
  std::vector<AssignmentRequest> assignments_;
  std::vector<PostedEvent> events_;
};

// Waits until `done` holds, checking every few milliseconds; false after `limit`.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // Reached only after a failed check, so a condition that already holds succeeds even with a
    // zero limit. A slow check can overrun the limit, since the clock is not read during it.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace zm_test
