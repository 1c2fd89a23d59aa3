/*
 * Tests the calls that read and write an account's preferences, in two halves. The adapter tests
 * hold the worker inside its Start, which separates requests refused on the spot from those queued
 * as commands, and then release it to see what arrives. The last test needs no adapter: it hands
 * finished HTTP answers to `PreferencesAnswer` and checks the event made from each.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "infra/adapters/accounts/client/account_adapter.h"
#include "infra/adapters/accounts/client/preferences_answer.h"
#include "infra/adapters/accounts/preference_documents.h"
#include "tests/accounts/account_worker_support.h"

namespace {

using namespace zm_account_test;
using application::client::AccountPreferencesEvent;
using application::client::PreferenceMap;
using infra::adapters::AccountAdapter;

const std::string kPreferencesAccount = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";

// An adapter whose worker sits in its Start until released, so every
// request the test makes is either queued or answered at once.
struct PreferencesAdapter {
  // Declared before the adapter, which takes its hooks: members are destroyed in reverse order, so
  // the hooks' owner outlives their user.
  HeldWorker held;
  std::unique_ptr<AccountAdapter> adapter;

  PreferencesAdapter() {
    adapter = std::make_unique<AccountAdapter>(WorkerOptions(), held.Hooks());
    adapter->Start();
    // Returns once the worker is inside the Start. Without this wait a test could make its
    // requests before the worker is held.
    EXPECT_TRUE(held.WaitHeld());
  }
  ~PreferencesAdapter() {
    // The release has to come first, so that the worker is no longer held in its Start when the
    // adapter is destroyed.
    held.Release();
    adapter.reset();
  }
  // Takes events until the queue is empty at that moment. It does not wait, so answers that come
  // from the worker need a retry around it.
  std::vector<AccountPreferencesEvent> Drain() {
    std::vector<AccountPreferencesEvent> events;
    while (auto event = adapter->PollAccountPreferences()) events.push_back(std::move(*event));
    return events;
  }
};

TEST(PreferenceCalls, RefusedRequestsAnswerAtOnceAndQueueNothing) {
  PreferencesAdapter p;
  PreferenceMap tooMany;
  // Keys "k0" to "k128", 129 in all, each with a valid value: it is their number that gets the
  // write refused.
  for (int i = 0; i < 129; ++i) tooMany["k" + std::to_string(i)] = 1.0;
  p.adapter->ReadAccountPreferences(5, "player-1");
  p.adapter->WriteAccountPreferences(6, "player-1", 0, {});
  p.adapter->WriteAccountPreferences(7, kPreferencesAccount, 0, tooMany);
  p.adapter->WriteAccountPreferences(8, kPreferencesAccount, 0, {{"Bad", true}});
  // The worker is still held, so these four answers can only have been made inside the calls
  // themselves, and they come out in call order.
  const auto events = p.Drain();
  ASSERT_EQ(events.size(), 4u);
  const std::uint64_t ids[] = {5, 6, 7, 8};
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].requestId, ids[i]);
    // A refusal returns the account text as given, even where that text is the reason for it. The
    // caller can then match the answer to its request.
    EXPECT_EQ(events[i].account, i < 2 ? "player-1" : kPreferencesAccount);
    EXPECT_EQ(events[i].result, application::client::kPreferencesFailed);
    EXPECT_EQ(events[i].document.revision, 0);
    EXPECT_TRUE(events[i].document.settings.empty());
  }
  p.held.Release();
  // Only the Start ever reaches the worker.
  EXPECT_TRUE(p.held.WaitForCommands(1));
  EXPECT_EQ(p.held.Kinds(), std::vector<std::uint32_t>{infra::adapters::accounts::kInitialize});
}

TEST(PreferenceCalls, ReadsAndWritesBecomeCommandsWithTheirBody) {
  PreferencesAdapter p;
  const std::string upper = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
  p.adapter->ReadAccountPreferences(11, upper);
  p.adapter->WriteAccountPreferences(12, kPreferencesAccount, 7, {{"a", 2.0}});
  // Both requests were queued behind the held Start, so the worker sees three commands and
  // `seen[0]` is that Start.
  p.held.Release();
  ASSERT_TRUE(p.held.WaitForCommands(3));
  const auto seen = p.held.Seen();
  EXPECT_EQ(seen[1].kind, infra::adapters::accounts::kReadAccountPreferences);
  EXPECT_EQ(seen[1].requestId, 11u);
  EXPECT_EQ(seen[1].target, upper);  // the account text as the caller gave it
  EXPECT_TRUE(seen[1].body.empty());
  EXPECT_EQ(seen[2].kind, infra::adapters::accounts::kWriteAccountPreferences);
  EXPECT_EQ(seen[2].requestId, 12u);
  // The body is compared as text, so the order of the keys, the absence of spaces and the decimal
  // in 2.0 all count. The caller passes only the revision and the settings; the schema version is
  // added on the way.
  EXPECT_EQ(seen[2].body, R"({"baseRevision":7,"schemaVersion":1,"settings":{"a":2.0}})");

  // Each command is answered by one event for its request and account.
  std::vector<AccountPreferencesEvent> events;
  // The answers now come from the worker at its own pace, so one pass may find none, one or both.
  // Collecting across passes keeps an early one.
  ASSERT_TRUE(Eventually([&] {
    for (auto& event : p.Drain()) events.push_back(std::move(event));
    return events.size() == 2;
  }));
  EXPECT_EQ(events[0].requestId, 11u);
  EXPECT_EQ(events[0].account, upper);
  EXPECT_EQ(events[1].requestId, 12u);
}

TEST(PreferenceCalls, SeventeenAnswersKeepTheNewestSixteen) {
  PreferencesAdapter p;
  // An id that does not parse is answered at once, so the queue fills without the worker and
  // nothing is polled in between. The seventeenth answer pushes out the first, leaving 2 to 17.
  for (std::uint64_t id = 1; id <= 17; ++id) p.adapter->ReadAccountPreferences(id, "not-an-id");
  const auto events = p.Drain();
  ASSERT_EQ(events.size(), 16u);
  EXPECT_EQ(events.front().requestId, 2u);
  EXPECT_EQ(events.back().requestId, 17u);
  EXPECT_FALSE(p.adapter->PollAccountPreferences());
}

TEST(PreferenceCalls, AnswersMapToResultsAndDocuments) {
  namespace accounts = infra::adapters::accounts;
  const std::string stored = R"({"revision":8,"schemaVersion":1,"updatedAt":"t","settings":{"a":1}})";
  const std::string conflict = R"({"current":{"revision":9,"schemaVersion":1,"updatedAt":null,"settings":{"b":true}}})";
  // What an answer means depends on the command as well as the status. A 409 is a conflict only
  // for a write whose body holds the service's document under `current`: revision 9 comes from
  // there, while the same body fails a read. 404 and 405 mean unsupported whatever the body says,
  // and a 200 still fails if its document does not parse or its settings are null.
  const struct {
    std::uint32_t kind;
    int status;
    std::string body;
    std::int32_t result;
    std::int32_t revision;
  } cases[] = {
      {accounts::kReadAccountPreferences, 200, stored, application::client::kPreferencesRead, 8},
      {accounts::kWriteAccountPreferences, 200, stored, application::client::kPreferencesWritten, 8},
      {accounts::kWriteAccountPreferences, 409, conflict, application::client::kPreferencesConflict, 9},
      {accounts::kWriteAccountPreferences, 409, stored, application::client::kPreferencesFailed, 0},
      {accounts::kReadAccountPreferences, 409, conflict, application::client::kPreferencesFailed, 0},
      {accounts::kReadAccountPreferences, 404, "", application::client::kPreferencesUnsupported, 0},
      {accounts::kWriteAccountPreferences, 405, stored, application::client::kPreferencesUnsupported, 0},
      {accounts::kReadAccountPreferences, 500, stored, application::client::kPreferencesFailed, 0},
      {accounts::kReadAccountPreferences, 0, "", application::client::kPreferencesFailed, 0},
      {accounts::kReadAccountPreferences, 200, R"({"revision":1,"schemaVersion":1,"updatedAt":null,"settings":null})",
       application::client::kPreferencesFailed, 0},
      {accounts::kReadAccountPreferences, 200, "not json", application::client::kPreferencesFailed, 0},
  };
  for (const auto& c : cases) {
    accounts::Command command;
    command.kind = c.kind;
    command.requestId = 42;
    command.target = kPreferencesAccount;
    const AccountPreferencesEvent event = accounts::PreferencesAnswer(command, {c.status, c.body});
    EXPECT_EQ(event.requestId, 42u);
    EXPECT_EQ(event.account, kPreferencesAccount);
    EXPECT_EQ(event.result, c.result) << c.kind << " " << c.status << " " << c.body;
    EXPECT_EQ(event.document.revision, c.revision) << c.status << " " << c.body;
    // An answer without a usable document must not leak parts of one: the 500 case carries a
    // complete document, and still none of it may reach the event.
    if (c.result == application::client::kPreferencesFailed || c.result == application::client::kPreferencesUnsupported) {
      EXPECT_TRUE(event.document.settings.empty());
      EXPECT_TRUE(event.document.updatedAt.empty());
    }
  }
}

}  // namespace
