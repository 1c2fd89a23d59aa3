#pragma once

namespace core {

// A point or a displacement in world units: x to the right, y downward; a tile is 32 units.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
inline float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float LengthSquared(Vec2 v) { return v.x * v.x + v.y * v.y; }
// u x v; positive when v turns clockwise on screen from u (y grows downward).
inline float Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

// v / |v|, or (0, 0) for a vector too short to have a direction. The hook,
// projectile and portal rules and the renderer all rely on this exact rounding.
Vec2 Normalize(Vec2 v);

}  // namespace core
