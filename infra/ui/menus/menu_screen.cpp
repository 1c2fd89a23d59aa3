/*
 * Hands a menu frame to the page function chosen by page number, and keeps two things alive
 * between frames: where a back move will land, and a picture of the home page that fades out over
 * the page that follows. DrawMenuScreen pushes a present node first, so that DrawHomeDeparture can
 * run late in the same frame with the view and actions the page has just updated. The back
 * destination is written after the page returns, because the page's own actions decide it, and the
 * next call consumes it. All of this sits in file-level variables without locks.
 */
#include "infra/ui/menus/menu_screen.h"

#include "application/i18n.h"
#include "infra/draw/sdf_box.h"
#include "infra/render/state/color_target.h"
#include "infra/ui/menus/main_menu_screen.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/menus/menu_present_pass.h"
#include "infra/ui/setup/settings_form.h"
#include "infra/ui/toolkit/page_shell.h"
#include "raylib_core/rlgl.h"

namespace infra::ui {

namespace {

namespace ac = application::client;

constexpr double kDepartureSeconds = 0.24;
constexpr int kColorBufferBit = 0x00004000;

void DrawSettingsPage(ac::MenuViewState& view, ac::MenuActions& actions) {
    const PageLayout layout =
        BeginPageShell(view, application::client::i18n::Translate("Paramètres"), 4, actions, true, 0, true);
    DrawNativeSettings(view, actions.settings, layout, false);
    EndPageShell(nullptr);
}

// Filled by position, so the order must follow the fields of MenuPageTable and not the page
// numbers. Most entries share one signature, and two swapped ones would still compile.
const detail::MenuPageTable gamePages{
    &DrawMainMenuScreen, &DrawLocalSetupScreen,    &DrawMatchmakingScreen, &DrawSettingsPage,
    &DrawReleaseScreen,  &DrawProfileScreen,       &DrawPlayMenuScreen,    &DrawCustomizationScreen,
    &DrawMapsScreen,     &DrawMatchResultScreen,   &DrawDevelopmentServersScreen, &DrawShopScreen,
};
const detail::MenuPageTable* pages = &gamePages;

detail::BackDestination backDestination;
bool lastBackArrival = false;

// The flag is needed because 0 is a real page number, the home page.
struct Marked {
    int page = 0;
    bool set = false;
};
struct MarkedTime {
    double time = 0.0;
    bool set = false;
};
RenderTexture2D departureFrame{};
Marked arrivalPage;
MarkedTime arrivalTime;
double (*departureClock)() = nullptr;

// The node leaves the stack on every way out of the frame, exceptions included.
class PresentPassScope {
public:
    // Links the node in front of the present head, and the destructor puts that head back, so
    // scopes must end in the reverse order of their start. The stack holds the node's own address,
    // which is why copying is disabled.
    PresentPassScope(ac::MenuViewState& view, ac::MenuActions& actions)
        : node_{&view, &actions, &DrawHomeDeparture, MenuPresentPass::active} {
        MenuPresentPass::active = &node_;
    }
    ~PresentPassScope() { MenuPresentPass::active = node_.next; }
    PresentPassScope(const PresentPassScope&) = delete;
    PresentPassScope& operator=(const PresentPassScope&) = delete;

private:
    MenuPresentPass node_;
};

void ReleaseDeparture() {
    if (departureFrame.id != 0) UnloadRenderTexture(departureFrame);
    departureFrame = RenderTexture2D{};
    arrivalPage.set = false;
    arrivalTime.set = false;
}

// Copies what the active framebuffer holds at this moment into a new colour target.
void CaptureDeparture(int width, int height) {
    // Queued draws must reach the framebuffer before the copy, or the picture would lack the last
    // things drawn.
    rlDrawRenderBatchActive();
    const unsigned int active = rlGetActiveFramebuffer();
    // Colour only: the capture is a picture, never depth-tested.
    departureFrame = render_internal::LoadColorTarget(width, height);
    if (departureFrame.id != 0) {
        rlBindFramebuffer(RL_READ_FRAMEBUFFER, active);
        rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, departureFrame.id);
        rlBlitFramebuffer(0, 0, width, height, 0, 0, width, height, kColorBufferBit);
        // Fully opaque, colours untouched.
        rlColorMask(false, false, false, true);
        rlClearColor(0, 0, 0, 255);
        rlClearScreenBuffers();
        rlColorMask(true, true, true, true);
    }
    // Runs when the target could not be created too, so that later drawing goes to the framebuffer
    // that was active on entry.
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, active);
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, active);
}

}  // namespace

