#pragma once
// What a tutorial chapter shows besides the guidance card: the markers over
// the equipment to pick up and the open exit (world units), the black fade
// and the completion screen that closes the course (over the whole window),
// and the tutorial's two images.
#include "application/client/tutorial/tutorial_view.h"
#include "infra/render/state/render_assets.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

void DrawTutorialMarkers(const application::client::TutorialView& view);
void DrawTutorialTransition(const application::client::TutorialView& view);
// The tutorial's layer of the HUD: everything it shows is drawn elsewhere.
void DrawTutorialHud(const application::client::TutorialView& view);
// Nothing when the image is not loaded or the rectangle is empty or not finite.
void DrawTutorialImage(render_internal::TutorialImage image, Rectangle destination);

}  // namespace infra::ui
