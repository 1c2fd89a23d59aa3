// Cost of one 1,024-frame gameplay mixer callback (21.3 ms of sound at 48 kHz)
// with all 64 loop voices and all 32 one-shot voices playing, a scene
// published before every callback as the game thread does each frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "infra/audio/gameplay_mixer.h"

namespace {

using namespace infra::audio_detail;

constexpr unsigned kCallbackFrames = 1024;

std::vector<float> Tone(size_t frames, float hz) {
    std::vector<float> s(frames);
    for (size_t i = 0; i < frames; ++i) s[i] = 0.3f * std::sin(2.0f * 3.14159265f * hz * static_cast<float>(i) / 48000.0f);
    return s;
}

void BM_GameplayMixerCallback(benchmark::State& state) {
    GameplayMixer mixer;
    GameplaySamples samples;
    // A minute of every sound, so no voice runs out while the bench runs.
    const std::vector<float> longTone = Tone(48000 * 60, 220.0f);
    samples.shot = longTone;
    samples.explosion = longTone;
    samples.thrustLoop = Tone(240000, 110.0f);
    samples.hookDeploy = longTone;
    samples.hookHitStone = longTone;
    samples.hookHitVegetation = longTone;
    samples.hookMiss = longTone;
    samples.loopStart = 48000;
    samples.loopEnd = 216000;
    mixer.SetSamples(std::move(samples));

    GameplayAudioScene scene;
    scene.active = true;
    scene.generation = 1;
    for (uint32_t i = 0; i < 64; ++i) {
        GameplayAudioSource& s = scene.sources[i];
        s.position = {static_cast<float>(i) * 20.0f - 640.0f, 100.0f};
        s.id = i + 1;
        s.owner = static_cast<int32_t>(i % 16);
        s.volume = 1.0f;
        s.send = 0.3f;
        s.active = true;
        s.pitch = 0.98f + 0.04f * static_cast<float>(i) / 64.0f;
    }
    std::vector<float> out(2 * kCallbackFrames);
    uint32_t tick = 0;
    for (auto _ : state) {
        // Keep every one-shot voice busy: events that find no free voice are dropped.
        for (uint32_t k = 0; k < 32; ++k) {
            GameplayAudioEvent e;
            e.position = {static_cast<float>(k) * 40.0f - 640.0f, 0.0f};
            e.kind = k % 6;
            e.volume = 1.0f;
            e.send = 0.5f;
            e.generation = 1;
            mixer.QueueEvent(e);
        }
        for (GameplayAudioSource& s : scene.sources) s.position.x += (tick % 2 ? 1.0f : -1.0f);
        mixer.PublishScene(scene);
        mixer.Render(out.data(), kCallbackFrames);
        benchmark::DoNotOptimize(out.data());
        ++tick;
    }
    state.counters["callback_period_ms"] = 1000.0 * kCallbackFrames / 48000.0;
}
BENCHMARK(BM_GameplayMixerCallback)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
