/*
 * Draws the home page's buttons, shortcut row, tool strip and quit dialog, and reads their input
 * in the same pass. Each control registers its rectangle with RegisterMenuControl, paints itself,
 * adds the focus ring through Focus and then asks Activated whether it was clicked or accepted,
 * using the index it got from registering. Outcomes leave through the return value or through
 * MenuActions. Text widths come from Fit or MeasureMenuText, and PlaceShortcuts works out the row
 * that Chrome then paints.
 */
#include "infra/ui/menus/home_controls.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "application/i18n.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui::home {

namespace {

namespace ac = application::client;
using application::client::i18n::Translate;

constexpr Color ink{41, 36, 28, 255};
constexpr Color pale{224, 230, 226, 255};
constexpr Color quiet{187, 203, 205, 255};
constexpr Color kFocusRing{166, 226, 222, 255};

struct Shortcut {
    ac::MenuPage page;
    HubMark mark;
    const char* label;
};
// PlaceShortcuts and Chrome both walk this table by index, so entry i belongs to row.items[i]. The
// labels are passed through Translate in both places, which keeps the measured text and the drawn
// text the same.
constexpr Shortcut shortcuts[4] = {
    {8, 1, "Équipement"},
    {15, 2, "Boutique"},
    {3, 4, "Paramètres"},
    {5, 5, "Nouveautés"},
};

// A text drawn in a band of width `room`: shrunk in proportion when wider,
// else at its nominal size.
struct Fitted {
    float size = 0.0f;
    float width = 0.0f;
};
// A text measuring 160 at size 20 in a room of 100 comes back as size 12.5 and width 100. The test
// against 1 keeps an empty text from dividing by zero. The room must be positive, or the size
// would turn zero or negative; callers check this before they draw.
Fitted Fit(const char* text, float room, float size, bool bold) {
    const float measured = MeasureMenuText(text, size, bold, 0.0f).x;
    if (measured > 1.0f && room / measured < 1.0f) return Fitted{size * room / measured, room};
    return Fitted{size, measured};
}
// Left edge at x, centred vertically in the band (top, height).
void DrawFitted(const char* text, float x, float top, float height, float room, float size, Color color, bool bold) {
    // Written as a negation so that a NaN room is refused along with zero and negative ones.
    if (!(room > 0.0f)) return;
    const Fitted f = Fit(text, room, size, bold);
    DrawMenuText(text, Vector2{x, top + (height - f.size) * 0.5f}, f.size, color, bold, false, 0.0f);
}

// The ring lies 4 pixels outside the control on every side, so it frames the control without
// covering its face.
void Focus(Rectangle r, int index) {
    if (!MenuControlFocused(index)) return;
    Modifier m;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = kFocusRing;
    m.borderWidths = {2.0f, 2.0f, 2.0f, 2.0f};
    m.radii = {9.0f, 9.0f, 9.0f, 9.0f};
    DrawSdfBox(Rectangle{r.x - 4.0f, r.y - 4.0f, r.width + 8.0f, r.height + 8.0f}, m, false);
}

// A negative index counts as a disabled control: neither a click nor an accept gets through. The
// click sound plays here, so callers must not add their own.
bool Activated(Rectangle r, int index) {
    if (index < 0) return false;
    if (IsWidgetClicked(r) || MenuControlAccepted(index)) {
        PlayUiClick();
        return true;
    }
    return false;
}

// With opaque set, both ends of the gradient get full alpha whatever the given colours say; the
// border keeps its own alpha.
void Plate(Rectangle r, Color fill, Color fillEnd, Color border, float radius, bool opaque) {
    Modifier m;
    m.fill = fill;
    m.fillEnd = fillEnd;
    if (opaque) m.fill.a = m.fillEnd.a = 255;
    m.gradientAngle = 115.0f;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = border;
    m.borderWidths = {1.0f, 1.0f, 1.0f, 1.0f};
    m.radii = {radius, radius, radius, radius};
    DrawSdfBox(r, m, false);
}

// raylib culls triangles wound the other way round on screen.
void Triangle(Vector2 a, Vector2 b, Vector2 c, Color color) {
    // On a screen whose y axis points down, a positive cross product means clockwise. For (0,0),
    // (1,0), (0,1) it is 1, so b and c are swapped. Callers can therefore list corners in either
    // order.
    const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (cross > 0.0f) std::swap(b, c);
    DrawTriangle(a, b, c, color);
}

// A rectangle with its top-left corner cut by a and its bottom-right corner by b. At height 40 the
// cuts are 6 and 8.8; at height 60 they would be 9 and 13.2 and are held to 8 and 13. The shape is
// convex, which is what lets the loop below fill it as a fan from p[0].
void Chamfer(Rectangle r, Color color) {
    float a = 0.15f * r.height;
    float b = 0.22f * r.height;
    if (a >= 8.0f) {
        a = 8.0f;
        b = std::min(b, 13.0f);
    }
    const Vector2 p[6] = {
        {r.x + a, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height - b},
        {r.x + r.width - b, r.y + r.height}, {r.x, r.y + r.height}, {r.x, r.y + a},
    };
    for (int i = 1; i < 5; i++) Triangle(p[0], p[i], p[i + 1], color);
}

// The play mark uses a 32-unit grid scaled by width and height separately. The other marks use a
// 24-unit grid scaled by width alone, so they need a square rectangle to stay centred. Any action
// other than Play and Update gets the bracket with the outgoing arrow.
void VectorMark(Rectangle r, Action action, Color color) {
    if (action == Action::Play) {
        auto at = [r](float x, float y) { return Vector2{r.x + x * r.width / 32.0f, r.y + y * r.height / 32.0f}; };
        // Two triangles sharing the edge from (8.3, 16.3) to (26.6, 16.0) form an arrow head with
        // a notched back.
        Triangle(at(5.0f, 3.8f), at(8.3f, 16.3f), at(26.6f, 16.0f), color);
        Triangle(at(8.3f, 16.3f), at(5.0f, 28.2f), at(26.6f, 16.0f), color);
        const Vector2 chevron[3] = {at(19.4f, 6.7f), at(31.3f, 15.6f), at(19.4f, 24.7f)};
        DrawUiPolyline(chevron, 3, 0.057f * r.width, color);
        return;
    }
    const float k = r.width / 24.0f;
    const float stroke = std::max(1.8f * k, 1.0f);
    auto at = [r, k](float x, float y) { return Vector2{r.x + x * k, r.y + y * k}; };
    if (action == Action::Update) {
        DrawUiLine(at(12.0f, 3.0f), at(12.0f, 15.0f), stroke, color);
        const Vector2 head[3] = {at(7.0f, 10.0f), at(12.0f, 15.0f), at(17.0f, 10.0f)};
        DrawUiPolyline(head, 3, stroke, color);
        const Vector2 tray[4] = {at(4.0f, 16.0f), at(4.0f, 20.0f), at(20.0f, 20.0f), at(20.0f, 16.0f)};
        DrawUiPolyline(tray, 4, stroke, color);
        return;
    }
    const Vector2 bracket[4] = {at(11.0f, 3.0f), at(4.0f, 3.0f), at(4.0f, 21.0f), at(11.0f, 21.0f)};
    DrawUiPolyline(bracket, 4, stroke, color);
    DrawUiLine(at(8.0f, 12.0f), at(19.0f, 12.0f), stroke, color);
    const Vector2 head[3] = {at(14.0f, 7.0f), at(19.0f, 12.0f), at(14.0f, 17.0f)};
    DrawUiPolyline(head, 3, stroke, color);
}

// The play action's ASCII letters upper-cased; other characters as they are.
std::string PlayLabel(const char* label) {
    std::string text = label;
    for (char& c : text) {
        // Works byte by byte: no byte of a multi-byte UTF-8 character falls between 'a' and 'z',
        // so an accented letter passes through intact and stays lower case.
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    }
    return text;
}

bool PointerIn(Rectangle r) { return IsWidgetHovered(r); }

// The four tool icons in a 19 × 19 box.
void ToolIcon(int tool, Rectangle button, bool soundOn) {
    const Vector2 o{button.x + (button.width - 19.0f) * 0.5f, button.y + (button.height - 19.0f) * 0.5f};
    auto at = [o](float x, float y) { return Vector2{o.x + x, o.y + y}; };
    constexpr float w = 1.425f;
    switch (tool) {
        case 0: {
            // The arc spans 290 degrees, from 215 to 505, which is 145 after a full turn. That
            // leaves a 70 degree gap on the left, where the arrow head goes.
            DrawRing(at(10.0f, 9.5f), 5.65f, 7.0f, 215.0f, 505.0f, 32, quiet);
            // The arrow head at the ring's open end (215 degrees).
            const Vector2 tip = at(10.0f + 6.3f * std::cos(215.0f * DEG2RAD), 9.5f + 6.3f * std::sin(215.0f * DEG2RAD));
            const Vector2 head[3] = {{tip.x - 2.6f, tip.y - 1.2f}, tip, {tip.x + 0.6f, tip.y - 2.8f}};
            DrawUiPolyline(head, 3, w, quiet);
            Triangle(at(8.0f, 6.6f), at(8.0f, 12.6f), at(12.7f, 9.6f), pale);
            break;
        }
        case 1: {
            const Vector2 speaker[6] = {at(3.0f, 7.0f), at(6.0f, 7.0f), at(10.0f, 3.5f),
                                        at(10.0f, 15.5f), at(6.0f, 12.0f), at(3.0f, 12.0f)};
            Vector2 closed[7];
            std::copy(speaker, speaker + 6, closed);
            // The polyline is open, so the first point is repeated to join the outline's last
            // side.
            closed[6] = speaker[0];
            DrawUiPolyline(closed, 7, w, quiet);
            if (soundOn) {
                DrawRing(at(10.5f, 9.5f), 3.0f, 3.0f + w, -50.0f, 50.0f, 12, quiet);
                DrawRing(at(10.5f, 9.5f), 6.0f, 6.0f + w, -50.0f, 50.0f, 16, quiet);
            } else {
                DrawUiLine(at(12.5f, 7.0f), at(17.0f, 12.0f), w, quiet);
                DrawUiLine(at(17.0f, 7.0f), at(12.5f, 12.0f), w, quiet);
            }
            break;
        }
        case 2: {
            const float knobs[3] = {6.0f, 13.0f, 9.0f};
            for (int i = 0; i < 3; i++) {
                const float y = 4.5f + 5.0f * (float)i;
                DrawUiLine(at(2.5f, y), at(16.5f, y), w, quiet);
                DrawRing(at(knobs[i], y), 1.4f, 1.4f + w, 0.0f, 360.0f, 16, quiet);
            }
            break;
        }
        default: {
            const Vector2 corners[4][3] = {
                {at(2.5f, 7.0f), at(2.5f, 2.5f), at(7.0f, 2.5f)},
                {at(12.0f, 2.5f), at(16.5f, 2.5f), at(16.5f, 7.0f)},
                {at(16.5f, 12.0f), at(16.5f, 16.5f), at(12.0f, 16.5f)},
                {at(7.0f, 16.5f), at(2.5f, 16.5f), at(2.5f, 12.0f)},
            };
            for (const auto& corner : corners) DrawUiPolyline(corner, 3, w, quiet);
            break;
        }
    }
}

}  // namespace

