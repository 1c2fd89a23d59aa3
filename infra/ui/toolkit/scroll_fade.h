#pragma once
// The scroll fade: a scroll area's edge strips are copied aside when it opens
// and blended back over its content when it closes, so the content fades out
// towards an edge it can scroll past. Installed at renderer start; without
// it, or when the GPU state does not allow it, areas draw without fades.
// Main thread only.
#include <cstdint>

#include "raylib_core/raylib.h"

namespace infra::ui {

enum class ScrollAxis : int32_t { Vertical = 0, Horizontal = 1 };

// Fade lengths in pixels at the start (top or left) and end edges; 0 is none.
struct ScrollFadeEdges {
    float start = 0.0f;
    float end = 0.0f;
};

struct ScrollFadeOperations {
    // → a slot, or -1 when nothing was captured.
    int (*capture)(Rectangle area, ScrollAxis axis, ScrollFadeEdges edges) = nullptr;
    void (*finish)(int slot, ScrollFadeEdges edges) = nullptr;
};

// Both operations are null until the renderer starts the fade.
ScrollFadeOperations& ScrollFadeBackend();

// A captured slot held by an open area. Whoever drops it still holding it
// (an area left open at exit) hands it to the finish operation with zero
// edges, which only frees it; a move takes the slot along.
class HeldScrollFadeSlot {
public:
    HeldScrollFadeSlot() = default;
    explicit HeldScrollFadeSlot(int slot) : slot_(slot) {}
    HeldScrollFadeSlot(HeldScrollFadeSlot&& other) noexcept : slot_(other.Take()) {}
    HeldScrollFadeSlot& operator=(HeldScrollFadeSlot&& other) noexcept;
    HeldScrollFadeSlot(const HeldScrollFadeSlot&) = delete;
    HeldScrollFadeSlot& operator=(const HeldScrollFadeSlot&) = delete;
    ~HeldScrollFadeSlot() { Drop(); }

    int Get() const { return slot_; }
    // → the slot, now the caller's to finish; -1 when none was held.
    int Take();

private:
    void Drop();
    int slot_ = -1;
};

void InitializeScrollFadeRenderer();
// Clears the operations, releases every slot's target and the fade shader.
void ShutdownScrollFadeRenderer();

namespace detail {
// The slot's off-screen copy target; an empty one for a slot never made.
RenderTexture ScrollFadeSlotTarget(int slot);
}  // namespace detail

}  // namespace infra::ui
