#pragma once
// A new arena behind the loading screen: PrepareGame forgets the last match's
// transient effects and what the map products were built for, and shows the
// first preparation frame; the loading screen then polls once per frame until
// the scene steps are done and one warm-up frame has synchronised with the
// GPU, or until a cancel. Main thread only, outside a frame.
#include <cstdint>
#include <string>

#include "application/client/session/game_preparation.h"
#include "application/map_visual.h"
#include "core/game_state.h"
#include "infra/render/state/render_state.h"

namespace infra {

void PrepareGame(const core::GameState& state, const application::MapVisual& visual, int localPlayer);
application::client::GamePreparation PollGamePreparation();
// Forgets the warm-up and its error; the world draws with what is ready.
void CancelGamePreparation();

namespace render_internal {

// Programs the match may need linked per loading-screen poll: a link takes
// tens of milliseconds on a software rasterizer, so a few keep the screen
// animating.
constexpr uint32_t kProgramsPerPreparationPoll = 4;
constexpr char kOcclusionWarmUpError[] = "GPU point occupancy preparation failed.";
constexpr char kHaloSurfaceError[] = "GPU Halo surface framebuffer allocation failed.";
constexpr char kReliefSurfaceError[] = "GPU Relief framebuffer allocation failed.";
constexpr char kSynchronizationError[] = "GPU arena preparation synchronization failed.";

constexpr char kArenaLoadingStatus[] = "Chargement de la carte et des décors…";
constexpr char kArenaFinishingStatus[] = "Finalisation de l’éclairage…";

// The loading screen, between BeginDrawing and EndDrawing: the connection
// panel titled "PRÉPARATION DE L’ARÈNE" with the menu cursor, or plain black
// without a cursor in tutorial mode.
void DrawArenaPreparationScreen(const char* status);
// Clears the transient effects of the last match; releases nothing.
void ResetWorldMoment(RenderState& state);
// The renderer's shutdown: no warm-up due and no error kept.
void ClearArenaPreparation();
bool ArenaWarmUpPending();
const std::string& ArenaWarmUpError();

// Whether a static map light takes part in the lighting: a finite position
// within 100,000 units, a radius of 16 to 2048, a positive intensity, marked
// active (255) and enabled, of type 0 (relief) or 1 (halo).
bool CountsAsStaticLight(float x, float y, float radius, float intensity, uint8_t activeMark, bool enabled,
                         uint8_t type);

// What the warm-up frame found; each later finding replaces an earlier error,
// apart from the read-back, which only fills an empty one.
struct WarmUpFindings {
    bool occlusionReady = true;
    bool haloSurfaceMissing = false;   // a halo light without its surface
    bool reliefSurfaceMissing = false; // a relief light without its framebuffer
    bool readBackEmpty = false;
};
std::string WarmUpErrorText(const WarmUpFindings& findings);

}  // namespace render_internal

}  // namespace infra
