/*
 * Draws the pause menu over a darkened backdrop and picks one view a frame: the leave
 * confirmation, the settings, the host panel or the main menu, which has three arrangements for
 * the tutorial. The drawing functions carry out no request themselves; they set fields of the
 * actions struct and leave the rest to the caller. Rectangles come from the layout functions in
 * detail, which wrap the texts to learn their height. Drawing wraps the same texts again, so both
 * sides must use the same width, font and size, or text leaves its card.
 */
#include "infra/ui/menus/pause_screen.h"

#include <algorithm>
#include <cmath>

#include "application/client/i18n/translate.h"
#include "application/managed_match_messages.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/render/state/pause_backdrop.h"
#include "infra/ui/setup/hub_setup.h"
#include "infra/ui/setup/session_setup.h"
#include "infra/ui/setup/settings_form.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_scroll.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/page_layout.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {
namespace {

namespace ac = application::client;

// Passed both when menu text is measured and when it is drawn; two different values would make the
// wrapping wrong.
constexpr float kPauseSpacing = 0.025f;
constexpr int kChapters = 5;
// Scroll slots of the toolkit's per-page offsets that the overlay borrows.
constexpr int kTutorialScrollSlot = 14;
constexpr int kHostPanelScrollSlot = 15;
constexpr uint8_t kTutorialFinished = 2;
constexpr uint8_t kMatchPlaying = 2;

// The veil colours differ in opacity alone, 165 on the left and 223 on the right, so the right
// side is darker.
constexpr Color kVeilLeft{8, 15, 19, 165};
constexpr Color kVeilRight{8, 15, 19, 223};
constexpr Color kScreenBackground{23, 33, 40, 255};
constexpr Color kButtonSurface{23, 33, 40, 255};
constexpr Color kHoverSurface{47, 63, 70, 255};
constexpr Color kSelectedSurface{71, 65, 49, 255};

// Without a resolver the source text itself is shown. The result is never null, which matters
// because callers build std::string from it.
const char* Tr(const char* text) {
    const auto resolver = ac::i18n::detail::resolver;
    const char* shown = resolver != nullptr ? resolver(text) : text;
    return shown != nullptr ? shown : "";
}

// The heading flag has an effect with the menu font only.
float Width(const std::string& text, float size, bool menuFont, bool heading) {
    return menuFont ? MeasureMenuText(text.c_str(), size, heading, kPauseSpacing).x : MeasureUiText(text.c_str(), size).x;
}

// ASCII whitespace only, whatever the locale. A UTF-8 no-break space is not matched, so the words
// around it stay on one line.
bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The bytes of the UTF-8 character starting at i: the lead byte and the
// continuation bytes after it.
size_t CharacterLength(const std::string& text, size_t i) {
    // Starts at 1, so a caller stepping by the result moves on even from a stray continuation
    // byte. An "é", bytes C3 A9, gives 2.
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) n++;
    return n;
}

void Box(Rectangle r, Color fill, Color border, float width, float radius) {
    Modifier m;
    m.fill = m.fillEnd = fill;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = border;
    m.borderWidths = {width, width, width, width};
    m.radii = {radius, radius, radius, radius};
    DrawSdfBox(r, m, false);
}

void Card(Rectangle r, float s) { DrawHubContentPanel(r, s, kHubPanelTop, kHubPanelBottom); }

void Heading(const char* text, Vector2 at, float size) {
    DrawMenuText(text, at, size, hub_style::Label, true, false, kPauseSpacing);
}

// The text size and the side margin of a button label, shared by the code that computes a button's
// height and the code that draws it.
struct LabelMetrics {
    float size = 0.0f;    // G
    float margin = 0.0f;  // q
};
// Both values have a floor: at scale 0.5 the text is 16 instead of 10.5 and the margin 8 instead
// of 5.
LabelMetrics ButtonLabelMetrics(float s) { return LabelMetrics{std::max(21.0f * s, 16.0f), std::max(10.0f * s, 8.0f)}; }

