/*
 * Keeps the normal maps, the material mesh and the rim mesh of a vector map in step with the map
 * and its look. PrepareTerrainRims runs the three steps in turn, and each one leaves early when
 * its inputs have not changed. The two meshes use a pair of tests: first a cheap one on array
 * addresses, revision and style, then a content hash, so a map that was only moved or renumbered
 * keeps its mesh. A rebuild turns the generated vertices and chunks into one unindexed raylib mesh
 * plus a list of draw chunks that index into it. All results live in VectorMapRenderState and
 * carry over between calls.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "application/terrain_material_signature.h"
#include "core/tile_type.h"
#include "infra/render/terrain/content_key.h"
#include "infra/render/terrain/map_image.h"
#include "infra/render/terrain/normal_maps.h"
#include "infra/render/terrain/vector_map.h"
#include "infra/render/terrain_surfaces.h"

namespace infra::render_internal {
namespace {

constexpr uint8_t kBandMaterial = 0;
constexpr int kRgba8 = 7;
constexpr float kDefaultImageSide = 128.0f;
constexpr float kMinSurfaceScale = 0.01f;
constexpr float kDegreesToRadians = 0.017453292f;

// Decides which shapes ask for normal maps and which enter the rim key. The material key does not
// use it and covers shapes of every type.
bool IsSolidKind(uint8_t type) {
    return type == static_cast<uint8_t>(core::TileType::Solid) ||
           type == static_cast<uint8_t>(core::TileType::NoHook);
}

// The reset to an empty Mesh matters as much as the unload: raylib refuses to upload a mesh that
// still has a vertex array id, and a rebuild without vertices must not leave freed pointers
// behind. A mesh that was never filled passes through untouched.
void ReleaseMesh(Mesh& mesh) {
    if (mesh.vertices != nullptr || mesh.vboId != nullptr) UnloadMesh(mesh);
    mesh = Mesh{};
}

// Mesh arrays must come from raylib's allocator because UnloadMesh releases them with the matching
// free. The count is in elements, so Alloc<float>(n * 3) reserves 12 bytes per vertex.
template <typename T>
T* Alloc(size_t count) {
    return static_cast<T*>(MemAlloc(static_cast<unsigned int>(count * sizeof(T))));
}

// The packed colour holds red in its top byte, so 0x11223344 is written as the bytes 0x11, 0x22,
// 0x33, 0x44 whatever the byte order of the machine.
void PutColor(unsigned char* out, uint32_t rgba) {
    out[0] = static_cast<unsigned char>(rgba >> 24);
    out[1] = static_cast<unsigned char>(rgba >> 16);
    out[2] = static_cast<unsigned char>(rgba >> 8);
    out[3] = static_cast<unsigned char>(rgba);
}

// Decodes the asset's bytes again on the CPU, derives normals from the pixels and stores the
// texture beside the colour image in the shared image cache. Every early return leaves normalMap
// at id 0, which means the image has none.
void DeriveNormalMap(VectorMapRenderState& state, const std::string& name) {
    const application::MapAsset* asset = FindMapAsset(state.visual, name);
    if (name.empty() || asset == nullptr || asset->data == nullptr || asset->data->empty()) return;
    // This has to come before the cache lookup below: operator[] would otherwise create an entry
    // for an image that could not be loaded.
    if (MapImage(state.visualState, state.visual, name).id == 0) return;
    MapImageCache& entry = state.visualState.images[name];
    // A map derived earlier is kept, so a new map revision does not decode the same picture twice.
    if (entry.normalMap.id != 0) return;
    const std::vector<uint8_t>& bytes = *asset->data;
    // The header check of every map image: a crafted huge picture is never decoded.
    if (!MapImageBytesAcceptable(bytes)) return;
    // The decoder is picked by the first byte of the data and not by the asset's name. Reading
    // bytes[0] relies on the emptiness test at the top.
    Image image = LoadImageFromMemory(bytes[0] == kPngFirstByte ? ".png" : ".jpg", bytes.data(),
                                      static_cast<int>(bytes.size()));
    if (image.data == nullptr) return;
    int width = 0;
    int height = 0;
    NormalMapSize(image.width, image.height, width, height);
    // The resize must precede LoadImageColors, so that the pixel array, the normals image and the
    // derived vector share the same width and height.
    if (width != image.width || height != image.height) ImageResize(&image, width, height);
    Color* pixels = LoadImageColors(image);
    if (pixels == nullptr) {
        UnloadImage(image);
        return;
    }
    Image normals = GenImageColor(image.width, image.height, Color{128, 128, 255, 255});
    // The copy below writes four bytes per pixel, so the target has to be in the matching 8-bit
    // RGBA layout. The flat colour it was filled with is overwritten.
    ImageFormat(&normals, kRgba8);
    const std::vector<Color> derived = DeriveNormalPixels(pixels, image.width, image.height);
    std::memcpy(normals.data, derived.data(), derived.size() * sizeof(Color));
    entry.normalMap = LoadTextureFromImage(normals);
    if (entry.normalMap.id != 0) {
        // Trilinear filtering blends between mipmap levels, so the levels are generated before the
        // filter is set. Repeat wrapping lets coordinates beyond 0..1 tile.
        GenTextureMipmaps(&entry.normalMap);
        SetTextureFilter(entry.normalMap, TEXTURE_FILTER_TRILINEAR);
        SetTextureWrap(entry.normalMap, TEXTURE_WRAP_REPEAT);
        ++state.visualState.derivedNormalMaps;
    }
    // The texture has its own copy on the GPU, so the three CPU buffers are released whether or
    // not the upload succeeded.
    UnloadImage(normals);
    UnloadImageColors(pixels);
    UnloadImage(image);
}

// Skips all work while both the revision and the address of the asset array are unchanged. As both
// are recorded after the loop even if an image failed, a failed image is tried again only once one
// of them changes.
void PrepareNormalMaps(VectorMapRenderState& state, const core::GameMap& map) {
    const int32_t revision = static_cast<int32_t>(map.revision);
    if (revision == state.normalMapRevision && state.visual.assets.data() == state.normalMapAssets) return;
    // A set, so an image shared by many shapes is handled once.
    std::set<std::string> names;
    for (size_t i = 0; i < map.shapes.size(); ++i) {
        if (!IsSolidKind(map.shapes[i].type)) continue;
        const application::ShapeAppearance& look = state.visual.Shape(i);
        const application::TerrainMaterial& m = look.material;
        // Only enabled band materials with a positive toneC and no secondary asset ask for normal
        // maps. Writing the test as !(x > 0) also turns away NaN.
        if (m.kind != kBandMaterial || !m.enabled || !(m.toneC > 0.0f) || !m.secondaryAsset.empty()) continue;
        if (!look.surface.asset.empty()) names.insert(look.surface.asset);
        if (!m.primaryAsset.empty()) names.insert(m.primaryAsset);
    }
    for (const std::string& name : names) DeriveNormalMap(state, name);
    state.normalMapRevision = revision;
    state.normalMapAssets = state.visual.assets.data();
}

// Hashes the inputs that the material mesh depends on. An input that newly affects the geometry or
// the baked vertex data has to be added here, or an edit to it would leave the old mesh in place.
uint64_t MaterialKey(const core::GameMap& map, const application::MapVisual& visual) {
    ContentKey key;
    key.Byte(visual.rimStyle.enabled ? 1 : 0);
    key.F32(visual.rimStyle.width);
    for (size_t i = 0; i < map.shapes.size(); ++i) {
        const core::MapShape& shape = map.shapes[i];
        key.Byte(shape.type);
        for (const core::Vec2 p : shape.points) {
            key.F32(p.x);
            key.F32(p.y);
        }
        key.U64(shape.points.size());
        for (const uint16_t end : shape.ringEnds) key.U16(end);
        const application::ShapeAppearance& look = visual.Shape(i);
        const application::MapSurface& surface = look.surface;
        key.U64(surface.asset.size());
        key.Bytes(surface.asset);
        key.F32(surface.opacity);
        key.U64(application::TerrainMaterialSignature(look.material));
        // Without an image of its own, the material has the surface's colour and placement baked
        // into its vertices, so they join the key. With its own image they are not baked, and a
        // new fill colour alone causes no rebuild.
        if (look.material.enabled && look.material.primaryAsset.empty()) {
            key.U32(look.fillColor);
            key.Bytes(surface.asset);
            KeySurfacePlacement(key, look, visual);
        }
    }
    return key.value;
}

// Maps world positions to surface coordinates: shift by the origin, rotate by c and s, then divide
// by the scale. With no rotation, origin (100, 50) and scale (256, 128), the point (228, 114)
// becomes (0.5, 0.5).
struct SurfaceTransform {
    core::Vec2 origin{0.0f, 0.0f};
    float c = 1.0f;
    float s = 0.0f;
    float sx = 1.0f;
    float sy = 1.0f;

    core::Vec2 Point(core::Vec2 p) const { return Direction(p - origin); }
    // Leaves the origin out, as an offset vector must turn and scale with the surface but not
    // shift with it. The divisors sx and sy must not be zero.
    core::Vec2 Direction(core::Vec2 w) const { return {(c * w.x - s * w.y) / sx, (s * w.x + c * w.y) / sy}; }
};

SurfaceTransform SurfaceTransformOf(const core::MapShape& shape, const application::ShapeAppearance& look,
                                    const application::MapVisual& visual) {
    const application::MapSurface& surface = look.surface;
    // The image only supplies the size in pixels here; the 128 default stands when no asset of
    // that name is found.
    const std::string& image = surface.asset.empty() ? look.material.secondaryAsset : surface.asset;
    float iw = kDefaultImageSide;
    float ih = kDefaultImageSide;
    if (const application::MapAsset* asset = FindMapAsset(visual, image)) {
        iw = static_cast<float>(asset->width);
        ih = static_cast<float>(asset->height);
    }
    SurfaceTransform t;
    // The sign is flipped because the coordinates turn against the picture: at a rotation of 90
    // the world direction (1, 0) becomes (0, -1) before scaling.
    const float theta = -surface.rotation * kDegreesToRadians;
    t.c = std::cos(theta);
    t.s = std::sin(theta);
    // The floor also catches zero, negative and NaN scales, since the comparison is false for
    // them.
    t.sx = surface.scale.x > kMinSurfaceScale ? surface.scale.x : kMinSurfaceScale;
    t.sy = surface.scale.y > kMinSurfaceScale ? surface.scale.y : kMinSurfaceScale;
    const core::MapBounds& b = shape.bounds;
    // An enabled surface repeats by image size: a 128 pixel wide image at scale 0.5 gives sx = 64,
    // one repeat per 64 world units. Otherwise the coordinates stretch over the shape's bounds,
    // and an extent of 1 or less is left out so that a flat shape does not divide by zero.
    if (surface.enabled) {
        t.sx *= iw;
        t.sy *= ih;
    } else {
        if (b.maxX - b.minX > 1.0f) t.sx *= b.maxX - b.minX;
        if (b.maxY - b.minY > 1.0f) t.sy *= b.maxY - b.minY;
    }
    t.origin = {b.minX + surface.offset.x, b.minY + surface.offset.y};
    return t;
}

// Expects materialVertices to be filled and materialMesh to be released. Standard vertex
// attributes carry band data: normals hold the miter and its normal term, texcoords the inset and
// band width, and the first half of each tangent the inward edge direction. Any code that reads
// this mesh has to agree with that layout.
void UploadMaterialMesh(VectorMapRenderState& state, const core::GameMap& map) {
    const std::vector<terrain_materials::Vertex>& vertices = state.materialVertices;
    const size_t n = vertices.size();
    // Colour and transform depend on the shape alone, so they are worked out once per shape and
    // looked up per vertex.
    std::vector<uint32_t> surfaceColors(map.shapes.size());
    std::vector<SurfaceTransform> transforms(map.shapes.size());
    for (size_t j = 0; j < map.shapes.size(); ++j) {
        const application::ShapeAppearance& look = state.visual.Shape(j);
        surfaceColors[j] = terrain_surfaces::SurfaceColor(map.shapes[j], look);
        transforms[j] = SurfaceTransformOf(map.shapes[j], look, state.visual);
    }
    Mesh& mesh = state.materialMesh;
    mesh.vertexCount = static_cast<int>(n);
    mesh.triangleCount = static_cast<int>(n / 3);
    mesh.vertices = Alloc<float>(n * 3);
    mesh.texcoords = Alloc<float>(n * 2);
    mesh.texcoords2 = Alloc<float>(n * 2);
    mesh.normals = Alloc<float>(n * 3);
    mesh.tangents = Alloc<float>(n * 4);
    mesh.colors = Alloc<unsigned char>(n * 4);
    for (size_t k = 0; k < n; ++k) {
        const terrain_materials::Vertex& v = vertices[k];
        // Guards the per-shape arrays below, which have one entry per map shape; a negative or too
        // large index takes the branch that does not read them.
        const bool known = v.shape >= 0 && static_cast<size_t>(v.shape) < map.shapes.size();
        const application::ShapeAppearance& look = state.visual.Shape(static_cast<size_t>(v.shape));
        float* position = mesh.vertices + k * 3;
        position[0] = v.position.x;
        position[1] = v.position.y;
        position[2] = 0.0f;
        float* normal = mesh.normals + k * 3;
        normal[0] = v.miter.x;
        normal[1] = v.miter.y;
        normal[2] = v.miterNormal;
        mesh.texcoords[k * 2] = v.inset;
        mesh.texcoords[k * 2 + 1] = v.bandWidth;
        float* tangent = mesh.tangents + k * 4;
        tangent[0] = v.edgeInward.x;
        tangent[1] = v.edgeInward.y;
        // A vertex of no map shape has no surface transform: it keeps its own colour and along coordinate.
        if (!look.material.primaryAsset.empty() || !known) {
            PutColor(mesh.colors + k * 4, v.color);
            mesh.texcoords2[k * 2] = v.edgeAlong;
            mesh.texcoords2[k * 2 + 1] = 0.0f;
            tangent[2] = 0.0f;
            tangent[3] = 0.0f;
        } else {
            const SurfaceTransform& t = transforms[static_cast<size_t>(v.shape)];
            PutColor(mesh.colors + k * 4, surfaceColors[static_cast<size_t>(v.shape)]);
            const core::Vec2 surfaceUv = t.Point(v.position);
            mesh.texcoords2[k * 2] = surfaceUv.x;
            mesh.texcoords2[k * 2 + 1] = surfaceUv.y;
            // The miter is an offset, so it goes through Direction; a vertex pushed along it can
            // then move its surface coordinate by the same amount.
            const core::Vec2 mitre = t.Direction(v.miter);
            tangent[2] = mitre.x;
            tangent[3] = mitre.y;
        }
    }
    UploadMesh(&mesh, false);
}

void PrepareMaterialMesh(VectorMapRenderState& state, const core::GameMap& map) {
    const application::MapVisual& visual = state.visual;
    // Compares addresses and counters only, so an unchanged map costs no hashing.
    if (state.materialBuilt && map.shapes.data() == state.materialShapes &&
        visual.appearances.data() == state.materialAppearances &&
        static_cast<int32_t>(map.revision) == state.materialRevision &&
        SameRimStyle(visual.rimStyle, state.materialRimStyle)) {
        return;
    }
    const uint64_t key = MaterialKey(map, visual);
    // Recorded before the key is compared, so when the content proves equal the next call already
    // takes the cheap exit above.
    state.materialShapes = map.shapes.data();
    state.materialRevision = static_cast<int32_t>(map.revision);
    state.materialAppearances = visual.appearances.data();
    state.materialRimStyle = visual.rimStyle;
    if (state.materialBuilt && key == state.materialKey) return;

    terrain_materials::Geometry geometry = terrain_materials::BuildGeometry(map, visual);
    // Moved into the state first, because the upload and the draw chunks read them from there.
    state.materialVertices = std::move(geometry.vertices);
    state.materialChunks = std::move(geometry.chunks);
    ++state.materialBuilds;
    state.materialBuilt = true;
    state.materialKey = key;

    ReleaseMesh(state.materialMesh);
    state.materialDrawChunks.clear();
    for (const terrain_materials::Chunk& chunk : state.materialChunks) {
        const application::ShapeAppearance& look = visual.Shape(static_cast<size_t>(chunk.shape));
        VectorMapChunk draw;
        draw.first = static_cast<int32_t>(chunk.first);
        draw.count = static_cast<int32_t>(chunk.count);
        draw.bounds = chunk.bounds;
        const bool ownImage = !look.material.primaryAsset.empty();
        // The material's own image wins over the surface's and is tiled in any case; a borrowed
        // surface image is tiled only if the surface is enabled.
        draw.material = ownImage ? look.material.primaryAsset : look.surface.asset;
        draw.tiled = ownImage || look.surface.enabled;
        draw.shape = chunk.shape;
        draw.shapes = chunk.shapes;
        state.materialDrawChunks.push_back(std::move(draw));
    }
    if (!state.materialVertices.empty()) UploadMaterialMesh(state, map);
    // Advances on every rebuild, even one that ends without vertices, and stays put when the old
    // mesh is kept.
    ++state.materialMeshGeneration;
}

// Hashes the excluded indices and the outlines of the solid shapes. Editing the points of any
// other shape leaves the key alone. The style is not part of it and is compared separately by
// PrepareRims.
uint64_t RimKey(const core::GameMap& map, const std::vector<int32_t>& excluded) {
    ContentKey key;
    for (const int32_t index : excluded) key.U32(static_cast<uint32_t>(index));
    for (const core::MapShape& shape : map.shapes) {
        if (!IsSolidKind(shape.type)) continue;
        key.Byte(shape.type);
        key.U64(shape.points.size());
        for (const core::Vec2 p : shape.points) {
            key.F32(p.x);
            key.F32(p.y);
        }
        key.U64(shape.ringEnds.size());
        for (const uint16_t end : shape.ringEnds) key.U16(end);
    }
    return key.value;
}

// Uses the same slots as the material mesh for position, inset, band width and miter, but has no
// second texture coordinates or tangents, as each vertex brings its own colour.
void UploadRimMesh(VectorMapRenderState& state) {
    const size_t n = state.rimVertices.size();
    Mesh& mesh = state.rimMesh;
    mesh.vertexCount = static_cast<int>(n);
    mesh.triangleCount = static_cast<int>(n / 3);
    mesh.vertices = Alloc<float>(n * 3);
    mesh.texcoords = Alloc<float>(n * 2);
    mesh.normals = Alloc<float>(n * 3);
    mesh.colors = Alloc<unsigned char>(n * 4);
    for (size_t k = 0; k < n; ++k) {
        const map_rims::Vertex& v = state.rimVertices[k];
        mesh.vertices[k * 3] = v.position.x;
        mesh.vertices[k * 3 + 1] = v.position.y;
        mesh.vertices[k * 3 + 2] = 0.0f;
        mesh.texcoords[k * 2] = v.inset;
        mesh.texcoords[k * 2 + 1] = v.bandWidth;
        mesh.normals[k * 3] = v.miter.x;
        mesh.normals[k * 3 + 1] = v.miter.y;
        mesh.normals[k * 3 + 2] = v.miterNormal;
        PutColor(mesh.colors + k * 4, v.color);
    }
    UploadMesh(&mesh, false);
}

// The shapes whose face is generated stone: the stone is drawn to their edge,
// so they get no rim of their own.
std::vector<int32_t> StoneFacedShapes(const VectorMapRenderState& state) {
    // Indices are gathered in ascending order, so PrepareRims can detect a change by comparing the
    // whole vector with the previous one.
    std::vector<int32_t> shapes;
    for (size_t i = 0; i < state.stoneDescriptors.size(); ++i) {
        const application::StoneLayout& layout = state.stoneDescriptors[i].layout;
        if (layout.columns > 0 && layout.rows > 0 && layout.cellPixels > 0) shapes.push_back(static_cast<int32_t>(i));
    }
    return shapes;
}

// Reads the stone descriptors, so those must be up to date before the call: a shape that gains or
// loses its stone layout changes the excluded list and with it the key.
void PrepareRims(VectorMapRenderState& state, const core::GameMap& map, const application::TerrainRimStyle& style) {
    const std::vector<int32_t> excluded = StoneFacedShapes(state);
    // Stays true until a first build exists, so that build cannot be skipped.
    bool styleDiffers = true;
    if (state.rimBuilt) {
        styleDiffers = !SameRimStyleBits(style, state.rimStyle);
        if (SameRimStyle(style, state.rimStyle) && map.shapes.data() == state.rimShapes &&
            static_cast<int32_t>(map.revision) == state.rimRevision && excluded == state.rimExcluded) {
            return;
        }
    }
    state.rimShapes = map.shapes.data();
    state.rimRevision = static_cast<int32_t>(map.revision);
    const uint64_t key = RimKey(map, excluded);
    state.rimExcluded = excluded;
    // Reached when an address, the revision, the style or the excluded list changed. The old mesh
    // stays if the content and the style still match.
    if (state.rimBuilt && key == state.rimKey && !styleDiffers) return;

    std::vector<int> excludedShapes(excluded.begin(), excluded.end());
    map_rims::Geometry geometry = map_rims::BuildGeometry(map, style, excludedShapes);
    state.rimVertices = std::move(geometry.vertices);
    state.rimChunks = std::move(geometry.chunks);
    state.rimKey = key;
    state.rimStyle = style;
    ++state.rimBuilds;
    state.rimBuilt = true;
    ReleaseMesh(state.rimMesh);
    state.rimDrawChunks.clear();
    for (const map_rims::Chunk& chunk : state.rimChunks) {
        VectorMapChunk draw;
        draw.first = static_cast<int32_t>(chunk.first);
        draw.count = static_cast<int32_t>(chunk.count);
        draw.bounds = chunk.bounds;
        draw.tiled = true;
        // Layer 1 marks the chunks of the rim band and layer 0 the rest.
        draw.layer = chunk.rimBand ? 1 : 0;
        draw.shapes = chunk.shapes;
        state.rimDrawChunks.push_back(std::move(draw));
    }
    if (!state.rimVertices.empty()) UploadRimMesh(state);
    ++state.rimMeshGeneration;
}

}  // namespace

// Needs raylib's graphics context, as each step may upload to the GPU. The material mesh takes its
// rim style from state.visual, while the rims follow the style argument.
void PrepareTerrainRims(VectorMapRenderState& state, const core::GameMap& map,
                        const application::TerrainRimStyle& style) {
    PrepareNormalMaps(state, map);
    PrepareMaterialMesh(state, map);
    PrepareRims(state, map, style);
}

}  // namespace infra::render_internal
