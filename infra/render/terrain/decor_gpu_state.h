#pragma once

// The guard around an off-screen pass run in the middle of a frame (decor
// light textures, the visual layer's preparation, vegetation bakes): it
// records the frame's target, matrices and pipeline state, leaves a neutral
// state for the pass, and puts everything back when it ends. Every query
// goes through the GL query shims, so it works the same under a native device.

#include <array>

#include "raylib_core/raylib.h"

namespace infra::render_internal {

class DecorGpuState {
public:
    // Flushes the pending batch, saves, then switches scissor test, depth
    // test and face culling off with texture unit 0 active.
    DecorGpuState();
    // Flushes what the pass left in the batch and restores.
    ~DecorGpuState();
    DecorGpuState(const DecorGpuState&) = delete;
    DecorGpuState& operator=(const DecorGpuState&) = delete;

private:
    unsigned framebuffer_ = 0;
    Matrix projection_{};
    Matrix modelview_{};
    std::array<int, 4> viewport_{};
    std::array<int, 4> scissor_{};
    int program_ = 0;
    int vertexArray_ = 0;
    int arrayBuffer_ = 0;
    int activeTexture_ = 0;            // the GL unit enumerant
    std::array<int, 3> textures_{};    // units 0, 1 and 2
    std::array<int, 4> blendFactors_{};  // source and destination colour, source and destination alpha
    std::array<int, 2> blendEquations_{};
    std::array<float, 4> clearColor_{};
    bool scissorTest_ = false;
    bool blending_ = false;
    bool depthTest_ = false;
    bool culling_ = false;
};

}  // namespace infra::render_internal