// A button whose label wraps over as many lines as it needs.
bool TutorialButton(Rectangle rect, const std::string& label, float s, bool selected, bool enabled) {
    // Registered before the clip test and also when disabled, so that scrolling or a busy tutorial
    // does not renumber the controls after it.
    const int index = RegisterMenuControl(rect, enabled, false);
    bool activated = false;
    if (enabled) {
        activated = IsWidgetClicked(rect) || MenuControlAccepted(index);
        if (activated) PlayUiClick();
    }
    // Only the drawing is skipped; an activation found above is still returned.
    if (hub_setup::detail::OutsideDrawClip(rect)) return activated;

    const bool focused = enabled && MenuControlFocused(index);
    const bool hovered = enabled && IsWidgetHovered(rect);
    const float thin = std::max(s, 1.0f), thick = std::max(2.0f * s, 1.0f);
    Color fill = kButtonSurface, border = hub_style::Outline;
    float width = thin;
    // The first match decides: disabled, focused, hovered, selected. Focus and hover keep the
    // selected fill, so the current chapter stays recognisable under them.
    if (!enabled) {
        // The disabled look whatever the selection.
    } else if (focused) {
        fill = selected ? kSelectedSurface : kHoverSurface;
        border = menu_style::Focus;
        width = thick;
    } else if (hovered) {
        fill = selected ? kSelectedSurface : kHoverSurface;
        border = selected ? hub_style::Gold : hub_style::Quiet;
    } else if (selected) {
        fill = kSelectedSurface;
        border = hub_style::Gold;
    }
    Box(rect, fill, border, width, 5.0f * s);

    const Color ink = !enabled ? hub_setup::Disabled : selected ? hub_style::Gold : hub_style::Label;
    const LabelMetrics m = ButtonLabelMetrics(s);
    const std::vector<std::string> lines =
        detail::TutorialLines(label, rect.width - 2.0f * m.margin, m.size, true, false);
    const float step = 1.2f * m.size;
    // Centres the block of lines, which matters when the rectangle is taller than the label needs,
    // as in a row of two buttons. At scale 1 a single line of 25.2 in a 70.4 high button starts
    // 22.6 below its top.
    const float top = rect.y + (rect.height - step * (float)lines.size()) * 0.5f;
    for (size_t i = 0; i < lines.size(); i++) {
        DrawMenuText(lines[i].c_str(), Vector2{rect.x + m.margin, top + step * (float)i}, m.size, ink, false, false,
                     kPauseSpacing);
    }
    return activated;
}

// The index counts from 0 and the shown number from 1. The layout measures this same string, so
// the button height follows any change made here.
std::string ChapterLabel(const ac::TutorialView& tutorial, int j) {
    return std::to_string(j + 1) + ". " + tutorial.chapterTitles[(size_t)j];
}

