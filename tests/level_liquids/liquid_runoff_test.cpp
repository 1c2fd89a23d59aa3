#include <cmath>
#include <functional>
#include <vector>

#include "core/game_state.h"
#include "tests/level_liquids/liquid_fixture.h"

namespace {

using namespace liquid_fixture;
using infra::render_internal::Basin;
using infra::render_internal::FallingLiquid;
using infra::render_internal::kLiquidStep;
using infra::render_internal::LiquidDrop;
using infra::render_internal::PrepareLevelLiquids;
using infra::render_internal::Runoff;

// A ledge whose top is y 200 from x 0 to 1000 with open air on both sides,
// covered by a film of 6: both lips spill and their streams fall freely.
core::GameMap Ledge() { return VectorMap({Box(0, 200, 1000, 40)}); }

application::MapVisual LedgeFilm() {
    application::MapVisual visual;
    visual.decor.push_back(HollowBasin());
    visual.decor.push_back(Marker("zelmoran-liquid-film-water-v1", 500, 190, 16, 6));
    return visual;
}

class LevelLiquidRunoff : public LiquidTest {
protected:
    void SetUp() override {
        LiquidTest::SetUp();
        game_.world->SpawnPlayerEntity(0, "wader", {-5000.0f, -5000.0f});
    }
    void Place(core::Vec2 position, core::Vec2 velocity = {}) {
        game_.world->TryGetMutablePlayerPosition(0)->value = position;
        game_.world->TryGetMutablePlayerVelocity(0)->value = velocity;
    }
    // One frame of `dt`, with the game state.
    void Frame(const core::GameMap& map, const application::MapVisual& visual, double dt = kLiquidStep) {
        time_ += dt;
        PrepareLevelLiquids(map, visual, static_cast<float>(time_), &game_);
    }
    bool FramesUntil(const core::GameMap& map, const application::MapVisual& visual, const std::function<bool()>& done,
                     double dt = kLiquidStep, const std::function<void()>& before = {}) {
        for (int i = 0; i < 2000; ++i) {
            if (before) before();
            Frame(map, visual, dt);
            if (done()) return true;
        }
        return false;
    }
    static const Runoff& Lip(int index) { return Scene().basins[0].runoffs[static_cast<size_t>(index)]; }
    static const FallingLiquid* SplitPacket(const Runoff& runoff) {
        for (uint64_t i = 0; i < runoff.packetCount; ++i) {
            if (runoff.packets[i].splitAge >= 0.0f) return &runoff.packets[i];
        }
        return nullptr;
    }
    // Where the stream of lip `index` first passes below y, from a run without the player,
    // with the parcel's radius and direction of motion there.
    core::Vec2 StreamPointBelow(const core::GameMap& map, const application::MapVisual& visual, int index, float y,
                                float& radius, core::Vec2& direction) {
        core::Vec2 found{};
        FramesUntil(map, visual, [&] {
            const Runoff& runoff = Lip(index);
            for (uint64_t i = 0; i < runoff.packetCount; ++i) {
                const FallingLiquid::Parcel& parcel = runoff.packets[i].parcels[0];
                if (parcel.y > y) {
                    found = {parcel.x, parcel.y};
                    const float v = std::hypot(parcel.vx, parcel.vy);
                    direction = {parcel.vx / v, parcel.vy / v};
                    radius = std::min((v > 20.0f ? parcel.amount / (v * 0.025f) : parcel.amount / 0.5f) * 0.5f + 0.66f, 4.8f);
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    core::GameState game_;
    double time_ = 1.0;
};

TEST_F(LevelLiquidRunoff, SpillLeavesTheLipAsFortyPacketsASecond) {
    const core::GameMap map = Ledge();
    const application::MapVisual visual = LedgeFilm();
    Frame(map, visual, 0.0);
    ASSERT_EQ(Scene().basinCount, 1u);
    ASSERT_TRUE(FramesUntil(map, visual, [] { return Lip(1).packetCount > 0; }));
    const uint64_t start = Lip(1).packetCount;
    for (int i = 0; i < 120; ++i) Frame(map, visual);
    EXPECT_EQ(Lip(1).packetCount - start, 40u);
    // Leaving to the right at the outflow speed, falling from the lip.
    const FallingLiquid& newest = Lip(1).packets[Lip(1).packetCount - 1];
    EXPECT_GE(newest.parcels[0].vx, 10.0f);
    EXPECT_LE(newest.parcels[0].vx, 95.0f + 1.0f);
    EXPECT_GT(newest.parcels[0].y, 190.0f);
    // Nothing below catches the stream: the packets expire at 1.65 s, 66 at a time at most.
    for (int i = 0; i < 240; ++i) Frame(map, visual);
    EXPECT_LE(Lip(1).packetCount, 67u);
    EXPECT_GE(Lip(1).packetCount, 64u);
}

TEST_F(LevelLiquidRunoff, StreamSplitsOnAPlayerByTheSideItHits) {
    struct Case {
        const char* what;
        int lip;         // 0 leaves to the left, 1 to the right
        bool side;       // the body beside the stream's path, else under it
        float leftShare;  // of the amount going into parcel 1
        float tolerance;
    };
    const Case cases[] = {
        // Falling on the head: half to each side.
        {"top", 1, false, 0.5f, 0.12f},
        // The leftward stream meets the body's right side: all into parcel 2.
        {"right side", 0, true, 0.0f, 0.0f},
    };
    const core::GameMap map = Ledge();
    const application::MapVisual visual = LedgeFilm();
    for (const Case& c : cases) {
        infra::render_internal::ResetLevelLiquids();
        time_ = 1.0;
        Place({-5000.0f, -5000.0f});
        Frame(map, visual, 0.0);
        float radius = 0.0f;
        core::Vec2 d{};
        const core::Vec2 point = StreamPointBelow(map, visual, c.lip, 300.0f, radius, d);
        infra::render_internal::ResetLevelLiquids();
        time_ = 1.0;
        // Under the path the body is met on its head; beside it (the path just inside
        // its reach of 14 plus the parcel's radius) on its right side.
        const float reach = 14.0f + radius;
        if (c.side) {
            Place({point.x - (reach - 0.5f) * d.y, point.y + (reach - 0.5f) * d.x});
        } else {
            Place({point.x, point.y + reach});
        }
        Frame(map, visual, 0.0);
        ASSERT_TRUE(FramesUntil(map, visual, [&] { return SplitPacket(Lip(c.lip)) != nullptr; })) << c.what;
        const FallingLiquid& packet = *SplitPacket(Lip(c.lip));
        const float a1 = packet.parcels[1].amount;
        const float a2 = packet.parcels[2].amount;
        EXPECT_EQ(packet.parcels[0].amount, 0.0f) << c.what;
        EXPECT_NEAR(a1 / (a1 + a2), c.leftShare, c.tolerance + 1e-6f) << c.what;
        if (c.leftShare > 0.0f) {
            // One half runs off each side at 42..185 units per second.
            EXPECT_LT(packet.parcels[1].vx, -39.0f) << c.what;
            EXPECT_GT(packet.parcels[2].vx, 39.0f) << c.what;
        }
    }
}

TEST_F(LevelLiquidRunoff, StreamTakesTheTrueVelocityOfAWalkingPlayer) {
    // Two steps a frame; the player walks left at 60 units per second into the right lip's stream.
    const core::GameMap map = Ledge();
    const application::MapVisual visual = LedgeFilm();
    const double dt = 0.0167;
    const float speed = -60.0f;
    Frame(map, visual, 0.0);
    core::Vec2 body{1160.0f, 300.0f};
    Place(body, {speed, 0.0f});
    ASSERT_TRUE(FramesUntil(
        map, visual, [&] { return SplitPacket(Lip(1)) != nullptr; }, dt,
        [&] {
            body.x += speed * static_cast<float>(dt);
            Place(body, {speed, 0.0f});
        }));
    EXPECT_EQ(Scene().frameSteps, 2u);
    const FallingLiquid& packet = *SplitPacket(Lip(1));
    // Both halves carry the body's velocity plus 3 along the normal; their sideways parts cancel.
    const float mean = (packet.parcels[1].vx + packet.parcels[2].vx) * 0.5f;
    EXPECT_NEAR(mean, speed, 3.5f);
}

class LevelLiquidDisturbance : public LevelLiquidRunoff {
protected:
    static int LiveDroplets() {
        int count = 0;
        for (const LiquidDrop& drop : Scene().drops) count += drop.life > 0.0f && drop.volume == 0.0f ? 1 : 0;
        return count;
    }
    static int LiveDrops() {
        int count = 0;
        for (const LiquidDrop& drop : Scene().drops) count += drop.life > 0.0f && drop.volume > 0.0f ? 1 : 0;
        return count;
    }
    void SetExplosion(core::Vec2 at) {
        core::ExplosionMarker& marker = game_.explosions[5];
        marker.position = at;
        marker.timeLeft = 0.3f;
        marker.ownerId = 2;
        marker.active = true;
    }
};

TEST_F(LevelLiquidDisturbance, StandingInAPoolMakesWavesOnlyOnEntering) {
    const core::GameMap map = Hollow();
    application::MapVisual visual;
    visual.decor.push_back(HollowBasin());
    visual.decor.push_back(Marker("zelmoran-liquid-level-water-v1", 500, 180));
    Place({506.0f, 100.0f});
    Frame(map, visual, 0.0);
    Frame(map, visual);
    EXPECT_EQ(Scene().inLiquid[0], 0);
    EXPECT_EQ(LiveDroplets(), 0);
    // Feet at 184, 4 under the surface: entered.
    Place({506.0f, 170.0f});
    Frame(map, visual);
    EXPECT_EQ(Scene().inLiquid[0], 1);
    EXPECT_EQ(LiveDroplets(), 4);
    EXPECT_LT(Scene().basins[0].columns[48].depth, 18.0f);
    // Standing, then walking at 18 units per second: no more waves.
    for (int i = 0; i < 100; ++i) {
        Place({506.0f + static_cast<float>(i) * 18.0f * kLiquidStep, 170.0f}, {18.0f, 0.0f});
        Frame(map, visual);
    }
    EXPECT_EQ(LiveDroplets(), 0);
    EXPECT_EQ(Scene().inLiquid[0], 1);
    EXPECT_EQ(Scene().obstacleCount, 1u);
}

TEST_F(LevelLiquidDisturbance, RunningThroughAPoolMakesAWaveAtMostEvery014Seconds) {
    const core::GameMap map = Hollow();
    application::MapVisual visual;
    visual.decor.push_back(HollowBasin());
    visual.decor.push_back(Marker("zelmoran-liquid-level-water-v1", 500, 180));
    core::Vec2 body{200.0f, 170.0f};
    Place(body);
    Frame(map, visual, 0.0);
    // Each wave of a fast wader throws four droplets; one a step old has 0.387 s to live, two steps old 0.378.
    auto burst = [] {
        for (const LiquidDrop& drop : Scene().drops) {
            if (drop.life > 0.382f && drop.volume == 0.0f) return true;
        }
        return false;
    };
    std::vector<int> waves;
    for (int frame = 0; frame < 240; ++frame) {
        body.x += 200.0f * kLiquidStep;
        Place(body, {200.0f, 0.0f});
        Frame(map, visual, kLiquidStep * 1.00002);
        if (burst()) waves.push_back(frame);
    }
    ASSERT_GE(waves.size(), 5u);
    for (size_t i = 1; i < waves.size(); ++i) EXPECT_GE(waves[i] - waves[i - 1], 17) << i;
}

TEST_F(LevelLiquidDisturbance, ExplosionsDigCratersTheyCanSee) {
    struct Case {
        const char* what;
        bool shelf;  // stone between the blast and the surface
        float depth;  // of the column under the blast, afterwards
        int ejecta;
    };
    // The blast 81 above column 48's surface (x 506, y 180): s = 1/58.
    const Case cases[] = {
        {"in sight", false, 20.0f - 20.0f / 58.0f, 18},
        {"behind a shelf", true, 20.0f, 0},
    };
    for (const Case& c : cases) {
        infra::render_internal::ResetLevelLiquids();
        game_.explosions = {};
        const core::GameMap map = c.shelf ? VectorMap({Box(0, 200, 1000, 40), Box(0, 150, 100, 50),
                                                       Box(900, 150, 100, 50), Box(400, 105, 200, 10)})
                                          : Hollow();
        application::MapVisual visual;
        visual.decor.push_back(HollowBasin());
        visual.decor.push_back(Marker("zelmoran-liquid-level-water-v1", 500, 180));
        Frame(map, visual, 0.0);
        SetExplosion({506.0f, 99.0f});
        // No time passes: the blast acts alone, before any step.
        Frame(map, visual, 0.0);
        const Basin& basin = Scene().basins[0];
        EXPECT_NEAR(basin.columns[48].depth, c.depth, 0.01f) << c.what;
        EXPECT_NEAR(basin.columns[20].depth, 20.0f, 1e-4f) << c.what;  // far outside the crater
        EXPECT_EQ(LiveDrops(), c.ejecta) << c.what;
        // The same marker seen again acts no more.
        const float depth = basin.columns[48].depth;
        Frame(map, visual, 0.0);
        EXPECT_EQ(basin.columns[48].depth, depth) << c.what;
    }
}

TEST_F(LevelLiquidDisturbance, EjectaAreReproducible) {
    const core::GameMap map = Hollow();
    application::MapVisual visual;
    visual.decor.push_back(HollowBasin());
    visual.decor.push_back(Marker("zelmoran-liquid-level-water-v1", 500, 180));
    std::array<LiquidDrop, infra::render_internal::kMaxLiquidDrops> first{};
    for (int run = 0; run < 2; ++run) {
        infra::render_internal::ResetLevelLiquids();
        game_.explosions = {};
        Frame(map, visual, 0.0);
        SetExplosion({520.0f, 170.0f});
        Frame(map, visual, 0.0);
        if (run == 0) {
            first = Scene().drops;
            continue;
        }
        int compared = 0;
        for (size_t i = 0; i < first.size(); ++i) {
            if (!(first[i].life > 0.0f)) continue;
            ++compared;
            EXPECT_EQ(Scene().drops[i].x, first[i].x);
            EXPECT_EQ(Scene().drops[i].vy, first[i].vy);
            EXPECT_EQ(Scene().drops[i].radius, first[i].radius);
        }
        EXPECT_EQ(compared, 18);
    }
}

}  // namespace
