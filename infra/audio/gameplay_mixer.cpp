/*
 * Mixes one-shot and looping voices into stereo blocks on the audio thread, fed by a game thread
 * that hands over scenes and events without locks. Each Render takes the newest scene first, then
 * the queued events, then computes target gains; the order matters because events are matched
 * against the scene's generation and new voices need targets before the first frame. Within the
 * block, gains, filters and the overall fade glide toward those targets frame by frame. Voice
 * sends feed a delay line whose two taps return as the reflection, and a soft clipper bounds the
 * sum. BindGameplayMixer chooses which mixer the stream callback renders.
 */
#include "infra/audio/gameplay_mixer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace infra::audio_detail {
namespace {

constexpr int kOneShotVoices = 32;
constexpr int kLoopVoices = kGameplaySourceCount;
// One slot stays empty to tell a full ring from an empty one, so at most 127 events wait at once.
constexpr uint32_t kRingSlots = 128;
// The exchange word carries a slot index 0 to 2 in its low two bits and this flag above them, set
// when the slot holds a scene the audio thread has not taken.
constexpr uint32_t kFreshBit = 4;
constexpr uint32_t kSlotMask = 3;
// 125 ms at 48 kHz. The taps are offsets ahead of the write position, where the oldest frames lie,
// so a larger offset is a shorter delay: 2880 reads 6000 - 2880 = 3120 frames back (65 ms), and
// 960 reads 5040 back (105 ms).
constexpr uint32_t kDelayFrames = 6000;
constexpr uint32_t kTapA = 2880;
constexpr uint32_t kTapB = 960;
// 0.25 s at 48 kHz without a new scene silences the thrust: a stalled game thread.
constexpr uint32_t kStaleFrames = 12000;
constexpr float kSampleRate = 48000.0f;
constexpr float kHearingRange = 816.0f;
constexpr float kPanRange = 720.0f;
// Fractions of the remaining distance covered per frame, not linear steps: 1/480 gives a time
// constant of about 10 ms, 1/384 about 8 ms.
constexpr float kRise = 1.0f / 480.0f;
constexpr float kFall = 1.0f / 384.0f;
constexpr float kFadeStep = 1.0f / 480.0f;
constexpr float kCoefficientStep = 1.0f / 480.0f;
constexpr float kFreeGainSum = 0.00001f;
constexpr float kSendLevel = 0.09f;
constexpr float kReflectionSmoothing = 0.22f;
constexpr float kReflectionFeedback = 0.12f;
constexpr float kClipKnee = 0.85f;
constexpr float kClipRoom = 0.15f;
constexpr uint64_t kLongCrossfade = 1920;
// Eight times the long crossfade, so both rules in ResolveLoop meet here: 15360 / 8 = 1920.
constexpr uint64_t kLongCrossfadeSpan = 15360;
constexpr float kLoopWeight = 0.24f;
constexpr uint32_t kExplosionKind = 1;

// Indexed by event kind, in the same order as the cases of BufferFor.
constexpr float kBaseVolume[6] = {0.40f, 0.60f, 0.15f, 0.65f, 1.00f, 0.10f};

}  // namespace

// Named, as the mixer's state that holds them is: types of the nameless
// namespace would make that state a different type in every file.
namespace gameplay_mixer_parts {

// State of one voice in either pool. The gains start at zero and approach their targets, so a new
// voice fades in instead of clicking. Only loop voices use id, owner and seen; one-shots leave
// them at their defaults.
struct MixerVoice {
    core::Vec2 position;
    double readPosition = 0.0;
    uint32_t id = 0;
    int32_t owner = -1;
    uint32_t kind = 0;
    float volume = 0.0f;
    float send = 0.0f;
    float rate = 1.0f;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    float targetLeft = 0.0f;
    float targetRight = 0.0f;
    float lowPass = 0.0f;
    float coefficient = 1.0f;
    float targetCoefficient = 1.0f;
    bool active = false;
    // Set when the latest scene still lists this loop voice. An unseen voice gets zero targets and
    // keeps its slot until it has faded out.
    bool seen = false;
};

struct StereoFrame {
    float left = 0.0f;
    float right = 0.0f;
};

}  // namespace gameplay_mixer_parts

