#include "infra/render/assets/home_scenery.h"

namespace infra::render_internal {

void DrawHomeScenery(Texture2D texture, Rectangle source, Rectangle destination, Rectangle, float, bool,
                     Color tint) {
    DrawTexturePro(texture, source, destination, Vector2{0.0f, 0.0f}, 0.0f, tint);
}

}  // namespace infra::render_internal
