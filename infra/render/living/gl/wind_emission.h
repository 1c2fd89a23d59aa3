#pragma once

// The vertex sink of wind-deformed sprites: quads go straight to the drawing
// library's immediate mode, or, while the calling thread records, into a
// WindDecorRecord that the main thread replays later in the same order.

#include <cstdint>
#include <vector>

#include "application/wind.h"
#include "infra/render/living/wind_grids.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct WindDecorRecord {
    struct Segment {
        bool sprite = false;  // a single texture draw; otherwise a quad batch
        Texture2D texture{};
        Color colour{255, 255, 255, 255};
        Rectangle source{};
        Rectangle destination{};
        Vector2 origin{};
        float rotation = 0.0f;
        uint64_t firstVertex = 0;
        uint64_t vertexCount = 0;
    };
    std::vector<Segment> segments;
    std::vector<float> vertices;  // u, v, x, y per vertex
};

// Points the calling thread's emission into a cleared record until it ends; no
// drawing-library call is made meanwhile. Restores the previous target on exit,
// also when an exception passes.
class WindRecording {
public:
    explicit WindRecording(WindDecorRecord& record);
    ~WindRecording();
    WindRecording(const WindRecording&) = delete;
    WindRecording& operator=(const WindRecording&) = delete;

private:
    WindDecorRecord* previous_ = nullptr;
};

bool IsRecordingWind();

void EmitBegin(Texture2D texture, Color colour);
// Must follow an EmitBegin of the same batch.
void EmitVertex(float u, float v, float x, float y);
// Ends the open batch when nothing is being recorded.
void EmitEnd();
void EmitSprite(Texture2D texture, Rectangle source, Rectangle destination, Vector2 origin, float rotation,
                Color colour);

// A grid (BuildGrid) over a source rectangle of the texture in one quad batch.
template <class Position, class Key>
void Grid(Texture2D texture, Rectangle source, Color colour, Position&& position, Key&& key, int columns, int rows,
          const WindRect* region, WindMeshMode mode) {
    WindPatchGrid grid;
    BuildGrid(texture.width, texture.height, WindRect{source.x, source.y, source.width, source.height}, columns, rows,
              region, mode, position, key, grid);
    EmitBegin(texture, colour);
    for (uint32_t q = 0; q < grid.quads.count; ++q) {
        const WindGridQuad& g = grid.quads.quads[q];
        const uint8_t corners[4][2] = {{g.x0, g.y0}, {g.x0, g.y1}, {g.x1, g.y1}, {g.x1, g.y0}};
        for (const auto& c : corners) {
            float v[4] = {};
            WindPatchVertex(grid, c[0], c[1], v);
            EmitVertex(v[0], v[1], v[2], v[3]);
        }
    }
    EmitEnd();
}

// One swaying rectangle: the source in texture pixels, the destination in world
// units, moved by the binding's motion with the living-world wind.
void DrawWindPatch(Texture2D texture, Rectangle source, Rectangle destination, const application::WindBinding& binding,
                   float timeSeconds, Color colour, WindMeshMode mode);
// The same with the wind given.
void DrawWindPatch(const application::WindSettings& wind, Texture2D texture, Rectangle source, Rectangle destination,
                   const application::WindBinding& binding, float timeSeconds, Color colour, WindMeshMode mode);

// Main thread only: draws the record's segments in order, each batch in one vertex call.
void ReplayWindDecor(const WindDecorRecord& record);

}  // namespace infra::render_internal