// The visible rectangle r may sink by a pixel while the button is held, but registration, hover
// and activation all use the unmoved rect. Otherwise a pointer on the top edge would fall off the
// button as it was pressed. The progress bar belongs to the filled style only; a Quit button
// ignores progress.
bool LaunchButton(Rectangle rect, const char* label, Action action, bool enabled, bool interactive, int progress) {
    if (label == nullptr) label = "";
    const int index = RegisterMenuControl(rect, enabled && interactive, false);
    // A disabled or non-interactive button that registers with a negative index shows no hover
    // colour and no pressed shift.
    const bool hot = index >= 0 && PointerIn(rect);
    Rectangle r = rect;
    if (hot && GetFrameContext().down) r.y += 1.0f;  // pressed
    const float h = r.height;
    if (action == Action::Quit) {
        const float v = std::clamp(0.49f * h, 16.0f, 22.0f);
        const float s = std::min(h - 6.0f, 30.0f);
        const Rectangle box{r.x + 4.0f, r.y + (h - s) * 0.5f, s, s};
        Plate(box, hot ? Color{51, 70, 83, 238} : Color{29, 45, 56, 228}, Color{17, 31, 43, 235},
              Color{142, 165, 179, 128}, 3.0f, false);
        VectorMark(Rectangle{box.x + 5.0f, box.y + 5.0f, s - 10.0f, s - 10.0f}, action, pale);
        // The text starts 9 pixels after the icon box and its room ends 4 pixels before the right
        // edge. At height 40 the box is 30 wide, v is 19.6 and the nominal text size is about
        // 22.7.
        DrawFitted(label, r.x + 4.0f + s + 9.0f, r.y, h, r.width - s - 17.0f, 1.16f * v, pale, true);
    } else {
        const float v = std::clamp(0.46f * h, 17.0f, 32.0f);
        // Painted from the bottom up: a shadow 3 pixels lower, the light rim at full size, then
        // the face inset by 2 at the sides, 1 at the top and 3 at the bottom. Another order would
        // hide the rim or the face.
        Chamfer(Rectangle{r.x, r.y + 3.0f, r.width, r.height}, Color{69, 43, 29, 212});
        Chamfer(r, Color{255, 220, 165, 255});
        Chamfer(Rectangle{r.x + 2.0f, r.y + 1.0f, r.width - 4.0f, r.height - 4.0f},
                hot ? Color{255, 201, 125, 255} : Color{250, 184, 106, 255});
        for (float k : {0.0f, 7.0f, 14.0f}) {
            DrawUiLine(Vector2{r.x + r.width - 15.0f - k, r.y + 0.22f * h},
                       Vector2{r.x + r.width - 24.0f - k, r.y + 0.76f * h}, 1.7f, Color{158, 96, 44, 124});
        }
        DrawRectangleRec(Rectangle{r.x, r.y + 0.36f * h, 3.0f, 0.26f * h}, Color{106, 67, 46, 255});
        // Mark, text offset and text size all follow v. At height 50, v is 23: the mark is 18.4
        // wide at x + 15.4, and the text starts at x + 39.6 with a nominal size of 27.6.
        const float side = 0.8f * v;
        VectorMark(Rectangle{r.x + 0.67f * v, r.y + (h - side) * 0.5f, side, side}, action, ink);
        const std::string text = action == Action::Play ? PlayLabel(label) : std::string(label);
        DrawFitted(text.c_str(), r.x + 1.72f * v, r.y, h, r.width - 1.72f * v - 26.0f, 1.2f * v, ink, true);
        // A negative progress means no bar, while 0 draws the empty track. Values above 100 are
        // cut, so the fill cannot run past the track.
        if (progress >= 0) {
            const float track = r.width - 15.0f;
            DrawRectangleRec(Rectangle{r.x + 6.0f, r.y + h - 7.0f, track, 3.0f}, Color{109, 76, 45, 190});
            const float fill = (float)std::min(progress, 100) * track / 100.0f;
            DrawRectangleRec(Rectangle{r.x + 6.0f, r.y + h - 7.0f, fill, 3.0f}, ink);
        }
    }
    Focus(r, index);
    return Activated(rect, index);
}

