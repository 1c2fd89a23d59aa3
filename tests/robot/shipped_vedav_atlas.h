// The shipped robot atlas built once per test process and uploaded into each
// window a test opens: building it tints every part for every colourway on the
// processor, which under the sanitizers cost a window test more than the rest
// of its setup, and its pixels depend on the files alone, not on the window.
#pragma once

#include <string>

#include "infra/render/assets/vedav_sprites.h"
#include "tests/build_paths.h"

namespace zm_test {

inline const infra::render_internal::VedavAtlasImage& ShippedVedavAtlas() {
    static const infra::render_internal::VedavAtlasImage atlas =
        infra::render_internal::BuildVedavAtlasImage(std::string(ZM_SOURCE_DIR) + "/assets/characters/vedav");
    return atlas;
}

inline void LoadShippedVedavSprites(infra::render_internal::VedavSprites& sprites) {
    infra::render_internal::LoadVedavSpritesFromAtlas(sprites, ShippedVedavAtlas());
}

}  // namespace zm_test
