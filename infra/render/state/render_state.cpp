/*
 * Builds the shared render state on its first request; the menu display fonts are a separate
 * global.
 */
#include "infra/render/state/render_state.h"

#include <mutex>

namespace infra::render_internal {

MenuDisplayFonts menuDisplayFonts;

RenderState& GetRenderState() {
    static RenderState state;
    static std::once_flag reserved;
    // Up to 1024 particles fit without a reallocation.
    std::call_once(reserved, [] { state.debris.reserve(kDebrisReserve); });
    return state;
}

}  // namespace infra::render_internal