// The current chapter's card, the restart and skip buttons and one button
// per chapter, scrolling in the area.
void TutorialPause(ac::MenuViewState& view, ac::PauseOverlayActions& out, Rectangle area, float s) {
    const ac::TutorialView& tutorial = view.tutorial;
    // Resolved again on each call, as the title, the instruction or the width may have changed.
    // Its positions count from the top of the content, hence the added top below.
    const detail::TutorialPanelLayout l = detail::ResolveTutorialPanelLayout(tutorial, area.width, s);
    const float p = std::max(16.0f * s, 10.0f);
    const float T = std::max(26.0f * s, 20.0f), S = std::max(21.0f * s, 16.0f);
    const float e = l.cardWidth;

    float& offset = MenuInteractionState().scrollOffset[kTutorialScrollSlot];
    // The stored offset may come from a longer text or a smaller window. With 900 of content in a
    // 500 high area the limit is 400; content that fits forces 0.
    offset = std::clamp(offset, 0.0f, std::max(l.contentHeight - area.height, 0.0f));
    BeginMenuScroll(area, offset);
    const float top = area.y - offset;

    Card(Rectangle{area.x, top, e, l.cardHeight}, s);
    const std::vector<std::string> titles = detail::TutorialLines(tutorial.title, e - 2.0f * p, T, true, true);
    for (size_t i = 0; i < titles.size(); i++) {
        Heading(titles[i].c_str(), Vector2{area.x + p, top + p + 1.2f * T * (float)i}, T);
    }
    const std::vector<std::string> text = detail::TutorialLines(tutorial.instruction, e - 2.0f * p, S, false, false);
    // Repeats the textTop formula of ResolveTutorialPanelLayout, which sized the card; the two
    // must change together.
    const float textTop = p + 1.2f * T * (float)titles.size() + std::max(14.0f * s, 10.0f);
    for (size_t i = 0; i < text.size(); i++) {
        DrawUiText(text[i].c_str(), Vector2{area.x + p, top + textTop + 1.25f * S * (float)i}, S, hub_style::Quiet);
    }

    const bool busy = tutorial.busy;
    if (TutorialButton(Rectangle{area.x, top + l.restartY, e, l.restartHeight}, Tr("RECOMMENCER CET EXERCICE"), s,
                       false, !busy)) {
        out.restartExercise = true;
    }
    // Skipping also needs an exercise that is not finished, while restarting needs only that the
    // tutorial is not busy.
    if (TutorialButton(Rectangle{area.x, top + l.skipY, e, l.skipHeight}, Tr("PASSER CET EXERCICE"), s, false,
                       !busy && tutorial.state.phase != kTutorialFinished)) {
        out.skipExercise = true;
    }
    for (int j = 0; j < kChapters; j++) {
        // The chapter being played is offered too: choosing it restarts it.
        if (TutorialButton(Rectangle{area.x, top + l.chapterY[j], e, l.chapterHeight[j]}, ChapterLabel(tutorial, j), s,
                           tutorial.state.chapter == j, !busy)) {
            out.tutorialChapter = j;
        }
    }
    EndMenuScroll(area, offset, l.contentHeight);
}

void DrawLeaveConfirmation(ac::MenuViewState& view, ac::PauseOverlayActions& out, float W, float H, float s) {
    // The tutorial is tested before hosting, so a tutorial run by a host shows the tutorial's
    // message.
    const char* message = view.tutorial.active      ? "Tu reprendras le tutoriel au début du dernier exercice atteint."
                          : view.sessionSetup.isHost ? "Le serveur local fermera et les joueurs seront déconnectés."
                                                     : "Tu vas te déconnecter de cette partie.";
    const float dw = std::min(650.0f * s, W - 32.0f);
    const float p = std::max(24.0f * s, 14.0f), t = std::max(20.0f * s, 16.0f);
    // The message is wrapped before the layout because the dialog's height depends on the line
    // count. The width, margin and text size above repeat those of ResolvePauseLeaveLayout and
    // must stay equal to them.
    const std::vector<std::string> lines = detail::TutorialLines(Tr(message), dw - 2.0f * p, t, false, false);
    const detail::PauseLeaveLayout l = detail::ResolvePauseLeaveLayout(W, H, s, (int)lines.size());
    const Rectangle d = l.dialog;
    Card(d, s);
    DrawMenuTextFitted(Tr("QUITTER LA PARTIE ?"), Rectangle{d.x + p, d.y + p, d.width - 2.0f * p, 48.0f * s},
                       36.0f * s, hub_style::Label, true);
    for (size_t i = 0; i < lines.size(); i++) {
        DrawUiText(lines[i].c_str(), Vector2{d.x + p, d.y + p + 60.0f * s + (float)i * 1.3f * t}, t, hub_style::Quiet);
    }
    // No cancel button: the back input returns to the pause menu.
    if (hub_setup::Button(l.resume, Tr("REPRENDRE"), s, true, true, MenuIcon::Play)) out.resume = true;
    if (hub_setup::Button(l.leave, Tr("QUITTER"), s, false, true, MenuIcon::None)) out.leave = true;
}

void DrawSettingsPage(ac::MenuViewState& view, ac::PauseOverlayActions& out, const PageLayout& layout) {
    Heading(Tr("PARAMÈTRES"), Vector2{layout.title.x, layout.title.y}, 48.0f * layout.scale);
    DrawNativeSettings(view, out.settings, layout, true);
}

