#pragma once
// Two-bone inverse kinematics shared by the legs and the arms.
#include "core/vec2.h"

namespace infra::vedav {

// The middle joint of a chain from root to end with bones of the given
// lengths, bent to the side `side` (+1 or -1, or 0 for none) of the root-end
// direction turned a quarter. Out of reach the chain lies straight; an end on
// the root (within 0.001) puts the joint one bone behind it without dividing
// by the tiny distance.
core::Vec2 SolveTwoBoneJoint(core::Vec2 root, core::Vec2 end, float upper, float lower, float side);

}  // namespace infra::vedav
