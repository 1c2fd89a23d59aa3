#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace infra::adapters::accounts {

// What each queued request asks of the account worker.
enum CommandKind : std::uint32_t {
  kInitialize = 0,
  kDeviceLogin = 1,
  kSignOut = 2,
  kOpenPlaySession = 3,
  kHeartbeat = 4,
  kClosePlaySession = 5,
  kPrepareJoin = 6,
  kProveJoin = 7,
  kCancelJoin = 8,
  kReadMatchmaking = 9,
  kJoinMatchmaking = 10,
  kLeaveMatchmaking = 11,
  kReadPlayerProfile = 12,
  kPasswordLogin = 13,
  kReadAccountPreferences = 14,
  kWriteAccountPreferences = 15,
  kReadDevelopmentServers = 16,
  kReadShop = 17,
  kPurchaseShopOffer = 18,
};

inline constexpr std::uint32_t kLastCommandKind = kPurchaseShopOffer;

// One request for the worker, moved from the game thread into the queue and
// from the queue to the worker. The password is wiped from memory when the
// record that holds it goes, whichever road it took.
struct Command {
  std::uint32_t kind = 0;
  std::uint64_t requestId = 0;
  std::uint32_t number = 0;  // play-session sequence or offer price
  std::string target;        // address, server id, queue id or account id
  std::array<std::uint8_t, 32> challenge{};
  std::string key;       // matchmaking join key
  std::string selector;  // history cursor or offer id
  std::string userName;
  std::string password;
  std::string body;  // prepared JSON request body

  Command() = default;
  Command(const Command&) = default;
  Command(Command&&) noexcept = default;
  Command& operator=(const Command& other);
  Command& operator=(Command&& other) noexcept;
  ~Command();

  void WipePassword() noexcept;
};

// Sets the password so that later moves carry its one buffer along instead of
// copying it: a short text kept inside the string object would leave a copy
// in every record it was moved out of.
void AssignPassword(Command& command, const std::string& password);

// The join ticket the worker holds between a join and its proof.
struct PendingTicket {
  std::uint64_t requestId = 0;
  std::string serverId;
  std::string ticketId;
  std::array<std::uint8_t, 32> secret{};
  std::chrono::steady_clock::time_point expiry{};
};

}  // namespace infra::adapters::accounts
