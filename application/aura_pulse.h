#pragma once

// The slow breathing of a player's cosmetic aura, shared by the robot's glow
// and the light it carries.

namespace application {

// 0.62 to 1.0; computed in double precision so that every caller agrees.
float AuraPulse(double time, int player);

}  // namespace application
