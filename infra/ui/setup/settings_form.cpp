/*
 * Draws the settings page anew each frame: tab strip, a card with the scrolled rows of the shown
 * tab, help, and a footer. Each tab has a function that fills a shared Form downwards; a row takes
 * its rectangle at the cursor, moves the cursor on and may register a help text for that
 * rectangle. After the rows, the help to show is looked up by position and the final cursor gives
 * the scroll its content height. Sliders and text fields edit the view in place, while toggles and
 * requests such as a new language go out through the actions. The title's fade and its clock are
 * the state kept here between frames.
 */
#include "infra/ui/setup/settings_form.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "application/client/i18n/translate.h"
#include "application/client/settings/client_settings_mapper.h"
#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/setup/gamepad_settings.h"
#include "infra/ui/setup/settings_screen.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_rows.h"
#include "infra/ui/toolkit/menu_scroll.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/number_field.h"
#include "infra/ui/toolkit/page_shell.h"
#include "infra/ui/toolkit/text_field.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {
namespace {

namespace ac = application::client;

// Tab numbers index the name, help title and description tables and select the case in
// DrawNativeSettings, so a new tab has to be added to all of them and to the strip geometry.
constexpr int kTabCount = 6;
constexpr int kGeneralTab = 0;
constexpr int kVideoTab = 1;
constexpr int kAudioTab = 2;
constexpr int kControlsTab = 3;
constexpr int kNetworkTab = 4;
constexpr int kInterfaceTab = 5;
// Entries past this limit are dropped without a sign. The Audio tab registers the most, 13.
constexpr int kHelpCapacity = 20;
// Ids kept in the view's focusedTextField, where 0 means that no field is being typed in. They
// must stay distinct, since one number tells which field is open.
constexpr int kServerAddressField = 2;
constexpr int kSensitivityField = 3;
constexpr int kAimDistanceField = 4;
constexpr int kServerAddressBytes = 255;

constexpr const char* kSectionNames[kTabCount] = {"Général", "Vidéo", "Audio", "Contrôles", "Réseau", "Interface"};
constexpr const char* kHelpTitles[kTabCount] = {"Ajuster la visée",     "Tester un affichage", "Équilibrer le mix",
                                                "Changer une commande", "Compensation réseau", "Confort visuel"};
constexpr const char* kDescriptions[kTabCount] = {
    "Clique sur la valeur de sensibilité ou de distance pour saisir un réglage précis au clavier.",
    "En mode fenêtré, tu as 15 secondes pour confirmer une nouvelle résolution.",
    "Le volume principal agit aussi sur les tirs adverses et les sons de l’interface.",
    "Sélectionne un raccourci puis appuie sur la touche ou le bouton de souris à lui attribuer.",
    "L’anti-ping anticipe les mouvements. Le serveur valide les impacts.",
    "La réduction des animations fige la scène d’accueil. Les effets de combat se règlent dans Vidéo.",
};

// Shares its order with the sentences below and with the labels in RenderScaleRow; one index
// serves all three.
constexpr std::array<int, 5> kRenderScales = {50, 67, 75, 85, 100};
// The percentage applies to each side, so the share of pixels is its square: 50 leaves a quarter,
// 67 about 0.45, 75 about 0.56 and 85 about 0.72.
constexpr const char* kRenderScaleSentences[5] = {
    ("Le monde est dessiné sur quatre fois moins de pixels, puis agrandi : flou, mais le plus léger. Pour les PC sans "
     "carte graphique dédiée."),
    "Le monde est dessiné sur deux fois moins de pixels, puis agrandi : moins net, beaucoup plus léger.",
    "Le monde est dessiné sur près de deux fois moins de pixels, puis agrandi.",
    "Le monde est dessiné sur un quart de pixels en moins, puis agrandi : presque aussi net.",
    "Le monde est dessiné sur tous les pixels de l’écran : l’image de référence.",
};
constexpr const char* kShadowNames[4] = {"Performance", "Moyenne", "Élevée", "Ultra"};
constexpr const char* kShadowSentences[4] = {
    "Ombres calculées une fois par lumière, contours moins fins. Pour les cartes graphiques modestes.",
    "Ombres calculées une fois par lumière, contours assez fins.",
    ("Ombres calculées une fois par lumière : la même image qu’en Ultra, pour environ deux fois moins de travail en "
     "combat."),
    "Ombres calculées pour chaque pixel : l’image de référence, et la plus coûteuse en combat.",
};
struct WindowSize {
    int width, height;
    const char* label;
};
// The position here is also the position in the resolution row, whose extra item for an unlisted
// size comes after these.
constexpr WindowSize kWindowSizes[5] = {{960, 540, "960 x 540"},
                                        {1280, 720, "1280 x 720"},
                                        {1600, 900, "1600 x 900"},
                                        {1920, 1080, "1920 x 1080"},
                                        {2560, 1440, "2560 x 1440"}};
// Must stay ascending for the binary search in SettingsReplayOptions, which also relies on 1 and
// 50 being the two ends.
constexpr int kReplayCounts[] = {1, 3, 5, 10, 20, 50};

// Read through a pointer so that the title's fade can run on a substitute clock.
double (*formClock)() = GetTime;

// The hook's answer, which may be null; the literal itself without a hook.
const char* Hook(const char* text) {
    // A null answer is passed on deliberately: AddHelp then skips the entry, and the tab's general
    // help shows instead of an empty one.
    const auto resolver = ac::i18n::detail::resolver;
    return resolver != nullptr ? resolver(text) : text;
}
// For drawing: never null.
const char* TrSettings(const char* text) {
    const char* shown = Hook(text);
    return shown != nullptr ? shown : "";
}

// The rectangle is in screen coordinates with the scroll already applied, so it can be tested
// directly against the pointer.
struct HelpEntry {
    Rectangle rect{};
    const char* title = nullptr;
    const char* text = nullptr;
};

// One frame of the form; texts are borrowed for the frame.
struct Form {
    ac::MenuViewState* view = nullptr;
    ac::SettingsActions* actions = nullptr;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    float scale = 1.0f;
    // Top of the next row on screen. It starts above the viewport by the scroll offset, and each
    // row or heading moves it down.
    float cursor = 0.0f;
    std::array<HelpEntry, kHelpCapacity> help{};
    size_t helpCount = 0;
};

void Heading(Form& f, const char* text) {
    const float s = f.scale;
    DrawMenuTextFitted(TrSettings(text), Rectangle{f.x + 28.0f * s, f.cursor + 4.0f * s, f.width - 56.0f * s, 37.0f * s},
                       21.0f * s, menu_style::Accent, true);
    f.cursor += 54.0f * s;
}

// Reserves the space as well as returning it: 51 high with a pitch of 60, which leaves a gap of 9.
// Call it once per row, since a second call leaves a hole.
Rectangle NextRow(Form& f) {
    const float s = f.scale;
    const Rectangle row{f.x + 28.0f * s, f.cursor, f.width - 56.0f * s, 51.0f * s};
    f.cursor += 60.0f * s;
    return row;
}

// Measures first with the same width and size it draws with, so the cursor moves by the real
// wrapped height plus 12. The box gets one scaled pixel to spare.
void DrawParagraphAt(Form& f, const char* shown, float size, Color color) {
    const float s = f.scale;
    const float w = f.width - 44.0f * s;
    const float h = MenuParagraphHeight(shown, w, size);
    MenuParagraph(shown, Rectangle{f.x + 22.0f * s, f.cursor, w, h + s}, size, color);
    f.cursor += h + 12.0f * s;
}

// Takes text that is already translated, unlike Heading, which translates its own.
void Paragraph(Form& f, const char* shown, float size) { DrawParagraphAt(f, shown, size, menu_style::Text); }

// Keeps the pointers, not copies, so both texts must outlive the frame's help lookup. Null texts
// are refused here, which lets the drawing use an entry without a test.
void AddHelp(Form& f, Rectangle rect, const char* title, const char* text) {
    if (f.helpCount >= f.help.size() || title == nullptr || text == nullptr) return;
    f.help[f.helpCount++] = HelpEntry{rect, title, text};
}

// A toggle row with optional help; true when the user asked to flip it.
bool Toggle(Form& f, const char* label, bool on, const char* help) {
    const Rectangle row = NextRow(f);
    if (help != nullptr) AddHelp(f, row, Hook(label), Hook(help));
    // The state is passed by value and not changed here; the caller turns a true result into an
    // action.
    return MenuToggleRow(row, TrSettings(label), on, f.scale);
}

// Translates the label but not the options, which have to arrive ready to show.
int Choice(Form& f, Rectangle row, const char* label, const std::vector<std::string>& options, int index, bool enabled) {
    return MenuChoiceRow(row, TrSettings(label), options, index, f.scale, enabled, MenuRowStyle::Open);
}

// Serves the volumes and also the text sharpness on the Interface tab. Help and the volume flag
// apply on the Audio tab only, so a sharpness change does not report a volume change.
void PercentRow(Form& f, const char* label, float& value, float minimum) {
    const Rectangle row = NextRow(f);
    const bool audio = f.view->settingsTab == kAudioTab;
    if (audio) AddHelp(f, row, Hook(label), Hook("Règle ce son indépendamment. Le volume principal agit sur tous les sons."));
    // The value stays a fraction with 1 as its top; the factor of 100 is for display, so 0.35
    // reads as 35 %.
    const bool changed = MenuSliderRow(row, TrSettings(label), value, minimum, 1.0f, f.scale, "%.0f %%", 100.0f,
                                       MenuRowStyle::Open);
    if (changed && audio) f.actions->volumesChanged = true;
}

// Used by both the General and the Controls tab, which therefore edit the same two values and the
// same typing state.
void AimControls(Form& f) {
    ac::MenuViewState& v = *f.view;
    Heading(f, "CONFORT DE JEU");
    // The view holds one field id while each row wants its own flag. The id is split into two
    // flags here and merged again after both rows have run.
    bool typingSensitivity = v.focusedTextField == kSensitivityField;
    bool typingDistance = v.focusedTextField == kAimDistanceField;
    // Typing is refused while the menu is being navigated with a gamepad.
    const bool acceptTypes = !v.input.gamepadNavigated;

    Rectangle row = NextRow(f);
    AddHelp(f, row, Hook("Sensibilité"), Hook("Règle la vitesse de visée. Tu peux saisir une valeur précise au clavier."));
    MenuNumberSliderRow(row, TrSettings("Sensibilité"), v.mouseSensitivity, NumberFieldSpec{0.5f, 2000.0f, 2}, 50.0f, f.scale,
                        v.mouseSensitivityText, typingSensitivity, acceptTypes);
    row = NextRow(f);
    AddHelp(f, row, Hook("Distance de visée"), Hook("Ajuste la distance de déplacement du viseur."));
    MenuNumberSliderRow(row, TrSettings("Distance de visée"), v.maxAimDistance, NumberFieldSpec{200.0f, 600.0f, 0}, 600.0f,
                        f.scale, v.maxAimDistanceText, typingDistance, acceptTypes);

    // Should both flags be set in one frame, the sensitivity field wins, so a single id is stored.
    if (typingSensitivity) {
        v.focusedTextField = kSensitivityField;
    } else if (typingDistance) {
        v.focusedTextField = kAimDistanceField;
    } else if (v.focusedTextField == kSensitivityField || v.focusedTextField == kAimDistanceField) {
        // Clears the id only when it belonged to one of these two fields, and leaves any other
        // value alone.
        v.focusedTextField = 0;
    }
}

void General(Form& f) {
    ac::MenuViewState& v = *f.view;
    // Each language is named in itself, never translated.
    static const std::vector<std::string> names = {"English", "Français", "Español", "Deutsch", "Português (Brasil)"};
    // Names and codes are matched by position, so both lists need the same order. A language found
    // in neither shows as the first entry.
    const auto& codes = ac::kClientLanguageCodes;
    int current = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == v.language) current = (int)i;
    }
    const int chosen = Choice(f, NextRow(f), "Language", names, current, true);
    // Checked against the codes, not the names, because it is the codes that are indexed next.
    if (chosen != current && chosen >= 0 && chosen < (int)codes.size()) {
        f.actions->language = std::string(codes[(size_t)chosen]);
    }
    AimControls(f);
    if (Toggle(f, "Secousses de caméra", v.cameraShake,
               "Réduis le mouvement de la caméra pendant le combat en désactivant cette option.")) {
        f.actions->cameraShakeToggle = true;
    }
    Heading(f, "INFORMATIONS");
    // The Interface tab has a second row for this flag that raises the same action, so both rows
    // stay in step.
    if (Toggle(f, "Afficher les FPS", v.showFps, nullptr)) f.actions->toggleShowFps = true;
}

