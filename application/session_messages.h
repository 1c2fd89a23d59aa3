#pragma once

// The host's session commands and the server's session information.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace application {

inline constexpr size_t kSessionTokenBytes = 33;       // 32 characters and a NUL
inline constexpr size_t kSessionServerNameBytes = 64;
inline constexpr size_t kSessionMapPathBytes = 512;
inline constexpr size_t kSessionMessageBytes = 128;
inline constexpr uint8_t kMaxSessionPlayers = 16;
inline constexpr uint16_t kMaxSessionScoreLimit = 100;
inline constexpr uint16_t kMaxSessionTimeLimitMinutes = 120;

enum class SessionCommand : uint8_t {
    Query = 0,    // identify as the host and ask for the current information
    Apply = 1,    // apply the settings carried by the command
    Restart = 2,  // reload the map and restart the match
    Pause = 3,
    Resume = 4,
};

// Text fields are NUL-terminated and NUL-padded to their full width.
struct MsgSessionCommand {
    std::array<char, kSessionTokenBytes> token{};  // the server obeys only the matching host
    std::array<char, kSessionServerNameBytes> serverName{};
    std::array<char, kSessionMapPathBytes> mapPath{};
    uint32_t requestId = 0;  // 0: no confirmation wanted; otherwise echoed back
    SessionCommand command = SessionCommand::Query;
    uint8_t mode = 1;  // a core::MatchMode, 0 to 3
    uint8_t maxPlayers = 1;
    uint16_t scoreLimit = 0;
    uint16_t timeLimitMinutes = 0;
    bool operator==(const MsgSessionCommand&) const = default;
};

struct MsgSessionInfo {
    bool managed = false;  // the server runs a backend-managed match
    std::array<char, kSessionServerNameBytes> serverName{};
    std::array<char, kSessionMapPathBytes> mapPath{};
    std::array<char, kSessionMessageBytes> message{};  // empty on success, else the refusal
    uint32_t requestId = 0;      // the command this answers, 0 for none
    uint32_t mapGeneration = 0;  // changes whenever a new map or a restart begins
    uint32_t serverTick = 0;
    bool isHost = false;
    bool paused = false;
    bool accepted = true;
    uint8_t mode = 0;
    uint8_t maxPlayers = 8;
    uint16_t scoreLimit = 0;
    uint16_t timeLimitMinutes = 0;
    bool operator==(const MsgSessionInfo&) const = default;
};

// A text field of these messages: cut to the field, always NUL-terminated.
template <size_t N>
void SetSessionText(std::array<char, N>& field, const std::string& text) {
    field.fill('\0');
    std::memcpy(field.data(), text.data(), std::min(text.size(), N - 1));
}

// The text of a field, up to its first NUL.
template <size_t N>
std::string SessionText(const std::array<char, N>& field) {
    return std::string(field.data(), strnlen(field.data(), N));
}

}  // namespace application
