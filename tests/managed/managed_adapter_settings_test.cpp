/*
 * Constructs a ManagedServerAdapter from options that differ from a valid set in one respect and
 * compares the resulting error text. Each message stands for a group of settings, so a match shows
 * which group refused the value. Values on both sides of a limit appear where the exact bound
 * matters. The request function is replaced, so nothing reaches the network even when construction
 * succeeds.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/managed/managed_fixture.h"

namespace {

using infra::adapters::ManagedAdapterOptions;
using infra::adapters::ManagedServerAdapter;
using zm_test::ManagedOptions;

// Builds an adapter and reports the construction error, "" when it started.
std::string ConstructionError(ManagedAdapterOptions options) {
  // Answers with a default response in place of real HTTP; the adapters that do start would
  // otherwise try to contact the origin.
  options.request = [](const std::string&, const std::string&, const std::string&, int, const std::atomic<bool>*) {
    return infra::adapters::accounts::HttpResponse{};
  };
  try {
    // The adapter lives only inside the try block, so a successful start is also shut down before
    // the next case begins.
    ManagedServerAdapter adapter(std::move(options));
    return "";
  } catch (const std::exception& error) {
    // The text is copied into the returned string before the exception object is gone.
    return error.what();
  }
}

TEST(ManagedAdapterSettings, RefusesInvalidSettingsWithTheirGroupMessage) {
  TempFolder folder;
  const std::string config = "Invalid managed server configuration";
  const std::string modes = "Invalid worker mode or capacity";
  const std::string rhythm = "Invalid worker rhythm";
  struct Case {
    const char* what;
    std::function<void(ManagedAdapterOptions&)> change;
    std::string error;
  };
  // The secrets ending in + or = are 42 + 1 = 43 characters long, a length that is accepted, so
  // the character alone causes the refusal. Likewise, the http origin on another host keeps
  // allowLoopback set, which shows that the flag does not open plain http in general. Long polling
  // accepts 0 as off, while retry and rhythm refuse 0.
  const std::vector<Case> cases = {
      {"valid", [](ManagedAdapterOptions&) {}, ""},
      {"casual_duel capacity 3", [](auto& o) { o.mode = "casual_duel", o.capacity = 3; }, modes},
      {"ranked_duel capacity 2", [](auto& o) { o.mode = "ranked_duel", o.capacity = 2; }, ""},
      {"ranked_classic capacity 17", [](auto& o) { o.mode = "ranked_classic", o.capacity = 17; }, modes},
      {"ranked_classic capacity 1", [](auto& o) { o.mode = "ranked_classic", o.capacity = 1; }, ""},
      {"unknown mode", [](auto& o) { o.mode = "duel"; }, modes},
      {"secret of 42", [](auto& o) { o.secret = std::string(42, 'a'); }, config},
      {"secret of 43", [](auto& o) { o.secret = std::string(43, 'a'); }, ""},
      {"secret of 128", [](auto& o) { o.secret = std::string(128, 'Z'); }, ""},
      {"secret of 129", [](auto& o) { o.secret = std::string(129, 'Z'); }, config},
      {"secret with +", [](auto& o) { o.secret = std::string(42, 'a') + "+"; }, config},
      {"secret with =", [](auto& o) { o.secret = std::string(42, 'a') + "="; }, config},
      {"instance id not a UUID", [](auto& o) { o.instanceId = "worker-1"; }, config},
      {"plain http without loopback flag", [](auto& o) { o.allowLoopback = false; }, config},
      {"plain http to another host", [](auto& o) { o.backendOrigin = "http://backend.example:8080"; }, config},
      {"https origin", [](auto& o) { o.backendOrigin = "https://backend.example"; }, ""},
      {"empty state directory", [](auto& o) { o.stateDirectory.clear(); }, config},
      {"no outbox files", [](auto& o) { o.maxOutboxFiles = 0; }, config},
      {"outbox bytes 1023", [](auto& o) { o.maxOutboxBytes = 1023; }, config},
      {"long polling off", [](auto& o) { o.longPollSeconds = 0; }, ""},
      {"long poll 26", [](auto& o) { o.longPollSeconds = 26; }, rhythm},
      {"retry 0", [](auto& o) { o.retrySeconds = 0; }, rhythm},
      {"retry 3601", [](auto& o) { o.retrySeconds = 3601; }, rhythm},
      {"rhythm 0", [](auto& o) { o.rhythmMs = 0; }, rhythm},
      {"rhythm 5001", [](auto& o) { o.rhythmMs = 5001; }, rhythm},
      {"rhythm 5000", [](auto& o) { o.rhythmMs = 5000; }, ""},
  };
  for (const Case& c : cases) {
    // Options are built anew for each case, so one change cannot leak into the next. The folder is
    // shared by all of them.
    ManagedAdapterOptions options = ManagedOptions("http://127.0.0.1:9", folder.path());
    c.change(options);
    EXPECT_EQ(ConstructionError(std::move(options)), c.error) << c.what;
  }
}

TEST(ManagedAdapterSettings, MissingClockFails) {
  TempFolder folder;
  ManagedAdapterOptions options = ManagedOptions("http://127.0.0.1:9", folder.path());
  options.clock = nullptr;
  // Calling an empty std::function throws bad_function_call. Expecting it here means the
  // constructor itself must call the clock; a first call on another thread could not be caught by
  // this test.
  EXPECT_THROW(ManagedServerAdapter adapter(std::move(options)), std::bad_function_call);
}

}  // namespace
