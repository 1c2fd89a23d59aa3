// The sign-in, play-session and join handlers of the account worker. Until
// the service calls are built they answer as an unreachable sign-in would,
// so that every request still gets its one answer; the join proof is whole.

#include "application/i18n.h"
#include "infra/adapters/accounts/client/account_worker.h"
#include "infra/adapters/accounts/join_proof.h"

namespace infra::adapters {

using application::client::AccountPhase;

namespace {

const char* Translated(const char* text) { return application::client::i18n::Translate(text); }

constexpr std::size_t kMaxUserNameBytes = 128;
constexpr std::size_t kMaxPasswordBytes = 512;

}  // namespace

void AccountAdapter::Impl::Initialize() { Status(AccountPhase::SignedOut, Translated("Link Zelmoran to your account.")); }

void AccountAdapter::Impl::Login() {
  Status(AccountPhase::DeviceStartFailed, Translated("Could not start sign-in. Try again."));
}

void AccountAdapter::Impl::PollDevice() {
  deviceCode.clear();
  Status(AccountPhase::SignedOut, Translated("Sign-in was declined or expired."));
}

void AccountAdapter::Impl::PasswordLogin(const accounts::Command& command) {
  if (command.userName.empty() || command.userName.size() > kMaxUserNameBytes || command.password.empty() ||
      command.password.size() > kMaxPasswordBytes) {
    Status(AccountPhase::SignedOut, Translated("Enter your username and password."));
    return;
  }
  Status(AccountPhase::SignedOut, Translated("Sign-in is unavailable. Try again in a moment."));
}

void AccountAdapter::Impl::Logout() {
  credentials.reset();
  playSessionId.clear();
  Status(AccountPhase::SignedOut, Translated("Signed out."));
}

void AccountAdapter::Impl::Session() { Emit(application::client::PlaySessionExpired{}); }

// No play session is ever open here, and a heartbeat without one does nothing.
void AccountAdapter::Impl::Heartbeat(unsigned, bool) {}

void AccountAdapter::Impl::Join(const std::string&, std::uint64_t requestId) {
  Emit(application::client::JoinFailed{requestId, Translated("Could not prepare the server connection.")});
}

void AccountAdapter::Impl::Proof(const accounts::Command& command) {
  const bool matches = pendingTicket && pendingTicket->requestId == command.requestId &&
                       pendingTicket->serverId == command.target && Now() < pendingTicket->expiry;
  if (!matches) {
    Emit(application::client::JoinFailed{command.requestId,
                                         Translated("The server or ticket does not match this connection.")});
    return;
  }
  application::client::JoinProofReady ready;
  ready.requestId = command.requestId;
  ready.ticketId = pendingTicket->ticketId;
  ready.proof = accounts::CreateJoinProof(pendingTicket->ticketId, pendingTicket->serverId, pendingTicket->secret,
                                          command.challenge);
  pendingTicket.reset();
  Emit(std::move(ready));
}

}  // namespace infra::adapters
