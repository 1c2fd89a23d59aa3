#pragma once

#include <array>
#include <cstdint>

#include "application/session_messages.h"
#include "application/tutorial/state.h"

namespace application {

struct MsgTutorialState {
    uint32_t mapGeneration = 0;  // never 0; states of another generation are ignored
    uint32_t serverTick = 0;
    tutorial::State state;
    bool operator==(const MsgTutorialState&) const = default;
};

struct MsgTutorialCommand {
    std::array<char, kSessionTokenBytes> token{};
    uint32_t requestId = 0;  // never 0
    tutorial::Command command = tutorial::Command::Restart;
    uint8_t chapter = 0;  // 0 to 4, read by SelectChapter
    bool operator==(const MsgTutorialCommand&) const = default;
};

}  // namespace application
