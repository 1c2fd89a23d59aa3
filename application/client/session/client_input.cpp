/*
 * Turns one tick's input into a network message. An input goes out alone, or, once the session has
 * the batch level, with running press counts and together with the inputs before it, so a lost
 * packet's inputs return in the next. Press counters, previous buttons and the input ring live in
 * the session and carry over between calls, so inputs must come in tick order.
 */
#include "application/client/session/client_input.h"

#include <algorithm>

#include "application/client/session/network_stats.h"

namespace application::client::internal {
namespace {

constexpr uint16_t kInputBatchLevel = 2;
constexpr uint16_t kPlainBatchVersion = 2;

std::array<bool, 7> HeldFields(const core::InputState& input) {
    return {input.left != 0, input.right != 0, input.jump != 0,   input.hook != 0,
            input.fire != 0, input.portalA != 0, input.portalB != 0};
}

}  // namespace

uint64_t SendClientCommand(ClientContext& ctx, MsgInput input, bool reliable) {
    ClientSessionState& session = ctx.session;
    // Stamped even without a network; tick 300 takes slot 44 (300 % 256), replacing tick 44's
    // time.
    session.inputSendTimes[input.tick % kInputSendTimes] = ClockNow(ctx);
    if (!ctx.network) return 0;
    if (session.inputBatchLevel != kInputBatchLevel) return ctx.network->SendToServer(input, reliable);

    // The server recovers a press that fell between the inputs it consumed
    // from these counters, so they count rises and never reset in a session.
    const std::array<bool, 7> held = HeldFields(input.input);
    // Indices into HeldFields in pressCounters order: fire, hook, jump, portal A, portal B; left
    // and right are not counted.
    constexpr std::array<size_t, 5> kCountedFields{4, 3, 2, 5, 6};
    for (size_t i = 0; i < kCountedFields.size(); ++i) {
        const size_t field = kCountedFields[i];
        // Only a rise counts: fire held over three inputs adds one.
        if (held[field] && !session.previousButtons[field]) ++session.pressCounters[i];
    }
    session.previousButtons = held;
    input.firePresses = session.pressCounters[0];
    input.hookPresses = session.pressCounters[1];
    input.jumpPresses = session.pressCounters[2];
    input.portalAPresses = session.pressCounters[3];
    input.portalBPresses = session.pressCounters[4];

    auto& ring = session.inputRing;
    // A full ring drops its oldest input, keeping the entries oldest first.
    if (session.inputRingCount >= ring.size()) {
        std::move(ring.begin() + 1, ring.end(), ring.begin());
        ring.back() = input;
    } else {
        ring[session.inputRingCount++] = input;
    }

    MsgInputBatch batch;
    batch.version = session.batchNetcodeVersion != 0 && session.authoritative.portalsEnabled
                        ? session.batchNetcodeVersion
                        : kPlainBatchVersion;
    batch.mapGeneration = ctx.sessionGeneration;
    batch.lastSnapshotTick = session.lastAppliedSnapshotTick;
    batch.count = session.inputRingCount;
    batch.inputs = ring;
    return ctx.network->SendToServer(batch, reliable);
}

}  // namespace application::client::internal
