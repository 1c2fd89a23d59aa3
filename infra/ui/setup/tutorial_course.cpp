/*
 * Lays out and draws the guided course page. The caller first resolves the layout from the body's
 * position, size and scale, then passes it to the drawing code with the same scale. Drawing reads
 * the view, the loaded chapter art and the frame's pointer state, and reports choices only through
 * the actions, so a new selection shows once the caller has put it back into the view. Progress is
 * read from bit masks with one bit per chapter, where completed takes precedence over skipped.
 */
#include "infra/ui/setup/tutorial_course.h"

#include <algorithm>
#include <bit>

#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menus/map_preview.h"
#include "infra/ui/setup/hub_setup.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
using application::client::i18n::Translate;

constexpr Color kHeroGround{12, 20, 25, 255};
constexpr Color kCardSelected{37, 52, 60, 255};
constexpr Color kCardHovered{47, 63, 70, 255};
constexpr Color kCardRest{23, 33, 40, 255};
constexpr Color kArtDimmed{196, 204, 208, 255};
constexpr Color kDotRing{16, 24, 29, 255};
constexpr Color kMessage{255, 160, 150, 255};
constexpr float kOctagonCut = 0.586f;  // of the corner radius: the cut that follows the rounded box

// Indexed by chapter and passed to Translate when drawn, so the French text is also the lookup
// key. A chapter added without a sentence would leave a null pointer in the array.
const char* const kChapterSentences[kTutorialChapters] = {
    "Apprends à avancer et à sauter au-dessus des trous. Les commandes suivent tes raccourcis.",
    "Récupère ton équipement, puis enchaîne deux sauts pour franchir de plus grands obstacles.",
    "Accroche le plafond avec ton grappin et traverse le passage sans toucher le sol.",
    "Saute et tire vers le sol pour te propulser. Atteins l'objectif et améliore ton record.",
    "Combine deux explosions avec le bon timing pour monter encore plus haut. Ton record est sauvegardé.",
};

// Bit 0 is the first chapter: a mask of 5 (binary 101) marks chapters 0 and 2.
bool Bit(uint16_t mask, int chapter) { return ((mask >> chapter) & 1u) != 0; }

// One colour and one radius for the whole box. Callers pass a blank border with width 0 for a
// plain fill, or a blank fill to lay just an outline over something already drawn.
Modifier Rounded(Color fill, Color border, float width, float radius) {
    Modifier m;
    m.fill = m.fillEnd = fill;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = border;
    m.borderWidths = {width, width, width, width};
    m.radii = {radius, radius, radius, radius};
    return m;
}

// The texture covering the rectangle with a centred crop, clipped to an
// octagon whose corners follow the box's rounded ones.
void DrawOctagonArt(Texture2D texture, Rectangle r, float radius, Color tint) {
    // A texture with id 0 is not loaded, so nothing is drawn and the box behind stays visible. The
    // negated comparisons also turn away NaN sizes.
    if (texture.id == 0 || !(r.width > 0.0f) || !(r.height > 0.0f)) return;
    // The radius is first limited to half the shorter side so that opposite cuts cannot cross. A
    // radius of 5 gives a cut of 2.93.
    const float c = kOctagonCut * std::min(radius, 0.5f * std::min(r.width, r.height));
    const Vector2 points[8] = {{r.x + c, r.y},
                               {r.x + r.width - c, r.y},
                               {r.x + r.width, r.y + c},
                               {r.x + r.width, r.y + r.height - c},
                               {r.x + r.width - c, r.y + r.height},
                               {r.x + c, r.y + r.height},
                               {r.x, r.y + r.height - c},
                               {r.x, r.y + c}};
    DrawUiTexturedPolygon(points, 8, texture,
                          render_internal::CoverSource((float)texture.width, (float)texture.height, r), tint);
}

// A paragraph whose size drops by one pixel while it overflows the area.
void FittedParagraph(const char* text, Rectangle area, float size, float minimum, Color color) {
    while (size > minimum && MenuParagraphHeight(text, area.width, size) > area.height) size -= 1.0f;
    // The maximum matters when the last step passes below the limit: from 20 with a minimum of
    // 15.5 the loop ends at 15 and the text is drawn at 15.5. Text that still overflows at the
    // minimum is drawn anyway.
    MenuParagraph(text, area, std::max(size, minimum), color);
}

// Chapters count from 0 in the code and from 1 on screen. The index is not checked here, so it
// must be a valid chapter.
std::string ChapterTitle(const ac::TutorialView& tutorial, int chapter) {
    return std::to_string(chapter + 1) + ". " + tutorial.chapterTitles[(size_t)chapter];
}

