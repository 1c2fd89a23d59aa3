#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "infra/audio/gameplay_mixer.h"

namespace infra::audio_detail {
namespace {

constexpr float kPanFar = 0.9855f;   // a voice fully to one side: the near channel
constexpr float kPanNear = 0.1495f;  // and the far channel
constexpr float kCentre = 0.6875f;   // both channels of a centred voice
constexpr float kSide = 750.0f;      // beyond the pan range, inside hearing range
constexpr float kSideGain = 1.0f - kSide / 816.0f;

struct Frames {
    std::vector<float> samples;  // interleaved left, right
    size_t size() const { return samples.size() / 2; }
    float Left(size_t i) const { return samples[2 * i]; }
    float Right(size_t i) const { return samples[2 * i + 1]; }
    float LastLeft() const { return Left(size() - 1); }
    float LastRight() const { return Right(size() - 1); }
};

std::vector<float> Constant(size_t n, float v) { return std::vector<float>(n, v); }

GameplayAudioScene ActiveScene(int32_t generation) {
    GameplayAudioScene scene;
    scene.generation = generation;
    scene.active = true;
    return scene;
}

GameplayAudioSource Thrust(uint32_t id, float x) {
    GameplayAudioSource s;
    s.position = {x, 0.0f};
    s.id = id;
    s.owner = 1;
    s.volume = 1.0f;
    s.active = true;
    return s;
}

GameplayAudioEvent Event(uint32_t kind, float x, int32_t generation, float volume = 1.0f) {
    GameplayAudioEvent e;
    e.position = {x, 0.0f};
    e.kind = kind;
    e.volume = volume;
    e.generation = generation;
    return e;
}

// Renders in 1,024-frame callbacks; `scene`, when given, is published before
// each one as the game thread does every frame.
Frames Render(GameplayMixer& mixer, size_t frames, const GameplayAudioScene* scene = nullptr) {
    Frames out;
    out.samples.resize(frames * 2);
    for (size_t done = 0; done < frames;) {
        const unsigned chunk = static_cast<unsigned>(std::min<size_t>(1024, frames - done));
        if (scene != nullptr) mixer.PublishScene(*scene);
        mixer.Render(out.samples.data() + 2 * done, chunk);
        done += chunk;
    }
    return out;
}

float Peak(const Frames& f) {
    float peak = 0.0f;
    for (float v : f.samples) peak = std::max(peak, std::fabs(v));
    return peak;
}

GameplaySamples AllKinds(float level, size_t length = 96000) {
    GameplaySamples s;
    s.shot = Constant(length, level);
    s.explosion = Constant(length, level);
    s.thrustLoop = Constant(length, level);
    s.hookDeploy = Constant(length, level);
    s.hookHitStone = Constant(length, level);
    s.hookHitVegetation = Constant(length, level);
    s.hookMiss = Constant(length, level);
    return s;
}

TEST(GameplayMixer, FullRingRefusesAndKeepsTheWaitingEvents) {
    GameplayMixer mixer;
    mixer.SetSamples(AllKinds(0.5f));
    // Events of a scene that has not arrived wait in the ring.
    for (int i = 0; i < 127; ++i) ASSERT_TRUE(mixer.QueueEvent(Event(0, 0.0f, 1))) << i;
    EXPECT_FALSE(mixer.QueueEvent(Event(0, 0.0f, 1)));
    EXPECT_EQ(Peak(Render(mixer, 1024)), 0.0f);
    EXPECT_FALSE(mixer.QueueEvent(Event(0, 0.0f, 1)));

    const GameplayAudioScene scene = ActiveScene(1);
    EXPECT_GT(Peak(Render(mixer, 1024, &scene)), 0.0f);
    EXPECT_TRUE(mixer.QueueEvent(Event(0, 0.0f, 1)));
}

TEST(GameplayMixer, EventsWaitForTheirSceneAndOlderOnesDrop) {
    GameplayMixer mixer;
    mixer.SetSamples(AllKinds(0.5f));
    const GameplayAudioScene five = ActiveScene(5);
    Render(mixer, 2048, &five);

    ASSERT_TRUE(mixer.QueueEvent(Event(0, 0.0f, 6)));
    EXPECT_EQ(Peak(Render(mixer, 2048, &five)), 0.0f);
    const GameplayAudioScene six = ActiveScene(6);
    EXPECT_GT(Peak(Render(mixer, 2048, &six)), 0.1f);

    GameplayMixer later;
    later.SetSamples(AllKinds(0.5f));
    Render(later, 2048, &six);
    ASSERT_TRUE(later.QueueEvent(Event(0, 0.0f, 5)));
    EXPECT_EQ(Peak(Render(later, 2048, &six)), 0.0f);
    // An older event in front does not hold back the current one behind it.
    ASSERT_TRUE(later.QueueEvent(Event(0, 0.0f, 5)));
    ASSERT_TRUE(later.QueueEvent(Event(0, 0.0f, 6)));
    EXPECT_GT(Peak(Render(later, 2048, &six)), 0.1f);
}

TEST(GameplayMixer, OnlyTheNewestOfSeveralScenesIsHeard) {
    GameplayMixer mixer;
    mixer.SetSamples(AllKinds(1.0f, 400000));
    uint32_t id = 1;
    // Rounds of one to three scenes between two callbacks recycle every slot.
    const int counts[] = {3, 1, 2, 3, 2, 1, 3};
    float side = 1.0f;
    for (int count : counts) {
        for (int i = 0; i < count; ++i) {
            side = -side;
            GameplayAudioScene scene = ActiveScene(1);
            scene.sources[0] = Thrust(id++, side * kSide);
            mixer.PublishScene(scene);
        }
        const Frames f = Render(mixer, 8192);
        const float near = side < 0.0f ? f.LastLeft() : f.LastRight();
        const float far = side < 0.0f ? f.LastRight() : f.LastLeft();
        ASSERT_GT(far, 0.0f);
        EXPECT_NEAR(far / near, kPanNear / kPanFar, 1e-3) << "round of " << count;
    }
}

TEST(GameplayMixer, NewGenerationResetsOnlyWhenActive) {
    struct Case {
        bool active;
        bool cut;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        GameplayMixer mixer;
        mixer.SetSamples(AllKinds(1.0f, 200000));
        const GameplayAudioScene one = ActiveScene(1);
        mixer.PublishScene(one);
        ASSERT_TRUE(mixer.QueueEvent(Event(0, 0.0f, 1)));
        const Frames before = Render(mixer, 20000, &one);
        ASSERT_NEAR(before.LastLeft(), 0.4f * kCentre, 1e-3);

        GameplayAudioScene two = ActiveScene(2);
        two.active = c.active;
        const Frames after = Render(mixer, 10000, &two);
        if (c.cut) {
            EXPECT_EQ(after.Left(0), 0.0f);
        } else {
            EXPECT_GT(after.Left(0), 0.99f * before.LastLeft());
            EXPECT_LT(after.LastLeft(), 1e-3f * before.LastLeft());
        }
    }
}

TEST(GameplayMixer, VanishedSourceFreesItsVoiceOnceItsGainsAreNearZero) {
    GameplayMixer mixer;
    mixer.SetSamples(AllKinds(1.0f, 400000));
    GameplayAudioScene scene = ActiveScene(1);
    scene.sources[3] = Thrust(7, 0.0f);
    const Frames playing = Render(mixer, 20000, &scene);
    ASSERT_NEAR(playing.LastLeft(), 0.24f * kCentre, 1e-3);

    scene.sources[3] = GameplayAudioSource{};
    const Frames fading = Render(mixer, 20000, &scene);
    size_t last = 0;
    for (size_t i = 0; i < fading.size(); ++i) {
        if (fading.Left(i) != 0.0f || fading.Right(i) != 0.0f) last = i;
    }
    // About 4,000 frames at 1/384 of the gains per frame from 0.33 to 0.00001.
    EXPECT_GT(last, 3500u);
    const float sum = fading.Left(last) + fading.Right(last);
    EXPECT_GE(sum, 0.999e-5f);
    EXPECT_LT(sum, 1.003e-5f);
}

TEST(GameplayMixer, SourcesBeyondBusyLoopVoicesWaitForAFreeOne) {
    GameplayMixer mixer;
    mixer.SetSamples(AllKinds(1.0f, 400000));
    GameplayAudioScene left = ActiveScene(1);
    for (uint32_t i = 0; i < 64; ++i) left.sources[i] = Thrust(i + 1, -kSide);
    Render(mixer, 4096, &left);

    // 64 new projectiles while the 64 old voices still fade out: none gets one.
    GameplayAudioScene right = ActiveScene(1);
    for (uint32_t i = 0; i < 64; ++i) right.sources[i] = Thrust(i + 100, kSide);
    const Frames busy = Render(mixer, 2048, &right);
    ASSERT_GT(busy.LastLeft(), 0.0f);
    EXPECT_NEAR(busy.LastRight() / busy.LastLeft(), kPanNear / kPanFar, 1e-3);

    const Frames freed = Render(mixer, 20000, &right);
    EXPECT_NEAR(freed.LastLeft() / freed.LastRight(), kPanNear / kPanFar, 1e-3);
}

TEST(GameplayMixer, ThirtyThirdOneShotIsDropped) {
    for (const int shots : {31, 32}) {
        GameplayMixer mixer;
        mixer.SetSamples(AllKinds(1.0f));
        const GameplayAudioScene scene = ActiveScene(1);
        mixer.PublishScene(scene);
        for (int i = 0; i < shots; ++i) ASSERT_TRUE(mixer.QueueEvent(Event(0, -kSide, 1)));
        // A louder kind on the other side shows whether it found a voice.
        ASSERT_TRUE(mixer.QueueEvent(Event(4, kSide, 1)));
        const Frames f = Render(mixer, 20000, &scene);
        const float ratio = f.LastRight() / f.LastLeft();
        if (shots == 32) {
            EXPECT_NEAR(ratio, kPanNear / kPanFar, 1e-3);
        } else {
            EXPECT_GT(ratio, 0.3f);
        }
    }
}

TEST(GameplayMixer, FourthOverlappingShotPlaysAtHalfTheFirstOnesLevel) {
    GameplayMixer mixer;
    mixer.SetSamples(AllKinds(1.0f, 200000));
    const GameplayAudioScene scene = ActiveScene(1);
    mixer.PublishScene(scene);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(mixer.QueueEvent(Event(0, -kSide, 1)));
    ASSERT_TRUE(mixer.QueueEvent(Event(0, kSide, 1)));
    const Frames f = Render(mixer, 20000, &scene);
    // left = g (far * firstThree + near * fourth), right = g (near * firstThree + far * fourth)
    const float l = f.LastLeft() / kSideGain, r = f.LastRight() / kSideGain;
    const float det = kPanFar * kPanFar - kPanNear * kPanNear;
    const float firstThree = (kPanFar * l - kPanNear * r) / det;
    const float fourth = (kPanFar * r - kPanNear * l) / det;
    EXPECT_NEAR(fourth, 0.5f * 0.40f, 1e-3);
    EXPECT_NEAR(firstThree, 0.40f * (1.0f + 1.0f / std::sqrt(2.0f) + 1.0f / std::sqrt(3.0f)), 1e-3);
}

TEST(GameplayMixer, FarExplosionsAreQuietAndLowPassedThenDropped) {
    // Samples alternating 1, 0: a strong top octave over a steady half.
    std::vector<float> buzz(200000);
    for (size_t i = 0; i < buzz.size(); i += 2) buzz[i] = 1.0f;
    struct Case {
        float distance;
        float level;   // settled mean of the right channel
        float ripple;  // peak-to-peak over the mean: above for near, below for far
    };
    const float base2000 = 1.0f - 0.125f * 0.125f * (3.0f - 0.25f);
    const Case cases[] = {
        {0.0f, 0.60f * kCentre * 0.5f, 0.5f},
        {2000.0f, 0.60f * kPanFar * 0.5f * base2000 / (1.0f + 2000.0f / 600.0f), 0.06f},
        {2560.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        GameplayMixer mixer;
        GameplaySamples samples;
        samples.explosion = buzz;
        mixer.SetSamples(samples);
        const GameplayAudioScene scene = ActiveScene(1);
        mixer.PublishScene(scene);
        ASSERT_TRUE(mixer.QueueEvent(Event(1, c.distance, 1)));
        const Frames f = Render(mixer, 20000, &scene);
        float lo = 1.0f, hi = 0.0f;
        for (size_t i = f.size() - 200; i < f.size(); ++i) {
            lo = std::min(lo, f.Right(i));
            hi = std::max(hi, f.Right(i));
        }
        const float mean = 0.5f * (lo + hi);
        if (c.level == 0.0f) {
            EXPECT_EQ(Peak(f), 0.0f) << c.distance;
            continue;
        }
        EXPECT_NEAR(mean, c.level, 0.02f * c.level) << c.distance;
        if (c.distance > 0.0f) {
            EXPECT_LT((hi - lo) / mean, c.ripple) << c.distance;
        } else {
            EXPECT_GT((hi - lo) / mean, c.ripple) << c.distance;
        }
    }
}

// A low-passed one-shot that runs out still rings out through its filter on
// the frame it ends, and is silent after it.
TEST(GameplayMixer, AnEndingExplosionRingsOutOnceThroughItsFilter) {
    constexpr size_t kLength = 3000;
    GameplayMixer mixer;
    GameplaySamples samples;
    samples.explosion = Constant(kLength, 1.0f);
    mixer.SetSamples(samples);
    const GameplayAudioScene scene = ActiveScene(1);
    mixer.PublishScene(scene);
    ASSERT_TRUE(mixer.QueueEvent(Event(1, 2000.0f, 1)));  // far: strongly low-passed
    const Frames f = Render(mixer, kLength + 64, &scene);
    const float last = f.Right(kLength - 1), ending = f.Right(kLength);
    ASSERT_GT(last, 0.0f);
    EXPECT_GT(ending, 0.0f);
    EXPECT_LT(ending, last);
    EXPECT_EQ(f.Right(kLength + 1), 0.0f);
    EXPECT_EQ(f.Left(kLength + 1), 0.0f);
}

// The output frames at which a thrust loop sounds, for a buffer that is
// silent but for [from, to).
std::vector<size_t> SoundingFrames(std::vector<float> buffer, uint64_t loopStart, size_t frames) {
    GameplayMixer mixer;
    GameplaySamples samples;
    samples.thrustLoop = std::move(buffer);
    samples.loopStart = loopStart;
    samples.loopEnd = 216000;
    mixer.SetSamples(std::move(samples));
    GameplayAudioScene scene = ActiveScene(1);
    scene.sources[0] = Thrust(1, 0.0f);
    const Frames f = Render(mixer, frames, &scene);
    std::vector<size_t> sounding;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f.Left(i) != 0.0f) sounding.push_back(i);
    }
    return sounding;
}

TEST(GameplayMixer, LoopRegionsShorterThanTheLoopEnd) {
    // Six samples from index 2: a four-sample loop, too short for a crossfade.
    const std::vector<size_t> tiny = SoundingFrames({0, 0, 1, 0, 0, 0}, 2, 64);
    std::vector<size_t> expected;
    for (size_t i = 2; i < 64; i += 4) expected.push_back(i);
    EXPECT_EQ(tiny, expected);

    // A buffer that ends before the loop end wraps at its own end, to the
    // loop start plus the 1,920-frame crossfade.
    std::vector<float> buffer(100000, 0.0f);
    std::fill(buffer.begin() + 99000, buffer.end(), 1.0f);
    const std::vector<size_t> sounding = SoundingFrames(buffer, 48000, 151000);
    ASSERT_EQ(sounding.size(), 2000u);
    EXPECT_EQ(sounding.front(), 99000u);
    EXPECT_EQ(sounding[999], 99999u);
    EXPECT_EQ(sounding[1000], 100000u + (99000u - 49920u));
    EXPECT_EQ(sounding.back(), 150079u);
}

TEST(GameplayMixer, LoudSamplesNeverLeaveTheOutputAboveOne) {
    GameplayMixer mixer;
    std::vector<float> wild(96000);
    for (size_t i = 0; i < wild.size(); ++i) wild[i] = (i / 3) % 2 ? 2.0f : -2.0f;
    GameplaySamples samples;
    samples.shot = wild;
    samples.explosion = wild;
    samples.thrustLoop = wild;
    samples.hookHitVegetation = wild;
    mixer.SetSamples(std::move(samples));
    GameplayAudioScene scene = ActiveScene(1);
    for (uint32_t i = 0; i < 64; ++i) scene.sources[i] = Thrust(i + 1, 0.0f);
    mixer.PublishScene(scene);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(mixer.QueueEvent(Event(4, 0.0f, 1)));
        ASSERT_TRUE(mixer.QueueEvent(Event(1, 0.0f, 1)));
        ASSERT_TRUE(mixer.QueueEvent(Event(0, 0.0f, 1)));
    }
    const Frames f = Render(mixer, 20000, &scene);
    EXPECT_GT(Peak(f), 0.95f);
    EXPECT_LE(Peak(f), 1.0f);
}

