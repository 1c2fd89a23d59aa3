/*
 * Builds the loading screen's text: a non-empty error replaces the progress, otherwise 3 done of 8
 * ends in "3 / 8...".
 */
#include "application/client/session/game_preparation.h"

#include "application/i18n.h"

namespace application::client {

std::string GamePreparation::StatusText() const {
    if (!error.empty()) return std::string(i18n::Translate("Arena preparation failed:")) + " " + error;
    return std::string(i18n::Translate("Preparing arena:")) + " " + std::to_string(done) + " / " +
           std::to_string(total) + "...";
}

}  // namespace application::client
