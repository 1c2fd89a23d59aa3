/*
 * Checks the particles that plants shed, against a small built state. PrepareVegetationReactions
 * creates that state or carries it to a new time, ShedAnchor then releases leaves from a foliage
 * or moss anchor into a fixed set of slots, and the tests read the slots, the free list and the
 * release counter directly. Because releases use the state's current time, a test prepares first
 * and sheds afterwards. The motion of a single leaf is checked apart from this, from a hand-made
 * leaf and a time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/game_state.h"
#include "infra/render/terrain/vegetation_reaction_effects.h"
#include "tests/render/known_map.h"

namespace vegetation_reaction_test {
namespace {

namespace ri = infra::render_internal;

// A built game state and a visual with one swaying fern: one anchor.
struct Reactions {
    core::GameState game;
    application::MapVisual visual;
    std::vector<ri::VegetationMossAnchor> moss;
    std::shared_ptr<ri::VegetationReactionState> state;

    // Fills the inputs but builds no state; `state` stays null until the first Prepare with a
    // finite time.
    Reactions() {
        game.map.vectorMode = true;
        application::DecorLayer layer;
        layer.id = 1;
        layer.name = "Plants";
        visual.layers = {layer};
        // The green of 170 serves as a marker later: a slot holding it was filled from this fern.
        visual.assets = {render_fixtures::ImageAsset("ziv5-growth-fern", 8, 8, Color{60, 170, 80, 255})};
        application::MapDecor fern;
        fern.surface.asset = "ziv5-growth-fern";
        fern.position = {100.0f, 200.0f};
        fern.size = {40.0f, 40.0f};
        fern.sway = 2.0f;
        visual.decor = {fern};
        ri::VegetationMossAnchor m;
        m.x = 10.0f;
        m.y = 20.0f;
        m.colour = 0x80604030u;
        m.hash = 77u;
        moss = {m};
    }
    // The 0.016 stays the same whatever time is passed, so a jump exists only in `time`.
    void Prepare(float time, bool effects = true) {
        ri::PrepareVegetationReactions(state, game, visual, {}, time, 0.016f, effects, 0, &moss);
    }
    // Gives the state's own anchor, so shedding from it directly records the cooldown there, while
    // shedding from a copy leaves it untouched. Needs a built state, and the reference ends when
    // Prepare replaces that state.
    ri::FoliageAnchor& Foliage() { return state->foliageAnchors.at(0); }
    // An alpha of zero marks a free slot. The count looks at colour alone and takes no account of
    // a leaf's age.
    int Live() const {
        int n = 0;
        for (const ri::ShedLeaf& l : state->leaves) n += l.color.a != 0;
        return n;
    }
};

TEST(VegetationReactionState, IsBuiltOncePerContentAndANaNTimeChangesNothing) {
    Reactions r;
    r.Prepare(NAN);
    EXPECT_FALSE(r.state) << "no state from a time that is not finite";
    r.Prepare(2.0f);
    ASSERT_TRUE(r.state);
    EXPECT_EQ(r.state->foliageAnchors.size(), 1u);
    EXPECT_EQ(r.state->mossAnchors.size(), 1u);
    EXPECT_EQ(r.state->freeCount, 448u);
    // An item without a wind rule hangs from its top edge.
    ASSERT_TRUE(r.Foliage().hanging);
    EXPECT_EQ(ri::detail::ShedAnchor(*r.state, r.Foliage(), {}, {}, 10, false, false), 8u);
    const ri::VegetationReactionState* built = r.state.get();
    // A copy, because slot 447 is among the first to be taken and the comparison below needs its
    // values from before the second NaN.
    const ri::ShedLeaf before = r.state->leaves[447];
    r.Prepare(NAN);
    EXPECT_EQ(r.state.get(), built);
    EXPECT_EQ(r.state->sceneTime, 2.0f);
    EXPECT_EQ(r.state->freeCount, 440u) << "not refilled";
    EXPECT_EQ(r.state->leaves[447].origin.x, before.origin.x);

    r.Prepare(2.1f);
    EXPECT_EQ(r.state.get(), built) << "same content";
    EXPECT_EQ(r.state->freeCount, 440u) << "the eight still fall";
    // The revision is part of what identifies the content, so raising it forces a new state with
    // its counter back at 0, unlike a jump in time, which keeps the counter.
    r.game.map.revision += 1;
    r.Prepare(2.2f);
    EXPECT_NE(r.state.get(), built) << "an edited map";
    EXPECT_EQ(r.Live(), 0);
    EXPECT_EQ(r.state->leafCounter, 0u);
}

TEST(VegetationReactionState, JumpsInTimeAndEffectsOffEmptyTheParticlesButKeepTheAnchors) {
    struct Case {
        const char* name;
        float next;
        bool effects;
        bool emptied;
    };
    // All steps start at 5.0: half a second forward keeps the leaves, while 0.01 back or 1.01
    // forward drops them, as does turning the effects off after only 0.1.
    const Case cases[] = {
        {"a small step", 5.5f, true, false},
        {"back a little", 4.99f, true, true},
        {"over a second ahead", 6.01f, true, true},
        {"effects off", 5.1f, false, true},
    };
    for (const Case& c : cases) {
        Reactions r;
        r.Prepare(5.0f);
        ri::detail::ShedAnchor(*r.state, r.Foliage(), {}, {}, 10, false, false);
        ASSERT_EQ(r.Live(), 8) << c.name;
        r.Prepare(c.next, c.effects);
        EXPECT_EQ(r.Live(), c.emptied ? 0 : 8) << c.name;
        EXPECT_EQ(r.state->foliageAnchors.size(), 1u) << c.name;
        EXPECT_EQ(r.state->leafCounter, 8u) << c.name << ": the counter is never reset";
        // The release at 5.0 set a cooldown a little ahead of it; after a jump this must be
        // cleared, or an anchor taken back in time would wait for a moment that belongs to the old
        // timeline.
        if (c.emptied && c.effects) { EXPECT_EQ(r.state->foliageAnchors[0].cooldownUntil, 0.0f) << c.name; }
        EXPECT_EQ(r.state->freeCount, c.emptied ? 448u : 440u) << c.name;
    }
}

TEST(VegetationReactionShedding, CapsCooldownsAndForcedReleases) {
    Reactions r;
    r.Prepare(1.0f);
    ri::VegetationReactionState& s = *r.state;
    // Copies of the anchor each carry their own cooldown, so the cases below do not block one
    // another, though all of them draw slots from the same state.
    ri::FoliageAnchor hanging = r.Foliage();
    EXPECT_EQ(ri::detail::ShedAnchor(s, hanging, {}, {}, 10, false, false), 8u);
    // Prepared at 1.0, so an ordinary release waits 0.24 seconds; the brushed one further down
    // waits 0.18.
    EXPECT_FLOAT_EQ(hanging.cooldownUntil, 1.24f);
    EXPECT_EQ(ri::detail::ShedAnchor(s, hanging, {}, {}, 10, false, false), 0u) << "cooling down";
    EXPECT_EQ(ri::detail::ShedAnchor(s, hanging, {}, {}, 10, false, true), 8u) << "forced";
    EXPECT_EQ(ri::detail::ShedAnchor(s, r.state->mossAnchors[0], {}, {}, 10, false, false), 5u) << "moss";
    ri::FoliageAnchor plain = r.Foliage();
    plain.hanging = false;
    EXPECT_EQ(ri::detail::ShedAnchor(s, plain, {}, {}, 10, false, false), 6u);
    // Forcing skips the cooldown only. It is set here and for the clear anchor so that the zero
    // can come from nothing but the budget or the missing colour.
    EXPECT_EQ(ri::detail::ShedAnchor(s, plain, {}, {}, 0, false, true), 0u) << "no budget";
    ri::FoliageAnchor clear = r.Foliage();
    clear.color.a = 0;
    EXPECT_EQ(ri::detail::ShedAnchor(s, clear, {}, {}, 10, false, true), 0u) << "no colour";

    // Brushed: at most 5, all rising between 31 and 36 units a second, from
    // at least 4 units above the contact's height.
    ri::FoliageAnchor brushed = r.Foliage();
    // Earlier releases took 8 + 8 + 5 + 6 = 27 slots, so this is 448 - 27 = 421.
    const uint32_t before = s.freeCount;
    const core::Vec2 contact{0.0f, 215.0f};
    EXPECT_EQ(ri::detail::ShedAnchor(s, brushed, contact, {1.0f, 0.0f}, 10, true, false), 5u);
    EXPECT_FLOAT_EQ(brushed.cooldownUntil, 1.18f);
    // Slots are taken from the end of the free list and their entries stay in place past the new
    // count, so indices 416 to 420 name the five leaves just released.
    for (uint32_t i = s.freeCount; i < before; ++i) {
        const ri::ShedLeaf& leaf = s.leaves[s.freeSlots[i]];
        // y grows downward, so rising leaves have negative speeds.
        EXPECT_GE(leaf.velocity.y, -36.0f);
        EXPECT_LE(leaf.velocity.y, -31.0f);
        EXPECT_GE(leaf.origin.y, contact.y - 4.0f);
        EXPECT_GT(leaf.velocity.x, 14.0f - 8.5f) << "pushed along the direction";
    }
}

TEST(VegetationReactionShedding, TheLastFreeSlotsGoHighestFirstAndReleasesRepeatForTheSameContent) {
    Reactions a;
    a.Prepare(1.0f);
    // Only slots 10, 200 and 300 free.
    for (ri::ShedLeaf& l : a.state->leaves) {
        // Any visible colour other than the fern's will do; a spawn time of 1.0 makes these leaves
        // 0.01 seconds old at the next Prepare, so they still hold their slots.
        l.color = {1, 1, 1, 255};
        l.spawnTime = 1.0f;
    }
    for (const int free : {10, 200, 300}) a.state->leaves[free] = ri::ShedLeaf{};
    // Prepare recounts the free list from the slots themselves, which is how the edits above take
    // effect.
    a.Prepare(1.01f);
    ASSERT_EQ(a.state->freeCount, 3u);
    EXPECT_EQ(ri::detail::ShedAnchor(*a.state, a.Foliage(), {}, {}, 10, false, false), 3u);
    EXPECT_EQ(a.state->leaves[300].color.g, 170);
    EXPECT_EQ(a.state->leaves[10].color.g, 170);
    EXPECT_EQ(a.state->freeCount, 0u);

    Reactions b, c;
    // Different times but equal content: the variation between leaves must come from the content
    // and the release counter, not from the clock.
    b.Prepare(3.0f);
    c.Prepare(7.0f);
    for (int i = 0; i < 3; ++i) {
        // Forced, since the cooldown would otherwise stop the second and third release.
        ri::detail::ShedAnchor(*b.state, b.Foliage(), {}, {0.0f, -1.0f}, 10, false, true);
        ri::detail::ShedAnchor(*c.state, c.Foliage(), {}, {0.0f, -1.0f}, 10, false, true);
    }
    for (size_t i = 0; i < ri::kShedLeafSlots; ++i) {
        EXPECT_EQ(b.state->leaves[i].origin.x, c.state->leaves[i].origin.x) << i;
        EXPECT_EQ(b.state->leaves[i].velocity.y, c.state->leaves[i].velocity.y) << i;
        EXPECT_EQ(b.state->leaves[i].phase, c.state->leaves[i].phase) << i;
    }
}

TEST(VegetationReactionLeaves, TheClosedFormMotionRisesFallsAndFades) {
    ri::ShedLeaf leaf;
    leaf.origin = {10.0f, 100.0f};
    leaf.color = {1, 2, 3, 255};
    leaf.lifetime = 1.5f;
    leaf.phase = 0.0f;
    struct Case {
        const char* name;
        float vy;
        float fall;
        float t;
        float y;
    };
    // A launch is limited by the height it reaches: v * v / (2 * 56) = 46 / 2 = 23 units, which
    // gives a speed of about 50.75.
    const float slow = -std::sqrt(46.0f * 56.0f);
    const Case cases[] = {
        {"keeps an upward launch below the limit", -40.0f, 56.0f, 40.0f / 56.0f, 100.0f + 28.0f * (40.0f / 56.0f) * (40.0f / 56.0f) - 40.0f * (40.0f / 56.0f)},
        {"cuts a faster launch to the limit", -60.0f, 56.0f, 0.5f, 100.0f + 28.0f * 0.25f + slow * 0.5f},
        {"heavier than 100 falls as 100", 0.0f, 200.0f, 0.5f, 100.0f + 50.0f * 0.25f},
        {"lighter than 28 falls as 28", 0.0f, 10.0f, 0.5f, 100.0f + 14.0f * 0.25f},
    };
    for (const Case& c : cases) {
        leaf.velocity = {0.0f, c.vy};
        leaf.fall = c.fall;
        const ri::ShedLeafMotion m = ri::ShedLeafMotionAt(leaf, c.t);
        ASSERT_TRUE(m.live) << c.name;
        EXPECT_NEAR(m.position.y, c.y, 1e-3f) << c.name;
    }
    // Sideways speed dies away at 1.5 a second, so 12 / 1.5 = 8 is the furthest drift; at 0.3
    // seconds 1.5 * 0.3 = 0.45 of decay applies, plus a sway that starts at zero because the phase
    // is 0.
    leaf.velocity = {12.0f, -40.0f};
    leaf.fall = 56.0f;
    const ri::ShedLeafMotion at = ri::ShedLeafMotionAt(leaf, 0.3f);
    EXPECT_NEAR(at.position.x, 10.0f + (1.0f - std::exp(-0.45f)) * 8.0f + 1.6f * std::sin(2.7f), 1e-4f);
    const float top = ri::ShedLeafMotionAt(leaf, 40.0f / 56.0f).position.y;
    EXPECT_LT(top, ri::ShedLeafMotionAt(leaf, 40.0f / 56.0f - 0.05f).position.y) << "highest at 40 / 56 s";
    EXPECT_LT(top, ri::ShedLeafMotionAt(leaf, 40.0f / 56.0f + 0.05f).position.y);
    // The fade covers the last 0.65 seconds in a straight line: at 1.175 there are 0.325 left,
    // which is half. At 1.5 exactly the leaf is already gone.
    EXPECT_EQ(ri::ShedLeafMotionAt(leaf, 0.85f).fade, 1.0f);
    EXPECT_NEAR(ri::ShedLeafMotionAt(leaf, 1.175f).fade, 0.5f, 1e-4f);
    EXPECT_FALSE(ri::ShedLeafMotionAt(leaf, 1.5f).live);
    EXPECT_FALSE(ri::ShedLeafMotionAt(leaf, -0.01f).live);
    EXPECT_FALSE(ri::ShedLeafMotionAt(leaf, NAN).live);
}

TEST(VegetationReactionLeaves, StatisticsAndTheMossListIgnoreTheDrawingSwitch) {
    Reactions r;
    // All three readers must accept a state that was never built.
    EXPECT_EQ(ri::ReadVegetationReactionStats(r.state).anchors, 0u);
    EXPECT_TRUE(ri::MossFragmentsForInspection(r.state).empty());
    EXPECT_EQ(ri::VegetationReactionFrame(r.state), nullptr);
    r.Prepare(1.0f);
    ri::detail::ShedAnchor(*r.state, r.Foliage(), {}, {}, 10, false, false);
    ri::detail::ShedAnchor(*r.state, r.state->mossAnchors[0], {}, {}, 10, false, false);
    // The switch is not part of the state, so its previous value is kept and put back for later
    // tests.
    const bool was = ri::SetMossFragmentsDrawingForTesting(false);
    const ri::VegetationReactionStats stats = ri::ReadVegetationReactionStats(r.state);
    EXPECT_EQ(stats.anchors, 2u);
    EXPECT_EQ(stats.mossAnchors, 1u);
    // Eight leaves from the hanging fern and five moss fragments.
    EXPECT_EQ(stats.liveParticles, 13u);
    EXPECT_EQ(stats.liveMossFragments, 5u);
    const std::vector<ri::MossFragmentInspection> moss = ri::MossFragmentsForInspection(r.state);
    ASSERT_EQ(moss.size(), 5u);
    EXPECT_EQ(moss[0].fade, 1.0f);
    EXPECT_EQ(moss[0].position.x, moss[0].origin.x) << "at its release";
    ri::SetMossFragmentsDrawingForTesting(was);
    r.Prepare(3.0f);  // a jump: all gone
    EXPECT_EQ(ri::ReadVegetationReactionStats(r.state).liveParticles, 0u);
}

}  // namespace
}  // namespace vegetation_reaction_test
