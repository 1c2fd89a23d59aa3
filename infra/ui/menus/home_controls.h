#pragma once
// The widgets of the home page: the launch buttons, the introduction's skip
// button, the quit confirmation and the footer (version, guest shortcuts and
// the four tools). Each call draws, registers its focus targets and reports
// its activation; intents go into the frame's actions. Main thread only.
#include <cstdint>

#include "application/client/menus/menu_view.h"
#include "infra/ui/menus/main_menu_screen.h"
#include "raylib_core/raylib.h"

namespace infra::ui::home {

enum class Action : int32_t { Play = 0, Update = 1, Quit = 2 };

// progress below 0 draws no bar.
bool LaunchButton(Rectangle rect, const char* label, Action action, bool enabled, bool interactive, int progress);
bool SkipButton(Rectangle rect, bool enabled);
// True when the dialog is to close.
bool ConfirmQuit(const application::client::MenuViewState& view, application::client::MenuActions& actions);

inline constexpr int32_t kChromeNothing = 0;
inline constexpr int32_t kChromeReplay = 1;
inline constexpr int32_t kChromeToggleSound = 2;
int32_t Chrome(const MainMenuLayout& layout, const application::client::MenuViewState& view,
               application::client::MenuActions& actions, bool showShortcuts, bool updateOffered, bool interactive,
               bool soundOn, bool motionAllowed);

namespace detail {
// The shortcut row's items for a footer: labelled or marks only, and where.
struct ShortcutRow {
    bool labelled = false;
    float top = 0.0f;
    Rectangle items[4]{};
};
ShortcutRow PlaceShortcuts(const MainMenuLayout& layout, const application::client::MenuViewState& view);
}  // namespace detail

}  // namespace infra::ui::home
