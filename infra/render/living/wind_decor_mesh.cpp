/*
 * Turns one decor item into textured quads bent by the wind at a given time and sends them to a
 * sink. The asset's rule decides which of six builders runs; each poses its knots or pieces first
 * and then emits four vertices per quad between Begin and End. Builders that cannot use their data
 * send one plain sprite instead, before any Begin. Merged mode lets some builders join cells into
 * larger quads, which must not change the shape drawn. Texture coordinates and positions are
 * flipped separately, so each builder has its own way of keeping the corner order consistent.
 */
#include "infra/render/living/wind_decor_mesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "application/map_visual.h"
#include "infra/render/living/wind_bindings.h"
#include "infra/render/living/wind_knots.h"
#include "infra/render/living/wind_sampling.h"

namespace infra::render_internal {
namespace {

using namespace wind_knots;

constexpr int kMaxSelectedRegions = 8;
constexpr int kWholeDecorCells = 16;

// Lives for one BuildWindDecorMesh call and holds references, so it must not be kept. The rule is
// null for an asset without one, and then only WholeDecor runs, the one builder that accepts null.
struct MeshContext {
    const LivingWorldRules& rules;
    const application::MapDecor& decor;
    const AssetWindRule* rule;
    int width;   // texture pixels
    int height;
    float t;
    WindMeshMode mode;
    WindMeshSink& sink;
    Frame frame;
};

// The flag alone is not enough: a rig without a texture name or pieces is passed over, and the
// next mesh kind gets its chance.
bool HasLeafRig(const AssetWindRule& rule) {
    return rule.hasLeafRig && !rule.leafRig.texture.empty() && !rule.leafRig.pieces.empty();
}

// A mirrored decor laid out in texture uv would turn its triangles around;
// swapping the second and fourth corners keeps them facing the same way.
bool OneFlip(const application::MapDecor& decor) { return decor.flipX != decor.flipY; }

void Sprite(const MeshContext& m) {
    const float w = static_cast<float>(m.width);
    const float h = static_cast<float>(m.height);
    const application::MapDecor& d = m.decor;
    // A flip is expressed as a negative source size. The half-size origin makes the decor's
    // position its centre, the same centre that DecorWindBinding uses.
    m.sink.Sprite({0.0f, 0.0f, d.flipX ? -w : w, d.flipY ? -h : h}, {d.position.x, d.position.y, d.size.x, d.size.y},
                  {d.size.x * 0.5f, d.size.y * 0.5f}, d.rotation);
}

struct Corner {
    float u;
    float v;
    core::Vec2 p;
};

// Corners 0..3 are (x0, y0), (x0, y1), (x1, y1), (x1, y0).
void Quad(WindMeshSink& sink, const Corner (&c)[4], bool reversed) {
    static constexpr int kForward[4] = {0, 1, 2, 3};
    static constexpr int kReversed[4] = {0, 3, 2, 1};
    // Both orders start at corner 0, so reversing changes the facing but not the area covered.
    for (const int i : reversed ? kReversed : kForward) sink.Vertex(c[i].u, c[i].v, c[i].p);
}

// The quads of a submitted grid whose knots lie in local uv, with the texture
// coordinate of each knot mirrored back by the flips.
void GridQuads(const MeshContext& m, const WindGrid& grid, const WindGridQuads& quads) {
    // Positions are stored with a fixed row stride of kWindGridKnots, however many columns the
    // grid uses.
    const auto corner = [&](uint32_t i, uint32_t j) {
        const core::Vec2 uv = Mirror(m.decor, {grid.xs[i], grid.ys[j]});
        return Corner{uv.x, uv.y, grid.positions[i + static_cast<size_t>(kWindGridKnots) * j]};
    };
    for (uint32_t q = 0; q < quads.count; ++q) {
        const WindGridQuad& g = quads.quads[q];
        const Corner c[4] = {corner(g.x0, g.y0), corner(g.x0, g.y1), corner(g.x1, g.y1), corner(g.x1, g.y0)};
        // No reversal is needed here: the knots are laid out in local space and only the texture
        // coordinates are mirrored.
        Quad(m.sink, c, false);
    }
}

void GroundClusters(const MeshContext& m) {
    const AssetWindRule& rule = *m.rule;
    m.sink.Begin();
    for (const GroundCluster& cluster : rule.groundClusters) {
        // Posed once per cluster, so all its knots share the same moment of the motion.
        const GroundClusterPose pose = PoseGroundCluster(m.rules, m.decor, rule, cluster, m.t);
        const auto corner = [&](float u, float v) { return Corner{u, v, GroundClusterKnot(m.decor, pose, {u, v})}; };
        // Each knot once: the lower edge of one quad is the upper edge of the next.
        Corner upperLeft = corner(cluster.minU, pose.rows[0]);
        Corner upperRight = corner(cluster.maxU, pose.rows[0]);
        // A cluster with n rows gives n - 1 quads; 4 rows give 3, and a single row draws nothing.
        for (int k = 0; k + 1 < pose.rowCount; ++k) {
            const Corner lowerLeft = corner(cluster.minU, pose.rows[k + 1]);
            const Corner lowerRight = corner(cluster.maxU, pose.rows[k + 1]);
            const Corner c[4] = {upperLeft, lowerLeft, lowerRight, upperRight};
            Quad(m.sink, c, OneFlip(m.decor));
            upperLeft = lowerLeft;
            upperRight = lowerRight;
        }
    }
    m.sink.End();
}

void SourceFoliage(const MeshContext& m) {
    const SourceFoliageMesh& mesh = m.rule->sourceMesh;
    // The mesh fits one texture size only; with any other, its cells would not match the picture.
    if (m.width != mesh.sourceWidth || m.height != mesh.sourceHeight) {
        Sprite(m);
        return;
    }
    const SourceFoliagePose pose = PoseSourceMesh(m.rules, m.decor, *m.rule, m.t);
    const int columns = mesh.columns;
    const int rows = mesh.rows;
    // Nodes have one more column than cells. With 3 columns the stride is 4, so cell (2, 1) has
    // the nodes 6, 7, 10 and 11.
    const int stride = columns + 1;
    // Kept per thread so that a steady scene records without allocating.
    thread_local std::vector<core::Vec2> knots;
    thread_local std::vector<uint8_t> drawn;
    // Old values may survive the resize, but the loops below overwrite every knot before one is
    // read.
    knots.resize(static_cast<size_t>(stride) * static_cast<size_t>(rows + 1));
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= columns; ++c) {
            knots[static_cast<size_t>(c + r * stride)] = SourceMeshKnot(m.decor, mesh, pose, c, r);
        }
    }
    // Unlike the knots, these marks must be cleared, or cells drawn for the previous decor would
    // be skipped in this one.
    drawn.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0);
    const auto rigidNode = [&](int c, int r) { return mesh.nodes[static_cast<size_t>(c + r * stride)].weight == 0.0f; };
    // A cell is taken only if the mesh marks it with 1 and no earlier quad has covered it.
    const auto drawable = [&](int c, int r) {
        const size_t i = static_cast<size_t>(c + r * columns);
        return mesh.cells[i] == 1 && drawn[i] == 0;
    };
    const auto corner = [&](int c, int r) {
        return Corner{static_cast<float>(c) / static_cast<float>(columns), static_cast<float>(r) / static_cast<float>(rows),
                      knots[static_cast<size_t>(c + r * stride)]};
    };
    m.sink.Begin();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (!drawable(c, r)) continue;
            int x1 = c + 1;
            int y1 = r + 1;
            const bool rigid = rigidNode(c, r) && rigidNode(c + 1, r) && rigidNode(c, r + 1) && rigidNode(c + 1, r + 1);
            // Only cells with four weightless nodes may merge. The rectangle grows to the right
            // first and then down, so a free rigid block of 3 by 2 cells becomes one quad instead
            // of six. A cell with any weighted node keeps its own quad.
            if (m.mode == WindMeshMode::Merged && rigid) {
                while (x1 < columns && drawable(x1, r) && rigidNode(x1 + 1, r) && rigidNode(x1 + 1, r + 1)) ++x1;
                // A further row is added only if it fits across the full width; one unfit cell
                // ends the growth, so the result stays a rectangle.
                while (y1 < rows) {
                    bool fits = true;
                    for (int i = c; i < x1 && fits; ++i) {
                        fits = drawable(i, y1) && rigidNode(i, y1) && rigidNode(i + 1, y1) && rigidNode(i, y1 + 1) &&
                               rigidNode(i + 1, y1 + 1);
                    }
                    if (!fits) break;
                    ++y1;
                }
            }
            // Marking the whole rectangle keeps the outer loops from drawing its cells again when
            // they get there.
            for (int j = r; j < y1; ++j) {
                for (int i = c; i < x1; ++i) drawn[static_cast<size_t>(i + j * columns)] = 1;
            }
            const Corner q[4] = {corner(c, r), corner(c, y1), corner(x1, y1), corner(x1, r)};
            Quad(m.sink, q, OneFlip(m.decor));
        }
    }
    m.sink.End();
}

