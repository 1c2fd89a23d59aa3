#pragma once

namespace core {

// A closed axis-aligned box in world units.
struct MapBounds {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;

    // Touching boxes overlap.
    bool Overlaps(const MapBounds& other) const {
        return other.maxX >= minX && maxX >= other.minX && other.maxY >= minY &&
               maxY >= other.minY;
    }
};

inline bool operator==(const MapBounds& a, const MapBounds& b) {
    return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}

}  // namespace core
