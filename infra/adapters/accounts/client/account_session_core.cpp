// The session core of the account worker: the stored sign-in, the token
// refresh, every call made with the player's token, the start-up check and the
// sign-out. An authorized call holds the vault lock from its first read to
// its return, refresh included: another client of the same user waits for it
// and then reads the rotated tokens, instead of spending a refresh token that
// this call has already traded in.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "application/i18n.h"
#include "infra/adapters/accounts/client/account_worker.h"
#include "infra/adapters/accounts/client/matchmaking_failure.h"
#include "infra/adapters/accounts/wall_clock.h"
#include "infra/files/unreadable_file.h"

namespace infra::adapters {

using application::client::AccountPhase;
using accounts::Credentials;
using accounts::HttpResponse;

namespace {

constexpr std::int64_t kRefreshMarginMs = 30000;
constexpr char kMultiplayerPrefix[] = "/v1/multiplayer/";

const char* SessionTranslated(const char* text) { return application::client::i18n::Translate(text); }

bool Succeeded(int status) { return status >= 200 && status <= 299; }
bool Unreachable(int status) { return status == 0 || status >= 500; }

// Background reads whose failures the player does not need to hear about.
bool Quiet(const std::string& path) {
  return path == "/v1/game/preferences" || path == "/v1/game/development-servers";
}

void ClearTokens(Credentials& credentials) {
  credentials.accessToken.clear();
  credentials.refreshToken.clear();
  credentials.expiresAt = 0;
}

// One attempt with the current token, and its latency report.
HttpResponse Call(AccountAdapter::Impl& impl, const Credentials& current, const std::string& path,
                  const std::string& method, const nlohmann::json& body, bool quiet) {
  const accounts::SteadyTime start = impl.Now();
  HttpResponse answer;
  try {
    const std::string text = body.is_null() ? std::string() : body.dump();
    answer = accounts::Request(impl.httpOptions, path, method, text, current.accessToken);
  } catch (...) {
    if (!quiet) impl.Emit(application::client::HubHttpObserved{current.player.id, 0, false});
    throw;
  }
  if (Succeeded(answer.status)) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(impl.Now() - start).count();
    const auto clamped = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(elapsed, 0, std::numeric_limits<std::uint32_t>::max()));
    impl.Emit(application::client::HubHttpObserved{current.player.id, clamped, true});
  } else if (!quiet) {
    impl.Emit(application::client::HubHttpObserved{current.player.id, 0, false});
  }
  return answer;
}

}  // namespace

AccountAdapter::Impl::VaultHold::VaultHold(Impl& impl) : impl_(impl), taken_(!impl.vaultLock) {
  if (taken_) impl_.vaultLock = impl_.vault.Lock();
}

AccountAdapter::Impl::VaultHold::~VaultHold() {
  if (taken_) impl_.vaultLock.reset();
}

Credentials AccountAdapter::Impl::LoadCredentials() {
  std::optional<std::string> text;
  {
    const VaultHold hold(*this);
    text = vault.Read();
  }
  if (!text) throw std::runtime_error("No account vault");
  nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
  std::fill(text->begin(), text->end(), '\0');
  // A document that cannot be read is a stored sign-in that is there and
  // cannot be used. Let the parser's error through and the worker would take
  // it for any failed sign-in ("Link Zelmoran to your account again."); thrown
  // as its own error, the player reads that the stored sign-in could not be
  // read and must sign in again, and the log names the file.
  if (!document.is_object()) {
    infra::ReportUnreadableFile(vault.Path(), "its sign-in document cannot be read");
    throw accounts::UnreadableVault("Account vault corrupt");
  }
  std::string stored;
  Credentials read;
  try {
    const auto origin = document.find("origin");
    if (origin != document.end()) stored = origin->get<std::string>();
    if (stored != options.accountOrigin) throw std::runtime_error("Account origin mismatch");
    read = accounts::ReadCredentials(document);
  } catch (const nlohmann::json::exception&) {
    // A key of the wrong type is as damaged as a text that does not parse.
    infra::ReportUnreadableFile(vault.Path(), "its sign-in document cannot be read");
    throw accounts::UnreadableVault("Account vault corrupt");
  }
  read.player.administrator = false;
  return read;
}

void AccountAdapter::Impl::SaveCredentials(const Credentials& stored) {
  std::string text = accounts::StoreCredentials(stored, options.accountOrigin).dump();
  {
    const VaultHold hold(*this);
    vault.Save(text);
  }
  std::fill(text.begin(), text.end(), '\0');
  credentials = stored;
}