void AccountSection(Form& f) {
    ac::MenuViewState& v = *f.view;
    const float s = f.scale;
    Heading(f, "COMPTE");
    if (Toggle(f, "Synchroniser mes réglages", v.accountSyncEnabled,
               "Retrouve les préférences de ton compte quand tu te connectes sur un autre PC.")) {
        f.actions->preferenceSyncToggle = true;
    }
    // The status line takes room only when there is one; the rows below move by 32 when it
    // appears.
    if (!v.preferencesSyncStatus.empty()) {
        DrawMenuTextFitted(v.preferencesSyncStatus.c_str(),
                           Rectangle{f.x + 22.0f * s, f.cursor, f.width - 44.0f * s, 24.0f * s}, 21.0f * s,
                           menu_style::Cyan, false);
        f.cursor += 32.0f * s;
    }
    Paragraph(f,
              TrSettings("Ta langue, ta sensibilité, tes commandes, tes volumes, tes options d'affichage et ton équipement te "
                 "suivent sur chaque PC où tu connectes ton compte. La fenêtre, l’API graphique, la limite d'images et "
                 "les replays restent propres à ce PC."),
              20.0f * s);
}

void Replays(Form& f) {
    ac::MenuViewState& v = *f.view;
    Heading(f, "REPLAYS");
    const detail::ReplayChoice choice = detail::SettingsReplayOptions(v.replayKeep);
    std::vector<std::string> labels;
    labels.reserve(choice.counts.size());
    for (const int count : choice.counts) labels.push_back(std::to_string(count));
    const Rectangle row = NextRow(f);
    AddHelp(f, row, Hook("Replays conservés sur ce PC"), Hook("Fixe le nombre d’enregistrements conservés sur ce PC."));
    // Clamped because the result indexes the counts directly on the next line.
    const int index = std::clamp(Choice(f, row, "Replays conservés sur ce PC", labels, choice.selected, true), 0,
                                 (int)choice.counts.size() - 1);
    const int kept = choice.counts[(size_t)index];
    // Written even when nothing was chosen, so showing the tab normalises the setting: a stored 80
    // becomes 50. The sentence below uses this value and so follows a new choice in the same
    // frame.
    v.replayKeep = kept;
    // The sentence is assembled from separately translated pieces around the number; the leading
    // and trailing spaces in the literals are part of the pieces.
    std::string sentence = TrSettings("Ce PC garde ");
    if (kept == 1) {
        sentence += TrSettings("ton replay le plus récent");
    } else {
        sentence += TrSettings("tes ");
        sentence += std::to_string(kept);
        sentence += TrSettings(" replays les plus récents");
    }
    sentence += TrSettings(" (un par partie, ou par manche dans un salon). Au-delà, le plus ancien est supprimé à chaque "
                   "nouvel enregistrement. Si tu réduis ce nombre, les replays en trop sont supprimés à la fin de ton "
                   "prochain enregistrement. Un replay contient sa carte : compte au moins 10 Mo.");
    Paragraph(f, sentence.c_str(), 20.0f * f.scale);
}

