#include "infra/ui/hud_pending.h"

namespace infra::ui {

void DrawManagedMatchHud(const application::client::ManagedMatchView&) {}

void DrawTutorialHud(const application::client::TutorialView&) {}

}  // namespace infra::ui