// The game thread publishes a scene and queues a one-shot every frame while
// the audio thread renders. Every 50th frame it waits until a callback has
// begun after its publication, so that callback took the scene and every
// event before it whatever the scheduler did in between: the ring never
// fills, and the thrust of the scenes taken is heard.
TEST(GameplayMixer, ScenesAndEventsFromAnotherThread) {
    GameplayMixer mixer;
    mixer.SetSamples(AllKinds(0.7f, 20000));
    std::atomic<uint64_t> callbacks{0};
    std::atomic<bool> done{false};
    int refused = 0;
    std::thread game([&] {
        for (int frame = 0; frame < 3000; ++frame) {
            GameplayAudioScene scene = ActiveScene(frame / 700);
            for (uint32_t i = 0; i < 64; ++i) {
                scene.sources[i] = Thrust(i + 1, static_cast<float>((frame * 7 + i * 31) % 1600) - 800.0f);
                scene.sources[i].send = 0.5f;
                scene.sources[i].active = (frame + i) % 5 != 0;
            }
            mixer.PublishScene(scene);
            GameplayAudioEvent e = Event(frame % 7, static_cast<float>(frame % 900) - 450.0f, frame / 700);
            e.send = 1.0f;
            if (!mixer.QueueEvent(e)) ++refused;
            if (frame % 50 == 49) {
                // The callback that was running may have begun before the
                // publication; the one after it began after.
                const uint64_t seen = callbacks.load();
                while (callbacks.load() < seen + 2) std::this_thread::yield();
            }
        }
        done = true;
    });
    std::vector<float> out(2 * 256);
    float peak = 0.0f;
    bool finite = true;
    while (!done) {
        mixer.Render(out.data(), 256);
        for (float v : out) {
            finite = finite && std::isfinite(v);
            peak = std::max(peak, std::fabs(v));
        }
        callbacks.fetch_add(1);
        // A real audio thread waits for its device between callbacks.
        std::this_thread::yield();
    }
    game.join();
    EXPECT_EQ(refused, 0) << "a mixer whose callbacks keep coming never fills its ring";
    EXPECT_TRUE(finite);
    EXPECT_GT(peak, 0.0f);
    EXPECT_LE(peak, 1.0f);
}

TEST(GameplayMixer, SpatialPanAndPitchSequence) {
    const struct {
        float x;
        float pan;
    } pans[] = {{-1000.0f, 0.9f}, {-360.0f, 0.7f}, {0.0f, 0.5f}, {360.0f, 0.3f}, {721.0f, 0.1f}};
    for (const auto& p : pans) {
        EXPECT_FLOAT_EQ(RaylibSpatialPan({p.x + 100.0f, 5.0f}, {100.0f, -40.0f}), p.pan) << p.x;
    }

    unsigned state = 0;
    EXPECT_FLOAT_EQ(NextGameplayPitch(state), 0.9803106f);
    EXPECT_EQ(state, 0x9E3779B9u);
    EXPECT_FLOAT_EQ(NextGameplayPitch(state), 0.9807769f);
    state = 0xFFFFFFFFu;
    NextGameplayPitch(state);
    EXPECT_EQ(state, 0x9E3779B8u);
    for (int i = 0; i < 1000; ++i) {
        const float pitch = NextGameplayPitch(state);
        ASSERT_GE(pitch, 0.98f);
        ASSERT_LE(pitch, 1.02f);
    }
}

}  // namespace
}  // namespace infra::audio_detail