void Audio(Form& f) {
    ac::AudioVolumes& a = f.view->volumes;
    Heading(f, "VOLUME GÉNÉRAL");
    PercentRow(f, "Volume principal", a.master, 0.0f);
    PercentRow(f, "Interface", a.ui, 0.0f);
    Heading(f, "TES ACTIONS");
    PercentRow(f, "Tirs", a.shoot, 0.0f);
    PercentRow(f, "Explosions", a.explosion, 0.0f);
    PercentRow(f, "Sauts", a.jump, 0.0f);
    PercentRow(f, "Atterrissages", a.land, 0.0f);
    PercentRow(f, "Grappin", a.hook, 0.0f);
    PercentRow(f, "Éliminations", a.kill, 0.0f);
    Heading(f, "ADVERSAIRES");
    PercentRow(f, "Tirs adverses", a.enemy_shoot, 0.0f);
    PercentRow(f, "Explosions adverses", a.enemy_explosion, 0.0f);
    PercentRow(f, "Sauts adverses", a.enemy_jump, 0.0f);
    PercentRow(f, "Atterrissages adverses", a.enemy_land, 0.0f);
    PercentRow(f, "Grappin adverse", a.enemy_hook, 0.0f);
}

void Network(Form& f) {
    ac::MenuViewState& v = *f.view;
    Heading(f, "ANTI-PING ACTIF POUR TOUS");
    Paragraph(f, TrSettings("Le jeu compense la latence des joueurs, des armes et du grappin."), 23.0f * f.scale);
    Heading(f, "SERVEUR MÉMORISÉ");
    bool editing = v.focusedTextField == kServerAddressField;
    MenuInput(NextRow(f), v.serverAddress, editing, f.scale, TrSettings("IP ou domaine:port"), kServerAddressBytes, false, true);
    // Unlike AimControls, this also clears an id that another tab's field left behind, because
    // anything but an open address field becomes 0.
    v.focusedTextField = editing ? kServerAddressField : 0;
}