void DrawHostPanel(ac::MenuViewState& view, ac::PauseOverlayActions& out, const PageLayout& layout) {
    const float s = layout.scale;
    Heading(Tr("GESTION DE PARTIE"), Vector2{layout.title.x, layout.title.y}, 44.0f * s);
    // Raises the same flag as the main page's button that opens this panel, so the flag alone does
    // not tell the caller whether to open or close it.
    if (hub_setup::Button(layout.back, Tr("Retour"), s, false, true, MenuIcon::ArrowLeft)) out.manageGame = true;

    SessionPanelActions panel;
    const Rectangle C = layout.content;
    float& offset = MenuInteractionState().scrollOffset[kHostPanelScrollSlot];
    // Measured at the full content width to decide whether scrolling is needed; the scrolling
    // branch then draws in the width that BeginMenuScroll returns.
    if (SessionSetupHeight(view.sessionSetup, C.width, C.height, s) > C.height) {
        const Rectangle r = BeginMenuScroll(C, offset);
        DrawSessionSetup(view, panel, Rectangle{r.x, r.y - offset, r.width, C.height}, s);
        // Measured after the panel: a mode changed this frame changes the height.
        EndMenuScroll(C, offset, SessionSetupHeight(view.sessionSetup, r.width, C.height, s));
    } else {
        // Forgets the old position, so that a panel that outgrows the area later starts from its
        // top.
        offset = 0.0f;
        DrawSessionSetup(view, panel, C, s);
    }
    // Copied in all frames, pressed or not, so these four fields end as the panel left them.
    out.selectLocalMap = panel.selectMap;
    out.refreshLocalMaps = panel.refreshLocalMaps;
    out.applyAndRestart = panel.applySession;
    out.restart = panel.restartSession;
}

// The order matters: a paused simulation hides the host's line, and the host's line hides the
// online ones. Without a match state the last text is used. The result is source text, which the
// caller translates.
const char* MainSubtitle(const ac::MenuViewState& view) {
    if (view.sessionSetup.simulationPaused) return "Simulation en pause";
    if (view.sessionSetup.isHost) return "La partie locale continue.";
    const auto& match = view.managedMatch.state;
    if (match != nullptr && match->phase != kMatchPlaying) return "Salon en ligne";
    return "Le match continue en ligne.";
}

// The chapter's title and text in a scrolling card above the pause title.
void DrawNarrowTutorialCard(const ac::TutorialView& tutorial, float W, float m, float hb, float s) {
    Card(Rectangle{m, m, W - 2.0f * m, hb}, s);
    const Rectangle area{m + 14.0f, m + 7.0f, W - 2.0f * m - 28.0f, hb - 14.0f};
    // 16 narrower than the scroll area, the same allowance that cardWidth makes in the wide panel.
    const float wrap = W - 2.0f * m - 44.0f;
    const std::vector<std::string> titles = detail::TutorialLines(tutorial.title, wrap, 20.0f, true, true);
    const std::vector<std::string> text = detail::TutorialLines(tutorial.instruction, wrap, 16.0f, false, false);
    // Lines are 24 high for the title and 20 for the text, with 8 between them: two title lines
    // and five text lines give 48 + 8 + 100 = 156. The drawing below uses the same steps.
    const float content = 24.0f * (float)titles.size() + 8.0f + 20.0f * (float)text.size();
    // The same slot as in TutorialPause. DrawMainPage draws one or the other in a frame, so the
    // position carries over when the window changes width.
    float& offset = MenuInteractionState().scrollOffset[kTutorialScrollSlot];
    offset = std::clamp(offset, 0.0f, std::max(content - area.height, 0.0f));
    const Rectangle r = BeginMenuScroll(area, offset);
    const float top = r.y - offset;
    for (size_t i = 0; i < titles.size(); i++) Heading(titles[i].c_str(), Vector2{r.x, top + 24.0f * (float)i}, 20.0f);
    const float textTop = top + 24.0f * (float)titles.size() + 8.0f;
    for (size_t i = 0; i < text.size(); i++) {
        DrawUiText(text[i].c_str(), Vector2{r.x, textTop + 20.0f * (float)i}, 16.0f, hub_style::Quiet);
    }
    EndMenuScroll(area, offset, content);
}

