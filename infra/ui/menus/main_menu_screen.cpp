/*
 * Lays out and draws one frame of the home page and turns input into menu actions. The layout is
 * computed from the screen size alone; the film's mode is then settled, input may change it, and
 * only after that are the button places, the focus repair and the drawing decided. What survives
 * between frames is held in the statics below, in the shared cinema scene and in the shared focus
 * record. The statics are compared with the new frame before they are overwritten, so that order
 * has to stay.
 */
#include "infra/ui/menus/main_menu_screen.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "application/client/i18n/format.h"
#include "application/i18n.h"
#include "infra/render/state/render_state.h"
#include "infra/render/state/startup_window.h"
#include "infra/ui/menus/home_backdrop.h"
#include "infra/ui/menus/home_cinema_screen.h"
#include "infra/ui/menus/home_controls.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
using application::client::i18n::Translate;
using home::CinemaState;

// The scope given to BeginModernMenu. The focus record's menuId is tested against these two values
// to tell whether the home page or its dialog was the last user of the focus.
constexpr int kHomeScope = 0;
constexpr int kQuitDialogScope = -641;
constexpr double kRevealSeconds = 3.2;
constexpr ac::MenuPage kMainPlayHubPage = 7;

// Read once per frame into a local, so a dialog opened halfway through a frame leaves that frame's
// controls unchanged.
bool confirmingQuit = false;
// Whether an update was offered in the previous frame; a difference means the primary button
// switched between playing and updating.
bool lastRequired = false;
bool lastPrimaryEnabled = false;
bool lastGuestHeader = false;
// The three above describe a drawn home frame; before the first one there is
// nothing to repair the focus against.
bool lastKnown = false;
// A release on the primary button is ignored once the button changed its
// role under a held pointer.
bool discardPrimaryRelease = false;

double (*homeClock)() = nullptr;

bool PointerOnAny(Vector2 p, std::initializer_list<Rectangle> rects) {
    for (const Rectangle& r : rects) {
        if (CheckCollisionPointRec(p, r)) return true;
    }
    return false;
}

}  // namespace

namespace detail {

void SetHomeClock(double (*clock)()) { homeClock = clock; }
double HomeNow() { return homeClock != nullptr ? homeClock() : GetTime(); }

// States 4 and 5 count even with an empty version, while state 2 cancels a version that is still
// set.
bool HomeUpdateOffered(const ac::MenuViewState& view) {
    return (!view.updateVersion.empty() && view.updateState != 2) || view.updateState == 4 || view.updateState == 5;
}

// Leaves the clock set by SetHomeClock and the cinema scene as they are.
void ResetHomePage() {
    confirmingQuit = false;
    lastRequired = false;
    lastPrimaryEnabled = false;
    lastGuestHeader = false;
    lastKnown = false;
    discardPrimaryRelease = false;
}

}  // namespace detail

