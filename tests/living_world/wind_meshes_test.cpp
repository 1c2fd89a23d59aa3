#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "application/map_visual.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/living/wind_bindings.h"
#include "infra/render/living/wind_decor_mesh.h"
#include "infra/render/living/wind_sampling.h"

namespace {

using infra::render_internal::BuildWindDecorMesh;
using infra::render_internal::LivingWorldRules;
using infra::render_internal::ParseLivingRules;
using infra::render_internal::SampleWindDecorPoint;
using infra::render_internal::TrianglePoint;
using infra::render_internal::WindDecorMeshKind;
using infra::render_internal::WindDecorMeshOf;
using infra::render_internal::WindMeshMode;
using infra::render_internal::WindRect;
using infra::render_internal::WindRule;

// Strong wind and one rule of every mesh kind, on 64 x 64 textures.
const char* const kMeshRules = R"({"schema": 1, "wind": {"strength": 1, "gust": 0.2},
  "assetWind": [
    {"asset": "willow", "anchor": [0.5, 0], "axis": [0, 1], "amplitudeWorld": 12, "stiffness": 0.2},
    {"asset": "flag", "anchor": [0.5, 1], "axis": [0, -1],
     "regions": [{"regionOrigin": [0.25, 0], "regionSize": [0.5, 0.5], "anchor": [0.5, 0.5], "axis": [0, -1],
                  "amplitudeWorld": 12, "stiffness": 0}]},
    {"asset": "edge", "anchor": [0.5, 1], "axis": [0, -1],
     "regions": [{"regionOrigin": [0.75, 0.25], "regionSize": [0.25, 0.5], "anchor": [0.875, 0.75], "axis": [0, -1],
                  "amplitudeWorld": 12, "stiffness": 0}]},
    {"asset": "oak", "motion": "canopy", "anchor": [0.5, 1], "axis": [0, -1], "amplitudeWorld": 12,
     "canopyFullUntilUV": 0.4, "canopyFixedFromUV": 0.7},
    {"asset": "grass", "anchor": [0.5, 1], "axis": [0, -1], "amplitudeWorld": 12, "stiffness": 0,
     "groundClusters": [{"minX": 0, "maxX": 0.3, "rootUV": [0.15, 1]}, {"minX": 0.6, "maxX": 1, "rootUV": [0.8, 1]}]},
    {"asset": "vine", "motion": "leaf-rig", "rig": {"texture": "assets/environment/vine.png", "atlasSize": [64, 64],
     "sourceChecksum": 1, "angleDegrees": 4, "flutterDegrees": 2,
     "pieces": [{"sourceRect": [0, 0, 32, 32], "origin": [0, 0], "size": [0.5, 0.5], "leaf": true},
                {"sourceRect": [32, 32, 32, 32], "origin": [0.5, 0.5], "size": [0.5, 0.5], "leaf": false}]}},
    {"asset": "reed", "motion": "source-mesh", "sourceMesh": {"columns": 3, "rows": 2, "sourcePixels": [64, 64],
     "sourceChecksum": 1, "angleDegrees": 3, "bones": [{"pivot": [0.5, 1]}],
     "nodes": [[0.8, 0], [1, 0], [1, 0], [0.8, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0]],
     "cells": [1, 0, 1, 1, 1, 1]}}
  ]})";

LivingWorldRules MeshRules(bool windOn = true) {
    const auto reading = ParseLivingRules(kMeshRules);
    EXPECT_EQ(reading.failure, "");
    LivingWorldRules rules = reading.rules;
    rules.wind.enabled = windOn;
    return rules;
}

application::MapDecor MeshDecor(std::string asset, float sway = 0.0f) {
    application::MapDecor decor;
    decor.surface.asset = std::move(asset);
    decor.position = {300.0f, 200.0f};
    decor.size = {120.0f, 160.0f};
    decor.sway = sway;
    return decor;
}

struct MeshVertex {
    float u;
    float v;
    core::Vec2 p;
};

