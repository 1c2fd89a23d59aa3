/*
 * Draws a page that holds either the tutorial course or a session form, depending on the view's
 * play mode. DrawLocalSetupScreen prepares the pictures, opens the page shell, measures the body,
 * wraps it in a scroll area when it is too tall, and closes both in reverse order. The form's
 * geometry comes from one function used for measuring and for drawing, so the scroll extent and
 * the panels agree. Form fields change the session config in place, while map selection, page
 * changes and the launch are left as requests in actions.
 */
#include "infra/ui/setup/local_setup_screen.h"

#include <algorithm>
#include <cmath>

#include "application/client/menus/play_modes.h"
#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menus/map_preview.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/setup/hub_setup.h"
#include "infra/ui/setup/session_setup.h"
#include "infra/ui/setup/tutorial_course.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_scroll.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/page_shell.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
using application::client::i18n::Translate;

constexpr int kPlayHubPage = 7;
constexpr int kTrainingSetupPage = 12;
constexpr int kMapsPageNumber = 9;
constexpr int kTrainingConfig = 1;
// The limit counts bytes, so an accented letter in UTF-8 uses up two of them.
constexpr int kRoomNameBytes = 63;
constexpr Color kPreviewGround{12, 20, 25, 255};

// Indexed by the shown mode, so the order has to match the list of mode names in SessionSetup.
const char* const kModeDescriptions[3] = {
    "Travaille tes déplacements et ton grappin sur la carte de ton choix.",
    "Le duel oppose deux joueurs. Une limite de zéro désactive le score ou le chrono correspondant.",
    "Capture tes adversaires. Les joueurs que tu retiens reviennent en jeu à ta mort.",
};

// Maps the config's mode to a list position: 1, 2 and 3 become 0, 1 and 2, and 0 joins the first
// entry. Anything else, such as -1 or 7, falls to the last, so the result can index the three
// descriptions without a further check.
int ShownMode(int mode) {
    if (mode >= 1 && mode <= 3) return mode - 1;
    return mode == 0 ? 0 : 2;
}

// Gives 1 to 16 players for the first mode, exactly 2 for the duel and 3 to 16 for the last. Equal
// bounds tell SessionSetup to lock the capacity choice.
void CapacityRange(int shownMode, int& lo, int& hi) {
    lo = shownMode == 0 ? 1 : shownMode == 1 ? 2 : 3;
    hi = shownMode == 1 ? 2 : 16;
}

// A plain cast would cut off the fraction and turn 9.7 into 9.
int RoundHalfAway(float value) { return (int)std::lround(value); }

void FittedParagraph(const char* text, Rectangle area, float size, float minimum, Color color) {
    while (size > minimum && MenuParagraphHeight(text, area.width, size) > area.height) size -= 1.0f;
    // The loop can step past the minimum, so it is applied once more here. From 16.2 with a
    // minimum of 12.6 the sizes run 15.2, 14.2, 13.2, 12.2, and the last is raised to 12.6. Text
    // that still doesn't fit at the minimum is drawn anyway and may exceed the area.
    MenuParagraph(text, area, std::max(size, minimum), color);
}

Modifier PreviewBox(float s) {
    Modifier m;
    m.fill = m.fillEnd = kPreviewGround;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = hub_style::Outline;
    const float w = std::max(s, 1.0f);
    m.borderWidths = {w, w, w, w};
    m.radii = {6.0f * s, 6.0f * s, 6.0f * s, 6.0f * s};
    return m;
}