// Gold is reached only for the selected card, since ChapterStrip draws a dot just for finished,
// skipped or selected chapters.
Color DotColor(const ac::TutorialView& tutorial, int chapter) {
    if (Bit(tutorial.progress.completed, chapter)) return menu_style::Success;
    if (Bit(tutorial.progress.skipped, chapter)) return menu_style::Muted;
    return hub_style::Gold;
}

// The five cards; the chapter to select, `selected` when nothing happened.
int ChapterStrip(const ac::MenuViewState& view, const HubTutorialSetupLayout& l, int selected, float s, bool active) {
    // The whole strip is registered as one control, so keyboard focus lands on it once and
    // horizontal steps then change the chapter.
    const int control = RegisterMenuControl(l.strip, active, true);
    const bool focused = MenuControlFocused(control);
    const FrameContext& frame = GetFrameContext();
    const auto& chapters = render_internal::GetRenderState().assets.mainMenu.tutorialChapters;
    const ac::TutorialView& tutorial = view.tutorial;
    int result = selected;
    for (int j = 0; j < kTutorialChapters; ++j) {
        const Rectangle card = l.cards[j];
        // Hover and click use the part of the card inside the frame's clip, so a card scrolled out
        // of view does not react.
        const Rectangle clipped = frame.clipActive ? GetCollisionRec(card, frame.clip) : card;
        const bool hovered = active && clipped.width > 0.0f && clipped.height > 0.0f &&
                             CheckCollisionPointRec(frame.position, clipped);
        const bool isSelected = j == selected;
        const Color fill = isSelected ? kCardSelected : hovered ? kCardHovered : kCardRest;
        const Color border = isSelected ? (focused ? menu_style::Focus : hub_style::Gold)
                             : hovered  ? hub_style::Quiet
                                        : hub_style::Outline;
        const float width = isSelected ? std::max(2.0f * s, 1.0f) : std::max(s, 1.0f);
        DrawSdfBox(card, Rounded(fill, border, width, 7.0f * s), false);
        DrawOctagonArt(chapters[(size_t)j], l.cardArt[j], 5.0f * s, isSelected || hovered ? WHITE : kArtDimmed);
        const bool finished = Bit(tutorial.progress.completed, j), skipped = Bit(tutorial.progress.skipped, j);
        if (finished || skipped || isSelected) {
            const Rectangle art = l.cardArt[j];
            // The dot has a radius of 5 and sits 7 inside the art's top right corner, both scaled.
            // With the art's right edge at 200, its top at 50 and a scale of 1, the centre is
            // (188, 62).
            const Vector2 centre{art.x + art.width - 7.0f * s - 5.0f * s, art.y + 7.0f * s + 5.0f * s};
            const float ring = std::max(1.5f * s, 1.0f);
            DrawSdfBox(Rectangle{centre.x - 5.0f * s, centre.y - 5.0f * s, 10.0f * s, 10.0f * s},
                       Rounded(DotColor(tutorial, j), kDotRing, ring, 5.0f * s), false);
        }
        const Color ink = !active ? menu_style::Muted : isSelected ? hub_style::Gold : hub_style::Label;
        DrawMenuTextFitted(ChapterTitle(tutorial, j).c_str(), l.cardTitles[j], 17.0f * s, ink, true);
        // A press and release both on another card picks it.
        if (active && !isSelected && frame.released && CheckCollisionPointRec(frame.pressOrigin, clipped) &&
            CheckCollisionPointRec(frame.releasePoint, clipped)) {
            PlayUiClick();
            // The loop goes on after a pick so that the remaining cards are still drawn this
            // frame.
            result = j;
        }
    }
    // While loading or busy, the strip is drawn but keyboard input is not read.
    if (!active) return selected;
    // Steps count only while the strip has the focus. They wrap around: from chapter 4 a step of 1
    // gives 10 % 5 = 0, and from chapter 0 a step of -1 gives 4.
    int step = focused ? MenuInteractionState().horizontalStep : 0;
    // Accepting the control moves one chapter on and replaces a horizontal step from the same
    // frame.
    if (MenuControlAccepted(control)) step = 1;
    // A keyboard step wins over a click in the same frame.
    if (step != 0) return (selected + step + kTutorialChapters) % kTutorialChapters;
    return result;
}

}  // namespace

