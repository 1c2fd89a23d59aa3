#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The request bodies the service reads, each parsed whole or refused. Members
// not named here are ignored; anything else wrong makes the request invalid.
namespace services {

inline constexpr std::size_t kMaxLoginBytes = 128;
inline constexpr std::size_t kMaxPasswordBytes = 512;
inline constexpr std::size_t kMinNewPasswordBytes = 8;
inline constexpr std::size_t kMaxLabelBytes = 64;
inline constexpr std::size_t kMaxVersionBytes = 64;
inline constexpr std::size_t kMaxCheckedPlayers = 64;

// 1 to 128 bytes of strict UTF-8, at most 32 code points, no control
// characters and no marks that turn the direction of text.
bool IsValidDisplayName(std::string_view name);
// What a new account may be called: a valid display name without spaces at
// either end, so two names never differ only by them.
bool IsValidNewName(std::string_view name);

struct DeviceStartRequest {
  std::string label;
};
struct DevicePollRequest {
  std::string deviceCode;
};
struct PasswordLoginRequest {
  std::string login;
  std::string password;
};
struct RefreshRequest {
  std::string refreshToken;
};
struct SessionOpenRequest {
  std::string launchId;
  std::string version;
};
struct SessionTouchRequest {
  std::int64_t sequence = 0;
};
struct JoinTicketRequest {
  std::string serverId;  // lower case
  bool managed = false;  // asked for a managed match's seat
};
struct RedeemRequest {
  std::string ticketId;  // lower case
  std::string challengeHex;
  std::string proofHex;
};
struct PlayerCheckItem {
  std::string playerId;  // lower case
  std::string ticketId;  // lower case
};
struct PlayerCheckRequest {
  std::vector<PlayerCheckItem> players;
};

std::optional<DeviceStartRequest> ParseDeviceStart(std::string_view body);
std::optional<DevicePollRequest> ParseDevicePoll(std::string_view body);
std::optional<PasswordLoginRequest> ParsePasswordLogin(std::string_view body);
std::optional<RefreshRequest> ParseRefresh(std::string_view body);
std::optional<SessionOpenRequest> ParseSessionOpen(std::string_view body);
std::optional<SessionTouchRequest> ParseSessionTouch(std::string_view body);
std::optional<JoinTicketRequest> ParseJoinTicket(std::string_view body);
std::optional<RedeemRequest> ParseRedeem(std::string_view body);
std::optional<PlayerCheckRequest> ParsePlayerCheck(std::string_view body);
// An empty body or a JSON object: requests that carry nothing else.
bool IsEmptyRequest(std::string_view body);

// An application/x-www-form-urlencoded body; empty for a malformed one
// (bad escape, invalid UTF-8, a name given twice).
std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body);

// A user code as typed: letters of either case, with or without the dash.
// Empty when it cannot be one.
std::string NormalizeUserCode(std::string_view typed);

}  // namespace services