// The two setup panels of a body `width` wide at (x, y).
void SessionSetup(ac::MenuViewState& view, ac::MenuActions& actions, Rectangle body, float visibleHeight, float s) {
    ac::SessionSetupView& setup = view.sessionSetup;
    ac::LocalSessionConfig& config = setup.config;
    const bool starting = setup.awaitingConfirmation;
    const bool notice = !setup.statusText.empty();
    // The same floor as in ResolveLocalSetupGeometry, so rows placed with N stay inside panels
    // sized with it.
    const float N = std::max(s, 0.1f);
    int shownMode = ShownMode(config.mode);
    detail::LocalSetupGeometry g =
        detail::ResolveLocalSetupGeometry(body.x, body.y, body.width, visibleHeight, s, shownMode == 1, notice);

    // The panels go first because the controls are drawn on top of them.
    DrawHubContentPanel(g.rules, s, kHubPanelTop, kHubPanelBottom);
    DrawHubContentPanel(g.map, s, kHubPanelTop, kHubPanelBottom);
    const float rx = g.rules.x + 20.0f * N, rw = g.rules.width - 40.0f * N;
    DrawMenuTextFitted(setup.hostPanelOpen ? Translate("GESTION DU SERVEUR") : Translate("RÈGLES DE PARTIE"),
                       Rectangle{rx, g.rules.y + 20.0f * N, rw, 24.0f * N}, 17.0f * s, hub_style::Quiet, true);
    const auto row = [&](int i) { return Rectangle{rx, g.rules.y + 58.0f * N + (float)i * 54.0f * N, rw, 44.0f * N}; };

    hub_setup::TextField(row(0), Translate("Nom du salon"), config.serverName, setup.nameFieldEditing, s,
                         Translate("Ma partie locale"), kRoomNameBytes, !starting);

    const std::vector<std::string> modes = {Translate("Entraînement"), Translate("Duel"), "zCatch"};
    const int chosenMode = hub_setup::Choice(row(1), Translate("Mode"), modes, shownMode, s, !starting);
    if (chosenMode != shownMode) {
        // The mode is read back from the config rather than taken from the choice, so the rows
        // below follow what ConfigurePlayMode actually stored.
        ac::ConfigurePlayMode(config, chosenMode);
        shownMode = ShownMode(config.mode);
        // The duel's limit rows change the rules panel in the same frame; the
        // panels already drawn keep this frame's size.
        g = detail::ResolveLocalSetupGeometry(body.x, body.y, body.width, visibleHeight, s, shownMode == 1, notice);
    }

    int lo = 1, hi = 16;
    CapacityRange(shownMode, lo, hi);
    std::vector<std::string> capacities;
    for (int n = lo; n <= hi; ++n) capacities.push_back(std::to_string(n));
    // List positions are offset by the lower bound: in the last mode, with lo at 3, a capacity of
    // 8 is entry 5, and entry 5 turns back into 8.
    const int capacity = hub_setup::Choice(row(2), Translate("Capacité"), capacities,
                                           std::clamp(config.maxPlayers, lo, hi) - lo, s, !starting && lo < hi);
    // Written every frame, not only on a change, so a stored value outside the mode's range is
    // pulled in: 8 players become 2 as soon as the duel is shown.
    config.maxPlayers = lo + capacity;

    int rows = 3;
    // The slider widget cannot be disabled: while a start is under way its moves are dropped.
    if (shownMode == 1) {
        // The slider works on a float copy made anew each frame. The config keeps whole numbers,
        // and a dropped move is gone in the next frame.
        float score = (float)config.scoreLimit;
        if (hub_setup::Slider(row(3), Translate("Score limite"), score, 0.0f, 100.0f, s, "%.0f", 1.0f) && !starting) {
            config.scoreLimit = RoundHalfAway(score);
        }
        float minutes = (float)config.timeLimitMinutes;
        if (hub_setup::Slider(row(4), Translate("Temps (min)"), minutes, 0.0f, 120.0f, s, "%.0f", 1.0f) && !starting) {
            config.timeLimitMinutes = RoundHalfAway(minutes);
        }
        rows = 5;
    }
    // The last row's gap of 10 is taken back before adding 16. With three rows the text starts at
    // 226 and its 70 units end 20 above the bottom of the 316 panel; with five rows it starts at
    // 334 and leaves the same 20 in a panel of 424.
    const float descriptionTop = g.rules.y + 58.0f * N + (float)rows * 54.0f * N - 10.0f * N + 16.0f * N;
    FittedParagraph(Translate(kModeDescriptions[shownMode]), Rectangle{rx, descriptionTop, rw, 70.0f * N}, 18.0f * s,
                    14.0f * s, hub_style::Quiet);

    // The map panel.
    const float mx = g.map.x + 20.0f * N, mw = g.map.width - 40.0f * N;
    DrawMenuTextFitted(Translate("CARTE"), Rectangle{mx, g.map.y + 20.0f * N, mw, 24.0f * N}, 17.0f * s,
                       hub_style::Quiet, true);
    const detail::SessionMapItems items = detail::SessionSetupMapItems(setup);
    const bool hasMaps = setup.localMaps && !setup.localMaps->empty();
    // With fewer than two entries there is nothing to switch to, so the choice is shown disabled.
    const int picked = hub_setup::Choice(Rectangle{mx, g.map.y + 58.0f * N, mw, 44.0f * N}, "", items.items,
                                         items.shown, s, !starting && hasMaps && items.items.size() >= 2);
    // A placeholder entry shifts the maps by one, so picking entry 3 then requests map 2. Without
    // maps no request is made.
    if (picked != items.shown && hasMaps) actions.selectLocalMap = items.placeholder ? picked - 1 : picked;

    DrawSdfBox(g.preview, PreviewBox(s), false);
    // The order matters: hasMaps guards the pointer, and the sign test comes before the cast,
    // which would turn a negative index into a huge one.
    const bool validSelection = hasMaps && setup.selectedMapIndex >= 0 &&
                                (size_t)setup.selectedMapIndex < setup.localMaps->size();
    // A valid index alone isn't enough, since the selected map must be present too. This also
    // decides whether the launch button is enabled.
    const bool ready = validSelection && setup.selectedMap != nullptr;
    if (ready) {
        const Rectangle inset{g.preview.x + 4.0f * s, g.preview.y + 4.0f * s, g.preview.width - 8.0f * s,
                              g.preview.height - 8.0f * s};
        // The catalogue is checked against the index separately because its size need not match
        // the map list. Without an entry, null is passed on.
        const ac::MapCatalogEntry* entry =
            setup.catalog && (size_t)setup.selectedMapIndex < setup.catalog->size()
                ? &(*setup.catalog)[(size_t)setup.selectedMapIndex]
                : nullptr;
        render_internal::DrawChosenMapPicture(entry, inset);
    } else {
        const Rectangle title{g.preview.x + 18.0f * s, g.preview.y + (g.preview.height - 76.0f * s) * 0.5f,
                              g.preview.width - 36.0f * s, 28.0f * s};
        DrawMenuTextFitted(hasMaps ? Translate("CARTE À SÉLECTIONNER") : Translate("AUCUNE CARTE INSTALLÉE"), title,
                           22.0f * s, hub_style::Label, true);
        FittedParagraph(hasMaps ? Translate("Choisis une carte pour activer le lancement.")
                                : Translate("Les cartes que tu ajoutes avec l'éditeur apparaissent ici."),
                        Rectangle{title.x, title.y + 36.0f * s, title.width, 44.0f * s}, 18.0f * s, 14.0f * s,
                        hub_style::Quiet);
    }
    const float buttonTop = g.preview.y + g.preview.height + 14.0f * N;
    // With the host panel open the button isn't called at all, so it takes no focus slot. Its
    // place stays empty and the launch button doesn't move.
    if (!setup.hostPanelOpen &&
        hub_setup::Button(Rectangle{mx, buttonTop, mw, 40.0f * N}, Translate("Choisir une carte"), s, false,
                          !starting, MenuIcon::Map)) {
        actions.requestedPage = kMapsPageNumber;
    }
    // A start under way outranks the host panel's wording, and the button is disabled at the same
    // time.
    const char* launch = starting                ? Translate("EN COURS…")
                         : setup.hostPanelOpen ? Translate("APPLIQUER ET RELANCER")
                                               : Translate("LANCER LA PARTIE");
    const Rectangle launchRect{mx, buttonTop + 50.0f * N, mw, 52.0f * N};
    if (hub_setup::Button(launchRect, launch, s, true, ready && !starting, MenuIcon::PlayAgain)) {
        actions.startLocalGame = true;
    }
    if (notice) {
        FittedParagraph(setup.statusText.c_str(),
                        Rectangle{mx, launchRect.y + launchRect.height + 10.0f * N, mw, 52.0f * N}, 17.0f * s,
                        14.0f * s, menu_style::Text);
    }
}

}  // namespace