bool SkipButton(Rectangle rect, bool enabled) {
    const int index = RegisterMenuControl(rect, enabled, false);
    Plate(rect, Color{28, 40, 58, 224}, Color{13, 24, 39, 217}, Color{195, 212, 222, 109}, rect.height * 0.5f, false);
    const char* label = Translate("Passer");
    const Fitted f = Fit(label, rect.width - 36.0f, 17.0f, true);
    // Label, chevron and end bar are centred as one group; the 17 pixels stand for the two marks
    // and their gaps. A label 60 wide in a button 120 wide starts at 21.5, with the bar at 96.5.
    const float x = rect.x + (rect.width - f.width - 17.0f) * 0.5f;
    const float cy = rect.y + rect.height * 0.5f;
    // Checked after Fit because a room of zero or less would give an unusable size. The marks, the
    // focus ring and the activation still run without the label.
    if (rect.width - 36.0f > 0.0f) {
        DrawMenuText(label, Vector2{x, cy - f.size * 0.5f}, f.size, pale, true, false, 0.0f);
    }
    const float end = x + f.width;
    DrawUiChevron(Rectangle{end + 5.0f, cy - 5.0f, 8.0f, 10.0f}, true, pale, 1.5f);
    DrawUiLine(Vector2{end + 15.0f, cy - 6.0f}, Vector2{end + 15.0f, cy + 6.0f}, 1.6f, pale);
    Focus(rect, index);
    return Activated(rect, index);
}

