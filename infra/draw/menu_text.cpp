/*
 * Shrinks menu text into rectangles and breaks paragraphs into lines. Measuring and drawing share
 * one letter spacing, so a line that was measured to fit also fits when drawn. MenuParagraph wraps
 * first and then sends each line through DrawMenuTextFitted, which shrinks what is still too wide.
 */
#include "infra/draw/menu_text.h"

#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"

namespace infra::ui {

namespace {

constexpr float kFittedSpacing = 0.025f;
constexpr float kLinePitch = 1.25f;

bool Separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

namespace detail {

float FittedMenuTextSize(const char* text, Rectangle rect, float size, bool bold, bool italic) {
    float s = size < rect.height ? size : rect.height;
    const float width = MeasureMenuText(text, s, bold, kFittedSpacing, italic).x;
    // One proportional shrink: the measure grows with the size, so the text
    // then ends at the right edge.
    if (width > rect.width) s = s * rect.width / width;
    return s;
}

}  // namespace detail

void DrawMenuTextFitted(const char* text, Rectangle rect, float size, Color color, bool bold) {
    DrawMenuTextFitted(text, rect, size, color, bold, false);
}

void DrawMenuTextFitted(const char* text, Rectangle rect, float size, Color color, bool bold, bool italic) {
    if (text == nullptr || !(rect.width > 0.0f) || !(rect.height > 0.0f) || !(size > 0.0f)) return;
    const float s = detail::FittedMenuTextSize(text, rect, size, bold, italic);
    const detail::FittedBoxScope fitted(rect);
    // Centres by the shrunk size, so text reduced to fit the width stays in the middle of the
    // height.
    DrawMenuText(text, Vector2{rect.x, rect.y + (rect.height - s) / 2.0f}, s, color, bold, italic, kFittedSpacing);
}

// Greedy wrapping: each word joins the line if the joined text still fits, and any run of
// separators becomes one space.
std::vector<std::string> WrapMenuParagraph(const char* text, float width, float size) {
    std::vector<std::string> lines;
    if (text == nullptr) return lines;
    std::string line;
    const char* p = text;
    while (*p != '\0') {
        while (*p != '\0' && Separator(*p)) p++;
        const char* start = p;
        while (*p != '\0' && !Separator(*p)) p++;
        // Reached when only separators were left at the end of the text.
        if (p == start) break;
        const std::string word(start, p);
        const std::string trial = line.empty() ? word : line + " " + word;
        // An empty line takes its word unmeasured, so a word wider than the paragraph gets a line
        // of its own.
        if (!line.empty() && MeasureMenuText(trial.c_str(), size, false, kFittedSpacing).x > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = trial;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

float MenuParagraphHeight(const char* text, float width, float size) {
    const size_t n = WrapMenuParagraph(text, width, size).size();
    // The last line adds its size but no pitch: three lines of size 20 need 20 + 2 × 25 = 70.
    return n == 0 ? 0.0f : size + (float)(n - 1) * kLinePitch * size;
}

void MenuParagraph(const char* text, Rectangle rect, float size, Color color) {
    float y = rect.y;
    for (const std::string& line : WrapMenuParagraph(text, rect.width, size)) {
        if (y + size > rect.y + rect.height) break;
        DrawMenuTextFitted(line.c_str(), Rectangle{rect.x, y, rect.width, size}, size, color, false);
        y += kLinePitch * size;
    }
}

}  // namespace infra::ui
