// Opens a window on $DISPLAY, presents three frames cleared to one colour on
// a Vulkan device with validation on and reads the back buffer back. The
// present variables are read once per process, so each combination the tests
// try runs in a process of its own. Prints one line:
//   modes <immediate> <mailbox> <relaxed> mode <VkPresentModeKHR> presented <0|1 per frame>
//   pixel <r> <g> <b> <a> thread <0|1> extent <width> <height> messages <validation messages>
// after the window has grown to 80x60 without the device being told.
#include "infra/rhi/vulkan/vulkan_device.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>
#include <string>

int main() {
    using namespace infra::rhi;
    if (glfwInit() != GLFW_TRUE) {
        std::fprintf(stderr, "glfwInit failed\n");
        return 2;
    }
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    GLFWwindow *window = glfwCreateWindow(64, 48, "present probe", nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "no window\n");
        return 2;
    }
    int status = 0;
    {
        VulkanDevice device;
        DeviceCreateInfo info;
        info.window = window;
        info.width = 64;
        info.height = 48;
        info.vsync = true;
        info.debug = true;
        std::string error;
        if (!device.Initialize(info, error)) {
            std::fprintf(stderr, "no device: %s\n", error.c_str());
            status = 2;
        } else {
            std::string presented;
            for (int frame = 0; frame < 3; ++frame) {
                ClearCommand clear;
                clear.targets.backbuffer = true;
                clear.clearColor = true;
                clear.color[0] = 0.2f;
                clear.color[1] = 0.4f;
                clear.color[2] = 0.6f;
                clear.color[3] = 1.0f;
                device.Clear(clear);
                presented += device.Present(1, false) ? '1' : '0';
                glfwPollEvents();
            }
            unsigned char pixel[4] = {};
            if (!device.ReadTarget(RenderTargets{true}, 0, {10, 10, 1, 1}, pixel)) status = 1;
            // The window grows behind the device's back: the presentation engine
            // reports it, and the swap chain follows without a Resize.
            glfwSetWindowSize(window, 80, 60);
            for (int frame = 0; frame < 200 && device.SwapchainWidth() != 80; ++frame) {
                glfwPollEvents();
                device.Present(1, false);
            }
            device.Finish();
            const PresentModeSupport &modes = device.PresentModes();
            std::printf("modes %d %d %d mode %d presented %s pixel %d %d %d %d thread %d extent %d %d",
                        modes.immediate, modes.mailbox, modes.relaxed, static_cast<int>(device.CurrentPresentMode()),
                        presented.c_str(), pixel[0], pixel[1], pixel[2], pixel[3],
                        device.PresentThreadStarted() ? 1 : 0, device.SwapchainWidth(), device.SwapchainHeight());
        }
    }
    std::printf(" messages %llu\n", static_cast<unsigned long long>(VulkanDevice::DebugMessageCount()));
    glfwDestroyWindow(window);
    glfwTerminate();
    return status;
}
