#include "infra/adapters/accounts/client/account_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/accounts/account_service_fixture.h"

namespace {

using namespace zm_account_test;

using AccountCheck = AccountServiceTest;

// The code starts at -1, which none of the tests expects, so an unset result cannot pass for a
// real one.
struct CheckRun {
  int code = -1;
  std::string printed;
};

CheckRun RunCheck(const infra::adapters::AccountAdapterOptions& options, std::chrono::milliseconds wait) {
  std::FILE* out = std::tmpfile();
  CheckRun run;
  run.code = infra::adapters::CheckAccountDiagnostic(options, out, wait);
  // The stream was just written to, so it must be repositioned before it may be read, and the
  // reading has to begin at the start.
  std::rewind(out);
  char buffer[512];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), out)) > 0) run.printed.append(buffer, got);
  std::fclose(out);
  return run;
}

TEST_F(AccountCheck, PrintsThePhaseAndThePlayerOfTheStoredSignIn) {
  // With nothing stored the phase is 1 and no player lines follow. The second run takes fresh
  // options after the sign-in is stored, and reports phase 3 with both lines.
  CheckRun run = RunCheck(Options(), std::chrono::seconds(15));
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.printed, "Account phase: 1\n");

  StoreSignIn();
  run = RunCheck(Options(), std::chrono::seconds(15));
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.printed, std::string("Account phase: 3\n") + kStandInPlayerId + "\n" + kStandInDisplayName + "\n");
}

TEST_F(AccountCheck, PrintsNothingWhenNoStatusComesInTime) {
  StoreSignIn();
  // The profile read is scripted to answer too late for the 100 ms wait, so the run must end with
  // code 2 and no partial output.
  service_.Script("GET /v1/game/me", {{200, "{}", 1500}});
  const CheckRun run = RunCheck(Options(), std::chrono::milliseconds(100));
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.printed, "");
}

// The wait over a scripted event source: events that are not a status are
// passed over with the same pause as an empty poll, and the first status
// decides the code, 1 only for a device sign-in that could not start.
TEST(AccountCheckWait, TheFirstStatusEndsTheWaitAndOnlyAFailedDeviceStartGivesOne) {
  using application::client::AccountEvent;
  const struct {
    AccountPhase phase;
    int code;
    const char* printed;
  } cases[] = {
      {AccountPhase::DeviceStartFailed, 1, "Account phase: 6\n"},
      {AccountPhase::SignedOut, 0, "Account phase: 1\n"},
  };
  const auto status = [](AccountPhase phase) {
    AccountStatus s;
    s.phase = phase;
    return AccountEvent{s};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    // Traced through: empty, an event that is no status, empty, then the status. That makes four
    // polls and three pauses. The SignedIn at the end must stay unread; taking it would raise the
    // poll count to five.
    std::vector<std::optional<AccountEvent>> script = {
        std::nullopt, AccountEvent{application::client::PlaySessionReady{"s"}}, std::nullopt, status(c.phase),
        status(AccountPhase::SignedIn)};
    size_t polled = 0;
    int pauses = 0;
    std::FILE* out = std::tmpfile();
    // The deadline is an hour away, so only a status can end this wait. The pause merely counts,
    // so the test does not sleep.
    const int code = infra::adapters::AwaitFirstAccountStatus(
        [&]() -> std::optional<AccountEvent> { return polled < script.size() ? script[polled++] : std::nullopt; },
        [&] { ++pauses; }, std::chrono::steady_clock::now() + std::chrono::hours(1), out);
    std::rewind(out);
    char buffer[64] = {};
    const std::string printed(buffer, std::fread(buffer, 1, sizeof(buffer), out));
    std::fclose(out);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(polled, 4u) << "the wait ends at the first status";
    EXPECT_EQ(pauses, 3) << "every poll without a status pauses, the discarded event's too";
  }
  // A deadline already passed polls nothing and prints nothing.
  int polls = 0;
  std::FILE* out = std::tmpfile();
  EXPECT_EQ(infra::adapters::AwaitFirstAccountStatus(
                [&]() -> std::optional<AccountEvent> { ++polls; return std::nullopt; }, [] {},
                std::chrono::steady_clock::now() - std::chrono::seconds(1), out),
            2);
  // The file position is still at the start, so nothing was written.
  EXPECT_EQ(std::ftell(out), 0);
  std::fclose(out);
  EXPECT_EQ(polls, 0);
}

// Only the last two folder names are compared, because what lies above them depends on the user
// and the platform. Loopback addresses and additional certificate authorities must both stay off
// in these options.
TEST_F(AccountCheck, TheOptionsKeepTheVaultInThePerUserFolder) {
  const infra::adapters::AccountAdapterOptions options = infra::adapters::CheckAccountOptions("0.4.302");
  EXPECT_EQ(std::filesystem::path(options.vaultDirectory).filename(), "accounts");
  EXPECT_EQ(std::filesystem::path(options.vaultDirectory).parent_path().filename(), "zelmoran");
  EXPECT_EQ(options.clientVersion, "0.4.302");
  EXPECT_EQ(options.clientLabel, "Zelmoran");
  EXPECT_FALSE(options.allowLoopback);
  EXPECT_TRUE(options.certificateAuthorities.empty());
}

}  // namespace
