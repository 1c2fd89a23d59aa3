/*
 * Limits drawing to a scrolling area and then turns input into a new offset for it.
 * BeginMenuScroll saves the frame's clip state on a stack, narrows it and returns the rectangle
 * for the content; the caller draws shifted by its offset, then calls EndMenuScroll with the
 * content's height. The end call restores the saved state, applies focus, wheel, keys and
 * scrollbar to the offset, and draws the bar. Calls must be paired and may nest, the inner area
 * closing first. The content is already drawn by then, so a changed offset shows on the next
 * frame.
 */
#include "infra/ui/toolkit/menu_scroll.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "infra/draw/sdf_box.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/scroll_fade.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

// Width kept free of content for the scrollbar, whose track begins 8 pixels before the view's
// right edge.
constexpr float kGutter = 14.0f;
constexpr float kMaxFade = 16.0f;
constexpr float kWheelStep = 54.0f;
constexpr float kFocusMargin = 8.0f;
constexpr float kMinThumb = 28.0f;
constexpr Color kTrack{36, 42, 55, 160};
constexpr Color kThumb{111, 122, 142, 210};

// What an open area must remember until its end: the offset its content was drawn with, the fade
// capture, and the enclosing clip and focus state to put back.
struct ScrollLayer {
    Rectangle content{};
    ScrollAxis axis = ScrollAxis::Vertical;
    ScrollFadeEdges pending{};
    HeldScrollFadeSlot fadeSlot;
    float offset = 0.0f;
    Rectangle clip{};
    Rectangle visible{};
    bool clipActive = false;
    bool visibleActive = false;
    bool focusInScrollLayer = false;
};

std::vector<ScrollLayer> scrollLayers;

// A quarter of the height up to 16 pixels: 10 for a view 40 high, 16 for one 200 high.
float Fade(float height) { return height > 0.0f ? std::min(0.25f * height, kMaxFade) : 0.0f; }

float ClampOffset(float offset, float maxScroll) {
    // std::clamp would let a NaN through, and it would then stay in the caller's offset.
    if (!std::isfinite(offset)) return 0.0f;
    return std::clamp(offset, 0.0f, maxScroll);
}

Modifier Bar(Color colour) {
    Modifier m;
    m.fill = m.fillEnd = colour;
    m.radii = {3, 3, 3, 3};
    return m;
}

}  // namespace

Rectangle BeginMenuScroll(Rectangle view, float offset) {
    FrameContext& frame = GetFrameContext();
    MenuInteraction& m = MenuInteractionState();
    const Rectangle content{view.x, view.y, std::max(view.width - kGutter, 0.0f), std::max(view.height, 0.0f)};
    const float f = Fade(view.height);
    // The content height is not known until the end call, so a full fade is reserved at the
    // bottom. The top needs no more than the distance scrolled: 5 pixels at offset 5.
    ScrollFadeEdges edges{0.0f, f};
    if (std::isfinite(offset) && offset >= 0.0f) edges.start = std::min(f, offset);
    int slot = -1;
    const ScrollFadeOperations& fade = ScrollFadeBackend();
    if (content.width > 0.0f && content.height > 0.0f && (edges.start > 0.0f || edges.end > 0.0f) &&
        fade.capture != nullptr) {
        // Must come before the content is drawn and before the scissor changes. A slot of -1 means
        // no fade, and the end call then skips finishing it.
        slot = fade.capture(content, ScrollAxis::Vertical, edges);
    }
    ScrollLayer& layer = scrollLayers.emplace_back();
    layer.content = content;
    layer.fadeSlot = HeldScrollFadeSlot(slot);
    layer.offset = offset;
    layer.clip = frame.clip;
    layer.visible = frame.visible;
    layer.clipActive = frame.clipActive;
    layer.visibleActive = frame.visibleActive;
    layer.focusInScrollLayer = m.focusInScrollLayer;
    // clip leaves out the gutter while visible keeps it. Both are cut by the enclosing area, so a
    // nested area cannot show outside its parent.
    frame.clip = frame.clipActive ? GetCollisionRec(content, frame.clip) : content;
    frame.visible = frame.visibleActive ? GetCollisionRec(view, frame.visible) : view;
    frame.clipActive = frame.visibleActive = true;
    // Cleared so that the end call sees only what was set while this area's content ran; the old
    // value is in the layer.
    m.focusInScrollLayer = false;
    ApplyMenuScissor(frame.visible);
    return content;
}

