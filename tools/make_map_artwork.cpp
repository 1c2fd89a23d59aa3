// Draws each shipped arena's card artwork with the game's own world frame:
//   assets/ui/maps/ziv5-v1.png     from maps/ziv5.zmmap
//   assets/ui/maps/varuzod-v1.png  from maps/la-traverse.zmmap
// 1280 x 720, a robot on a few spawns, the camera over the part of the arena
// the card shows, after the vegetation and the lights have settled, read
// back after the composite and before the HUD. Run from the repository root
// under a display, after the build has written "maps/":
//   xvfb-run -a -s "-screen 0 1280x720x24" build/<tree>/tools/make_map_artwork
#include <cstdio>
#include <string>
#include <vector>

#include "application/client/view/hud_state.h"
#include "application/map_document.h"
#include "core/game_state.h"
#include "core/simulation_step.h"
#include "infra/draw/hud_batch.h"
#include "infra/frame/draw_world.h"
#include "infra/maps/map_files.h"
#include "infra/render/assets/assets.h"
#include "infra/render/state/render_gpu_scope.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/vector_map.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "infra/render/world/world_frame.h"
#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"

namespace {

namespace ri = infra::render_internal;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Card {
    const char* map;
    const char* picture;
    Vector2 target;  // world units
    float zoom;
    std::vector<int> robots;  // spawn numbers that get a robot
};

Image shot{};
bool wanted = false;

// Told at the start and end of each capture slot: the frame after the
// composite is the world as the player sees it, without the HUD.
void Observe(void*, uint64_t, uint64_t slot, int phase) {
    if (!wanted || phase != 0 || slot != ri::kCaptureComposite) return;
    rlDrawRenderBatchActive();
    if (shot.data != nullptr) UnloadImage(shot);
    shot = LoadImageFromScreen();
}

bool Draw(const Card& card) {
    application::MapDocument document;
    if (!infra::LoadMapFromFile(document, std::string("maps/") + card.map)) {
        std::fprintf(stderr, "make_map_artwork: cannot read maps/%s\n", card.map);
        return false;
    }
    const application::MapVisual visual = document.visual;
    core::GameState game = core::CreateGameState();
    core::InstallMap(game, std::move(document.map));
    int spawn = 0, id = 0;
    for (const core::MapShape& shape : game.map.shapes) {
        if (shape.type != static_cast<uint8_t>(core::TileType::Spawn)) continue;
        for (int wantedSpawn : card.robots) {
            if (wantedSpawn == spawn) game.world->SpawnPlayerEntity(id++, "Bot", shape.Center());
        }
        ++spawn;
    }
    const core::InputTable idle{};
    for (int step = 0; step < 60; ++step) core::UpdatePhysics(game, 0.02f, idle);

    ri::RenderState state;
    ri::LoadAssets(state.assets);
    state.camera.offset = {kWidth * 0.5f, kHeight * 0.5f};
    state.camera.target = card.target;
    state.camera.zoom = card.zoom;
    application::client::HudState hud;
    hud.showFps = false;
    const core::Vec2 target{card.target.x, card.target.y};
    // A fixed scene clock: the same moment of the fire, the wind and the petals.
    state.sceneTimeOverride = 10.0;
    bool grown = false;
    for (int frame = 0, after = 0; frame < 400 && after < 60; ++frame) {
        state.frameStep = 0.02f;
        state.sceneTimeOverride += 0.02;
        state.renderCapture.enabled = true;
        wanted = grown && after == 59;
        ri::DrawWorld(game, visual, -1, hud, &target, state);
        const ri::MapVisualRenderState& vs = state.vectorMap->visualState;
        grown = grown || (vs.vegetationCache != nullptr && vs.vegetationCache->ready);
        if (grown) ++after;
    }
    wanted = false;
    bool ok = shot.data != nullptr && ExportImage(shot, card.picture);
    if (!ok) std::fprintf(stderr, "make_map_artwork: cannot write %s\n", card.picture);
    if (shot.data != nullptr) UnloadImage(shot);
    shot = Image{};
    if (state.vectorMap) ri::UnloadVectorMap(*state.vectorMap);
    ri::UnloadAssets(state.assets);
    return ok;
}

}  // namespace

int main() {
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(kWidth, kHeight, "Zelmoran");
    if (!IsWindowReady() || !infra::ui::PrepareHudBatch()) {
        std::fprintf(stderr, "make_map_artwork: no window\n");
        return 1;
    }
    ri::GetRenderCaptureObserverBinding() = {&Observe, nullptr};
    // The ruin from its left floor: the pool, the tree, braziers up the tiers
    // and the moon; the crossing from above its pit, the sun behind the island.
    const Card cards[] = {
        {"ziv5.zmmap", "assets/ui/maps/ziv5-v1.png", {1180.0f, 1390.0f}, 0.78f, {1, 3, 6}},
        {"la-traverse.zmmap", "assets/ui/maps/varuzod-v1.png", {1280.0f, 860.0f}, 0.72f, {0, 1}},
    };
    bool ok = true;
    for (const Card& card : cards) ok = Draw(card) && ok;
    ri::GetRenderCaptureObserverBinding() = {};
    infra::ui::ReleaseHudBatch();
    CloseWindow();
    return ok ? 0 : 1;
}
