#pragma once
// The menus' keyboard and gamepad focus carried from frame to frame: the
// controls registered this frame, the focused one, whether the focus shows,
// and the focus and scroll offset kept per menu. A member of the render state;
// the UI toolkit reads and writes it through MenuInteractionState.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "raylib_core/raylib.h"

namespace infra::ui {

inline constexpr int kSavedMenuCount = 16;

struct MenuFocusTarget {
    Rectangle rect{};
    Rectangle clip{};  // the hit clip at registration; all 0 when none
    bool ownsUp = false;
    bool ownsDown = false;
};

struct MenuInteraction {
    int32_t menuId = 0;
    int32_t focusIndex = 0;
    int32_t controlCount = 0;
    int32_t lastControlCount = 0;
    bool focusShown = false;
    bool accepted = false;
    bool navigated = false;
    bool focusOwnsHorizontal = false;
    int32_t horizontalStep = 0;
    Vector2 lastPointer{};
    Rectangle focusRect{};
    std::vector<MenuFocusTarget> targets;
    std::array<int32_t, kSavedMenuCount> savedFocus{};
    bool focusInScrollLayer = false;
    int32_t verticalBump = 0;
    int32_t pageStep = 0;
    int32_t lastScrollLayers = 0;
    int32_t scrollLayers = 0;
    int32_t draggedSlider = -1;
    bool thumbDragging = false;
    float thumbGrab = 0.0f;
    // Screens add the state they keep across frames here.
    std::array<float, kSavedMenuCount> scrollOffset{};
    // The maps page: tab (0 built-in, 1 personal, 2 favourites), 0-based page and search.
    int32_t mapsTab = 0;
    int32_t mapsPage = 0;
    std::string mapsSearch;
    bool mapsSearchEditing = false;
    // The profile pages' tab: 0 overview, 1 statistics, 2 history, 3 achievements.
    int32_t profileTab = 0;
    // The equipment page's section: 0 to 5 the pieces, 6 the profile frame.
    int32_t equipmentSection = 0;
};

}  // namespace infra::ui