void Interface(Form& f) {
    ac::MenuViewState& v = *f.view;
    Heading(f, "AFFICHAGE EN PARTIE");
    if (Toggle(f, "Compteur de FPS", v.showFps, nullptr)) f.actions->toggleShowFps = true;
    if (Toggle(f, "Diagnostic du jeu", v.showDebugUi, nullptr)) f.actions->toggleDebugUi = true;
    // The minimum of 0.2 keeps the sharpness from reaching zero, which the volume sliders allow.
    PercentRow(f, "Netteté des textes en jeu", v.textSharpness, 0.2f);
    Heading(f, "MENUS");
    if (Toggle(f, "Réduire les animations", v.reduceMenuMotion,
               "Fige la scène d’accueil et les animations décoratives des menus.")) {
        f.actions->toggleReduceMenuMotion = true;
    }
}

void Controls(Form& f) {
    ac::MenuViewState& v = *f.view;
    const float s = f.scale;
    const Rectangle content{f.x, f.y, f.width, f.height};
    // The gamepad section comes first when a gamepad is connected and last when none is. It takes
    // the cursor and returns where the next row starts, so the result must be stored.
    if (v.gamepadConnected) f.cursor = DrawGamepadSettings(v, content, f.cursor, s);
    AimControls(f);
    Heading(f, "CLAVIER ET SOURIS");
    const float inner = f.width - 56.0f * s;
    for (size_t k = 0; k < v.keyBindingRows.size(); ++k) {
        const ac::KeyBindingViewEntry& entry = v.keyBindingRows[k];
        const float y0 = f.cursor;
        // Advances by the same 60 as NextRow, but keeps the old top, because the label and the key
        // link are two rectangles on one line.
        f.cursor += 60.0f * s;
        DrawMenuTextFitted(entry.label.c_str(), Rectangle{f.x + 43.0f * s, y0, 0.5f * inner, 51.0f * s}, 27.0f * s,
                           menu_style::White, false);
        const char* key = entry.capturing ? TrSettings("Appuie sur une touche.") : entry.keyText.c_str();
        // The label has the left half of the row; the link starts at 55 % of it and fills the
        // remaining 45 %.
        if (PageTextLink(Rectangle{f.x + 28.0f * s + 0.55f * inner, y0, 0.45f * inner, 51.0f * s}, key, MenuIcon::None,
                         s, entry.capturing, true, true)) {
            // Reports the row's index, so the client has to read it against the same order of
            // keyBindingRows.
            f.actions->captureBinding = (int)k;
        }
    }
    if (!v.gamepadConnected) f.cursor = DrawGamepadSettings(v, content, f.cursor, s);
}

void GraphicsApiRow(Form& f) {
    static const std::vector<std::string> names = {"OpenGL", "Direct3D 11", "Vulkan"};
    // The row may list fewer than three APIs, so an option's position is not its id. With OpenGL
    // and Vulkan listed, option 1 is id 2, which is why the choice is mapped back through
    // api.apis.
    const detail::GraphicsApiRowState api = detail::SettingsGraphicsApiRow(*f.view);
    std::vector<std::string> options;
    for (const int id : api.apis) options.push_back(names[(size_t)id]);
    const Rectangle row = NextRow(f);
    AddHelp(f, row, Hook("API graphique"), Hook("Le changement d’API nécessite un redémarrage."));
    const int chosen = Choice(f, row, "API graphique", options, api.selected, api.apis.size() > 1);
    if (chosen != api.selected && chosen >= 0 && chosen < (int)api.apis.size()) {
        f.actions->graphicsApiChoice = api.apis[(size_t)chosen];
    }
    DrawParagraphAt(f, api.sentence.c_str(), 23.0f * f.scale, api.running ? menu_style::Text : menu_style::Cyan);
    // The short circuit matters: NextRow runs only when the button is shown, so no empty row is
    // left otherwise.
    if (api.applies && MenuButton(NextRow(f), TrSettings("APPLIQUER"), f.scale, true, false, true, MenuIcon::None)) {
        f.actions->restartRequest = true;
    }
}

void RenderScaleRow(Form& f) {
    static const std::vector<std::string> names = {"50 %", "67 %", "75 %", "85 %", "100 %"};
    const int selected = detail::SettingsRenderScaleIndex(f.view->renderScalePercent);
    const int chosen = Choice(f, NextRow(f), "Échelle de rendu", names, selected, true);
    if (chosen != selected && chosen >= 0 && chosen < (int)kRenderScales.size()) {
        f.actions->renderScale = kRenderScales[(size_t)chosen];
    }
    // Describes the value in the view, not the one just chosen, so the text changes once the
    // request has been applied.
    Paragraph(f, TrSettings(kRenderScaleSentences[selected]), 23.0f * f.scale);
}

