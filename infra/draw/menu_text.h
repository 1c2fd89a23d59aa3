#pragma once
// Menu text fitted into a rectangle, and paragraphs broken into lines for a
// width, both measured in the menu face that draws them.
#include <string>
#include <vector>

#include "raylib_core/raylib.h"

namespace infra::ui {

// Left-aligned, centred vertically, at min(size, height) shrunk once to the width.
void DrawMenuTextFitted(const char* text, Rectangle rect, float size, Color color, bool bold);
void DrawMenuTextFitted(const char* text, Rectangle rect, float size, Color color, bool bold, bool italic);

// Words at whitespace, never split; line feeds only separate words. A null
// text wraps as an empty one.
std::vector<std::string> WrapMenuParagraph(const char* text, float width, float size);
// The room of the wrapped lines at a pitch of 1.25 × size; 0 without lines.
float MenuParagraphHeight(const char* text, float width, float size);
// The wrapped lines fitted in the regular face from the top, each line drawn
// only while its bottom stays inside the rectangle.
void MenuParagraph(const char* text, Rectangle rect, float size, Color color);

namespace detail {
// The size DrawMenuTextFitted draws at: min(size, height), shrunk once in
// proportion when the text is wider than the rectangle.
float FittedMenuTextSize(const char* text, Rectangle rect, float size, bool bold, bool italic);
}  // namespace detail

}  // namespace infra::ui
