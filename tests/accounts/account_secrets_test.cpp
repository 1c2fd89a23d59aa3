#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/accounts/account_service_fixture.h"

namespace {

using namespace zm_account_test;

using AccountSecrets = AccountServiceTest;

// Binary mode and the stream iterators keep every byte, zeros and line ends included, so the
// search covers encrypted files as well.
std::string WholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Signs in, refreshes, plays, joins and signs out while everything the
// program writes is kept; no secret may appear in any of it.
TEST_F(AccountSecrets, NoTokenOrPasswordIsWrittenInTheClear) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::vector<std::string> files;
  {
    auto& adapter = Open();
    adapter.BeginPasswordLogin(kStandInLogin, kStandInPassword);
    StatusOf(AccountPhase::SignedIn);
    // The stored token runs out: the next call refreshes it first.
    nlohmann::json stored = Stored().value();
    // Changes the vault while the adapter is open. The refresh count below proves that the adapter
    // noticed the expiry.
    stored["expiresAt"] = 0;
    Store(stored);
    adapter.StartPlaySession();
    Next<application::client::PlaySessionReady>();
    adapter.PrepareJoin("127.0.0.1:8303", 1);
    Next<application::client::JoinTicketReady>();
    // Must run before `SignOut`, while the vault still holds a live sign-in.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_.path())) {
      if (entry.is_regular_file()) files.push_back(WholeFile(entry.path()));
    }
    adapter.SignOut();
    StatusOf(AccountPhase::SignedOut);
    Close();
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_.path())) {
    if (entry.is_regular_file()) files.push_back(WholeFile(entry.path()));
  }
  files.push_back(testing::internal::GetCapturedStdout());
  files.push_back(testing::internal::GetCapturedStderr());

  std::vector<std::string> secrets = service_.Secrets();
  // Without a minimum, an empty list would let the search below pass without comparing anything.
  ASSERT_GE(secrets.size(), 5u) << "two sign-ins' tokens and a ticket secret";
  EXPECT_GE(service_.CallsTo("/v1/game/refresh"), 1u);
  secrets.push_back(kStandInPassword);
  for (const std::string& secret : secrets) {
    for (const std::string& written : files) EXPECT_EQ(written.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
