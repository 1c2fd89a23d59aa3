#pragma once

// The value records of the procedural stone material: what a generation is
// asked for, the paving of its stone grid, the rules of a material and the
// images it produces. Plain values without behaviour; lengths are in cells of
// the stone grid unless a field says pixels.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace material_lab {

enum class RuleKind : std::int32_t {
    BaseColor = 0,
    Edges = 1,
    Imperfections = 2,
    Relief = 3,
    LightData = 4,
    Lighting = 5,
    Chipping = 6,
    PointLighting = 7,
    PaintedSurface = 8,
    RoughContours = 9,
    MicroSurface = 10,
    StoneShapes = 11,
};

inline constexpr int kRuleKindCount = 12;

struct Rule {
    std::int32_t identifier = 0;
    RuleKind kind = RuleKind::BaseColor;
    bool enabled = true;
    std::vector<float> parameters;  // one per parameter of the kind, in table order
};

inline constexpr int kMaxRulesPerMaterial = 16;

struct Material {
    std::string identifier;
    std::string displayName;
    std::vector<Rule> rules;  // run in this order
};

struct Format {
    std::int32_t width = 1;   // cells across, 1..20
    std::int32_t height = 1;  // cells down, 1..20
    float weight = 1.0f;      // relative preference, finite and at least 0
    bool enabled = true;
};

// Cell values: 0 no stone, 1 stone, anything else stone that only a 1 x 1
// block may cover. Seam bit 0 forbids a block from spanning into the right
// neighbour, bit 1 into the cell below.
inline constexpr std::uint8_t kSeamRight = 1;
inline constexpr std::uint8_t kSeamDown = 2;

struct Mask {
    std::int32_t width = 20;
    std::int32_t height = 20;
    std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(400, 0);  // x + y * width
    std::vector<std::uint8_t> seams;  // empty or one byte per cell
};

struct PavingSettings {
    float sizePreference = 0.2f;  // -1..1: negative favours small blocks
    float diversity = 0.7f;       // 0..1: how much a block avoids its own format next to it
};

struct Pixel {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    friend bool operator==(Pixel const&, Pixel const&) = default;
};

struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<Pixel> pixels;  // row-major, row 0 first
};

struct Input {
    std::vector<float> columnEdges;  // empty for unit columns, else columns + 1 grid lines from 0
    std::vector<float> rowEdges;
    std::int32_t windowX = 0;
    std::int32_t windowY = 0;
    std::int32_t windowWidth = 0;  // 0: the whole raster
    std::int32_t windowHeight = 0;
    bool keepStages = true;
    bool cutOut = false;
    std::vector<std::uint8_t> coveragePlane;  // empty or one byte per window pixel; 0 is outside
    std::vector<std::uint8_t> jointPlane;     // empty or one byte per window pixel; non-zero is a joint
    Mask mask;
    std::vector<Format> formats;
    Material material;
    PavingSettings paving;
    std::uint32_t seed = 0;
    std::shared_ptr<const Image> sourceTexture;
    std::uint64_t sourceRevision = 0;
    float resolution = 0.0f;  // raster pixels per cell unit, 0.125..128
};

struct Block {
    std::int32_t x = 0;  // top-left cell
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// One unit side of a block cell, from grid corner (x0, y0) to (x1, y1).
struct Edge {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t block = -1;  // the block on the cell's side
    std::int32_t other = -1;  // the block across the side, -1 for none
};

struct Tiling {
    bool ok = false;
    bool budgetExhausted = false;
    std::string message;
    std::vector<Block> blocks;
    std::int32_t width = 20;
    std::int32_t height = 20;
    std::vector<std::int32_t> cellBlocks = std::vector<std::int32_t>(400, -1);
    std::vector<Edge> edges;
    std::int32_t searchSteps = 0;
};

struct StagePreview {
    std::int32_t identifier = 0;
    RuleKind kind = RuleKind::BaseColor;
    Image image;
};

struct Output {
    bool ok = false;
    std::string error;
    Tiling tiling;
    Image baseColor;  // stage mode only
    Image color;
    Image height;  // stage mode only
    Image normal;
    Image occlusion;  // stage mode only
    Image edge;       // stage mode only
    std::vector<StagePreview> stages;
    std::int32_t reusedRules = 0;
    std::int32_t appliedRules = 0;
    double milliseconds = 0.0;
};

// The standard set of 16 enabled block formats.
std::vector<Format> defaultFormats();

struct Parameter {
    std::string label;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
};

struct RuleDefinition {
    RuleKind kind = RuleKind::BaseColor;
    std::string label;
    std::vector<Parameter> parameters;  // in the order a rule holds its values
};

inline constexpr char kUnknownRuleKind[] = "Type de règle inconnu";

// The read-only table of the 12 rule kinds, built once on first use.
std::vector<RuleDefinition> const& ruleDefinitions();

// Throw std::invalid_argument "Type de règle inconnu" for a kind not in the table.
RuleDefinition const& definition(RuleKind kind);
Rule makeRule(RuleKind kind, int identifier);

// "stone" / "Pierre": one default rule per table entry, numbered 1 to 12.
Material defaultMaterial();

}  // namespace material_lab