void EndMenuScroll(Rectangle view, float& offset, float contentHeight) {
    if (scrollLayers.empty()) return;  // an end without its begin has nothing to close
    FrameContext& frame = GetFrameContext();
    MenuInteraction& m = MenuInteractionState();
    const float h = view.height;
    const float maxScroll = std::max(contentHeight - h, 0.0f);
    ScrollLayer layer = std::move(scrollLayers.back());
    scrollLayers.pop_back();

    ScrollFadeEdges edges{};
    if (std::isfinite(layer.offset) && std::isfinite(maxScroll) && maxScroll > 0.0f) {
        // Uses the offset the content was drawn with, not the one about to be changed. At 295 of
        // 300 with a fade of 16, the top fades over 16 pixels and the bottom over 5.
        const float o = std::clamp(layer.offset, 0.0f, maxScroll);
        const float f = std::max(std::min(0.25f * layer.content.height, kMaxFade), 0.0f);
        edges = ScrollFadeEdges{std::min(o, f), std::min(maxScroll - o, f)};
    }
    const int slot = layer.fadeSlot.Take();
    if (slot >= 0 && ScrollFadeBackend().finish != nullptr) ScrollFadeBackend().finish(slot, edges);

    // Restored before the scrollbar is registered and drawn, because the bar belongs to the
    // enclosing area.
    frame.clip = layer.clip;
    frame.visible = layer.visible;
    frame.clipActive = layer.clipActive;
    frame.visibleActive = layer.visibleActive;
    if (frame.visibleActive) ApplyMenuScissor(frame.visible);
    else EndScissorMode();

    // A focus moved or shown by navigation stays in view, 8 pixels inside.
    const Rectangle f = m.focusRect;
    if (m.navigated && m.focusInScrollLayer && f.width > 0.0f) {
        // A focus at y = 80 in a view starting at 100 lowers the offset by 20 + 8, which puts it 8
        // pixels below the top edge.
        if (view.y > f.y) offset -= (view.y - f.y) + kFocusMargin;
        else if (f.y + f.height > view.y + h) offset += (f.y + f.height) - (view.y + h) + kFocusMargin;
    }
    const bool pointerInside = CheckCollisionPointRec(frame.position, view);
    if (pointerInside) offset -= GetMouseWheelMove() * kWheelStep;
    offset = ClampOffset(offset, maxScroll);

    if (maxScroll > 0.0f && h > 0.0f) {
        // The thumb shows the visible share: 200 of 800 gives 50. For 4000 the share would be 10,
        // so the minimum of 28 applies, and a view lower than that caps it at its own height.
        const float thumb = std::min(std::max(h * h / contentHeight, kMinThumb), h);
        m.scrollLayers++;
        const Rectangle track{view.x + view.width - 8.0f, view.y, 6.0f, h};
        const int index = RegisterMenuControl(track, true, false);
        const bool focused = index == m.focusIndex && m.focusShown;
        const int page = m.pageStep;
        if (page != 0) {
            // With several areas on screen a page key goes to the one under the
            // pointer, or to the one holding the focus.
            const bool elsewhere = m.lastScrollLayers > 1 && ((!m.focusShown && !pointerInside) ||
                                                              (m.focusShown && !focused && !m.focusInScrollLayer));
            if (!elsewhere) {
                // A page is 85 percent of the view, so some of the old content stays in sight.
                // Clearing the step afterwards keeps another area from using the same key press.
                offset = ClampOffset(offset + (float)page * h * 0.85f, maxScroll);
                m.pageStep = 0;
            }
        }
        if (focused && m.verticalBump != 0) {
            offset = ClampOffset(offset + (float)m.verticalBump * std::max(0.18f * h, 48.0f), maxScroll);
        }
        // Three pixels wider than the track on both sides, which makes the thin bar easier to hit.
        const Rectangle strip{track.x - 3.0f, view.y, 12.0f, h};
        const float thumbTop = view.y + (h - thumb) * offset / maxScroll;
        // Where the press was made, not where a slow frame left the pointer.
        if (frame.pressed && CheckCollisionPointRec(frame.pressOrigin, strip)) {
            m.focusIndex = index;
            m.thumbDragging = true;
            const float y = frame.pressOrigin.y;
            const bool onThumb = y >= thumbTop && y < thumbTop + thumb;
            // Keeps the grabbed point under the pointer. A press beside the thumb uses its middle,
            // so the drag code below centres the thumb on the pointer while the button is held.
            m.thumbGrab = onThumb ? y - thumbTop : thumb * 0.5f;
        }
        const bool dragged = m.thumbDragging && m.focusIndex == index;
        if (dragged) {
            if (!frame.down) {
                m.thumbDragging = false;
            } else if (h > thumb) {
                // The reverse of thumbTop: with h = 200, a thumb of 50 and 600 to scroll, a thumb
                // top at 75 gives offset 300. The test above avoids dividing by zero when the
                // thumb fills the track.
                offset = std::clamp((frame.position.y - view.y - m.thumbGrab) / (h - thumb), 0.0f, 1.0f) * maxScroll;
            }
        } else if (!frame.down) {
            m.thumbDragging = false;
        }
        // Up and Down scroll a focused scrollbar until it reaches an end.
        MenuFocusTarget& target = m.targets[(size_t)index];
        target.ownsDown = offset < maxScroll;
        target.ownsUp = offset > 0.0f;

        DrawSdfBox(track, Bar(kTrack), false);
        Color colour = kThumb;
        if ((m.thumbDragging && m.focusIndex == index) || focused) colour = menu_style::AccentHover;
        else if (CheckCollisionPointRec(frame.position, track)) colour = menu_style::Text;
        // The position is worked out again because a drag may have changed the offset since
        // thumbTop.
        DrawSdfBox(Rectangle{track.x, view.y + (h - thumb) * offset / maxScroll, 6.0f, thumb}, Bar(colour), false);
    }
    // Focus inside a nested area also counts as inside its parent, together with what the parent
    // had recorded before the nested area began.
    if (!scrollLayers.empty()) m.focusInScrollLayer = m.focusInScrollLayer || layer.focusInScrollLayer;
}

}  // namespace infra::ui
