#pragma once

#include "application/map_document.h"

namespace application {

// The whole map of the session, sent inline by the server (and by a host that
// publishes a map to its local server).
struct MsgMapData {
    MapDocument document;
};

}  // namespace application
