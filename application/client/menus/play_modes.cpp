/*
 * Translates between the menu's play modes and the mode, limits and player count of a local
 * configuration. ConfigurePlayMode starts from the mode the configuration already has: choosing
 * the same one keeps its limits and only corrects the player count, while a real change clears the
 * limits before the new values are set.
 */
#include "application/client/menus/play_modes.h"

namespace application::client {
namespace {

constexpr int kTrainingConfig = 1;
constexpr int kDuelConfig = 2;
constexpr int kCaptureConfig = 3;
constexpr int kDuelScoreLimit = 20;
constexpr int kDuelTimeLimitMinutes = 10;
constexpr int kCaptureDefaultPlayers = 8;
constexpr int kMaxLocalPlayers = 16;

void ClearLimits(LocalSessionConfig& config) {
    config.scoreLimit = 0;
    config.timeLimitMinutes = 0;
}

void SetDuel(LocalSessionConfig& config) {
    config.mode = kDuelConfig;
    config.scoreLimit = kDuelScoreLimit;
    config.timeLimitMinutes = kDuelTimeLimitMinutes;
    config.maxPlayers = 2;
}

// Leaves the limits alone; callers clear them first, or the old mode's limits would carry over.
void SetTrainingOrCapture(LocalSessionConfig& config, PlayMode mode) {
    if (mode == kCapturePlay) {
        config.mode = kCaptureConfig;
        config.maxPlayers = kCaptureDefaultPlayers;
    } else {
        config.mode = kTrainingConfig;
        config.maxPlayers = 1;
    }
}

}  // namespace

PlayMode PlayModeFor(const LocalSessionConfig& config) {
    if (config.mode == kDuelConfig) return kDuelPlay;
    if (config.mode == kCaptureConfig) return kCapturePlay;
    // Any other mode value counts as training.
    return kTrainingPlay;
}

void ConfigurePlayMode(LocalSessionConfig& config, PlayMode mode) {
    if (mode == kTutorialPlay) return;
    if (config.mode == kDuelConfig) {
        if (mode == kDuelPlay) {
            // The score and time limits stay as the player set them, rather than going back to 20
            // and 10.
            config.maxPlayers = 2;
            return;
        }
        ClearLimits(config);
        SetTrainingOrCapture(config, mode);
        return;
    }
    if (config.mode == kCaptureConfig) {
        if (mode == kCapturePlay) {
            // Counts from 3 to 16 are kept: 12 stays 12, while 2 or 17 becomes 8.
            if (config.maxPlayers < 3 || config.maxPlayers > kMaxLocalPlayers) config.maxPlayers = kCaptureDefaultPlayers;
            return;
        }
        ClearLimits(config);
        if (mode == kDuelPlay) {
            SetDuel(config);
        } else {
            config.mode = kTrainingConfig;
            config.maxPlayers = 1;
        }
        return;
    }
    if (mode == kTrainingPlay) {
        if (config.maxPlayers < 1 || config.maxPlayers > kMaxLocalPlayers) config.maxPlayers = 1;
        return;
    }
    ClearLimits(config);
    if (mode == kDuelPlay) {
        SetDuel(config);
    } else {
        SetTrainingOrCapture(config, mode);
    }
}

bool PlayModeAllowsPlayers(PlayMode mode, int count) {
    if (count < 1 || count > kMaxLocalPlayers) return false;
    if (mode == kTutorialPlay) return count == 1;
    if (mode == kDuelPlay) return count == 2;
    if (mode == kCapturePlay) return count > 2;
    // Training takes the full range, 1 to 16.
    return true;
}

}  // namespace application::client
