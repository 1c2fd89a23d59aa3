#include "infra/maps/visual_extras.h"

#include <cmath>
#include <vector>

namespace infra::visual_extras {
namespace {

using map_io::Reader;
using map_io::Writer;

constexpr uint32_t kMaxLinkedShapes = 8192;
constexpr uint32_t kMaxLinkedTemplates = 64;
constexpr uint32_t kMaxTemplateShapes = 8192;
constexpr size_t kLightBytes = 24;
constexpr size_t kLightLayerBytes = 8;
constexpr float kMaxLightCoordinate = 100000.0f;
constexpr float kMinLightRadius = 16.0f;
constexpr float kMaxLightRadius = 2048.0f;

bool Finite(float v) { return std::isfinite(v); }
bool InRange(float v, float lo, float hi) { return Finite(v) && v >= lo && v <= hi; }
bool Opaque(uint32_t color) { return (color & 0xFFu) == 0xFFu; }

bool ReadStoneLinks(Reader& r, application::MapDocument& doc) {
    std::vector<application::ShapeAppearance>& looks = doc.visual.appearances;
    if (r.Count(kMaxLinkedShapes) != looks.size() || !r.Ok()) return false;
    for (size_t i = 0; i < looks.size() && r.Ok(); ++i) looks[i].stoneLink = r.U();
    std::vector<application::DecorTemplate>& templates = doc.editor.templates;
    if (r.Count(kMaxLinkedTemplates) != templates.size() || !r.Ok()) return false;
    for (application::DecorTemplate& t : templates) {
        if (r.Count(kMaxTemplateShapes) != t.shapes.size() || !r.Ok()) return false;
        for (size_t i = 0; i < t.shapes.size() && r.Ok(); ++i) t.shapes[i].stoneLink = r.U();
    }
    return r.Ok();
}

bool ReadLights(Reader& r, application::MapDocument& doc) {
    const uint32_t count = r.U();
    if (!r.Ok() || r.Remaining() / kLightBytes < count) return false;
    std::vector<application::MapLight>& lights = doc.visual.lights;
    lights.reserve(lights.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        application::MapLight light;
        light.position.x = r.F();
        light.position.y = r.F();
        light.radius = r.F();
        light.intensity = r.F();
        light.color = r.U();
        light.enabled = r.B();
        if (!r.Ok()) return false;
        if (std::fabs(light.position.x) > kMaxLightCoordinate ||
            std::fabs(light.position.y) > kMaxLightCoordinate ||
            !InRange(light.radius, kMinLightRadius, kMaxLightRadius) || !(light.intensity >= 0.0f) ||
            !Opaque(light.color)) {
            return false;
        }
        lights.push_back(light);
    }
    return true;
}

bool ReadLightTypes(Reader& r, application::MapDocument& doc) {
    std::vector<application::MapLight>& lights = doc.visual.lights;
    const uint32_t count = r.U();
    if (!r.Ok() || count != lights.size() || r.Remaining() / 4 < count) return false;
    for (application::MapLight& light : lights) {
        const uint32_t type = r.U();
        if (type > 1) return false;
        light.type = static_cast<application::MapLightType>(type);
    }
    return r.Ok();
}

bool ReadLayerLighting(Reader& r, application::MapDocument& doc) {
    std::vector<application::DecorLayer>& layers = doc.visual.layers;
    if (r.Count(static_cast<uint32_t>(application::kMaxDecorLayers)) != layers.size() || !r.Ok()) {
        return false;
    }
    for (application::DecorLayer& layer : layers) {
        if (r.U() != layer.id) return false;
        layer.receivesLight = r.B();
        layer.lightingDetail = r.B();
        layer.lightOpacity = r.F();
        layer.lightGain = r.F();
        layer.lightMix = r.F();
        layer.lightColor = r.U();
        if (!r.Ok()) return false;
        if (!InRange(layer.lightOpacity, 0.0f, 2.0f) || !InRange(layer.lightGain, 0.0f, 4.0f) ||
            !InRange(layer.lightMix, 0.0f, 1.0f) || !Opaque(layer.lightColor)) {
            return false;
        }
    }
    return true;
}

bool ReadLightLayers(Reader& r, application::MapDocument& doc) {
    std::vector<application::MapLight>& lights = doc.visual.lights;
    const uint32_t count = r.U();
    if (!r.Ok() || count != lights.size() || r.Remaining() / kLightLayerBytes < count) return false;
    for (application::MapLight& light : lights) {
        light.layer = r.U();
        light.layerOption = r.B();
        if (!r.Ok()) return false;
        if (light.layer == 0) continue;
        bool known = false;
        for (const application::DecorLayer& layer : doc.visual.layers) known = known || layer.id == light.layer;
        if (!known) return false;
    }
    return true;
}

bool AnyStoneLink(const application::MapDocument& doc) {
    // Only appearances of existing shapes are stored.
    for (size_t i = 0; i < doc.map.shapes.size(); ++i) {
        if (doc.visual.Shape(i).stoneLink != 0) return true;
    }
    for (const application::DecorTemplate& t : doc.editor.templates) {
        for (const application::DecorTemplate::Shape& s : t.shapes) {
            if (s.stoneLink != 0) return true;
        }
    }
    return false;
}

}  // namespace

bool Read(Reader& reader, uint32_t tag, application::MapDocument& document, ReadState& state) {
    auto once = [](bool& seen) {
        if (seen) return false;
        seen = true;
        return true;
    };
    bool ok = false;
    if (tag == map_io::kTagStoneLinks) {
        ok = once(state.stoneLinks) && ReadStoneLinks(reader, document);
    } else if (tag == map_io::kTagLights) {
        ok = once(state.lights) && ReadLights(reader, document);
    } else if (tag == map_io::kTagLightTypes) {
        ok = state.lights && once(state.lightTypes) && ReadLightTypes(reader, document);
    } else if (tag == map_io::kTagLayerLighting) {
        ok = once(state.layerLighting) && ReadLayerLighting(reader, document);
    } else if (tag == map_io::kTagLightLayers) {
        ok = state.lights && once(state.lightLayers) && ReadLightLayers(reader, document);
    }
    return ok && reader.Ok();
}

void Write(Writer& w, const application::MapDocument& doc) {
    const application::MapVisual& visual = doc.visual;
    if (AnyStoneLink(doc)) {
        w.U(map_io::kTagStoneLinks);
        w.U(static_cast<uint32_t>(doc.map.shapes.size()));
        for (size_t i = 0; i < doc.map.shapes.size(); ++i) w.U(visual.Shape(i).stoneLink);
        w.U(static_cast<uint32_t>(doc.editor.templates.size()));
        for (const application::DecorTemplate& t : doc.editor.templates) {
            w.U(static_cast<uint32_t>(t.shapes.size()));
            for (const application::DecorTemplate::Shape& s : t.shapes) w.U(s.stoneLink);
        }
    }
    if (!visual.lights.empty()) {
        w.U(map_io::kTagLights);
        w.U(static_cast<uint32_t>(visual.lights.size()));
        for (const application::MapLight& light : visual.lights) {
            w.F(light.position.x);
            w.F(light.position.y);
            w.F(light.radius);
            w.F(light.intensity);
            w.U(light.color);
            w.B(light.enabled);
        }
    }
    bool anyType = false;
    for (const application::MapLight& light : visual.lights) anyType = anyType || light.type != application::MapLightType::Relief;
    if (anyType) {
        w.U(map_io::kTagLightTypes);
        w.U(static_cast<uint32_t>(visual.lights.size()));
        for (const application::MapLight& light : visual.lights) w.Small(static_cast<uint8_t>(light.type));
    }
}

bool LayerLightingNeeded(const application::MapVisual& visual) {
    const application::DecorLayer defaults;
    for (const application::DecorLayer& l : visual.layers) {
        if (l.receivesLight != defaults.receivesLight || l.lightingDetail != defaults.lightingDetail ||
            l.lightOpacity != defaults.lightOpacity || l.lightGain != defaults.lightGain ||
            l.lightMix != defaults.lightMix || l.lightColor != defaults.lightColor) {
            return true;
        }
    }
    return false;
}

bool LightLayersNeeded(const application::MapVisual& visual) {
    for (const application::MapLight& light : visual.lights) {
        if (light.layer != 0 || !light.layerOption) return true;
    }
    return false;
}

}  // namespace infra::visual_extras
