// The client over the update port: the status mirrored for the menu, a check
// on the home page every 15 minutes, and the hand-over of a ready update to
// the update runtime once the settings are saved.

#include "application/client/session/client_flows.h"
#include "application/client/session/network_stats.h"
#include "application/client/settings/client_settings_mapper.h"
#include "application/i18n.h"

namespace application::client::internal {
namespace {

constexpr double kCheckPeriodSeconds = 900.0;
constexpr const char* kSaveFailed = "Sauvegarde impossible : mise a jour suspendue.";

constexpr int kUpToDate = 2;
constexpr int kDownloading = 4;
constexpr int kReady = 5;
constexpr int kFailed = 6;

void Restart(ClientContext& ctx) {
    MenuUiState& menu = ctx.menu;
    if (!SaveClientSettings(ctx)) {
        menu.updateState = kFailed;
        menu.updateMessage = i18n::Translate(kSaveFailed);
        return;
    }
    std::string reason;
    if (ctx.update->PrepareRestart(reason)) {
        if (ctx.runtime != nullptr) ctx.runtime->RequestQuit();
        return;
    }
    menu.updateState = kFailed;
    menu.updateMessage = reason;
}

}  // namespace

void PollClientUpdates(ClientContext& ctx, double& nextCheck) {
    if (ctx.update == nullptr) return;
    MenuUiState& menu = ctx.menu;
    if (const std::optional<UpdateStatus> status = ctx.update->Poll()) {
        menu.updateState = status->state;
        menu.updateVersion = status->version;
        menu.updateMessage = status->message;
        menu.updatePercent = status->percent;
    }
    const double now = ClockNow(ctx);
    if (ctx.screen != 0) return;
    if (menu.currentPage == kHomePage && ctx.runtime != nullptr && ctx.runtime->IsWindowFocused()) {
        const bool known = !menu.updateVersion.empty();
        const bool due = known ? menu.updateState == kUpToDate
                               : menu.updateState != kDownloading && menu.updateState != kReady;
        if (due) {
            if (now < nextCheck) return;
            ctx.update->Check();
            nextCheck = now + kCheckPeriodSeconds;
        }
    }
    if (menu.updateState == kReady) Restart(ctx);
}

}  // namespace application::client::internal
