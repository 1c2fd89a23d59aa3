/*
 * Checks the life of seed heads: how players and waves shed them, when they can shed again, how
 * the seeds fly, and how plants and their heads lean under a push. The fixture installs a flat
 * influence function, builds one plant with two heads and lets SummarizeFlora derive the anchors
 * and head states. Tests then call Release directly or drive UpdateFloraSeeds with rising times,
 * since a time earlier than the last one clears heads, seeds and springs.
 */
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/game_world.h"
#include "infra/render/flora/gl/flora_drawing.h"
#include "infra/render/flora/gl/flora_preparation.h"
#include "infra/render/flora/gl/flora_seed_heads.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/terrain/vegetation_reaction_effects.h"

namespace {

namespace ri = infra::render_internal;

// With size 40 the plant is 24 wide and 42 high with its root at y = 202, which puts the unbent
// heads at (95.2, 168.4) and (104.8, 168.4).
constexpr core::Vec2 kPlantAt{100.0f, 200.0f};

ri::FloraInstance SeedHeadPlant(core::Vec2 at, float size) {
    ri::FloraInstance p;
    p.position = at;
    p.size = size;
    p.width = 0.6f * size;
    p.height = size + 2.0f;
    p.footDepth = 2.0f;
    p.key = 0x1234u;
    return p;
}

// One dandelion family whose cell holds two heads, side by side near the top.
void DandelionCatalog(ri::FloraRenderState& f) {
    ri::FloraFamily dandelion;
    dandelion.seedHead = true;
    dandelion.color = 0x80C040FFu;
    f.catalog.families = {dandelion};
    ri::FloraSpriteCell& cell = f.cells[ri::FloraCellIndex(0, 0, 0)];
    cell.heads.clear();
    for (const float u : {0.3f, 0.7f}) {
        ri::FloraSeedHeadRecord r;
        r.min = {u - 0.15f, 0.1f};
        r.max = {u + 0.15f, 0.3f};
        r.centre = {u, 0.2f};
        r.attach = {u, 0.3f};
        cell.heads.push_back(r);
    }
}

// Pushes every record gives: its direction times its strength, wherever it is asked.
core::Vec2 FlatPush(const ri::VegetationInfluence& influence, core::Vec2) {
    // Ignoring the position gives the same push everywhere, so tests can state the expected lean
    // from direction and strength alone.
    return influence.direction * influence.strength;
}

class FloraSeeds : public ::testing::Test {
protected:
    void SetUp() override {
        ri::FloraVegetationLink link;
        link.sampleInfluence = FlatPush;
        // The link is shared beyond this fixture, so the earlier one is kept and put back in
        // TearDown; otherwise later tests would run with this function.
        previous_ = ri::SetFloraVegetationLink(link);
        ResetFlora();
    }
    void ResetFlora() {
        state_.flora = std::make_shared<ri::FloraRenderState>();
        DandelionCatalog(Flora());
        Flora().plants = {SeedHeadPlant(kPlantAt, 40.0f)};
        ri::SummarizeFlora(Flora());
    }
    void TearDown() override { ri::SetFloraVegetationLink(previous_); }
    ri::FloraRenderState& Flora() { return *state_.flora; }
    ri::FloraHeadSystem& Heads() { return Flora().heads; }
    void Update(float now, bool particles = true, const ri::VegetationInteractionFrame* frame = nullptr) {
        ri::UpdateFloraSeeds(state_, world_.get(), now, particles, frame);
    }
    uint32_t SeedsBornAt(float birth) const {
        uint32_t n = 0;
        // A lifetime above zero marks a slot in use; the tolerance absorbs rounding, as birth is a
        // sum such as 10 + 0.32.
        for (const ri::FloraSeed& s : state_.flora->heads.seeds) n += s.lifetime > 0.0f && std::fabs(s.birth - birth) < 1e-4f ? 1 : 0;
        return n;
    }
    void MovePlayer(int id, core::Vec2 to, bool discontinuous = false) {
        if (!world_) world_ = std::make_unique<core::GameWorld>();
        if (!world_->HasPlayer(id)) world_->SpawnPlayerEntity(id, "runner", to);
        world_->VisitPlayers([&](const core::GameWorld::PlayerView& v) {
            if (v.id != id) return;
            v.position->value = to;
            if (discontinuous) core::CountDiscontinuousMove(*v.state);
        });
    }

