#pragma once

// The equipment page's playable fitting room: a small endless arena with one
// robot in the preview loadout, run by the match simulation, played with the
// gameplay controls while the pointer rests over it.

#include <memory>

#include "application/client/menus/menu_view.h"
#include "application/client/view/ui_input.h"
#include "application/cosmetic_messages.h"
#include "raylib_core/raylib.h"

namespace core {
struct GameState;
}

namespace infra::ui::equipment {

struct WorkshopWorld;

// The room's world, kept by the wardrobe; empty until the room is first
// drawn, and emptied to start the room over.
struct FittingRoomSession {
    std::shared_ptr<WorkshopWorld> world;
    void reset() { world.reset(); }
};

// One frame's input: the window clock, whether the pointer plays in the room,
// and the gameplay controls.
struct FittingRoomFrame {
    double now = 0.0;
    bool hovered = false;
    application::client::GameplayInput input{};
};

// One frame with the window's clock, pointer and controls.
void DrawPlayableFittingRoom(Rectangle room, const application::CosmeticLoadout& loadout,
                             const application::client::MenuViewState& view, FittingRoomSession& holder);
// One frame: the world made when missing, advanced, then drawn.
void DrawPlayableFittingRoom(Rectangle room, const application::CosmeticLoadout& loadout,
                             const application::client::MenuViewState& view, FittingRoomSession& holder,
                             const FittingRoomFrame& frame);

// Brings the robot back to the arena's middle once it has run 2912 units
// away: the robot, its hook, the live projectiles and the state's projectile
// and explosion records move by the same whole number of 2912-unit spans.
// Returns the shift (0 when the robot is within a span of the middle).
float RebaseFittingRoom(core::GameState& state);

// Withdraws this frame's menu navigation requests that came from keys and
// pad buttons the room plays with; nothing unless the pointer is over it.
void RouteFittingRoomNavigation(application::client::MenuViewState& view, application::client::MenuActions& actions,
                                bool overRoom, const application::client::GameplayKeyBindings& bindings,
                                const application::client::GamepadFrame& pad);

namespace detail {
// The keyboard as the routing reads it: whether a key was pressed this frame
// and whether a Shift key is down.
struct RoutingKeys {
    bool (*pressed)(int key) = nullptr;
    bool shift = false;
};
void RouteFittingRoomNavigation(application::client::MenuViewState& view, application::client::MenuActions& actions,
                                bool overRoom, const application::client::GameplayKeyBindings& bindings,
                                const application::client::GamepadFrame& pad, const RoutingKeys& keys);
}  // namespace detail

}  // namespace infra::ui::equipment
