#pragma once
// The GLSL 330 texts of the neon trails: the full-screen triangle and the
// history update, and the ribbon programs that expand history rows into quads
// from the vertex index alone.
namespace infra::render_internal {

extern const char* const kNeonFullScreenVertex;
extern const char* const kNeonUpdateFragment;
extern const char* const kNeonRibbonVertex;
extern const char* const kNeonRibbonFragment;

}  // namespace infra::render_internal
