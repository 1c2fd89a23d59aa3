/*
 * Runs one frame of the connecting screen: it reads the transfer progress, lets the game
 * preparation advance, draws, then acts on a cancel. Depending on context the drawing is the
 * matchmaking page, the tutorial's loading picture or the plain connection attempt. The steps
 * share ctx.statusMessage for the text and ctx.screen for the way out. A transfer error and a
 * cancel both end the client session and the local session before returning to the menu.
 */
#include <algorithm>
#include <cstdio>

#include "application/client/menus/menu_screens.h"
#include "application/client/i18n/format.h"
#include "application/client/menus/menu_view_state.h"
#include "application/client/session/client_connection.h"
#include "application/client/session/client_session.h"
#include "application/client/tutorial/local_sessions.h"
#include "application/client/view/translated_format.h"
#include "application/client/view/ui_queries.h"
#include "application/i18n.h"

namespace application::client::internal {
namespace {

constexpr double kBytesPerMiB = 1048576.0;

void ShowTransfer(ClientContext& ctx, const MapTransferProgress& progress) {
    // Received and cached bytes can add up to more than the total, so the sum is capped: 6
    // received and 5 cached of 10 show as 10.
    const uint64_t available = std::min(progress.received_bytes + progress.cached_bytes, progress.total_bytes);
    char line[160];
    const int written = std::snprintf(
        line, sizeof line, TranslatedFormat("Chargement de la carte : %.2f / %.2f Mo (%u fichiers en cache)"),
        static_cast<double>(available) / kBytesPerMiB, static_cast<double>(progress.total_bytes) / kBytesPerMiB,
        static_cast<unsigned>(progress.cached_files));
    // On a formatting error the previous status stays. A line too long for the buffer is cut but
    // still shown.
    if (written > 0) ctx.statusMessage = i18n::WithDecimalSeparator(line);
}

// The message and screen are written after both teardown calls, so they stand whatever those calls
// did to the context.
void CancelAttempt(ClientContext& ctx) {
    ResetClientSession(ctx);
    StopLocalSession(ctx);
    ctx.statusMessage = i18n::Translate("Connexion interrompue.");
    ctx.matchmakingState.admissionInProgress = false;
    ctx.screen = kMenuScreen;
}

}  // namespace

bool HandleConnectingScreen(ClientContext& ctx) {
    // Kept in a local because the error text is still needed after ResetClientSession. Without a
    // network, a default progress takes its place.
    const MapTransferProgress progress = ctx.network ? ctx.network->LoadingProgress() : MapTransferProgress{};
    if (!progress.error.empty()) {
        ResetClientSession(ctx);
        StopLocalSession(ctx);
        ctx.screen = kMenuScreen;
        // The transfer's own words: they may name a file or a server.
        ctx.statusMessage = progress.error;
        return true;
    }
    // From here on the transfer line no longer overwrites the status message.
    const bool priming = ctx.session.arenaPreparationRunning || ctx.session.primingInputSent;
    if (progress.active && !priming) ShowTransfer(ctx, progress);
    // The tutorial's loading is a black screen inside the course, not a
    // connection the player started: Escape there pauses, once the chapter
    // shows, as it does everywhere else in the course; also on the frame
    // whose preparation ends.
    const bool tutorial = ctx.tutorial.active;
    // Must come before the poll, which can change the screen and end this function early, losing
    // the key press.
    if (tutorial && (IsBackNavigationPressed(ctx) || IsPauseRequested(ctx))) ctx.pausePending = true;
    PollInitialGamePreparation(ctx);
    // The preparation may have moved to another screen; drawing or cancelling now would act on a
    // connection attempt that is over.
    if (ctx.screen != kConnectingScreen) return true;

    const bool back = !tutorial && IsBackNavigationPressed(ctx);
    bool cancel = back;
    if (ctx.menu.currentPage == kMatchmakingPage && ctx.matchmaking != nullptr) {
        ctx.matchmakingState.connecting = true;
        ctx.matchmakingState.status = ctx.statusMessage;
        const MenuActions actions = DrawMenuScreenUi(ctx, IsUiPrimaryPointerDown(ctx), nullptr);
        // This page is already open, so asking for it again is taken as a request to cancel.
        cancel = cancel || actions.requestedPage == kMatchmakingPage;
    } else if (ctx.tutorial.active) {
        if (ctx.render != nullptr) ctx.render->RenderConnecting(ctx.statusMessage);
    } else {
        // The call stands on the left of || so the screen is drawn even when Escape has already
        // set cancel; the other order would skip that frame's drawing.
        cancel = DrawConnectionAttemptUi(ctx) || cancel;
    }
    if (cancel) CancelAttempt(ctx);
    return true;
}

bool DrawConnectionAttemptUi(ClientContext& ctx) {
    MenuViewState view;
    view.sessionSetup.config.serverName = i18n::Translate("My local game");
    ProjectMenuInput(view, ctx, IsUiPrimaryPointerDown(ctx));
    view.statusMessage = ctx.statusMessage;
    view.reduceMenuMotion = ctx.settingsUi.reduceMenuMotion;
    if (ctx.localSessionRunning) {
        view.sessionSetup = ctx.setup;
        // Has to follow the copy of the setup, which would overwrite it. The copy also replaces
        // the default server name set above.
        view.sessionSetup.sessionPresent = true;
    }
    // Without a render port this reports no cancel, which leaves Escape as the way out.
    return ctx.render != nullptr && ctx.render->RenderConnectionAttempt(view);
}

}  // namespace application::client::internal
