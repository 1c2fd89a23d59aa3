#pragma once

// The input stream of a headless bot: one input per 0.02 s step that runs
// left and right, jumps, throws and holds its hook and fires now and then,
// with press counters as a real client keeps them.

#include <cstdint>
#include <deque>

#include "application/snapshot_messages.h"

namespace bots {

struct BotInputPattern {
    uint32_t seed = 0;      // staggers the phases of different bots
    uint32_t sequence = 0;  // of the last input made; the first one is 1
    application::MsgInput last;
};

application::MsgInput NextBotInput(BotInputPattern& pattern);

// The unreliable batch a streaming client sends each step: the newest
// inputs of `recent` (oldest first), at most six.
application::MsgInputBatch BuildInputBatch(const std::deque<application::MsgInput>& recent, uint16_t version,
                                           uint32_t sessionEpoch, uint32_t lastSnapshotTick);

}  // namespace bots
