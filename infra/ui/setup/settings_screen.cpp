/*
 * Draws the standalone settings page and supplies two pieces that sit around the form: the
 * read-out card and the confirmation dialog. The read-out works in two steps, the first turning
 * the view into translated text and levels without drawing, the second laying those lines out. The
 * dialog reads the view to choose between a window size trial and a tab reset, then draws its
 * buttons and takes their clicks in the same call. Answers leave through the settings actions;
 * nothing here writes to the view itself. Sizes are multiplied by the scale s, with a few pixel
 * minimums.
 */
#include "infra/ui/setup/settings_screen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/setup/settings_form.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_rows.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/page_shell.h"

namespace infra::ui {
namespace {

namespace ac = application::client;

// Turns a null translation into an empty string, because callers build std::string from the result
// and doing that from a null pointer is undefined.
const char* TrSettingsScreen(const char* text) {
    const char* shown = ac::i18n::Translate(text);
    return shown != nullptr ? shown : "";
}

const char* OnOff(bool on) { return TrSettingsScreen(on ? "Activé" : "Désactivé"); }

// "W × H" with the multiplication sign.
std::string SizeText(int width, int height) { return std::to_string(width) + " \u00d7 " + std::to_string(height); }

// Records the same rectangle and colour it draws, so the recorder's list agrees with the screen.
// Bars drawn directly with raylib would be absent from that list.
void Bar(Rectangle rect, Color color) {
    detail::RecordUiDraw(UiDrawKind::Box, {}, rect, color);
    DrawRectangleRec(rect, color);
}

}  // namespace

namespace detail {

// The border scales with s but never gets thinner than one pixel, so the outline survives in small
// windows.
void DrawSettingsCard(Rectangle rect, float s) {
    Modifier card;
    card.fill = Color{36, 50, 58, 255};
    card.fillEnd = Color{26, 37, 44, 255};
    card.gradientAngle = 135.0f;
    card.borderTop = card.borderRight = card.borderBottom = card.borderLeft = hub_style::Outline;
    const float border = std::max(s, 1.0f);
    card.borderWidths = {border, border, border, border};
    card.radii = {7.0f, 7.0f, 7.0f, 7.0f};
    DrawSdfBox(rect, card, true);
}

Readout SettingsReadout(const ac::MenuViewState& view, int tab) {
    static const char* const apis[3] = {"OpenGL", "Direct3D 11", "Vulkan"};
    Readout r;
    auto line = [&](const char* label, std::string value) { r.lines.push_back({TrSettingsScreen(label), std::move(value), -1.0f}); };
    // Shows the level after the master volume, not the raw slider: master 0.8 and a slider at 0.5
    // give 0.4, shown as "40 %" with a bar filled to 0.4. The clamp keeps both the text and the
    // bar within the track.
    auto mix = [&](const char* label, float volume) {
        const float e = std::clamp(view.volumes.master * volume, 0.0f, 1.0f);
        r.lines.push_back({TrSettingsScreen(label), std::to_string((long)std::lround(100.0f * e)) + " %", e});
    };
    // Out-of-range tabs fall to the nearest end, so default stands for tab 5 and anything above
    // it.
    switch (std::clamp(tab, 0, 5)) {
        case 0:
            r.title = TrSettingsScreen("SUR CE PC");
            line("Replays conservés", std::to_string(std::clamp(view.replayKeep, 1, 50)));
            line("Synchro du compte",
                 !view.account.hasAccountService ? TrSettingsScreen("Indisponible") : OnOff(view.accountSyncEnabled));
            break;
        case 1:
            r.title = TrSettingsScreen("SORTIE VIDÉO");
            line("Image affichée", SizeText(view.screenWidth, view.screenHeight));
            // The clamp keeps the index inside the three names, whatever number the view holds.
            line("Moteur actif", apis[std::clamp(view.activeGraphicsApi, 0, 2)]);
            break;
        case 2:
            r.title = TrSettingsScreen("MIX APRÈS VOLUME PRINCIPAL");
            mix("Tes tirs", view.volumes.shoot);
            mix("Tirs adverses", view.volumes.enemy_shoot);
            mix("Interface", view.volumes.ui);
            break;
        case 3:
            r.title = TrSettingsScreen("PÉRIPHÉRIQUES");
            line("Navigation", TrSettingsScreen(view.input.gamepadNavigated ? "Manette" : "Clavier / souris"));
            line("Manette", TrSettingsScreen(view.gamepadConnected ? "Connectée" : "Déconnectée"));
            break;
        case 4:
            r.title = TrSettingsScreen("CONNEXION");
            // The address as typed, never translated.
            line("Adresse", view.serverAddress.empty() ? std::string(TrSettingsScreen("Non renseignée")) : view.serverAddress);
            line("Compensation", TrSettingsScreen("Activée"));
            break;
        default:
            r.title = TrSettingsScreen("AFFICHAGE EN JEU");
            line("Compteur FPS", OnOff(view.showFps));
            line("Diagnostic", OnOff(view.showDebugUi));
            break;
    }
    return r;
}

void DrawSettingsReadout(const ac::MenuViewState& view, int tab, Rectangle card, float s) {
    const Readout r = SettingsReadout(view, tab);
    const float m = 20.0f * s, lw = card.width - 2.0f * m;
    DrawMenuTextFitted(r.title.c_str(), Rectangle{card.x + m, card.y + 8.0f * s, lw, 35.0f * s}, 20.0f * s,
                       menu_style::Text, true);
    float cursor = card.y + 53.0f * s;
    for (const ReadoutLine& line : r.lines) {
        // Label and value share the line by what each needs rather than by
        // halves: in a small window the halves shrank the longer translations
        // ("Gegnerische Schüsse", "Teclado / ratón") well below their French
        // beside a short neighbour. Each keeps at least its half's room.
        const float gap = 12.0f * s;
        const float labelNeed = MeasureMenuText(line.label.c_str(), 26.0f * s, false, 0.025f).x;
        const float measured = MeasureMenuText(line.value.c_str(), 27.0f * s, true, 0.025f).x;
        // The value may exceed 47 % of the line only by taking room the label doesn't need. With
        // lw 400 and gap 12, a label needing 100 leaves 288, so a value of 260 keeps its full
        // width and the label gets 128. When both need 250, the value is held to 188 and the label
        // gets 200.
        const float vw = std::min(measured, std::max(0.47f * lw, lw - labelNeed - gap));
        const float labelWidth = vw > 0.47f * lw ? lw - vw - gap : std::max(lw * 0.5f, lw - vw - gap);
        DrawMenuTextFitted(line.label.c_str(), Rectangle{card.x + m, cursor, labelWidth, 35.0f * s}, 26.0f * s,
                           menu_style::Text, false);
        DrawMenuTextFitted(line.value.c_str(), Rectangle{card.x + card.width - m - vw, cursor, vw, 35.0f * s},
                           27.0f * s, menu_style::White, true);
        // A level of -1 marks a plain text line without a bar. Level 0 still draws the empty
        // track, so a muted channel stays visible as one.
        if (line.level >= 0.0f) {
            const Rectangle track{card.x + m, cursor + 42.0f * s, lw, std::max(3.0f * s, 1.0f)};
            Bar(track, menu_style::Frame);
            if (line.level > 0.0f) Bar(Rectangle{track.x, track.y, lw * line.level, track.height}, menu_style::Accent);
        }
        // The step is the same with or without a bar; the track ends well inside it, at about 45
        // of the 54 units.
        cursor += 54.0f * s;
    }
}

// Centres the dialog and keeps at least 12 pixels free on each side. At scale 1 a 1280 x 720
// window gives 660 x 260 at (310, 230); a 600-pixel width cuts it to 576.
Rectangle SettingsDialogRect(float W, float H, float s) {
    const float dw = std::min(660.0f * s, W - 24.0f), dh = std::min(260.0f * s, H - 24.0f);
    return Rectangle{(W - dw) * 0.5f, (H - dh) * 0.5f, dw, dh};
}

// A running trial takes precedence over a waiting reset, so the two never show together. The veil
// must come first, since the dialog is painted over it.
void DrawSettingsConfirmation(const ac::MenuViewState& view, ac::SettingsActions& actions, float s) {
    static const char* const titles[6] = {"GÉNÉRAL", "VIDÉO", "AUDIO", "CONTRÔLES", "RÉSEAU", "INTERFACE"};
    const float W = (float)GetScreenWidth(), H = (float)GetScreenHeight();
    const Color veil{8, 10, 18, 190};
    DrawAngledPanel(Rectangle{0, 0, W, H}, 0.0f, veil, veil, BLANK, 0.0f, 0);
    const Rectangle dialog = SettingsDialogRect(W, H, s);
    DrawAngledPanel(dialog, 8.0f * s, menu_style::Raised, menu_style::Surface, BLANK, 0.0f, 0);

    const bool trial = view.resolutionConfirmSeconds > 0;
    // Clamped even during a trial, when no tab may be waiting, so that it can index the titles and
    // be sent back as the reset tab.
    const int tab = std::clamp(view.tabAwaitingReset, 0, 5);
    const float x0 = dialog.x + 22.0f * s, cw = dialog.width - 44.0f * s, y0 = dialog.y;
    DrawMenuTextFitted(TrSettingsScreen(trial ? "CONSERVER CETTE RÉSOLUTION ?" : "RÉINITIALISER CETTE RUBRIQUE ?"),
                       Rectangle{x0, y0 + 18.0f * s, cw, 48.0f * s}, 34.0f * s, menu_style::White, true);
    const std::string subtitle = trial ? SizeText(view.screenWidth, view.screenHeight) : std::string(TrSettingsScreen(titles[tab]));
    DrawMenuTextFitted(subtitle.c_str(), Rectangle{x0, y0 + 76.0f * s, cw, 35.0f * s}, 28.0f * s, menu_style::Accent,
                       true);
    std::string body;
    if (trial) {
        body = std::string(TrSettingsScreen("Retour automatique dans ")) + std::to_string(view.resolutionConfirmSeconds) + " s.";
    } else if (view.tabAwaitingReset == 3) {
        body = TrSettingsScreen("Tes raccourcis clavier, tes commandes de manette et ta visée retrouveront leurs valeurs par défaut.");
    } else {
        body = TrSettingsScreen("Les réglages de cette rubrique retrouveront leurs valeurs par défaut.");
    }
    MenuParagraph(body.c_str(), Rectangle{x0, y0 + 118.0f * s, cw, 65.0f * s}, 23.0f * s, menu_style::Text);

    // Buttons hang from the bottom edge, 22 units above it, while the texts are placed from the
    // top; a dialog shortened by the window therefore brings them closer together.
    const float bw = (cw - 14.0f * s) * 0.5f, by = y0 + dialog.height - 70.0f * s;
    const bool left = MenuButton(Rectangle{x0, by, bw, 48.0f * s}, TrSettingsScreen(trial ? "Revenir" : "Annuler"), s, false, false,
                                 true, MenuIcon::ArrowLeft);
    const bool right = MenuButton(Rectangle{x0 + bw + 14.0f * s, by, bw, 48.0f * s},
                                  TrSettingsScreen(trial ? "Conserver" : "Réinitialiser"), s, true, false, true, MenuIcon::None);
    const bool back = view.input.back;
    if (trial) {
        // Written on every trial frame: 2 reverts, 1 keeps, 0 means no answer yet. Reverting wins
        // if both arrive in one frame.
        actions.previewAnswer = left || back ? 2 : right ? 1 : 0;
    } else if (left || back) {
        // Cancelling a reset is reported as a return request, and it wins over a confirmation in
        // the same frame. Without input, neither field is touched.
        actions.requestReturn = true;
    } else if (right) {
        actions.confirmedSectionReset = tab;
    }
}

}  // namespace detail

void DrawSettingsScreen(ac::MenuViewState& view, ac::SettingsActions& actions) {
    // The shell reports navigation into this local object, not to the caller. Only a page request
    // or a quit is carried over, both as the same return request; other wishes end with the
    // function. The form has to be drawn between the shell's begin and end calls, using the layout
    // the first returns.
    ac::MenuActions page;
    const PageLayout layout = BeginPageShell(view, TrSettingsScreen("Paramètres"), 4, page, true, 0, false);
    DrawNativeSettings(view, actions, layout, false);
    // Leaving the standalone page always closes the settings.
    if (page.requestedPage >= 0 || page.quit) actions.requestReturn = true;
    EndPageShell(nullptr);
}

}  // namespace infra::ui
