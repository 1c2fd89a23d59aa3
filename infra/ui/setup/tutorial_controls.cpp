// The controls of the guidance card's row (key caps, the mouse with its
// pressed button, the movement pair) and the goal and record height marks
// of the rocket-jump and boostnade lessons.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "application/i18n.h"
#include "infra/ui/setup/tutorial_guidance.h"
#include "infra/ui/setup/tutorial_paint.h"

namespace infra::ui::detail {
namespace {

using application::client::i18n::Translate;
using namespace tutorial_paint;

constexpr float kLegendSize = 20.0f;
constexpr float kMarkTextSize = 22.0f;
constexpr Color kRecordColour{242, 220, 169, 255};

float LegendWidth(const std::string& label) { return TextWidth(tutorial_draw::Legend(label).c_str(), kLegendSize); }

// Buttons 0 to 2 have a mouse drawing; any other value, such as a negative one, makes the action
// show as a key cap instead.
bool MouseButton(int button) { return button >= 0 && button <= 2; }

// Falls back to the shared movement label when no left label is set. The returned reference points
// into the view, so it must not outlive it.
const std::string& FirstLabel(const application::client::TutorialView& v) {
    return v.leftLabel.empty() ? v.moveLabel : v.leftLabel;
}
const std::string& SecondLabel(const application::client::TutorialView& v) {
    return v.rightLabel.empty() ? v.moveLabel : v.rightLabel;
}
// False on a gamepad and when both labels resolve to the same text. With left and right both
// empty, each falls back to the movement label, so a single cap is drawn instead of two equal
// ones.
bool HasSecondKey(const application::client::TutorialView& v) { return !v.gamepad && SecondLabel(v) != FirstLabel(v); }

// The share of the goal reached, kept within 0 to 1. A goal of zero or a NaN height gives a value
// that is not finite and ends as 0, so the result can be used directly as a bar length.
float Ratio(float value, float goal) {
    const float f = value / goal;
    return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
}

// A label's box with its shadow and the gap kept around it.
struct Span {
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
};
// Mirrors the box that DrawMark paints: 12 left of the mark's x, 40 high around labelY, then 2 and
// 4 for the shadow and 6 for the gap. With x 500, width 145 and labelY 300 the span runs from 343
// to 496 and from 280 to 330. A change to the box there has to be made here too.
Span LabelSpan(const HeightMark& m, float labelY) {
    return Span{m.x - m.label_width - 12.0f, m.x - 12.0f + 2.0f + 6.0f, labelY - 20.0f, labelY + 24.0f + 6.0f};
}

// One separated axis is enough, and touching edges count as apart. Labels that overlap
// horizontally need 50 between their heights, since each span reaches 20 above and 30 below.
bool LabelsApart(const HeightMark& goal, float a, const HeightMark& record, float b) {
    const Span g = LabelSpan(goal, a);
    const Span r = LabelSpan(record, b);
    return g.right <= r.left || r.right <= g.left || g.bottom <= r.top || r.bottom <= g.top;
}

// The margins to the right and below the card are added here. A label 30 above the card's top or
// 31 below its bottom just passes, which is why PlaceHeightMarks offers those two heights.
bool ClearOfCard(const HeightMark& m, float labelY, Rectangle card) {
    const Span s = LabelSpan(m, labelY);
    return s.right <= card.x || s.left >= card.x + card.width + 6.0f || s.bottom <= card.y ||
           s.top >= card.y + card.height + 11.0f;
}

// Tells whether the card overlaps the strip from the label's left edge to the tick's right end at
// the true height, with 8 more below the card. A card of zero width stands for no card and covers
// nothing.
bool TickCovered(const HeightMark& m, Rectangle card) {
    const float l = R(m.x - m.label_width - 12.0f);
    return card.width > 0.0f && card.x + card.width > l && m.x + 15.0f > card.x && m.true_y >= card.y &&
           m.true_y <= card.y + card.height + 8.0f;
}

void DrawMark(const HeightMark& m, Rectangle card) {
    const Color K = m.colour;
    const float l = R(m.x - m.label_width - 12.0f);
    const float t = R(m.label_y - 20.0f);
    const float w = R(m.label_width);
    // The tick at the true height is left out when the card would cover it; the second tick, at
    // the label's height, is drawn in both cases.
    if (!TickCovered(m, card)) Line(Vector2{m.x - 5.0f, m.true_y}, Vector2{m.x + 15.0f, m.true_y}, 3.0f, K);
    const float start = HeightMarkConnectorStart(m, card);
    // A label within 3 pixels of where the connector starts needs no line to it.
    if (std::fabs(start - m.label_y) > 3.0f) {
        Line(Vector2{m.x + 5.0f, start}, Vector2{m.x + 5.0f, m.label_y}, 1.0f, WithAlpha(K, 125));
    }
    // Five percent of a width of 40 is 2, so the corner radius does not jump where the two cases
    // meet.
    const float radius = w <= 40.0f ? 0.05f * w : 2.0f;
    Fill(Rectangle{l + 2.0f, t + 4.0f, w, 40.0f}, Color{0, 0, 0, 100}, radius);
    Fill(Rectangle{l, t, w, 40.0f}, Color{9, 24, 36, 245}, radius);
    Line(Vector2{l + 2.0f, t + 7.0f}, Vector2{l + 2.0f, t + 33.0f}, 3.0f, K);
    Line(Vector2{l + 10.0f, t + 2.0f}, Vector2{l + w - 10.0f, t + 2.0f}, 1.0f, Color{88, 124, 143, 160});
    const Vector2 diamond[4] = {Vector2{l + 16.0f, m.label_y - 5.0f}, Vector2{l + 21.0f, m.label_y},
                                Vector2{l + 16.0f, m.label_y + 5.0f}, Vector2{l + 11.0f, m.label_y}};
    DrawUiPolygon(diamond, 4, K, K, K, 1.0f);
    Line(Vector2{m.x - 5.0f, m.label_y}, Vector2{m.x + 15.0f, m.label_y}, 3.0f, K);
    Text(m.text.c_str(), l + 29.0f, R(m.label_y - 11.0f), kMarkTextSize, K);
    const float barY = t + 35.0f;
    Line(Vector2{l + 29.0f, barY}, Vector2{l + w - 12.0f, barY}, 2.0f, Color{47, 67, 83, 255});
    if (m.progress > 0.0f) {
        // The track runs from l + 29 to l + w - 12, which is w - 41 long, so a progress of 1 ends
        // exactly at its end.
        Line(Vector2{l + 29.0f, barY}, Vector2{l + 29.0f + (w - 41.0f) * m.progress, barY}, 2.0f, K);
    }
}

}  // namespace

// The connector starts at the true height, or 8 pixels outside the card when the tick is covered.
// It then leaves from the top edge if the label sits above the card and from the bottom edge
// otherwise, so it does not cross the card.
float HeightMarkConnectorStart(const HeightMark& m, Rectangle card) {
    if (!TickCovered(m, card)) return m.true_y;
    return m.label_y < card.y ? card.y - 8.0f : card.y + card.height + 8.0f;
}

// Has to agree with ActionControl, which starts the legend at 0.68 of the height plus 9. At a
// height of 40 the mouse and its gap take 36.2 before the text.
float ActionControlWidth(const std::string& label, int mouseButton, float height) {
    if (MouseButton(mouseButton)) return 0.68f * height + 9.0f + LegendWidth(label);
    return KeyCapWidth(label, height);
}

void ActionControl(const std::string& label, int mouseButton, float x, float y, float height, bool lit) {
    if (!MouseButton(mouseButton)) {
        tutorial_draw::Key(label, Rectangle{R(x), R(y), KeyCapWidth(label, height), R(height)}, lit, false);
        return;
    }
    const float mw = R(0.68f * height), mh = R(height), bx = R(x), by = R(y);
    // Height of the mouse's button area; the highlight ends on this line and the horizontal split
    // is drawn at it.
    const float s = 0.49f * mh;
    const float radius = 0.4f * std::min(mw, mh);
    Fill(Rectangle{bx, by + 4.0f, mw, mh}, Color{4, 10, 18, 220}, radius);
    Fill(Rectangle{bx, by, mw, mh}, Color{218, 229, 236, 255}, radius);
    Fill(Rectangle{bx + 3.0f, by + 3.0f, mw - 6.0f, mh - 7.0f}, Color{241, 247, 250, 255},
         0.4f * std::min(mw - 6.0f, mh - 7.0f));
    // The highlight is painted before the split lines and the wheel so that they stay visible on
    // top of it. The middle button lights a strip a little wider than the wheel, while the left
    // and right buttons light their half of the top.
    if (lit) {
        const Color pressed{93, 223, 211, 255};
        Rectangle button{};
        float corner = 0.15f;
        if (mouseButton == 2) {
            button = Rectangle{R(bx + 0.4f * mw), by + 9.0f, R(0.2f * mw), R(s - 9.0f)};
            corner = 0.2f;
        } else {
            const float left = mouseButton == 0 ? R(bx + 5.0f) : R(bx + mw / 2.0f + 1.0f);
            button = Rectangle{left, by + 5.0f, R(mw / 2.0f - 6.0f), R(s - 5.0f)};
        }
        Fill(button, pressed, corner * std::min(button.width, button.height));
    }
    const Color split{85, 106, 124, 255};
    Line(Vector2{bx + mw / 2.0f, by + 3.0f}, Vector2{bx + mw / 2.0f, by + s}, 2.0f, split);
    Line(Vector2{bx + 4.0f, by + s}, Vector2{bx + mw - 4.0f, by + s}, 2.0f, split);
    const float wheelWidth = R(0.14f * mw);
    // The corner radius is a quarter of the shorter side, which is 14 / 4 = 3.5 once the wheel is
    // wider than it is high.
    Fill(Rectangle{R(bx + 0.43f * mw), by + 10.0f, wheelWidth, 14.0f}, Color{74, 92, 112, 255},
         wheelWidth > 14.0f ? 3.5f : wheelWidth / 4.0f);
    Text(tutorial_draw::Legend(label).c_str(), R(x + 0.68f * height + 9.0f), R(y + (height - kLegendSize) / 2.0f),
         kLegendSize, kTutorialWhite);
}

// Uses the same caps and the same gap of 10 as Movement, so the row can reserve the space before
// drawing.
float MovementWidth(const application::client::TutorialView& view, float keyHeight) {
    const float w1 = KeyCapWidth(FirstLabel(view), keyHeight);
    if (!HasSecondKey(view)) return w1;
    return w1 + 10.0f + KeyCapWidth(SecondLabel(view), keyHeight);
}

// Only the second cap follows `lit`; the first one is drawn at rest. With a single cap the flag
// therefore has no visible effect.
void Movement(const application::client::TutorialView& view, float x, float y, float keyHeight, bool lit) {
    const float w1 = KeyCapWidth(FirstLabel(view), keyHeight);
    tutorial_draw::Key(FirstLabel(view), Rectangle{R(x), R(y), w1, R(keyHeight)}, false, false);
    if (!HasSecondKey(view)) return;
    const float w2 = KeyCapWidth(SecondLabel(view), keyHeight);
    tutorial_draw::Key(SecondLabel(view), Rectangle{R(x + w1 + 10.0f), R(y), w2, R(keyHeight)}, lit, false);
}

// Finds where both marks go without drawing. Each mark starts at its true height on the screen,
// then the pair of label heights that moves the labels least is searched, keeping them off each
// other and off the card. Lessons of another kind, or a goal that is not a positive finite height,
// return before `shown` is set.
HeightMarkPlacement PlaceHeightMarks(const application::client::TutorialView& view, const Camera2D& camera,
                                     Rectangle card, float W, float H) {
    HeightMarkPlacement p;
    const float goal = view.requiredHeight;
    if ((view.kind != 3 && view.kind != 4) || !std::isfinite(goal) || !(goal > 0.0f)) return p;
    p.shown = true;
    const core::MapBounds& gate = view.gateBounds;
    // The marks stand 24 world units left of the gate. A gate without width falls back to 260 left
    // of the map's right edge.
    const float C = gate.maxX > gate.minX ? gate.minX - 24.0f : view.bounds.maxX - 260.0f;
    const float record = std::isfinite(view.state.bestHeight) && view.state.bestHeight > 0.0f ? view.state.bestHeight
                                                                                             : 0.0f;
    const bool exitOpen = view.state.gateOpen;
    // The upper bound never drops under 24, because std::clamp needs its low bound not to exceed
    // the high one. A window 60 high would otherwise give 16.
    const float yMax = std::max(H - 44.0f, 24.0f);
    const auto clampY = [&](float v) { return std::clamp(v, 24.0f, yMax); };
    HeightMark& g = p.marks[0];
    HeightMark& r = p.marks[1];
    g.name = Translate(exitOpen ? "OBJECTIF VALIDE" : "OBJECTIF");
    g.value = goal;
    g.colour = kTutorialCyan;
    g.progress = Ratio(view.attemptHeight, goal);
    r.name = Translate("RECORD");
    r.value = record;
    r.colour = kRecordColour;
    r.progress = Ratio(view.state.bestHeight, goal);
    for (HeightMark& m : p.marks) {
        // World y grows downwards, so a height above the entrance is subtracted from the
        // entrance's y.
        const Vector2 at = GetWorldToScreen2D(Vector2{C, view.entranceY - m.value}, camera);
        // A height outside the window is held at its edge, so the mark still shows.
        m.true_y = m.label_y = clampY(R(at.y));
        char text[80];
        std::snprintf(text, sizeof text, "%s %.0f", m.name.c_str(), static_cast<double>(m.value));
        m.text = text;
        // The 45 is made of the 29 in front of the text, where the diamond sits, and 16 after it.
        m.label_width = TextWidth(m.text.c_str(), kMarkTextSize) + 45.0f;
        // The lower bound keeps the label's box 12 pixels from the left edge. Repeating it inside
        // the maximum keeps the clamp valid when the window is narrower than the label.
        m.x = std::clamp(R(at.x), m.label_width + 24.0f, std::max(W - 18.0f, m.label_width + 24.0f));
    }

    const bool hasCard = card.width > 0.0f;
    // Heights worth trying: both true ones, the two ends of the range and the card's edges. Each
    // is then offered 50 higher and 50 lower as well, the least distance that parts two stacked
    // labels.
    std::vector<float> candidates{g.true_y, r.true_y, 24.0f, yMax};
    if (hasCard) {
        candidates.push_back(card.y - 30.0f);
        candidates.push_back(card.y + card.height + 31.0f);
    }
    // The count is taken before the loop, which appends to the same vector and would otherwise
    // keep extending its own range.
    const size_t base = candidates.size();
    for (size_t i = 0; i < base; ++i) {
        candidates.push_back(candidates[i] - 50.0f);
        candidates.push_back(candidates[i] + 50.0f);
    }
    for (float& c : candidates) c = clampY(c);

    bool found = false;
    float best = 0.0f, bestA = 0.0f, bestB = 0.0f;
    for (const float a : candidates) {
        if (hasCard && !ClearOfCard(g, a, card)) continue;
        for (const float b : candidates) {
            if (!LabelsApart(g, a, r, b)) continue;
            if (hasCard && !ClearOfCard(r, b, card)) continue;
            const float cost = std::fabs(a - g.true_y) + std::fabs(b - r.true_y);
            // Ties keep the earlier pair, so the order of the candidates matters. With both true
            // heights at 200 and no card, the goal stays at 200 and the record goes to 150,
            // because 150 comes before 250 in the list.
            if (!found || cost < best) {
                found = true;
                best = cost;
                bestA = a;
                bestB = b;
            }
        }
    }
    if (found) {
        g.label_y = bestA;
        r.label_y = bestB;
    } else {
        // No pair fits, so the labels go side by side at the bottom whether or not the card is
        // there. In a window 1280 wide the goal's box ends at 602 and the record's begins at 676.
        p.fallback = true;
        g.x = R(W / 2.0f - 26.0f);
        r.x = R(W / 2.0f + 48.0f + r.label_width);
        g.label_y = r.label_y = std::max(H - 28.0f, 24.0f);
    }
    return p;
}

void HeightMarks(const application::client::TutorialView& view, const Camera2D& camera, Rectangle card) {
    const HeightMarkPlacement p = PlaceHeightMarks(view, camera, card, static_cast<float>(GetScreenWidth()),
                                                   static_cast<float>(GetScreenHeight()));
    if (!p.shown) return;
    for (const HeightMark& m : p.marks) DrawMark(m, card);
}

}  // namespace infra::ui::detail
