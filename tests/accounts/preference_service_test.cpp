#include <gtest/gtest.h>

#include <string>

#include "tests/accounts/account_service_fixture.h"

namespace {

using namespace zm_account_test;
using application::client::AccountPreferencesEvent;
using application::client::PreferenceMap;


class PreferenceCallsOverTheService : public AccountServiceTest {
protected:
  // Polls until an event turns up and keeps it from inside the lambda, so the one that ended the
  // wait is the one returned. If none comes, the expectation fails and an empty event is returned,
  // which spares the test from reading an empty optional.
  AccountPreferencesEvent Answer() {
    std::optional<AccountPreferencesEvent> event;
    EXPECT_TRUE(Eventually([&] { return (event = adapter_->PollAccountPreferences()).has_value(); }));
    return event.value_or(AccountPreferencesEvent{});
  }
};

TEST_F(PreferenceCallsOverTheService, WritesLandOnTheirRevisionAndConflictsCarryTheCurrentDocument) {
  StoreSignIn();
  auto& adapter = Open();
  adapter.ReadAccountPreferences(1, kStandInPlayerId);
  AccountPreferencesEvent read = Answer();
  EXPECT_EQ(read.result, application::client::kPreferencesRead);
  // Without a stored document the read gives revision 0 and no settings, and 0 is then the base
  // for the first write.
  EXPECT_EQ(read.document.revision, 0);
  EXPECT_TRUE(read.document.settings.empty());

  const PreferenceMap first{{"mouse_sensitivity", 8.0}, {"language", std::string("fr")}};
  // A write names the revision it builds on, and success raises it by one: base 0 gives 1, then
  // base 1 gives 2.
  adapter.WriteAccountPreferences(2, kStandInPlayerId, 0, first);
  const AccountPreferencesEvent written = Answer();
  EXPECT_EQ(written.requestId, 2u);
  EXPECT_EQ(written.result, application::client::kPreferencesWritten);
  EXPECT_EQ(written.document.revision, 1);
  EXPECT_EQ(written.document.settings, first);

  const PreferenceMap second{{"mouse_sensitivity", 9.0}};
  adapter.WriteAccountPreferences(3, kStandInPlayerId, 1, second);
  EXPECT_EQ(Answer().document.revision, 2);
  // A write on the revision before the current one.
  adapter.WriteAccountPreferences(4, kStandInPlayerId, 1, first);
  const AccountPreferencesEvent conflict = Answer();
  EXPECT_EQ(conflict.result, application::client::kPreferencesConflict);
  EXPECT_EQ(conflict.document.revision, 2);
  // The event carries the settings that won, not the rejected ones, so a caller has what it needs
  // to write again on revision 2.
  EXPECT_EQ(conflict.document.settings, second);
  const nlohmann::json sent = nlohmann::json::parse(service_.Calls().back().body);
  // The outdated base was sent as given, so the conflict is the service's answer and not a guess
  // of the adapter.
  EXPECT_EQ(sent["baseRevision"], 1);
  EXPECT_EQ(service_.Calls().back().method, "PUT");
}

TEST_F(PreferenceCallsOverTheService, FailuresAnswerResultFourAndLeaveTheSignInAsItWas) {
  StoreSignIn();
  auto& adapter = Open();
  // Only 404 has a result of its own. A 409 means a conflict only in answer to a write; for a read
  // it is a plain failure. The unreadable document has a revision but no settings.
  const struct {
    const char* what;
    StandInReply reply;
    int result;
  } cases[] = {
      {"no preferences here", {404, "{}"}, application::client::kPreferencesUnsupported},
      {"server error", {500, "{}"}, application::client::kPreferencesFailed},
      {"unreadable document", {200, R"({"revision":1})"}, application::client::kPreferencesFailed},
      {"conflict to a read", {409, "{}"}, application::client::kPreferencesFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    service_.Script("GET /v1/game/preferences", {c.reply});
    adapter.ReadAccountPreferences(5, kStandInPlayerId);
    EXPECT_EQ(Answer().result, c.result);
  }
  // Asks for a player other than the one signed in. The event still names the account asked for,
  // so the caller can match it.
  adapter.ReadAccountPreferences(6, "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f");
  const AccountPreferencesEvent another = Answer();
  EXPECT_EQ(another.result, application::client::kPreferencesFailed);
  EXPECT_EQ(another.account, "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f");
  Settle();
  EXPECT_EQ(StatusCount(), 0u) << "a preference failure neither signs out nor marks the account offline";
}

}  // namespace
