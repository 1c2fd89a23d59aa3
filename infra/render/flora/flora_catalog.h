#pragma once

// The flora art pack's catalog: five 3x6 sprite atlases and thirty botanical
// families, one per atlas row, each with the measured body of its three
// sprites. Every random choice of flora goes through the flora mix below, so
// a map grows the same plants on every run.

#include <cstdint>
#include <string>
#include <vector>

namespace infra::render_internal {

// A box as fractions of a sprite cell: x from the left edge, y from the top.
struct FloraRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 1.0f;
    float bottom = 1.0f;
};

// Where a sprite's plant lies inside its cell.
struct FloraSpriteBody {
    FloraRect body;                         // the solid pixels
    float pivotX = 0.5f;                    // planted on the foot root
    float pivotY = 1.0f;
    FloraRect bounds;                       // every pixel of the plant, faint edges included
    float baseLeft = 0.4f;                  // solid pixels of the bottom rows
    float baseRight = 0.6f;
    FloraRect root{0.4f, 0.9f, 0.6f, 1.0f};  // the stem base
    bool measured = true;
};

struct FloraFamily {
    std::string id;
    uint32_t atlas = 0;
    uint32_t row = 0;
    float height = 9.0f;   // base plant height in world units
    float weight = 1.0f;   // selection weight
    float emission = 0.09f;
    uint32_t color = 0xa5eccbffu;  // 0xRRGGBBAA
    bool seedHead = false;
    bool fungus = false;
    bool giant = false;
    float aspect[3] = {0.67f, 0.67f, 0.67f};  // cell width / height per column
    FloraSpriteBody body[3];
};

struct FloraCatalog {
    uint32_t version = 1;
    uint32_t columns = 3;
    uint32_t rows = 6;
    float gutter = 0.03f;  // fraction of an atlas cell
    std::vector<std::string> atlases;  // file names beside the catalog
    std::vector<FloraFamily> families;
};

inline constexpr uint32_t kFloraAtlasCount = 5;
inline constexpr uint32_t kFloraFamilyCount = 30;

// On success the catalog is replaced whole and error is empty; on failure the
// catalog is left as it was and error says why.
void LoadFloraCatalog(const std::string& path, FloraCatalog& catalog, std::string& error);
// Empties error; on false it holds the message of the first rule broken.
bool ValidateFloraCatalog(const FloraCatalog& catalog, std::string& error);

// The alpha channel of one sprite (row-major, top row first) measured for its
// main solid body, its faint outline, its base and its root. Unmeasured for a
// size of 0 or above 4096, a wrong length or no solid pixel. With a mask, a
// successful measurement writes 1 for every pixel of the plant, 0 elsewhere.
FloraSpriteBody MeasureFloraSpriteBody(const std::vector<uint8_t>& alpha, uint32_t width, uint32_t height,
                                       std::vector<uint8_t>* regionMask = nullptr);

namespace flora {

// The 32-bit hash every flora decision draws from.
constexpr uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// A draw in [0, 1) from a key.
constexpr float Unit(uint32_t x) { return static_cast<float>(Mix(x) >> 8) * (1.0f / 16777216.0f); }

// A family chosen by weight among those whose giant flag equals `giant` (and
// that are fungi when `fungusOnly`); the family count when none can be chosen.
uint32_t Family(const FloraCatalog& catalog, uint32_t key, bool fungusOnly, bool giant);

}  // namespace flora

}  // namespace infra::render_internal
