#pragma once

#include <cstdint>

namespace application::client {

// The renderer's quality switches, as the display hands them on.
struct RenderQualityOptions {
    bool particlesEnabled = true;
    bool bloomEnabled = true;
    bool cameraShakeEnabled = true;
    bool chromaticAberrationEnabled = true;
    bool motionBlurEnabled = false;
    bool crtEnabled = true;
    uint32_t shadowMapSize = 4096;  // 0 computes shadows per pixel
    float renderScale = 1.0f;
    bool operator==(const RenderQualityOptions&) const = default;
};

}  // namespace application::client