// Works from the bottom up: the footer and the button group hang from fractions of the height, and
// the logo is then placed above the primary button.
MainMenuLayout ResolveMainMenuLayout(float width, float height) {
    MainMenuLayout l;
    // Written as a negation so that NaN also ends up as size 1, like the two fallbacks below.
    const bool below = !(height >= 1.0f);
    const float W = width >= 1.0f ? width : 1.0f;
    const float H = height >= 1.0f ? height : 1.0f;
    l.width = W;
    l.height = H;
    // Low and wide is compact: 800 × 400 qualifies because 800 > 360. A width up to 0.9 of the
    // height is tall instead, so the two flags are not set together.
    l.compact = below || (H <= 500.0f && W > 0.9f * H);
    l.tall = W <= 0.9f * H;

    float m;
    // Here the width is at most 450, so 0.052 of it stays below 24 and needs no upper limit.
    if (!l.compact && H <= 500.0f && l.tall) {
        m = std::max(0.052f * W, 18.0f);
    } else if (W <= 700.0f) {
        m = std::clamp(0.052f * W, 18.0f, 32.0f);
    } else {
        m = std::min(0.054f * W, 104.0f);
    }
    const float c = std::max(W - 2.0f * m, 1.0f);

    if (l.compact) {
        l.footer = Rectangle{m, H - 44.0f, c, 32.0f};
    } else {
        const float g = std::clamp(0.034f * H, 22.0f, 40.0f);
        l.footer = Rectangle{m, H - g - 42.0f, c, 42.0f};
    }
    const float toolWidth = l.compact ? 134.0f : 162.0f;
    l.tools = Rectangle{W - m - toolWidth, l.footer.y, toolWidth, l.footer.height};
    l.skip = Rectangle{W - m - 116.0f, l.compact ? 12.0f : 24.0f, 116.0f, l.compact ? 30.0f : 38.0f};

    // P and O are the primary button's width and height, N the quit button's height, s the gap
    // between the two when stacked, q the gap under the logo, and B the bottom edge of the group.
    float P, O, N, s, q, B;
    if (l.compact) {
        P = 148.0f, O = 39.0f, N = 32.0f, s = 3.0f, q = 16.0f, B = 0.77f * H;
    } else {
        // At 1920 × 1080, q is 41.04, s 15.34, and 0.066 × 1080 = 71.28 is cut to O = 70. With P =
        // 268 and B = 831.6 the primary button starts at y = 702.26 and the quit button ends
        // exactly at B.
        q = 0.038f * H;
        N = 44.0f;
        if (q < 23.0f) {
            q = 23.0f;
            s = 10.0f;
            O = l.tall ? 52.0f : 51.0f;
        } else if (q > 43.0f) {
            q = 43.0f;
            s = std::min(0.0142f * H, 18.0f);
            O = l.tall ? 52.0f : 70.0f;
        } else {
            s = 0.0142f * H;
            if (l.tall) {
                O = 52.0f;
                s = std::max(s, 10.0f);
            } else {
                const float r = 0.066f * H;
                if (r < 51.0f) {
                    O = 51.0f;
                    s = std::max(s, 10.0f);
                } else {
                    O = std::min(r, 70.0f);
                }
            }
        }
        P = l.tall ? std::clamp(0.43f * W, 145.0f, 220.0f) : std::clamp(0.174f * W, 185.0f, 268.0f);
        B = l.tall ? 0.83f * H : 0.77f * H;
    }
    if (!l.tall || l.compact) {
        const float y = B - (s + O + N);
        l.primary = Rectangle{m, y, P, O};
        l.quit = Rectangle{m, y + O + s, 136.0f, N};
    } else {
        // Side by side, the primary button alone stands on B and the quit button is centred on it,
        // narrowed when the remaining content width is under 136.
        const float y = B - O;
        l.primary = Rectangle{m, y, P, O};
        l.quit = Rectangle{m + P + 12.0f, y + (O - N) * 0.5f, std::min(c - P - 12.0f, 136.0f), N};
    }

    // A 2113 × 358 area, scaled to width L, is what gets aligned: its left edge on the margin, its
    // bottom q above the primary button. The rectangle returned is larger, by 28 units left and
    // right, 183 above and 184 below.
    const float L = l.tall ? std::min(0.79f * W, 540.0f) : std::min(0.33f * W, 590.0f);
    const float k = L / 2113.0f;
    const float t = l.primary.y - q - 358.0f * k;
    l.logo = Rectangle{m - 28.0f * k, t - 183.0f * k, 2169.0f * k, 725.0f * k};
    return l;
}