namespace detail {

LocalSetupGeometry ResolveLocalSetupGeometry(float x, float y, float W, float visibleHeight, float s, bool duel,
                                             bool notice) {
    const float N = std::max(s, 0.1f);
    LocalSetupGeometry g;
    // The duel's two extra rows at a pitch of 54 account for the difference of 108.
    const float rulesHeight = (duel ? 424.0f : 316.0f) * N;
    const float previewTop = 114.0f * N;  // from the map panel's top
    // The sum of what SessionSetup places under the preview: 14, a button of 40, 10, the launch
    // button of 52 and a margin of 20 make 136. A notice adds 10 and 52. Changing those controls
    // means changing these sums.
    const float belowPreview = (notice ? 198.0f : 136.0f) * N;
    g.twoColumns = W >= 860.0f * N;
    if (g.twoColumns) {
        const float rw = std::clamp(0.42f * (W - 18.0f * N), 380.0f * N, 560.0f * N);
        const float mw = W - rw - 18.0f * N;
        float P = 9.0f / 16.0f * (mw - 40.0f * N);
        // The preview starts at 16:9 and shrinks to keep the panel within the visible height, but
        // not below 150. At scale 1 a width of 1360 gives rules of 560, a map panel of 782 and a
        // preview of about 417; with 600 visible and no notice it drops to 350. Previews of 150 or
        // less are left as they are.
        if (P > 150.0f * N) P = std::min(P, std::max(150.0f * N, visibleHeight - previewTop - belowPreview));
        g.rules = Rectangle{x, y, rw, rulesHeight};
        // The map panel is stretched to at least the height of the rules panel; the reverse isn't
        // done.
        g.map = Rectangle{x + rw + 18.0f * N, y, mw, std::max(previewTop + P + belowPreview, rulesHeight)};
        g.preview = Rectangle{g.map.x + 20.0f * N, y + previewTop, mw - 40.0f * N, P};
        g.height = std::max(g.rules.height, g.map.height);
    } else {
        // Stacked panels ignore the visible height and cap the preview at 340 instead. A width of
        // 600 gives 315, while 800 would give 427 and is cut to 340.
        const float P = std::min(340.0f * N, 9.0f / 16.0f * (W - 40.0f * N));
        g.rules = Rectangle{x, y, W, rulesHeight};
        const float top = y + rulesHeight + 18.0f * N;
        g.map = Rectangle{x, top, W, previewTop + P + belowPreview};
        g.preview = Rectangle{x + 20.0f * N, top + previewTop, W - 40.0f * N, P};
        g.height = rulesHeight + 18.0f * N + g.map.height;
    }
    return g;
}

}  // namespace detail

