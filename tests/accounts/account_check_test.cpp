#include "infra/adapters/accounts/client/account_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/accounts/account_service_fixture.h"

namespace {

using namespace zm_account_test;

using AccountCheck = AccountServiceTest;

struct CheckRun {
  int code = -1;
  std::string printed;
};

CheckRun RunCheck(const infra::adapters::AccountAdapterOptions& options, std::chrono::milliseconds wait) {
  std::FILE* out = std::tmpfile();
  CheckRun run;
  run.code = infra::adapters::CheckAccountDiagnostic(options, out, wait);
  std::rewind(out);
  char buffer[512];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), out)) > 0) run.printed.append(buffer, got);
  std::fclose(out);
  return run;
}

TEST_F(AccountCheck, PrintsThePhaseAndThePlayerOfTheStoredSignIn) {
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
  service_.Script("GET /v1/game/me", {{200, "{}", 1500}});
  const CheckRun run = RunCheck(Options(), std::chrono::milliseconds(100));
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.printed, "");
}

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
