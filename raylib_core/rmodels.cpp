// Meshes uploaded into vertex arrays and drawn with a material, outside the
// render batch.
#include "raylib_core/raylib.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

#include <stdlib.h>

namespace {

// Vertex buffers of a mesh, indexed by the fixed attribute locations; slot 6 holds the indices.
constexpr int kMaxMeshVertexBuffers = 9;
// UploadMesh stores the index buffer's id in this slot of vboId, and UpdateMeshBuffer tests for it
// to pick the element-buffer update call.
constexpr int kIndexBufferSlot = RL_DEFAULT_SHADER_ATTRIB_LOCATION_INDICES;
// Binding, unbinding and unloading all walk this many entries, so any maps array given to a
// Material must hold at least 12.
constexpr int kMaxMaterialMaps = 12;

// Binding and unbinding both choose the texture target through this test, so a map is released
// from the same target it was bound to.
bool IsCubemapMap(int i) { return i == MATERIAL_MAP_CUBEMAP || i == MATERIAL_MAP_IRRADIANCE || i == MATERIAL_MAP_PREFILTER; }

// Uniform writes go to the active program, so the material's shader must be enabled before this
// runs. A location of -1 marks a uniform the shader does not have, and it is skipped. Byte
// channels are scaled to 0..1, so 255 becomes 1.0 and 51 becomes 0.2.
void UploadMaterialColors(const Material &material) {
    const int *locs = material.shader.locs;
    if (locs[SHADER_LOC_COLOR_DIFFUSE] != -1) {
        Color c = material.maps[MATERIAL_MAP_DIFFUSE].color;
        float values[4] = { c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f };
        rlSetUniform(locs[SHADER_LOC_COLOR_DIFFUSE], values, SHADER_UNIFORM_VEC4, 1);
    }
    if (locs[SHADER_LOC_COLOR_SPECULAR] != -1) {
        Color c = material.maps[MATERIAL_MAP_SPECULAR].color;
        float values[4] = { c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f };
        rlSetUniform(locs[SHADER_LOC_COLOR_SPECULAR], values, SHADER_UNIFORM_VEC4, 1);
    }
}

// Map i is bound to texture slot i. Maps with texture id 0 are skipped, which leaves their slot
// and sampler uniform untouched.
void BindMaterialMaps(const Material &material) {
    for (int i = 0; i < kMaxMaterialMaps; i++) {
        if (material.maps[i].texture.id == 0) continue;
        rlActiveTextureSlot(i);
        if (IsCubemapMap(i)) rlEnableTextureCubemap(material.maps[i].texture.id);
        else rlEnableTexture(material.maps[i].texture.id);
        // A sampler uniform holds the slot number, not the texture id. The lookup relies on the
        // map locations being consecutive in locs, in the same order as the material maps.
        rlSetUniform(material.shader.locs[SHADER_LOC_MAP_DIFFUSE + i], &i, SHADER_UNIFORM_INT, 1);
    }
}

// Repeats the walk of BindMaterialMaps with the same skip rule, so it must receive a material
// whose texture ids have not changed since the bind.
void UnbindMaterialMaps(const Material &material) {
    for (int i = 0; i < kMaxMaterialMaps; i++) {
        if (material.maps[i].texture.id == 0) continue;
        rlActiveTextureSlot(i);
        if (IsCubemapMap(i)) rlDisableTextureCubemap();
        else rlDisableTexture();
    }
    // Slot 0 is made active again so that texture binds made after the draw do not land on the
    // last map's slot.
    rlActiveTextureSlot(0);
}

}  // namespace