void LeafRigMesh(const MeshContext& m) {
    const LeafRig& rig = m.rule->leafRig;
    // Piece coordinates are atlas pixels, so a texture of another size would show the wrong parts.
    if (m.width != rig.atlasWidth || m.height != rig.atlasHeight) {
        Sprite(m);
        return;
    }
    // A copy, so that the rule's region can switch the wind off for this decor without touching
    // the shared rules.
    application::WindSettings wind = m.rules.wind;
    if (!m.rule->region.enabled) wind.enabled = false;
    const bool flipped = OneFlip(m.decor);
    const float aw = static_cast<float>(rig.atlasWidth);
    const float ah = static_cast<float>(rig.atlasHeight);
    m.sink.Begin();
    for (const LeafRigPiece& piece : rig.pieces) {
        static constexpr float kCorners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        for (const auto& k : kCorners) {
            // With one flip the corners run (1, 0), (1, 1), (0, 1), (0, 0). The same q feeds both
            // position and texture coordinate, so only the order of the vertices changes, not the
            // picture.
            const core::Vec2 q{flipped ? 1.0f - k[0] : k[0], k[1]};
            const core::Vec2 p = LeafRigPoint(m.decor, rig, piece, q, m.t, wind);
            // Turns atlas pixels into 0..1: x 64, width 32 and q.x 0.5 in an atlas 256 wide give
            // 80 / 256 = 0.3125.
            m.sink.Vertex((static_cast<float>(piece.x) + static_cast<float>(piece.width) * q.x) / aw,
                          (static_cast<float>(piece.y) + static_cast<float>(piece.height) * q.y) / ah, p);
        }
    }
    m.sink.End();
}

