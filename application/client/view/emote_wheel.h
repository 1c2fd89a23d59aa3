#pragma once

// The emote wheel's sectors and the limit of the aim offset. Angle 0 points
// up and grows clockwise, in screen coordinates.

#include <cstdint>

#include "application/expression_messages.h"
#include "core/vec2.h"

namespace application::client {

int EmoteWheelCount(int wheel, uint16_t capability);
Emote EmoteWheelEntry(int wheel, int sector);
// Where the pointer sits on the emote's sector, (0, 0) for none.
core::Vec2 EmoteWheelPointer(Emote emote, uint16_t capability);
Emote SelectWheelEmote(core::Vec2 pointer, int wheel, uint16_t capability);

}  // namespace application::client

namespace application::client::internal {

core::Vec2 ClampAimOffset(core::Vec2 offset, float maxLength);

}  // namespace application::client::internal