void Video(Form& f) {
    ac::MenuViewState& v = *f.view;
    Heading(f, "RENDU");
    GraphicsApiRow(f);
    Heading(f, "AFFICHAGE");

    const std::vector<std::string> modes = {TrSettings("Fenêtré"), TrSettings("Plein écran fenêtré"), TrSettings("Plein écran")};
    const int mode = Choice(f, NextRow(f), "Mode d’affichage", modes, v.windowMode, true);
    if (mode != v.windowMode) f.actions->windowModeRequest = mode;

    // Mode 0 is windowed, the first item of the list above; the resolution can be chosen in that
    // mode only.
    const bool windowed = v.windowMode == 0;
    const detail::ResolutionChoice sizes = detail::SettingsResolutionOptions(v.screenWidth, v.screenHeight);
    Rectangle row = NextRow(f);
    AddHelp(f, row, Hook("Résolution"),
            Hook(windowed ? "Essaie la nouvelle taille pendant 15 secondes. Sans confirmation, la taille précédente "
                            "revient."
                          : "Passe en mode fenêtré pour choisir les dimensions de la fenêtre."));
    const int size = Choice(f, row, "Résolution", sizes.labels, sizes.selected, windowed);
    // The extra item for an unlisted size sits at index 5, past the table, and is kept out by this
    // bound.
    if (size != sizes.selected && size >= 0 && size < (int)std::size(kWindowSizes)) {
        f.actions->requestedWindowWidth = kWindowSizes[size].width;
        f.actions->requestedWindowHeight = kWindowSizes[size].height;
    }

    // The labels keep the order of the options, so the index stored in the view is valid for both.
    const std::vector<std::string> limits = detail::SettingsFpsLabels(render_internal::GetRenderState().fpsLimitOptions);
    const int limit = Choice(f, NextRow(f), "Limite des FPS", limits, v.frameRateLimitIndex, true);
    if (limit != v.frameRateLimitIndex) {
        // Edited in place, so the flag is what tells the client that something changed.
        v.frameRateLimitIndex = limit;
        f.actions->presentationChanged = true;
    }
    if (Toggle(f, "Synchronisation adaptative", v.adaptiveSync, nullptr)) f.actions->adaptiveSyncToggle = true;

    Heading(f, "EFFETS VISUELS");
    if (Toggle(f, "Particules", v.particles, nullptr)) f.actions->toggleParticles = true;
    if (Toggle(f, "Lueurs (Bloom)", v.bloom,
               "Adoucit le contour des sources lumineuses. Désactive les lueurs pour des effets plus nets.")) {
        f.actions->toggleBloom = true;
    }
    if (Toggle(f, "Filtre rétro CRT", v.crt, nullptr)) f.actions->toggleCrt = true;
    if (Toggle(f, "Secousses de caméra", v.cameraShake, nullptr)) f.actions->cameraShakeToggle = true;

    Heading(f, "QUALITÉ GRAPHIQUE");
    RenderScaleRow(f);
    // Clamped for the two shadow tables. The view's own value is not corrected here; a request
    // goes out only when another quality is chosen.
    const int shadow = std::clamp(v.lightShadowQuality, 0, 3);
    const std::vector<std::string> qualities = {TrSettings(kShadowNames[0]), TrSettings(kShadowNames[1]), TrSettings(kShadowNames[2]),
                                                TrSettings(kShadowNames[3])};
    const int chosenShadow = Choice(f, NextRow(f), "Ombres des lumières", qualities, shadow, true);
    if (chosenShadow != shadow) f.actions->shadowQuality = chosenShadow;
    Paragraph(f, TrSettings(kShadowSentences[shadow]), 23.0f * f.scale);
}

// The tab strip: the six tabs, always the form's first focus targets.
void Tabs(const detail::SettingsTabStrip& strip, int shown, float s, ac::SettingsActions& actions) {
    for (int i = 0; i < kTabCount; ++i) {
        const Rectangle tab = strip.tabs[i];
        // Registered before any row of the form, on every frame and in the same order, so the
        // focus order stays stable.
        const int id = RegisterMenuControl(tab, true, false);
        const bool focused = MenuControlFocused(id);
        const bool selected = i == shown;
        // Hover, focus and selection share the same fill; the border marks the focus and the gold
        // bar marks the selection, so they can be told apart when combined.
        if (selected || focused || IsWidgetHovered(tab)) {
            Modifier box;
            box.fill = Color{48, 47, 38, 255};
            box.fillEnd = Color{23, 33, 40, 255};
            box.gradientAngle = 90.0f;
            if (focused) {
                box.borderTop = box.borderRight = box.borderBottom = box.borderLeft = menu_style::Focus;
                box.borderWidths = {1.5f, 1.5f, 1.5f, 1.5f};
            }
            DrawSdfBox(tab, box, true);
        }
        if (selected) {
            const Rectangle bar{tab.x, tab.y, 3.0f, tab.height};
            // The bar is drawn by raylib directly, so it has to be recorded by hand, with the same
            // rectangle and color.
            detail::RecordUiDraw(UiDrawKind::Box, {}, bar, hub_style::Gold);
            DrawRectangleRec(bar, hub_style::Gold);
        }
        DrawMenuTextFitted(TrSettings(kSectionNames[i]), Rectangle{tab.x + 12.0f * s, tab.y, tab.width - 20.0f * s, tab.height},
                           std::min(32.0f * s, 24.0f), selected ? hub_style::Gold : hub_style::Quiet, true);
        // No click sound: the client answers with the tab itself.
        if (IsWidgetClicked(tab) || MenuControlAccepted(id)) actions.tab = i;
    }
}

// The -1 values match no tab, so the first frame counts as a change and starts the fade.
struct TitleFade {
    int previousTab = -1;
    int previousPage = -1;
    double entered = 0.0;
};
TitleFade titleFade;

}  // namespace

