/*
 * Lays out a form from top to bottom at fixed offsets times the scale and writes changes straight
 * into the view's gamepad settings. The toggle and the sliders edit their field directly, while a
 * new button choice goes through ChoosePadButton, which swaps buttons between actions. The rows
 * read those same settings, so an edit made higher up can already show in a row drawn later in the
 * frame.
 */
#include "infra/ui/setup/gamepad_settings.h"

#include <string>
#include <vector>

#include "application/client/settings/gamepad_input.h"
#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/ui/toolkit/menu_rows.h"
#include "infra/ui/toolkit/menu_style.h"

namespace infra::ui {
namespace {

namespace ac = application::client;

// Button codes 0 to 16 are offered for each action; 0 leaves the action without a button.
constexpr int kPadButtonChoices = 17;

// A null translation becomes an empty string, so the drawing calls below get a valid pointer.
const char* TrGamepad(const char* text) {
    const char* shown = ac::i18n::Translate(text);
    return shown != nullptr ? shown : "";
}

}  // namespace

namespace detail {

void ChoosePadButton(std::array<int32_t, ac::kGamepadBindingCount>& bindings, int action, int32_t button) {
    if (action < 0 || action >= ac::kGamepadBindingCount) return;
    const int32_t old = bindings[(size_t)action];
    // With action 0 on button 1 and action 1 on button 2, choosing 2 for action 0 moves 1 to
    // action 1. If action 0 held nothing, action 1 ends up with 0. Clearing skips the swap, as
    // several actions may hold 0 at once.
    if (button > 0) {
        for (int32_t& other : bindings) {
            if (&other != &bindings[(size_t)action] && other == button) other = old;
        }
    }
    bindings[(size_t)action] = button > 0 ? button : 0;
}

}  // namespace detail

float DrawGamepadSettings(ac::MenuViewState& view, Rectangle content, float top, float s) {
    const float x0 = content.x + 22.0f * s;
    const float cw = content.width - 44.0f * s;
    auto row = [&](float dy) { return Rectangle{x0, top + dy * s, cw, 51.0f * s}; };

    DrawMenuTextFitted(TrGamepad("MANETTE"), Rectangle{x0, top + 4.0f * s, cw, 37.0f * s}, 21.0f * s, menu_style::Accent,
                       true);
    // The pad's own name is shown as the system reports it.
    const char* status = view.gamepadConnected ? view.gamepadName.c_str() : TrGamepad("Aucune manette connectée");
    DrawMenuTextFitted(status, row(54.0f), 25.0f * s, menu_style::Cyan, false);

    ac::GamepadSettings& pad = view.gamepad;
    if (MenuToggleRow(row(114.0f), TrGamepad("Activer la manette"), pad.enabled, s)) pad.enabled = !pad.enabled;
    struct Slider {
        float dy;
        const char* label;
        float* value;
        float max;
    };
    const Slider sliders[] = {
        {174.0f, "Zone morte : mouvement", &pad.move_deadzone, 0.5f},
        {234.0f, "Zone morte : visée", &pad.aim_deadzone, 0.5f},
        {294.0f, "Seuil des gâchettes", &pad.trigger_threshold, 0.95f},
    };
    for (const Slider& slider : sliders) {
        MenuSliderRow(row(slider.dy), TrGamepad(slider.label), *slider.value, 0.05f, slider.max, s, "%.0f %%", 100.0f,
                      MenuRowStyle::Open);
    }
    MenuParagraph(TrGamepad("Stick gauche : mouvement. Stick droit : visée. Dans les menus : croix directionnelle, A / Croix "
                     "pour valider, B / Cercle pour revenir."),
                  Rectangle{x0, top + 354.0f * s, cw, 100.0f * s}, 24.0f * s, menu_style::Text);

    std::vector<std::string> buttons;
    buttons.reserve(kPadButtonChoices);
    // The position in the list equals the button code, so a stored binding serves as the choice's
    // index and the returned index can be stored without a lookup.
    for (int b = 0; b < kPadButtonChoices; ++b) buttons.emplace_back(ac::PadButtonLabel((ac::PadButton)b));
    for (int n = 0; n < ac::kGamepadBindingCount; ++n) {
        const int32_t old = pad.bindings[(size_t)n];
        const int chosen = MenuChoiceRow(row(464.0f + 60.0f * (float)n), ac::PadActionLabel(n), buttons, old, s, true,
                                         MenuRowStyle::Open);
        // The old value is compared first so that the swap runs only on a real change. Rows
        // further down read the swapped binding in this frame, rows above in the next one.
        if (chosen != old) detail::ChoosePadButton(pad.bindings, n, chosen);
    }
    // The choices start at 464 with a pitch of 60, so nine of them fit before this paragraph at
    // 1004. More bindings would need this offset and the returned height moved down.
    MenuParagraph(TrGamepad("Roue d'émotes maintenue : stick droit pour choisir, haut / bas pour changer de page. Relâche pour "
                     "envoyer."),
                  Rectangle{x0, top + 1004.0f * s, cw, 90.0f * s}, 24.0f * s, menu_style::Text);
    return top + 1104.0f * s;
}

}  // namespace infra::ui
