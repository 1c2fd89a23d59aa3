#pragma once

// One step of the arena preparation behind the loading screen: stone pages
// requested and uploaded, the vegetation baked, the decor light textures and
// the static lights brought up, with the units done out of the units to do
// and the first error met. Keeps no state: every call counts afresh.

#include "application/client/session/game_preparation.h"
#include "infra/render/terrain/vector_map_state.h"

namespace infra::render_internal {

struct DecorLightingStats;
struct VegetationStats;

inline constexpr int kStonePagesPerPoll = 2;
inline constexpr int kPreparationStoneUploads = 4;
// Behind the loading screen a poll may take longer than a match frame's
// share: it takes more steps of the halo cache while each makes progress,
// up to kPreparationHaloSteps in all within kPreparationStageSeconds of the
// static lights' clock, bakes vegetation tiles for as long, and uploads up
// to kPreparationStoneUploads finished stone pages.
inline constexpr int kPreparationHaloSteps = 6;
inline constexpr double kPreparationStageSeconds = 0.012;
inline constexpr int kPreparationVegetationTiles = 96;
inline constexpr char kDecorLightingFailure[] = "Decorative light preparation failed.";

application::client::GamePreparation PollScenePreparation(VectorMapRenderState& state);

// The stages' contributions, in stage order; each writes its message only
// into an empty error text.
void AddStonePages(VectorMapRenderState& state, application::client::GamePreparation& record);
void AddVegetation(const VegetationStats& stats, application::client::GamePreparation& record);
void AddDecorLighting(const DecorLightingStats& stats, application::client::GamePreparation& record);
// The static lights' one unit, still to do while the light field is not
// ready and current or, with a window, the halo cache is not built for the
// current base.
struct StaticLightReadiness {
    bool present = false;  // a static light state exists after the step
    bool fieldReady = false;
    bool workCurrent = false;
    bool haloCurrent = false;  // present, complete and built for the current base
};
void AddStaticLights(const StaticLightReadiness& lights, bool windowReady,
                     application::client::GamePreparation& record);

}  // namespace infra::render_internal