namespace detail {

const MenuPageTable& GameMenuPages() { return gamePages; }
// Keeps the address, not a copy: an installed table must live until it is replaced.
void SetMenuPages(const MenuPageTable* table) { pages = table != nullptr ? table : &gamePages; }
BackDestination PendingBackDestination() { return backDestination; }
bool LastBackArrival() { return lastBackArrival; }
void ResetBackDestination() {
    backDestination = BackDestination{};
    lastBackArrival = false;
}

// A smoothstep falling from 1 to 0. At 0.06 s p is 0.25, the eased part 0.15625 and the opacity
// about 0.84; at 0.12 s it is 0.5. From 0.24 s on the result is -1, also when p lies just under 1
// but rounds to 1 as a float.
float DepartureAlpha(double elapsed) {
    const double p = elapsed / kDepartureSeconds;
    if (p < 0.0) return 1.0f;
    if (p > 1.0 || (float)p >= 1.0f) return -1.0f;
    return (float)(1.0 - p * p * (3.0 - 2.0 * p));
}

void SetDepartureClock(double (*clock)()) { departureClock = clock; }
Texture2D DepartureTexture() { return departureFrame.texture; }
unsigned int DepartureFramebuffer() { return departureFrame.id; }

}  // namespace detail

void DrawMenuScreen(ac::MenuViewState& view, int, ac::MenuActions& actions) {
    PresentPassScope pass(view, actions);
    const detail::BackDestination arrived = backDestination;
    // Cleared before the page runs, so a destination counts for one frame; if the menu went to
    // another page, it is dropped.
    backDestination.set = false;
    const bool backArrival = arrived.set && arrived.page == view.currentPage;
    lastBackArrival = backArrival;
    ClearBlurTexture();
    actions.screenHandledInput = true;

    const ac::MenuPage page = view.currentPage;
    if (page == 0) {
        (void)pages->home(view, actions);
        // Home leaves before the bookkeeping at the end, so no back destination is recorded from
        // it.
        return;
    }
    switch (page) {
        case 1:
        case 4:
        case 12: pages->localSetup(view, actions); break;
        case 2: pages->matchmaking(view, actions); break;
        case 3: pages->settings(view, actions); break;
        case 5: pages->release(view, actions); break;
        case 6:
        case 10:
        case 11: pages->profile(view, actions, backArrival); break;
        case 7: pages->playHub(view, actions); break;
        case 8: pages->customization(view, actions, backArrival); break;
        case 9: pages->maps(view, actions); break;
        case 13: pages->matchResult(view, actions); break;
        case 14: pages->developmentServers(view, actions); break;
        case 15: pages->shop(view, actions); break;
        default: (void)pages->home(view, actions); break;  // no page of the game
    }

    // A page that names its own back target wins over the view's return page. With neither case
    // the destination stays cleared from above.
    if (actions.backNavigation && actions.requestedPage >= 0) {
        backDestination = detail::BackDestination{actions.requestedPage, true};
    } else if (view.input.back && !actions.backConsumed) {
        backDestination = detail::BackDestination{view.returnPage, view.returnPageKnown};
    }
}

void DrawHomeDeparture(const ac::MenuViewState& view, const ac::MenuActions& actions) {
    const int width = GetRenderWidth(), height = GetRenderHeight();
    if (view.currentPage == 0) {
        // Releasing first means that one capture at most is held, and that an arrival left from an
        // earlier fade cannot shorten the next one.
        ReleaseDeparture();
        if (!view.reduceMenuMotion && actions.requestedPage == 7 && !actions.downloadUpdate && width > 0 &&
            height > 0) {
            CaptureDeparture(width, height);
        }
        return;
    }
    if (departureFrame.id == 0) return;
    const int page = view.currentPage;
    const ac::MenuInput& input = view.input;
    // A press, a back move, a resized window or a second page change ends the fade for good, since
    // the picture is released. A fade begun on page 7 does not go on over page 2.
    const bool fades = (page == 2 || page == 6 || page == 7) && !view.reduceMenuMotion && !input.back &&
                       !input.accept && !input.primaryPressed && (!arrivalPage.set || arrivalPage.page == page) &&
                       width == departureFrame.texture.width && height == departureFrame.texture.height;
    if (!fades) {
        ReleaseDeparture();
        return;
    }
    const double now = departureClock != nullptr ? departureClock() : GetTime();
    // The time starts with the first frame drawn on the new page, not at the capture, so a slow
    // page change does not eat into the fade.
    if (!arrivalTime.set) {
        arrivalTime = MarkedTime{now, true};
        arrivalPage = Marked{page, true};
    }
    const float alpha = detail::DepartureAlpha(now - arrivalTime.time);
    if (alpha < 0.0f) {
        ReleaseDeparture();
        return;
    }
    const Texture2D& texture = departureFrame.texture;
    // The negative source height flips the picture, as render textures are stored bottom row
    // first. The capture is in render pixels and the target in screen units, which differ on
    // high-density displays.
    DrawTexturePro(texture, Rectangle{0.0f, 0.0f, (float)texture.width, -(float)texture.height},
                   Rectangle{0.0f, 0.0f, (float)GetScreenWidth(), (float)GetScreenHeight()}, Vector2{0.0f, 0.0f}, 0.0f,
                   Fade(WHITE, alpha));
}

void ClearHomeDeparture() { ReleaseDeparture(); }

}  // namespace infra::ui
