#pragma once

namespace infra::content {

// Moves the calling thread below normal priority so that content work never
// competes with the game loop. A refusal by the system is ignored.
void LowerThreadPriority();

}  // namespace infra::content
