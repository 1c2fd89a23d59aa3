#pragma once
// The UI frame: one process-wide record of the frame's pointer, the clip and
// visible rectangles of the open scroll areas, the widget numbering and the
// layout scope stack. Every widget reads it; main thread only.
#include <array>
#include <cstdint>
#include <vector>

#include "raylib_core/raylib.h"

namespace infra::ui {

// Recorded per child and axis; the toolkit does not interpret it.
enum class SizeMode : int32_t { Fixed = 0 };

struct ChildEntry {
    float width = 0.0f;
    float height = 0.0f;
    bool flexible = false;
    SizeMode widthMode = SizeMode::Fixed;
    SizeMode heightMode = SizeMode::Fixed;
};

struct LayoutScope {
    Rectangle bounds{};
    int32_t axis = 0;     // 0 vertical, else horizontal
    float spacing = 0.0f;
    std::array<float, 4> padding{};  // top, right, bottom, left
    int32_t align = 0;    // 0 start, 1 centre, 2 end, else stretch
    std::vector<ChildEntry> children;
    float fixedExtent = 0.0f;
    int32_t flexibleCount = 0;
    float cursor = 0.0f;
    int32_t allocatedCount = 0;
    float flexibleExtent = 0.0f;

    // The bounds less the four paddings.
    Rectangle contentArea() const;
    // Measuring pass: a child's size.
    void reportChild(float width, float height, bool flexible, SizeMode widthMode, SizeMode heightMode);
    // Placing pass: the next child's rectangle along the axis; a flexible
    // child takes flexibleExtent, which the scope's owner sets.
    Rectangle allocateChild(float width, float height, bool flexible);
};

struct FrameContext {
    Vector2 position{};      // (-1, -1) when the window is unfocused or the pointer is outside it
    bool down = false;
    bool released = false;   // a tracked press ended this frame
    bool pressed = false;
    Vector2 releasePoint{};  // where this frame's release was made, else the frame's pointer
    Vector2 pressOrigin{};   // where the tracked press was made
    bool pressActive = false;
    bool clipActive = false;
    Rectangle clip{};        // input clip of the open scroll areas
    bool visibleActive = false;
    Rectangle visible{};     // visible region, also the drawing scissor
    bool cullActive = false;
    Rectangle cull{};        // set by a screen: widgets wholly outside it skip their drawing
    int32_t widgetCounter = 0;
    std::vector<LayoutScope> scopes;

    // Ids start at 1 in every frame.
    int32_t nextWidgetId();
    void pushScope(const LayoutScope& scope);
    void popScope();
    LayoutScope& currentScope();
    bool hasScope() const;
};

FrameContext& GetFrameContext();

// Starts a UI frame from the frame's pointer and primary button; a press and
// a release count where they were made, which a slow frame may see apart
// from where the pointer is now.
void BeginFrame(Vector2 pointer, bool down, bool pressed, bool released, Vector2 pressPoint, Vector2 releasePoint);
// The press and release where the pointer is.
void BeginFrame(Vector2 pointer, bool down, bool pressed, bool released);

// The widget's rectangle cut by the input clip.
Rectangle ClippedWidgetRect(Rectangle rect);
// Hovered: the clipped rectangle has area and holds the pointer.
bool IsWidgetHovered(Rectangle rect);
// Pressed: a press of this frame was made inside the clipped rectangle.
bool IsWidgetPressed(Rectangle rect);
// Clicked: a tracked press both began and ended inside the clipped rectangle.
bool IsWidgetClicked(Rectangle rect);

}  // namespace infra::ui