HttpResponse AccountAdapter::Impl::Authorized(const std::string& path, const std::string& method,
                                              const nlohmann::json& body, const std::string& expectedPlayerId) {
  const VaultHold hold(*this);
  Credentials current = LoadCredentials();
  credentials = current;
  if (!expectedPlayerId.empty() && expectedPlayerId != current.player.id) {
    throw std::runtime_error("Another account is signed in");
  }
  if (current.refreshToken.empty()) {
    if (current.banned) {
      Status(AccountPhase::Blocked, SessionTranslated("This account has been banned."));
      return HttpResponse{403, {}};
    }
    if (!current.offlineAllowed) throw std::runtime_error("No native authority");
    Status(AccountPhase::Offline, SessionTranslated("Your local profile is available. Sign back in to play online."));
    return HttpResponse{};
  }
  const bool quiet = Quiet(path);
  if (current.accessToken.empty() || current.expiresAt <= accounts::NowMs() + kRefreshMarginMs) {
    current = Refresh(current, quiet);
  }
  HttpResponse answer = Call(*this, current, path, method, body, quiet);
  if (answer.status == 401) {
    current = Refresh(current, quiet);
    answer = Call(*this, current, path, method, body, quiet);
  }
  const std::string code = accounts::ResponseCode(answer);
  if (answer.status == 403 && code == "account_banned") {
    ClearTokens(current);
    current.offlineAllowed = false;
    current.banned = true;
    SaveCredentials(current);
    Status(AccountPhase::Blocked, SessionTranslated("This account has been banned."));
  } else if (path.rfind(kMultiplayerPrefix, 0) != 0 && Unreachable(answer.status) && !quiet &&
             code != "multiplayer_unavailable") {
    Status(AccountPhase::Offline, SessionTranslated("The service is unavailable. You can still play locally."));
  }
  return answer;
}

Credentials AccountAdapter::Impl::Refresh(Credentials current, bool quiet) {
  if (current.refreshToken.empty()) throw std::runtime_error("No refresh authority");
  const std::string used = current.refreshToken;
  nlohmann::json request{{"refreshToken", used}};
  std::string body = request.dump();
  const HttpResponse answer = accounts::Request(httpOptions, "/v1/game/refresh", "POST", body, "");
  std::fill(body.begin(), body.end(), '\0');
  if (answer.status == 200) {
    Credentials fresh;
    try {
      const nlohmann::json document = nlohmann::json::parse(answer.body);
      fresh = accounts::ReadCredentials(document);
      fresh.expiresAt = accounts::ExpiresAtFrom(document.at("expiresIn"));
    } catch (...) {
      // The service took the refresh token: it cannot be used again.
      ClearTokens(current);
      current.offlineAllowed = true;
      current.banned = false;
      SaveCredentials(current);
      throw;
    }
    SaveCredentials(fresh);
    return fresh;
  }
  if (Unreachable(answer.status)) {
    // The service never took the token, so the sign-in stays whole for the
    // next attempt instead of signing the player out over a time-out.
    // With the sign-in whole the player hears of the outage, not "sign back in"; background reads stay quiet.
    if (!quiet) Status(AccountPhase::Offline, SessionTranslated("The service is unavailable. You can still play locally."));
    throw std::runtime_error("Refresh not confirmed");
  }
  // Another client of this user may have refreshed first with the same
  // token; its new sign-in is the one to keep.
  try {
    const Credentials stored = LoadCredentials();
    if (!stored.refreshToken.empty() && stored.refreshToken != used && stored.player.id == current.player.id) {
      credentials = stored;
      return stored;
    }
  } catch (const std::exception&) {
  }
  ClearTokens(current);
  current.offlineAllowed = false;
  current.banned = answer.status == 403;
  SaveCredentials(current);
  Status(current.banned ? AccountPhase::Blocked : AccountPhase::SignedOut, SessionTranslated("Sign back in to play online."));
  throw std::runtime_error("Refresh not confirmed");
}

void AccountAdapter::Impl::Initialize() {
  const HttpResponse answer = Authorized("/v1/game/me", "GET", nullptr, "");
  if (answer.status == 200) {
    const application::accounts::Profile profile = accounts::ReadProfile(nlohmann::json::parse(answer.body));
    if (credentials) credentials->player = profile;
    Status(AccountPhase::SignedIn, "");
  } else if (answer.status >= 1 && answer.status <= 499 && answer.status != 403) {
    Status(AccountPhase::SignedOut, SessionTranslated("Link Zelmoran to your account."));
  }
}

void AccountAdapter::Impl::Logout() {
  deviceCode.clear();
  pendingTicket.reset();
  try {
    Authorized("/v1/game/logout", "POST", nlohmann::json::object(), "");
  } catch (const std::exception&) {
    // Signing out never depends on the service.
  }
  // Held until the report is out, so another client of this user reads the
  // vault only once this one has told its player they are signed out.
  const VaultHold hold(*this);
  vault.Erase();
  credentials.reset();
  playSessionId.clear();
  Status(AccountPhase::SignedOut, SessionTranslated("Signed out."));
}

}  // namespace infra::adapters