void Canopy(const MeshContext& m) {
    const AssetWindRule& rule = *m.rule;
    const application::WindBinding b = DecorWindBinding(m.decor, &rule.region);
    const FoliageMotion motion = Motion(m.rules.wind, b, m.t, false);
    WindGrid grid;
    grid.columnKnots = 9;
    for (int k = 0; k <= 8; ++k) grid.xs[k] = static_cast<float>(k) / 8.0f;
    // The rows depend on the rule and the flip: the call fills ys and returns how many knots it
    // wrote.
    grid.rowKnots = static_cast<uint32_t>(CanopyRowsFor(m.decor.flipY, rule, grid.ys));
    std::fill(std::begin(grid.enabled), std::end(grid.enabled), uint8_t{1});
    for (uint32_t j = 0; j < grid.rowKnots; ++j) {
        for (uint32_t i = 0; i < grid.columnKnots; ++i) {
            const core::Vec2 local{grid.xs[i], grid.ys[j]};
            const size_t k = i + static_cast<size_t>(kWindGridKnots) * j;
            grid.positions[k] = CanopyKnot(m.rules, m.decor, rule, local, b, motion, m.t);
            // The canopy limits are measured in texture v, so a vertical flip has to be undone
            // before comparing.
            const float vt = m.decor.flipY ? 1.0f - local.y : local.y;
            // Runs from 1 at canopyFullUntil to 0 at canopyFixedFrom. With limits 0.4 and 0.8, vt
            // 0.6 gives 0.5, and vt 0.9 gives -0.25, which counts as still.
            const float fade = (rule.canopyFixedFrom - vt) / (rule.canopyFixedFrom - rule.canopyFullUntil);
            const bool still = fade < 0.0f || (fade <= 1.0f && SmoothWeight(fade) == 0.0f);
            // Never affine over a moving cell, so only the still part merges.
            grid.keys[k] = still ? core::Vec2{} : core::Vec2{local.x * local.x + local.y * local.y, local.x * local.y};
        }
    }
    WindGridQuads quads;
    SubmitGrid(grid, m.mode, quads);
    m.sink.Begin();
    GridQuads(m, grid, quads);
    m.sink.End();
}

