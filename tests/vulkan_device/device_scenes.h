// Scenes drawn through the render device interface alone, each checked at
// pixels computed from its geometry: any device (Vulkan, Direct3D 11) can
// run them. The targets are textures, read back with ReadTexture.
#pragma once

#include "infra/rhi/device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zm_test::scenes {

using infra::rhi::Device;

// The program of raylib's default vertex stage and this fragment stage for
// the device's shader target; false with the compiler's log. Each test
// program links its own: cross-compiled at run time, or compiled beforehand
// where there is no cross-compiler.
bool CompileSceneProgram(Device &device, const std::string &fragment, infra::rhi::CrossCompiledProgram &program,
                         std::string &log);

// Programs, targets and commands the scenes share.
class SceneKit {
public:
    explicit SceneKit(Device &device) : device_(device) {}
    ~SceneKit();

    Device &device() { return device_; }
    // A program of the default vertex shader and this fragment shader.
    uint32_t Program(const std::string &fragment);
    // The flat-colour and textured programs of the scenes.
    uint32_t Flat();
    uint32_t Textured();
    uint32_t Texture(int width, int height, infra::rhi::PixelFormat format, const void *data, int levels = 1);
    // A draw of the program into the whole of one texture, uniforms filled.
    infra::rhi::DrawCommand DrawInto(uint32_t target, int width, int height, uint32_t program);
    infra::rhi::ClearCommand ClearOf(uint32_t target, float r, float g, float b, float a);
    // Interleaved positions (three floats) and RGBA8 colours, one buffer.
    uint32_t Vertices(const std::vector<float> &xy, const uint8_t color[4]);
    static const infra::rhi::VertexLayout &PositionColorLayout();

private:
    Device &device_;
    std::map<uint32_t, std::vector<uint8_t>> uniforms_;  // per program: mvp = identity
    std::vector<uint32_t> textures_, buffers_, programs_;
    uint32_t flat_ = 0, textured_ = 0;
};

void ClearScene(SceneKit &kit);
void TriangleScene(SceneKit &kit);
void TexturedBatchScene(SceneKit &kit);
void RenderTextureScene(SceneKit &kit);
void BlitScene(SceneKit &kit);
void MaskedAndScissoredClearScene(SceneKit &kit);
void MipmapScene(SceneKit &kit);
void FormatReadBackScene(SceneKit &kit);
void ConvertScene(SceneKit &kit);

}  // namespace zm_test::scenes
