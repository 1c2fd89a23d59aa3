#pragma once
// One French sentence (translated by pieces) that says how a matchmaking
// mode is played: a duel's rounds, when a ranked group closes, or from how
// many players a match starts. Empty when nothing applies.
#include <string>

#include "application/client/online/matchmaking_records.h"

namespace infra::ui {

std::string MatchmakingModeSummary(const application::client::MatchmakingMode& mode);

}  // namespace infra::ui
