/*
 * Builds one map document in memory whose visual and editor data move away from the defaults in
 * many places, so that a serializer has something to write in each tagged section. FullDocument
 * starts from the shared vector document, adds shapes with appearances, then fills the visual
 * block and finally the editor templates. PngAsset and Light supply valid single items that tests
 * also use alone to trigger one section at a time.
 */
#pragma once

// A document that uses every part of the visual package, for round trips,
// truncation and the fuzz seeds.

#include <zlib.h>

#include <memory>
#include <vector>

#include "application/map_document.h"
#include "tests/maps/image_fixtures.h"
#include "tests/maps/map_fixtures.h"

namespace visual_fixtures {

inline application::MapAsset PngAsset(const char* id) {
    std::vector<uint8_t> png = test_images::MakePng();
    application::MapAsset asset;
    asset.id = id;
    asset.name = "Roche";
    asset.category = "Terrain";
    asset.attribution = "Atelier";
    asset.assetFlag = true;
    asset.width = 16;
    asset.height = 8;
    // The checksum has to be taken before the move below, which leaves png without its bytes.
    asset.crc = static_cast<uint32_t>(crc32(0, png.data(), static_cast<uInt>(png.size())));
    asset.data = std::make_shared<const std::vector<uint8_t>>(std::move(png));
    return asset;
}

inline application::MapLight Light(float x, float y) {
    application::MapLight light;
    light.position = {x, y};
    light.radius = 200.0f;
    light.intensity = 1.5f;
    // The low byte is alpha and stays at FF: the package reader refuses a light whose alpha is
    // 254.
    light.color = 0xFFCC88FFu;
    return light;
}

// Every section and every tagged section, "MTR3" for the materials.
inline application::MapDocument FullDocument() {
    application::MapDocument doc = map_fixtures::VectorDocument();
    application::ShapeAppearance stone;
    stone.fillColor = 0x405060FFu;
    stone.surface.asset = "rock";
    stone.surface.scale = {2.0f, 0.5f};
    stone.surface.offset = {3.0f, -4.0f};
    stone.surface.rotation = 45.0f;
    stone.surface.opacity = 0.75f;
    stone.surface.tint = 0x80FF80FFu;
    stone.surfaceValue = 9;
    stone.material.enabled = true;
    stone.material.kind = 1;
    stone.material.cellSize = 24.0f;
    // The detail fields are what call for MTR3; a changed seed alone would be written as MTR1, and
    // a changed kind or cell size as MTR2.
    stone.material.detailEnabled = true;
    stone.material.detailSize = 256.0f;
    stone.material.primaryAsset = "rock";
    stone.stoneLink = 5;
    doc.AddShape(map_fixtures::Box(0, 0, 96, 32), stone);
    stone.material.color = 0x223344FFu;  // linked shapes may differ in colour
    doc.AddShape(map_fixtures::Box(96, 0, 64, 32), stone);
    // The default appearance beside two styled ones shows that per-shape records keep their
    // positions.
    doc.AddShape(map_fixtures::Frame(300, 300), {});

    application::MapVisual& v = doc.visual;
    v.assets.push_back(PngAsset("rock"));
    // An asset with an id but no data: it has to come back with a null data pointer, not an empty
    // buffer.
    application::MapAsset missing;
    missing.id = "later";
    v.assets.push_back(missing);
    // Indexes 0 to 2 rely on the vector document having three layers.
    v.layers[0].receivesLight = true;
    v.layers[0].lightColor = 0x203040FFu;
    v.layers[1].hiddenInGame = true;
    v.layers[2].auxiliaryFlag = true;
    application::MapDecor decor;
    decor.layer = 2;
    decor.surface.asset = "rock";
    decor.position = {50.0f, -20.0f};
    decor.size = {64.0f, 32.0f};
    decor.rotation = -30.0f;
    decor.flipX = true;
    decor.tag = 77;
    decor.sway = 4.0f;
    v.decor.push_back(decor);
    application::MapDrawing drawing;
    drawing.layer = 3;
    drawing.color = 0x11223344u;
    drawing.width = 2.5f;
    drawing.closed = true;
    drawing.filled = true;
    drawing.points = {{0, 0}, {10, 0}, {10, 10}};
    v.drawings.push_back(drawing);
    v.customBackground = true;
    v.backgroundTop = 0x010203FFu;
    v.backgroundImage = "rock";
    v.ambience = 3;
    v.ambienceDensity = 0.5f;
    v.ambienceSpeed = 2.0f;
    v.rimStyle.enabled = false;
    v.rimStyle.width = 3.0f;
    v.lights.push_back(Light(10, 20));
    v.lights.push_back(Light(-500, 40));
    v.lights[1].type = application::MapLightType::Halo;
    v.lights[1].layer = 2;
    // Halo, a layer and a cleared option on the second light bring in LTY1 and LLY1, while the
    // first light keeps its defaults so that both states are covered.
    v.lights[1].layerOption = false;

    application::DecorTemplate tree;
    tree.name = "Arbre";
    tree.decor.push_back(decor);
    application::DecorTemplate::Shape trunk;
    trunk.type = 2;
    trunk.flags = 3;
    trunk.value = 12;
    trunk.points = {{0, 0}, {16, 0}, {16, 64}, {0, 64}};
    trunk.material.seed = 44;
    trunk.stoneLink = 2;
    tree.shapes.push_back(trunk);
    application::DecorTemplate::Shape ring;
    core::MapShape frame = map_fixtures::Frame(0, 0);
    // Points and ring ends must be copied together, since the ends (4 and 8) split the point list
    // into its two rings.
    ring.points = frame.points;
    ring.ringEnds = frame.ringEnds;
    tree.shapes.push_back(ring);
    doc.editor.templates.push_back(tree);
    doc.editor.optionA = false;
    doc.editor.optionB = true;
    doc.map.revision = 31;
    return doc;
}

}  // namespace visual_fixtures
