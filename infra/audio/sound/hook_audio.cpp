/*
 * Works out hook sounds by comparing each player's hook with the copy kept from the previous call.
 * A hook leaving its idle state adds a launch and marks it pending; a later state, or one in the
 * same frame, settles it as a contact, a miss or a reject, and lines cast through the map decide
 * which and where. Each visit ends by storing the current hook for the next comparison. Update
 * therefore has to run once per frame, and after a Reset the first call records without reporting.
 */
#include "infra/audio/sound/hook_audio.h"

#include <cmath>

#include "core/game_state.h"
#include "core/game_world.h"
#include "infra/audio/sound/hook_surfaces.h"

namespace infra::audio_detail {
namespace {

constexpr float kWorldLimit = 100000.0f;
constexpr double kHookReach = 380.0;
// Twice the hook's reach; a stored tip farther from the player than this is taken as left over
// from before a jump.
constexpr float kReferenceLimit = 760.0f;
constexpr float kContactProbe = 9.0f;

bool Finite(core::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool InWorld(core::Vec2 v) { return Finite(v) && std::fabs(v.x) <= kWorldLimit && std::fabs(v.y) <= kWorldLimit; }
float Length(core::Vec2 v) { return std::sqrt(core::LengthSquared(v)); }

// States 0 and 6 both count as no hook being out.
bool Idle(int32_t state) { return state == 0 || state == 6; }

// The unit vector of v when it has a usable direction.
bool Direction(core::Vec2 v, float minLengthSquared, core::Vec2& out) {
    const float l2 = core::LengthSquared(v);
    // Written so that NaN fails too; the squared length is tested as well because large finite
    // parts can overflow it. `out` is left alone on failure.
    if (!Finite(v) || !std::isfinite(l2) || !(l2 > minLengthSquared)) return false;
    const float l = std::sqrt(l2);
    out = {v.x / l, v.y / l};
    return true;
}

// How far along n from `from` the hook's reach circle around the player lies.
// Double precision: the terms nearly cancel when `from` lies on the circle.
float DistanceToReach(core::Vec2 from, core::Vec2 player, core::Vec2 n) {
    const double vx = static_cast<double>(from.x) - player.x;
    const double vy = static_cast<double>(from.y) - player.y;
    // Solves |from + n*t - player| = 380 for the farther t, with n of unit length. From 100 ahead
    // of the player along n, b is 100, the root is 380 and t is 280. A line that misses the
    // circle, or has already left it, gives 0.
    const double b = n.x * vx + n.y * vy;
    const double disc = b * b + kHookReach * kHookReach - (vx * vx + vy * vy);
    if (!(disc >= 0.0)) return 0.0f;
    const double t = std::sqrt(disc) - b;
    if (!std::isfinite(t)) return 0.0f;
    return static_cast<float>(t > 0.0 ? t : 0.0);
}

void Add(HookAudioEvents& out, uint32_t kind, core::Vec2 position, bool enemy) {
    // A visit adds at most a launch and one outcome, so 16 slots visited once each fill exactly
    // 32; anything past that is dropped.
    if (out.count >= kMaxHookAudioEvents) return;
    out.events[static_cast<size_t>(out.count++)] = {kind, position, enemy};
}

}  // namespace

void HookAudioTracker::Reset() { tracks_ = {}; }

HookAudioEvents HookAudioTracker::Update(const core::GameState& state, const application::MapVisual& visual,
                                         int localPlayer) {
    HookAudioEvents out;
    if (!state.world) {
        Reset();
        return out;
    }
    const core::GameMap& map = state.map;
    std::array<bool, 16> seenNow{};
    state.world->VisitPlayers([&](const core::GameWorld::PlayerView& view) {
        if (view.position == nullptr || view.health == nullptr || view.state == nullptr || view.hook == nullptr ||
            view.capture == nullptr) {
            return;
        }
        const int slot = view.state->id;
        if (slot < 0 || slot > 15) return;
        seenNow[static_cast<size_t>(slot)] = true;
        HookPlayerTrack& track = tracks_[static_cast<size_t>(slot)];
        const core::HookComponent& hook = *view.hook;
        const core::Vec2 position = view.position->value;
        // A changed spawn count means another life, whose hook must not settle the launch of the
        // last one.
        const uint32_t life = static_cast<uint32_t>(view.state->spawnCount);
        const bool enemy = slot != localPlayer;

        const bool validNow = view.health->alive && !view.capture->isCaptured && !view.health->inactive &&
                              InWorld(position) && InWorld(hook.tip);

        core::Vec2 aim;
        core::Vec2 towardAim;
        const bool aimUsable = Direction(view.state->aimPoint - position, 0.0001f, towardAim);
        // A pending launch keeps the direction of the previous frame, so turning the aim in flight
        // does not bend it.
        if (track.launched) {
            aim = track.direction;
        } else if (aimUsable) {
            aim = towardAim;
        }
        // Takes the first usable direction: the hook's own, player to tip, the kept aim, the
        // current aim, then plain right. n is thus of unit length, as DistanceToReach needs.
        core::Vec2 n{1.0f, 0.0f};
        core::Vec2 candidate;
        if (Direction(hook.direction, 0.0001f, candidate)) {
            n = candidate;
        } else if ((hook.state == 2 || hook.state == 3) && Direction(hook.tip - position, 0.0001f, candidate)) {
            n = candidate;
        } else if (Direction(aim, 0.0001f, candidate)) {
            n = candidate;
        } else if (aimUsable) {
            n = towardAim;
        }

        // Both frames must be valid, in the same life and with the hook held now; otherwise a
        // pending launch is dropped without a sound.
        const bool possible = track.seen && track.valid && validNow && track.lifeCounter == life && hook.held;
        if (!possible) {
            track.launched = false;
        } else {
            bool launchedNow = false;
            bool resolve = false;
            if (Idle(hook.state)) {
                // Idle again with a launch pending: the outcome fell between two frames and is
                // reconstructed below.
                resolve = track.launched;
            } else {
                if (Idle(track.state) || !track.held) {
                    Add(out, kHookLaunch, position, enemy);
                    track.launched = true;
                    launchedNow = true;
                }
                // State 1 leaves the launch pending. Any other active state settles it, possibly
                // in the very frame it was heard.
                resolve = track.launched && hook.state != 1;
            }
            if (resolve && hook.state == 2) {
                core::Vec2 eventAt = hook.tip;
                uint32_t kind = kHookContactStone;
                // A hooked player has no surface to classify and sounds as stone.
                if (hook.hookedPlayer < 0) {
                    core::Vec2 surface = hook.tip;
                    core::Vec2 hit;
                    core::Vec2 before;
                    // The tip may rest just short of the surface, so the probe looks 9 units
                    // further. If that finds nothing, a second line runs to the hook's full reach
                    // and the event moves to its hit.
                    if (map.IntersectLineHook(hook.tip, hook.tip + n * kContactProbe, &hit, &before) != 0) {
                        surface = hit;
                    } else {
                        const float t = DistanceToReach(hook.tip, position, n);
                        if (map.IntersectLineHook(hook.tip, hook.tip + n * t, &hit, &before) == 1) {
                            eventAt = before;
                            surface = hit;
                        }
                    }
                    // Relies on the classifier returning 1 or 2, the values of the stone and
                    // vegetation kinds.
                    kind = static_cast<uint32_t>(ClassifyHookSurface(map, visual, surface));
                }
                Add(out, kind, eventAt, enemy);
                track.launched = false;
            } else if (resolve) {
                core::Vec2 reference = launchedNow ? position : track.tip;
                if (!Finite(reference) || Length(reference - position) > kReferenceLimit) reference = position;
                core::Vec2 hit;
                core::Vec2 before;
                // The tip is still out, so the line ends at most 1.01 beyond it: just enough to
                // touch a surface it stopped at. Result 2 marks a surface that refuses the hook.
                if (hook.state == 3 && Length(hook.tip - position) > 0.01f) {
                    float t = DistanceToReach(hook.tip, position, n);
                    if (t > 1.01f) t = 1.01f;
                    const core::Vec2 from = Length(reference - hook.tip) > kReferenceLimit ? hook.tip : reference;
                    const bool reject = map.IntersectLineHook(from, hook.tip + n * t, &hit, &before) == 2;
                    Add(out, reject ? kHookReject : kHookMiss, hook.tip, enemy);
                } else {
                    // The tip no longer tells where the hook ended, so the rest of the flight is
                    // replayed from the last known point to the reach circle.
                    const float t = DistanceToReach(reference, position, n);
                    const core::Vec2 end = reference + n * t;
                    if (map.IntersectLineHook(reference, end, &hit, &before) == 2) {
                        Add(out, kHookReject, before, enemy);
                    } else {
                        Add(out, kHookMiss, end, enemy);
                    }
                }
                track.launched = false;
            }
        }
        // Stored for invalid frames too, so that the next frame sees `valid` false and reports
        // nothing.
        track.seen = true;
        track.valid = validNow;
        track.state = hook.state;
        track.held = hook.held;
        track.tip = hook.tip;
        track.direction = n;
        track.lifeCounter = life;
    });
    for (size_t i = 0; i < tracks_.size(); ++i) {
        // A player not visited loses the track, so whoever takes the slot next does not inherit a
        // pending launch.
        if (!seenNow[i]) tracks_[i] = {};
    }
    return out;
}

}  // namespace infra::audio_detail