float DrawMainMenuScreen(ac::MenuViewState& view, ac::MenuActions& actions) {
    const auto started = std::chrono::steady_clock::now();
    const float W = (float)GetScreenWidth(), H = (float)GetScreenHeight();
    const MainMenuLayout layout = ResolveMainMenuLayout(W, H);
    const double now = detail::HomeNow();
    render_internal::RenderState& rs = render_internal::GetRenderState();
    const bool still = view.reduceMenuMotion || rs.staticMenuBackground;
    const bool offered = detail::HomeUpdateOffered(view);
    const ac::MenuInput& input = view.input;
    CinemaState& scene = home::Cinema();
    const int afterSkip = still ? home::kCinemaPoster : home::kCinemaIdle;

    // First frame of a visit. The pending introduction is used up here even when an update or
    // reduced motion prevents it, so it does not start by itself later.
    if (!scene.active) {
        scene.active = true;
        home::RestartCinema(scene.introPending && !still && !offered ? home::kCinemaIntro : afterSkip, now);
        scene.introPending = false;
    }
    // An offer that arrives during the introduction ends it. Only the static background forces the
    // poster on the next line; reduced motion alone does not stop a replay here.
    if (offered && scene.mode == home::kCinemaIntro) home::RestartCinema(afterSkip, now);
    if (rs.staticMenuBackground && scene.mode != home::kCinemaPoster) home::RestartCinema(home::kCinemaPoster, now);

    MenuInteraction& focus = MenuInteractionState();
    // Taken before BeginModernMenu receives this frame's scope; the focus repair below needs to
    // know who used the record last.
    const int scopeAtStart = focus.menuId;
    // Another page took the focus record: the dialog is gone with it.
    if (scopeAtStart != kHomeScope && scopeAtStart != kQuitDialogScope) confirmingQuit = false;
    const bool confirming = confirmingQuit;
    BeginDrawing();

    const bool paused = confirming || IsWindowMinimized() || IsWindowHidden() || !IsWindowFocused();
    const home::CinemaPicture picture = home::AdvanceCinema(W, H, now, still, paused);
    const Vector2 pointer{view.pointer.x, view.pointer.y};
    BeginMenuFrame(view);
    BeginModernMenu(view, confirming ? kQuitDialogScope : kHomeScope);
    const bool interactive = !confirming;

    // Judged before this frame's input extends the reveal. An accept key pressed while the
    // controls are hidden thus shows them at once, yet is still recognised below as a key that
    // must not press a button.
    const bool controlsVisible = scene.mode != home::kCinemaIntro || scene.revealed || now < scene.revealUntil;

    // Pointer activity shows the controls for a while, navigation for good;
    // the first position after a restart is no move.
    const bool moved = scene.hasPointer && (pointer.x != scene.lastPointer.x || pointer.y != scene.lastPointer.y);
    // A move at time 10.0 keeps the controls until 13.2. Clearing the flag also ends a lasting
    // reveal from earlier navigation.
    if (moved || input.primaryPressed) {
        scene.revealed = false;
        scene.revealUntil = now + kRevealSeconds;
    }
    scene.lastPointer = pointer;
    scene.hasPointer = true;
    // Comes after the pointer test so that navigation wins when both happen in one frame.
    if (input.next || input.previous || input.right || input.left || input.accept) {
        scene.revealed = true;
        scene.revealUntil = now + kRevealSeconds;
    }

    if (!confirming) {
        // Back skips the introduction first and asks about quitting only outside it. Clearing the
        // accepted flag keeps the skipping key from also pressing the focused button.
        if (scene.mode == home::kCinemaIntro) {
            if (input.back || IsKeyPressed(KEY_SPACE)) {
                home::RestartCinema(afterSkip, now);
                actions.backConsumed = true;
                focus.focusIndex = 0;
                focus.accepted = false;
            }
        } else if (input.back) {
            confirmingQuit = true;  // shown from the next frame
            actions.backConsumed = true;
        }
    }

    // A replay in this frame's tools does not bring the skip button before the next frame.
    const bool intro = scene.mode == home::kCinemaIntro;
    Rectangle primary = layout.primary;
    Rectangle quit = layout.quit;
    if (intro) {
        // A small row near the bottom-left while the introduction plays.
        const float y = (layout.width / layout.height < 1.1f ? 0.81f : 0.77f) * layout.height - 40.0f;
        primary = Rectangle{layout.footer.x, y, W < 500.0f ? 138.0f : 154.0f, 40.0f};
        quit = Rectangle{layout.footer.x + primary.width + 12.0f, y, 114.0f, 40.0f};
        // Hovering prolongs a reveal but does not start one, so a pointer resting over hidden
        // buttons lets the film play undisturbed.
        if (controlsVisible && PointerOnAny(pointer, {primary, quit, layout.tools})) {
            scene.revealUntil = now + kRevealSeconds;
        }
        if (!controlsVisible && input.accept) focus.accepted = false;  // the key only reveals
    }

    bool hidden = false;
    float shade = 1.0f;
    // Outside the introduction the shade stays at 1; during it, it is 0.42 behind visible controls
    // and 0 for the bare film.
    if (scene.mode == home::kCinemaIntro) {
        const bool shown = scene.revealed || now < scene.revealUntil || confirming || offered;
        shade = shown ? 0.42f : 0.0f;
        hidden = !shown;
    }

    // With an update offered, the button works only in states 3 and 6; in the others it merely
    // shows its label or progress.
    const bool primaryEnabled = !offered || view.updateState == 3 || view.updateState == 6;
    const bool guest = !offered && view.account.hasAccountService && !view.account.canPlayPublic;

    if (scopeAtStart == kHomeScope) {
        // If "Jouer" is held down while an offer arrives, letting go would start the update
        // instead. The release is dropped, and the next press clears the mark.
        if (input.primaryPressed) discardPrimaryRelease = false;
        const bool roleChanged = offered != lastRequired;
        if (roleChanged && (input.pointerDown || input.primaryReleased)) discardPrimaryRelease = true;
        if (!confirming && lastKnown) {
            // A disabled primary button takes no focus index, which shifts the quit button from 1
            // to 0. If focus was on quit at 1 and the primary button is now disabled, the index
            // becomes 0 and stays on quit. Focus beyond quit returns to 0 when the guest shortcuts
            // vanish, and a pending accept is dropped when the focused primary button changed its
            // meaning.
            int& f = focus.focusIndex;
            // Last frame's quit index is 1 with an enabled primary button, else 0.
            if (f == (int)lastPrimaryEnabled) {
                f = (int)primaryEnabled;
            } else if (f > (int)lastPrimaryEnabled && lastGuestHeader && !guest) {
                f = 0;
                focus.accepted = false;
            } else if (f == 0 && lastPrimaryEnabled && (!primaryEnabled || roleChanged)) {
                focus.accepted = false;
            }
        }
    } else {
        discardPrimaryRelease = false;
    }
    // Stored only now, since the repair above needs the previous frame's values.
    lastRequired = offered;
    lastPrimaryEnabled = primaryEnabled;
    lastGuestHeader = guest;
    lastKnown = true;

    // The film, its shade and the logo go down together, once the layout is known, so that a still backdrop
    // can be kept and copied whole; nothing is drawn between them.
    home::DrawHomeBackdrop(picture, W, H, shade, !intro ? layout.logo : Rectangle{});
    if (!hidden) {
        std::string label;
        home::Action action = home::Action::Update;
        int progress = -1;
        if (!offered) {
            label = Translate("Jouer");
            action = home::Action::Play;
        } else {
            switch (view.updateState) {
                case 4:
                    label = ac::i18n::FormatTranslatedString("Téléchargement… %d %%", view.updatePercent);
                    progress = view.updatePercent;
                    break;
                case 5: label = Translate("Installation…"); break;
                case 6: label = Translate("Réessayer la mise à jour"); break;
                case 1: label = Translate("Vérification…"); break;
                default: label = Translate("Mettre à jour"); break;
            }
        }
        // The button is called first so it is drawn and registered even when its release is
        // discarded. Activation in a frame without a pointer release passes the filter.
        if (home::LaunchButton(primary, label.c_str(), action, primaryEnabled, interactive, progress) &&
            !(discardPrimaryRelease && input.primaryReleased)) {
            if (offered) {
                actions.downloadUpdate = true;
            } else {
                actions.requestedPage = kMainPlayHubPage;
            }
        }
        if (home::LaunchButton(quit, Translate("Quitter"), home::Action::Quit, true, interactive, -1)) {
            confirmingQuit = true;
        }
        const int32_t chrome = home::Chrome(layout, view, actions, scene.mode != home::kCinemaIntro && guest, offered,
                                            interactive, scene.soundOn, !rs.staticMenuBackground);
        if (chrome == home::kChromeReplay) {
            home::RestartCinema(home::kCinemaIntro, now);
            focus.focusIndex = 0;
        } else if (chrome == home::kChromeToggleSound) {
            scene.soundOn = !scene.soundOn;
        }
    }
    // Outside the block above, so the skip button is there even while the other controls are
    // hidden.
    if (intro && home::SkipButton(layout.skip, interactive)) {
        home::RestartCinema(afterSkip, now);
        focus.focusIndex = 0;
    }
    // Drawn last to lie over the page; its answer takes effect from the next frame.
    if (confirming && home::ConfirmQuit(view, actions)) confirmingQuit = false;

    view.focusedTextField = 0;
    EndModernMenu();
    EndFrame();
    DrawTutorialTransition(view.tutorial);
    RevealClientWindowForPresent();
    EndDrawing();

    // Waits until the frame is finished, because the drawing above still uses the scene. A
    // negative page means none was requested.
    if (actions.requestedPage >= 0 || actions.quit) home::LeaveCinema();

    const float elapsed =
        std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - started).count();
    rs.menuCpuMs = elapsed;
    // A running average: 5 ms smoothed and 15 ms measured give 6 ms. The first sample is taken
    // whole, as there is nothing to blend with.
    rs.menuCpuMsSmoothed = rs.menuCpuMsSmoothed > 0.0f ? 0.9f * rs.menuCpuMsSmoothed + 0.1f * elapsed : elapsed;
    return elapsed;
}

}  // namespace infra::ui
