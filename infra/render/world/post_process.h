#pragma once
// The post-process chain around the world target: which passes a frame runs,
// the composite program with its bloom and shock-wave ripples, the scene
// glow image it blooms from, the screen-space shock waves of explosions, the
// separable blur that gives frosted panels a blurred frame, and the
// chromatic/CRT and motion-blur programs. Every pass is optional: a program
// or target that is missing leaves its pass off. Main thread only.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct RenderState;
struct PostProcessShader;

inline constexpr float kShockwaveLife = 0.36f;

// Which of the world target and the composite program a frame uses.
struct PostProcessDecision {
    bool worldTarget = false;
    bool composite = false;
};
PostProcessDecision DecidePostProcess(float renderScale, bool compositeReady, int shockwaveCount, bool bloom,
                                      bool chromatic, bool motionBlur, bool crt);
// Stores the decision for the render state's quality switches and shock waves.
void SyncPostProcessPipeline(RenderState& state);

// The composite program and the glow extraction beside it.
void LoadPostProcessResources(RenderState& state);
void UnloadPostProcessResources(RenderState& state);
// The composite's uniforms for this frame; the program must be in use and ready.
void PrepareCompositeShader(RenderState& state);
// The bloom strength the composite is given: 0 with bloom switched off.
float CompositeBloomIntensity(const RenderState& state);
// The composite's narrowed programs (each bloom source, with ripples or
// without), built ahead of the frame that first needs one.
int CompositeVariantCount();
void WarmCompositeVariant(const RenderState& state, int index);
// Begins shader mode with the composite for this frame, its uniforms set and
// the glow image bound: a program holding only what this frame's bloom and
// ripples use when it builds, else the full one. The glow is prepared first.
// Without `ripples` the narrowed program leaves the shock waves out, for the
// pixels outside their reach.
void BeginCompositeShader(RenderState& state, bool ripples = true);

// Pixels of a width x height composite, rows from the top, half-open.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};
// The box outside which none of this frame's shock waves moves a pixel of a
// composite of that size; empty without waves.
PixelBox ShockwaveReach(const RenderState& state, int width, int height);

// This frame's shock waves of the explosions younger than 0.36 s seen
// through `camera` on a screen of that size: at most four, youngest first.
void PrepareExplosionShockwaves(RenderState& state, const Camera2D& camera, int screenWidth, int screenHeight);
void PrepareExplosionShockwaves(RenderState& state, const Camera2D& camera);

// The scene glow: the world target's highlights, redrawn every frame into a
// target of the same size and bound to the composite program.
void UseSceneGlow(bool enabled);
void PrepareSceneGlow(RenderState& state);
void BindSceneGlow(RenderState& state);
struct SceneGlowStats {
    uint64_t preparedFrames = 0;
    uint32_t textureId = 0;
};
SceneGlowStats ReadSceneGlowStats();

// The 9-tap blur and its two targets, made at the size a capture asks for.
void LoadBlurResources(RenderState& state);
void UnloadBlurResources(RenderState& state);
// Blurs `source` into a width x height target and hands it to the frosted
// panels; a source or size that is missing keeps the last one.
void CaptureAndBlurTexture(RenderState& state, Texture source, int width, int height, bool flipY);
// The composited world frame, blurred at the screen's size for the pause panels.
void CaptureAndBlurFramebuffer(RenderState& state);

// Builds a post-process fragment program over the default vertex stage into
// an empty slot and looks up its uniforms in order; false, the slot left
// empty, when it does not compile.
bool LoadPostProcessProgram(PostProcessShader& slot, const std::string& fragment,
                            std::initializer_list<const char*> uniforms);

void LoadChromaticShader(RenderState& state);
void UnloadChromaticShader(RenderState& state);
void LoadMotionBlurShader(RenderState& state);
void UnloadMotionBlurShader(RenderState& state);

// The program texts.
const std::string& CompositeFragmentSource();
// The composite narrowed to a case: bloom source 0 none, 1 the glow image,
// 2 the scene masked in place; with or without the ripples.
std::string CompositeFragmentSource(int bloomSource, bool shocks);
const std::string& GlowFragmentSource();
const std::string& BlurFragmentSource();
const std::string& ChromaticFragmentSource();    // the desktop text, the one compiled
const std::string& ChromaticFragmentSourceEs();  // the same body for GLSL ES 1.00
const std::string& MotionBlurFragmentSource();

}  // namespace infra::render_internal
