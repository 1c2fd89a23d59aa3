/*
 * Groups the client's interfaces into one plain record of raw pointers that start out null, so
 * whoever fills it must keep the objects alive for as long as the record or a copy of it is used.
 */
#pragma once

// Every port the client logic uses, as main built them. None is owned here.

#include <memory>

#include "application/client/session/client_ports.h"
#include "application/client/session/release_info.h"
#include "application/client/session/server_probe_port.h"
#include "application/client/session/service_ports.h"

namespace application::client {

struct ClientPorts {
    RuntimePort* runtime = nullptr;
    ClientInputPort* input = nullptr;
    ClientAudioPort* audio = nullptr;
    ClientDisplayPort* display = nullptr;
    ClientRenderPort* render = nullptr;
    SettingsPort* settings = nullptr;
    ClockPort* clock = nullptr;
    MapRepositoryPort* mapRepository = nullptr;
    ClientMapImportPort* mapImport = nullptr;
    LocalSessionPort* localSession = nullptr;
    tutorial::StorePort* tutorialStore = nullptr;
    MapPublicationPort* mapPublication = nullptr;
    UpdatePort* update = nullptr;
    // Unlike the raw pointers, this shares ownership: each copy of the record keeps the same
    // release information alive, and it cannot be changed through here.
    std::shared_ptr<const ReleaseInfo> releaseInfo;
    AccountPort* account = nullptr;
    MatchmakingPort* matchmaking = nullptr;
    PlayerProfilePort* playerProfile = nullptr;
    AccountPreferencesPort* accountPreferences = nullptr;
    PreferencesStatePort* preferencesState = nullptr;
    ServerProbePort* serverProbe = nullptr;
    ShopPort* shop = nullptr;
};

}  // namespace application::client