// Returns true when the dialog should close, whether by either button or by the back input. The
// caller tells quitting from cancelling by actions.quit, not by the return value.
bool ConfirmQuit(const ac::MenuViewState& view, ac::MenuActions& actions) {
    const float W = (float)GetScreenWidth(), H = (float)GetScreenHeight();
    DrawRectangleRec(Rectangle{0.0f, 0.0f, W, H}, Color{11, 20, 28, 186});
    // At most 394 wide, otherwise the window's width with 16 pixels left on each side. The height
    // is fixed at 145.
    const float d = std::min(W - 32.0f, 394.0f);
    const Rectangle dialog{(W - d) * 0.5f, (H - 145.0f) * 0.5f, d, 145.0f};
    Plate(dialog, Color{38, 53, 60, 255}, Color{25, 37, 44, 255}, Color{91, 109, 116, 255}, 9.0f, true);
    DrawHubGrain(dialog, 7.0f);
    DrawFitted(Translate("Quitter Zelmoran ?"), dialog.x + 23.0f, dialog.y + 13.0f, 49.0f, d - 46.0f, 34.0f, pale, true);

    bool close = false;
    // Two equal buttons share what the 23-pixel margins and the 10-pixel gap leave: at 394 wide
    // each gets 169, and 23 + 169 + 10 + 169 + 23 fills the dialog.
    const float m = (d - 56.0f) * 0.5f;
    struct Choice {
        const char* label;
        float x;
        Color fill, fillEnd, border, text;
        bool quit;
    };
    const Choice choices[2] = {
        {Translate("Annuler"), dialog.x + 23.0f, {44, 59, 66, 255}, {29, 43, 49, 255}, {96, 114, 126, 180}, pale, false},
        {Translate("Quitter"), dialog.x + 23.0f + m + 10.0f, {255, 216, 149, 255}, {224, 171, 100, 255},
         {255, 221, 162, 255}, ink, true},
    };
    for (const Choice& c : choices) {
        const Rectangle button{c.x, dialog.y + 78.0f, m, 43.0f};
        const int index = RegisterMenuControl(button, true, false);
        Plate(button, c.fill, c.fillEnd, c.border, 6.0f, true);
        // In a dialog 76 pixels wide or less the label is dropped, but the button is still drawn
        // and can be activated.
        if (m - 10.0f > 0.0f) {
            const Fitted f = Fit(c.label, m - 10.0f, 21.0f, true);
            DrawMenuText(c.label, Vector2{button.x + (m - f.width) * 0.5f, button.y + (43.0f - f.size) * 0.5f}, f.size,
                         c.text, true, false, 0.0f);
        }
        Focus(button, index);
        if (Activated(button, index)) {
            actions.quit = c.quit;
            close = true;
        }
    }
    if (view.input.back) {
        // Reported to the caller so that it can tell this press was used up here. Unlike the
        // cancel button, this path leaves actions.quit untouched.
        actions.backConsumed = true;
        close = true;
    }
    return close;
}

