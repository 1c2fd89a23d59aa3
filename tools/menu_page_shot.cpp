// Draws one menu page for a fixture view at a window size and writes the
// frame as a PNG: `menu_page_shot [--still] <view> <width>x<height> <file.png>`,
// run from any folder under a display (xvfb-run); it finds its data as the
// client does. "--still" draws the page as a player who reduced the menus'
// motion sees it, the same picture at every run. Views: "home" (the
// idle home page over the poster, as a new player sees it when no film
// plays), "quit" (the same page with its quit confirmation open) and
// "settings" (the settings page under the global header, for a signed-in
// administrator wearing the porcelain frame, with 12 500 credits), "servers"
// (the same player's direct-connection panel over the play hub, under the
// header) and "connecting" (the connection attempt over the hub wallpaper).
// The frame is read back after the page's widgets, before the menu cursor.
#include <cstdio>
#include <cstring>
#include <string>

#include "application/client/menus/menu_view.h"
#include "application/client/online/profile_frame_history.h"
#include "infra/draw/ui_shaders.h"
#include "infra/render/assets/assets.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menus/connection_screen.h"
#include "infra/ui/menus/home_cinema_screen.h"
#include "infra/ui/menus/menu_present_pass.h"
#include "infra/ui/menus/menu_screen.h"
#include "infra/ui/menus/play_menu_screen.h"
#include "infra/ui/toolkit/hub_art.h"
#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"
#include "infra/files/data_folders.h"

namespace {

namespace ac = application::client;

Image shot{};

void ReadBack(const ac::MenuViewState&, const ac::MenuActions&) {
    rlDrawRenderBatchActive();
    if (shot.data != nullptr) UnloadImage(shot);
    shot = LoadImageFromScreen();
}

bool connecting = false;

void Frame(ac::MenuViewState& view) {
    ac::MenuActions actions;
    infra::ui::MenuPresentPass readBack{&view, &actions, &ReadBack, nullptr};
    infra::ui::MenuPresentPass::active = &readBack;
    if (connecting) {
        infra::ui::DrawConnectionAttempt(view);
    } else {
        infra::ui::DrawMenuScreen(view, 0, actions);
    }
    infra::ui::MenuPresentPass::active = nullptr;
}

bool KnownView(const char* name) {
    for (const char* known : {"home", "quit", "settings", "servers", "connecting"}) {
        if (std::strcmp(name, known) == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    bool still = false;
    if (argc > 1 && std::strcmp(argv[1], "--still") == 0) {
        still = true;
        --argc;
        ++argv;
    }
    int width = 0, height = 0;
    if (argc != 4 || std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 ||
        !KnownView(argv[1])) {
        std::fprintf(stderr,
                     "usage: menu_page_shot [--still] home|quit|settings|servers|connecting <width>x<height> <file.png>\n");
        return 2;
    }
    const bool quit = std::strcmp(argv[1], "quit") == 0;
    const bool servers = std::strcmp(argv[1], "servers") == 0;
    connecting = std::strcmp(argv[1], "connecting") == 0;
    infra::UseProgramDataFolders();
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(width, height, "Zelmoran");
    if (!IsWindowReady()) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    infra::render_internal::RenderState& state = infra::render_internal::GetRenderState();
    infra::render_internal::LoadAssets(state.assets);
    infra::ui::LoadHubArt();

    ac::MenuViewState view;
    view.currentPage = 0;
    view.pointer = core::Vec2{-1.0f, -1.0f};
    auto release = std::make_shared<ac::ReleaseInfo>();
    release->currentVersion = "0.9.4";
    view.releaseInfo = release;
    view.updateState = 2;
    view.windowMode = 0;
    view.reduceMenuMotion = still;
    if (std::strcmp(argv[1], "settings") == 0 || servers) {
        view.currentPage = servers ? 7 : 3;
        view.account = ac::AccountView{true, true, true, true, 3, "pilot-7", "Ada Lovelace"};
        ac::frame_detail::Account("pilot-7").equipped = 11;
        view.shop.enabled = view.shop.loaded = true;
        view.shop.balance = 12500;
    }
    Frame(view);
    if (quit) {
        view.input.back = true;  // Escape on the idle home page
        Frame(view);
        view.input.back = false;
    }
    if (servers) infra::ui::detail::ServerAccess().open = true;  // "Serveurs" on the play hub
    if (connecting) view.statusMessage = "Connexion à 192.168.1.20:8303…";
    Frame(view);

    const bool written = shot.data != nullptr && ExportImage(shot, argv[3]);
    if (shot.data != nullptr) UnloadImage(shot);
    infra::ui::home::DisposeCinema();
    infra::ui::UnloadHubArt();
    infra::ui::UnloadSdfShader();
    infra::ui::UnloadBoxShader();
    infra::render_internal::UnloadAssets(state.assets);
    CloseWindow();
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("%s\n", argv[3]);
    return 0;
}