void Regions(const MeshContext& m) {
    const AssetWindRule& rule = *m.rule;
    const AssetWindRegion* selected[kMaxSelectedRegions] = {};
    core::Vec2 origins[kMaxSelectedRegions];
    core::Vec2 sizes[kMaxSelectedRegions];
    int count = 0;
    for (const AssetWindRegion& region : rule.regions) {
        // Only the first eight usable regions, in rule order, get motion. Any later one is not cut
        // out below and is drawn with the still part.
        if (count == kMaxSelectedRegions) break;
        // The negated comparison also drops a NaN amplitude.
        if (!region.enabled || !(region.amplitude > 0.0f)) continue;
        LocalRectangle(m.decor, region, origins[count], sizes[count]);
        selected[count++] = &region;
    }
    if (count == 0 || !rule.region.enabled) {
        Sprite(m);
        return;
    }
    m.sink.Begin();

    // The still part: cut at every region edge, the regions themselves left out.
    WindGrid still;
    // Room for both outer edges and two edges per region, 2 + 2 * 8 = 18 at most. One region from
    // 0.25 to 0.75 cuts the axis into 0..0.25..0.75..1.
    float xs[2 + 2 * kMaxSelectedRegions] = {0.0f, 1.0f};
    float ys[2 + 2 * kMaxSelectedRegions] = {0.0f, 1.0f};
    int nx = 2;
    int ny = 2;
    for (int i = 0; i < count; ++i) {
        xs[nx++] = origins[i].x;
        xs[nx++] = origins[i].x + sizes[i].x;
        ys[ny++] = origins[i].y;
        ys[ny++] = origins[i].y + sizes[i].y;
    }
    // The edges were collected region by region, but the cell loops below need them in rising
    // order and without repeats.
    nx = SortedDistinct(xs, nx);
    ny = SortedDistinct(ys, ny);
    still.columnKnots = static_cast<uint32_t>(nx);
    still.rowKnots = static_cast<uint32_t>(ny);
    std::copy(xs, xs + nx, still.xs);
    std::copy(ys, ys + ny, still.ys);
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const size_t k = static_cast<size_t>(i) + static_cast<size_t>(kWindGridKnots) * static_cast<size_t>(j);
            still.positions[k] = RegionWorldPoint(m.decor, {xs[i], ys[j]}, m.frame.c, m.frame.s);
            // One key for all knots, the same zero key that Canopy gives its still knots.
            still.keys[k] = {};
        }
    }
    for (int j = 0; j + 1 < ny; ++j) {
        for (int i = 0; i + 1 < nx; ++i) {
            // As every region edge is also a cut, a cell lies wholly inside or outside a region,
            // and testing its centre is enough.
            const float cx = (xs[i] + xs[i + 1]) * 0.5f;
            const float cy = (ys[j] + ys[j + 1]) * 0.5f;
            bool inside = false;
            for (int r = 0; r < count && !inside; ++r) {
                inside = cx > origins[r].x && cx < origins[r].x + sizes[r].x && cy > origins[r].y &&
                         cy < origins[r].y + sizes[r].y;
            }
            // Cells use the stride kWindGridCells, not the knot stride used for positions above.
            still.enabled[static_cast<size_t>(i) + static_cast<size_t>(kWindGridCells) * static_cast<size_t>(j)] =
                inside ? 0 : 1;
        }
    }
    WindGridQuads quads;
    SubmitGrid(still, m.mode, quads);
    GridQuads(m, still, quads);

    // The two flags are never both true, so foliage gets its pressure either knot by knot or
    // through the shared motion, not twice.
    const bool perKnot = rule.foliage && rule.localInteraction;
    const bool motionPressure = rule.foliage && !rule.localInteraction;
    for (int r = 0; r < count; ++r) {
        const application::WindBinding b = DecorWindBinding(m.decor, selected[r]);
        const FoliageMotion motion = Motion(m.rules.wind, b, m.t, motionPressure);
        // 5 by 9 knots make 4 by 8 cells. Each knot is computed once and shared by its
        // neighbouring quads, so no gaps open between them. These quads are not merged in either
        // mode.
        Corner knots[5 * 9];
        for (int row = 0; row <= 8; ++row) {
            for (int column = 0; column <= 4; ++column) {
                const float u = static_cast<float>(column) / 4.0f;
                const float v = static_cast<float>(row) / 8.0f;
                const core::Vec2 uv =
                    Mirror(m.decor, {origins[r].x + u * sizes[r].x, origins[r].y + v * sizes[r].y});
                knots[column + 5 * row] = Corner{
                    uv.x, uv.y,
                    RegionMotionKnot(m.decor, origins[r], sizes[r], b, motion, u, v, m.frame, perKnot)};
            }
        }
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 4; ++column) {
                const Corner c[4] = {knots[column + 5 * row], knots[column + 5 * (row + 1)],
                                     knots[column + 1 + 5 * (row + 1)], knots[column + 1 + 5 * row]};
                Quad(m.sink, c, false);
            }
        }
    }
    m.sink.End();
}

