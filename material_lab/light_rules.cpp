/*
 * Turns the height field of the stones into per-pixel normals, an occlusion plane and shaded
 * colours. Normals are either computed at once or recorded in the State as a pending request,
 * which resolveNormals later settles from the height held at that moment. applyLighting reads
 * height, normals and occlusion and rewrites the colour plane, so pending normals have to be
 * resolved before it runs. Neighbour heights are read through one helper, which makes window
 * borders and the ground off the stones look level.
 */
#include <algorithm>
#include <cmath>

#include "material_lab/rules.h"

namespace material_lab::detail {

namespace {

// Rule angles are stored in degrees, while std::cos and std::sin take radians.
constexpr float kDegrees = 0.017453292f;

struct Direction {
    int dx = 0;
    int dy = 0;
};
// Offsets are in pixels with y growing down the rows. The diagonal entries cover about 1.414 times
// the distance of the straight ones, which applyLightData corrects with its reach factor.
constexpr Direction kOcclusionDirections[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// Heights as the rules read them: a sample outside the window, or off the
// stones, takes the height of the pixel asking.
float heightAt(std::vector<float> const& height, Geometry const& geometry, int column, int row, float own) {
    // The bounds test has to come before the index is formed. Returning own makes the difference
    // to the asking pixel zero, so a missing neighbour adds no rise.
    if (column < 0 || row < 0 || column >= geometry.windowWidth || row >= geometry.windowHeight) return own;
    const std::size_t i = static_cast<std::size_t>(row) * geometry.windowWidth + column;
    return geometry.pixels[i].block < 0 ? own : height[i];
}

// Halves go away from zero, so opposite offsets stay symmetric: 2.5 gives 3 and -2.5 gives -3. A
// bare cast would cut both towards zero.
int roundAway(float v) { return static_cast<int>(std::round(v)); }

// Takes half the difference between opposite neighbours and multiplies it by the pixels per cell,
// which gives a slope per cell. At resolution 16 and strength 1, right - left = 0.125 makes gx 1,
// and with gy 0 the normal is about (-0.707, 0, 0.707). Pixels off the stones keep the flat (0, 0,
// 1).
void computeNormals(State& state, float strength, Geometry const& geometry) {
    // Allocated before anything changes, so a failed allocation leaves the state as it was.
    auto normals = std::make_shared<std::vector<Normal>>(geometry.pixels.size(), Normal{0.0f, 0.0f, 1.0f});
    // This result replaces any earlier deferred request, which would otherwise be run again later
    // with its old strength.
    state.normalsPending = false;
    std::vector<float> const& height = *state.height;
    for (int row = 0; row < geometry.windowHeight; ++row) {
        for (int column = 0; column < geometry.windowWidth; ++column) {
            const std::size_t i = static_cast<std::size_t>(row) * geometry.windowWidth + column;
            if (geometry.pixels[i].block < 0) continue;
            const float own = height[i];
            const float left = heightAt(height, geometry, column - 1, row, own);
            const float right = heightAt(height, geometry, column + 1, row, own);
            const float upper = heightAt(height, geometry, column, row - 1, own);
            const float lower = heightAt(height, geometry, column, row + 1, own);
            const float gx = (right - left) * geometry.resolution * 0.5f * strength;
            const float gy = (lower - upper) * geometry.resolution * 0.5f * strength;
            // The 1 is the z component before normalising; it keeps the length at 1 or more, so
            // the divisions never meet zero.
            const float length = std::sqrt(gx * gx + gy * gy + 1.0f);
            (*normals)[i] = {-gx / length, -gy / length, 1.0f / length};
        }
    }
    state.normal = std::move(normals);
}

}  // namespace

// While deferral is on, only the strength is recorded. A later call overwrites it, so several
// height changes cost one computation and the last strength wins.
void deriveNormals(State& state, float strength, Geometry const& geometry) {
    if (state.deferNormals) {
        state.normalsPending = true;
        state.pendingNormalStrength = strength;
        return;
    }
    computeNormals(state, strength, geometry);
}

// Uses the height as it is now, not as it was when the request was made. computeNormals clears the
// pending flag, so a second call does nothing.
void resolveNormals(State& state, Geometry const& geometry) {
    if (!state.normalsPending) return;
    const bool defer = state.deferNormals;
    state.deferNormals = false;
    computeNormals(state, state.pendingNormalStrength, geometry);
    state.deferNormals = defer;
}

void applyLightData(State& state, Rule const& rule, Geometry const& geometry) {
    const float normalStrength = rule.parameters[0];
    const float occlusionStrength = rule.parameters[1];

    deriveNormals(state, normalStrength, geometry);
    if (!state.occlusionWanted) return;

    const float r = geometry.resolution;
    // Sampling distances of about a sixth, a third and half a cell in whole pixels: resolution 16
    // gives 2, 5 and 8. The minimum of 1 stops low resolutions from sampling the pixel itself; at
    // resolution 2 all three are 1.
    const int steps[3] = {std::max(1, static_cast<int>(std::floor(r / 6.0f))),
                          std::max(1, static_cast<int>(std::floor(2.0f * r / 6.0f))),
                          std::max(1, static_cast<int>(std::floor(3.0f * r / 6.0f)))};
    auto occlusion = std::make_shared<std::vector<float>>(geometry.pixels.size(), 1.0f);
    std::vector<float> const& height = *state.height;
    std::vector<float> const& edge = *state.edge;
    for (int row = 0; row < geometry.windowHeight; ++row) {
        for (int column = 0; column < geometry.windowWidth; ++column) {
            const std::size_t i = static_cast<std::size_t>(row) * geometry.windowWidth + column;
            if (geometry.pixels[i].block < 0) continue;
            const float h = height[i];
            // Ends between 0 and 8, and the factor 0.125 below turns it into a mean over the
            // directions. A sum of 8 with edge 0 and strength 0.7 leaves an occlusion of 1 - 0.8 *
            // 0.7 = 0.44.
            float sum = 0.0f;
            for (Direction const& direction : kOcclusionDirections) {
                const float reach = direction.dx != 0 && direction.dy != 0 ? 1.414214f : 1.0f;
                float rise[3];
                for (int k = 0; k < 3; ++k) {
                    const int step = steps[k];
                    const float sample =
                        heightAt(height, geometry, column + direction.dx * step, row + direction.dy * step, h);
                    // Dividing by the distance in cells makes this a slope comparable across
                    // resolutions; the added 0.05 tempers the closest samples. A rise of 0.11 at
                    // step 8 and resolution 16 gives 0.11 / 0.55 = 0.2.
                    rise[k] = (sample - h) / (static_cast<float>(step) * reach / r + 0.05f);
                }
                // A running maximum that starts at 0, so lower surroundings never brighten a
                // pixel. Rises of 0.2, 0.6 and 0.4 end as 0.6 * 0.5 = 0.3.
                const float nearest = std::max(rise[0], 0.0f);
                const float middle = std::max(rise[1], nearest);
                const float farthest = std::max(rise[2], middle) * 0.5f;
                sum += std::min(1.0f, farthest);
            }
            (*occlusion)[i] = clamp01(1.0f - (0.38f * edge[i] + sum * 0.125f * 0.8f) * occlusionStrength);
        }
    }
    state.occlusion = std::move(occlusion);
}

void applyLighting(State& state, Rule const& rule, Geometry const& geometry) {
    const float azimuth = rule.parameters[0] * kDegrees;
    const float elevation = rule.parameters[1] * kDegrees;
    const float intensity = rule.parameters[2];
    const float ambient = rule.parameters[3];

    // Has to precede the reference taken below, so that the loop writes to the plane the state
    // holds after this call.
    detach(state.color);
    const float cosA = std::cos(azimuth);
    const float sinA = std::sin(azimuth);
    const float cosE = std::cos(elevation);
    const float sinE = std::sin(elevation);
    // Unit vector towards the light. Since y grows downwards, azimuth 225 gives negative x and y,
    // which is light from the upper left.
    const Normal light{cosA * cosE, sinA * cosE, sinE};
    // A light from straight above has no slope to cast shadows along.
    const float slope = sinE / std::max(cosE, 0.0001f);
    const float r = geometry.resolution;

    std::vector<Pixel>& color = *state.color;
    std::vector<float> const& height = *state.height;
    std::vector<float> const& occlusion = *state.occlusion;
    std::vector<Normal> const& normals = *state.normal;
    for (int row = 0; row < geometry.windowHeight; ++row) {
        for (int column = 0; column < geometry.windowWidth; ++column) {
            const std::size_t i = static_cast<std::size_t>(row) * geometry.windowWidth + column;
            if (geometry.pixels[i].block < 0) continue;
            const float h = height[i];
            const Normal& n = normals[i];
            const float o = occlusion[i];
            const float diffuse = std::max(0.0f, light.x * n.x + light.y * n.y + light.z * n.z);
            float shadow = 1.0f;
            // Walks towards the light in four samples, at 0.15, 0.3, 0.45 and 0.6 cells, and keeps
            // the darkest factor found.
            for (int k = 1; k <= 4; ++k) {
                const float u = 0.15f * static_cast<float>(k);
                const float sample = heightAt(height, geometry, column + roundAway(u * cosA * r),
                                              row + roundAway(u * sinA * r), h);
                // Tells how far the sample stands above the light ray, which climbs by slope per
                // cell. At 45 degrees and u = 0.3, a sample 0.425 higher gives (0.425 - 0.3) * 4 =
                // 0.5; a negative q means the ray passes over it.
                const float q = (sample - h - slope * u) * 4.0f;
                const float factor = q < 0.0f ? 1.0f : 1.0f - 0.78f * smoothstep(q);
                shadow = std::min(shadow, factor);
            }
            // Shadow affects the direct light alone. Occlusion scales the ambient part fully but
            // the direct part only down to 0.4: diffuse 0.8, intensity 1, shadow 1, o 0.5 and
            // ambient 0.32 give 0.56 + 0.16 = 0.72.
            const float f = diffuse * intensity * shadow * (0.6f * o + 0.4f) + o * ambient;
            Pixel& pixel = color[i];
            pixel.r = channelByte(channelValue(pixel.r) * f);
            pixel.g = channelByte(channelValue(pixel.g) * f);
            pixel.b = channelByte(channelValue(pixel.b) * f);
        }
    }
}

}  // namespace material_lab::detail
