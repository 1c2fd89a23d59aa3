#pragma once

// The render state an off-screen GPU pass of the terrain touches, captured
// before the pass and put back after it, so that the frame around it never
// sees the pass. Every value goes through rlgl and the GL query shims, so
// under a native device they come from the emulated state.

#include <array>

#include "raylib_core/raylib.h"

namespace infra::render_internal {

namespace gl_enum {
inline constexpr unsigned kViewport = 0x0BA2;
inline constexpr unsigned kScissorBox = 0x0C10;
inline constexpr unsigned kCurrentProgram = 0x8B8D;
inline constexpr unsigned kVertexArrayBinding = 0x85B5;
inline constexpr unsigned kArrayBufferBinding = 0x8894;
inline constexpr unsigned kActiveTexture = 0x84E0;
inline constexpr unsigned kTextureBinding2D = 0x8069;
inline constexpr unsigned kBlendSrcRgb = 0x80C9;
inline constexpr unsigned kBlendDstRgb = 0x80C8;
inline constexpr unsigned kBlendSrcAlpha = 0x80CB;
inline constexpr unsigned kBlendDstAlpha = 0x80CA;
inline constexpr unsigned kBlendEquationRgb = 0x8009;
inline constexpr unsigned kBlendEquationAlpha = 0x883D;
inline constexpr unsigned kPolygonMode = 0x0B40;
inline constexpr unsigned kLineWidth = 0x0B21;
inline constexpr unsigned kColorClearValue = 0x0C22;
inline constexpr unsigned kScissorTest = 0x0C11;
inline constexpr unsigned kBlend = 0x0BE2;
inline constexpr unsigned kDepthTest = 0x0B71;
inline constexpr unsigned kCullFace = 0x0B44;
inline constexpr unsigned kTexture0 = 0x84C0;
inline constexpr unsigned kFrontAndBack = 0x0408;
inline constexpr unsigned kLine = 0x1B01;
inline constexpr unsigned kFill = 0x1B02;
inline constexpr unsigned kMaxTextureImageUnits = 0x8872;
inline constexpr unsigned kMaxDrawBuffers = 0x8824;
}  // namespace gl_enum

struct GpuState {
    unsigned framebuffer = 0;
    Matrix projection{};
    Matrix modelview{};
    std::array<int, 4> viewport{};
    std::array<int, 4> scissor{};
    int program = 0;
    int vertexArray = 0;
    int arrayBuffer = 0;
    int activeTexture = 0;  // the GL unit enum
    int textureUnits = 1;   // units 0.. that were captured
    std::array<int, 9> textures{};
    std::array<int, 6> blend{};  // src rgb, dst rgb, src alpha, dst alpha, equation rgb, equation alpha
    int polygonMode = 0;
    float lineWidth = 1.0f;
    std::array<float, 4> clearColor{};
    bool scissorTest = false;
    bool blending = false;
    bool depthTest = false;
    bool culling = false;

    // Flushes raylib's pending batch first, so that it draws under the old
    // state; records the textures of units 0 to textureUnits - 1 (at most 9).
    static GpuState Capture(int textureUnits = 1);
    void Restore() const;
};

// Captures on construction and restores on every way out; selects unit 0
// and switches scissor, depth test and face culling off.
class ScopedGpuState {
public:
    explicit ScopedGpuState(int textureUnits);
    ~ScopedGpuState();
    ScopedGpuState(const ScopedGpuState&) = delete;
    ScopedGpuState& operator=(const ScopedGpuState&) = delete;

private:
    GpuState saved_;
};

// Lends texture units 1 to 15 to a run of grouped draws: binding a unit the
// first time remembers what it held, and Restore puts those textures back.
// Unit 0 is the caller's own and is never remembered.
class BorrowedTextureUnits {
public:
    void Bind(int unit, unsigned texture);
    void Restore() const;

private:
    std::array<int, 16> saved_{};
    std::array<bool, 16> borrowed_{};
};

// A texture of the pixel format with one level as colour attachment 0 of a
// framebuffer without depth, point filtered and clamped; all zero when any
// part cannot be made.
RenderTexture2D MakeTarget(int width, int height, int format);

// Binds the target for pixel-space drawing: its whole viewport, an
// orthographic projection with the origin top left and y down, identity
// model-view, no scissor, depth test or face culling.
void TargetMode(const RenderTexture& target);

// Binds a vertex array, array buffer and program again (0: none).
void RebindBuffersAndProgram(int vertexArray, int arrayBuffer, int program);

// Scissor, depth test, culling and blending off; filled polygons, 1-pixel lines.
void PlainRasterState();

// A uniform of the bound program; a location below 0 (the program lacks the
// uniform, or the driver optimised it out) sets nothing.
void SetUniformInt(int location, int value);
void SetUniformFloat(int location, float value);
void SetUniformVec4(int location, const float* value);

// Whether a shader is a compiled program of its own rather than none or the
// default one raylib answers when compiling fails.
bool UsableShader(const Shader& shader);

}  // namespace infra::render_internal