void WholeDecor(const MeshContext& m) {
    const AssetWindRule* rule = m.rule;
    const application::MapDecor& d = m.decor;
    // Without a rule the null region selects the decor's own sway and the default anchor and axis.
    const application::WindBinding b = DecorWindBinding(d, rule != nullptr ? &rule->region : nullptr);
    const bool perKnot = rule != nullptr && rule->foliage && rule->localInteraction;
    // A decor without a rule takes pressure through the shared motion; with a rule, only foliage
    // does, and only if it is not handled per knot.
    const bool motionPressure = rule == nullptr || (rule->foliage && !rule->localInteraction);
    const FoliageMotion motion = Motion(m.rules.wind, b, m.t, motionPressure);
    // A sideways shift that the next line turns into a share of the reach: wind 1, amplitude 2,
    // axis.y 1 and reach 20 give -0.1.
    float alpha = -application::WindAt(m.rules.wind, b.anchor, m.t) * b.amplitude * b.axis.y;
    if (b.reach > 1.0f) alpha /= b.reach;
    WindRect region{};
    if (rule != nullptr) {
        core::Vec2 origin;
        core::Vec2 size;
        LocalRectangle(d, rule->region, origin, size);
        region = {origin.x, origin.y, size.x, size.y};
    }
    const bool pendulum = rule != nullptr && rule->pendulum;
    // Keeps pendulum keys relative to the decor's size; the floor of 1 avoids dividing by a tiny
    // or zero size.
    const float scale = std::max(d.size.y, std::max(d.size.x, 1.0f));
    const auto position = [&](float x, float y) { return WholeDecorKnot(d, rule, b, motion, alpha, {x, y}, m.frame, perKnot); };
    // The key describes how a knot is displaced, not where it lies: zero for a still knot,
    // otherwise built from the terms of the swing or bend and its fade. It has to follow any
    // change to the motion in WholeDecorKnot, or merging would judge cells by the wrong shape.
    const auto key = [&](float x, float y) -> core::Vec2 {
        const core::Vec2 rest = RotatedWorldPoint(d, {x, y}, m.frame.c, m.frame.s);
        // Pressure is not affine, so its keys are the displacements themselves.
        if (perKnot) return position(x, y) - rest;
        const float fade = WholeDecorFade(d, rule, {x, y});
        if (pendulum) return (rest - b.anchor) * (fade / scale);
        const float proj = core::Dot(rest - b.anchor, b.axis);
        const float tau = b.reach < 1.0f ? proj : proj / b.reach;
        // Rescales the part beyond the stiff root to start at 0: stiffness 0.2 and tau 0.6 give
        // 0.4 / 0.8 = 0.5. The lower bound keeps a stiffness near 1 from dividing by zero.
        const float e = (tau - b.stiffness) / std::max(0.01f, 1.0f - b.stiffness);
        // Below the stiffness nothing bends, so with 0.18 a knot at tau 0.1 shares the zero key.
        if (e < 0.0f) return {};
        return core::Vec2{SmoothWeight(e), tau - b.stiffness} * fade;
    };
    const float w = static_cast<float>(m.width);
    const float h = static_cast<float>(m.height);
    WindPatchGrid grid;
    // Flips are passed as a negative source size, as in Sprite, so the corner loop below needs no
    // reversed order.
    BuildGrid(m.width, m.height, {0.0f, 0.0f, d.flipX ? -w : w, d.flipY ? -h : h}, kWholeDecorCells, kWholeDecorCells,
              rule != nullptr ? &region : nullptr, m.mode, position, key, grid);
    m.sink.Begin();
    for (uint32_t q = 0; q < grid.quads.count; ++q) {
        const WindGridQuad& g = grid.quads.quads[q];
        const uint8_t corners[4][2] = {{g.x0, g.y0}, {g.x0, g.y1}, {g.x1, g.y1}, {g.x1, g.y0}};
        for (const auto& c : corners) {
            float v[4] = {};
            // Fills texture u and v first, then the world x and y.
            WindPatchVertex(grid, c[0], c[1], v);
            m.sink.Vertex(v[0], v[1], {v[2], v[3]});
        }
    }
    m.sink.End();
}

}  // namespace

