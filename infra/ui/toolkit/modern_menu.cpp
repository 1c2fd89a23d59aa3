/*
 * Moves one focus index over the controls that a menu registers anew in each frame. BeginMenuFrame
 * feeds the pointer to the UI frame; BeginModernMenu then moves the focus over the rectangles
 * gathered in the previous frame and empties the list. The widgets register again in call order
 * and ask whether they are focused or accepted, and EndModernMenu keeps their count for the next
 * frame. This state lives in the render state's menuInteraction. BeginMenuFrame has to run first,
 * since BeginModernMenu reads the button state it sets.
 */
#include "infra/ui/toolkit/modern_menu.h"

#include <algorithm>
#include <cmath>

#include "infra/render/state/render_state.h"
#include "infra/ui/menus/menu_present_pass.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

// BeginModernMenu overwrites this from the view, so a value set through SetMenuMotionPreference
// holds only until the next menu frame.
bool reducedMenuMotion = false;

}  // namespace

MenuInteraction& MenuInteractionState() { return render_internal::GetRenderState().menuInteraction; }

namespace {

// Guards the index into savedFocus. A menu outside the range, such as a dialog with id 120, opens
// on its first control and stores nothing when left.
bool SavesFocus(int menuIndex) { return menuIndex >= 0 && menuIndex < kSavedMenuCount; }

// The nearest target in direction d along one axis; the focus when none qualifies.
int NearestTarget(const MenuInteraction& m, bool vertical, int d) {
    // Needs a focus index inside targets; MoveFocus checks that before it calls.
    const MenuFocusTarget& focused = m.targets[(size_t)m.focusIndex];
    const Rectangle s = focused.rect;
    auto along = [vertical](Rectangle r) { return vertical ? r.y : r.x; };
    auto across = [vertical](Rectangle r) { return vertical ? r.x : r.y; };
    auto length = [vertical](Rectangle r) { return vertical ? r.height : r.width; };
    auto breadth = [vertical](Rectangle r) { return vertical ? r.width : r.height; };
    float best = INFINITY;
    int result = m.focusIndex;
    for (size_t i = 0; i < m.targets.size(); i++) {
        const MenuFocusTarget& target = m.targets[i];
        Rectangle t = target.rect;
        const Rectangle c = target.clip;
        const Rectangle f = focused.clip;
        const bool otherClip = c.x != f.x || c.y != f.y || c.width != f.width || c.height != f.height;
        // An empty clip means the target lies in no scroll area. Targets in the focus's own area
        // stay uncut, so the focus can step to a row that is scrolled out of sight.
        if (c.width > 0.0f && otherClip) {
            // A target scrolled out of its own area cannot take the focus.
            t = GetCollisionRec(t, c);
            if (!(t.width > 0.0f) || !(t.height > 0.0f)) continue;
        }
        // Distance between the two centres, positive in direction d. From a row at y 100 to one at
        // y 150, both 40 high, a is 50 going down and -50 going up. The cutoff below drops the
        // focus itself (0) and whatever lies behind it.
        const float a = ((along(t) - along(s)) + (length(t) - length(s)) * 0.5f) * (float)d;
        if (a <= 1.0f) continue;
        const float b = std::fabs((across(t) - across(s)) + (breadth(t) - breadth(s)) * 0.5f);
        // Negative while the two rectangles overlap across the direction of travel, as rows of one
        // column do.
        const float gapAcross = b - (breadth(t) + breadth(s)) * 0.5f;
        const float gapAlong = a - (length(t) + length(s)) * 0.5f;
        float penalty = 0.0f;
        if (gapAcross > 0.0f) {
            // A target off to the side must lie mostly beyond the focus. With both 40 high and
            // centres 20 apart, gapAlong is -20, below the limit of -16, so it counts as a
            // neighbour in the same row and is skipped.
            if (gapAlong < -0.4f * std::min(length(s), length(t))) continue;
            penalty = 4.0f * gapAcross;
        }
        // The lowest score wins. The rows at y 100 and 150 leave a gap of 10 and score 10 + 0.05 *
        // 50 = 12.5; a target that is 10 clear to the side pays 40 more for that alone.
        const float score = 0.15f * b + std::max(gapAlong, 0.0f) + penalty + 0.05f * a;
        // Strictly less, so on a tie the control registered first wins.
        if (score < best) {
            best = score;
            result = (int)i;
        }
    }
    return result;
}

void MoveFocus(MenuInteraction& m, bool arrows, bool vertical, int d) {
    // Without arrows the focus steps through registration order and wraps: from 0 back by one
    // among 5 controls gives (-1 + 5) % 5 = 4. The callers make sure the count is not zero, which
    // the modulo needs.
    if (!arrows) {
        const int count = m.lastControlCount;
        m.focusIndex = ((m.focusIndex + d) % count + count) % count;
        return;
    }
    if (m.focusIndex < 0 || (size_t)m.focusIndex >= m.targets.size()) {
        m.focusIndex = 0;
        return;
    }
    const MenuFocusTarget& focused = m.targets[(size_t)m.focusIndex];
    // A control that claims this vertical key keeps the focus and finds the direction in
    // verticalBump, which lasts one frame.
    if (vertical && (d < 0 ? focused.ownsUp : focused.ownsDown)) {
        m.verticalBump = d;
        return;
    }
    m.focusIndex = NearestTarget(m, vertical, d);
}

}  // namespace