namespace detail {

// Tries three layouts in turn: labelled items between the version text and the tools, the same on
// a line above the footer, and icons alone where the labels do not fit. It only measures and
// places; Chrome registers and draws the items.
ShortcutRow PlaceShortcuts(const MainMenuLayout& layout, const ac::MenuViewState& view) {
    const Rectangle footer = layout.footer;
    float band = 0.0f;
    if (view.releaseInfo != nullptr && !view.releaseInfo->currentVersion.empty()) {
        const std::string version = "v" + view.releaseInfo->currentVersion;
        // Must stay equal to the band Chrome gives the version text, or the two would overlap or
        // drift apart. In a footer 1000 wide, a version measuring 60 reserves 71; a long one stops
        // at 310.
        band = std::min(MeasureMenuText(version.c_str(), 15.0f, false, 0.0f).x + 11.0f, 0.31f * footer.width);
    }
    ShortcutRow row;
    float start = footer.x + band;
    // Measured up to the tool strip with a gap of 10. The strip's place is kept free even in
    // frames where Chrome leaves it out because an update is offered.
    float room = layout.tools.x - start - 10.0f;
    row.top = footer.y;
    if (room < 155.0f) {
        // A line of its own directly above the footer.
        start = footer.x;
        room = footer.width;
        row.top = footer.y - footer.height - 3.0f;
    }
    float widths[4];
    float total = 0.0f;
    for (int i = 0; i < 4; i++) {
        // The 35 pixels hold the icon and the padding. Chrome starts the label 28 pixels in and
        // allows it the item's width less 32, so 3 pixels remain and the label is not shrunk.
        widths[i] = MeasureMenuText(Translate(shortcuts[i].label), 17.0f, true, 0.0f).x + 35.0f;
        total += widths[i];
    }
    row.labelled = total <= room;
    const float itemY = row.top + (footer.height - 32.0f) * 0.5f;
    float x;
    if (row.labelled) {
        x = start + (room - total) * 0.5f;
    } else {
        // Icon cells are at most 35 wide and shrink so that four always fit: a room of 155 gives
        // 35 each with 7.5 left at either end, a room of 120 gives 30 each.
        const float item = std::min(0.25f * room, 35.0f);
        for (float& w : widths) w = item;
        x = start + (room - 4.0f * item) * 0.5f;
    }
    for (int i = 0; i < 4; i++) {
        row.items[i] = Rectangle{x, itemY, widths[i], 32.0f};
        x += widths[i];
    }
    return row;
}

}  // namespace detail

