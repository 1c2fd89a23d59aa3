/*
 * Cross-compiles the shared default vertex shader with a scene's fragment stage for the target and
 * options the device reports, and hands back the log whether or not it succeeds.
 */
#include "infra/rhi/shader_cross/cross_compile.h"
#include "tests/vulkan_device/device_scenes.h"

namespace zm_test::scenes {

bool CompileSceneProgram(Device &device, const std::string &fragment, infra::rhi::CrossCompiledProgram &program,
                         std::string &log) {
    const bool ok = infra::rhi::CrossCompileProgram(infra::rhi::DefaultVertexShaderSource(), fragment,
                                                    device.Caps().target, program, device.Caps().options);
    log = program.log;
    return ok;
}

}  // namespace zm_test::scenes