namespace detail {

// The order of the tests decides the label: busy hides everything else, and a completed chapter
// offers a replay even if it is the current one.
const char* TutorialStartLabel(const ac::TutorialView& tutorial, int selected) {
    const application::tutorial::Progress& p = tutorial.progress;
    if (tutorial.busy) return Translate("PRÉPARATION…");
    if (Bit(p.completed, selected)) return Translate("REJOUER CE CHAPITRE");
    if (selected == (int)p.chapter) {
        // The label for a first start needs chapter 0 with nothing completed or skipped. Having
        // skipped just one chapter already turns it into the continue label.
        return selected > 0 || p.completed != 0 || p.skipped != 0 ? Translate("CONTINUER")
                                                                    : Translate("COMMENCER LE TUTORIEL");
    }
    return Translate("LANCER CE CHAPITRE");
}

std::string TutorialProgressLine(const ac::TutorialView& tutorial, int selected) {
    // The mask keeps the five chapter bits, so any higher bit cannot push the count past 5. A
    // completed mask of 7 reads "3 / 5".
    const int finished = std::popcount((unsigned)(tutorial.progress.completed & 0x1Fu));
    std::string line = std::to_string(finished) + " / " + std::to_string(kTutorialChapters);
    line += Translate(" chapitres terminés");
    if (Bit(tutorial.progress.completed, selected)) {
        line += Translate("  ·  Terminé");
    } else if (Bit(tutorial.progress.skipped, selected)) {
        line += Translate("  ·  Passé");
    }
    return line;
}

// Here the selection ranks above skipped, unlike in DotColor: a skipped chapter that is selected
// gets a gold pip but a muted dot on its card.
Color TutorialPipColor(const ac::TutorialView& tutorial, int chapter, int selected) {
    if (Bit(tutorial.progress.completed, chapter)) return menu_style::Success;
    if (chapter == selected) return hub_style::Gold;
    if (Bit(tutorial.progress.skipped, chapter)) return menu_style::Muted;
    return hub_style::Outline;
}

}  // namespace detail

HubTutorialSetupLayout ResolveHubTutorialSetupLayout(float x, float y, float R, float visibleHeight, float s,
                                                     bool message) {
    // Keeps a zero or negative scale from collapsing the layout.
    const float N = std::max(s, 0.1f);
    HubTutorialSetupLayout l;
    const float I = std::max(R - 40.0f * N, 1.0f);
    // Five cards with four gaps of 12. A body 1048 wide at scale 1 gives cards of 200.
    const float c = (R - 48.0f * N) / 5.0f;
    // 16:9 art as wide as the card, at most 150 high; a card of 200 gives 112.5.
    const float a = std::min(150.0f * N, 9.0f / 16.0f * c);
    // Card height: 36 for the title, the art, and 8 for the margins around the art. An art height
    // of 112.5 gives 156.5.
    const float k = 36.0f * N + a + 8.0f * N;
    // Least height of the course column. The 58 for a message is its 48 plus the gap of 10 above
    // it, so the other rows keep their room.
    const float C = 298.0f * N + (message ? 58.0f * N : 0.0f);
    l.wide = R >= 820.0f * N;
    if (l.wide) {
        // The artwork takes 56 percent of the inner width after the gap, at 16:9. A body 1048 wide
        // gives a height of 311.85.
        float h = 0.56f * (I - 18.0f * N) * 9.0f / 16.0f;
        // A tall artwork shrinks towards what the paddings, the gap and the strip leave of the
        // visible height, but not under 220. With 480 visible and a strip of 156.5 it becomes
        // 265.5 high and 472 wide.
        if (h > 220.0f * N) h = std::max(220.0f * N, std::min(h, visibleHeight - 40.0f * N - 18.0f * N - k));
        l.hero = Rectangle{x + 20.0f * N, y + 20.0f * N, 16.0f / 9.0f * h, h};
        l.course = Rectangle{l.hero.x + l.hero.width + 18.0f * N, y + 20.0f * N, I - l.hero.width - 18.0f * N,
                             std::max(C, h)};
    } else {
        l.hero = Rectangle{x + 20.0f * N, y + 20.0f * N, I, std::min(320.0f * N, 9.0f / 16.0f * I)};
        l.course = Rectangle{x + 20.0f * N, l.hero.y + l.hero.height + 18.0f * N, I, C};
    }
    const float courseBottom = l.course.y + l.course.height;
    l.panel = Rectangle{x, y, R, courseBottom + 20.0f * N - y};
    l.strip = Rectangle{x, l.panel.y + l.panel.height + 18.0f * N, R, k};
    for (int i = 0; i < kTutorialChapters; ++i) {
        l.cards[i] = Rectangle{x + (float)i * (c + 12.0f * N), l.strip.y, c, k};
        l.cardArt[i] = Rectangle{l.cards[i].x + 4.0f * N, l.strip.y + 4.0f * N, c - 8.0f * N, a};
        l.cardTitles[i] = Rectangle{l.cards[i].x + 10.0f * N, l.cardArt[i].y + a, c - 20.0f * N, 36.0f * N};
    }
    l.contentHeight = l.strip.y + l.strip.height - y;

    // The heading, progress, pips and title hang from the column's top, while the button and the
    // message are placed from its bottom. The description takes what remains between them, so
    // extra column height goes to the text.
    const float t = l.course.y, b = courseBottom, m = message ? 58.0f * N : 0.0f, cx = l.course.x, cw = l.course.width;
    l.heading = Rectangle{cx, t, cw, 18.0f * N};
    l.progressRow = Rectangle{cx, t + 26.0f * N, cw, 24.0f * N};
    l.pipsRow = Rectangle{cx, t + 62.0f * N, cw, 6.0f * N};
    l.titleRow = Rectangle{cx, t + 88.0f * N, cw, 40.0f * N};
    l.button = Rectangle{cx, b - m - 52.0f * N, cw, 52.0f * N};
    // Left empty without a message, which DrawTutorialCourse takes as nothing to draw.
    l.messageArea = message ? Rectangle{cx, l.button.y + l.button.height + 10.0f * N, cw, 48.0f * N} : Rectangle{};
    const float top = t + 138.0f * N;
    // At the least column height of 298 without a message the button starts at 246, so the
    // description runs from 138 to 230 and is 92 high. The floor of 20 keeps the height positive.
    l.description = Rectangle{cx, top, cw, std::max(l.button.y - 16.0f * N - top, 20.0f * N)};
    return l;
}

