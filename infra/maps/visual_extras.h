#pragma once

// The tagged sections of the visual package that carry stone links ("LNK1"),
// lights ("LGT1") with their types ("LTY1") and decor layers ("LLY1"), and the
// lighting settings of the decor layers ("LYL1"). Sections carry no length,
// so a reader can never skip one: anything unexpected fails the load.

#include <cstdint>

#include "application/map_document.h"
#include "infra/maps/package_io.h"

namespace infra::visual_extras {

// Which of the five sections a package has delivered so far.
struct ReadState {
    bool stoneLinks = false;
    bool lights = false;
    bool lightTypes = false;
    bool layerLighting = false;
    bool lightLayers = false;
};

// Reads the body of one of the five sections into the document being loaded.
// False for any other tag, for a section seen before, for light types or
// light layers before the lights, and for any failure inside the body.
bool Read(map_io::Reader& reader, uint32_t tag, application::MapDocument& document, ReadState& state);

// Appends "LNK1", "LGT1" and "LTY1", each only when it carries something
// other than the defaults, in that order.
void Write(map_io::Writer& writer, const application::MapDocument& document);

// True when some layer's lighting differs from a new layer's.
bool LayerLightingNeeded(const application::MapVisual& visual);
// True when some light has a layer or its layer option cleared.
bool LightLayersNeeded(const application::MapVisual& visual);

}  // namespace infra::visual_extras