// What a decor's mesh sends: its quads, batches and sprites.
struct Collected : infra::render_internal::WindMeshSink {
    std::vector<MeshVertex> vertices;
    int batches = 0;
    int open = 0;
    int sprites = 0;
    void Begin() override {
        ++batches;
        ++open;
    }
    void Vertex(float u, float v, core::Vec2 p) override {
        EXPECT_EQ(open, 1) << "a vertex outside its batch";
        vertices.push_back({u, v, p});
    }
    void End() override { --open; }
    void Sprite(WindRect, WindRect, core::Vec2, float) override { ++sprites; }
    size_t Quads() const { return vertices.size() / 4; }
};

Collected Mesh(const LivingWorldRules& rules, const application::MapDecor& decor, float t,
               WindMeshMode mode = WindMeshMode::Merged, int textureSide = 64) {
    Collected c;
    BuildWindDecorMesh(rules, decor, textureSide, textureSide, t, mode, c);
    EXPECT_EQ(c.open, 0);
    EXPECT_EQ(c.vertices.size() % 4, 0u);
    return c;
}

float Distance(core::Vec2 a, core::Vec2 b) { return std::sqrt(core::LengthSquared(a - b)); }

// Twice the signed area of a quad's first triangle, in the world.
float Turn(const MeshVertex* q) { return core::Cross(q[1].p - q[0].p, q[2].p - q[0].p); }

struct Variant {
    const char* name;
    bool flipX;
    bool flipY;
    float rotation;
};

constexpr Variant kVariants[] = {
    {"plain", false, false, 0.0f}, {"flip x", true, false, 0.0f}, {"flip y", false, true, 0.0f},
    {"flip both", true, true, 0.0f}, {"rotated", false, false, 17.0f}, {"rotated flip x", true, false, -40.0f},
};

const char* const kEveryKind[] = {"", "willow", "flag", "edge", "oak", "grass", "vine", "reed"};

application::MapDecor Varied(const char* asset, const Variant& v) {
    application::MapDecor decor = MeshDecor(asset, 12.0f);
    decor.flipX = v.flipX;
    decor.flipY = v.flipY;
    decor.rotation = v.rotation;
    return decor;
}

TEST(WindMeshes, EachRuleChoosesItsMeshKind) {
    const LivingWorldRules rules = MeshRules();
    const struct {
        const char* asset;
        WindDecorMeshKind kind;
    } cases[] = {{"", WindDecorMeshKind::WholeDecor},   {"willow", WindDecorMeshKind::WholeDecor},
                 {"flag", WindDecorMeshKind::Regions},  {"oak", WindDecorMeshKind::Canopy},
                 {"grass", WindDecorMeshKind::GroundClusters}, {"vine", WindDecorMeshKind::LeafRig},
                 {"reed", WindDecorMeshKind::SourceFoliage}};
    for (const auto& c : cases) {
        EXPECT_EQ(WindDecorMeshOf(WindRule(rules, MeshDecor(c.asset))), c.kind) << c.asset;
    }
}