// The order of the tests is the priority: a rule with both ground clusters and a canopy is drawn
// as clusters, and a canopy wins over regions. A source mesh that fails ConsistentMesh falls
// through to the later kinds, so SourceFoliage can index its nodes and cells without checking
// again.
WindDecorMeshKind WindDecorMeshOf(const AssetWindRule* rule) {
    if (rule == nullptr) return WindDecorMeshKind::WholeDecor;
    if (!rule->groundClusters.empty()) return WindDecorMeshKind::GroundClusters;
    if (rule->hasSourceMesh && ConsistentMesh(rule->sourceMesh)) return WindDecorMeshKind::SourceFoliage;
    if (HasLeafRig(*rule)) return WindDecorMeshKind::LeafRig;
    if (rule->canopy) return WindDecorMeshKind::Canopy;
    if (!rule->regions.empty()) return WindDecorMeshKind::Regions;
    return WindDecorMeshKind::WholeDecor;
}

void BuildWindDecorMesh(const LivingWorldRules& rules, const application::MapDecor& decor, int textureWidth,
                        int textureHeight, float timeSeconds, WindMeshMode mode, WindMeshSink& sink) {
    // Merging relies on the unrotated layout; a rotated decor draws every cell.
    if (decor.rotation != 0.0f) mode = WindMeshMode::Full;
    const AssetWindRule* rule = WindRule(rules, decor);
    // The context copies mode, so it must be built after rotation has forced Full. HasDecorWind is
    // not consulted here: a decor that would not sway is still meshed.
    const MeshContext m{rules, decor, rule, textureWidth, textureHeight, timeSeconds, mode, sink, FrameOf(decor)};
    switch (WindDecorMeshOf(rule)) {
        case WindDecorMeshKind::GroundClusters: GroundClusters(m); break;
        case WindDecorMeshKind::SourceFoliage: SourceFoliage(m); break;
        case WindDecorMeshKind::LeafRig: LeafRigMesh(m); break;
        case WindDecorMeshKind::Canopy: Canopy(m); break;
        case WindDecorMeshKind::Regions: Regions(m); break;
        case WindDecorMeshKind::WholeDecor: WholeDecor(m); break;
    }
}

}  // namespace infra::render_internal
