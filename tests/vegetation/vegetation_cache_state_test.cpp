/*
 * Checks the two signatures that tell whether cached vegetation still fits a map, and the short
 * memory of identities kept beside them. With true as its last argument, Signature gives an
 * identity that depends on the containers holding the data; with false it gives one that depends
 * on their content. The tests play the two against each other: a copy changes the first alone, and
 * an edit in place changes the second alone. RememberIdentity and KnowsIdentity then share a ring
 * of recent identities in the cache state.
 */
#include "infra/render/vegetation/vegetation_cache_state.h"

#include <gtest/gtest.h>

#include "tests/vegetation/vegetation_fixtures.h"

namespace {

using namespace infra::render_internal;
using namespace vegetation_fixtures;

struct CacheScene {
    core::GameMap map = VectorMap({{0, 200, 600, 300}});
    // Built from map, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    application::MapVisual visual = StoneVisual(map);
    CacheScene() {
        visual.assets.push_back(VegetationAsset("moss-a-strip"));
        visual.decor.push_back(Decor("moss-a-strip", 100, 195, 40, 12));
        visual.decor.push_back(Decor("moss-a-strip", 160, 195, 40, 12));
    }
};

TEST(VegetationCache, TheSameContentInNewContainersChangesOnlyTheIdentity) {
    const CacheScene original;
    const VegetationRules rules;
    const LivingWorldRules living;
    // Copying gives the vectors storage of their own with equal elements, which is the one
    // difference the identity may see.
    const CacheScene copy = original;
    EXPECT_NE(Signature(original.map, original.visual, rules, living, true),
              Signature(copy.map, copy.visual, rules, living, true));
    EXPECT_EQ(Signature(original.map, original.visual, rules, living, false),
              Signature(copy.map, copy.visual, rules, living, false));
}

TEST(VegetationCache, EveryCoveredInputChangesTheContentSignature) {
    const VegetationRules rules;
    const LivingWorldRules living;
    const CacheScene base;
    const uint64_t reference = Signature(base.map, base.visual, rules, living, false);
    struct Edit {
        const char* what;
        void (*apply)(CacheScene&, VegetationRules&, LivingWorldRules&);
    };
    // The lambdas capture nothing, so they convert to plain function pointers, and each changes a
    // single input through the references it is given.
    const Edit edits[] = {
        {"decor moved by one unit", [](CacheScene& s, VegetationRules&, LivingWorldRules&) { s.visual.decor[1].position.x += 1; }},
        {"decor sway", [](CacheScene& s, VegetationRules&, LivingWorldRules&) { s.visual.decor[0].sway = 2; }},
        {"decor tint", [](CacheScene& s, VegetationRules&, LivingWorldRules&) { s.visual.decor[0].surface.tint = 0x808080FFu; }},
        {"decor asset", [](CacheScene& s, VegetationRules&, LivingWorldRules&) { s.visual.decor[0].surface.asset = "moss-b"; }},
        {"map revision", [](CacheScene& s, VegetationRules&, LivingWorldRules&) { ++s.map.revision; }},
        {"shape point", [](CacheScene& s, VegetationRules&, LivingWorldRules&) { s.map.shapes[0].points[0].x = 1; }},
        {"material switch", [](CacheScene& s, VegetationRules&, LivingWorldRules&) { s.visual.appearances[0].material.enabled = false; }},
        {"layer parallax", [](CacheScene& s, VegetationRules&, LivingWorldRules&) { s.visual.layers[1].parallax = 0.5f; }},
        {"layer name", [](CacheScene& s, VegetationRules&, LivingWorldRules&) { s.visual.layers[1].name = "x"; }},
        {"asset group", [](CacheScene& s, VegetationRules&, LivingWorldRules&) { s.visual.assets[0].category = "Other"; }},
        {"vegetation seed", [](CacheScene&, VegetationRules& r, LivingWorldRules&) { r.seed = 1; }},
        {"contact offset", [](CacheScene&, VegetationRules& r, LivingWorldRules&) { r.contact.hangingTipOffsetY = 2; }},
        {"botanical species", [](CacheScene&, VegetationRules&, LivingWorldRules& l) { l.botanicalSpecies[7] = false; }},
        {"asset wind rule", [](CacheScene&, VegetationRules&, LivingWorldRules& l) { l.assetWind.push_back({}); }},
    };
    for (const Edit& edit : edits) {
        // Starts again from the unedited scene, so each edit is judged alone. The copy itself
        // cannot cause a difference, because the content signature ignores which containers hold
        // the data.
        CacheScene scene = base;
        VegetationRules r = rules;
        LivingWorldRules l = living;
        edit.apply(scene, r, l);
        EXPECT_NE(Signature(scene.map, scene.visual, r, l, false), reference) << edit.what;
    }
}

TEST(VegetationCache, AnEditInPlaceKeepsTheIdentity) {
    CacheScene scene;
    const VegetationRules rules;
    const LivingWorldRules living;
    const uint64_t before = Signature(scene.map, scene.visual, rules, living, true);
    // Writes into an existing element, so no container is replaced or resized. The identity alone
    // would miss such an edit, and the content signature has to catch it.
    scene.visual.decor[0].position.x += 50;
    EXPECT_EQ(Signature(scene.map, scene.visual, rules, living, true), before);
    EXPECT_NE(Signature(scene.map, scene.visual, rules, living, false),
              Signature(CacheScene().map, CacheScene().visual, rules, living, false));
}

TEST(VegetationCache, TheIdentityRingRemembersTheLastEight) {
    VegetationCacheState state;
    // Ten values go into eight places: 9 and 10 push out 1 and 2, and 3 to 10 remain.
    for (uint64_t i = 1; i <= 10; ++i) RememberIdentity(state, i);
    EXPECT_EQ(state.identitySignature, 10u);
    EXPECT_FALSE(KnowsIdentity(state, 1));
    EXPECT_FALSE(KnowsIdentity(state, 2));
    for (uint64_t i = 3; i <= 10; ++i) EXPECT_TRUE(KnowsIdentity(state, i)) << i;
    VegetationCacheState fresh;
    // Unused places must not count as a remembered identity of 0.
    EXPECT_FALSE(KnowsIdentity(fresh, 0));
}

}  // namespace