void DrawTutorialCourse(const ac::MenuViewState& view, ac::MenuActions& actions, const HubTutorialSetupLayout& l,
                        float s) {
    const ac::TutorialView& tutorial = view.tutorial;
    // The value indexes the art, the titles and the sentences below, so it is clamped before any
    // use.
    const int selected = std::clamp(view.tutorialChapter, 0, kTutorialChapters - 1);
    const bool active = tutorial.loaded && !tutorial.busy;
    const render_internal::MainMenuAssets& art = render_internal::GetRenderState().assets.mainMenu;
    const bool finished = Bit(tutorial.progress.completed, selected);

    DrawHubContentPanel(l.panel, s, kHubPanelTop, kHubPanelBottom);
    DrawSdfBox(l.hero, Rounded(kHeroGround, Color{}, 0.0f, 6.0f * s), false);
    // A chapter without its own art shows the general course picture. If that is not loaded
    // either, the dark ground drawn before it remains.
    const Texture2D hero = art.tutorialChapters[(size_t)selected].id != 0 ? art.tutorialChapters[(size_t)selected]
                                                                          : art.tutorialCourse;
    DrawOctagonArt(hero, l.hero, 6.0f * s, WHITE);
    // The outline comes last so that it covers the seam between the art's straight cuts and the
    // rounded box.
    DrawSdfBox(l.hero, Rounded(Color{}, hub_style::Outline, std::max(s, 1.0f), 6.0f * s), false);

    DrawMenuTextFitted(Translate("PARCOURS GUIDÉ"), l.heading, 17.0f * s, hub_style::Quiet, true);
    DrawMenuTextFitted(detail::TutorialProgressLine(tutorial, selected).c_str(), l.progressRow, 19.0f * s,
                       finished ? menu_style::Success : hub_style::Label, false);
    // Four gaps of 5 make up the 20 taken off the row.
    const float pipWidth = (l.pipsRow.width - 20.0f * s) / 5.0f;
    for (int j = 0; j < kTutorialChapters; ++j) {
        // The selected pip is thicker; centring each one in the row keeps them on one line.
        const float h = (j == selected ? 6.0f : 4.0f) * s;
        const Rectangle pip{l.pipsRow.x + (float)j * (pipWidth + 5.0f * s),
                            l.pipsRow.y + (l.pipsRow.height - h) * 0.5f, pipWidth, h};
        DrawSdfBox(pip, Rounded(detail::TutorialPipColor(tutorial, j, selected), Color{}, 0.0f, 3.0f * s), false);
    }
    DrawMenuTextFitted(ChapterTitle(tutorial, selected).c_str(), l.titleRow, 32.0f * s, hub_style::Label, true);
    FittedParagraph(Translate(kChapterSentences[selected]), l.description, 20.0f * s, 15.0f * s, hub_style::Quiet);

    const int chosen = ChapterStrip(view, l, selected, s, active);
    // Written only on a change, so an idle frame leaves the action as the caller set it.
    if (chosen != selected) actions.tutorialChapterChoice = chosen;

    if (hub_setup::Button(l.button, detail::TutorialStartLabel(tutorial, selected), s, true, active,
                          MenuIcon::PlayAgain)) {
        // Starts the chapter shown in this frame, not one picked from the strip in the same frame.
        actions.startTutorialChapter = selected;
    }
    // The text needs a layout resolved with its message flag set; otherwise the area is empty and
    // the message is not drawn.
    if (!tutorial.message.empty() && l.messageArea.width > 0.0f && l.messageArea.height > 0.0f) {
        FittedParagraph(tutorial.message.c_str(), l.messageArea, 17.0f * s, 14.0f * s, kMessage);
    }
}

}  // namespace infra::ui