namespace {

using gameplay_mixer_parts::MixerVoice;
using gameplay_mixer_parts::StereoFrame;

float Clamp01(float v) {
    // Written as a negated comparison so that NaN also becomes 0.
    if (!(v > 0.0f)) return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

// The result is positive for every input, so a read position can only move forward. NaN and
// infinities play at normal speed.
float ClampPitch(float pitch) {
    if (!std::isfinite(pitch)) return 1.0f;
    return std::clamp(pitch, 0.98f, 1.02f);
}

float BaseVolume(uint32_t kind) { return kind < 6 ? kBaseVolume[kind] : 0.0f; }

float Distance(core::Vec2 a, core::Vec2 b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Falls linearly from 1 at the listener to 0 at 816 units; 408 units gives 0.5. A NaN distance
// also gives 0, because std::max keeps its first argument when the comparison fails.
float OneShotDistanceGain(float d) { return std::max(0.0f, 1.0f - d / kHearingRange); }

// Explosions carry much further than the other sounds, then fade out smoothly
// between 1,920 and 2,560 units.
float ExplosionDistanceGain(float d) {
    const float t = (d - 1920.0f) / 640.0f;
    float base = 0.0f;
    if (t < 0.0f) {
        base = 1.0f;
    } else if (t > 1.0f) {
        base = 0.0f;
    } else {
        // Smoothstep from 1 down to 0. At 2,240 units t is 0.5 and base is 0.5, which the division
        // below turns into about 0.106.
        base = 1.0f - t * t * (3.0f - 2.0f * t);
    }
    return base / (1.0f + d / 600.0f);
}

float DistanceGain(uint32_t kind, float d) {
    return kind == kExplosionKind ? ExplosionDistanceGain(d) : OneShotDistanceGain(d);
}

// Far explosions lose their highs the way a distant blast does.
float ExplosionCoefficient(float d) {
    // The cutoff falls from 18 kHz at the listener toward 300 Hz far away. As a one-pole
    // coefficient that is about 0.905 down to 0.039.
    const float cutoff = 300.0f + 17700.0f * std::exp(-d / 210.0f);
    return 1.0f - std::exp(-2.0f * static_cast<float>(M_PI) * cutoff / kSampleRate);
}

float CoefficientFor(uint32_t kind, float d) {
    // A coefficient of 1 makes the low-pass output equal its input, so the other kinds pass
    // unfiltered.
    return kind == kExplosionKind ? ExplosionCoefficient(d) : 1.0f;
}

// A gain or a position that is not a number is heard as silence, not as noise.
void SetPannedTargets(MixerVoice& voice, core::Vec2 listener, float g) {
    if (!(g > 0.0f) || !std::isfinite(g)) {
        voice.targetLeft = 0.0f;
        voice.targetRight = 0.0f;
        return;
    }
    // Negative is left of the listener. Beyond 720 units to either side the pan stays at the edge
    // weights, which equal the curve below at p = -1 and p = 1, so there is no jump.
    const float p = (voice.position.x - listener.x) / kPanRange;
    if (p < -1.0f) {
        voice.targetLeft = 0.9855f * g;
        voice.targetRight = 0.1495f * g;
    } else if (p > 1.0f) {
        voice.targetLeft = 0.1495f * g;
        voice.targetRight = 0.9855f * g;
    } else if (std::isfinite(p)) {
        const float a = 0.5f - 0.4f * p;
        const float b = 1.0f - a;
        // At the centre a and b are both 0.5 and each side gets 0.25 * 2.75 = 0.6875 of g. At p =
        // -1, a is 0.9 and the left side gets 0.9855.
        voice.targetLeft = 0.5f * a * (3.0f - a * a) * g;
        voice.targetRight = 0.5f * b * (3.0f - b * b) * g;
    } else {
        voice.targetLeft = 0.0f;
        voice.targetRight = 0.0f;
    }
}

// Moves a fixed fraction of the gap, so a gain nears zero without a definite end; the loop voices
// therefore need kFreeGainSum to decide when they are silent.
float Approach(float current, float target) {
    return current + (target - current) * (current <= target ? kRise : kFall);
}

float Interpolate(const float* s, uint64_t i, uint64_t next, double position) {
    const float a = s[i];
    return a + (s[next] - a) * static_cast<float>(position - static_cast<double>(i));
}

// Leaves magnitudes up to 0.85 untouched and bends the rest toward 1. An input of 1.0 gives over =
// 1 and 0.85 + 0.15 * 0.5 = 0.925. The slope is 1 at the knee, so the curve has no corner there.
float SoftClip(float v) {
    const float magnitude = std::fabs(v);
    if (!(magnitude > kClipKnee)) return v;
    const float over = (magnitude - kClipKnee) / kClipRoom;
    const float clipped = kClipKnee + kClipRoom * (1.0f - 1.0f / (over + 1.0f));
    return v < 0.0f ? -clipped : clipped;
}

// The loop region of the thrust buffer, resolved once per callback.
struct LoopRegion {
    const float* samples = nullptr;
    uint64_t end = 0;
    uint64_t last = 0;
    uint64_t start = 0;
    uint64_t span = 0;
    uint64_t crossfade = 0;
};

// Clamps the loop points to the buffer so that start <= last < end and the span is at least 1. An
// empty buffer leaves samples null, which Render checks before reading. Spans under 8 samples get
// no crossfade.
LoopRegion ResolveLoop(const std::vector<float>& buffer, uint64_t loopStart, uint64_t loopEnd) {
    LoopRegion r;
    const uint64_t len = buffer.size();
    if (len == 0) return r;
    r.samples = buffer.data();
    r.end = loopEnd == 0 ? len : std::min(loopEnd, len);
    r.last = r.end - 1;
    r.start = std::min(loopStart, r.last);
    r.span = r.end - r.start;
    r.crossfade = r.span >= kLongCrossfadeSpan ? kLongCrossfade : r.span / 8;
    return r;
}

float LoopSampleAt(const LoopRegion& r, double position) {
    const uint64_t i = static_cast<uint64_t>(position);
    uint64_t next = i + 1;
    // The last sample has no successor. Without a crossfade its neighbour is the loop start; with
    // one it is repeated, since by then the blend in Render is almost entirely the loop's head.
    // The caller must keep position below the loop end.
    if (i >= r.last) next = r.crossfade == 0 ? r.start : r.last;
    return Interpolate(r.samples, i, next, position);
}

std::atomic<GameplayMixer*> bound{nullptr};
// Callbacks between taking the bound mixer and being done with it: unbinding
// waits for them, so a mixer is never freed under the audio thread.
std::atomic<int> rendering{0};

}  // namespace

// The game thread owns writeIndex and advances head; the audio thread owns readIndex, advances
// tail and keeps the voices, the delay and current to itself. The threads meet only in exchange,
// head and tail, which hand over slots and ring entries.
struct GameplayMixer::Impl {
    GameplaySamples samples;
    std::vector<float> empty;

    std::array<GameplayAudioScene, 3> slots{};
    // Together with writeIndex 2 and readIndex 0 this names each slot once. Every exchange swaps
    // one index for another, so the two threads never hold the same slot.
    std::atomic<uint32_t> exchange{1};
    uint32_t writeIndex = 2;
    uint32_t readIndex = 0;
    GameplayAudioScene current;

    std::array<GameplayAudioEvent, kRingSlots> ring{};
    std::atomic<uint32_t> head{0};
    std::atomic<uint32_t> tail{0};

    std::array<MixerVoice, kOneShotVoices> oneShots{};
    std::array<MixerVoice, kLoopVoices> loops{};
    std::array<StereoFrame, kDelayFrames> delay{};
    uint32_t delayWrite = 0;
    // Starts at the limit, so thrust counts as stale until a first scene arrives.
    uint32_t staleness = kStaleFrames;
    StereoFrame reflection;
    float fade = 0.0f;

    const std::vector<float>& BufferFor(uint32_t kind) const {
        switch (kind) {
        case 0: return samples.shot;
        case 1: return samples.explosion;
        case 2: return samples.hookDeploy;
        case 3: return samples.hookHitStone;
        case 4: return samples.hookHitVegetation;
        case 5: return samples.hookMiss;
        default: return empty;
        }
    }

    void TakeFreshScene();
    void AdoptScene(const GameplayAudioScene& scene);
    void TakeEvents();
    void StartEvent(const GameplayAudioEvent& event);
    void SetTargets();
};

void GameplayMixer::Impl::TakeFreshScene() {
    // Without this test the exchange would trade the current slot for one already given back, and
    // an older scene would return.
    if ((exchange.load(std::memory_order_acquire) & kFreshBit) == 0) return;
    // The old read slot goes back without the fresh bit, and the mask strips that bit from the
    // index received.
    readIndex = exchange.exchange(readIndex, std::memory_order_acq_rel) & kSlotMask;
    AdoptScene(slots[readIndex]);
}

void GameplayMixer::Impl::AdoptScene(const GameplayAudioScene& scene) {
    // A new match starts from a clean soundscape; an inactive scene only fades.
    if (scene.generation != current.generation && scene.active) {
        oneShots.fill(MixerVoice{});
        loops.fill(MixerVoice{});
        delay.fill(StereoFrame{});
        reflection = StereoFrame{};
    }
    current = scene;
    staleness = 0;
    for (MixerVoice& v : loops) v.seen = false;
    if (!current.active) return;
    for (const GameplayAudioSource& source : current.sources) {
        // The negated comparison also skips a NaN volume.
        if (!source.active || !(source.volume > 0.0f)) continue;
        MixerVoice* voice = nullptr;
        for (MixerVoice& v : loops) {
            // Matching by id and owner lets a voice keep its read position and gains when its
            // source moves to another place in the array.
            if (v.active && v.id == source.id && v.owner == source.owner) {
                voice = &v;
                break;
            }
        }
        if (voice == nullptr) {
            for (MixerVoice& v : loops) {
                if (!v.active) {
                    voice = &v;
                    break;
                }
            }
            // Voices still fading out hold their slots, so a source may find none; it is tried
            // again with the next scene.
            if (voice == nullptr) continue;
            *voice = MixerVoice{};
            voice->kind = 0;
            voice->id = source.id;
            voice->owner = source.owner;
            // Pitch is taken only when the voice starts; position, volume and send below follow
            // each scene.
            voice->rate = ClampPitch(source.pitch);
            voice->active = true;
        }
        voice->position = source.position;
        voice->volume = Clamp01(source.volume);
        voice->send = Clamp01(source.send);
        voice->seen = true;
    }
}

void GameplayMixer::Impl::TakeEvents() {
    const uint32_t last = head.load(std::memory_order_acquire);
    uint32_t t = tail.load(std::memory_order_relaxed);
    while (t != last) {
        const GameplayAudioEvent& event = ring[t];
        // Subtracting as unsigned survives wrap-around: an event one generation past the largest
        // int32 still comes out as 1 ahead.
        const int32_t ahead = static_cast<int32_t>(static_cast<uint32_t>(event.generation) -
                                                   static_cast<uint32_t>(current.generation));
        // Stopping rather than skipping keeps the queue in order, so everything behind this event
        // waits too. Events of an older generation are dropped by the next line.
        if (ahead > 0) break;  // its scene has not arrived yet
        if (ahead == 0) StartEvent(event);
        t = (t + 1) % kRingSlots;
    }
    // Released only after the events were read, since this hands their slots back to QueueEvent.
    tail.store(t, std::memory_order_release);
}

void GameplayMixer::Impl::StartEvent(const GameplayAudioEvent& event) {
    if (!current.active || !(event.volume > 0.0f)) return;
    MixerVoice* voice = nullptr;
    for (MixerVoice& v : oneShots) {
        if (!v.active) {
            voice = &v;
            break;
        }
    }
    // No sounding voice is cut off for a new one: with all 32 busy the event is dropped.
    if (voice == nullptr) return;
    if (BufferFor(event.kind).empty()) return;
    const float d = Distance(event.position, current.listener);
    // Inaudible events take no voice. The limit is 816 units for most kinds and 2,560 for
    // explosions; a NaN distance is refused as well.
    if (!(DistanceGain(event.kind, d) > 0.0f)) return;
    // Counted before the new voice is activated, hence the + 1 below. A full-volume shot joining
    // three others starts at 0.40 / sqrt(4) = 0.20, and those already playing keep their level.
    int sameKind = 0;
    for (const MixerVoice& v : oneShots) {
        if (v.active && v.kind == event.kind) ++sameKind;
    }
    *voice = MixerVoice{};
    voice->position = event.position;
    voice->kind = event.kind;
    voice->rate = ClampPitch(event.pitch);
    // Overlapping shots of one kind share their loudness instead of piling up.
    voice->volume = BaseVolume(event.kind) * std::min(event.volume, 1.0f) /
                    std::sqrt(static_cast<float>(sameKind + 1));
    voice->send = Clamp01(event.send);
    // Starts at the value for its distance, so a far explosion is dull from its first sample
    // instead of sweeping down from full brightness. SetTargets replaces the target before the
    // voice is first mixed.
    voice->coefficient = CoefficientFor(event.kind, d);
    voice->targetCoefficient = 1.0f;
    voice->active = true;
}

void GameplayMixer::Impl::SetTargets() {
    const core::Vec2 listener = current.listener;
    int audible = 0;
    for (const MixerVoice& v : loops) {
        if (v.active && v.seen && v.volume > 0.0f && Distance(v.position, listener) < kHearingRange) ++audible;
    }
    // Thrust voices share their loudness: four audible ones get 0.24 / 2 = 0.12 each. The floor of
    // 1 avoids dividing by zero when none is in range.
    const float weight = kLoopWeight / std::sqrt(static_cast<float>(std::max(audible, 1)));
    for (MixerVoice& v : oneShots) {
        if (!v.active) continue;
        const float d = Distance(v.position, listener);
        const float g = current.active ? DistanceGain(v.kind, d) * v.volume : 0.0f;
        SetPannedTargets(v, listener, g);
        v.targetCoefficient = CoefficientFor(v.kind, d);
    }
    for (MixerVoice& v : loops) {
        if (!v.active) continue;
        // A voice dropped from the scene, an inactive scene and a stalled game thread all end in
        // zero targets, so they fade rather than stop.
        const bool heard = current.active && v.seen && staleness < kStaleFrames;
        const float g = heard ? OneShotDistanceGain(Distance(v.position, listener)) * v.volume * weight : 0.0f;
        SetPannedTargets(v, listener, g);
        v.targetCoefficient = 1.0f;
    }
}

GameplayMixer::GameplayMixer() : impl_(new Impl) {}

GameplayMixer::~GameplayMixer() {
    // Unbinding waits for running callbacks, so it must come before the delete.
    if (bound.load() == this) BindGameplayMixer(nullptr);
    delete impl_;
}

void GameplayMixer::SetSamples(GameplaySamples samples) { impl_->samples = std::move(samples); }

void GameplayMixer::PublishScene(const GameplayAudioScene& scene) {
    Impl& m = *impl_;
    m.slots[m.writeIndex] = scene;
    // Publishes the filled slot and takes back whichever one lay in the exchange. If that scene
    // was still unread it is overwritten by the next publish.
    m.writeIndex = m.exchange.exchange(m.writeIndex | kFreshBit, std::memory_order_acq_rel) & kSlotMask;
}

bool GameplayMixer::QueueEvent(const GameplayAudioEvent& event) {
    Impl& m = *impl_;
    const uint32_t h = m.head.load(std::memory_order_relaxed);
    const uint32_t next = (h + 1) % kRingSlots;
    // The acquire pairs with the release in TakeEvents, so a slot is reused only after its event
    // was read.
    if (next == m.tail.load(std::memory_order_acquire)) return false;
    m.ring[h] = event;
    // The event must be fully written before head moves, because the audio thread reads every slot
    // up to head.
    m.head.store(next, std::memory_order_release);
    return true;
}

void GameplayMixer::Render(float* out, unsigned frames) {
    Impl& m = *impl_;
    m.TakeFreshScene();
    m.TakeEvents();
    m.SetTargets();

    const LoopRegion loop = ResolveLoop(m.samples.thrustLoop, m.samples.loopStart, m.samples.loopEnd);
    const double loopEnd = static_cast<double>(loop.end);
    // The crossfade has already played the first part of the loop, so playback resumes after it.
    // With start 0, end 48000 and crossfade 1920, the blend covers 46080 to 48000, the restart is
    // at 1920 and each pass lasts 46080 samples.
    const double loopRestart = static_cast<double>(loop.start + loop.crossfade);
    const double loopWrap = static_cast<double>(loop.span - loop.crossfade);
    const double fadeIn = static_cast<double>(loop.end - loop.crossfade);
    const float sceneLevel = m.current.active ? 1.0f : 0.0f;

    // Voices start only between blocks, so the ones sounding at its start are
    // all the block can hear; every frame walking all the slots, nearly all
    // silent, was most of the audio thread's work.
    std::array<MixerVoice*, kOneShotVoices> shots{};
    std::array<MixerVoice*, kLoopVoices> loops{};
    size_t shotCount = 0, loopCount = 0;
    for (MixerVoice& v : m.oneShots) {
        if (v.active) shots[shotCount++] = &v;
    }
    for (MixerVoice& v : m.loops) {
        if (v.active) loops[loopCount++] = &v;
    }

    for (unsigned f = 0; f < frames; ++f) {
        // Reached once per stall: it zeroes the targets in mid-block and steps past the limit so
        // later frames skip it. Only a new scene resets the count.
        if (m.staleness == kStaleFrames) {
            for (MixerVoice& v : m.loops) {
                v.targetLeft = 0.0f;
                v.targetRight = 0.0f;
            }
            m.staleness = kStaleFrames + 1;
        } else if (m.staleness < kStaleFrames) {
            ++m.staleness;
        }
        m.fade += (sceneLevel - m.fade) * kFadeStep;

        float dryLeft = 0.0f, dryRight = 0.0f, sendLeft = 0.0f, sendRight = 0.0f;
        // Filters one sample, applies the gains and adds it to the dry and send sums. The send is
        // taken after the gains, so the reflection follows a voice's distance and pan.
        const auto mix = [&](MixerVoice& v, float x) {
            v.coefficient += (v.targetCoefficient - v.coefficient) * kCoefficientStep;
            v.lowPass += (x - v.lowPass) * v.coefficient;
            const float left = v.lowPass * v.leftGain;
            const float right = v.lowPass * v.rightGain;
            dryLeft += left;
            dryRight += right;
            sendLeft += v.send * left * kSendLevel;
            sendRight += v.send * right * kSendLevel;
        };

        for (size_t n = 0; n < shotCount; ++n) {
            MixerVoice& v = *shots[n];
            // The list was built at the start of the block, and a voice may have ended in an
            // earlier frame.
            if (!v.active) continue;
            v.leftGain = Approach(v.leftGain, v.targetLeft);
            v.rightGain = Approach(v.rightGain, v.targetRight);
            const std::vector<float>& s = m.BufferFor(v.kind);
            const uint64_t len = s.size();
            if (len == 0 || !(v.readPosition < static_cast<double>(len))) {
                // The voice ends on this frame; its filter still rings out once.
                v.active = false;
                mix(v, 0.0f);
                continue;
            }
            const uint64_t i = static_cast<uint64_t>(v.readPosition);
            // The last sample is its own neighbour, which keeps the read inside the buffer.
            const float x = Interpolate(s.data(), i, std::min(i + 1, len - 1), v.readPosition);
            v.readPosition += v.rate;
            mix(v, x);
        }

        for (size_t n = 0; n < loopCount; ++n) {
            MixerVoice& v = *loops[n];
            if (!v.active) continue;
            v.leftGain = Approach(v.leftGain, v.targetLeft);
            v.rightGain = Approach(v.rightGain, v.targetRight);
            // The exact comparison with zero works because SetPannedTargets stores literal zeros
            // for silence. Testing the targets too keeps a new voice, whose gains are still zero,
            // from being freed at once.
            if (v.targetLeft == 0.0f && v.targetRight == 0.0f && v.leftGain + v.rightGain < kFreeGainSum) {
                v.active = false;
                continue;
            }
            if (loop.samples == nullptr) {
                v.active = false;
                mix(v, 0.0f);
                continue;
            }
            if (v.readPosition >= loopEnd) {
                // The remainder keeps the fraction past the end: with the loop above, 48000.5
                // becomes 1920.5. The wrap length is above zero, as the crossfade is at most an
                // eighth of the span.
                v.readPosition = loopRestart + std::fmod(v.readPosition - loopEnd, loopWrap);
            }
            float x = LoopSampleAt(loop, v.readPosition);
            if (loop.crossfade > 0 && v.readPosition >= fadeIn) {
                const double into = v.readPosition - fadeIn;
                const float a = static_cast<float>(into / static_cast<double>(loop.crossfade));
                const float head = LoopSampleAt(loop, static_cast<double>(loop.start) + into);
                // Linear blend from tail to head. At position 47040 in that loop, into is 960, so
                // half comes from sample 960 and half from 47040.
                x = head * a + x * (1.0f - a);
            }
            v.readPosition += v.rate;
            mix(v, x);
        }

        const StereoFrame a = m.delay[(m.delayWrite + kTapA) % kDelayFrames];
        const StereoFrame b = m.delay[(m.delayWrite + kTapB) % kDelayFrames];
        // Each side also takes from the opposite channel, which widens the echo. The weights sum
        // to 1.6, and with the 0.12 feedback a recirculated signal keeps at most about 0.19 per
        // pass, so the tail dies away.
        const float targetLeft = 0.65f * a.left + 0.35f * a.right + 0.25f * b.left + 0.35f * b.right;
        const float targetRight = 0.35f * a.left + 0.65f * a.right + 0.35f * b.left + 0.25f * b.right;
        m.reflection.left += (targetLeft - m.reflection.left) * kReflectionSmoothing;
        m.reflection.right += (targetRight - m.reflection.right) * kReflectionSmoothing;
        m.delay[m.delayWrite] = {m.reflection.left * kReflectionFeedback + sendLeft,
                                 m.reflection.right * kReflectionFeedback + sendRight};
        m.delayWrite = (m.delayWrite + 1) % kDelayFrames;

        // The fade covers the reflection as well, so an inactive scene also silences the echo
        // tail.
        out[2 * f] = SoftClip((dryLeft + m.reflection.left) * m.fade);
        out[2 * f + 1] = SoftClip((dryRight + m.reflection.right) * m.fade);
    }
}

// Sequentially consistent on both sides: a callback that counted itself
// before the store is waited for, one that counts itself after sees the new
// mixer.
void BindGameplayMixer(GameplayMixer* mixer) {
    bound.store(mixer);
    while (rendering.load() != 0) std::this_thread::yield();
}

void RenderGameplayAudio(void* buffer, unsigned frames) {
    float* out = static_cast<float*>(buffer);
    // Must come before the load: counting afterwards would leave a gap in which the mixer could be
    // unbound and deleted unnoticed.
    rendering.fetch_add(1);
    GameplayMixer* mixer = bound.load();
    if (mixer == nullptr) {
        std::memset(out, 0, sizeof(float) * 2 * frames);
    } else {
        mixer->Render(out, frames);
    }
    rendering.fetch_sub(1);
}

// Gives the same weight as a in SetPannedTargets, before its curve is applied: 0.9 at the far
// left, 0.5 in the centre, 0.1 at the far right.
float RaylibSpatialPan(core::Vec2 source, core::Vec2 listener) {
    const float x = (source.x - listener.x) / kPanRange;
    if (x < -1.0f) return 0.9f;
    if (x > 1.0f) return 0.1f;
    return 0.5f - 0.4f * x;
}

// Adds a constant to the state and scrambles a copy, so equal starting states repeat the same
// pitches. The top 24 bits divided by 16777215 span 0 to 1 inclusive, which maps to 0.98 to 1.02.
float NextGameplayPitch(unsigned& state) {
    state += 0x9E3779B9u;
    uint32_t h = state;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return static_cast<float>(h >> 8) / 16777215.0f * 0.04f + 0.98f;
}

}  // namespace infra::audio_detail
