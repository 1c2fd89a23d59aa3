/*
 * Gathers the inputs of one world frame and supplies the small rules and the measuring scope used
 * while drawing it. BuildWorldFrameContext stores pointers to the caller's objects, settles the
 * frame step and scene time, and looks up the local player's components. RenderCaptureScope takes
 * counters and a clock reading when constructed and adds the differences to its slot when
 * destroyed, so the lifetime of the object marks out what is measured.
 */
#include "infra/render/world/world_frame.h"

#include <chrono>
#include <cmath>

#include "application/client/view/hud_state.h"
#include "application/map_visual.h"
#include "core/game_state.h"
#include "infra/render/state/render_gpu_scope.h"
#include "infra/render/state/render_state.h"

namespace infra::render_internal {
namespace {

constexpr float kSpeedBlurStart = 300.0f;  // world units per second
constexpr float kSpeedBlurRange = 700.0f;
// Reached at 317.5 units per second, since 17.5 / 700 = 0.025; faster movement adds no more blur.
constexpr float kMaxSpeedBlur = 0.025f;

using Clock = std::chrono::steady_clock;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

float SpeedBlurStrength(float speed) {
    // Written as a negation so that a NaN speed gives 0 as well. A speed of 310 gives 10 / 700,
    // about 0.014.
    if (!(speed > kSpeedBlurStart)) return 0.0f;
    const float strength = (speed - kSpeedBlurStart) / kSpeedBlurRange;
    return strength < kMaxSpeedBlur ? strength : kMaxSpeedBlur;
}

// With old 10 and sample 20 the result is 11. Starting from 0 it takes the first sample whole and
// does not climb slowly towards it.
float SmoothMilliseconds(float old, float sample) { return old > 0.0f ? 0.1f * sample + 0.9f * old : sample; }

core::Vec2 ChooseAudioListener(const WorldFrameContext& context, core::Vec2 cameraTarget) {
    if (context.localPosition == nullptr || context.hud->spectating) return cameraTarget;
    return context.localPosition->value;
}

// The context owns nothing: game, visual, hud and the world's components must outlive it.
WorldFrameContext BuildWorldFrameContext(const core::GameState& game, const application::MapVisual& visual,
                                         int localPlayer, const application::client::HudState& hud,
                                         const core::Vec2* cameraTargetOverride, RenderState& state) {
    WorldFrameContext context;
    context.game = &game;
    context.visual = &visual;
    context.world = game.world.get();
    context.localPlayer = localPlayer;
    context.hud = &hud;
    context.cameraTargetOverride = cameraTargetOverride;
    context.frameStep = state.frameStep <= kMaxFrameStep ? state.frameStep : kMaxFrameStep;
    // A finite override of 0 or more replaces the clock, which makes animated passes repeatable;
    // NaN, infinity and negative values fall back to GetTime().
    const double override = state.sceneTimeOverride;
    const double time = std::isfinite(override) && override >= 0.0 ? override : GetTime();
    context.sceneTime = static_cast<float>(time);
    state.sceneTime = context.sceneTime;
    if (context.world != nullptr) {
        context.localPosition = context.world->TryGetPlayerPosition(localPlayer);
        context.localVelocity = context.world->TryGetPlayerVelocity(localPlayer);
        context.localState = context.world->TryGetPlayerState(localPlayer);
        context.localCapture = context.world->TryGetPlayerCapture(localPlayer);
        context.localHealth = context.world->TryGetPlayerHealth(localPlayer);
    }
    return context;
}

RenderCaptureScope::RenderCaptureScope(RenderCaptureState& capture, uint64_t slot) : capture_(capture), slot_(slot) {
    if (!capture_.enabled) return;
    start_ = ReadRenderCounters();
    startNs_ = NowNs();
    const RenderCaptureObserverBinding& binding = GetRenderCaptureObserverBinding();
    if (slot_ < kCapturePresent && binding.fn != nullptr) {
        // Adding 1 keeps 0 free to mean that no observer was told, even for capture frame 0.
        frame_ = capture_.frame + 1;
        binding.fn(binding.user, frame_, slot_, 1);
    }
}

RenderCaptureScope::~RenderCaptureScope() {
    if (!capture_.enabled || slot_ >= kRenderCaptureSlots) return;
    RenderCaptureSlot& slot = capture_.slots[slot_];
    // Time and counters accumulate, so several scopes on one slot add up, while the valid flag is
    // that of the last scope to end.
    slot.milliseconds += static_cast<double>(NowNs() - startNs_) / 1e6;
    const RenderCounters delta = RenderCountersDelta(ReadRenderCounters(), start_);
    slot.flags = delta.valid ? 1 : 0;
    slot.counters[0] += delta.drawCalls;
    slot.counters[1] += delta.triangles;
    slot.counters[2] += delta.vertices;
    slot.counters[3] += delta.textureBinds;
    slot.counters[4] += delta.textureUploads;
    const RenderCaptureObserverBinding& binding = GetRenderCaptureObserverBinding();
    // The end is reported just when the constructor reported a begin, so an observer bound in
    // between never gets an unmatched end.
    if (frame_ != 0 && slot_ < kCapturePresent && binding.fn != nullptr) binding.fn(binding.user, frame_, slot_, 0);
}

}  // namespace infra::render_internal
