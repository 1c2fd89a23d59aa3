/*
 * Holds both ends of the pipeline's pixel work and the noise used in between. The starting state
 * is filled from the geometry and the source texture, and finished planes are turned into byte
 * images of the window's size. The noise blends hashed lattice values and keeps the last cell in a
 * cache owned by the caller, which makes scans along a row cheap. The planes and the geometry's
 * pixels share one row-by-row index, so their sizes must match.
 */
#include "material_lab/surface.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace material_lab::detail {

namespace {

constexpr Pixel kSurfaceJointColor{2, 3, 5, 255};
constexpr float kSurfaceJointHeight = 0.02f;
constexpr float kOpenHeight = 0.5f;
// Block pixels fade from edge 1 at a joint to 0 this many cells inside.
constexpr float kSurfaceEdgeFadeCells = 0.11f;

float smoothstep01(float t) {
    if (t < 0.0f) return 0.0f;
    if (t > 1.0f) return 1.0f;
    return t * t * (3.0f - 2.0f * t);
}

std::uint8_t unitToByte(float value) {
    if (value < 0.0f) return 0;
    if (value > 1.0f) return 255;
    return static_cast<std::uint8_t>(roundNonNegative(value * 255.0f));
}

// There is no clamping here. The caller blends bytes with weights between 0 and 1, so the value
// stays within 0..255.
std::uint8_t channelByte(double value) { return static_cast<std::uint8_t>(std::round(value)); }

// A texture stretched over the full raster, sampled bilinearly at pixel centres.
Pixel sampleSource(Image const& source, Geometry const& geometry, int column, int row) {
    // A single-pixel source has the same colour everywhere, so the interpolation is skipped.
    // Source alpha is ignored here as well as below.
    if (source.width == 1 && source.height == 1) {
        Pixel const& only = source.pixels[0];
        return {only.r, only.g, only.b, 255};
    }
    // The window offset makes the position count from the full raster, so separately drawn windows
    // line up. The last 0.5 accounts for texel centres. With 4 texels over 8 pixels, the first
    // pixel gives 0.5 * 4 / 8 - 0.5 = -0.25.
    const double u = (static_cast<double>(column) + geometry.windowX + 0.5) * source.width / geometry.fullWidth - 0.5;
    const double v = (static_cast<double>(row) + geometry.windowY + 0.5) * source.height / geometry.fullHeight - 0.5;
    const double floorU = std::floor(u);
    const double floorV = std::floor(v);
    const double fx = u - floorU;
    const double fy = v - floorV;
    // Neighbours beyond the border repeat the border texel. For u = -0.25 the columns -1 and 0
    // both become 0, so the fraction 0.75 blends that texel with itself.
    auto clampColumn = [&](double c) { return static_cast<int>(std::clamp(c, 0.0, source.width - 1.0)); };
    auto clampRow = [&](double r) { return static_cast<int>(std::clamp(r, 0.0, source.height - 1.0)); };
    const int left = clampColumn(floorU);
    const int right = clampColumn(floorU + 1.0);
    const int top = clampRow(floorV);
    const int bottom = clampRow(floorV + 1.0);
    Pixel const& tl = source.pixels[left + top * source.width];
    Pixel const& tr = source.pixels[right + top * source.width];
    Pixel const& bl = source.pixels[left + bottom * source.width];
    Pixel const& br = source.pixels[right + bottom * source.width];
    auto blend = [&](std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        const double upper = a + (static_cast<double>(b) - a) * fx;
        const double lower = c + (static_cast<double>(d) - c) * fx;
        return channelByte(upper * (1.0 - fy) + lower * fy);
    };
    return {blend(tl.r, tr.r, bl.r, br.r), blend(tl.g, tr.g, bl.g, br.g), blend(tl.b, tr.b, bl.b, br.b), 255};
}

// The pixel count must equal width times height, because sampling indexes the array without
// further checks.
bool usableSource(Image const* source) {
    return source != nullptr && source->width > 0 && source->height > 0 &&
           source->pixels.size() == static_cast<std::size_t>(source->width) * static_cast<std::size_t>(source->height);
}

// floor() as a lattice coordinate; positions far outside the int range (never
// produced by the rules) are pinned instead of overflowing the conversion.
std::int32_t latticeFloor(float value) {
    // Written as a negated comparison so that NaN also lands here instead of reaching the integer
    // conversion, which is undefined for it.
    if (!(value > -2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
    if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    // Truncation, one down for negative fractions: std::floor without its call.
    const std::int32_t whole = static_cast<std::int32_t>(value);
    // For -1.25 truncation gives -1, which is greater than the value, so the result is -2. For
    // -3.0 both are equal and -3 stands.
    return value < static_cast<float>(whole) ? whole - 1 : whole;
}

}  // namespace

// Fills every plane with the values of an outside pixel, then overwrites joints and stones. Stones
// keep the open height of 0.5, and occlusion and normals stay at their neutral values everywhere
// until a rule changes them.
State initialState(Input const& input, Geometry const& geometry) {
    const std::size_t count = geometry.pixels.size();
    State state;
    state.color = std::make_shared<std::vector<Pixel>>(count, Pixel{0, 0, 0, 0});
    state.height = std::make_shared<std::vector<float>>(count, kOpenHeight);
    state.normal = std::make_shared<std::vector<Normal>>(count, Normal{0.0f, 0.0f, 1.0f});
    state.occlusion = std::make_shared<std::vector<float>>(count, 1.0f);
    state.edge = std::make_shared<std::vector<float>>(count, 0.0f);

    Image const* source = input.sourceTexture.get();
    // The raster size is checked as well because the sampler divides by it.
    const bool sampled = usableSource(source) && geometry.fullWidth > 0 && geometry.fullHeight > 0;
    std::vector<Pixel>& color = *state.color;
    for (int j = 0; j < geometry.windowHeight; ++j) {
        for (int k = 0; k < geometry.windowWidth; ++k) {
            const std::size_t i = static_cast<std::size_t>(j) * geometry.windowWidth + k;
            SurfacePixel const& pixel = geometry.pixels[i];
            if (pixel.block == kJointPixel) {
                color[i] = kSurfaceJointColor;
                (*state.height)[i] = kSurfaceJointHeight;
                (*state.edge)[i] = 1.0f;
            } else if (pixel.block >= 0) {
                // The pipeline refuses an Input without a usable source, so the
                // black fallback only keeps a direct caller from reading past it.
                color[i] = sampled ? sampleSource(*source, geometry, k, j) : Pixel{0, 0, 0, 255};
                (*state.edge)[i] = 1.0f - smoothstep01(pixel.jointDistance / kSurfaceEdgeFadeCells);
            }
        }
    }
    return state;
}

// Alpha is taken from the colour plane as it stands, whereas the normal and scalar images derive
// theirs from the geometry.
Image colorImage(State const& state, Geometry const& geometry) {
    Image image;
    image.width = geometry.windowWidth;
    image.height = geometry.windowHeight;
    image.pixels.reserve(geometry.pixels.size());
    image.pixels.assign(state.color->begin(), state.color->end());
    return image;
}

// Deferred normals have to be resolved before this call, since the plane is read as it is. Pass
// the geometry currently in force, override included, or the alpha won't follow the reshaped
// stones.
Image normalImage(State const& state, Geometry const& geometry) {
    Image image;
    image.width = geometry.windowWidth;
    image.height = geometry.windowHeight;
    image.pixels.reserve(geometry.pixels.size());
    std::vector<Normal> const& normals = *state.normal;
    for (std::size_t i = 0; i < geometry.pixels.size(); ++i) {
        Normal const& n = normals[i];
        const std::uint8_t alpha = geometry.pixels[i].block == kOutsidePixel ? 0 : 255;
        // Components are moved from -1..1 to 0..1 before conversion. A component of 0 becomes 0.5,
        // then 127.5, and is stored as 128.
        image.pixels.push_back({unitToByte(n.x * 0.5f + 0.5f), unitToByte(n.y * 0.5f + 0.5f),
                                unitToByte(n.z * 0.5f + 0.5f), alpha});
    }
    return image;
}

Image scalarImage(std::vector<float> const& plane, Geometry const& geometry) {
    Image image;
    image.width = geometry.windowWidth;
    image.height = geometry.windowHeight;
    image.pixels.reserve(geometry.pixels.size());
    for (std::size_t i = 0; i < geometry.pixels.size(); ++i) {
        const std::uint8_t grey = unitToByte(plane[i]);
        const std::uint8_t alpha = geometry.pixels[i].block == kOutsidePixel ? 0 : 255;
        image.pixels.push_back({grey, grey, grey, alpha});
    }
    return image;
}

// Smooth value noise: the four lattice values around the point are blended with eased weights. The
// cache only saves hashing and doesn't affect the result, so a caller may scan in any order,
// though left to right along a row is cheapest.
float noise(unsigned seed, float x, float y, int salt, NoiseCache& cache) {
    const std::int32_t ix = latticeFloor(x);
    const std::int32_t iy = latticeFloor(y);
    const float sx = smoothstep01(x - static_cast<float>(ix));
    const float sy = smoothstep01(y - static_cast<float>(iy));
    // Neighbouring lattice indices wrap like the hash's own arithmetic.
    const auto next = [](std::int32_t i) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(i) + 1u); };
    // Cached corners are usable only if seed, salt and lattice row all agree, since each of them
    // changes the hashed values.
    const bool sameRow = cache.valid && cache.iy == iy && cache.salt == salt && cache.seed == seed;
    if (sameRow && cache.ix == ix) {
        // The cell sampled last.
    } else if (sameRow && next(cache.ix) == ix) {
        // One cell to the right: its left corners are the old right ones.
        cache.v00 = cache.v10;
        // Both old right corners are moved over before the next two statements overwrite them.
        // Row, salt and seed already match, so only the column index needs updating.
        cache.v01 = cache.v11;
        cache.v10 = latticeValue(seed, next(ix), iy, salt);
        cache.v11 = latticeValue(seed, next(ix), next(iy), salt);
        cache.ix = ix;
    } else {
        // Any other jump, such as a new row, a step to the left or a skipped cell, refills all
        // four corners and records what they belong to.
        cache.v00 = latticeValue(seed, ix, iy, salt);
        cache.v10 = latticeValue(seed, next(ix), iy, salt);
        cache.v01 = latticeValue(seed, ix, next(iy), salt);
        cache.v11 = latticeValue(seed, next(ix), next(iy), salt);
        cache.valid = true;
        cache.seed = seed;
        cache.salt = salt;
        cache.ix = ix;
        cache.iy = iy;
    }
    // Blends along x on the upper and lower sides first, then between them along y. With left
    // corners 0, right corners 1 and sx = 0.5, both sides and the result are 0.5.
    return (cache.v00 + (cache.v10 - cache.v00) * sx) * (1.0f - sy) +
           (cache.v01 + (cache.v11 - cache.v01) * sx) * sy;
}

// For single samples: it returns the same value as the cached form but keeps nothing between
// calls, so loops over pixels should hold a cache instead.
float noise(unsigned seed, float x, float y, int salt) {
    NoiseCache cache;
    return noise(seed, x, y, salt, cache);
}

}  // namespace material_lab::detail
