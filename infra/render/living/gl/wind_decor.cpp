/*
 * Sends the wind-bent mesh of a decor to the renderer, either directly or while a recording is
 * open. BuildWindDecorMesh produces the geometry and EmitSink forwards it to the Emit functions.
 * Recording goes through the same DrawWindDecor, so both paths share one builder.
 */
#include "infra/render/living/gl/wind_decor.h"

#include "infra/render/cpu_profiler.h"
#include "infra/render/living/wind_decor_mesh.h"

namespace infra::render_internal {
namespace {

// Adapts the mesh builder's callbacks to the Emit calls. Texture and colour are fixed for the
// sink's lifetime, so the builder supplies only coordinates.
class EmitSink final : public WindMeshSink {
public:
    EmitSink(Texture2D texture, Color colour) : texture_(texture), colour_(colour) {}
    void Begin() override { EmitBegin(texture_, colour_); }
    void Vertex(float u, float v, core::Vec2 p) override { EmitVertex(u, v, p.x, p.y); }
    void End() override { EmitEnd(); }
    void Sprite(WindRect source, WindRect destination, core::Vec2 origin, float rotation) override {
        EmitSprite(texture_, {source.x, source.y, source.width, source.height},
                   {destination.x, destination.y, destination.width, destination.height}, {origin.x, origin.y},
                   rotation, colour_);
    }

private:
    Texture2D texture_;
    Color colour_;
};

// Scopes opened while recording time nothing; the thread's switch comes back
// however the recording ends.
class ProfilerOff {
public:
    // Saves the previous value instead of assuming it was on, so nested use restores correctly.
    ProfilerOff() : saved_(gCpuScopesThread) { gCpuScopesThread = 0; }
    ~ProfilerOff() { gCpuScopesThread = saved_; }
    ProfilerOff(const ProfilerOff&) = delete;
    ProfilerOff& operator=(const ProfilerOff&) = delete;

private:
    uint8_t saved_;
};

}  // namespace

// The sink lives on the stack and is valid only during the build.
void DrawWindDecor(const LivingWorldRules& rules, Texture2D texture, const application::MapDecor& decor, Color colour,
                   float timeSeconds, WindMeshMode mode) {
    EmitSink sink(texture, colour);
    BuildWindDecorMesh(rules, decor, texture.width, texture.height, timeSeconds, mode, sink);
}

void DrawWindDecor(Texture2D texture, const application::MapDecor& decor, Color colour, float timeSeconds,
                   WindMeshMode mode) {
    DrawWindDecor(LivingRules(), texture, decor, colour, timeSeconds, mode);
}

void RecordWindDecor(const LivingWorldRules& rules, Texture2D texture, const application::MapDecor& decor, Color colour,
                     float timeSeconds, WindDecorRecord& record) {
    // Both guards need names, since an unnamed temporary would end at once. This one is created
    // first and so destroyed last, keeping scopes off while the recording closes.
    const ProfilerOff profilerOff;
    const WindRecording recording(record);
    DrawWindDecor(rules, texture, decor, colour, timeSeconds, WindMeshMode::Merged);
}

void RecordWindDecor(Texture2D texture, const application::MapDecor& decor, Color colour, float timeSeconds,
                     WindDecorRecord& record) {
    RecordWindDecor(LivingRules(), texture, decor, colour, timeSeconds, record);
}

}  // namespace infra::render_internal