void DrawNarrowTutorialControls(ac::MenuViewState& view, ac::PauseOverlayActions& out, float W, float y, float m,
                                float s) {
    const ac::TutorialView& tutorial = view.tutorial;
    const float b = std::max(s, 0.75f);
    const float tw = (W - 2.0f * m - 10.0f) * 0.5f;
    const std::string restart = Tr("RECOMMENCER CET EXERCICE");
    const std::string skip = Tr("PASSER CET EXERCICE");
    // Both buttons take the height of the taller label, which keeps the row even when one wraps
    // over more lines.
    const float th = std::max(detail::TutorialButtonHeight(restart, tw, b), detail::TutorialButtonHeight(skip, tw, b));
    const bool busy = tutorial.busy;
    if (TutorialButton(Rectangle{m, y, tw, th}, restart, b, false, !busy)) out.restartExercise = true;
    if (TutorialButton(Rectangle{m + tw + 10.0f, y, tw, th}, skip, b, false,
                       !busy && tutorial.state.phase != kTutorialFinished)) {
        out.skipExercise = true;
    }
    std::vector<std::string> chapters;
    for (int k = 1; k <= kChapters; k++) chapters.push_back(std::to_string(k) + " / " + std::to_string(kChapters));
    const int current = tutorial.state.chapter;
    const int chosen = hub_setup::Choice(Rectangle{m, y + th + 12.0f, W - 2.0f * m, 40.0f}, Tr("CHOISIR UN EXERCICE"),
                                         chapters, current, b, !busy);
    // Only a change is reported, so here the current chapter cannot be restarted by choosing it,
    // unlike with the chapter buttons of TutorialPause.
    if (chosen != current) out.tutorialChapter = chosen;
}

