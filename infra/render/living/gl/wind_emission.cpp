/*
 * Sends wind-deformed quads and single sprites either to immediate mode or into a record, chosen
 * at each call by one thread-local pointer. While it is null the Emit functions draw at once; a
 * WindRecording sets it for its lifetime, and the same calls then append segments and vertices. A
 * quad batch is EmitBegin, four EmitVertex calls per quad, then EmitEnd. ReplayWindDecor later
 * walks the segments and issues the same state and vertices.
 */
#include "infra/render/living/gl/wind_emission.h"

#include "infra/render/living/living_rules.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

// Each worker thread records its own decor; the main thread's target stays null.
thread_local WindDecorRecord* recording = nullptr;

void BeginQuads(const Texture2D& texture, Color colour) {
    rlBegin(RL_QUADS);
    rlSetTexture(texture.id);
    rlColor4ub(colour.r, colour.g, colour.b, colour.a);
    rlNormal3f(0.0f, 0.0f, 1.0f);
}

}  // namespace

// The old target is saved before the body replaces it, so a nested recording hands emission back
// to the outer one. Clearing drops the old contents but keeps the vectors' capacity, so a reused
// record can be refilled without allocating.
WindRecording::WindRecording(WindDecorRecord& record) : previous_(recording) {
    record.segments.clear();
    record.vertices.clear();
    recording = &record;
}

WindRecording::~WindRecording() { recording = previous_; }

bool IsRecordingWind() { return recording != nullptr; }

void EmitBegin(Texture2D texture, Color colour) {
    if (recording == nullptr) {
        BeginQuads(texture, colour);
        return;
    }
    WindDecorRecord::Segment segment;
    segment.texture = texture;
    segment.colour = colour;
    // Counted in vertices, not floats: after one recorded quad the list holds 16 floats, so the
    // next batch starts at vertex 4.
    segment.firstVertex = recording->vertices.size() / 4;
    recording->segments.push_back(segment);
}

void EmitVertex(float u, float v, float x, float y) {
    if (recording == nullptr) {
        rlTexCoord2f(u, v);
        rlVertex2f(x, y);
        return;
    }
    recording->vertices.insert(recording->vertices.end(), {u, v, x, y});
    // The count goes to the newest segment, so a sprite emitted between EmitBegin and its vertices
    // would take them from the batch.
    recording->segments.back().vertexCount += 1;
}

void EmitEnd() {
    // A recorded batch needs no closing mark, as its vertexCount already gives its extent.
    if (recording != nullptr) return;
    rlEnd();
    rlSetTexture(0);
}

void EmitSprite(Texture2D texture, Rectangle source, Rectangle destination, Vector2 origin, float rotation,
                Color colour) {
    if (recording == nullptr) {
        DrawTexturePro(texture, source, destination, origin, rotation, colour);
        return;
    }
    WindDecorRecord::Segment segment;
    segment.sprite = true;
    segment.texture = texture;
    segment.colour = colour;
    segment.source = source;
    segment.destination = destination;
    segment.origin = origin;
    segment.rotation = rotation;
    segment.firstVertex = recording->vertices.size() / 4;
    recording->segments.push_back(segment);
}

void DrawWindPatch(const application::WindSettings& wind, Texture2D texture, Rectangle source, Rectangle destination,
                   const application::WindBinding& binding, float timeSeconds, Color colour, WindMeshMode mode) {
    WindPatchGrid patch;
    BuildWindPatchGrid(wind, texture.width, texture.height, {source.x, source.y, source.width, source.height},
                       {destination.x, destination.y, destination.width, destination.height}, binding, timeSeconds,
                       mode, patch);
    EmitBegin(texture, colour);
    for (uint32_t q = 0; q < patch.quads.count; ++q) {
        const WindGridQuad& quad = patch.quads.quads[q];
        // The corners run round the rim, (x0, y0), (x0, y1), (x1, y1), (x1, y0); a crossed order
        // would fold the quad over itself.
        const uint8_t corners[4][2] = {{quad.x0, quad.y0}, {quad.x0, quad.y1}, {quad.x1, quad.y1}, {quad.x1, quad.y0}};
        for (const auto& corner : corners) {
            float v[4] = {};
            WindPatchVertex(patch, corner[0], corner[1], v);
            EmitVertex(v[0], v[1], v[2], v[3]);
        }
    }
    EmitEnd();
}

void DrawWindPatch(Texture2D texture, Rectangle source, Rectangle destination, const application::WindBinding& binding,
                   float timeSeconds, Color colour, WindMeshMode mode) {
    DrawWindPatch(LivingRules().wind, texture, source, destination, binding, timeSeconds, colour, mode);
}

void ReplayWindDecor(const WindDecorRecord& record) {
    for (const WindDecorRecord::Segment& segment : record.segments) {
        if (segment.sprite) {
            DrawTexturePro(segment.texture, segment.source, segment.destination, segment.origin, segment.rotation,
                           segment.colour);
            continue;
        }
        BeginQuads(segment.texture, segment.colour);
        // An empty batch may start at the end of the list: no element is named there.
        rlTexCoordVertex2fv(record.vertices.data() + segment.firstVertex * 4, static_cast<int>(segment.vertexCount));
        rlEnd();
        rlSetTexture(0);
    }
}

}  // namespace infra::render_internal