void BeginMenuFrame(const application::client::MenuViewState& view) {
    const application::client::MenuInput& in = view.input;
    const core::Vec2 press = in.pressPoint.value_or(view.pointer);
    const core::Vec2 release = in.releasePoint.value_or(view.pointer);
    BeginFrame(Vector2{view.pointer.x, view.pointer.y}, in.pointerDown, in.primaryPressed, in.primaryReleased,
               Vector2{press.x, press.y}, Vector2{release.x, release.y});
}

void BeginModernMenu(const application::client::MenuViewState& view, int menuIndex) {
    MenuInteraction& m = MenuInteractionState();
    const application::client::MenuInput& input = view.input;
    reducedMenuMotion = view.reduceMenuMotion;
    // The focus of the menu being left is stored before the new one is loaded. The zero control
    // count then stops navigation in this frame from using the old menu's rectangles.
    if (menuIndex != m.menuId) {
        if (SavesFocus(m.menuId)) m.savedFocus[(size_t)m.menuId] = m.focusIndex;
        m.menuId = menuIndex;
        m.focusIndex = SavesFocus(menuIndex) ? m.savedFocus[(size_t)menuIndex] : 0;
        m.lastControlCount = 0;
        m.scrollLayers = 0;
        m.targets.clear();
        m.focusOwnsHorizontal = false;
        m.draggedSlider = -1;
        m.thumbDragging = false;
    }
    if (!GetFrameContext().down) {
        m.draggedSlider = -1;
        m.thumbDragging = false;
    }
    // Pointer use hides the focus until the next key or button.
    const Vector2 pointer{view.pointer.x, view.pointer.y};
    if (std::fabs(pointer.x - m.lastPointer.x) + std::fabs(pointer.y - m.lastPointer.y) > 1.0f) m.focusShown = false;
    m.lastPointer = pointer;

    bool capturing = false;
    for (const application::client::KeyBindingViewEntry& row : view.keyBindingRows) capturing |= row.capturing;
    m.lastScrollLayers = m.scrollLayers;
    m.scrollLayers = 0;
    // A binding waiting for its key takes Page Up and Page Down as keys too.
    m.pageStep = capturing ? 0 : input.pageStep;
    if (capturing) {
        // A binding waits for its key: nothing navigates.
        m.navigated = false;
        m.verticalBump = 0;
        m.horizontalStep = 0;
        m.accepted = false;
    } else {
        // focusOwnsHorizontal still tells what the previous frame's focused control registered: a
        // slider gets left and right as horizontalStep, while for other controls they move the
        // focus.
        const bool horizontalKey = input.right || input.left;
        const bool takesStep = horizontalKey ? m.focusOwnsHorizontal : true;
        const bool movesHorizontally = horizontalKey && !m.focusOwnsHorizontal;
        const int step = (input.right ? 1 : 0) - (input.left ? 1 : 0);
        m.verticalBump = 0;
        if (input.next || input.previous) {
            m.navigated = true;
            // While the focus is hidden, the first key only shows it where it stands; the next one
            // moves it.
            if (m.focusShown && m.lastControlCount > 0) MoveFocus(m, input.directionalMove, true, input.previous ? -1 : 1);
            m.focusShown = true;
            m.horizontalStep = takesStep ? step : 0;
        } else if (movesHorizontally) {
            m.navigated = true;
            if (m.focusShown && m.lastControlCount > 0) MoveFocus(m, input.directionalMove, false, input.left ? -1 : 1);
            m.focusShown = true;
            m.horizontalStep = 0;
        } else {
            m.navigated = false;
            m.horizontalStep = takesStep ? step : 0;
        }
        if (input.gamepadNavigated || input.back) m.focusShown = true;
        m.accepted = input.accept;
        // Showing the focus here lets an accept act at once even after pointer use, because
        // MenuControlAccepted answers only for a shown focus.
        if (m.accepted) m.focusShown = true;
    }
    // Cleared last, because the moves above still need the previous frame's targets and flag.
    m.focusOwnsHorizontal = false;
    m.controlCount = 0;
    m.targets.clear();
    m.focusRect = Rectangle{};
}

void EndModernMenu() {
    MenuInteraction& m = MenuInteractionState();
    m.lastControlCount = m.controlCount;
    // If the focus was on index 5 and only 4 controls registered, it goes back to 0.
    if (m.focusIndex >= m.controlCount) m.focusIndex = 0;
}

int RegisterMenuControl(Rectangle rect, bool enabled, bool ownsHorizontal) {
    if (!enabled) return -1;
    MenuInteraction& m = MenuInteractionState();
    const FrameContext& frame = GetFrameContext();
    // The index is the order of the call, so a control that becomes disabled shifts those after it
    // down by one.
    const int index = m.controlCount++;
    m.targets.push_back(MenuFocusTarget{rect, frame.clipActive ? frame.clip : Rectangle{}, false, false});
    // The press is tested where it was made, not where a slow frame sees the pointer now.
    if (IsWidgetPressed(rect)) {
        // Set before the comparison below, so the pressed control also becomes this frame's
        // focusRect.
        m.focusIndex = index;
        m.focusShown = false;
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
    // Done after the widgets have run, so they still see the press in the frame of its release.
    if (!frame.down) frame.pressActive = false;
    // The next link is read after the callback, so a pass has to outlive its own callback. A pass
    // with a callback also needs its view and actions set.
    for (MenuPresentPass* pass = MenuPresentPass::active; pass != nullptr; pass = pass->next) {
        if (pass->callback != nullptr) pass->callback(*pass->view, *pass->actions);
    }
    DrawMenuCursor();  // above everything
}

namespace detail {

// Rounds the edges, not the size: x 10.6 with width 20.6 ends at 31.2, so the box runs from 10 to
// 32 and is 22 wide. Rounding up the width alone would give 21 and cut the last column.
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
