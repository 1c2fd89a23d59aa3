#pragma once
// The play hub's secondary links (training, tutorial, custom game and, for
// administrators, the servers panel), the direct-connection panel that the
// servers link opens, and the compact inline button of the hub's pages.
// Screens return intents in the actions and change only the view's address
// and text-entry state. Main thread only.
#include <cstdint>

#include "application/client/menus/menu_view.h"
#include "infra/ui/menus/matchmaking_menu_layout.h"
#include "infra/ui/toolkit/hub_art.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

enum class HubButtonStyle : int32_t {
    Plain = 0,     // dark flat button
    Primary = 1,   // gold gradient with dark text
    Outlined = 2,  // dark gold with gold border and text
};

// In the order training, tutorial, custom game, servers.
struct PlaySecondaryLinks {
    Rectangle training{};
    Rectangle tutorial{};
    Rectangle customGame{};
    Rectangle servers{};
};

struct PlayServerAccessLayout {
    float scale = 0.0f;
    Rectangle back{};
    Rectangle viewport{};
    Rectangle title{};
    Rectangle paragraph{};
    Rectangle label{};
    Rectangle input{};
    Rectangle join{};
    Rectangle message{};
    Rectangle developmentServers{};
};

// The development-servers request among the actions' development server requests.
inline constexpr int kOpenDevelopmentServersRequest = 0;

// True when clicked or accepted. A disabled button registers no focus
// target; one outside the frame's cull rectangle still clicks but is not drawn.
// The label arrives translated.
bool HubInlineButton(Rectangle rect, const char* label, MenuIcon icon, float scale, bool enabled,
                     HubButtonStyle style);

PlaySecondaryLinks ResolvePlaySecondaryLinks(Rectangle links, float scale);
PlaySecondaryLinks ResolvePlaySecondaryLinks(const MatchmakingMenuLayout& layout);
void DrawPlaySecondaryActions(application::client::MenuViewState& view, application::client::MenuActions& actions,
                              const MatchmakingMenuLayout& layout);
void DrawPlaySecondaryActions(application::client::MenuViewState& view, application::client::MenuActions& actions,
                              Rectangle links, float scale);

PlayServerAccessLayout ResolvePlayServerAccessLayout(float width, float height);
// True when the panel drew the whole frame; locked while a search or match
// is under way.
bool DrawPlayServerAccess(application::client::MenuViewState& view, application::client::MenuActions& actions,
                          bool locked);

namespace detail {
struct ServerAccessState {
    bool open = false;
    bool joinPending = false;  // "Rejoindre" was used: the connection message shows
    float scroll = 0.0f;
};
ServerAccessState& ServerAccess();
}  // namespace detail

}  // namespace infra::ui