void DrawMainPage(ac::MenuViewState& view, ac::PauseOverlayActions& out, float W, float H, float s) {
    const detail::PauseMainLayout l = detail::ResolvePauseMainLayout(W, H, s);
    const bool tutorial = view.tutorial.active;
    const bool hosting = view.sessionSetup.isHost;
    const float m = l.margin;

    // The compact arrangement replaces the whole page, with the three buttons in one row: two gaps
    // of 8 make the 16 taken off the width. The row ends 76 below the margin, and the scrolling
    // panel starts 12 lower, at 88.
    if (tutorial && l.compactTutorial) {
        Heading(Tr("PAUSE"), Vector2{m, m}, 24.0f);
        const float bw = (W - 2.0f * m - 16.0f) / 3.0f, by = m + 34.0f;
        const float b = std::max(s, 0.75f);
        if (hub_setup::Button(Rectangle{m, by, bw, 42.0f}, Tr("REPRENDRE"), b, true, true, MenuIcon::None)) {
            out.resume = true;
        }
        if (hub_setup::Button(Rectangle{m + bw + 8.0f, by, bw, 42.0f}, Tr("PARAMÈTRES"), b, false, true,
                              MenuIcon::None)) {
            out.settingsPanel = 0;
        }
        if (hub_setup::Button(Rectangle{m + 2.0f * (bw + 8.0f), by, bw, 42.0f}, Tr("QUITTER"), b, false, true,
                              MenuIcon::None)) {
            out.leave = true;
        }
        TutorialPause(view, out, Rectangle{m, m + 88.0f, W - 2.0f * m, H - 2.0f * m - 88.0f}, s);
        return;
    }

    if (tutorial) {
        const char* title = Tr("PAUSE");
        const float size = 43.0f * s;
        const float w = MeasureMenuText(title, size, true, kPauseSpacing).x;
        Heading(title, Vector2{(W - w) * 0.5f, l.y0 - 75.0f * s}, size);
    } else {
        // The card ends 16 below its last button: with the manage button 242 + 45 + 16 = 303,
        // without it 162 + 60 + 16 = 238.
        const float bottom = l.y0 + (hosting ? 303.0f : 238.0f) * s;
        const float top = l.y0 - 109.0f * s;
        Card(Rectangle{l.x0 - 16.0f * s, top, l.column + 32.0f * s, bottom - top}, s);
        const bool paused = view.sessionSetup.simulationPaused;
        DrawMenuTextFitted(Tr(paused ? "PAUSE" : "MENU DE PARTIE"), Rectangle{l.x0, l.y0 - 98.0f * s, l.column, 50.0f * s},
                           43.0f * s, hub_style::Label, true);
        DrawMenuTextFitted(Tr(MainSubtitle(view)), Rectangle{l.x0, l.y0 - 46.0f * s, l.column, 27.0f * s}, 22.0f * s,
                           hub_style::Quiet, false);
    }

    const float b = l.buttonScale;
    if (hub_setup::Button(l.resume, Tr("REPRENDRE"), b, true, true, MenuIcon::PlayAgain)) out.resume = true;
    // Here 0 is a request and not an empty value: DrawPauseScreen takes any number from 0 up as a
    // wish to open the settings.
    if (hub_setup::Button(l.settings, Tr("PARAMÈTRES"), b, false, true, MenuIcon::Settings)) out.settingsPanel = 0;
    if (hub_setup::Button(l.leave, Tr("QUITTER LA PARTIE"), b, false, true, MenuIcon::ArrowLeft)) out.leave = true;
    if (!tutorial) {
        // Testing hosting first keeps the button from being drawn at all for a player who does not
        // host.
        if (hosting && hub_setup::Button(l.manage, Tr("GÉRER LA PARTIE"), b, false, true, MenuIcon::Map)) {
            out.manageGame = true;
        }
        return;
    }

    // The same limit of 260 as in compactTutorial. In the narrow branch the card's height is
    // therefore at least 96, because smaller values have already taken the compact path.
    if (l.side >= 260.0f * s) {
        TutorialPause(view, out, Rectangle{25.0f * s, 55.0f * s, l.side, H - 100.0f * s}, s);
    } else {
        DrawNarrowTutorialCard(view.tutorial, W, m, l.y0 - 75.0f * s - m - 10.0f, s);
        DrawNarrowTutorialControls(view, out, W, l.y0 + 222.0f * s + 18.0f, m, s);
    }
}

}  // namespace

namespace detail {

// The first match wins. A pending resolution confirmation gives 120 on any page, and a tab
// awaiting its reset counts on the settings pages only. The leave confirmation comes before the
// host panel, as in DrawPauseOverlay: on page 0 with both set the result is 103.
int PauseOverlayScope(const ac::MenuViewState& view, int page) {
    const bool confirm = view.leaveConfirmationPending;
    const bool panel = view.sessionSetup.hostPanelOpen;
    if (view.resolutionConfirmSeconds > 0) return 120;
    if (page <= 0) return confirm ? 103 : panel ? 102 : 100;
    if (view.tabAwaitingReset >= 0) return 122;
    if (confirm) return 103;
    return panel ? 102 : 101;
}

// Greedy wrapping: a word joins the line while the measured result still fits. Runs of whitespace,
// line breaks included, shrink to one space, and empty or blank text gives no lines at all.
std::vector<std::string> TutorialLines(const std::string& text, float width, float size, bool menuFont,
                                       bool heading) {
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && Space(text[i])) i++;
        if (i >= text.size()) break;
        size_t end = i;
        while (end < text.size() && !Space(text[end])) end++;
        const std::string word = text.substr(i, end - i);
        i = end;

