/*
 * Decides, while the pointer rests over the room, which menu requests were made only by controls
 * the room plays with, and clears those. The public overload wraps raylib's keyboard and passes it
 * to the detail version. That version gathers the keys and pad button behind a request into a
 * Sources record, sorted into bound and free, and clears the request when nothing free asked for
 * it. The summary flags in the menu input are settled last, because they depend on which requests
 * survived.
 */
#include <array>

#include "infra/ui/pages/fitting_room.h"
#include "raylib_core/raylib.h"

namespace infra::ui::equipment {

namespace {

namespace ac = application::client;

// The gameplay bindings the room plays with: move left, move right, jump,
// fire and hook.
constexpr std::array<size_t, 5> kPlayBindings{0, 1, 2, 6, 7};
// Pad actions 0 to 5: move left, move right, jump, alternative jump, fire, hook.
constexpr int kPlayPadActions = 6;

bool BoundKey(const ac::GameplayKeyBindings& bindings, int key) {
    for (const size_t index : kPlayBindings) {
        if (bindings.codes[index] == key) return true;
    }
    return false;
}

// The binding alone is not enough: the action must also be down this frame, so a button bound to a
// play action that is not down still counts as a menu press.
bool HeldForPlay(const ac::MenuViewState& view, const ac::GamepadFrame& pad, ac::PadButton button) {
    for (int action = 0; action < kPlayPadActions; ++action) {
        const size_t i = static_cast<size_t>(action);
        if (view.gamepad.bindings[i] == static_cast<int32_t>(button) && pad.action_down[i]) return true;
    }
    return false;
}

// The sources of one request this frame: pressed bound ones and pressed free ones.
struct Sources {
    bool bound = false;
    bool free = false;
    void Key(const ac::GameplayKeyBindings& bindings, bool pressed, int key) {
        if (!pressed) return;
        (BoundKey(bindings, key) ? bound : free) = true;
    }
    void Pad(bool pressed, bool forPlay) {
        if (!pressed) return;
        (forPlay ? bound : free) = true;
    }
    // The request stays unless only the room's own controls made it.
    bool Withdrawn() const { return bound && !free; }
};

bool RaylibKeyPressed(int key) { return IsKeyPressed(key); }

}  // namespace

namespace detail {

void RouteFittingRoomNavigation(ac::MenuViewState& view, ac::MenuActions& actions, bool overRoom,
                                const ac::GameplayKeyBindings& bindings, const ac::GamepadFrame& pad,
                                const RoutingKeys& keys) {
    // Away from the room the menu keeps its requests untouched; a missing key function also ends
    // here, before it could be called.
    if (!overRoom || keys.pressed == nullptr) return;
    const auto pressed = keys.pressed;
    const bool tab = pressed(KEY_TAB);
    const auto held = [&](ac::PadButton button) { return HeldForPlay(view, pad, button); };
    ac::MenuInput& input = view.input;
    bool padBound = false, padFree = false;
    // Sources comes in by value and gains the pad press here. With Up bound to jump and an unbound
    // D-pad up pressed in the same frame, both flags are set and the request stays.
    const auto route = [&](bool& request, Sources sources, bool padPressed, bool padForPlay) {
        sources.Pad(padPressed, padForPlay);
        if (padPressed) (padForPlay ? padBound : padFree) = true;
        if (request && sources.Withdrawn()) request = false;
    };

    Sources next;
    next.Key(bindings, pressed(KEY_DOWN), KEY_DOWN);
    next.Key(bindings, tab && !keys.shift, KEY_TAB);
    route(input.next, next, pad.navigate_down, held(ac::PadButton::DpadDown));

    Sources previous;
    previous.Key(bindings, pressed(KEY_UP), KEY_UP);
    previous.Key(bindings, tab && keys.shift, KEY_TAB);
    route(input.previous, previous, pad.navigate_up, held(ac::PadButton::DpadUp));

    Sources right;
    right.Key(bindings, pressed(KEY_RIGHT), KEY_RIGHT);
    // A pad move to the right counts as play even when the D-pad button is not bound to it; left
    // works the same way.
    route(input.right, right, pad.navigate_right, pad.move_right || held(ac::PadButton::DpadRight));

    Sources left;
    left.Key(bindings, pressed(KEY_LEFT), KEY_LEFT);
    route(input.left, left, pad.navigate_left, pad.move_left || held(ac::PadButton::DpadLeft));

    Sources accept;
    accept.Key(bindings, pressed(KEY_ENTER), KEY_ENTER);
    route(input.accept, accept, pad.accept, held(ac::PadButton::A));

    Sources back;
    back.Key(bindings, pressed(KEY_ESCAPE), KEY_ESCAPE);
    // Remembered so that backConsumed is set only when the routing itself cleared the request, not
    // when there was none.
    const bool backBefore = input.back;
    route(input.back, back, pad.back, held(ac::PadButton::B) || held(ac::PadButton::Menu));
    if (backBefore && !input.back) actions.backConsumed = true;

    // Only the key matching the step's sign is looked at, so a step with no bound page key pressed
    // is kept.
    if (input.pageStep != 0) {
        Sources scroll;
        const int key = input.pageStep > 0 ? KEY_PAGE_DOWN : KEY_PAGE_UP;
        scroll.Key(bindings, pressed(key), key);
        if (scroll.Withdrawn()) input.pageStep = 0;
    }

    // Runs after the routes above, since one free pad press among them keeps the flag.
    if (padBound && !padFree) input.gamepadNavigated = false;
    if (!input.next && !input.previous && !input.right && !input.left) input.directionalMove = false;
}

}  // namespace detail

void RouteFittingRoomNavigation(ac::MenuViewState& view, ac::MenuActions& actions, bool overRoom,
                                const ac::GameplayKeyBindings& bindings, const ac::GamepadFrame& pad) {
    detail::RoutingKeys keys;
    keys.pressed = RaylibKeyPressed;
    keys.shift = IsKeyDown(KEY_LEFT_SHIFT) || IsKeyDown(KEY_RIGHT_SHIFT);
    detail::RouteFittingRoomNavigation(view, actions, overRoom, bindings, pad, keys);
}

}  // namespace infra::ui::equipment
