// HLSL of the device's internal full-screen passes (entry "main", profile
// ps_5_0), sharing the "ZelmoranPass" constants at b0, the texture "source"
// at t0 and the sampler "linearClamp" at s0.
#pragma once

namespace infra::rhi::d3d11 {

extern const char *const kClearPixelSource;
extern const char *const kBlitPixelSource;
extern const char *const kCopyPixelSource;
extern const char *const kConvertPixelSource;
extern const char *const kMipmapPixelSource;

}  // namespace infra::rhi::d3d11