namespace detail {

// Outside a game the scale is held in a narrow band: 1.0 becomes 0.76 and 0.5 becomes 0.70. In a
// game the layout's scale is used unchanged.
float SettingsFormScale(float layoutScale, bool inGame) {
    return inGame ? layoutScale : std::clamp(layoutScale, 0.70f, 0.76f);
}

// Pure geometry, resolved before drawing because the card behind the tabs needs the total height.
SettingsTabStrip SettingsTabGeometry(const PageLayout& layout, float s) {
    SettingsTabStrip strip;
    const Rectangle side = layout.sidebar;
    if (layout.stacked) {
        // A narrow strip takes two rows of three, a wider one a single row of six. At a scale of
        // 0.76 the limit is 562.4 pixels.
        const bool three = side.width < 740.0f * s;
        strip.columns = three ? 3 : 6;
        const int rows = three ? 2 : 1;
        // The width left after the gaps of 5 between the columns: two gaps make 10, five make 25.
        const float tw = three ? (side.width - 10.0f * s) / 3.0f : (side.width - 25.0f * s) / 6.0f;
        const float th = 44.0f * s, pitch = 44.0f * s + 4.0f;
        for (int i = 0; i < kTabCount; ++i) {
            // Fills row by row: with three columns, tab 4 lands in the second column of the second
            // row.
            strip.tabs[i] = Rectangle{side.x + (float)(i % strip.columns) * (tw + 5.0f * s),
                                      side.y + 4.0f + (float)(i / strip.columns) * pitch, tw, th};
        }
        strip.height = (float)rows * pitch + 4.0f;
        return strip;
    }
    float th = 58.0f * s, pitch = th + 4.0f;
    // Caps the tab height at 47 pixels, which is reached from a scale of about 0.81. The band used
    // outside a game stays below that, so the cap acts only in a game.
    if (th >= 47.0f) {
        th = 47.0f;
        pitch = 51.0f;
    }
    for (int i = 0; i < kTabCount; ++i) {
        strip.tabs[i] = Rectangle{side.x + 1.0f, side.y + 4.0f + (float)i * pitch, side.width - 2.0f, th};
    }
    strip.height = 6.0f * pitch + 4.0f;
    return strip;
}

ReplayChoice SettingsReplayOptions(int stored) {
    ReplayChoice choice;
    choice.counts.assign(std::begin(kReplayCounts), std::end(kReplayCounts));
    // Nothing below 2 needs an extra entry, so the fixed list is returned with its default
    // selection.
    if (stored < 2) return choice;
    if (stored >= 50) {
        choice.selected = (int)choice.counts.size() - 1;
        return choice;
    }
    const auto at = std::lower_bound(choice.counts.begin(), choice.counts.end(), stored);
    // Keeps an unlisted count selectable: 7 is inserted before 10, giving 1, 3, 5, 7, 10, 20, 50
    // with index 3 selected. Inserting can invalidate the iterator, so the position is searched
    // again afterwards.
    if (at == choice.counts.end() || *at != stored) choice.counts.insert(at, stored);
    choice.selected = (int)(std::find(choice.counts.begin(), choice.counts.end(), stored) - choice.counts.begin());
    return choice;
}

int SettingsRenderScaleIndex(int percent) {
    const int snapped = ac::internal::SnapRenderScalePercent(percent);
    // The table must contain each value the snap can return, since callers index the sentences
    // with the result without a test.
    return (int)(std::find(kRenderScales.begin(), kRenderScales.end(), snapped) - kRenderScales.begin());
}

ResolutionChoice SettingsResolutionOptions(int width, int height) {
    ResolutionChoice choice;
    choice.selected = -1;
    for (int i = 0; i < (int)std::size(kWindowSizes); ++i) {
        choice.labels.emplace_back(kWindowSizes[i].label);
        if (kWindowSizes[i].width == width && kWindowSizes[i].height == height) choice.selected = i;
    }
    // A size outside the table, such as 1366 x 768, gets its own label at the end, so the row
    // still shows the real size. That item is for display and has no table entry behind it.
    if (choice.selected < 0) {
        choice.labels.push_back(std::to_string(width) + " x " + std::to_string(height));
        choice.selected = (int)choice.labels.size() - 1;
    }
    return choice;
}

std::vector<std::string> SettingsFpsLabels(const std::vector<int>& limits) {
    std::vector<std::string> labels;
    labels.reserve(limits.size());
    for (const int limit : limits) {
        // Negative values stand for the screen's own rate and 0 for no limit; both are shown as
        // words.
        if (limit < 0) {
            labels.emplace_back(TrSettings("Écran"));
        } else if (limit == 0) {
            labels.emplace_back(TrSettings("Illimitée"));
        } else {
            labels.push_back(std::to_string(limit) + " FPS");
        }
    }
    return labels;
}

GraphicsApiRowState SettingsGraphicsApiRow(const ac::MenuViewState& view) {
    static const char* const names[3] = {"OpenGL", "Direct3D 11", "Vulkan"};
    const bool offered[3] = {view.openGlSelectable, view.direct3D11Selectable, view.vulkanSelectable};
    GraphicsApiRowState row;
    for (int id = 0; id < 3; ++id) {
        // The chosen and the running API are listed even when they are not selectable, so the row
        // can name the state the game is in.
        if (offered[id] || id == view.graphicsApi || id == view.activeGraphicsApi) row.apis.push_back(id);
    }
    const auto chosenAt = std::find(row.apis.begin(), row.apis.end(), view.graphicsApi);
    row.selected = chosenAt == row.apis.end() ? 0 : (int)(chosenAt - row.apis.begin());

    // Clamped for the names only; an unknown id still selects the first option above.
    const int c = std::clamp(view.graphicsApi, 0, 2);
    const int r = std::clamp(view.activeGraphicsApi, 0, 2);
    // The order of the cases decides the sentence. A match wins over everything; a pending change
    // to an API that is not offered comes before the restart, so no apply button appears for it;
    // the last case is a change that waits for the next start. With Vulkan chosen, OpenGL running
    // and a restart allowed, the row offers to go from OpenGL to Vulkan.
    if (r == c) {
        row.running = true;
        row.sentence = std::string(TrSettings("Rendu actuel : ")) + names[r] + ".";
    } else if (view.apiChangePending && !offered[c]) {
        row.unavailable = true;
        row.sentence = std::string(names[c]) + TrSettings(" n’est pas disponible sur cet ordinateur : le jeu utilise ") +
                       names[r] + ".";
    } else if (view.graphicsRestartAllowed) {
        row.applies = true;
        row.sentence = std::string(TrSettings("Appliquer redémarre le jeu pour passer de ")) + names[r] + TrSettings(" à ") + names[c] +
                       ".";
    } else {
        row.sentence = std::string(names[c]) + TrSettings(" sera utilisé au prochain démarrage du jeu.");
    }
    return row;
}

// Passing null restores raylib's clock.
void SetSettingsFormClock(double (*clock)()) { formClock = clock != nullptr ? clock : GetTime; }

}  // namespace detail