// Any point of a drawn triangle, sampled on the CPU at its texture
// coordinate, comes back exactly where the mesh put it: for every kind,
// mirrored, rotated and in both modes.
TEST(WindMeshes, SamplingAnyPointOfTheDrawnMeshFindsItWhereItIsDrawn) {
    const LivingWorldRules rules = MeshRules();
    const float fractions[][2] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {0.25f, 0.7f}, {0.8f, 0.3f}, {0.5f, 0.5f}};
    for (const char* asset : kEveryKind) {
        for (const Variant& variant : kVariants) {
            const application::MapDecor decor = Varied(asset, variant);
            for (const WindMeshMode mode : {WindMeshMode::Merged, WindMeshMode::Full}) {
                const float t = 1.3f;
                const Collected mesh = Mesh(rules, decor, t, mode);
                ASSERT_GT(mesh.Quads(), 0u) << asset;
                ASSERT_EQ(mesh.sprites, 0) << asset;
                float worst = 0.0f;
                float moved = 0.0f;
                for (size_t q = 0; q < mesh.Quads(); ++q) {
                    const MeshVertex* v = &mesh.vertices[q * 4];
                    for (const auto& f : fractions) {
                        const auto uv = TrianglePoint({v[0].u, v[0].v}, {v[1].u, v[1].v}, {v[2].u, v[2].v},
                                                      {v[3].u, v[3].v}, f[0], f[1]);
                        const core::Vec2 drawn = TrianglePoint(v[0].p, v[1].p, v[2].p, v[3].p, f[0], f[1]);
                        // A leaf piece's right and lower edges belong to its neighbour.
                        const bool edge = f[0] == 0.0f || f[0] == 1.0f || f[1] == 0.0f || f[1] == 1.0f;
                        if (std::string(asset) == "vine" && edge) continue;
                        worst = std::max(worst, Distance(SampleWindDecorPoint(rules, decor, uv, t), drawn));
                        const core::Vec2 rest = infra::render_internal::RigFramePoint(decor, uv);
                        moved = std::max(moved, Distance(rest, drawn));
                    }
                }
                EXPECT_LT(worst, 2e-3f) << asset << ", " << variant.name << ", mode " << static_cast<int>(mode);
                EXPECT_GT(moved, 0.5f) << asset << " does not sway, " << variant.name;
            }
        }
    }
}

// A mirrored decor keeps the winding of its triangles, whatever the kind.
TEST(WindMeshes, MirroredDecorKeepsItsWinding) {
    const LivingWorldRules rules = MeshRules(false);
    for (const char* asset : kEveryKind) {
        const Collected plain = Mesh(rules, Varied(asset, kVariants[0]), 0.0f);
        ASSERT_GT(plain.Quads(), 0u);
        const bool clockwise = Turn(&plain.vertices[0]) > 0.0f;
        for (const Variant& variant : kVariants) {
            const Collected mesh = Mesh(rules, Varied(asset, variant), 0.0f);
            for (size_t q = 0; q < mesh.Quads(); ++q) {
                ASSERT_EQ(Turn(&mesh.vertices[q * 4]) > 0.0f, clockwise) << asset << ", " << variant.name << ", quad " << q;
            }
        }
    }
}

// One region in the upper half: the still rest is three rectangles and the
// region 32 moving quads; turned by a degree, every still cell is its own.
TEST(WindMeshes, StillPartsMergeUnlessTheDecorIsRotated) {
    const LivingWorldRules rules = MeshRules();
    application::MapDecor decor = MeshDecor("flag");
    EXPECT_EQ(Mesh(rules, decor, 0.5f).Quads(), 3u + 32u);
    EXPECT_EQ(Mesh(rules, decor, 0.5f, WindMeshMode::Full).Quads(), 5u + 32u);
    decor.rotation = 1.0f;
    EXPECT_EQ(Mesh(rules, decor, 0.5f).Quads(), 5u + 32u);
    // The whole-decor grid: 16 x 16 cells when rotated, far fewer merged.
    application::MapDecor willow = MeshDecor("willow");
    const size_t merged = Mesh(rules, willow, 0.5f).Quads();
    EXPECT_LT(merged, 16u * 8u);
    EXPECT_EQ(Mesh(rules, willow, 0.5f, WindMeshMode::Full).Quads(), 256u);
    willow.rotation = 1.0f;
    EXPECT_EQ(Mesh(rules, willow, 0.5f).Quads(), 256u);
    // With the wind off the merged layout is the same: keys follow the rest shape.
    EXPECT_EQ(Mesh(MeshRules(false), MeshDecor("willow"), 0.5f).Quads(), merged);
}

