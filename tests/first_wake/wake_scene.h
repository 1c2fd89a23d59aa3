// A shipped arena prepared as a match prepares it, behind its loading screen,
// then its world frame driven at a fixed step with the view held on a spot,
// and each thing a blast or a robot can disturb there woken: the first-wake
// test counts the wakes' draw calls, its benchmark times their frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "application/client/view/hud_state.h"
#include "application/map_document.h"
#include "core/game_state.h"
#include "tests/server/temp_dir.h"

namespace zm_first_wake {

// The renderer's assets and the arena's art, copied from each root's
// "assets" folder into a scratch folder the process works in, so that
// nothing a frame writes lands in the source tree; the process's folder is
// put back with the object.
class ScratchAssets {
public:
    explicit ScratchAssets(std::initializer_list<const char*> roots);
    ~ScratchAssets();
    ScratchAssets(const ScratchAssets&) = delete;
    ScratchAssets& operator=(const ScratchAssets&) = delete;

private:
    zm_test::TempDir scratch_;
    std::filesystem::path previous_;
};

// The spots of an arena a wake is tried at.
struct Spots {
    core::Vec2 pool{};      // just over the deepest water
    core::Vec2 poolSide{};  // on the ground beside that water, a robot's height up
    core::Vec2 foliage{};   // a plant's shedding point
    core::Vec2 ground{};    // bare floor away from both
    core::Vec2 brazier{};   // the bowl of a brazier's fire
    bool hasPool = false, hasFoliage = false, hasGround = false, hasBrazier = false;
};

// One frame: its draw calls and its milliseconds from the start of its
// drawing to the end of its present.
struct FrameCost {
    uint64_t drawCalls = 0;
    double milliseconds = 0.0;
};

// The calm frame before a wake, and the most of each the wake's frames took.
struct WakeCost {
    FrameCost calm;
    FrameCost most;
};

struct Wake {
    const char* name;
    std::function<WakeCost()> run;
};

class WakeScene {
public:
    // Prepares `document`'s arena and waits for its warm-up; the
    // preparation's error, or what stopped it, or empty.
    std::string Prepare(application::MapDocument document);

    // One frame of play at the scene's next moment, looking at `at`.
    FrameCost Frame(core::Vec2 at);
    // Holds the view on `at` so that what first sight of the spot draws is
    // behind the wake that follows.
    void Settle(core::Vec2 at, int frames = 20);
    // A few frames over the middle of the arena, where the scene's spots
    // are found from.
    void SettleOnMiddle();
    Spots FindSpots() const;

    WakeCost BlastAt(core::Vec2 at);
    // The robot drops into the water beside the deepest point, moving along
    // it, and stands there until the splash has settled; then it is lifted
    // out and the water left to calm.
    WakeCost WalkInto(const Spots& spots);

    // Each kind of wake the spots allow, in an order where none follows one
    // of its kind: ground, vegetation, brazier, then the liquid's blast and walk.
    std::vector<Wake> Wakes(const Spots& spots);

    // False once a frame's draw calls could not be read.
    bool CountersRead() const { return countersRead_; }

    static constexpr int kWakeFrames = 45;

private:
    uint64_t DrawCallsSoFar();
    void Place(core::Vec2 at, core::Vec2 velocity);

    application::MapVisual visual_;
    core::GameState game_;
    application::client::HudState hud_;
    double time_ = 20.0;
    bool countersRead_ = true;
};

}  // namespace zm_first_wake
