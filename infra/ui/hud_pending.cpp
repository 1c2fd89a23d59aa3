/*
 * Gives the tutorial layer an empty body that ignores its view.
 */
#include "infra/ui/hud_pending.h"

namespace infra::ui {

void DrawTutorialHud(const application::client::TutorialView&) {}

}  // namespace infra::ui