        if (line.empty()) {
            line = word;
        } else if (const std::string joined = line + " " + word; Width(joined, size, menuFont, heading) <= width) {
            line = joined;
        } else {
            lines.push_back(line);
            line = word;
        }
        // A joined line has passed the same test already, so what goes on from here is a single
        // word that is too wide.
        if (Width(line, size, menuFont, heading) <= width) continue;
        // A word too long for a line of its own, cut between characters.
        std::string piece;
        for (size_t c = 0; c < line.size();) {
            const size_t n = CharacterLength(line, c);
            const std::string character = line.substr(c, n);
            // The test for an empty piece gives each line at least one character; without it, a
            // width smaller than one character would add empty lines.
            if (!piece.empty() && Width(piece + character, size, menuFont, heading) > width) {
                lines.push_back(piece);
                piece.clear();
            }
            piece += character;
            c += n;
        }
        // The rest of a cut word stays open for the next one. With room for four characters of
        // equal width, "abcdef g" becomes "abcd" and "ef g".
        line = piece;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The wrapped lines plus a margin above and below, at least 40. At scale 1 one line needs 25.2 +
// 20 = 45.2; at scale 0.5 it needs 35.2 and gets 40.
float TutorialButtonHeight(const std::string& label, float width, float s) {
    const LabelMetrics m = ButtonLabelMetrics(s);
    const size_t n = TutorialLines(label, width - 2.0f * m.margin, m.size, true, false).size();
    return std::max(1.2f * m.size * (float)n + 2.0f * m.margin, 40.0f);
}

// Centres the block from resume to leave, 222 high at scale 1; the manage button hangs below it
// uncounted. For 1280 x 720 at scale 1 the column is 540 wide, x0 is 370, y0 is 249 and side is
// 315, enough for the tutorial panel beside the column.
PauseMainLayout ResolvePauseMainLayout(float W, float H, float s) {
    PauseMainLayout l;
    l.column = std::min(540.0f * s, W - 48.0f * s);
    l.x0 = (W - l.column) * 0.5f;
    l.y0 = (H - 222.0f * s) * 0.5f;
    l.side = std::min(l.x0 - 55.0f * s, 440.0f * s);
    l.margin = std::max(20.0f * s, 12.0f);
    l.buttonScale = std::max(1.15f * s, 0.8f);
    l.resume = Rectangle{l.x0, l.y0, l.column, 70.0f * s};
    l.settings = Rectangle{l.x0, l.y0 + 86.0f * s, l.column, 60.0f * s};
    l.leave = Rectangle{l.x0, l.y0 + 162.0f * s, l.column, 60.0f * s};
    l.manage = Rectangle{l.x0, l.y0 + 242.0f * s, l.column, 45.0f * s};
    // Both kinds of room must be lacking. At scale 1 a 1000 x 720 window has side 175 but 144
    // above the title, so the narrow card is used; at 1000 x 600 only 84 is left, and the compact
    // page takes over.
    l.compactTutorial = l.side < 260.0f * s && l.y0 - 75.0f * s - l.margin - 10.0f < 96.0f;
    return l;
}

PauseLeaveLayout ResolvePauseLeaveLayout(float W, float H, float s, int lines) {
    PauseLeaveLayout l;
    const float dw = std::min(650.0f * s, W - 32.0f);
    const float p = l.margin = std::max(24.0f * s, 14.0f);
    const float t = l.textSize = std::max(20.0f * s, 16.0f);
    const float bh = std::max(52.0f * s, 40.0f);
    // Three margins: above the title, between message and buttons, and below the buttons. At scale
    // 1 two lines give 72 + 60 + 52 + 52 = 236.
    const float dh = 3.0f * p + 60.0f * s + (float)lines * 1.3f * t + bh;
    l.dialog = Rectangle{(W - dw) * 0.5f, (H - dh) * 0.5f, dw, dh};
    const float bw = (dw - 2.0f * p - 12.0f * s) * 0.5f;
    const float by = l.dialog.y + dh - p - bh;
    l.resume = Rectangle{l.dialog.x + p, by, bw, bh};
    l.leave = Rectangle{l.dialog.x + p + bw + 12.0f * s, by, bw, bh};
    return l;
}

// Stacks the card, the two exercise buttons and the chapter buttons from the content's top at 0,
// with no scroll offset applied. The margins and text sizes must match those in TutorialPause.
TutorialPanelLayout ResolveTutorialPanelLayout(const ac::TutorialView& tutorial, float width, float s) {
    TutorialPanelLayout l;
    // The floor of 1 keeps the card's width positive in a very small window.
    const float e = l.cardWidth = std::max(width - 16.0f, 1.0f);
    const float b = std::max(14.0f * s, 10.0f), p = std::max(16.0f * s, 10.0f);
    const float T = std::max(26.0f * s, 20.0f), S = std::max(21.0f * s, 16.0f);
    const size_t titles = TutorialLines(tutorial.title, e - 2.0f * p, T, true, true).size();
    const size_t text = TutorialLines(tutorial.instruction, e - 2.0f * p, S, false, false).size();
    const float textTop = p + 1.2f * T * (float)titles + b;
    const float c = l.cardHeight = textTop + 1.25f * S * (float)text + p;
    l.restartHeight = TutorialButtonHeight(Tr("RECOMMENCER CET EXERCICE"), e, s);
    l.skipHeight = TutorialButtonHeight(Tr("PASSER CET EXERCICE"), e, s);
    l.restartY = c + b;
    l.skipY = c + 2.0f * b + l.restartHeight;
    // A double gap before the chapter list.
    float y = c + 4.0f * b + l.restartHeight + l.skipHeight;
    for (int j = 0; j < kChapters; j++) {
        l.chapterY[j] = y;
        l.chapterHeight[j] = TutorialButtonHeight(ChapterLabel(tutorial, j), e, s);
        y += l.chapterHeight[j] + b;
    }
    // Includes the gap after the last chapter button, so the end of the scroll leaves some space
    // below it.
    l.contentHeight = y;
    return l;
}

}  // namespace detail

