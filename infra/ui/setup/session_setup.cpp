/*
 * Turns a session setup into a panel of rules and map controls, and turns what the user does there
 * into edits or intents. One layout function computes the rectangles from the area, the scale and
 * two flags; the height query and the drawing both call it with the same tests, so a caller can
 * measure first and draw later and get matching results. Drawing runs from top to bottom, and a
 * mode change resolves the layout again before the rows that depend on it. Rules are written
 * straight into the config, while map picks and button presses only set fields of the actions.
 */
#include "infra/ui/setup/session_setup.h"

#include <algorithm>
#include <cmath>

#include "application/client/i18n/translate.h"
#include "application/client/menus/play_modes.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/ui/menus/map_preview.h"
#include "infra/ui/setup/hub_setup.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"

namespace infra::ui {
namespace {

namespace ac = application::client;

constexpr int kNameBytes = 63;
// Config modes count from 1 while kModes counts from 0, so mode 2 is the entry at index 1.
constexpr int kDuelConfig = 2;
constexpr float kIconSize = 28.0f;
constexpr Color kPreviewFill{12, 20, 25, 255};
constexpr Color kPanelTop{35, 49, 57, 255};
constexpr Color kPanelBottom{25, 37, 44, 255};

// Never returns null, because callers build std::string objects from the result and that is
// undefined for a null pointer.
const char* Tr(const char* text) {
    const auto resolver = ac::i18n::detail::resolver;
    const char* shown = resolver != nullptr ? resolver(text) : text;
    return shown != nullptr ? shown : "";
}

// lo and hi are the inclusive bounds of the capacity; equal bounds leave nothing to choose and
// disable that row. The description stays in its source language until it is drawn.
struct ModeEntry {
    const char* item;
    bool translated;
    ac::PlayMode play;
    int lo, hi;
    const char* description;
};
// The order is fixed by ShownSessionMode: the entry at index i stands for config mode i + 1.
const ModeEntry kModes[3] = {
    {"Entraînement", true, ac::kTrainingPlay, 1, 16,
     "Travaille tes déplacements et ton grappin sur la carte de ton choix."},
    {"Duel", true, ac::kDuelPlay, 2, 2,
     "Le duel oppose deux joueurs. Une limite de zéro désactive le score ou le chrono correspondant."},
    // The mode's own name in every language.
    {"zCatch", false, ac::kCapturePlay, 3, 16,
     "Capture tes adversaires. Les joueurs que tu retiens reviennent en jeu à ta mort."},
};

// The result always indexes kModes: 0 and 1 give 0, 2 gives 1, and 3 or anything above gives 2.
int ShownSessionMode(int mode) {
    if (mode <= 0) return 0;
    return std::min(mode, 3) - 1;
}

// The file name of a path without its folders and its extension.
std::string FileStem(const std::string& path) {
    // Both separators count, and only the last extension goes: "maps/arena.v2.map" becomes
    // "arena.v2". A name whose only dot comes first, such as ".map", is kept whole.
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

void Title(MenuIcon icon, const char* text, float x, float y, float width, float N, float s) {
    DrawMenuIcon(icon, Rectangle{x, y + 3.0f * s, kIconSize * s, kIconSize * s}, hub_style::Gold);
    DrawMenuTextFitted(text, Rectangle{x + 41.0f * s, y, std::max(width - 41.0f * s, 0.0f), 34.0f * N}, 29.0f * s,
                       hub_style::Label, true);
}

// Shrinks the text in steps of one scaled pixel, from 22 down to 17, until it fits the card less 8
// scaled pixels.
void DescriptionCard(Rectangle card, const char* text, float s) {
    DrawHubContentPanel(card, s, kPanelTop, kPanelBottom);
    const float width = card.width - 34.0f * s;
    float size = 22.0f * s;
    float height = MenuParagraphHeight(text, width, size);
    while (size > 17.0f * s && height > card.height - 8.0f * s) {
        size -= s;
        height = MenuParagraphHeight(text, width, size);
    }
    // Centres the text, but never starts it less than 3 scaled pixels down, which matters when it
    // is still too tall at the smallest size.
    const float top = card.y + std::max((card.height - height) * 0.5f, 3.0f * s);
    MenuParagraph(text, Rectangle{card.x + 18.0f * s, top, width, std::min(card.height - 4.0f * s, height + s)}, size,
                  hub_style::Quiet);
}

// The null test must come first, since the size is read through the pointer. With an empty list no
// index passes.
bool ValidMap(const ac::SessionSetupView& setup) {
    return setup.localMaps != nullptr && setup.selectedMapIndex >= 0 &&
           setup.selectedMapIndex < (int)setup.localMaps->size();
}

}  // namespace

namespace detail {

// Pure geometry with no drawing. At a scale of 1 and a width of 1000 there are two columns: the
// left is 0.45 * 972 = 437.4 wide, and the right takes the remaining 534.6 after a gap of 28.
SessionSetupLayout ResolveSessionSetupLayout(Rectangle area, float s, bool duel, bool notice) {
    const float N = std::max(s, 0.1f);
    const float x = area.x, y = area.y, w = area.width, h = area.height;
    SessionSetupLayout l;
    l.twoColumns = w >= 760.0f * N;
    const float lw = l.leftWidth = l.twoColumns ? 0.45f * (w - 28.0f * N) : w;
    l.name = Rectangle{x, y + 46.0f * N, lw, 48.0f * N};
    l.mode = Rectangle{x, y + 104.0f * N, lw, 48.0f * N};
    l.capacity = Rectangle{x, y + 162.0f * N, lw, 48.0f * N};
    l.scoreLimit = Rectangle{x, y + 220.0f * N, lw, 48.0f * N};
    l.timeLimit = Rectangle{x, y + 278.0f * N, lw, 48.0f * N};
    // The bottom of the last rules row: 278 + 48 = 326 with the duel limits, 162 + 48 = 210 when
    // the capacity row is last.
    const float R = l.rulesHeight = (duel ? 326.0f : 210.0f) * N;
    // In two columns the card gets what the height leaves, up to 106. A duel in a height of 400
    // leaves 58, under the minimum of 70, so the card is dropped. Stacked, it keeps its full 106.
    const float d = l.twoColumns ? std::min(h - R - 16.0f * N, 106.0f * N) : 106.0f * N;
    l.description = d >= 70.0f * N;
    // Filled in even when the card is dropped, and its height can then be negative, so test
    // description before using it.
    l.descriptionCard = Rectangle{x, y + R + 16.0f * N, lw, d};
    l.leftHeight = l.description ? R + 16.0f * N + d : R;

    const float rx = l.twoColumns ? x + lw + 28.0f * N : x;
    const float rw = l.twoColumns ? w - lw - 28.0f * N : w;
    const float t = l.twoColumns ? y : y + l.leftHeight + 28.0f * N;
    const float r = notice ? 82.0f * N : 0.0f;
    // The 242 is everything in the column except the preview: 110 above it, then 16 + 44 + 12 + 60
    // for the two button rows and their gaps. A notice adds 82, a gap of 12 and its 70. At a
    // height of 450 the preview gets 208; at 300 it stays at 140 and the required height exceeds
    // the area.
    const float P = std::min(310.0f * N, std::max(140.0f * N, h - (t - y) - 242.0f * N - r));
    l.mapHeader = Rectangle{rx, t, rw, 34.0f * N};
    l.mapChoice = Rectangle{rx, t + 46.0f * N, rw, 48.0f * N};
    l.preview = Rectangle{rx, t + 110.0f * N, rw, P};
    l.buttonRow = Rectangle{rx, t + 110.0f * N + P + 16.0f * N, rw, 44.0f * N};
    l.launchRow = Rectangle{rx, l.buttonRow.y + 56.0f * N, rw, 60.0f * N};
    l.notice = Rectangle{rx, l.launchRow.y + 72.0f * N, rw, 70.0f * N};
    l.rightBottom = (t - y) + P + 242.0f * N + r;
    l.requiredHeight = std::max(l.leftHeight, l.rightBottom);
    return l;
}

SessionMapItems SessionSetupMapItems(const ac::SessionSetupView& setup) {
    SessionMapItems m;
    const size_t count = setup.localMaps != nullptr ? setup.localMaps->size() : 0;
    const bool valid = ValidMap(setup);
    if (!valid || count == 0) {
        m.placeholder = true;
        m.items.push_back(Tr("Choisir une carte"));
    }
    for (size_t i = 0; i < count; i++) {
        // The catalog is matched to the local maps by index and may be missing or shorter; maps
        // beyond its end are shown by file name.
        if (setup.catalog != nullptr && i < setup.catalog->size()) {
            const ac::MapCatalogEntry& entry = (*setup.catalog)[i];
            m.items.push_back(entry.shipped ? entry.name : entry.name + Tr(" (perso)"));
        } else {
            m.items.push_back(FileStem((*setup.localMaps)[i]));
        }
    }
    m.shown = m.placeholder ? 0 : setup.selectedMapIndex;
    return m;
}

}  // namespace detail

float SessionSetupHeight(const ac::SessionSetupView& setup, float width, float height, float s) {
    return detail::ResolveSessionSetupLayout(Rectangle{0.0f, 0.0f, width, height}, s,
                                             setup.config.mode == kDuelConfig, !setup.statusText.empty())
        .requiredHeight;
}

void DrawSessionSetup(ac::MenuViewState& view, SessionPanelActions& out, Rectangle area, float s) {
    ac::SessionSetupView& setup = view.sessionSetup;
    ac::LocalSessionConfig& config = setup.config;
    const float N = std::max(s, 0.1f);
    const bool locked = setup.awaitingConfirmation;
    const bool notice = !setup.statusText.empty();
    detail::SessionSetupLayout l = detail::ResolveSessionSetupLayout(area, s, config.mode == kDuelConfig, notice);
    const float x = area.x, y = area.y;

    Title(MenuIcon::Settings, Tr(setup.hostPanelOpen ? "GESTION DU SERVEUR" : "RÈGLES DE PARTIE"), x, y, l.leftWidth,
          N, s);

    DrawMenuTextFitted(Tr("Nom du salon"),
                       Rectangle{x + 12.0f * N, l.name.y, std::max(0.37f * l.leftWidth - 18.0f * N, 0.0f), 48.0f * N},
                       19.0f * s, hub_style::Label, false);
    hub_setup::TextField(Rectangle{x + 0.37f * l.leftWidth, l.name.y, 0.63f * l.leftWidth, 48.0f * N}, nullptr,
                         config.serverName, setup.nameFieldEditing, s, Tr("Ma partie locale"), kNameBytes, !locked);

    std::vector<std::string> modes;
    for (const ModeEntry& m : kModes) modes.push_back(m.translated ? Tr(m.item) : m.item);
    const int shownMode = ShownSessionMode(config.mode);
    const int chosenMode = hub_setup::Choice(l.mode, Tr("Mode"), modes, shownMode, s, !locked);
    // Reconfigures on a real change only, not on each frame that shows the same mode.
    if (chosenMode != shownMode) {
        ac::ConfigurePlayMode(config, kModes[chosenMode].play);
        // The rows below follow the new mode in this same frame.
        l = detail::ResolveSessionSetupLayout(area, s, config.mode == kDuelConfig, notice);
    }
    // Read back from the config, so the rows below follow what ConfigurePlayMode stored.
    const ModeEntry& mode = kModes[ShownSessionMode(config.mode)];

    std::vector<std::string> capacities;
    for (int n = mode.lo; n <= mode.hi; n++) capacities.push_back(std::to_string(n));
    const int shownCapacity = std::clamp(config.maxPlayers, mode.lo, mode.hi) - mode.lo;
    const int capacity =
        hub_setup::Choice(l.capacity, Tr("Capacité"), capacities, shownCapacity, s, !locked && mode.lo < mode.hi);
    // Written on every frame, so merely drawing the panel pulls the capacity into the mode's
    // range: 20 players in zCatch show as item 13 and are stored as 16.
    config.maxPlayers = mode.lo + capacity;

    if (config.mode == kDuelConfig) {
        float score = (float)config.scoreLimit;
        if (hub_setup::Slider(l.scoreLimit, Tr("Score limite"), score, 0.0f, 100.0f, s, "%.0f", 1.0f)) {
            config.scoreLimit = (int)std::lround(score);
        }
        float minutes = (float)config.timeLimitMinutes;
        if (hub_setup::Slider(l.timeLimit, Tr("Temps (min)"), minutes, 0.0f, 120.0f, s, "%.0f", 1.0f)) {
            config.timeLimitMinutes = (int)std::lround(minutes);
        }
    }
    if (l.description) DescriptionCard(l.descriptionCard, Tr(mode.description), s);

    Title(MenuIcon::Map, Tr("CARTE"), l.mapHeader.x, l.mapHeader.y, l.mapHeader.width, N, s);
    const detail::SessionMapItems maps = detail::SessionSetupMapItems(setup);
    const size_t localCount = setup.localMaps != nullptr ? setup.localMaps->size() : 0;
    // A single map that is already chosen gives one item and nothing to change; a single unchosen
    // map comes with the placeholder, so the row stays enabled.
    const int chosenMap = hub_setup::Choice(l.mapChoice, nullptr, maps.items, maps.shown, s,
                                            !locked && localCount >= 1 && maps.items.size() >= 2);
    // The placeholder shifts the maps by one: picking item 2 reports map 1. The placeholder itself
    // is never reported, as it is then the shown item.
    if (chosenMap != maps.shown && localCount >= 1) out.selectMap = maps.placeholder ? chosenMap - 1 : chosenMap;

    const Rectangle box = l.preview;
    Modifier frame;
    frame.fill = frame.fillEnd = kPreviewFill;
    const float border = std::max(s, 1.0f);
    frame.borderTop = frame.borderRight = frame.borderBottom = frame.borderLeft = hub_style::Outline;
    frame.borderWidths = {border, border, border, border};
    frame.radii = {6.0f * s, 6.0f * s, 6.0f * s, 6.0f * s};
    DrawSdfBox(box, frame, false);
    // A valid index is not enough: the selected map must be present too. The same flag enables the
    // launch button below.
    const bool ready = ValidMap(setup) && setup.selectedMap != nullptr;
    if (ready) {
        const size_t chosen = (size_t)setup.selectedMapIndex;
        const ac::MapCatalogEntry* entry =
            setup.catalog != nullptr && chosen < setup.catalog->size() ? &(*setup.catalog)[chosen] : nullptr;
        render_internal::DrawChosenMapPicture(
            entry, Rectangle{box.x + 4.0f * s, box.y + 4.0f * s, box.width - 8.0f * s, box.height - 8.0f * s});
    } else {
        const bool any = localCount > 0;
        const Rectangle title{box.x + 18.0f * s, box.y + (box.height - 92.0f * s) * 0.5f,
                              std::max(box.width - 36.0f * s, 0.0f), 32.0f * s};
        DrawMenuTextFitted(Tr(any ? "CARTE À SÉLECTIONNER" : "AUCUNE CARTE INSTALLÉE"), title, 26.0f * s,
                           hub_style::Label, true);
        MenuParagraph(Tr(any ? "Choisis une carte pour activer le lancement."
                             : "Les cartes que tu ajoutes avec l'éditeur apparaissent ici."),
                      Rectangle{title.x, title.y + 39.0f * s, title.width, 57.0f * s}, 21.0f * s, hub_style::Quiet);
    }

    // Both buttons share one row, and neither needs a ready map, so a map can still be chosen when
    // none is.
    if (setup.hostPanelOpen) {
        if (hub_setup::Button(l.buttonRow, Tr("Relancer"), s, false, !locked, MenuIcon::None)) {
            out.restartSession = true;
        }
    } else if (hub_setup::Button(l.buttonRow, Tr("Choisir une carte"), s, false, !locked, MenuIcon::Map)) {
        out.chooseMap = true;
    }
    const char* launch = locked ? "EN COURS…" : setup.hostPanelOpen ? "APPLIQUER ET RELANCER" : "LANCER LA PARTIE";
    if (hub_setup::Button(l.launchRow, Tr(launch), s, true, ready && !locked, MenuIcon::PlayAgain)) {
        out.applySession = true;
    }
    if (notice) MenuParagraph(setup.statusText.c_str(), l.notice, 23.0f * s, hub_style::Quiet);
}

}  // namespace infra::ui
