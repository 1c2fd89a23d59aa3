/*
 * Keeps the frame state that widgets share: pointer, press and release points, clip, widget
 * counter and open layout scopes. BeginFrame has to run before the widgets of a frame, as it takes
 * in the pointer and resets the rest. The hit tests then check those points against the widget's
 * rectangle cut to the clip. Layout scopes total their children's sizes in reportChild and hand
 * out rectangles along their axis in allocateChild.
 */
#include "infra/ui/toolkit/ui_frame.h"


namespace infra::ui {

namespace {

FrameContext frame;

bool HasArea(Rectangle r) { return r.width > 0.0f && r.height > 0.0f; }

}  // namespace

Rectangle LayoutScope::contentArea() const {
    // Padding is ordered top, right, bottom, left.
    return Rectangle{bounds.x + padding[3], bounds.y + padding[0], bounds.width - padding[1] - padding[3],
                     bounds.height - padding[0] - padding[2]};
}

void LayoutScope::reportChild(float width, float height, bool flexible, SizeMode widthMode, SizeMode heightMode) {
    children.push_back(ChildEntry{width, height, flexible, widthMode, heightMode});
    // Flexible children are only counted; their size along the axis comes from flexibleExtent when
    // they are allocated.
    if (flexible) flexibleCount++;
    else fixedExtent += axis != 0 ? width : height;
}

Rectangle LayoutScope::allocateChild(float width, float height, bool flexible) {
    const bool vertical = axis == 0;
    // Across the axis: requested size (or the whole inner extent when not
    // positive) at the start, centre or end, or always the whole extent.
    const float inner = vertical ? bounds.width - padding[1] - padding[3] : bounds.height - padding[0] - padding[2];
    const float start = vertical ? bounds.x + padding[3] : bounds.y + padding[0];
    const float requested = vertical ? width : height;
    float size = requested > 0.0f ? requested : inner;
    float offset = start;
    // With an inner extent of 200 and a size of 50, centring adds 75 to the start and end
    // alignment adds 150.
    if (align == 1) offset = start + (inner - size) * 0.5f;
    else if (align == 2) offset = start + inner - size;
    else if (align != 0) size = inner;
    const float extent = flexible ? flexibleExtent : (vertical ? height : width);
    Rectangle r = vertical ? Rectangle{offset, bounds.y + padding[0] + cursor, size, extent}
                           : Rectangle{bounds.x + padding[3] + cursor, offset, extent, size};
    // Children of 30 and 20 with spacing 5 start at 0 and 35, and the cursor ends at 60, with the
    // spacing after the last child included.
    cursor += extent + spacing;
    allocatedCount++;
    return r;
}

int32_t FrameContext::nextWidgetId() { return ++widgetCounter; }
void FrameContext::pushScope(const LayoutScope& scope) { scopes.push_back(scope); }
void FrameContext::popScope() { scopes.pop_back(); }
// Needs an open scope, as popScope does; hasScope tells whether there is one.
LayoutScope& FrameContext::currentScope() { return scopes.back(); }
bool FrameContext::hasScope() const { return !scopes.empty(); }

FrameContext& GetFrameContext() { return frame; }

void BeginFrame(Vector2 pointer, bool down, bool pressed, bool released, Vector2 pressPoint, Vector2 releasePoint) {
    FrameContext& f = frame;
    // NaN compares false, so a NaN coordinate counts as outside.
    const bool inside = IsWindowFocused() && pointer.x >= 0.0f && pointer.y >= 0.0f &&
                        pointer.x < (float)GetScreenWidth() && pointer.y < (float)GetScreenHeight();
    // A press and a release count where their events were, which a slow frame
    // may have left behind the pointer; the four-argument form passes the pointer.
    f.releasePoint = released ? releasePoint : pointer;
    if (inside) {
        f.down = down;
        f.pressed = pressed;
        if (pressed) {
            f.pressActive = true;
            f.pressOrigin = pressPoint;
        }
        // A release counts only after a press seen inside the window, so a button pressed outside
        // and let go over a widget is ignored.
        f.released = released && f.pressActive;
        f.position = pointer;
    } else {
        f.position = Vector2{-1.0f, -1.0f};
        // Forgetting the press means that dragging out of the window and back cannot complete a
        // click.
        f.down = f.pressed = f.released = f.pressActive = false;
    }
    // Restarting the count gives widgets the same ids each frame as long as they are called in the
    // same order.
    f.widgetCounter = 0;
    f.clipActive = false;
    f.visibleActive = false;
    f.scopes.clear();
}

void BeginFrame(Vector2 pointer, bool down, bool pressed, bool released) {
    BeginFrame(pointer, down, pressed, released, pointer, pointer);
}

Rectangle ClippedWidgetRect(Rectangle rect) {
    return frame.clipActive ? GetCollisionRec(rect, frame.clip) : rect;
}

bool IsWidgetHovered(Rectangle rect) {
    const Rectangle r = ClippedWidgetRect(rect);
    return HasArea(r) && CheckCollisionPointRec(frame.position, r);
}

bool IsWidgetPressed(Rectangle rect) {
    const Rectangle r = ClippedWidgetRect(rect);
    return HasArea(r) && frame.pressed && CheckCollisionPointRec(frame.pressOrigin, r);
}

bool IsWidgetClicked(Rectangle rect) {
    const Rectangle r = ClippedWidgetRect(rect);
    // Both points must lie in the visible part, so sliding off a widget before letting go cancels
    // the click.
    return HasArea(r) && frame.released && CheckCollisionPointRec(frame.releasePoint, r) &&
           CheckCollisionPointRec(frame.pressOrigin, r);
}

}  // namespace infra::ui
