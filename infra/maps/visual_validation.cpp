/*
 * Checks a document's images, layers, shape looks, decor, drawings, templates, background, rims,
 * lights and linked stones against fixed limits, changing nothing. Small predicates judge one item
 * each, and ValidateMapVisual runs them over the lists and words the refusal. It collects the
 * asset ids and then the layer ids in two sets, and the later checks resolve references against
 * these, so both loops have to stay ahead of everything that uses them. Budgets that span several
 * items are running 64-bit sums.
 */
#include "infra/maps/visual_validation.h"

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <set>

#include "application/stone_generation_check.h"
#include "core/map_shape.h"
#include "infra/maps/image_size.h"

// The checks run in a fixed order and stop at the first failure, so a
// document always gets the same message whoever validates it.

namespace infra {
namespace {

constexpr std::size_t kMaxTextBytes = 256;
constexpr std::uint64_t kMaxImageBytesTotal = 12'582'912;
constexpr std::uint64_t kMaxImagePixelsTotal = 20'000'000;

// Lets a check refuse and report in a single return statement; a null message is allowed and
// simply drops the text.
bool Fail(std::string* message, const char* text) {
  if (message != nullptr) *message = text;
  return false;
}

// Counts bytes, not characters: 128 two-byte UTF-8 letters just fit, a 129th does not. An embedded
// zero byte is refused because C-style readers would see the text end there. A min_bytes of 1
// makes the text mandatory.
bool CleanText(const std::string& text, std::size_t min_bytes) {
  return text.size() >= min_bytes && text.size() <= kMaxTextBytes &&
         text.find('\0') == std::string::npos;
}

constexpr float kMaxVisualCoordinate = 100000.0f;
constexpr float kMaxRotation = 36000.0f;
constexpr std::size_t kMaxValidDrawingPoints = 4096;
constexpr std::uint64_t kMaxValidDrawingPointsTotal = 65536;
constexpr std::uint64_t kMaxValidTemplatePointsTotal = 65536;
constexpr std::size_t kMaxScratchShapes = 8191;
// At 24 bytes each, 699050 lights take 16777200 bytes, 16 short of 16 MiB. At 28 bytes, 599185
// lights take 16777180, which leaves 36.
constexpr std::size_t kMaxLights = 699050;
constexpr std::size_t kMaxLightsWithHalos = 599185;
constexpr std::uint32_t kMaxMaterialSeed = 1000000;

using AssetIds = std::set<std::string>;
using LayerIds = std::set<std::uint32_t>;

// Both bounds are included. NaN and infinities fail, so every value that passes is an ordinary
// number.
bool InRange(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }
bool Coordinate(float v) { return InRange(v, -kMaxVisualCoordinate, kMaxVisualCoordinate); }
// The low byte holds the alpha: 0x336699FF passes, 0x33669980 does not.
bool Opaque(std::uint32_t color) { return (color & 0xFFu) == 0xFFu; }

// An empty id means no image and passes. Any other id must belong to an asset of this document,
// though that asset may be one without image data.
bool AssetReference(const std::string& id, const AssetIds& assets) {
  return CleanText(id, 0) && (id.empty() || assets.count(id) != 0);
}

// Scale, offset, rotation and opacity, shared by surfaces and decor.
bool SurfacePlacement(const application::MapSurface& s) {
  // The lower bound of 0.01 rules out zero and negative scales, so a surface can neither vanish
  // nor be mirrored through its scale.
  return InRange(s.scale.x, 0.01f, 100.0f) && InRange(s.scale.y, 0.01f, 100.0f) &&
         Coordinate(s.offset.x) && Coordinate(s.offset.y) &&
         InRange(s.rotation, -kMaxRotation, kMaxRotation) && InRange(s.opacity, 0.0f, 1.0f);
}

bool SurfaceValid(const application::MapSurface& s, const AssetIds& assets) {
  return AssetReference(s.asset, assets) && SurfacePlacement(s);
}

bool MaterialValid(const application::TerrainMaterial& m, const AssetIds& assets) {
  // Ranges hold even for features that are switched off: a detail size out of range is refused
  // although detailEnabled is false. Both asset references may be empty.
  return m.kind <= 2 && InRange(m.cellSize, 8.0f, 128.0f) && InRange(m.detailSize, 8.0f, 2048.0f) &&
         InRange(m.detailStrength, 0.0f, 1.0f) && AssetReference(m.primaryAsset, assets) &&
         AssetReference(m.secondaryAsset, assets) && InRange(m.edgeDepth, 0.0f, 24.0f) &&
         InRange(m.spikeSpacing, 8.0f, 512.0f) && InRange(m.toneA, 0.0f, 1.0f) &&
         InRange(m.toneB, 0.0f, 1.0f) && InRange(m.toneC, 0.0f, 1.0f) &&
         InRange(m.spikeJitter, 0.0f, 1.0f) && m.seed <= kMaxMaterialSeed && Opaque(m.color);
}

// Unlike a shape's surface, a decor item must name an image.
bool DecorValid(const application::MapDecor& d, const AssetIds& assets, const LayerIds& layers) {
  // The layer must exist in this document, which holds for decor inside templates as well.
  return layers.count(d.layer) != 0 && !d.surface.asset.empty() &&
         AssetReference(d.surface.asset, assets) && SurfacePlacement(d.surface) &&
         Coordinate(d.position.x) && Coordinate(d.position.y) && InRange(d.size.x, 1.0f, 32000.0f) &&
         InRange(d.size.y, 1.0f, 32000.0f) && InRange(d.rotation, -kMaxRotation, kMaxRotation) &&
         InRange(d.sway, 0.0f, 15.0f);
}

bool LayerValid(const application::DecorLayer& l) {
  // Id 0 is refused because a light uses layer 0 to say that it names no layer. The name may be
  // empty.
  return l.id != 0 && CleanText(l.name, 0) && static_cast<std::uint8_t>(l.plane) <= 2 &&
         InRange(l.parallax, 0.0f, 2.0f) && InRange(l.lightOpacity, 0.0f, 2.0f) &&
         InRange(l.lightGain, 0.0f, 4.0f) && InRange(l.lightMix, 0.0f, 1.0f) && Opaque(l.lightColor);
}

// Template shapes must be placeable: each prepares as a map shape and all of
// them together fit in one map's shape and point budgets.
bool TemplateGeometryValid(const application::MapEditorData& editor, const AssetIds& assets) {
  std::uint64_t rawPoints = 0;
  std::uint64_t preparedPoints = 0;
  std::size_t shapes = 0;
  for (const application::DecorTemplate& t : editor.templates) {
    for (const application::DecorTemplate::Shape& s : t.shapes) {
      // Raw points are summed before the copy below, so an oversized template is refused before
      // its points are duplicated.
      rawPoints += s.points.size();
      if (rawPoints > kMaxValidTemplatePointsTotal || s.type > 6 || !SurfaceValid(s.surface, assets) ||
          !MaterialValid(s.material, assets)) {
        return false;
      }
      // PrepareShape works on a scratch copy, since it may change the points while the document
      // must stay as it is. That is also why prepared points have a sum of their own.
      core::MapShape shape;
      shape.type = s.type;
      shape.flags = s.flags;
      shape.points = s.points;
      shape.ringEnds = s.ringEnds;
      // `shapes` counts those already accepted, so the 8192nd shape still passes with 8191 and the
      // next one is refused.
      if (shapes > kMaxScratchShapes || !core::PrepareShape(shape)) return false;
      preparedPoints += shape.points.size();
      if (preparedPoints > kMaxValidTemplatePointsTotal) return false;
      ++shapes;
    }
  }
  return true;
}

bool LightValid(const application::MapLight& light, const LayerIds& layers) {
  // Intensity has no upper limit; it only has to be finite and not negative.
  return Coordinate(light.position.x) && Coordinate(light.position.y) &&
         InRange(light.radius, 16.0f, 2048.0f) && std::isfinite(light.intensity) &&
         light.intensity >= 0.0f && Opaque(light.color) &&
         static_cast<std::uint8_t>(light.type) <= 1 &&
         (light.layer == 0 || layers.count(light.layer) != 0);
}

}  // namespace

bool ValidateMapVisual(const application::MapDocument& document, std::string* message) {
  const application::MapVisual& visual = document.visual;
  // Counts come first so that the loops over these lists are bounded. At least one layer is
  // required.
  if (visual.assets.size() > application::kMaxMapAssets || visual.layers.empty() ||
      visual.layers.size() > application::kMaxDecorLayers ||
      visual.decor.size() > application::kMaxMapDecor ||
      visual.drawings.size() > application::kMaxMapDrawings ||
      document.editor.templates.size() > application::kMaxDecorTemplates) {
    return Fail(message, "Limite d'elements visuels depassee.");
  }

  std::set<std::string> asset_ids;
  std::uint64_t bytes_total = 0;
  std::uint64_t pixels_total = 0;
  for (const application::MapAsset& asset : visual.assets) {
    // The insert stands last, so an id enters the set only once all texts have passed, and a
    // duplicate shows up as a failed insert.
    if (!CleanText(asset.id, 1) || !CleanText(asset.name, 0) || !CleanText(asset.category, 0) ||
        !CleanText(asset.attribution, 0) || !asset_ids.insert(asset.id).second) {
      return Fail(message, "Identifiant de ressource invalide.");
    }
    // An asset without data is allowed as long as it claims no size or crc. Its id is already in
    // the set, so references to it remain valid.
    if (!asset.data || asset.data->empty()) {
      if (asset.width != 0 || asset.height != 0 || asset.crc != 0) {
        return Fail(message, "Ressource manquante incoherente.");
      }
      continue;
    }
    const std::vector<std::uint8_t>& bytes = *asset.data;
    bytes_total += bytes.size();
    // Widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits and slip under the
    // pixel budget.
    pixels_total += static_cast<std::uint64_t>(asset.width) * asset.height;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The order matters: the size budgets bound the work first, ImageSize then fills in width and
    // height for the comparisons, and the crc, which reads every byte, comes last. The stored
    // dimensions must match those found in the image itself.
    const bool image_ok =
        bytes.size() <= application::kMaxMapAssetBytes && bytes_total <= kMaxImageBytesTotal &&
        pixels_total <= kMaxImagePixelsTotal && ImageSize(bytes, width, height) && width >= 1 &&
        width <= application::kMaxMapImageSide && height >= 1 &&
        height <= application::kMaxMapImageSide && width == asset.width && height == asset.height &&
        crc32(0, bytes.data(), static_cast<uInt>(bytes.size())) == asset.crc;
    if (!image_ok) {
      return Fail(message, "Image invalide ou budget d'images depasse (12 Mio / 20 M pixels).");
    }
  }

  std::set<std::uint32_t> layer_ids;
  for (const application::DecorLayer& layer : visual.layers) {
    if (!LayerValid(layer) || !layer_ids.insert(layer.id).second) {
      return Fail(message, "Calque invalide.");
    }
  }

  // Goes by shape index, so appearances beyond the shape count are not judged; they are not stored
  // either.
  for (std::size_t i = 0; i < document.map.shapes.size(); ++i) {
    const application::ShapeAppearance& look = visual.Shape(i);
    if (!SurfaceValid(look.surface, asset_ids) || !MaterialValid(look.material, asset_ids)) {
      return Fail(message, "Materiau de forme invalide.");
    }
  }

  for (const application::MapDecor& decor : visual.decor) {
    if (!DecorValid(decor, asset_ids, layer_ids)) return Fail(message, "Decor invalide.");
  }

  std::uint64_t drawing_points = 0;
  for (const application::MapDrawing& drawing : visual.drawings) {
    // Added before the test, so the drawing that crosses the shared point budget is the one
    // refused.
    drawing_points += drawing.points.size();
    if (layer_ids.count(drawing.layer) == 0 || drawing.points.size() < 2 ||
        drawing.points.size() > kMaxValidDrawingPoints ||
        drawing_points > kMaxValidDrawingPointsTotal || !InRange(drawing.width, 0.5f, 256.0f)) {
      return Fail(message, "Dessin trop complexe ou invalide.");
    }
    for (const core::Vec2& p : drawing.points) {
      if (!Coordinate(p.x) || !Coordinate(p.y)) return Fail(message, "Point de dessin hors limites.");
    }
  }

  std::uint64_t template_elements = 0;
  for (const application::DecorTemplate& t : document.editor.templates) {
    template_elements += t.decor.size() + t.shapes.size();
    if (!CleanText(t.name, 0) || template_elements > application::kMaxTemplateElements) {
      return Fail(message, "Modele trop complexe.");
    }
    for (const application::MapDecor& decor : t.decor) {
      if (!DecorValid(decor, asset_ids, layer_ids)) return Fail(message, "Modele invalide.");
    }
  }

  if (!TemplateGeometryValid(document.editor, asset_ids)) {
    return Fail(message, "Geometrie de modele invalide.");
  }

  // A plain lookup is enough, because every id in the set has already passed the text checks.
  if (!visual.backgroundImage.empty() && asset_ids.count(visual.backgroundImage) == 0) {
    return Fail(message, "Image de fond manquante.");
  }

  if (visual.ambience > 4 || !InRange(visual.ambienceDensity, 0.0f, 1.0f) ||
      !InRange(visual.ambienceSpeed, 0.0f, 4.0f)) {
    return Fail(message, "Ambiance invalide.");
  }

  const application::TerrainRimStyle& rim = visual.rimStyle;
  if (!InRange(rim.width, 0.5f, 8.0f) || !InRange(rim.brightness, 0.0f, 1.5f) ||
      !InRange(rim.minimumShade, 0.0f, 1.0f) || !Opaque(rim.solidColor) || !Opaque(rim.noHookColor)) {
    return Fail(message, "Reglages de rebords invalides.");
  }

  // A light takes 24 bytes, 28 once light types travel too: both caps keep
  // the lights inside one 16 MiB map.
  if (visual.lights.size() > kMaxLights) return Fail(message, "Budget du paquet de lumieres depasse.");
  bool halos = false;
  for (const application::MapLight& light : visual.lights) {
    if (!LightValid(light, layer_ids)) return Fail(message, "Lumiere invalide.");
    halos = halos || light.type == application::MapLightType::Halo;
  }
  // A single halo brings in the lower cap for all lights: 600000 lights pass without one and are
  // refused with one.
  if (halos && visual.lights.size() > kMaxLightsWithHalos) {
    return Fail(message, "Budget du paquet de lumieres depasse.");
  }

  if (!application::StoneGenerationLayoutsValid(document.map, visual)) {
    return Fail(message, "Generation de pierres liees invalide.");
  }
  return true;
}

}  // namespace infra