// A canopy: the rows below its fixed row merge into one quad, each cell
// above is drawn on its own.
TEST(WindMeshes, CanopyMergesOnlyBelowItsFixedRow) {
    const LivingWorldRules rules = MeshRules();
    float rows[19] = {};
    const int n = infra::render_internal::CanopyRowsFor(false, *WindRule(rules, MeshDecor("oak")), rows);
    int moving = 0;
    while (moving + 1 < n && rows[moving + 1] <= 0.7f) ++moving;
    const Collected mesh = Mesh(rules, MeshDecor("oak"), 0.5f);
    EXPECT_EQ(mesh.Quads(), static_cast<size_t>(8 * moving + 1));
    for (size_t q = 0; q + 1 < mesh.Quads(); ++q) {
        EXPECT_LE(mesh.vertices[q * 4 + 1].v, 0.7f + 1e-6f) << "a moving cell below the fixed row";
    }
}

// A region at the right edge of the texture, mirrored, stands at the left of
// the drawn decor with its texture mirrored too.
TEST(WindMeshes, MirroredRegionMovesToTheOtherSide) {
    const LivingWorldRules rules = MeshRules();
    application::MapDecor decor = MeshDecor("edge");
    decor.flipX = true;
    const Collected mesh = Mesh(rules, decor, 0.5f);
    ASSERT_GE(mesh.Quads(), 32u);
    const MeshVertex* region = &mesh.vertices[(mesh.Quads() - 32) * 4];
    const float left = decor.position.x - decor.size.x * 0.5f;
    for (int i = 0; i < 32 * 4; ++i) {
        EXPECT_LE(region[i].p.x, left + decor.size.x * 0.25f + 1e-3f);
        EXPECT_GE(region[i].u, 0.75f - 1e-6f);
    }
    // Left to right on screen, the texture runs from its right edge back.
    EXPECT_GT(region[0].u, region[3 * 4 + 3].u);
}

// Holes in a source mesh stay transparent, rigid cells are one quad, and a
// texture of another size than the rig or mesh is drawn as the plain sprite.
TEST(WindMeshes, SourceMeshHolesRigidBlocksAndForeignTextures) {
    const LivingWorldRules rules = MeshRules();
    // Cells [1 0 1 / 1 1 1]: top row's two moving cells, then the rigid bottom row as one.
    const Collected reed = Mesh(rules, MeshDecor("reed"), 0.5f);
    EXPECT_EQ(reed.Quads(), 3u);
    EXPECT_EQ(Mesh(rules, MeshDecor("reed"), 0.5f, WindMeshMode::Full).Quads(), 5u);
    for (size_t q = 0; q < reed.Quads(); ++q) {
        const MeshVertex* v = &reed.vertices[q * 4];
        const float cu = (v[0].u + v[2].u) * 0.5f;
        const float cv = (v[0].v + v[2].v) * 0.5f;
        EXPECT_FALSE(cu > 1.0f / 3.0f && cu < 2.0f / 3.0f && cv < 0.5f) << "the hole was drawn";
    }
    for (const char* asset : {"reed", "vine"}) {
        const Collected replaced = Mesh(rules, MeshDecor(asset), 0.5f, WindMeshMode::Merged, 128);
        EXPECT_EQ(replaced.sprites, 1) << asset;
        EXPECT_TRUE(replaced.vertices.empty()) << asset;
    }
    // Every region disabled: the plain sprite as well.
    LivingWorldRules still = rules;
    for (auto& rule : still.assetWind) {
        for (auto& region : rule.regions) region.enabled = false;
    }
    EXPECT_EQ(Mesh(still, MeshDecor("flag"), 0.5f).sprites, 1);
}

// Without wind every kind draws its undeformed sprite.
TEST(WindMeshes, NoWindDrawsTheRestShape) {
    const LivingWorldRules rules = MeshRules(false);
    for (const char* asset : kEveryKind) {
        for (const Variant& variant : kVariants) {
            const application::MapDecor decor = Varied(asset, variant);
            const Collected mesh = Mesh(rules, decor, 2.0f);
            for (const MeshVertex& v : mesh.vertices) {
                ASSERT_LT(Distance(v.p, infra::render_internal::RigFramePoint(decor, {v.u, v.v})), 1e-3f)
                    << asset << ", " << variant.name;
            }
        }
    }
}

}  // namespace
