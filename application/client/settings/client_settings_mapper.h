#pragma once

// The way between the persisted settings record and the client's live,
// editable copy: loading with repairs, extraction, comparison, the automatic
// save and handing the values to the ports.

#include <string_view>

#include "application/client/session/client_context.h"

namespace application::client::internal {

inline constexpr double kSettingsSaveDebounceSeconds = 0.4;
inline constexpr double kSettingsSaveRetrySeconds = 5.0;

// Every field equal; floats exactly, so a NaN never equals anything.
bool SameSettings(const ClientSettings& a, const ClientSettings& b);
// A default record whose key bindings are the input port's defaults.
ClientSettings Defaults(const ClientContext& ctx);
// What a first start writes: the defaults with the input port's bindings and
// the first window's size. Every setting a damaged file does not give takes
// its value from here.
ClientSettings FreshStartSettings(const ClientContext& ctx);
// Makes a record the running configuration: the live copy, then the ports.
void UseSettings(ClientContext& ctx, const ClientSettings& settings);

// Whether the display offers the frame-rate limit `fpsLimit` among its
// choices; true without a display or without a list to tell.
bool FrameRateLimitOffered(const ClientContext& ctx, int fpsLimit);

// The nearest of 50, 67, 75, 85 and 100; the larger on a tie.
int SnapRenderScalePercent(int percent);
// 1024 << quality for 0 to 2 (below 0 counts as 0), 0 from 3 up.
uint32_t ShadowMapSize(int quality);
// "casual_" or "ranked_" and 1 to 13 of a-z, 0-9 and single inner underscores.
bool IsValidMatchmakingModeId(std::string_view id);

// Selects the interface language; an unknown code selects English. A change
// empties both status lines.
void ApplyClientLanguage(SettingsUiState& settings, std::string_view code);
void SyncSensitivityText(SettingsUiState& settings);
void EnsureGameplayBindingsInitialized(ClientContext& ctx);

// Writes the live settings now; true when the settings port wrote them.
bool SaveClientSettings(ClientContext& ctx);
// Writes once the settings changed and then stayed the same for 0.4 s; a
// failed write waits 5 s. `force` skips both waits.
void KeepSettingsSaved(ClientContext& ctx, bool force);

}  // namespace application::client::internal