    ri::FloraVegetationLink previous_;
    ri::MapVisualRenderState state_;
    std::unique_ptr<core::GameWorld> world_;
};

TEST_F(FloraSeeds, AHeadShedsTwentySeedsAndRearmsOnlyAfterSevenAndAHalfSeconds) {
    ASSERT_EQ(Heads().anchors.size(), 2u);
    Heads().Release(0, 10.0f, {1.0f, 0.0f}, true);
    EXPECT_TRUE(Heads().states[0].released);
    EXPECT_FALSE(Heads().states[1].released);
    // Seeds are born 0.32 s after the release, so they carry a birth of 10.32 from the start.
    EXPECT_EQ(SeedsBornAt(10.32f), 20u);
    for (const ri::FloraSeed& s : Heads().seeds) {
        if (s.lifetime <= 0.0f) continue;
        EXPECT_GE(s.lifetime, 2.3f);
        EXPECT_LE(s.lifetime, 3.4f);
        EXPECT_GE(s.scale, 0.4f);
        EXPECT_LE(s.scale, 0.9f);
        EXPECT_EQ(s.color, 0xE0EDCCFFu);  // the head's tint lifted toward white
        // The push of 1 gives a drift of 7 to the right, with a spread of 15.5 either way: -8.5 to
        // 22.5.
        EXPECT_GE(s.velocity.x, 7.0f - 15.5f);
        EXPECT_LE(s.velocity.x, 7.0f + 15.5f);
        EXPECT_LE(s.velocity.y, -5.0f);
        // Spread over the head's ellipse, moved by its first 0.32 s of drift.
        const ri::FloraHeadAnchor& a = Heads().anchors[0];
        // 2.24 is 7 x 0.32 and 4.48 is 14 x 0.32, the mean drift during the wait. Dividing by the
        // size turns the ellipse into a unit circle, with 1.0001 leaving room for rounding.
        const float dx = (s.position.x - (a.position.x + 2.24f)) / a.size.x;
        const float dy = (s.position.y - (a.position.y - 4.48f)) / a.size.y;
        EXPECT_LE(dx * dx + dy * dy, 1.0001f);
    }
    // 7.4 s after the release is too early and leaves the release time alone; 7.5 s is enough.
    Heads().Release(0, 17.4f, {1.0f, 0.0f}, true);
    EXPECT_EQ(Heads().states[0].releaseTime, 10.0f);
    Heads().Release(0, 17.5f, {-1.0f, 0.0f}, true);
    EXPECT_EQ(Heads().states[0].releaseTime, 17.5f);
    EXPECT_EQ(Heads().states[0].push.x, -1.0f);
    Heads().Release(1, 18.0f, {1.0f, 0.0f}, false);
    EXPECT_FALSE(Heads().states[1].released);  // no particles, no release
}

TEST_F(FloraSeeds, AFullSeedRingSpawnsNothingButTheHeadIsStillShed) {
    // Every slot is taken until 9 + 5 = 14, past the new seeds' birth, so there is nowhere to put
    // them and living seeds are not overwritten.
    for (ri::FloraSeed& s : Heads().seeds) {
        s.birth = 9.0f;
        s.lifetime = 5.0f;
    }
    Heads().Release(0, 10.0f, {0.0f, 0.0f}, true);
    EXPECT_TRUE(Heads().states[0].released);
    EXPECT_EQ(SeedsBornAt(10.32f), 0u);
    // Seeds that ended free their slots again.
    for (uint32_t i = 0; i < 5; ++i) Heads().seeds[i].lifetime = 0.5f;
    // Five slots ended at 9.5 and are free, so the head gets 5 of its 20 seeds.
    Heads().Release(1, 10.0f, {0.0f, 0.0f}, true);
    EXPECT_EQ(SeedsBornAt(10.32f), 5u);
}

TEST_F(FloraSeeds, APlayerRunningThroughAPlantShedsAllItsHeads) {
    struct Case {
        const char* what;
        float distance;  // covered in one frame, across both heads
        bool discontinuous;
        bool particles;
        bool sheds;
    };
    // The limit lies between 119 and 120 units in one frame. The 60 unit cases would cross both
    // heads too, from x = 70 to 130, so only the flag or the particle switch holds them back.
    for (const Case c : {Case{"a run of 119 units", 119.0f, false, true, true},
                         Case{"a jump of 120 units", 120.0f, false, true, false},
                         Case{"a respawn", 60.0f, true, true, false},
                         Case{"particles off", 60.0f, false, false, false}}) {
        SCOPED_TRACE(c.what);
        ResetFlora();
        world_.reset();
        Update(1.0f);
        const float y = Heads().anchors[0].position.y;
        const float midX = (Heads().anchors[0].position.x + Heads().anchors[1].position.x) * 0.5f;
        // The run is measured between two updates, so this position only gives its starting point.
        // At 10 below the heads the path is still within reach.
        MovePlayer(3, {midX - c.distance * 0.5f, y + 10.0f});
        Update(1.1f, c.particles);
        MovePlayer(3, {midX + c.distance * 0.5f, y + 10.0f}, c.discontinuous);
        Update(1.2f, c.particles);
        EXPECT_EQ(Heads().states[0].released, c.sheds);
        EXPECT_EQ(Heads().states[1].released, c.sheds);
        if (c.sheds) {
            EXPECT_EQ(Heads().states[0].releaseTime, 1.2f);
            EXPECT_FLOAT_EQ(Heads().states[0].push.x, 1.0f);
            EXPECT_EQ(Flora().counters.seedsInFlight, 0u);  // they wait 0.32 s
            // Born at 1.2 + 0.32 = 1.52, both heads' 20 seeds are in flight at 1.6.
            Update(1.6f);
            EXPECT_EQ(Flora().counters.seedsInFlight, 40u);
        }
    }
}

TEST_F(FloraSeeds, ReactionWavesShedHeadsAndOtherKindsDoNot) {
    ri::VegetationInteractionFrame frame;
    frame.count = 1;
    frame.influences[0].kind = 1;  // a burst pushes, but sheds nothing
    frame.influences[0].direction = {0.0f, 1.0f};
    frame.influences[0].strength = 3.0f;
    Update(2.0f, true, &frame);
    EXPECT_FALSE(Heads().states[0].released);
    frame.influences[0].kind = 2;
    frame.influences[0].strength = 0.9f;  // a push of at most 1 sheds nothing
    Update(2.1f, true, &frame);
    EXPECT_FALSE(Heads().states[0].released);
    // Kind and strength both have to fit: kind 2 and a push above 1. The push is direction times
    // strength, hence the 3 checked below.
    frame.influences[0].strength = 3.0f;
    Update(2.2f, true, &frame);
    EXPECT_TRUE(Heads().states[0].released);
    EXPECT_TRUE(Heads().states[1].released);
    EXPECT_FLOAT_EQ(Heads().states[0].push.y, 3.0f);
    // The heads keep the bend they had when they were shed.
    const core::Vec2 bend = ri::FloraBend(Flora(), Flora().plants[0], 2.2f, 0);
    EXPECT_EQ(Flora().releaseBends[0], bend);
}

TEST_F(FloraSeeds, PlantsLeanWithinTheirCapsAndTallOnesLess) {
    struct Case {
        float size;
        bool giant;
        float total;  // the summed push along the plant's lateral axis, after the 1.15 gain
        float lean;
    };
    // The factor is about 0.354 for size 100, so a push of 10 leans 3.54, while 115 would lean
    // 40.7 and is capped at 20. At size 40 the cap is 0.46 x 40 = 18.4; the giant stops at 0.7.
    const float damping = 1.0f / (std::pow(44.0f / 36.0f, 3.0f) + 1.0f);
    for (const Case c : {Case{40.0f, false, 115.0f, 18.4f}, Case{40.0f, false, -115.0f, -18.4f},
                         Case{100.0f, false, 115.0f, 20.0f}, Case{100.0f, false, 10.0f, 10.0f * damping},
                         Case{100.0f, true, 115.0f, 0.7f}, Case{100.0f, true, 10.0f, 0.35f}}) {
        SCOPED_TRACE(testing::Message() << c.size << (c.giant ? " giant" : "") << " pushed " << c.total);
        state_.flora->plants = {SeedHeadPlant(kPlantAt, c.size)};
        state_.flora->plants[0].giant = c.giant;
        ri::SummarizeFlora(Flora());
        // The earlier case ended at 15, and going back to 5 would count as the clock being reset.
        Flora().lastUpdate = -1.0f;
        ri::VegetationInteractionFrame frame;
        frame.count = 1;
        frame.influences[0].kind = 3;
        frame.influences[0].direction = {c.total > 0.0f ? 1.0f : -1.0f, 0.0f};
        frame.influences[0].strength = std::fabs(c.total) / 1.15f;
        Update(5.0f, true, &frame);
        EXPECT_NEAR(Flora().springs[0].target.x, c.lean, 1e-3f);
        // The spring follows: after a long calm it rests at the target it was heading for.
        Update(15.0f, true, &frame);
        EXPECT_NEAR(ri::FloraBend(Flora(), Flora().plants[0], 15.0f, 0).x, c.lean, 1e-3f);
    }
}

TEST_F(FloraSeeds, TheClockGoingBackClearsHeadsSeedsAndSprings) {
    ri::VegetationInteractionFrame frame;
    frame.count = 1;
    frame.influences[0].kind = 2;
    frame.influences[0].direction = {1.0f, 0.0f};
    frame.influences[0].strength = 5.0f;
    Update(3.0f, true, &frame);
    // Gives the spring half a second to move, so that its offset is nonzero when the clock goes
    // back.
    Update(3.5f, true, &frame);
    ASSERT_TRUE(Heads().states[0].released);
    ASSERT_NE(Flora().springs[0].offset.x, 0.0f);
    MovePlayer(0, {0.0f, 0.0f});
    Update(3.6f);
    ASSERT_TRUE(Flora().tracks[0].valid);
    Update(0.0f);
    EXPECT_FALSE(Heads().states[0].released);
    EXPECT_FALSE(Heads().states[1].released);
    for (const ri::FloraSeed& s : Heads().seeds) EXPECT_LE(s.lifetime, 0.0f);
    EXPECT_EQ(Flora().springs[0].offset.x, 0.0f);
    EXPECT_EQ(Flora().springs[0].velocity.x, 0.0f);
    EXPECT_EQ(Flora().springs[0].time, 0.0f);
    EXPECT_EQ(Heads().cursor, 0u);
}

TEST_F(FloraSeeds, ParticleEffectsOffKeepEveryHeadOnItsPlant) {
    Heads().Release(0, 1.0f, {1.0f, 0.0f}, true);
    ASSERT_EQ(SeedsBornAt(1.32f), 20u);
    // Switched off before the seeds' birth at 1.32, so waiting seeds have to go as well, and the
    // head returns at once, not after 7.5 s.
    Update(1.1f, false);
    EXPECT_FALSE(Heads().states[0].released);
    EXPECT_EQ(SeedsBornAt(1.32f), 0u);
}

TEST_F(FloraSeeds, HeadAnchorsFollowTheirBendingPlant) {
    Update(1.0f);
    const ri::FloraInstance& p = Flora().plants[0];
    const core::Vec2 still = Heads().anchors[1].position;
    EXPECT_EQ(still, ri::FloraStripPoint(p, {0.7f, 0.2f}, ri::FloraBend(Flora(), p, 1.0f, 0)));
    ri::VegetationInteractionFrame frame;
    frame.count = 1;
    // Kind 1 bends without shedding, so the head stays on the plant and its anchor has to move.
    frame.influences[0].kind = 1;
    frame.influences[0].direction = {1.0f, 0.0f};
    frame.influences[0].strength = 8.0f;
    Update(1.1f, true, &frame);
    Update(1.3f, true, &frame);
    EXPECT_GT(Heads().anchors[1].position.x, still.x + 1.0f);
}

}  // namespace