void DrawNativeSettings(ac::MenuViewState& view, ac::SettingsActions& actions, const PageLayout& layout, bool in_game) {
    const float s = detail::SettingsFormScale(layout.scale, in_game);
    // While a resolution waits for its confirmation or a tab for its reset, the confirmation
    // replaces the whole form, so no tab or row is registered or can be changed behind it.
    if (view.resolutionConfirmSeconds > 0 || view.tabAwaitingReset >= 0) {
        detail::DrawSettingsConfirmation(view, actions, s);
        return;
    }
    const int T = std::clamp(view.settingsTab, 0, kTabCount - 1);
    const Rectangle content = layout.content;
    const float cx = content.x, cy = content.y, cw = content.width, ch = content.height;
    const bool compact = layout.stacked;

    const detail::SettingsTabStrip strip = detail::SettingsTabGeometry(layout, s);
    detail::DrawSettingsCard(Rectangle{layout.sidebar.x, layout.sidebar.y, layout.sidebar.width, strip.height}, s);
    Tabs(strip, T, s, actions);

    const float windowWidth = (float)GetScreenWidth();
    const float G = std::clamp(0.019f * windowWidth, 12.0f, 30.0f);
    // Beside the help column, the card takes about 69 % of the width left after the gap: a content
    // of 1000 with a gap of 24 gives 672.
    const float W = compact ? cw : 0.6885245f * (cw - G);
    // Two rows of tabs reach further down, so the card's top is pushed to at least 103 scaled
    // pixels below the strip's top.
    const float Y0 = compact && strip.columns == 3 ? std::max(cy, layout.sidebar.y + 103.0f * s) : cy;
    // On the Controls tab a binding notice takes precedence over the general one.
    const std::string& status = T == kControlsTab && !view.bindingNotice.empty() ? view.bindingNotice : view.settingsNotice;
    // Height kept free for the footer: two lines when there is a status or the return link is
    // shown, otherwise one. The status box at the end of the function depends on this choice.
    const float R = in_game || !status.empty() ? 105.0f * s : 70.0f * s;
    const float H = std::max(cy + ch - Y0 - R, 1.0f);
    detail::DrawSettingsCard(Rectangle{cx, Y0, W, std::max(cy + ch - Y0, 1.0f)}, s);

    // The title fades in after a tab change or a move to another focus scope.
    const int page = MenuInteractionState().menuId;
    const double now = formClock();
    // Updated even with reduced motion, so turning the animations back on does not replay an old
    // change.
    if (T != titleFade.previousTab || page != titleFade.previousPage) {
        titleFade = TitleFade{T, page, now};
    }
    float alpha = 255.0f, drop = 0.0f;
    if (!view.reduceMenuMotion) {
        const double t = (now - titleFade.entered) / 0.16;
        // A clock that has gone backwards holds the fade at its first frame.
        if (t < 0.0) {
            alpha = 200.0f;
            drop = 1.0f;
        } else if (t <= 1.0) {
            // Eases out over 0.16 seconds: halfway, drop is 0.25, so the title sits one pixel low
            // with an alpha of 241. At the end it is in place and opaque.
            drop = (float)((1.0 - t) * (1.0 - t));
            alpha = std::trunc(255.0f - 55.0f * drop);
        }
    }
    const float G2 = std::clamp(0.02f * windowWidth, 16.0f, 29.0f);
    const float E = std::clamp(0.03f * windowWidth, 30.0f, 44.0f);
    Color titleColor = menu_style::White;
    titleColor.a = (unsigned char)alpha;
    DrawMenuText(TrSettings(kSectionNames[T]), Vector2{cx + G2, Y0 + G2 - 0.125f * E + 4.0f * drop}, 1.276f * E, titleColor,
                 true, false, -0.02f);

    // Stacked, the tab's description sits between the title and the rows: it
    // starts under the title's line and the rows under it, however the title
    // and the scale grow apart.
    // Its lowest, while it fades in 4 pixels down.
    const float titleBottom = G2 + 1.151f * E + 4.0f;
    // In a window 1280 wide at a scale of 0.76, the title ends near 73.8, so the help starts at
    // about 75.3 and ends at about 121.7, both past the scaled minimums of 41.8 and 88.2.
    const float helpTop = std::max(55.0f * s, titleBottom + 2.0f * s);
    const float stackedHelpBottom = std::max(116.0f * s, helpTop + 61.0f * s);
    // The help is left out when it would leave 98 scaled pixels or less under it; the rows then
    // start right below the title.
    const bool stackedHelp = compact && H > stackedHelpBottom + 98.0f * s;
    const float D = stackedHelp ? stackedHelpBottom : G2 + E + 14.0f;
    const Rectangle viewport{cx + 5.0f * s, Y0 + D, W - 10.0f * s, std::max(H - D - 6.0f * s, 1.0f)};
    // Opens the scroll that EndMenuScroll closes below; the rows have to be drawn between the two
    // calls.
    const Rectangle inner = BeginMenuScroll(viewport, view.settingsScroll);
    Form form;
    form.view = &view;
    form.actions = &actions;
    form.x = inner.x;
    form.y = inner.y;
    form.width = inner.width;
    form.height = inner.height;
    form.scale = s;
    form.cursor = inner.y - view.settingsScroll;

    // The rows run before the help is looked up, because they are what fills the list. T is
    // already clamped, so the default case repeats the last tab.
    switch (T) {
        case kGeneralTab:
            General(form);
            if (view.account.hasAccountService) AccountSection(form);
            Replays(form);
            break;
        case kVideoTab: Video(form); break;
        case kAudioTab: Audio(form); break;
        case kControlsTab: Controls(form); break;
        case kNetworkTab: Network(form); break;
        case kInterfaceTab:
        default: Interface(form); break;
    }

    // The help under the pointer, or under the focused control while the
    // focus shows; never for a point outside the viewport.
    const MenuInteraction& focus = MenuInteractionState();
    const HelpEntry* help = nullptr;
    bool probe = true;
    Vector2 point{view.pointer.x, view.pointer.y};
    if (focus.focusShown) {
        // A focus without a rectangle shows the tab's general help and does not fall back on the
        // pointer.
        probe = focus.focusRect.width > 0.0f;
        point = Vector2{focus.focusRect.x + 0.5f * focus.focusRect.width, focus.focusRect.y + 0.5f * focus.focusRect.height};
    }
    // Rows scrolled out of view keep their rectangles in the list, so without this test a pointer
    // over the title or footer could match one of them.
    if (probe && CheckCollisionPointRec(point, viewport)) {
        for (size_t i = 0; i < form.helpCount; ++i) {
            if (CheckCollisionPointRec(point, form.help[i].rect)) {
                help = &form.help[i];
                break;
            }
        }
    }
    // Adding the scroll back makes the height independent of it: rows 900 high, scrolled by 100 in
    // a viewport at 200, run from 100 to 1000, and 1000 + 100 - 200 is 900 again. A margin of 20
    // follows.
    EndMenuScroll(viewport, view.settingsScroll, (form.cursor + view.settingsScroll) - viewport.y + 20.0f * s);

    const char* helpText = help != nullptr ? help->text : TrSettings(kDescriptions[T]);
    if (compact) {
        if (stackedHelp) {
            MenuParagraph(helpText, Rectangle{cx + 22.0f * s, Y0 + helpTop, W - 44.0f * s, 53.0f * s}, 20.0f * s,
                          menu_style::Text);
        }
    } else {
        const float X1 = cx + W + G, W1 = cw - W - G;
        const float tw1 = W1 - 40.0f * s;
        const char* helpTitle = help != nullptr ? help->title : TrSettings(kHelpTitles[T]);
        const float ph = MenuParagraphHeight(helpText, tw1, 24.0f * s);
        // The height follows the wrapped text, with 69 above it for the title and 20 below, and
        // never less than 167. The readout is placed under this card and moves with it.
        const float hc = std::max(69.0f * s + ph + 20.0f * s, 167.0f * s);
        detail::DrawSettingsCard(Rectangle{X1, Y0, W1, hc}, s);
        DrawMenuTextFitted(helpTitle, Rectangle{X1 + 20.0f * s, Y0 + 15.0f * s, tw1, 39.0f * s}, 31.0f * s,
                           hub_style::Label, true);
        MenuParagraph(helpText, Rectangle{X1 + 20.0f * s, Y0 + 69.0f * s, tw1, ph + s}, 24.0f * s, menu_style::Text);
        const Rectangle readout{X1, Y0 + hc + 15.0f * s, W1, (T == kAudioTab ? 224.0f : 171.0f) * s};
        detail::DrawSettingsCard(readout, s);
        detail::DrawSettingsReadout(view, T, readout, s);
    }

    const float L = cx + 22.0f * s;
    const float Lw = (W - 44.0f * s - 12.0f * s) * 0.5f;
    // Measured from the bottom of the content, not from the cursor, so the footer stays put while
    // the rows scroll.
    const float Ys = cy + ch - 64.0f * s;
    if (in_game && PageTextLink(Rectangle{L, Ys, Lw, 55.0f * s}, TrSettings("Retour"), MenuIcon::ArrowLeft, s, false, true,
                                false)) {
        actions.requestReturn = true;
    }
    // Keeps the right half whether or not the return link is shown; outside a game the left half
    // is free for the status.
    if (PageTextLink(Rectangle{L + Lw + 12.0f * s, Ys, Lw, 55.0f * s}, TrSettings("Réinitialiser"), MenuIcon::None, s, false,
                     true, true)) {
        actions.sectionResetRequest = T;
    }
    const bool hasStatus = !status.empty();
    // A footer of one line puts the status in the free left half; one of two lines puts it across
    // the card, above the links.
    const Rectangle statusBox = R == 70.0f * s ? Rectangle{L, Ys, Lw, 55.0f * s}
                                               : Rectangle{L, cy + ch - 99.0f * s, W - 44.0f * s, 30.0f * s};
    DrawMenuTextFitted(hasStatus ? status.c_str() : TrSettings("Enregistrement automatique"), statusBox,
                       (hasStatus ? 24.0f : 21.0f) * s, hasStatus ? menu_style::White : menu_style::Text, false);
}

}  // namespace infra::ui
