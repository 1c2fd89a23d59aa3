// Local games: the setup checks, the local server's start and watch, the
// connection to it on loopback, the host's session commands and the joins
// of a typed server address.

#include "application/client/tutorial/local_sessions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "application/client/session/client_connection.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/client_session.h"
#include "application/client/session/map_catalog.h"
#include "application/client/session/network_stats.h"
#include "application/clock_port.h"
#include "application/i18n.h"
#include "application/map_document.h"
#include "application/map_repository_port.h"

namespace application::client::internal {
namespace {


// The port states told apart here. In any other state PollLocalSession goes on waiting, unless the
// status carries a text.
constexpr int kPortReady = 2;
constexpr int kPortStopping = 3;
constexpr int kPortFailed = 4;

constexpr double kConfirmationSeconds = 5.0;
// A map transfer younger than this keeps the connection deadline moving.
constexpr double kTransferGraceMs = 300000.0;
// Both limits count bytes, not letters: an accented letter takes two in UTF-8.
constexpr size_t kMaxServerNameBytes = kSessionServerNameBytes - 1;
constexpr size_t kMaxMapPathBytes = kSessionMapPathBytes - 1;
constexpr uint16_t kDefaultServerPort = 1234;
constexpr const char* kLoopbackAddress = "127.0.0.1";
constexpr const char* kMapsFolder = "maps";

// Player counts and limits as each mode plays them: the duel is two players
// with its limits, zCatch at least three without limits, training no limits.
void NormaliseLocalConfig(LocalSessionConfig& config) {
    // The clamp comes first so that the mode rules have the last word: mode 3 with 1 player ends
    // at 3. Mode 2 returns early and so keeps its score and time limits.
    config.maxPlayers = std::clamp(config.maxPlayers, 1, static_cast<int>(kMaxSessionPlayers));
    if (config.mode == 2) {
        config.maxPlayers = 2;
        return;
    }
    if (config.mode == 3) config.maxPlayers = std::max(config.maxPlayers, 3);
    config.scoreLimit = 0;
    config.timeLimitMinutes = 0;
}

void ClearLocalSession(ClientContext& ctx) {
    StopTutorial(ctx);
    // The two flags must be read before they are cleared below, or the server would be left
    // running. They are set only for a server this client asked for, so leaving a remote game
    // stops nothing.
    if (ctx.localSession != nullptr && (ctx.localSessionStarting || ctx.localSessionRunning)) {
        ctx.localSession->Stop();
    }
    ctx.localSessionRunning = false;
    ctx.connectedToOwnSession = false;
    ctx.localSessionStarting = false;
    ctx.setup.sessionStarting = false;
    ctx.localStartDeferred = false;
    ctx.mapChangePending = false;
    ctx.setup.isHost = false;
    ctx.setup.awaitingConfirmation = false;
    ctx.setup.hostPanelOpen = false;
    ctx.setup.simulationPaused = false;
    ctx.setup.sessionPresent = false;
    ctx.sessionToken.clear();
    // Zero stands for "none" here and in synchronisationDeadline; PollLocalSession skips both
    // checks on it.
    ctx.pendingCommand = 0;
    ctx.sessionGeneration = 0;
    ctx.synchronisationDeadline = 0.0;
}


// Connects to the local server on loopback, keeping the address the player typed.
void ConnectToLocalServer(ClientContext& ctx, const LocalSessionStatus& status) {
    // The session counts as running before the connection is tried, so that FailLocalSession still
    // finds a flag set and has the server stopped when the connection cannot start.
    ctx.localSessionStarting = false;
    ctx.setup.sessionStarting = false;
    ctx.localSessionRunning = true;
    ctx.connectedToOwnSession = true;
    ctx.setup.sessionPresent = true;
    ctx.sessionToken = status.sessionId;
    // StartClientConnection is given only a port, so the address is lent to it through the menu
    // field and put back on success and failure alike. This must be a copy, as the field is
    // overwritten on the next line.
    const std::string typed = ctx.menu.serverAddress;
    ctx.menu.serverAddress = kLoopbackAddress;
    const bool started = StartClientConnection(ctx, status.port);
    ctx.menu.serverAddress = typed;
    ctx.synchronisationDeadline = ClockNow(ctx) + kConnectionSeconds;
    if (!started) FailLocalSession(ctx, ctx.statusMessage);
}

// A failed or ended server, or a text of the port, ends the session.
bool FailOnServerTrouble(ClientContext& ctx, const LocalSessionStatus& status) {
    if (status.state == kPortFailed) {
        // The port's messages are French source texts, like the catalog's keys.
        FailLocalSession(ctx, i18n::Translate(status.message.empty() ? "Le serveur local s'est arrete."
                                                                     : status.message.c_str()));
        return true;
    }
    // A text ends the session in any state. While starting, PollLocalSession looks at the ready
    // state first, so a text that comes with it is read on a later poll. True means the session is
    // already torn down and the caller must stop.
    if (!status.message.empty()) {
        FailLocalSession(ctx, i18n::Translate(status.message.c_str()));
        return true;
    }
    return false;
}

// The server takes only maps named inside its maps folder: the configured
// path in that form, or nothing for a path that would leave it (elsewhere on
// the disk, or up through "..").
std::optional<std::string> SessionMapPath(const std::string& configured) {
    namespace fs = std::filesystem;
    // Resolves ".." in the text before any check: "maps/a/../b" becomes "maps/b", and "maps/../b"
    // becomes "b", which the folder test refuses.
    fs::path path = fs::path(configured).lexically_normal();
    if (path.has_root_directory() || path.has_root_name()) {
        std::error_code ec;
        // Relative to the working directory: started in /game, "/game/maps/duel/a" is turned into
        // "maps/duel/a".
        const fs::path root = fs::absolute(kMapsFolder, ec).lexically_normal();
        if (ec) return std::nullopt;
        const fs::path relative = path.lexically_relative(root);
        // Empty means there is no relative form, such as another drive; a leading ".." means the
        // path lies outside the folder.
        if (relative.empty() || *relative.begin() == "..") return std::nullopt;
        path = fs::path(kMapsFolder) / relative;
    }
    auto part = path.begin();
    if (part == path.end() || *part != kMapsFolder) return std::nullopt;
    bool named = false;
    for (++part; part != path.end(); ++part) {
        if (*part == "..") return std::nullopt;
        // A trailing slash gives an empty part and the folder itself gives ".", so neither counts
        // as a map name and "maps/" alone is refused.
        if (!part->empty() && *part != ".") named = true;
    }
    if (!named) return std::nullopt;
    // Forward slashes on every platform, whatever the local separator.
    return path.generic_string();
}

// Reads "host:port" with the port after the last colon; without one the port is 1234.
bool ParseServerAddress(ClientContext& ctx, std::string& host, uint16_t& port) {
    const std::string& text = ctx.menu.serverAddress;
    const size_t colon = text.rfind(':');
    host = text;
    port = kDefaultServerPort;
    if (colon != std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        // strtol reports overflow through errno and never clears it, so an old error would
        // otherwise refuse a good port.
        errno = 0;
        char* end = nullptr;
        const long value = digits.empty() ? 0 : std::strtol(digits.c_str(), &end, 10);
        // The end pointer must reach the end of the text, so "80ab" is refused, as are "host:"
        // with no digits and 70000. On false, host and port hold no usable result.
        if (digits.empty() || errno != 0 || end == nullptr || *end != '\0' || value < 1 || value > 65535) {
            ctx.statusMessage = i18n::Translate("Port invalide : utilise une valeur entre 1 et 65535.");
            return false;
        }
        host = text.substr(0, colon);
        port = static_cast<uint16_t>(value);
    }
    // Catches an empty field as well as ":1234", where nothing stands before the colon.
    if (host.empty()) {
        ctx.statusMessage = i18n::Translate("Indique l'adresse du serveur.");
        return false;
    }
    return true;
}

}  // namespace

void FailLocalSession(ClientContext& ctx, const std::string& message) {
    // The page, the tutorial flag and the starting and running flags are read before
    // ClearLocalSession resets the session. The chosen page is set again after ResetClientSession
    // so that the player lands on it.
    MenuPage page = ctx.menu.currentPage;
    const bool tutorial = ctx.tutorial.active;
    if (page != kPlayHubPage) {
        if (tutorial) {
            page = kTutorialPage;
        // A failed training game returns to its own setup page, not to the custom match's.
        } else if ((ctx.localSessionStarting || ctx.localSessionRunning) && page != kTrainingSetupPage) {
            page = kLocalSetupPage;
        }
    }
    ClearLocalSession(ctx);
    ResetClientSession(ctx);
    ctx.menu.currentPage = page;
    ctx.screen = kMenuScreen;
    // The text goes to the tutorial or to the setup view, depending on what was active before the
    // clearing, and to the general status in both cases.
    if (tutorial) {
        ctx.tutorial.message = message;
    } else {
        ctx.setup.statusText = message;
    }
    ctx.statusMessage = message;
}

// True means only that the start is under way; PollLocalSession later connects or reports the
// failure. A second call while a session is starting or running changes nothing.
bool StartLocalSession(ClientContext& ctx) {
    if (!RequireLocalAccount(ctx) || ctx.localSessionStarting || ctx.localSessionRunning) return false;
    SessionSetupView& setup = ctx.setup;
    if (ctx.localSession == nullptr) {
        setup.statusText = i18n::Translate("Le lancement local n'est pas disponible.");
        return false;
    }
    LocalSessionConfig& config = setup.config;
    // Loaded only to prove that the map can be read; the document is thrown away.
    MapDocument scratch;
    if (setup.selectedMap == nullptr || ctx.mapRepository == nullptr ||
        !ctx.mapRepository->Load(scratch, std::filesystem::path(config.mapPath))) {
        setup.statusText = i18n::Translate("Choisis une carte valide avant de lancer la partie.");
        return false;
    }
    const std::string resolved =
        ctx.mapRepository->ResolveLoadPath(std::filesystem::path(config.mapPath)).generic_string();
    if (config.serverName.empty()) config.serverName = i18n::Translate("Ma partie locale");
    if (config.serverName.size() > kMaxServerNameBytes || resolved.size() > kMaxMapPathBytes) {
        setup.statusText = i18n::Translate("Le nom ou le chemin de la map est trop long.");
        return false;
    }
    // config refers to the setup view, so the corrected player count and limits show up there too.
    // The resolved map path goes only into the copy handed to the server.
    NormaliseLocalConfig(config);
    LocalSessionConfig started = config;
    started.mapPath = resolved;
    ResetClientSession(ctx);

    const LocalSessionStatus status = ctx.localSession->Poll();
    // A previous server is still shutting down, so the start is put off. PollLocalSession makes it
    // later from activeLocalSession, which is why that copy is stored below in both cases.
    if (status.state == kPortStopping) {
        ctx.localStartDeferred = true;
    } else {
        std::string error;
        // None of the starting flags is set yet, so a refusal has nothing to undo.
        if (!ctx.localSession->Start(started, error)) {
            // The port's texts are French source texts: shown in the player's language.
            setup.statusText = i18n::Translate(error.c_str());
            return false;
        }
        ctx.localStartDeferred = false;
    }
    // Besides marking the wait, this keeps PollLocalSession from re-reading the map folders.
    setup.awaitingConfirmation = true;
    setup.sessionStarting = true;
    ctx.localSessionStarting = true;
    ctx.activeLocalSession = started;
    // The preset keeps the map as the player chose it.
    if (config.tutorialChapter < 0) ctx.localSession->SavePreset(config);
    ctx.statusMessage = i18n::Translate("Démarrage de la partie locale…");
    ctx.screen = kConnectingScreen;
    return true;
}

// Expected to be called repeatedly: each call takes the session at most from one stage to the
// next, then checks the two deadlines.
void PollLocalSession(ClientContext& ctx) {
    // The maps folders are re-read while a screen lists the local maps.
    const MenuPage page = ctx.menu.currentPage;
    const bool listed = (ctx.screen == kMenuScreen &&
                         (page == kLocalSetupPage || page == kMapsPage || page == kTrainingSetupPage)) ||
                        (ctx.screen == kPausedScreen && ctx.setup.hostPanelOpen);
    if (listed && !ctx.setup.awaitingConfirmation && ctx.mapRepository != nullptr && ctx.clock != nullptr &&
        ctx.clock->NowSeconds() >= ctx.localMapRefreshTime) {
        ReadLocalMaps(ctx, true);
    }
    if (ctx.localSession == nullptr) return;

    LocalSessionStatus status = ctx.localSession->Poll();
    if (ctx.localStartDeferred) {
        // Returns before the deadlines too, so the time the old server needs to stop is not
        // counted against the new one.
        if (status.state == kPortStopping) return;
        ctx.localStartDeferred = false;
        std::string error;
        if (!ctx.localSession->Start(ctx.activeLocalSession, error)) {
            FailLocalSession(ctx, i18n::Translate(error.c_str()));
            return;
        }
        // The earlier status was taken before Start and may still describe the old server.
        status = ctx.localSession->Poll();
    }
    if (ctx.localSessionStarting) {
        // Ready is checked before trouble; in any state that is neither, nothing happens and the
        // next poll looks again.
        if (status.state == kPortReady) {
            ConnectToLocalServer(ctx, status);
        } else if (FailOnServerTrouble(ctx, status)) {
            return;
        }
    } else if (ctx.localSessionRunning) {
        if (FailOnServerTrouble(ctx, status)) return;
    }

    const double now = ClockNow(ctx);
    // Gives up waiting, which lets SendSessionCommand accept another confirmed command. The server
    // may still have carried out the change.
    if (ctx.pendingCommand != 0 && now > ctx.confirmationDeadline) {
        ctx.pendingCommand = 0;
        ctx.setup.awaitingConfirmation = false;
        ctx.setup.statusText = i18n::Translate("Le serveur n'a pas confirme la modification.");
    }
    // Each poll during a transfer pushes the deadline on by kConnectionSeconds. After 300000 ms,
    // five minutes, it is no longer moved, so a stuck transfer runs into it.
    if (ctx.network && ctx.synchronisationDeadline > 0.0) {
        const MapTransferProgress progress = ctx.network->LoadingProgress();
        if (progress.active && progress.transfer_ms < kTransferGraceMs) {
            ctx.synchronisationDeadline = now + kConnectionSeconds;
        }
    }
    // Judged on the last poll's time, whose frame went on to poll the network:
    // a deadline that passed during one long frame of this client's own waits
    // for what the server sent meanwhile.
    const double lookedAt = ctx.localSessionPollTime;
    ctx.localSessionPollTime = now;
    // With a deadline at 20 and polls at 10 and 25, the second poll still judges by 10 and lets
    // the session live; the third judges by 25 and fails it unless the deadline has moved. Joins
    // of a typed address set the same deadline and can end here as well.
    if (ctx.screen == kConnectingScreen && !ctx.session.arenaPreparationRunning && !ctx.localSessionStarting &&
        ctx.synchronisationDeadline > 0.0 && lookedAt > ctx.synchronisationDeadline) {
        FailLocalSession(ctx, i18n::Translate("Connexion impossible ou synchronisation incomplete."));
    }
}

// Sets no screen, page or message itself, unlike FailLocalSession; that is left to the caller.
void StopLocalSession(ClientContext& ctx) { ClearLocalSession(ctx); }

bool JoinRemoteSession(ClientContext& ctx) {
    std::string host;
    uint16_t port = 0;
    // Parsed before anything is cleared, so a mistyped address does not end a running local game.
    if (!ParseServerAddress(ctx, host, port)) return false;
    ClearLocalSession(ctx);
    // With an account, the host and port are passed on directly and the address field is not
    // touched.
    if (ctx.account != nullptr) return BeginAccountJoin(ctx, host, port);
    const std::string typed = ctx.menu.serverAddress;
    // The field lends the bare host, without the port, for the length of the call, as in
    // ConnectToLocalServer.
    ctx.menu.serverAddress = host;
    const bool started = StartClientConnection(ctx, port);
    ctx.menu.serverAddress = typed;
    // Set after ClearLocalSession, which zeroes the deadline.
    if (started && ctx.clock != nullptr) ctx.synchronisationDeadline = ClockNow(ctx) + kConnectionSeconds;
    return started;
}

// Works only on this client's own server and once joined; otherwise it returns without a text.
// Only one confirmed command can be pending, while unconfirmed ones pass at any time.
void SendSessionCommand(ClientContext& ctx, SessionCommand command, bool confirm) {
    if (!ctx.localSessionRunning || !ctx.session.joined || !ctx.network) return;
    if (confirm && ctx.pendingCommand != 0) return;
    const LocalSessionConfig& config = ctx.setup.config;
    // Every command carries the name and settings, so the lengths are checked whichever command it
    // is.
    if (config.mapPath.size() > kMaxMapPathBytes || config.serverName.size() > kMaxServerNameBytes) {
        ctx.setup.statusText = i18n::Translate("Nom ou chemin trop long.");
        return;
    }
    // Only the settings read the map; the other commands go without one outside the maps folder.
    const std::optional<std::string> map = SessionMapPath(config.mapPath);
    if (!map && command == SessionCommand::Apply) {
        ctx.setup.statusText = i18n::Translate("Choisis une carte valide avant de lancer la partie.");
        return;
    }
    MsgSessionCommand message;
    SetSessionText(message.token, ctx.sessionToken);
    SetSessionText(message.serverName, config.serverName);
    // Empty when the map lies outside the maps folder, which only a command other than Apply can
    // reach.
    SetSessionText(message.mapPath, map.value_or(std::string()));
    message.command = command;
    message.mode = static_cast<uint8_t>(config.mode);
    message.maxPlayers = static_cast<uint8_t>(config.maxPlayers);
    // Other modes leave the message's limits at their initial values, in line with
    // NormaliseLocalConfig, which drops limits outside mode 2.
    if (config.mode == 2) {
        message.scoreLimit = static_cast<uint16_t>(config.scoreLimit);
        message.timeLimitMinutes = static_cast<uint16_t>(config.timeLimitMinutes);
    }
    // Request 0 asks for no confirmation. The counter moves on before the send, so the number of a
    // failed send is not used for the next one.
    message.requestId = confirm ? ctx.commandCounter++ : 0;
    if (ctx.network->SendToServer(NetworkMessage(message), true) == 0) {
        ctx.setup.statusText = i18n::Translate("Impossible d'envoyer la modification.");
        return;
    }
    ctx.network->Flush();
    if (!confirm) return;
    // Recorded only after a successful send, so a failed one neither blocks the next command nor
    // starts the five-second wait.
    ctx.pendingCommand = message.requestId;
    ctx.setup.awaitingConfirmation = true;
    ctx.confirmationDeadline = ClockNow(ctx) + kConfirmationSeconds;
    ctx.setup.statusText = i18n::Translate("En attente de confirmation du serveur...");
}

}  // namespace application::client::internal
