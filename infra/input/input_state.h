#pragma once

// The flags the binding sampler and the mouse capture share.

namespace infra::input_internal {

struct MouseGuardState {
    bool mouseCaptured = false;
    // Set at start so the first poll never reports the motion of a whole menu visit.
    bool discardNextRelativeDelta = true;
    // Raised at capture, lowered once no mouse button is down.
    bool mouseButtonsHeldSinceCapture = false;
};

MouseGuardState& MouseGuard();

}  // namespace infra::input_internal
