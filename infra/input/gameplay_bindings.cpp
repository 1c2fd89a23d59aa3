/*
 * Turns key and mouse codes into gameplay input and into names for the player. One process-wide
 * table gives each binding a code: 0 is unbound, codes below kMouseBindingBase go to raylib as
 * keys, and the rest are that base plus a button number. Both polls read the table afresh through
 * Held, so a changed binding counts from the next poll. Mouse codes also pass the guard shared
 * with the mouse capture, and testing such a code can itself lower that guard.
 */
#include "infra/input/gameplay_bindings.h"

#include <algorithm>
#include <cstdio>

#include "application/client/i18n/translate.h"
#include "application/client/settings/gamepad_input.h"
#include "infra/input/input_state.h"
#include "raylib_core/raylib.h"

namespace infra {
namespace {

using application::client::GameplayBinding;
using application::client::GameplayInput;
using application::client::GameplayKeyBindings;
using application::client::kGameplayBindingCount;
using application::client::kMouseBindingBase;

// Inclusive: raylib numbers its mouse buttons 0 to 6, and the loops here run up to this value.
constexpr int kLastMouseButton = 6;
// Fixed, not part of the rebindable table; a binding set to P would act together with it.
constexpr int kPortalModeKey = KEY_P;

GameplayKeyBindings& LiveBindings() {
    static GameplayKeyBindings bindings = DefaultGameplayKeyBindings();
    return bindings;
}

bool AnyMouseButtonDown() {
    for (int b = 0; b <= kLastMouseButton; ++b) {
        if (IsMouseButtonDown(b)) return true;
    }
    return false;
}

// A mouse binding stays silent until every button has been seen up after a
// capture; the first test that sees them all up lowers the guard for good.
bool MouseGuardHolds() {
    input_internal::MouseGuardState& guard = input_internal::MouseGuard();
    if (!guard.mouseButtonsHeldSinceCapture) return false;
    if (AnyMouseButtonDown()) return true;
    guard.mouseButtonsHeldSinceCapture = false;
    return false;
}

// Level test: true for as long as the key or button stays down. With the base at 1000, code 1001
// asks raylib for button 1.
bool IsCodeHeld(int code) {
    if (code == 0) return false;
    if (code < kMouseBindingBase) return IsKeyDown(code);
    if (MouseGuardHolds()) return false;
    return IsMouseButtonDown(code - kMouseBindingBase);
}

// Edge test: true only in the frame the key or button goes down. The guard applies here too, so
// this call may also be the one that lowers it.
bool IsCodePressed(int code) {
    if (code == 0) return false;
    if (code < kMouseBindingBase) return IsKeyPressed(code);
    if (MouseGuardHolds()) return false;
    return IsMouseButtonPressed(code - kMouseBindingBase);
}

bool Held(GameplayBinding binding) { return IsCodeHeld(LiveBindings().codes[static_cast<int>(binding)]); }

// The names double as lookup keys for Translate, so changing one here also changes the key looked
// up. nullptr is no error: it sends DescribeInputBinding on to its numbered forms.
const char* NamedKey(int code) {
    switch (code) {
        case 0: return "Non attribué";
        case 32: return "Espace";
        case 256: return "Échap";
        case 257: return "Entrée";
        case 258: return "Tab";
        case 259: return "Retour arrière";
        case 260: return "Inser";
        case 261: return "Suppr";
        case 262: return "Flèche droite";
        case 263: return "Flèche gauche";
        case 264: return "Flèche bas";
        case 265: return "Flèche haut";
        case 266: return "Page précédente";
        case 267: return "Page suivante";
        case 268: return "Début";
        case 269: return "Fin";
        case 280: return "Verr. maj";
        case 281: return "Arrêt défil";
        case 282: return "Verr. num";
        case 283: return "Impr. écran";
        case 284: return "Pause";
        case 330: return "Num .";
        case 331: return "Num /";
        case 332: return "Num *";
        case 333: return "Num -";
        case 334: return "Num +";
        case 335: return "Entrée pavé num.";
        case 336: return "Num =";
        case 340: return "Maj gauche";
        case 341: return "Ctrl gauche";
        case 342: return "Alt gauche";
        case 343: return "Super gauche";
        case 344: return "Maj droite";
        case 345: return "Ctrl droit";
        case 346: return "Alt droit";
        case 347: return "Super droit";
        case 1000: return "Clic gauche";
        case 1001: return "Clic droit";
        case 1002: return "Clic molette";
        default: return nullptr;
    }
}

// For these keys raylib's code equals the ASCII character, so the caller can cast it straight to a
// label: 65 gives "A". Space (32) is left out because it would print as a blank; NamedKey has a
// word for it.
bool IsPlainCharacterKey(int code) {
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return true;
    switch (code) {
        case 39: case 44: case 45: case 46: case 47: case 59: case 61: case 91: case 92: case 93: case 96:
            return true;
        default:
            return false;
    }
}

}  // namespace

GameplayKeyBindings DefaultGameplayKeyBindings() {
    GameplayKeyBindings bindings;
    // Position is meaning: each entry belongs to the GameplayBinding with that index, so the order
    // must follow the enum. 1000 and 1001 are the left and right mouse buttons.
    bindings.codes = {KEY_Q, KEY_D, KEY_SPACE, KEY_TAB, KEY_ESCAPE, KEY_F3, 1000, 1001, KEY_LEFT_SHIFT, KEY_LEFT, KEY_RIGHT};
    return bindings;
}

// Writing through this reference takes effect at once but skips the F12 step, which only
// SetGameplayKeyBindings performs.
GameplayKeyBindings& GetGameplayKeyBindings() { return LiveBindings(); }

void SetGameplayKeyBindings(const GameplayKeyBindings& bindings) {
    LiveBindings() = bindings;
    // A game action bound to F12 keeps it: the library's screenshot and recording key stands aside while it does.
    const bool f12Bound = std::find(bindings.codes.begin(), bindings.codes.end(), KEY_F12) != bindings.codes.end();
    ZelmoranEnableCaptureKeys(f12Bound ? 0 : 1);
}

bool IsGameplayBindingPressed(GameplayBinding binding) {
    const int slot = static_cast<int>(binding);
    if (slot < 0 || slot >= kGameplayBindingCount) return false;
    return IsCodePressed(LiveBindings().codes[slot]);
}

GameplayInput PollGameplayInput() {
    GameplayInput input;
    input_internal::MouseGuardState& guard = input_internal::MouseGuard();
    if (!guard.mouseCaptured || !IsWindowFocused()) return input;
    // The flag is looked at only past the capture and focus test, so a discard requested while the
    // window is unfocused waits for the first poll that really samples.
    if (!guard.discardNextRelativeDelta) {
        const Vector2 delta = GetMouseDelta();
        input.mouseDeltaX = delta.x;
        input.mouseDeltaY = delta.y;
    }
    guard.discardNextRelativeDelta = false;
    // This order decides which binding is the first to lower the mouse guard.
    input.moveLeft = Held(GameplayBinding::MoveLeft);
    input.moveRight = Held(GameplayBinding::MoveRight);
    input.jump = Held(GameplayBinding::Jump);
    input.hook = Held(GameplayBinding::Hook);
    input.fire = Held(GameplayBinding::Fire);
    // A press edge, unlike the held states around it, so keeping the key down toggles once.
    input.portalModeToggle = IsKeyPressed(kPortalModeKey);
    input.scoreboard = Held(GameplayBinding::Scoreboard);
    input.emoteWheel = Held(GameplayBinding::EmoteWheel);
    return input;
}

// Needs the mouse free where PollGameplayInput needs it captured, so the two never both sample in
// the same state. Mouse motion and the portal key are not read here; the gamepad frame is merged
// after the keys.
GameplayInput PollFittingRoomInput() {
    GameplayInput input;
    if (!IsWindowFocused() || input_internal::MouseGuard().mouseCaptured) return input;
    input.moveLeft = Held(GameplayBinding::MoveLeft);
    input.moveRight = Held(GameplayBinding::MoveRight);
    input.jump = Held(GameplayBinding::Jump);
    input.hook = Held(GameplayBinding::Hook);
    input.fire = Held(GameplayBinding::Fire);
    application::client::MergeGamepadInput(input, FittingRoomGamepad());
    return input;
}

void SetFittingRoomGamepad(const application::client::GamepadFrame& frame) { FittingRoomGamepad() = frame; }

application::client::GamepadFrame& FittingRoomGamepad() {
    static application::client::GamepadFrame frame;
    return frame;
}

// GetKeyPressed takes one key off raylib's queue per call, so a second call in the same frame
// yields the next key, not the same one. The mouse guard is not consulted. A result of 0 means
// nothing was pressed, though 0 is also the unbound code.
int PollPressedBindingKey() {
    const int key = GetKeyPressed();
    if (key > 0) return key;
    for (int b = 0; b <= kLastMouseButton; ++b) {
        if (IsMouseButtonPressed(b)) return kMouseBindingBase + b;
    }
    return 0;
}

std::string DescribeInputBinding(int code) {
    if (IsPlainCharacterKey(code)) return std::string(1, static_cast<char>(code));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
    // gcc 12 reports an overlap on a path of the string's insert that a short prefix never takes.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    // F5 is code 294, and 294 - 290 + 1 gives "F5".
    if (code >= KEY_F1 && code <= KEY_F12) return "F" + std::to_string(code - KEY_F1 + 1);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    if (const char* name = NamedKey(code)) return application::client::i18n::Translate(name);
    // The whole text, such as "Num 7" for code 327, is the translation key, not just the prefix.
    if (code >= KEY_KP_0 && code <= KEY_KP_9) {
        const std::string key = "Num " + std::to_string(code - KEY_KP_0);
        return application::client::i18n::Translate(key.c_str());
    }
    // snprintf cuts a long translated prefix to fit and still ends the text with a null.
    char text[48];
    if (code < kMouseBindingBase) {
        std::snprintf(text, sizeof text, "%s%d", application::client::i18n::Translate("Touche "), code);
    } else {
        // Counts buttons from 1, so code 1003 becomes 1003 - 999 = 4. The first three buttons were
        // already named above.
        std::snprintf(text, sizeof text, "%s%d", application::client::i18n::Translate("Souris "), code - (kMouseBindingBase - 1));
    }
    return text;
}

}  // namespace infra