extern "C" {

// A non-zero vaoId marks a mesh as already uploaded. The CPU arrays are read but not freed here;
// they stay with the mesh until UnloadMesh.
void UploadMesh(Mesh *mesh, bool dynamic) {
    if (mesh == nullptr) return;
    if (mesh->vaoId > 0) {
        TraceLog(LOG_WARNING, "VAO: [ID %i] Trying to re-load an already loaded mesh", mesh->vaoId);
        return;
    }
    // Zeroed memory matters: slots of absent streams keep id 0, which UnloadMesh takes to mean
    // there is nothing to delete.
    mesh->vboId = (unsigned int *)RL_CALLOC(kMaxMeshVertexBuffers, sizeof(unsigned int));
    mesh->vaoId = rlLoadVertexArray();
    // The vertex array has to be bound before the buffers are created, because it records the
    // attribute layout and the index buffer binding that the draw calls later rely on.
    rlEnableVertexArray(mesh->vaoId);

    // One row per vertex attribute. The location doubles as the index into vboId, and fallback is
    // the constant used when data is null: white for colours, zeros for texture coordinates.
    struct Stream { const void *data; int components; int type; bool normalized; int bytesPerVertex; int location; float fallback[4]; };
    const Stream streams[] = {
        { mesh->vertices, 3, RL_FLOAT, false, 3 * (int)sizeof(float), RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION, { 0, 0, 0, 0 } },
        { mesh->texcoords, 2, RL_FLOAT, false, 2 * (int)sizeof(float), RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD, { 0, 0, 0, 0 } },
        { mesh->normals, 3, RL_FLOAT, false, 3 * (int)sizeof(float), RL_DEFAULT_SHADER_ATTRIB_LOCATION_NORMAL, { 1, 1, 1, 0 } },
        { mesh->colors, 4, RL_UNSIGNED_BYTE, true, 4, RL_DEFAULT_SHADER_ATTRIB_LOCATION_COLOR, { 1, 1, 1, 1 } },
        { mesh->tangents, 4, RL_FLOAT, false, 4 * (int)sizeof(float), RL_DEFAULT_SHADER_ATTRIB_LOCATION_TANGENT, { 0, 0, 0, 0 } },
        { mesh->texcoords2, 2, RL_FLOAT, false, 2 * (int)sizeof(float), RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD2, { 0, 0, 0, 0 } },
        { mesh->boneIds, 4, RL_UNSIGNED_BYTE, false, 4, RL_DEFAULT_SHADER_ATTRIB_LOCATION_BONEIDS, { 0, 0, 0, 0 } },
        { mesh->boneWeights, 4, RL_FLOAT, false, 4 * (int)sizeof(float), RL_DEFAULT_SHADER_ATTRIB_LOCATION_BONEWEIGHTS, { 0, 0, 0, 0 } },
    };
    for (const Stream &s : streams) {
        if (s.data != nullptr) {
            // Each stream gets its own tightly packed buffer. For 24 vertices the positions take
            // 24 * 12 = 288 bytes and the colours 24 * 4 = 96.
            mesh->vboId[s.location] = rlLoadVertexBuffer(s.data, mesh->vertexCount * s.bytesPerVertex, dynamic);
            // The attribute refers to the buffer that is bound at this moment, so this must
            // directly follow the load of that buffer.
            rlSetVertexAttribute((unsigned int)s.location, s.components, s.type, s.normalized, 0, 0);
            rlEnableVertexAttribute((unsigned int)s.location);
        } else {
            // A missing stream reads as a constant.
            int type = s.components == 2 ? SHADER_ATTRIB_VEC2 : s.components == 3 ? SHADER_ATTRIB_VEC3 : SHADER_ATTRIB_VEC4;
            rlSetVertexAttributeDefault(s.location, s.fallback, type, s.components);
            // With the array disabled for this location, the shader reads the constant set above
            // instead of fetching from a buffer.
            rlDisableVertexAttribute((unsigned int)s.location);
        }
    }
    if (mesh->indices != nullptr) {
        // Indices are 16-bit, three per triangle, so a 12-triangle cube takes 12 * 3 * 2 = 72
        // bytes.
        mesh->vboId[kIndexBufferSlot] = rlLoadVertexBufferElement(mesh->indices, mesh->triangleCount * 3 * (int)sizeof(unsigned short), dynamic);
    }
    if (mesh->vaoId > 0) TraceLog(LOG_INFO, "VAO: [ID %i] Mesh uploaded successfully to VRAM (GPU)", mesh->vaoId);
    else TraceLog(LOG_INFO, "VBO: Mesh uploaded successfully to VRAM (GPU)");
    // Unbinding keeps later buffer and attribute calls from altering this mesh's recorded layout.
    rlDisableVertexArray();
}

// The index is a vboId slot, while dataSize and offset are in bytes: replacing positions from
// vertex 10 onward needs offset 10 * 12 = 120. The range must fit inside the buffer that
// UploadMesh created, as this call does not enlarge it.
void UpdateMeshBuffer(Mesh mesh, int index, const void *data, int dataSize, int offset) {
    if (mesh.vboId == nullptr || index < 0 || index >= kMaxMeshVertexBuffers) return;
    if (index == kIndexBufferSlot) rlUpdateVertexBufferElements(mesh.vboId[index], data, dataSize, offset);
    else rlUpdateVertexBuffer(mesh.vboId[index], data, dataSize, offset);
}

// Frees both the GPU objects and the CPU arrays. The mesh arrives by value, so the caller's copy
// still holds the old ids and pointers and must not be drawn or unloaded again.
void UnloadMesh(Mesh mesh) {
    if (mesh.vaoId > 0) rlUnloadVertexArray(mesh.vaoId);
    if (mesh.vboId != nullptr) {
        for (int i = 0; i < kMaxMeshVertexBuffers; i++) if (mesh.vboId[i] != 0) rlUnloadVertexBuffer(mesh.vboId[i]);
    }
    RL_FREE(mesh.vboId);
    RL_FREE(mesh.vertices);
    RL_FREE(mesh.texcoords);
    RL_FREE(mesh.normals);
    RL_FREE(mesh.colors);
    RL_FREE(mesh.tangents);
    RL_FREE(mesh.texcoords2);
    RL_FREE(mesh.indices);
    RL_FREE(mesh.animVertices);
    RL_FREE(mesh.animNormals);
    RL_FREE(mesh.boneWeights);
    RL_FREE(mesh.boneIds);
    RL_FREE(mesh.boneMatrices);
}

// The shader is enabled first because every uniform set afterwards applies to it. Matrices compose
// left to right: mesh transform, rlgl transform, view, then projection.
void DrawMesh(Mesh mesh, Material material, Matrix transform) {
    if (material.shader.locs == nullptr || material.maps == nullptr) return;
    rlEnableShader(material.shader.id);
    UploadMaterialColors(material);
    const int *locs = material.shader.locs;
    Matrix matView = rlGetMatrixModelview();
    Matrix matProjection = rlGetMatrixProjection();
    if (locs[SHADER_LOC_MATRIX_VIEW] != -1) rlSetUniformMatrix(locs[SHADER_LOC_MATRIX_VIEW], matView);
    if (locs[SHADER_LOC_MATRIX_PROJECTION] != -1) rlSetUniformMatrix(locs[SHADER_LOC_MATRIX_PROJECTION], matProjection);
    // The mesh's own transform is applied first and the current rlgl transform second, so
    // surrounding push, translate and rotate calls move the whole mesh.
    Matrix matModel = MatrixMultiply(transform, rlGetMatrixTransform());
    if (locs[SHADER_LOC_MATRIX_MODEL] != -1) rlSetUniformMatrix(locs[SHADER_LOC_MATRIX_MODEL], matModel);
    Matrix matModelView = MatrixMultiply(matModel, matView);
    // The inverse transpose keeps normals perpendicular to surfaces under uneven scaling: a scale
    // of (2, 1, 1) turns into (0.5, 1, 1) for normals.
    if (locs[SHADER_LOC_MATRIX_NORMAL] != -1) rlSetUniformMatrix(locs[SHADER_LOC_MATRIX_NORMAL], MatrixTranspose(MatrixInvert(matModel)));
    BindMaterialMaps(material);
    rlEnableVertexArray(mesh.vaoId);
    rlSetUniformMatrix(locs[SHADER_LOC_MATRIX_MVP], MatrixMultiply(matModelView, matProjection));
    // The CPU index pointer decides whether the draw is indexed, so it must stay non-null after
    // the upload. The null argument means offset zero in the index buffer bound with the vertex
    // array.
    if (mesh.indices != nullptr) rlDrawVertexArrayElements(0, mesh.triangleCount * 3, nullptr);
    else rlDrawVertexArray(0, mesh.vertexCount);
    UnbindMaterialMaps(material);
    rlDisableVertexArray();
    rlDisableVertexBuffer();
    rlDisableVertexBufferElement();
    rlDisableShader();
    rlSetMatrixModelview(matView);
    rlSetMatrixProjection(matProjection);
}

// Draws all copies in one call. Here the model-matrix location is a vertex attribute rather than a
// uniform, and the MVP uniform leaves out the per-instance transform, which the shader has to
// apply itself.
void DrawMeshInstanced(Mesh mesh, Material material, const Matrix *transforms, int instances) {
    if (material.shader.locs == nullptr || material.maps == nullptr || transforms == nullptr || instances < 1) return;
    const int *locs = material.shader.locs;
    // Instanced drawing feeds per-instance matrices through the model-matrix attribute.
    if (locs[SHADER_LOC_MATRIX_MODEL] < 0) {
        TraceLog(LOG_WARNING, "SHADER: [ID %i] Instanced drawing needs an instance transform attribute", material.shader.id);
        return;
    }
    rlEnableShader(material.shader.id);
    UploadMaterialColors(material);
    Matrix matView = rlGetMatrixModelview();
    Matrix matProjection = rlGetMatrixProjection();
    if (locs[SHADER_LOC_MATRIX_VIEW] != -1) rlSetUniformMatrix(locs[SHADER_LOC_MATRIX_VIEW], matView);
    if (locs[SHADER_LOC_MATRIX_PROJECTION] != -1) rlSetUniformMatrix(locs[SHADER_LOC_MATRIX_PROJECTION], matProjection);

    float16 *instanceTransforms = (float16 *)RL_MALLOC((size_t)instances * sizeof(float16));
    // The fields of Matrix are not laid out in the column order OpenGL expects, so each one is
    // flattened first. Each group of four floats is then one column.
    for (int i = 0; i < instances; i++) instanceTransforms[i] = MatrixToFloatV(transforms[i]);
    // Bound before the attributes are set up so that they are recorded in this mesh's vertex
    // array.
    rlEnableVertexArray(mesh.vaoId);
    unsigned int instancesVboId = rlLoadVertexBuffer(instanceTransforms, instances * (int)sizeof(float16), false);
    // A 4x4 matrix attribute fills four consecutive locations with one column each, at byte
    // offsets 0, 16, 32 and 48 and a stride of 64.
    for (unsigned int i = 0; i < 4; i++) {
        unsigned int loc = (unsigned int)locs[SHADER_LOC_MATRIX_MODEL] + i;
        rlEnableVertexAttribute(loc);
        rlSetVertexAttribute(loc, 4, RL_FLOAT, false, (int)sizeof(Matrix), (int)(i * sizeof(Vector4)));
        // A divisor of 1 advances the matrix once per instance instead of once per vertex.
        rlSetVertexAttributeDivisor(loc, 1);
    }
    rlDisableVertexBuffer();
    rlDisableVertexArray();

    Matrix matModelView = MatrixMultiply(rlGetMatrixTransform(), matView);
    if (locs[SHADER_LOC_MATRIX_NORMAL] != -1) {
        // Built from the rlgl transform alone, so it does not include any rotation or scale of the
        // individual instances.
        rlSetUniformMatrix(locs[SHADER_LOC_MATRIX_NORMAL], MatrixTranspose(MatrixInvert(rlGetMatrixTransform())));
    }
    BindMaterialMaps(material);
    rlEnableVertexArray(mesh.vaoId);
    rlSetUniformMatrix(locs[SHADER_LOC_MATRIX_MVP], MatrixMultiply(matModelView, matProjection));
    if (mesh.indices != nullptr) rlDrawVertexArrayElementsInstanced(0, mesh.triangleCount * 3, nullptr, instances);
    else rlDrawVertexArrayInstanced(0, mesh.vertexCount, instances);
    UnbindMaterialMaps(material);
    rlDisableVertexArray();
    rlDisableVertexBuffer();
    rlDisableVertexBufferElement();
    rlDisableShader();
    // The instance buffer lives for this call only and is deleted once the draw has been issued;
    // every call uploads its transforms afresh.
    rlUnloadVertexBuffer(instancesVboId);
    RL_FREE(instanceTransforms);
}

// Only the maps array is allocated for this material; the shader and the texture are rlgl's shared
// defaults. Maps that are not filled in keep texture id 0, so binding skips them.
Material LoadMaterialDefault(void) {
    Material material = {};
    material.maps = (MaterialMap *)RL_CALLOC(kMaxMaterialMaps, sizeof(MaterialMap));
    material.shader.id = rlGetShaderIdDefault();
    material.shader.locs = rlGetShaderLocsDefault();
    material.maps[MATERIAL_MAP_DIFFUSE].texture = Texture2D{ rlGetTextureIdDefault(), 1, 1, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 };
    material.maps[MATERIAL_MAP_DIFFUSE].color = WHITE;
    material.maps[MATERIAL_MAP_SPECULAR].color = WHITE;
    return material;
}

// Deletes the shader and the map textures along with the array, but spares rlgl's defaults, which
// other materials share. A custom shader or texture used by several materials is gone for all of
// them after the first unload.
void UnloadMaterial(Material material) {
    if (material.shader.id != rlGetShaderIdDefault()) UnloadShader(material.shader);
    if (material.maps != nullptr) {
        for (int i = 0; i < kMaxMaterialMaps; i++) {
            if (material.maps[i].texture.id != rlGetTextureIdDefault() && material.maps[i].texture.id != 0) rlUnloadTexture(material.maps[i].texture.id);
        }
    }
    RL_FREE(material.maps);
}

}  // extern "C"
