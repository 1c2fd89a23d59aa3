/*
 * Creates the GPU objects that drawing moss needs and keeps them in the cache state.
 * InitializeMoss works in a fixed order: program, coverage target, picture, terrain mesh. The
 * first three steps can stop it with a message in state.error. LoadMossTexture needs no cache
 * state, so it can also be called by itself.
 */
#include "infra/render/vegetation/moss_resources.h"

#include <cstring>

#include "infra/render/vegetation/moss_shader.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "infra/render/vegetation/vegetation_target.h"
#include "raylib_core/rlgl.h"
#include "infra/files/data_folders.h"

namespace infra::render_internal {
namespace {

constexpr const char* kShaderFailed =
    "Le pilote graphique n'a pas pu compiler les effets de mousse. Mets le jeu a jour.";
constexpr const char* kUniformsMissing = "Les parametres du shader de mousse ne sont pas disponibles sur ce pilote.";
constexpr const char* kTargetFailed = "La cible graphique de vegetation n'a pas pu etre creee.";
constexpr const char* kImageMissing = "La texture de mousse manque ou est illisible. Reinstalle la mise a jour.";
constexpr const char* kTextureFailed = "La texture de mousse ne peut pas etre chargee sur la carte graphique.";

// Reads groundTriangles as three floats per vertex: 18 floats give 6 vertices and 2 triangles.
// With no vertices it returns false and leaves the state untouched. The arrays come from MemAlloc
// because raylib frees them itself when the mesh is unloaded.
bool UploadTerrainMesh(VegetationCacheState& state) {
    const std::vector<float>& triangles = state.groundTriangles;
    Mesh mesh{};
    mesh.vertexCount = static_cast<int>(triangles.size() / 3);
    mesh.triangleCount = mesh.vertexCount / 3;
    if (mesh.vertexCount == 0) return false;
    const size_t floats = static_cast<size_t>(mesh.vertexCount) * 3;
    mesh.vertices = static_cast<float*>(MemAlloc(static_cast<unsigned int>(floats * sizeof(float))));
    std::memcpy(mesh.vertices, triangles.data(), floats * sizeof(float));
    const size_t colourBytes = static_cast<size_t>(mesh.vertexCount) * 4;
    mesh.colors = static_cast<unsigned char*>(MemAlloc(static_cast<unsigned int>(colourBytes)));
    // Opaque white vertex colours leave the material's colour unchanged when the two are
    // multiplied.
    std::memset(mesh.colors, 0xFF, colourBytes);
    UploadMesh(&mesh, false);
    // Copied after UploadMesh, which writes the GPU buffer ids into the mesh; an earlier copy
    // would lack them.
    state.terrainMesh = mesh;
    state.terrainMaterial = LoadMaterialDefault();
    return true;
}

}  // namespace

MossTextureLoad LoadMossTexture(Texture2D& texture) {
    Image image = LoadImage(DataFile(kMossTexturePath).c_str());
    if (image.data == nullptr) return MossTextureLoad::NoImage;
    // One oversized side resizes both, without keeping the proportions: 2048 x 512 becomes 1024 x
    // 1024.
    if (image.width > kMossTextureLimit || image.height > kMossTextureLimit) {
        ImageResize(&image, kMossTextureLimit, kMossTextureLimit);
    }
    texture = LoadTextureFromImage(image);
    UnloadImage(image);
    if (texture.id == 0) return MossTextureLoad::NoTexture;
    // Trilinear filtering blends between mipmap levels, so they must exist before the filter is
    // set.
    GenTextureMipmaps(&texture);
    SetTextureFilter(texture, TEXTURE_FILTER_TRILINEAR);
    SetTextureWrap(texture, TEXTURE_WRAP_MIRROR_REPEAT);
    return MossTextureLoad::Loaded;
}

bool InitializeMoss(VegetationCacheState& state) {
    if (state.mossShader.id != 0) return true;

    const Shader shader = LoadShaderFromMemory(nullptr, MossFragmentSource());
    if (shader.id == 0 || shader.id == rlGetShaderIdDefault()) {
        state.error = kShaderFailed;
        return false;
    }
    // Stored before the next check so that the cache owns the program even if a later step fails.
    state.mossShader = shader;
    if (GetShaderLocation(shader, "supports[0]") < 0) {
        state.error = kUniformsMissing;
        return false;
    }

    // The fragment program divides mask pixels by a literal 256.0, so this side length and that
    // number must change together.
    state.coverageTarget = Target(kMossCoverageSide, kMossCoverageSide, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    if (state.coverageTarget.id == 0) {
        state.error = kTargetFailed;
        return false;
    }

    switch (LoadMossTexture(state.mossTexture)) {
    case MossTextureLoad::NoImage:
        state.error = kImageMissing;
        return false;
    case MossTextureLoad::NoTexture:
        state.error = kTextureFailed;
        return false;
    case MossTextureLoad::Loaded:
        break;
    }

    UploadTerrainMesh(state);
    return true;
}

}  // namespace infra::render_internal
