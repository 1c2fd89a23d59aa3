// Sign-in by device code (approved on the website while the worker polls)
// and by login and password. Neither request carries a token; both end by
// storing the new sign-in in the vault.

#include <openssl/crypto.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

#include "application/i18n.h"
#include "infra/adapters/accounts/client/account_worker.h"
#include "infra/adapters/accounts/client/matchmaking_failure.h"
#include "infra/adapters/accounts/service_secret.h"
#include "infra/adapters/service_origins.h"

namespace infra::adapters {

using application::client::AccountPhase;
using accounts::HttpResponse;

namespace {

constexpr std::size_t kMaxUserNameBytes = 128;
constexpr std::size_t kMaxPasswordBytes = 512;
constexpr std::size_t kMaxVerificationLinkBytes = 256;
constexpr std::size_t kMaxUserCodeBytes = 16;
constexpr double kFirstPollSeconds = 5;
constexpr double kLongestPollSeconds = 60;
constexpr double kLongestCodeSeconds = 600;
constexpr char kClientId[] = "zelmoran-native";
constexpr char kLinkPath[] = "/game/link?code=";

const char* SignInTranslated(const char* text) { return application::client::i18n::Translate(text); }

bool SignInUnreachable(int status) { return status == 0 || status >= 500; }

std::chrono::steady_clock::duration Seconds(double seconds) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

// A number of seconds from the service, held to [low, high].
double ClampedSeconds(const nlohmann::json& value, double low, double high) {
  const double seconds = value.get<double>();
  if (!(seconds >= low)) return low;  // NaN included
  return std::min(seconds, high);
}

void Cleanse(std::string& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
}

}  // namespace

void AccountAdapter::Impl::Login() {
  deviceCode.clear();
  pendingTicket.reset();
  const nlohmann::json request{{"clientId", kClientId}, {"label", options.clientLabel}};
  const HttpResponse answer = accounts::Request(httpOptions, "/v1/game/device/start", "POST", request.dump(), "");
  if (answer.status != 200) {
    Status(AccountPhase::DeviceStartFailed, SignInTranslated("Could not start sign-in. Try again."));
    return;
  }
  const nlohmann::json document = nlohmann::json::parse(answer.body);
  deviceCode = document.at("deviceCode").get<std::string>();
  accounts::DecodeSecret(deviceCode);
  const std::string link = document.at("verificationUriComplete").get<std::string>();
  const auto onSite = [&](const std::string& origin) {
    return !origin.empty() && link.rfind(origin + kLinkPath, 0) == 0;
  };
  if (link.size() > kMaxVerificationLinkBytes || !(onSite(options.websiteOrigin) || onSite(options.playerWebsiteOrigin))) {
    throw std::runtime_error("Invalid verification origin");
  }
  phase = AccountPhase::AwaitingDevice;
  const std::string userCode = document.at("userCode").get<std::string>();
  if (userCode.size() > kMaxUserCodeBytes) throw std::runtime_error("Invalid device code");
  const double lifetime = ClampedSeconds(document.at("expiresIn"), 0, kLongestCodeSeconds);
  application::client::AccountStatus status;
  status.phase = AccountPhase::AwaitingDevice;
  status.userCode = userCode;
  status.verificationLink = link;
  status.message = SignInTranslated("Authorize this device on the Zelmoran website.");
  // The code's clock starts with its answer, before the game can see it: a
  // status read first would let time pass that the first poll never counts.
  const accounts::SteadyTime now = Now();
  nextDevicePoll = now + Seconds(kFirstPollSeconds);
  deviceExpiry = now + Seconds(lifetime);
  // The browser may not open (none installed, no desktop): the terminal
  // always has the address and the code. The operator's command to approve
  // it needs the service's state folder, which only the scripts that start
  // the service know: they print it.
  Log("Account: approve this device at " + link + " (code " + userCode + ").");
  Emit(std::move(status));
}

void AccountAdapter::Impl::PollDevice() {
  const accounts::SteadyTime now = Now();
  if (now >= deviceExpiry) {
    deviceCode.clear();
    Status(AccountPhase::SignedOut, SignInTranslated("The code has expired. Start sign-in again."));
    return;
  }
  nextDevicePoll = now + Seconds(kFirstPollSeconds);
  const nlohmann::json request{{"deviceCode", deviceCode}};
  const HttpResponse answer = accounts::Request(httpOptions, "/v1/game/device/poll", "POST", request.dump(), "");
  // An outage does not end the sign-in; only the code's lifetime does.
  if (SignInUnreachable(answer.status)) return;
  if (answer.status != 200) {
    deviceCode.clear();
    Status(AccountPhase::SignedOut, SignInTranslated("Sign-in was declined or expired."));
    return;
  }
  const nlohmann::json document = nlohmann::json::parse(answer.body);
  const std::string state = document.at("status").get<std::string>();
  if (state == "pending" || state == "slow_down") {
    nextDevicePoll = now + Seconds(ClampedSeconds(document.at("interval"), kFirstPollSeconds, kLongestPollSeconds));
    return;
  }
  deviceCode.clear();
  if (state != "approved") {
    Status(AccountPhase::SignedOut, SignInTranslated("Sign-in was declined or expired."));
    return;
  }
  const nlohmann::json& granted = document.at("credentials");
  accounts::Credentials signedIn = accounts::ReadCredentials(granted);
  signedIn.expiresAt = accounts::ExpiresAtFrom(granted.at("expiresIn"));
  // The vault lock ends with the save: the report only queues an event for
  // the main thread, and other clients of this user need not wait on it.
  SaveCredentials(signedIn);
  Status(AccountPhase::SignedIn, "");
}

void AccountAdapter::Impl::PasswordLogin(accounts::Command& command) {
  deviceCode.clear();
  pendingTicket.reset();
  if (command.userName.empty() || command.userName.size() > kMaxUserNameBytes || command.password.empty() ||
      command.password.size() > kMaxPasswordBytes) {
    command.WipePassword();
    Status(AccountPhase::SignedOut, SignInTranslated("Enter your username and password."));
    return;
  }
  Status(AccountPhase::SigningIn, SignInTranslated("Signing in..."));
  nlohmann::json request{{"login", command.userName}, {"password", command.password}};
  command.WipePassword();
  std::string body = request.dump();
  Cleanse(request["password"].get_ref<std::string&>());
  const HttpResponse answer = accounts::Request(httpOptions, "/v1/game/password/login", "POST", body, "");
  Cleanse(body);
  if (answer.status == 200) {
    const nlohmann::json document = nlohmann::json::parse(answer.body);
    accounts::Credentials signedIn = accounts::ReadCredentials(document);
    if (signedIn.accessToken.empty() || signedIn.refreshToken.empty()) {
      throw std::runtime_error("Missing native credentials");
    }
    signedIn.expiresAt = accounts::ExpiresAtFrom(document.at("expiresIn"));
    // The lock ends with the save, before the report, as for a device sign-in.
    SaveCredentials(signedIn);
    retryInitializeAt = {};
    Status(AccountPhase::SignedIn, "");
    return;
  }
  const std::string code = accounts::ResponseCode(answer);
  if (code == "account_banned") {
    Status(AccountPhase::Blocked, SignInTranslated("This account has been suspended."));
  } else if (code == "onboarding_required") {
    Status(AccountPhase::SignedOut,
           SignInTranslated("Choose a display name on the website to finish setting up your account."));
  } else if (answer.status == 429) {
    Status(AccountPhase::SignedOut, SignInTranslated("Too many attempts. Wait a minute before trying again."));
  } else if (answer.status == 400 || answer.status == 401) {
    Status(AccountPhase::SignedOut, SignInTranslated("Incorrect username or password."));
  } else {
    Status(AccountPhase::SignedOut, SignInTranslated("Sign-in is unavailable. Try again in a moment."));
  }
}

}  // namespace infra::adapters
