/*
 * Drives the world frame by hand to measure what a blast or a fall into liquid costs to draw.
 * Prepare builds the game and waits for the arena's warm-up, FindSpots picks places to disturb,
 * and Wakes turns them into calls that each return a calm frame's cost and the highest cost seen
 * during the wake. All frames go through Frame, which advances the scene's own clock and takes the
 * difference of the draw call counters. Prepare must come first, since the rest uses its game, its
 * map and player 0.
 */
#include "tests/first_wake/wake_scene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "infra/frame/arena_preparation.h"
#include "infra/frame/draw_world.h"
#include "infra/render/brazier/brazier_scene.h"
#include "infra/render/level_liquids/level_liquid_scene.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/terrain/vegetation_reaction_effects.h"
#include "infra/rhi/frame_timing.h"
#include "raylib_core/rlgl.h"

namespace zm_first_wake {
namespace {

namespace ri = infra::render_internal;

constexpr float kStep = 1.0f / 30.0f;

}  // namespace

ScratchAssets::ScratchAssets(std::initializer_list<const char*> roots) {
    namespace fs = std::filesystem;
    // The last argument replaces a value already set, and the destructor does not put the old
    // values back.
    setenv("APPDATA", (scratch_.path() / "appdata").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const char* root : roots) {
        const fs::path from = fs::path(root) / "assets";
        if (!fs::is_directory(from)) continue;
        fs::create_directories(scratch_.path() / "assets");
        // Roots are merged in the order given, so a file present in two of them ends up as the
        // later root's copy.
        fs::copy(from, scratch_.path() / "assets", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    previous_ = fs::current_path();
    // The move comes after the copying, so that a relative root is still resolved against the old
    // working folder.
    fs::current_path(scratch_.path());
}

ScratchAssets::~ScratchAssets() {
    std::error_code ec;
    // The error code overload keeps a failed move from throwing out of a destructor, which would
    // end the program.
    std::filesystem::current_path(previous_, ec);
}

// Returns an empty string on success and otherwise the reason. The map is moved out of the
// document, and the bounds are read from the game only once it is installed there.
std::string WakeScene::Prepare(application::MapDocument document) {
    visual_ = document.visual;
    game_ = core::CreateGameState();
    core::InstallMap(game_, std::move(document.map));
    const core::MapBounds b = game_.map.PlayableBounds();
    game_.world->SpawnPlayerEntity(0, "local", {(b.minX + b.maxX) * 0.5f, b.minY + 40.0f});
    infra::PrepareGame(game_, visual_, 0);
    // The limit only bounds a preparation that stopped moving.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (ri::ArenaWarmUpPending() && std::chrono::steady_clock::now() < limit) {
        // Polling comes first and the wait is skipped once nothing is pending, so a finished
        // preparation returns at once.
        const std::string error = infra::PollGamePreparation().error;
        if (!error.empty()) return error;
        if (ri::ArenaWarmUpPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ri::ArenaWarmUpPending() ? "the arena's warm-up did not end in 10 minutes" : "";
}

// The drawing library's draw calls on OpenGL, the render device's on Vulkan.
uint64_t WakeScene::DrawCallsSoFar() {
    // Shapes still waiting in the batch have not been counted yet. Without this flush they would
    // be charged to the following frame.
    rlDrawRenderBatchActive();
    const infra::RenderCounters counters = infra::ReadRenderCounters();
    // One invalid reading keeps the flag false through all later ones, so a single check at the
    // end covers the whole run.
    countersRead_ = countersRead_ && counters.valid;
    return counters.drawCalls;
}

FrameCost WakeScene::Frame(core::Vec2 at) {
    ri::RenderState& state = ri::GetRenderState();
    state.frameStep = kStep;
    time_ += kStep;
    // Scene time moves by kStep whatever the real frame takes, so a slow machine animates the same
    // moments as a fast one.
    state.sceneTimeOverride = time_;
    const uint64_t before = DrawCallsSoFar();
    // The clock starts after the opening flush and stops before the closing one, so the
    // milliseconds cover DrawWorld alone while the draw calls include the closing flush.
    const auto start = std::chrono::steady_clock::now();
    ri::DrawWorld(game_, visual_, 0, hud_, &at, state);
    FrameCost cost;
    cost.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    cost.drawCalls = DrawCallsSoFar() - before;
    return cost;
}

void WakeScene::Settle(core::Vec2 at, int frames) {
    for (int i = 0; i < frames; ++i) Frame(at);
}

void WakeScene::SettleOnMiddle() {
    const core::MapBounds b = game_.map.PlayableBounds();
    Settle({(b.minX + b.maxX) * 0.5f, (b.minY + b.maxY) * 0.5f}, 3);
}

namespace {

// The two maxima are kept apart and may come from different frames: 120 calls in 9 ms and 90 calls
// in 14 ms give 120 and 14.
void KeepMost(FrameCost& most, const FrameCost& frame) {
    most.drawCalls = std::max(most.drawCalls, frame.drawCalls);
    most.milliseconds = std::max(most.milliseconds, frame.milliseconds);
}

}  // namespace

// A grenade's blast at `at` and the frames until its effects are gone.
WakeCost WakeScene::BlastAt(core::Vec2 at) {
    Settle(at);
    WakeCost cost;
    // Taken after settling and before the marker is set, so it is the baseline of the same view
    // without the blast.
    cost.calm = Frame(at);
    core::ExplosionMarker& marker = game_.explosions[0];
    marker.position = at;
    marker.ownerId = 0;
    marker.timeLeft = 0.3f;
    marker.active = true;
    // The loop ages the marker itself. The first frame sees the full 0.3 s, which lasts about nine
    // steps of 1/30 s, and the frames after that catch effects that outlive the marker.
    for (int i = 0; i < kWakeFrames; ++i) {
        KeepMost(cost.most, Frame(at));
        marker.timeLeft = std::max(0.0f, marker.timeLeft - kStep);
        marker.active = marker.timeLeft > 0.0f;
    }
    // Slot 0 is cleared so that the next wake's calm frame does not start with this blast.
    marker = core::ExplosionMarker{};
    return cost;
}

// The player drops from 60 left of and 90 above the pool point, moving 5 across and 14 down per
// frame. After seven frames it has fallen 98, stops 8 below the point, and stays there with no
// velocity while the splash plays out.
WakeCost WakeScene::WalkInto(const Spots& spots) {
    const core::Vec2 above{spots.pool.x - 60.0f, spots.pool.y - 90.0f};
    const core::Vec2 velocity{150.0f, 420.0f};
    Place(above, {0.0f, 0.0f});
    Settle(spots.pool);
    WakeCost cost;
    cost.calm = Frame(spots.pool);
    core::Vec2 at = above;
    for (int i = 0; i < kWakeFrames; ++i) {
        // Judged before the move, so the frame that carries the player past the pool point still
        // reports the falling velocity.
        const bool falling = at.y < spots.pool.y;
        if (falling) at = {at.x + velocity.x * kStep, at.y + velocity.y * kStep};
        Place(at, falling ? velocity : core::Vec2{0.0f, 0.0f});
        KeepMost(cost.most, Frame(spots.pool));
    }
    // Lifting the player out and letting the liquid calm down keeps this wake's ripples out of the
    // next measurement.
    Place(above, {0.0f, 0.0f});
    Settle(spots.pool, kWakeFrames);
    return cost;
}

void WakeScene::Place(core::Vec2 at, core::Vec2 velocity) {
    // Both lookups are dereferenced unchecked, so player 0 must exist, as it does once Prepare has
    // spawned it.
    game_.world->TryGetMutablePlayerPosition(0)->value = at;
    game_.world->TryGetMutablePlayerVelocity(0)->value = velocity;
}

// The pool is chosen first because the later searches keep their distance from it. A spot that is
// not found leaves its flag false, and its position must then not be used.
Spots WakeScene::FindSpots() const {
    Spots spots;
    const ri::LevelLiquidRenderState& liquids = ri::LevelLiquidScene();
    for (uint64_t k = 0; k < liquids.basinCount && !spots.hasPool; ++k) {
        const ri::Basin& basin = liquids.basins[k];
        if (basin.stain) continue;
        int deepest = -1;
        for (int c = 0; c < ri::kBasinColumns; ++c) {
            const ri::BasinColumn& column = basin.columns[c];
            // The strict comparison keeps the first of several equally deep columns.
            if (column.grounded && (deepest < 0 || column.depth > basin.columns[deepest].depth)) deepest = c;
        }
        if (deepest < 0 || basin.columns[deepest].depth < 4.0f) continue;
        const ri::BasinColumn& column = basin.columns[deepest];
        // Floor minus depth is the liquid's surface, as y grows downwards. With the floor at 500
        // and a depth of 30 the surface is at 470, the pool point at 468 and the side point at
        // 430.
        spots.pool = {basin.ColumnCentre(deepest), column.floorY - column.depth - 2.0f};
        spots.poolSide = {basin.ColumnCentre(deepest), column.floorY - column.depth - 40.0f};
        spots.hasPool = true;
    }
    // Spots have to be more than 400 units apart, so that one wake is less likely to stir what
    // another is meant to wake first.
    const auto far = [&](core::Vec2 p, core::Vec2 q) { return std::hypot(p.x - q.x, p.y - q.y) > 400.0f; };
    const auto& reactions = ri::GetRenderState().vegetationReactions;
    if (reactions) {
        // Foliage is listed before moss, so a moss anchor is taken only when no foliage anchor
        // qualifies.
        for (const auto* list : {&reactions->foliageAnchors, &reactions->mossAnchors}) {
            for (const ri::FoliageAnchor& anchor : *list) {
                if (spots.hasFoliage || (spots.hasPool && !far(anchor.position, spots.pool))) continue;
                spots.foliage = anchor.position;
                spots.hasFoliage = true;
            }
        }
    }
    if (ri::GetRenderState().vectorMap) {
        for (const ri::BrazierAnchor& anchor : ri::BrazierAnchorsView(ri::GetRenderState().vectorMap->visualState)) {
            if (spots.hasBrazier || (spots.hasPool && !far(anchor.bowlPoint, spots.pool))) continue;
            spots.brazier = anchor.bowlPoint;
            spots.hasBrazier = true;
        }
    }
    // The floor under each spawn, the first far from the water and the plants.
    for (const core::MapShape& shape : game_.map.shapes) {
        if (spots.hasGround || shape.type != static_cast<uint8_t>(core::TileType::Spawn)) continue;
        const core::Vec2 from = shape.Center();
        core::Vec2 hit{};
        // A spawn with no floor within 400 units below its centre is passed over.
        if (game_.map.IntersectLine(from, {from.x, from.y + 400.0f}, &hit, nullptr) == 0) continue;
        if ((spots.hasPool && !far(hit, spots.pool)) || (spots.hasFoliage && !far(hit, spots.foliage))) continue;
        spots.ground = {hit.x, hit.y - 1.0f};
        spots.hasGround = true;
    }
    return spots;
}

// Spots that were not found yield no entry, and the two liquid wakes stay last because the window
// test picks them as the final two. The calls copy the spots but hold a pointer to this scene,
// which must outlive them.
std::vector<Wake> WakeScene::Wakes(const Spots& spots) {
    std::vector<Wake> wakes;
    if (spots.hasGround) wakes.push_back({"blast on open ground", [this, spots] { return BlastAt(spots.ground); }});
    if (spots.hasFoliage) wakes.push_back({"blast in vegetation", [this, spots] { return BlastAt(spots.foliage); }});
    if (spots.hasBrazier) wakes.push_back({"blast at a brazier", [this, spots] { return BlastAt(spots.brazier); }});
    if (spots.hasPool) {
        wakes.push_back({"blast in liquid", [this, spots] { return BlastAt(spots.pool); }});
        wakes.push_back({"walk into liquid", [this, spots] { return WalkInto(spots); }});
    }
    return wakes;
}

}  // namespace zm_first_wake