void DrawLocalSetupScreen(ac::MenuViewState& view, ac::MenuActions& actions) {
    const bool course = view.playMode == ac::kTutorialPlay;
    render_internal::MainMenuAssets& art = render_internal::GetRenderState().assets.mainMenu;
    if (course) {
        for (int chapter = 0; chapter < kTutorialChapters; ++chapter) {
            render_internal::PrepareTutorialChapterArtwork(art, chapter);
        }
    } else {
        render_internal::PrepareMenuMapPreview(view.sessionSetup.selectedMap);
    }
    const char* title = course ? Translate("Tutoriel")
                        : view.currentPage == kTrainingSetupPage && view.sessionSetup.config.mode == kTrainingConfig
                            ? Translate("Entraînement")
                            : Translate("Partie personnalisée");
    const PageLayout layout = BeginPageShell(view, title, 0, actions, false, kPlayHubPage, true);
    const float s = layout.scale;
    const Rectangle content = PageContentWithoutSidebar(layout);
    const float W = std::min(1360.0f * s, content.width);
    Rectangle body{content.x + (content.width - W) * 0.5f, content.y, W, content.height};
    const float visible = content.height;
    const bool message = !view.tutorial.message.empty();
    const ac::SessionSetupView& setup = view.sessionSetup;
    // body is captured by reference, so the second measurement below uses the x set by the scroll
    // area.
    const auto naturalHeight = [&](float width) {
        if (course) return ResolveHubTutorialSetupLayout(body.x, body.y, width, visible, s, message).contentHeight;
        return detail::ResolveLocalSetupGeometry(body.x, body.y, width, visible, s, ShownMode(setup.config.mode) == 1,
                                                 !setup.statusText.empty())
            .height;
    };

    MenuInteraction& m = MenuInteractionState();
    // The offset is kept per page, and the clamp keeps an unexpected page number inside the array.
    float& offset = m.scrollOffset[(size_t)std::clamp(view.currentPage, 0, kSavedMenuCount - 1)];
    float H = naturalHeight(W);
    // Half a pixel of tolerance keeps rounding in the layout from opening a scroll area for
    // content that fits.
    const bool scrolls = H > visible + 0.5f;
    const Rectangle viewport{body.x, content.y, W, visible};
    if (scrolls) {
        const Rectangle inner = BeginMenuScroll(viewport, offset);
        body.x = inner.x;
        body.width = inner.width;
        // The height is measured again because the preview's height and even the number of columns
        // depend on the width, which is now the scroll area's inner one.
        H = naturalHeight(body.width);
        body.y = content.y - offset;
    } else {
        // Resetting the offset makes the page start at the top if it later grows tall enough to
        // scroll.
        offset = 0.0f;
    }
    body.height = H;
    if (course) {
        DrawTutorialCourse(view, actions, ResolveHubTutorialSetupLayout(body.x, body.y, body.width, visible, s, message),
                           s);
    } else {
        SessionSetup(view, actions, body, visible, s);
    }
    // H was measured before drawing, so when SessionSetup switches to or from the duel, the scroll
    // extent follows in the next frame. The scroll area is closed before the shell that contains
    // it.
    if (scrolls) EndMenuScroll(viewport, offset, H);
    EndPageShell(&view.tutorial);
}

}  // namespace infra::ui
