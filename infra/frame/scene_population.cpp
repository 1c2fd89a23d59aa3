/*
 * Takes the per-frame census behind the render diagnostics: how many scene objects of a kind
 * exist, how many are left out, and how many overlap the camera's view. The public entry point
 * reads the window size and hands over to the variant that takes it as arguments, which checks the
 * debug switches, derives the view and runs the counters in turn. Results go into the shared debug
 * state. The counters only add to the frame's statistics, so those have to start from zero each
 * frame. Last, the drawn flags are sized and cleared for the passes that mark what they submit.
 */
#include "infra/frame/scene_population.h"

#include <algorithm>
#include <cmath>

#include "infra/frame/render_debug.h"
#include "infra/render/terrain/vector_map_state.h"

namespace infra::render_internal {
namespace {

using application::client::RenderObjectDebugStats;
using application::client::RenderObjectKind;

constexpr float kPlayerBox = 112.0f;
constexpr float kProjectileBox = 140.0f;
// Half the side of a decor item's test square, as a share of its longer side. A square of side 1
// has a half-diagonal of about 0.707, so 0.75 still covers the item when it is turned about its
// centre.
constexpr float kDecorExtentShare = 0.75f;
constexpr uint8_t kSpawnShape = 6;
constexpr int kMaxPlayerId = 15;

Rectangle Centred(core::Vec2 centre, float side) {
    return {centre.x - side * 0.5f, centre.y - side * 0.5f, side, side};
}

// Returns a reference into the current frame's record, indexed by the enum's value, so increments
// by the callers land there directly.
RenderObjectDebugStats& Stats(RenderState& state, RenderObjectKind kind) {
    return state.debug.frame.objects[static_cast<size_t>(kind)];
}

// The layer an item is drawn in, or null when it is missing, hidden or left out of every world pass.
const application::DecorLayer* DrawnLayer(const application::MapVisual& visual, uint32_t id) {
    // The first layer with the id decides: if it is hidden the answer is null, even when a later
    // layer shares the id.
    for (const application::DecorLayer& layer : visual.layers) {
        if (layer.id != id) continue;
        if (!layer.visible || layer.hiddenInGame) return nullptr;
        return &layer;
    }
    return nullptr;
}

// The view as a parallax layer sees it, made by scaling a copy of the camera's target. With a
// target x of 1000 and a parallax of 0.5 the layer is viewed from 500; a parallax of 1 gives the
// world view.
Rectangle LayerView(const Camera2D& camera, const application::DecorLayer& layer, float width, float height) {
    Camera2D parallax = camera;
    parallax.target.x *= layer.parallax;
    parallax.target.y *= layer.parallax;
    return DebugViewportFor(parallax, 0.0f, width, height);
}

void CountPlayers(RenderState& state, const core::GameState& game, const Rectangle& view) {
    RenderObjectDebugStats& players = Stats(state, RenderObjectKind::Players);
    if (!game.world) return;
    game.world->VisitPlayers([&](const core::GameWorld::PlayerView& p) {
        ++players.total;
        const bool complete = p.position && p.velocity && p.health && p.state && p.hook && p.capture;
        // The completeness test must stay first: short-circuiting keeps the health and capture
        // pointers from being read when null. Each visited player ends up either skipped or
        // considered, so the two add up to the total.
        if (!complete || p.id < 0 || p.id > kMaxPlayerId || !p.health->alive || p.capture->isCaptured) {
            ++players.skipped;
            return;
        }
        ++players.considered;
        if (DebugBoxesIntersect(view, Centred(p.position->value, kPlayerBox))) ++players.inView;
    });
}

void CountProjectiles(RenderState& state, const core::GameState& game, const Rectangle& view) {
    RenderObjectDebugStats& projectiles = Stats(state, RenderObjectKind::Projectiles);
    for (const core::ProjectileSnapshot& projectile : game.projectiles) {
        // Inactive entries are not counted at all, not even as skipped.
        if (!projectile.active) continue;
        ++projectiles.total;
        ++projectiles.considered;
        if (DebugBoxesIntersect(view, Centred(projectile.position, kProjectileBox))) ++projectiles.inView;
    }
}

void CountDecor(RenderState& state, const application::MapVisual& visual, const Camera2D& camera, float width,
                float height) {
    RenderObjectDebugStats& decor = Stats(state, RenderObjectKind::Decor);
    for (const application::MapDecor& item : visual.decor) {
        ++decor.total;
        const application::DecorLayer* layer = DrawnLayer(visual, item.layer);
        if (!layer) {
            ++decor.skipped;
            continue;
        }
        // An item of 100 by 40 gets a square of 2 * 0.75 * 100 = 150, whatever its rotation.
        const float side = 2.0f * kDecorExtentShare * std::max(item.size.x, item.size.y);
        if (DebugBoxesIntersect(LayerView(camera, *layer, width, height), Centred(item.position, side))) ++decor.inView;
    }
}

void CountDrawings(RenderState& state, const application::MapVisual& visual, const Camera2D& camera, float width,
                   float height) {
    RenderObjectDebugStats& drawings = Stats(state, RenderObjectKind::Drawings);
    for (const application::MapDrawing& drawing : visual.drawings) {
        ++drawings.total;
        const application::DecorLayer* layer = DrawnLayer(visual, drawing.layer);
        // A filled outline is a fan and needs a triangle; anything else is a stroke of two points or more.
        const bool fan = drawing.closed && drawing.filled;
        // This check also guarantees that front() below has a point to read.
        if (!layer || drawing.points.size() < (fan ? 3u : 2u)) {
            ++drawings.skipped;
            continue;
        }
        float minX = drawing.points.front().x, maxX = minX;
        float minY = drawing.points.front().y, maxY = minY;
        for (const core::Vec2& p : drawing.points) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        // A stroke reaches half its width beyond its points. Points from x 10 to 50 with a width
        // of 8 give a box from 6 that is 48 wide; a filled fan stays at 10 and 40.
        const float grow = !fan && drawing.width > 0.0f ? drawing.width * 0.5f : 0.0f;
        const Rectangle box{minX - grow, minY - grow, maxX - minX + 2.0f * grow, maxY - minY + 2.0f * grow};
        if (DebugBoxesIntersect(LayerView(camera, *layer, width, height), box)) ++drawings.inView;
    }
}

void CountShapes(RenderState& state, const core::GameState& game, const Rectangle& view) {
    RenderObjectDebugStats& shapes = Stats(state, RenderObjectKind::MapShapes);
    RenderDebugState& debug = state.debug;
    if (!game.map.vectorMode) return;
    uint32_t total = 0;
    for (const core::MapShape& shape : game.map.shapes) {
        ++total;
        const bool emptyMarker = shape.type == 0 && (shape.flags == 0xF0 || shape.flags == 0xF2);
        // Skipped shapes do not widen the map bounds either. A shape without points is still
        // counted if it has ring ends.
        if (shape.type == kSpawnShape || emptyMarker || (shape.points.empty() && shape.ringEnds.empty())) {
            ++shapes.skipped;
            continue;
        }
        const Rectangle bounds{shape.bounds.minX, shape.bounds.minY, shape.bounds.maxX - shape.bounds.minX,
                               shape.bounds.maxY - shape.bounds.minY};
        if (!debug.mapBoundsValid) {
            debug.mapBounds = bounds;
            debug.mapBoundsValid = true;
        } else {
            // The union is taken on edges, then turned back into a size: x 0 with width 10 joined
            // to x 30 with width 5 gives x 0 with width 35.
            const float x0 = std::min(debug.mapBounds.x, bounds.x);
            const float y0 = std::min(debug.mapBounds.y, bounds.y);
            const float x1 = std::max(debug.mapBounds.x + debug.mapBounds.width, bounds.x + bounds.width);
            const float y1 = std::max(debug.mapBounds.y + debug.mapBounds.height, bounds.y + bounds.height);
            debug.mapBounds = {x0, y0, x1 - x0, y1 - y0};
        }
        if (DebugBoxesIntersect(view, bounds)) ++shapes.inView;
    }
    shapes.total += total;
}

}  // namespace

// Edges are inclusive, so boxes that merely touch intersect, and a box of zero width or height,
// such as a level line's, can still be in view. A negative size never intersects.
bool DebugBoxesIntersect(const Rectangle& view, const Rectangle& box) {
    if (view.width < 0.0f || view.height < 0.0f || box.width < 0.0f || box.height < 0.0f) return false;
    return box.x <= view.x + view.width && view.x <= box.x + box.width && box.y <= view.y + view.height &&
           view.y <= box.y + box.height;
}

void CollectRenderScenePopulation(RenderState& state, const core::GameState& game, const application::MapVisual& visual,
                                  const Camera2D& camera) {
    const float width = IsWindowReady() ? static_cast<float>(GetScreenWidth()) : 0.0f;
    const float height = IsWindowReady() ? static_cast<float>(GetScreenHeight()) : 0.0f;
    CollectRenderScenePopulationFor(state, game, visual, camera, width, height);
}

void CollectRenderScenePopulationFor(RenderState& state, const core::GameState& game,
                                     const application::MapVisual& visual, const Camera2D& camera, float screenWidth,
                                     float screenHeight) {
    RenderDebugState& debug = state.debug;
    if (!debug.enabled) return;
    // A new map starts a new frame-time history, once.
    const void* storage =
        game.map.vectorMode ? static_cast<const void*>(game.map.shapes.data()) : static_cast<const void*>(game.map.tiles.data());
    // The address of the shape or tile array stands for the map's identity and is only compared,
    // never read through. This runs before the collect check, so the history restarts even while
    // collection is off.
    if (storage != debug.lastMapStorage) {
        debug.lastMapStorage = storage;
        debug.history.Reset();
    }
    if (!debug.collect) return;

    const Rectangle view = DebugViewportFor(camera, 0.0f, screenWidth, screenHeight);
    debug.view = view;
    CountPlayers(state, game, view);
    CountProjectiles(state, game, view);
    CountDecor(state, visual, camera, screenWidth, screenHeight);
    CountDrawings(state, visual, camera, screenWidth, screenHeight);
    CountShapes(state, game, view);

    size_t chunks = 0;
    if (state.vectorMap) {
        const VectorMapRenderState& map = *state.vectorMap;
        // One run of flags covers all three chunk lists: 10 fill, 4 rim and 6 material chunks need
        // 20. Without a vector map it is empty.
        chunks = map.fillChunks.size() + map.rimDrawChunks.size() + map.materialDrawChunks.size();
    }
    debug.terrainChunks = static_cast<uint32_t>(chunks);
    // assign both resizes and clears, so no mark survives from an earlier frame and each index
    // matches the item's place in its source list.
    debug.decorDrawn.assign(visual.decor.size(), 0);
    debug.drawingDrawn.assign(visual.drawings.size(), 0);
    debug.chunkDrawn.assign(chunks, 0);
    // The terrain batch marks the map shapes it submits as well: a shape held
    // by several chunks counts once among the drawn map shapes.
    debug.shapeDrawn.assign(game.map.vectorMode ? game.map.shapes.size() : 0, 0);
}

}  // namespace infra::render_internal
