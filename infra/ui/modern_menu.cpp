/*
 * Tracks which menu control has the focus. A control registers its rectangle, gets an index in
 * order of registration, and passes that index back to ask whether it is focused or accepted; the
 * state lives in the MenuInteraction of the render state. The rest ends a frame with the present
 * passes and the cursor, and rounds scissor rectangles to whole pixels.
 */
#include "infra/ui/modern_menu.h"

#include <algorithm>
#include <cmath>

#include "infra/render/state/render_state.h"
#include "infra/ui/hub_art.h"
#include "infra/ui/menu_present_pass.h"
#include "infra/ui/ui_frame.h"

namespace infra::ui {

namespace {

bool reducedMenuMotion = false;

}  // namespace

MenuInteraction& MenuInteractionState() { return render_internal::GetRenderState().menuInteraction; }

// A disabled control gets -1 and uses up no index, so those after it move down by one. A press
// inside the clipped rectangle moves the focus here but clears focusShown, so MenuControlFocused
// stays false until that is set again.
int RegisterMenuControl(Rectangle rect, bool enabled, bool ownsHorizontal) {
    if (!enabled) return -1;
    MenuInteraction& m = MenuInteractionState();
    const FrameContext& frame = GetFrameContext();
    const int index = m.controlCount++;
    m.targets.push_back(MenuFocusTarget{rect, frame.clipActive ? frame.clip : Rectangle{}, false, false});
    if (frame.pressed) {
        const Rectangle r = ClippedWidgetRect(rect);
        if (r.width > 0.0f && r.height > 0.0f && CheckCollisionPointRec(frame.position, r)) {
            m.focusIndex = index;
            m.focusShown = false;
        }
    }
    if (index == m.focusIndex) {
        m.focusOwnsHorizontal = ownsHorizontal;
        m.focusRect = rect;
        if (frame.clipActive) m.focusInScrollLayer = true;
    }
    return index;
}

bool MenuControlFocused(int index) {
    const MenuInteraction& m = MenuInteractionState();
    return index >= 0 && m.focusShown && index == m.focusIndex;
}

bool MenuControlAccepted(int index) { return MenuControlFocused(index) && MenuInteractionState().accepted; }

void EndFrame() {
    FrameContext& frame = GetFrameContext();
    if (!frame.down) frame.pressActive = false;
    for (MenuPresentPass* pass = MenuPresentPass::active; pass != nullptr; pass = pass->next) {
        if (pass->callback != nullptr) pass->callback(*pass->view, *pass->actions);
    }
    DrawMenuCursor();  // above everything
}

namespace detail {

// Rounds the edges outward, not the width: x 10.6 with width 20.6 spans 10 to 32, so 22 pixels,
// where rounding the width up alone would give 21 and cut the right edge.
ScissorBox MenuScissorBox(Rectangle rect) {
    const float left = std::floor(rect.x);
    const float top = std::floor(rect.y);
    const float right = std::ceil(rect.x + std::max(rect.width, 0.0f));
    const float bottom = std::ceil(rect.y + std::max(rect.height, 0.0f));
    return ScissorBox{(int)left, (int)top, (int)std::max(right - left, 0.0f), (int)std::max(bottom - top, 0.0f)};
}

}  // namespace detail

void ApplyMenuScissor(Rectangle rect) {
    // Antialiased edges inside the rectangle are never cut.
    const detail::ScissorBox box = detail::MenuScissorBox(rect);
    BeginScissorMode(box.x, box.y, box.width, box.height);
}

void SetMenuMotionPreference(bool reduced) { reducedMenuMotion = reduced; }
bool MenuMotionReduced() { return reducedMenuMotion; }

}  // namespace infra::ui
