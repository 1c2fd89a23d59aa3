#pragma once
// Late drawing of a menu frame: screens push a node for the length of their
// drawing, and EndFrame calls every node from the head down after all widgets.
#include "application/client/menus/menu_view.h"

namespace infra::ui {

struct MenuPresentPass {
    const application::client::MenuViewState* view = nullptr;
    const application::client::MenuActions* actions = nullptr;
    void (*callback)(const application::client::MenuViewState&, const application::client::MenuActions&) = nullptr;
    MenuPresentPass* next = nullptr;

    // The head of the stack; null when no pass is pending.
    static inline MenuPresentPass* active = nullptr;
};

}  // namespace infra::ui