// Opens no drawing frame of its own: the caller must have called BeginDrawing, as DrawPauseScreen
// does.
void DrawPauseOverlay(ac::MenuViewState& view, int page, ac::PauseOverlayActions& out) {
    const float W = (float)GetScreenWidth(), H = (float)GetScreenHeight();
    // Without a ready backdrop the veil goes straight over whatever the frame already shows.
    if (const Texture* blurred = render_internal::ReadyPauseBackdrop()) {
        DrawTexturePro(*blurred, Rectangle{0, 0, (float)blurred->width, -(float)blurred->height},
                       Rectangle{0, 0, W, H}, Vector2{0, 0}, 0.0f, WHITE);
    }
    DrawRectangleGradientH(0, 0, (int)W, (int)H, kVeilLeft, kVeilRight);
    BeginMenuFrame(view);
    // The scope is fixed before any control is registered, and the view chosen below follows from
    // the same state.
    BeginModernMenu(view, detail::PauseOverlayScope(view, page));
    const PageLayout layout = ResolvePageLayout(W, H, false);
    const float s = layout.scale;

    // Tested before the page number, so a pending confirmation also covers the settings. Page
    // numbers below 1 fall through to the host panel or the main page.
    if (view.leaveConfirmationPending) {
        DrawLeaveConfirmation(view, out, W, H, s);
    } else if (page >= 1) {
        DrawSettingsPage(view, out, layout);
    } else if (view.sessionSetup.isHost && view.sessionSetup.hostPanelOpen) {
        // The panel needs both flags: an open panel flag without hosting shows the main page.
        DrawHostPanel(view, out, layout);
    } else {
        DrawMainPage(view, out, W, H, s);
    }
    EndModernMenu();
    EndFrame();
}

// The pause as a full frame on a plain background, for page 0 only. The overlay's results land in
// a local struct first, and the settings number is reduced to a yes or no.
void DrawPauseScreen(ac::MenuViewState& view, ac::PauseActions& out) {
    BeginDrawing();
    ClearBackground(kScreenBackground);
    ac::PauseOverlayActions overlay;
    DrawPauseOverlay(view, 0, overlay);
    EndDrawing();
    out.resume = overlay.resume;
    out.leave = overlay.leave;
    out.openSettings = overlay.settingsPanel >= 0;
}

}  // namespace infra::ui
