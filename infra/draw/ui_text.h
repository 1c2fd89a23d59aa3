#pragma once
// UI text (the single UI font, letter spacing 0.06 × size, SDF when the atlas
// is one) and menu text (two faces, each as a 64- and a 192-pixel atlas, with
// italic and a per-call spacing). Both go into the HUD batch while it records.
#include <cstddef>
#include <string>

#include "raylib_core/raylib.h"

namespace infra::ui {

struct UiTextRun {
    std::string text;
    Vector2 position{};  // top-left
    float size = 0.0f;
    Color color{};
};

void DrawUiText(const char* text, Vector2 position, float size, Color color);
Vector2 MeasureUiText(const char* text, float size);
void DrawUiTextRuns(const UiTextRun* runs, size_t count);
void DrawUiTextRuns(const UiTextRun* runs, size_t count, float minimumSharpness);

// letterSpacing is a fraction of the size.
void DrawMenuText(const char* text, Vector2 position, float size, Color color, bool bold, bool italic,
                  float letterSpacing);
Vector2 MeasureMenuText(const char* text, float size, bool bold, float spacing);
Vector2 MeasureMenuText(const char* text, float size, bool bold, float spacing, bool italic);

namespace detail {
// The face menu text of this weight and size is drawn with.
Font MenuFont(bool bold, float size);
}  // namespace detail

}  // namespace infra::ui