// Returns the replay or sound request for the caller to carry out; page changes and the window
// mode go out through actions instead. Without the tool strip the result stays kChromeNothing.
int32_t Chrome(const MainMenuLayout& layout, const ac::MenuViewState& view, ac::MenuActions& actions,
               bool showShortcuts, bool updateOffered, bool interactive, bool soundOn, bool motionAllowed) {
    const Rectangle footer = layout.footer;
    const float screenWidth = (float)GetScreenWidth();
    if (view.releaseInfo != nullptr && !view.releaseInfo->currentVersion.empty()) {
        const std::string version = "v" + view.releaseInfo->currentVersion;
        const float band =
            std::min(MeasureMenuText(version.c_str(), 15.0f, false, 0.0f).x + 11.0f, 0.31f * footer.width);
        DrawFitted(version.c_str(), footer.x, footer.y, footer.height, band, 15.0f, quiet, false);
    }

    if (showShortcuts) {
        const detail::ShortcutRow row = detail::PlaceShortcuts(layout, view);
        for (int i = 0; i < 4; i++) {
            const Shortcut& item = shortcuts[i];
            const Rectangle r = row.items[i];
            const int index = RegisterMenuControl(r, interactive, false);
            const bool hovered = interactive && PointerIn(r);
            if (hovered) DrawRectangleRec(r, Color{49, 65, 73, 230});
            const float side = std::min(r.width, 18.0f);
            const char* label = Translate(item.label);
            if (row.labelled) {
                DrawHubMark(item.mark, Rectangle{r.x + 6.0f, r.y + (r.height - side) * 0.5f, side, side}, quiet);
                DrawFitted(label, r.x + 28.0f, r.y, r.height, r.width - 32.0f, 17.0f, pale, true);
            } else {
                DrawHubMark(item.mark, Rectangle{r.x + (r.width - side) * 0.5f, r.y + (r.height - side) * 0.5f, side, side},
                            quiet);
                // Only the icon layout needs a tip, since its labels are not drawn. Focus shows it
                // as well as hover, so a user without a pointer can still read the name.
                if (hovered || MenuControlFocused(index)) {
                    const float lw = MeasureMenuText(label, 17.0f, true, 0.0f).x;
                    const float tw = lw + 12.0f;
                    // On a screen too narrow for the tip its left bound wins, so it starts on screen.
                    const float tx = std::clamp(r.x + r.width * 0.5f - tw * 0.5f, 4.0f,
                                                std::max(4.0f, screenWidth - lw - 16.0f));
                    const Rectangle tip{tx, row.top - 27.0f, tw, 24.0f};
                    Plate(tip, Color{41, 57, 65, 255}, Color{27, 41, 48, 255}, Color{82, 103, 114, 255}, 4.0f, true);
                    DrawMenuText(label, Vector2{tip.x + 6.0f, tip.y + (24.0f - 17.0f) * 0.5f}, 17.0f, pale, true, false,
                                 0.0f);
                }
            }
            Focus(r, index);
            if (Activated(r, index)) actions.requestedPage = item.page;
        }
    }

    int32_t result = kChromeNothing;
    if (!updateOffered) {
        const Rectangle R = layout.tools;
        Plate(R, Color{20, 33, 45, 233}, Color{14, 24, 34, 237}, Color{145, 161, 171, 103}, 4.0f, false);
        // Four equal cells inside a 3-pixel margin: a strip 126 wide gives cells of 30.
        const float s = (R.width - 6.0f) / 4.0f;
        // The sound tip names what a press will do, not the current state, so it offers to mute
        // while the sound is on.
        const char* tips[4] = {Translate("Revoir la cinématique"),
                               soundOn ? Translate("Couper le son de la cinématique")
                                       : Translate("Activer le son de la cinématique"),
                               Translate("Paramètres"), Translate("Plein écran")};
        for (int i = 0; i < 4; i++) {
            const Rectangle button{R.x + 3.0f + (float)i * s, R.y + 2.0f, s, R.height - 4.0f};
            // The replay button alone also depends on motionAllowed; the other three stay usable
            // when menu motion is off.
            const int index = RegisterMenuControl(button, interactive && (i != 0 || motionAllowed), false);
            const bool hovered = index >= 0 && PointerIn(button);
            if (hovered) DrawRectangleRec(button, Color{53, 73, 83, 227});
            ToolIcon(i, button, soundOn);
            if (hovered || MenuControlFocused(index)) {
                // The tip may be no wider than the screen less 10. The text is then fitted into
                // the tip less its 7-pixel side margins, so a long translation shrinks instead of
                // running over the edge.
                const float t = std::min(MeasureMenuText(tips[i], 17.0f, true, 0.0f).x + 14.0f, screenWidth - 10.0f);
                const float tx =
                    std::clamp(button.x + button.width * 0.5f - t * 0.5f, 5.0f, std::max(5.0f, screenWidth - t - 5.0f));
                const Rectangle tip{tx, R.y - 30.0f, t, 26.0f};
                Plate(tip, Color{37, 52, 64, 255}, Color{23, 35, 48, 255}, Color{94, 109, 119, 255}, 4.0f, true);
                const Fitted f = Fit(tips[i], t - 14.0f, 17.0f, true);
                DrawMenuText(tips[i], Vector2{tip.x + 7.0f, tip.y + 4.5f}, f.size, pale, true, false, 0.0f);
            }
            Focus(button, index);
            // Checked last, once the button, its tip and its ring are painted, so activating a
            // tool does not drop any of its drawing for that frame.
            if (!Activated(button, index)) continue;
            switch (i) {
                case 0: result = kChromeReplay; break;
                case 1: result = kChromeToggleSound; break;
                // The same page number as the third entry of shortcuts; the two must change
                // together.
                case 2: actions.requestedPage = 3; break;
                // Toggles between two requests: mode 0 asks for 1, and any other current mode asks
                // for 0.
                default: actions.settings.windowModeRequest = view.windowMode == 0 ? 1 : 0; break;
            }
        }
    }
    return result;
}

}  // namespace infra::ui::home
