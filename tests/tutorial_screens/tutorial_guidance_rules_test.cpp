// The guidance card's rules without a window: key legends and caps, the
// card's layout by lesson and window size, the height marks' placement and
// the animated examples' phases.

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "application/i18n.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/setup/tutorial_guidance.h"
#include "tests/tutorial_screens/tutorial_views.h"

namespace zm_tutorial_test {
namespace {

namespace ui = infra::ui;
namespace d = infra::ui::detail;
using application::client::TutorialView;

TutorialView Lesson(uint8_t lesson) { return LessonView(lesson); }

// A resolver that shouts the few texts a test looks for and leaves the rest.
const char* Shout(const char* source) {
    if (std::strcmp(source, "ESPACE") == 0) return "SPACE";
    // The middle word is too wide for a narrow card and stands between two short ones, which the
    // wrapping test needs.
    if (std::strcmp(source, "Avance et saute au-dessus du trou.") == 0) {
        return "Va Supercalifragilisticexpialidocious vite";
    }
    return source;
}

// Installs a resolver for one scope, so that its texts don't leak into later tests. The end of the
// scope sets null and not the earlier resolver, so these scopes must not be nested.
struct ResolverScope {
    explicit ResolverScope(application::client::i18n::detail::Resolver r) {
        application::client::i18n::detail::resolver = r;
    }
    ~ResolverScope() { application::client::i18n::detail::resolver = nullptr; }
};

TEST(TutorialIllustrations, LegendsOfBindings) {
    // The table is run before the resolver is installed and therefore expects the source texts. A
    // key name gives the same legend with or without brackets, and a name without a known legend
    // is kept as it stands.
    const struct {
        const char* label;
        const char* legend;
    } cases[] = {
        {"[Space]", "ESPACE"},
        {"[Espace]", "ESPACE"},
        {"[Mouse Middle]", "Clic milieu"},
        {"[Mouse Left]", "Clic gauche"},
        {"[Mouse Right]", "Clic droit"},
        {"[Q]", "Q"},
        {"[]", ""},
        {"", "Non assignee"},
        {"[commande non assignee : Parametres]", "Non assignee"},
        {"[", "["},          // one character keeps its bracket
        {"Q / D", "Q / D"},  // not in brackets: as it is
        {"Space", "ESPACE"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::tutorial_draw::Legend(c.label), c.legend) << c.label;
    ResolverScope scope(&Shout);
    EXPECT_EQ(ui::tutorial_draw::Legend("[Space]"), "SPACE") << "produced texts are translated";
}

TEST(TutorialIllustrations, ALitKeyIsPressedFivePixelsLower) {
    const Rectangle rect{10.4f, 20.0f, 80.0f, 52.0f};
    const d::KeyCap up = d::KeyCapGeometry(rect, false);
    const d::KeyCap down = d::KeyCapGeometry(rect, true);
    EXPECT_FLOAT_EQ(up.cap.y, 20.0f);
    EXPECT_FLOAT_EQ(down.cap.y, 25.0f);
    // The base reaches from 7 pixels below the cap's top, or 2 above it when the mark is counted
    // from the pressed position, down to the key's fixed bottom: 27 + 45 and 22 + 50 both give 72,
    // the 20 + 52 of the rectangle. Pressing moves the cap and never the foot of the key.
    EXPECT_FLOAT_EQ(up.base.y, 27.0f);
    EXPECT_FLOAT_EQ(down.base.y, 22.0f);
    EXPECT_FLOAT_EQ(up.base.height, 45.0f);
    EXPECT_FLOAT_EQ(down.base.height, 50.0f);
    // These stay the same in both states. The left edge is rounded from 10.4 to 10, and a pressed
    // cap ends at 25 + 44 = 69, still above the foot at 72.
    for (const d::KeyCap& k : {up, down}) {
        EXPECT_FLOAT_EQ(k.cap.x, 10.0f);
        EXPECT_FLOAT_EQ(k.cap.height, 44.0f);
        EXPECT_FLOAT_EQ(k.shadow.y, 26.0f);
        EXPECT_FLOAT_EQ(k.face.height, 37.0f);
    }
    // At least square; otherwise the legend and 24 pixels.
    EXPECT_FLOAT_EQ(d::KeyCapWidth("[Q]", 52.0f), 52.0f);
    // The width comes from the legend that is shown, not from the label passed in. The low height
    // of 20 keeps the square minimum out of play, as legend plus 24 is wider in any case.
    const float legend = ui::MeasureUiText("Clic milieu", 20.0f).x;
    EXPECT_FLOAT_EQ(d::KeyCapWidth("[Mouse Middle]", 20.0f), std::round(legend + 24.0f));
}

TEST(TutorialIllustrations, ExamplePhases) {
    // Four equal steps, where a boundary belongs to the later one: 0.249 is step 0 and 0.25 step
    // 1. A phase past the end stays on the last step and doesn't wrap around.
    const struct {
        float phase;
        int step;
    } steps[] = {{0.0f, 0}, {0.249f, 0}, {0.25f, 1}, {0.5f, 2}, {0.75f, 3}, {0.9999f, 3}, {1.5f, 3}};
    for (const auto& c : steps) EXPECT_EQ(d::RocketStep(c.phase), c.step) << c.phase;

    // The samples follow one run of the example: nothing yet, the first rocket alone, both rockets
    // with the fall guide, the blasts, and then just the jump that they caused.
    const float h = 72.0f;
    const d::BoostnadeScene early = d::BoostnadeAt(0.03f, h);
    EXPECT_FALSE(early.firstRocket || early.secondRocket || early.fallGuide || early.blasts);
    EXPECT_FLOAT_EQ(early.jump, 0.0f);
    const d::BoostnadeScene climb = d::BoostnadeAt(0.3f, h);
    EXPECT_TRUE(climb.firstRocket);
    EXPECT_FALSE(climb.fallGuide || climb.secondRocket);
    const d::BoostnadeScene both = d::BoostnadeAt(0.6f, h);
    EXPECT_TRUE(both.firstRocket && both.fallGuide && both.secondRocket);
    const d::BoostnadeScene blast = d::BoostnadeAt(0.7f, h);
    EXPECT_TRUE(blast.blasts);
    EXPECT_FALSE(blast.firstRocket);
    const d::BoostnadeScene late = d::BoostnadeAt(0.9f, h);
    EXPECT_FALSE(late.firstRocket || late.secondRocket || late.fallGuide || late.blasts);
    // The arc peaks 25 pixels short of the height, at 47. Here it is 0.22 / 0.3 of the way
    // through, so 47 × sin(2.304) gives about 34.9, on the way down.
    EXPECT_NEAR(late.jump, (h - 25.0f) * std::sin(3.14159265f * 0.22f / 0.3f), 1e-3);
    EXPECT_GT(late.jump, 0.0f);
}

TEST(GuidanceCard, LayoutByWindowSize) {
    const TutorialView v = Lesson(0);
    // One pixel below the smallest width there is no card at all: sizes are zero and texts empty,
    // so a caller can tell it by the zero height.
    const d::GuidanceLayout narrow = d::Layout(v, 223.0f, 720.0f);
    EXPECT_EQ(narrow.width, 0.0f);
    EXPECT_EQ(narrow.height, 0.0f);
    EXPECT_TRUE(narrow.title.empty());
    EXPECT_TRUE(narrow.lines.empty());
    EXPECT_EQ(ui::TutorialGuidanceHeight(v, 223.0f, 720.0f), 0.0f);
    // NaN fails every ordered comparison, so a plain "narrower than 224" test would not catch it.
    // Each dimension is tried by itself.
    for (const float bad : {NAN, INFINITY}) {
        EXPECT_EQ(d::Layout(v, bad, 720.0f).width, 0.0f);
        EXPECT_EQ(d::Layout(v, 1280.0f, bad).width, 0.0f);
    }
    EXPECT_EQ(d::Layout(v, 1280.0f, 0.0f).width, 0.0f);
    // The smallest card leaves 24 pixels of the screen's width free, while on a wide screen the
    // card stops at 620.
    EXPECT_FLOAT_EQ(d::Layout(v, 224.0f, 720.0f).width, 200.0f);
    EXPECT_FLOAT_EQ(d::Layout(v, 1920.0f, 1080.0f).width, 620.0f);

    // The compact sizes end exactly at a height of 540, so the two layouts differ by a single
    // pixel of window height.
    const d::GuidanceLayout compact = d::Layout(v, 1280.0f, 539.0f);
    const d::GuidanceLayout full = d::Layout(v, 1280.0f, 540.0f);
    EXPECT_FLOAT_EQ(compact.title_size, 24.0f);
    EXPECT_FLOAT_EQ(compact.text_size, 20.0f);
    EXPECT_FLOAT_EQ(compact.margin, 12.0f);
    EXPECT_FLOAT_EQ(compact.key_height, 44.0f);
    EXPECT_FLOAT_EQ(compact.row_height, 50.0f);
    EXPECT_FLOAT_EQ(full.title_size, 28.0f);
    EXPECT_FLOAT_EQ(full.key_height, 52.0f);
    EXPECT_FLOAT_EQ(full.row_height, 72.0f);
    ASSERT_EQ(full.lines.size(), 1u);
    // Two margins of 16, the title and its gap, one text line of 22 + 4, a gap and the row of
    // keys: 175 pixels.
    EXPECT_FLOAT_EQ(full.height, 2 * 16 + 28 + 7 + 1 * (22 + 4) + 10 + 72);
    // This function must agree with the layout, or room reserved by one height would not fit a
    // card drawn with the other.
    EXPECT_FLOAT_EQ(ui::TutorialGuidanceHeight(v, 1280.0f, 540.0f), full.height);
}

TEST(GuidanceCard, TitleAndInstructionByLesson) {
    // The missing and owned fields are equipment bits. A pick-up is offered while a missing bit is
    // not owned: missing 1 with owned 0 offers it, and missing 1 with owned 1 does not.
    struct Case {
        uint8_t lesson;
        uint8_t missing;
        uint8_t owned;
        bool exitOpen;
        const char* title;
        bool pickup;
        float illustration;  // at 720 pixels high
    };
    const Case cases[] = {
        {0, 0, 0, false, "LE PREMIER SAUT", false, 0.0f},
        {1, 1, 0, false, "LE JETPACK", true, 0.0f},
        {1, 1, 1, false, "LE DOUBLE SAUT", false, 0.0f},  // owned already: nothing to pick up
        {2, 2, 0, false, "LE GRAPPIN", true, 0.0f},
        {2, 0, 2, false, "DE PRISE EN PRISE", false, 0.0f},
        {3, 4, 0, true, "LA ROQUETTE", true, 0.0f},  // pick-up wins over the open exit
        {3, 0, 4, true, "SORTIE OUVERTE A DROITE", false, 118.0f},
        {3, 0, 4, false, "LE SAUT A LA ROQUETTE", false, 118.0f},
        {4, 0, 4, true, "SORTIE OUVERTE A DROITE", false, 0.0f},
        {4, 0, 4, false, "LE BOOSTNADE", false, 0.0f},
    };
    // The title is chosen in a fixed order: the pick-up first, then the open exit, then the lesson
    // itself. The illustration belongs to lesson 3 and gives way to its pick-up card.
    for (const Case& c : cases) {
        TutorialView v = Lesson(c.lesson);
        v.missingEquipment = c.missing;
        v.state.equipment = c.owned;
        v.state.gateOpen = c.exitOpen;
        const d::GuidanceLayout l = d::Layout(v, 1280.0f, 720.0f);
        EXPECT_EQ(l.title, c.title) << int(c.lesson);
        EXPECT_EQ(l.pickup, c.pickup) << c.title;
        EXPECT_FLOAT_EQ(l.illustration_height, c.illustration) << c.title;
        // The number of lines depends on the measured text, so it is taken from the layout and
        // only the sum is checked. With the illustration, that is 279 pixels plus 26 for each
        // line.
        const float lines = static_cast<float>(l.lines.size());
        const float extra = c.illustration > 0.0f ? c.illustration + 12.0f : 0.0f;
        EXPECT_FLOAT_EQ(l.height, 32 + 28 + 7 + lines * 26 + 10 + 72 + extra) << c.title;
    }
    // A window 500 pixels high is compact, and the illustration shrinks with the other sizes.
    TutorialView rocket = Lesson(3);
    EXPECT_FLOAT_EQ(d::Layout(rocket, 800.0f, 500.0f).illustration_height, 104.0f);
}

TEST(GuidanceCard, InstructionWrapsByMeasuredWidth) {
    TutorialView v = Lesson(2);
    v.state.equipment = 2;
    const d::GuidanceLayout wide = d::Layout(v, 1280.0f, 720.0f);
    // The wide card must hold the instruction on one line, because that line is the reference for
    // the joined text below.
    ASSERT_EQ(wide.lines.size(), 1u);
    const d::GuidanceLayout narrow = d::Layout(v, 260.0f, 720.0f);
    ASSERT_GT(narrow.lines.size(), 1u);
    std::string joined;
    for (const std::string& line : narrow.lines) {
        EXPECT_LE(ui::MeasureUiText(line.c_str(), narrow.text_size).x, narrow.width - 2 * narrow.margin) << line;
        // Lines are joined again with single spaces. A word cut in two would gain a space here and
        // a dropped one would be missing, so equality with the wide line rules out both.
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, wide.lines[0]) << "no word lost or split";

    ResolverScope scope(&Shout);
    const d::GuidanceLayout lone = d::Layout(Lesson(0), 224.0f, 720.0f);
    ASSERT_EQ(lone.lines.size(), 3u);
    EXPECT_EQ(lone.lines[0], "Va");
    EXPECT_EQ(lone.lines[1], "Supercalifragilisticexpialidocious") << "a word wider than the text stays alone";
    // Makes sure that the word really is wider than the text area. With a narrower font the three
    // lines could come about without testing the overflow.
    EXPECT_GT(ui::MeasureUiText(lone.lines[1].c_str(), lone.text_size).x, lone.width - 2 * lone.margin);
    EXPECT_EQ(lone.lines[2], "vite");
}

TEST(TutorialControls, MovementPairHasOneKeyUnderTheGamepadOrWithEqualLabels) {
    TutorialView v = Lesson(0);
    const float q = d::KeyCapWidth("[Q]", 52.0f);
    // Different labels take two caps with 10 pixels between them. Equal labels or a gamepad bring
    // it down to one cap, and once both side labels are empty, the common move label is measured
    // instead.
    EXPECT_FLOAT_EQ(d::MovementWidth(v, 52.0f), q + 10.0f + d::KeyCapWidth("[D]", 52.0f));
    v.rightLabel = "[Q]";
    EXPECT_FLOAT_EQ(d::MovementWidth(v, 52.0f), q);
    v = Lesson(0);
    v.gamepad = true;
    EXPECT_FLOAT_EQ(d::MovementWidth(v, 52.0f), q);
    v.leftLabel.clear();
    v.rightLabel.clear();
    v.moveLabel = "Stick gauche";
    EXPECT_FLOAT_EQ(d::MovementWidth(v, 52.0f), d::KeyCapWidth("Stick gauche", 52.0f));
    // A mouse control is its picture, 9 pixels and the legend.
    EXPECT_FLOAT_EQ(d::ActionControlWidth("[Mouse Left]", 0, 50.0f),
                    0.68f * 50.0f + 9.0f + ui::MeasureUiText("Clic gauche", 20.0f).x);
    // A key that is not a mouse button is measured as a cap, and its short legend leaves it at the
    // square minimum.
    EXPECT_FLOAT_EQ(d::ActionControlWidth("[F]", 3, 50.0f), 50.0f);
}

// Lesson 3 on a 1280 × 720 screen, the camera centred on the world origin:
// world y = screen y − 360, world x = screen x − 640.
struct Marks {
    TutorialView view = Lesson(3);
    Camera2D camera{Vector2{640.0f, 360.0f}, Vector2{0.0f, 0.0f}, 0.0f, 1.0f};
    // With these values the goal lies at screen y 660 − 300 = 360 and the record at 660 − 120 =
    // 540, far enough apart for their labels not to push each other.
    Marks() {
        view.requiredHeight = 300.0f;
        view.entranceY = 300.0f;  // the entrance on screen at y 660
        view.state.bestHeight = 120.0f;
        view.attemptHeight = 60.0f;
        view.gateBounds = core::MapBounds{400.0f, -200.0f, 440.0f, 300.0f};  // marks at x 376 + 640
    }
    // Computes the placement afresh on each call, so a test may change the view between two calls.
    // The default card has no area and stands for no card.
    d::HeightMarkPlacement Place(Rectangle card = {}) const {
        return d::PlaceHeightMarks(view, camera, card, 1280.0f, 720.0f);
    }
};

TEST(HeightMarks, OnlyInTheRocketLessonsWithAGoal) {
    Marks m;
    EXPECT_TRUE(m.Place().shown);
    // Heights are divided by the goal to fill the bars, so a goal that is zero, negative or not
    // finite shows no marks.
    for (const float goal : {0.0f, -5.0f, NAN, INFINITY}) {
        m.view.requiredHeight = goal;
        EXPECT_FALSE(m.Place().shown) << goal;
    }
    Marks other;
    other.view.kind = 2;
    EXPECT_FALSE(other.Place().shown);
    other.view.kind = 4;
    EXPECT_TRUE(other.Place().shown);
}

TEST(HeightMarks, MarksStandAtTheirHeightsBesideTheGate) {
    Marks m;
    const d::HeightMarkPlacement p = m.Place();
    ASSERT_FALSE(p.fallback);
    // The order is fixed: the goal comes first and the record second.
    const d::HeightMark& goal = p.marks[0];
    const d::HeightMark& record = p.marks[1];
    EXPECT_EQ(goal.text, "OBJECTIF 300");
    EXPECT_EQ(record.text, "RECORD 120");
    EXPECT_FLOAT_EQ(goal.true_y, 660.0f - 300.0f);
    EXPECT_FLOAT_EQ(record.true_y, 660.0f - 120.0f);
    EXPECT_FLOAT_EQ(goal.label_y, goal.true_y) << "far enough apart: labels at their heights";
    EXPECT_FLOAT_EQ(record.label_y, record.true_y);
    EXPECT_FLOAT_EQ(goal.x, 400.0f - 24.0f + 640.0f);
    // The goal's bar shows the current attempt, 60 of 300, and the record's bar the best height,
    // 120 of 300.
    EXPECT_FLOAT_EQ(goal.progress, 0.2f);
    EXPECT_FLOAT_EQ(record.progress, 0.4f);
    EXPECT_FLOAT_EQ(goal.label_width, ui::MeasureUiText("OBJECTIF 300", 22.0f).x + 45.0f);

    // Without a gate the marks stand 260 units left of the chapter's right edge.
    m.view.gateBounds = core::MapBounds{};
    // The mark stands at world x 700 − 260 = 440, which is 1080 on the screen.
    m.view.bounds = core::MapBounds{-600.0f, -400.0f, 700.0f, 400.0f};
    EXPECT_FLOAT_EQ(m.Place().marks[0].x, 700.0f - 260.0f + 640.0f);
    m.view.state.gateOpen = true;
    EXPECT_EQ(m.Place().marks[0].text, "OBJECTIF VALIDE 300");
}

TEST(HeightMarks, ClampedToTheScreen) {
    Marks m;
    // Unclamped, the goal would stand at 660 − 5000 = −4340. It is held 24 pixels below the top
    // edge instead.
    m.view.requiredHeight = 5000.0f;       // far above the screen
    m.view.state.bestHeight = 4990.0f;     // right beside it
    m.view.gateBounds = core::MapBounds{-5000.0f, 0.0f, -4990.0f, 10.0f};  // far left
    const d::HeightMarkPlacement p = m.Place();
    EXPECT_FLOAT_EQ(p.marks[0].true_y, 24.0f);
    // The label lies to the left of x, so its whole width has to fit before the left margin.
    EXPECT_FLOAT_EQ(p.marks[0].x, p.marks[0].label_width + 24.0f);
    m.view.entranceY = 5000.0f;
    m.view.requiredHeight = 10.0f;
    // Now the goal falls far below the screen and is held 44 pixels above the bottom edge, at 676.
    EXPECT_FLOAT_EQ(m.Place().marks[0].true_y, 720.0f - 44.0f);
}

TEST(HeightMarks, ARecordOfZeroSitsAtTheEntranceWithAnEmptyBar) {
    // A negative or NaN record counts as zero, so neither can reach the text, the position or the
    // bar.
    for (const float record : {0.0f, -3.0f, NAN}) {
        Marks m;
        m.view.state.bestHeight = record;
        const d::HeightMark r = m.Place().marks[1];
        EXPECT_EQ(r.text, "RECORD 0");
        EXPECT_FLOAT_EQ(r.value, 0.0f);
        EXPECT_FLOAT_EQ(r.true_y, 660.0f);
        EXPECT_FLOAT_EQ(r.progress, 0.0f);
    }
}

TEST(HeightMarks, AGoalLabelOverTheCardMovesToTheNearestClearHeight) {
    Marks m;
    const d::HeightMark free = m.Place().marks[0];
    // A card under the goal label, from 40 above its height to 100 below.
    const Rectangle card{free.x - 300.0f, free.true_y - 40.0f, 400.0f, 140.0f};
    // The card covers y 320 to 460 and the label wants 360. Going above means 290, a move of 70,
    // and going below means 491, a move of 131, so above wins. The record at 540 is clear of the
    // card and stays.
    const d::HeightMarkPlacement p = m.Place(card);
    ASSERT_FALSE(p.fallback);
    EXPECT_FLOAT_EQ(p.marks[0].label_y, card.y - 30.0f) << "the nearest candidate clear of the card";
    EXPECT_FLOAT_EQ(p.marks[1].label_y, p.marks[1].true_y);
    // The card covers the tick: the connector starts 8 pixels above it.
    EXPECT_FLOAT_EQ(d::HeightMarkConnectorStart(p.marks[0], card), card.y - 8.0f);
    EXPECT_FLOAT_EQ(d::HeightMarkConnectorStart(p.marks[1], card), p.marks[1].true_y) << "a free tick";
    EXPECT_FLOAT_EQ(d::HeightMarkConnectorStart(p.marks[0], Rectangle{}), p.marks[0].true_y);
    // Taller upwards: the label goes below the card instead, and so does the connector's start.
    const Rectangle tall{card.x, free.true_y - 120.0f, 400.0f, 160.0f};
    // This card covers 240 to 400. Above would now be 210, a move of 150, and below is 431, a move
    // of 71, so the label changes sides. The connector has to leave the card on that same side.
    const d::HeightMarkPlacement below = m.Place(tall);
    EXPECT_FLOAT_EQ(below.marks[0].label_y, tall.y + tall.height + 31.0f);
    EXPECT_FLOAT_EQ(d::HeightMarkConnectorStart(below.marks[0], tall), tall.y + tall.height + 8.0f);
}

TEST(HeightMarks, NoRoomPutsBothLabelsAtTheBottomCentre) {
    Marks m;
    // A screen of 300 × 90 has no height for two separate labels, so they go side by side, 28
    // pixels above the bottom edge.
    const d::HeightMarkPlacement p = d::PlaceHeightMarks(m.view, m.camera, Rectangle{}, 300.0f, 90.0f);
    ASSERT_TRUE(p.fallback);
    EXPECT_FLOAT_EQ(p.marks[0].x, std::round(150.0f - 26.0f));
    EXPECT_FLOAT_EQ(p.marks[1].x, std::round(150.0f + 48.0f + p.marks[1].label_width));
    EXPECT_FLOAT_EQ(p.marks[0].label_y, 62.0f);
    EXPECT_FLOAT_EQ(p.marks[1].label_y, 62.0f);
    // Side by side: the goal label ends 38 pixels left of the centre, the record's starts 36 right of it.
    EXPECT_FLOAT_EQ(p.marks[0].x - 12.0f, 150.0f - 38.0f);
    // The mark's x is rounded to a whole pixel but the label width is not, hence the tolerance of
    // half a pixel.
    EXPECT_NEAR(p.marks[1].x - p.marks[1].label_width - 12.0f, 150.0f + 36.0f, 0.5f);
}

TEST(TutorialMarkers, CompletionAndHidingFollowThePhase) {
    // Completed and waiting share completion 1, yet only waiting hides the guidance, so the one
    // value can't be derived from the other. The finished phase has its own completion of 2 and
    // keeps the guidance visible.
    const struct {
        uint8_t phase;
        uint8_t completion;
        bool hidden;
    } cases[] = {
        {application::tutorial::kPhasePlaying, 0, false},  {application::tutorial::kPhaseEntering, 0, false},
        {application::tutorial::kPhaseCompleted, 1, false}, {application::tutorial::kPhaseWaiting, 1, true},
        {application::tutorial::kPhaseFinished, 2, false},
    };
    for (const auto& c : cases) {
        TutorialView v;
        v.state.phase = c.phase;
        EXPECT_EQ(d::TutorialCompletion(v), c.completion) << int(c.phase);
        EXPECT_EQ(d::TutorialGuidanceHidden(v), c.hidden) << int(c.phase);
    }
}

}  // namespace
}  // namespace zm_tutorial_test
