#pragma once

// The session host's commands (query, reconfigure, restart, pause, resume),
// the tutorial commands, and the tutorial state that every player sees.

#include <cstddef>
#include <cstdint>

#include "application/session_messages.h"
#include "application/tutorial_messages.h"

namespace application::server::internal {

struct ServerRuntimeState;

inline constexpr const char* kHostOnlyText = "Gestion reservee a l'hote.";
inline constexpr const char* kLeaveTutorialText = "Quitte le tutoriel pour configurer une partie.";
inline constexpr const char* kInvalidSettingsText = "Parametres de partie invalides.";
inline constexpr const char* kUpgradeForSixteenText =
    "Un joueur connecte doit mettre son client a jour avant de passer a seize places.";
inline constexpr const char* kMapLoadFailedText = "Impossible de charger cette map.";

// Makes `peer` the session's host, -1 for nobody.
void SetHostPeer(ServerRuntimeState& state, int32_t peer);
void HandleSessionCommand(ServerRuntimeState& state, uint32_t peer, const MsgSessionCommand& message);
void HandleTutorialCommand(ServerRuntimeState& state, uint32_t peer, const MsgTutorialCommand& message);
// Sends the runner's state to every player when it changed since the last
// one sent, or always when forced. True when a message went out.
bool PublishTutorialState(ServerRuntimeState& state, bool force);
// A new session epoch after the tutorial moved the player: inputs of the old
// epoch are refused from now on.
void SynchronizeTutorialWorld(ServerRuntimeState& state);
bool TutorialRunning(const ServerRuntimeState& state);
// Puts the newcomer of `slot` at the start of the running tutorial.
void BeginTutorialPlayer(ServerRuntimeState& state, int slot);

}  // namespace application::server::internal
