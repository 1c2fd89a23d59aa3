/*
 * Overwrites a command's password before its buffer is reused or freed: both assignments, the
 * destructor and the password setter go through the same wipe.
 */
#include "infra/adapters/accounts/client/command.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <utility>

namespace infra::adapters::accounts {
namespace {

// Past the length a string keeps inside its own object.
constexpr std::size_t kHeapPasswordCapacity = 32;

}  // namespace

Command& Command::operator=(const Command& other) {
  // Without this check, self-assignment would wipe the password before copying it.
  if (this == &other) return *this;
  WipePassword();
  kind = other.kind;
  requestId = other.requestId;
  number = other.number;
  target = other.target;
  challenge = other.challenge;
  key = other.key;
  selector = other.selector;
  userName = other.userName;
  password = other.password;
  body = other.body;
  return *this;
}

Command& Command::operator=(Command&& other) noexcept {
  if (this == &other) return *this;
  // Must precede the password's move, which may free the old buffer with its text still in it.
  WipePassword();
  kind = other.kind;
  requestId = other.requestId;
  number = other.number;
  target = std::move(other.target);
  challenge = other.challenge;
  key = std::move(other.key);
  selector = std::move(other.selector);
  userName = std::move(other.userName);
  password = std::move(other.password);
  body = std::move(other.body);
  return *this;
}

Command::~Command() { WipePassword(); }

void Command::WipePassword() noexcept {
  // Cleansing comes before clear(), which zeroes the size but may leave the characters in memory.
  if (!password.empty()) OPENSSL_cleanse(password.data(), password.size());
  password.clear();
}

void AssignPassword(Command& command, const std::string& password) {
  command.WipePassword();
  // An 8-character password still reserves 32, forcing a heap buffer that moves can hand over.
  command.password.reserve(std::max(kHeapPasswordCapacity, password.size()));
  command.password.assign(password);
}

}  // namespace infra::adapters::accounts
