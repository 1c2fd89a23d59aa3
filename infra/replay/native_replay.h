#pragma once

// The client's replays: records the match the local player is in, saves it on
// a background task, keeps each owner's replays to a chosen number, lists the
// newest, and plays one back in place of the menu. One process-wide object,
// reached through Replays(); the client logic drives it through ReplayPort.

#include <array>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/client/session/game_preparation.h"
#include "application/client/session/service_ports.h"
#include "application/client/view/hud_state.h"
#include "application/managed_match_messages.h"
#include "application/map_document.h"
#include "core/game_state.h"
#include "core/vec2.h"
#include "infra/replay/replay_controls.h"
#include "infra/replay/replay_file.h"

namespace infra::replay {

// What playback draws through: the renderer's preparation and world frame,
// the kill sound and the transition screen. The client program hands the
// real one over; without one, playback runs its logic and draws nothing.
class PlaybackScreen {
public:
    virtual ~PlaybackScreen() = default;
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
    virtual void PrepareGame(const core::GameState& state, const application::MapVisual& visual, int localSlot) = 0;
    virtual application::client::GamePreparation PollGamePreparation() = 0;
    virtual void CancelGamePreparation() = 0;
    // One world frame with the scene clock at `sceneSeconds`; the game's own
    // camera and scene clock are as they were afterwards.
    virtual void RenderPlayback(const core::GameState& state, const application::MapVisual& visual, int followedSlot,
                                const application::client::HudState& hud, float dt, double sceneSeconds) = 0;
    // Forgets the per-match effects after a jump in time.
    virtual void ResetWorldMoment() = 0;
    virtual void PlayKillSound() = 0;
    virtual void DrawTransition(const std::string& message) = 0;
};

// The result of a load task.
struct LoadedReplay {
    Demo demo;
    application::MapDocument map;
    bool missing = false;  // the file is gone; demo and map are empty
};

// The replay being played.
struct ReplayPlayback {
    Demo demo;
    core::GameState state;
    application::MapVisual visual;
    application::client::HudState hud;
    uint64_t frameIndex = 0;
    double timeMs = 0.0;
    int32_t followedSlot = 0;
    core::Vec2 pointerPosition;
    PointerClickTracker tracker;
    bool pointerInside = false;
    bool dragging = false;
    bool paused = false;
    bool preparing = true;
    bool preparationStarted = false;
};

class NativeReplay final : public application::client::ReplayPort {
public:
    using Loaded = LoadedReplay;
    using Playback = ReplayPlayback;

    NativeReplay() = default;
    ~NativeReplay() override;
    NativeReplay(const NativeReplay&) = delete;
    NativeReplay& operator=(const NativeReplay&) = delete;

    // ReplayPort.
    void MatchState(const application::MsgManagedMatchState& state, std::string_view ownerId, int localSlot,
                    double now) override;
    void LocalState(const core::GameState& state, std::string_view ownerId, int localSlot, double now) override;
    void Kill(const application::MsgKillEvent& event) override;
    void Poll(double now) override;
    void AbandonMatch() override;
    void Capture(const application::MsgSnapshot& snapshot, const core::GameMap& map,
                 const application::MapVisual& visual, const application::MapEditorData& editorData,
                 const application::client::HudState& hud, double now) override;
    bool PlayFrame(std::string_view ownerId, application::client::ClientInputPort& input, float dt) override;
    void StopPlayback() override;
    void SetRetention(unsigned count, std::string_view ownerId) override;

    void Configure(std::filesystem::path replayFolder);
    void AttachScreen(PlaybackScreen* playbackScreen) { screen = playbackScreen; }
    void Watch(std::string_view ownerId, std::string_view key);
    void Finish();
    void PollSave();
    const std::vector<Summary>& Recent(std::string_view ownerId);
    void Prune(std::string_view ownerId);
    void ResetCapture();
    const std::array<Combat, kSlots>* ResultCombat(std::string_view ownerId, std::string_view matchId) const;
    bool DrawPlayback(application::client::ClientInputPort& input, float dt);
    bool ApplyFrame(uint64_t index, bool rebuild);
    // The playback bar, drawn by the world frame after the HUD (client program only).
    void DrawOverlay(int followedSlot, const application::client::HudState& hud) const;

    // For the profile screens and the tests.
    const std::string& Status() const { return status; }
    unsigned Retention() const { return retention; }
    const std::optional<Playback>& CurrentPlayback() const { return playback; }
    bool Recording() const { return recording.has_value(); }
    bool SaveRunning() const { return saveTask.valid(); }
    bool LoadRunning() const { return loadTask.valid(); }

private:
    void StartRecording(std::string_view ownerId, std::string matchId, std::string modeId, int localSlot,
                        uint32_t round, double now);
    void UpdateManagedKills(const application::MsgManagedMatchState& state);
    void StartPlayback(Loaded loaded);
    void Transition(const std::string& message);

    std::filesystem::path folder;
    unsigned retention = 5;
    std::string pendingPruneOwner;
    std::optional<Demo> recording;
    std::optional<application::MapDocument> recordingMap;
    std::shared_ptr<const application::MsgManagedMatchState> lastManagedState;
    std::vector<application::MsgKillEvent> pendingKills;
    double startTime = 0.0;
    uint32_t firstTick = 0;
    double endTime = 0.0;
    bool ended = false;
    std::array<uint32_t, kSlots> killBaseline{};
    std::string nextRoundMatchId;
    std::string nextRoundOwnerId;
    int32_t nextRound = 0;
    uint64_t memoryEstimate = 0;
    bool captureStopped = false;
    std::optional<Summary> lastSummary;
    std::future<bool> saveTask;
    std::string recentOwnerId;
    std::string watchOwnerId;
    std::string watchKey;
    std::string status;
    std::vector<Summary> recent;
    std::future<std::optional<Loaded>> loadTask;
    std::optional<Playback> playback;
    PlaybackScreen* screen = nullptr;
};

// The process-wide instance, made on first use.
NativeReplay& Replays();

// The replay folder: "replays" in the per-user data folder.
std::filesystem::path DefaultReplayFolder();

}  // namespace infra::replay
