/*
 * Carries settings between the saved ClientSettings record and the live state spread over
 * ctx.settingsUi, ctx.menu, the matchmaking view and a few fields of ctx. UseSettings loads a
 * record through ApplyLoadedSettings, which repairs values, and then feeds the ports from the live
 * copy. ExtractSettings goes the other way and builds a record from what runs now.
 * KeepSettingsSaved compares such records with two snapshots, observedSettings for the latest
 * state seen and storedSettings for the latest state written; SaveClientSettings updates both
 * after a successful write.
 */
#include "application/client/settings/client_settings_mapper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "application/client/i18n/translate.h"
#include "application/client/session/client_flows.h"
#include "application/client/settings/gameplay_bindings.h"
#include "application/clock_port.h"

namespace application::client::internal {
namespace {

constexpr std::array<int, 5> kRenderScalePoints = {50, 67, 75, 85, 100};
constexpr uint32_t kBaseShadowMapSize = 1024;
constexpr int kMaxMappedShadowQuality = 3;
constexpr int kMinReplayKeep = 1;
constexpr int kMaxReplayKeep = 50;
constexpr int kMaxEmote = 12;
constexpr int kMaxColorway = 15;
constexpr int32_t kMaxAura = 16777215;
constexpr uint8_t kFirstMappedRobotAppearance = 2;
constexpr uint8_t kLastRobotAppearance = 10;
constexpr size_t kMinModeIdLength = 8;
constexpr size_t kMaxModeIdLength = 20;

constexpr float kMinSensitivity = 0.5f;
constexpr float kMaxSensitivity = 2000.0f;
constexpr float kMinAimDistance = 200.0f;
constexpr float kMaxAimDistance = 600.0f;
constexpr float kMinTextSharpness = 0.2f;
constexpr float kMaxTextSharpness = 1.0f;

// Hand-edited files reach here too: a value out of range is brought back in,
// one that is not a number takes the default.
float Repaired(float value, float fallback, float low, float high) {
    // This test has to come first: a NaN compares false with both bounds, so std::clamp would let
    // it through. An infinity takes the fallback too, not the nearest bound.
    if (!std::isfinite(value)) return fallback;
    return std::clamp(value, low, high);
}

float RepairedVolume(float value, float fallback) { return Repaired(value, fallback, 0.0f, 1.0f); }

// Replaces an out-of-range choice with a fixed value instead of clamping it, so colorway 16
// becomes 0 and not 15. An aura of -1 is valid and is also what a bad aura falls back to.
CosmeticLoadout SanitizedCosmetics(CosmeticLoadout c) {
    if (c.characterSkin > kMaxColorway) c.characterSkin = 0;
    if (c.launcherSkin > kMaxColorway) c.launcherSkin = 0;
    if (c.grenadeSkin > kMaxColorway) c.grenadeSkin = 0;
    if (c.hookSkin > kMaxColorway) c.hookSkin = 0;
    if (c.aura < -1 || c.aura > kMaxAura) c.aura = -1;
    if (c.robotAppearance < kFirstMappedRobotAppearance || c.robotAppearance > kLastRobotAppearance) c.robotAppearance = 0;
    if (c.launcherAppearance > 1) c.launcherAppearance = 0;
    return c;
}

AudioVolumes VolumesOf(const ClientSettings& s) {
    const AudioVolumes d;
    AudioVolumes v;
    v.master = RepairedVolume(s.master_volume, d.master);
    v.shoot = RepairedVolume(s.shoot_volume, d.shoot);
    v.explosion = RepairedVolume(s.explosion_volume, d.explosion);
    v.jump = RepairedVolume(s.jump_volume, d.jump);
    v.land = RepairedVolume(s.land_volume, d.land);
    v.hook = RepairedVolume(s.hook_volume, d.hook);
    v.kill = RepairedVolume(s.kill_volume, d.kill);
    v.ui = RepairedVolume(s.ui_volume, d.ui);
    v.enemy_shoot = RepairedVolume(s.enemy_shoot_volume, d.enemy_shoot);
    v.enemy_explosion = RepairedVolume(s.enemy_explosion_volume, d.enemy_explosion);
    v.enemy_jump = RepairedVolume(s.enemy_jump_volume, d.enemy_jump);
    v.enemy_land = RepairedVolume(s.enemy_land_volume, d.enemy_land);
    v.enemy_hook = RepairedVolume(s.enemy_hook_volume, d.enemy_hook);
    return v;
}

void WriteVolumes(ClientSettings& s, const AudioVolumes& v) {
    s.master_volume = v.master;
    s.shoot_volume = v.shoot;
    s.explosion_volume = v.explosion;
    s.jump_volume = v.jump;
    s.land_volume = v.land;
    s.hook_volume = v.hook;
    s.kill_volume = v.kill;
    s.ui_volume = v.ui;
    s.enemy_shoot_volume = v.enemy_shoot;
    s.enemy_explosion_volume = v.enemy_explosion;
    s.enemy_jump_volume = v.enemy_jump;
    s.enemy_land_volume = v.enemy_land;
    s.enemy_hook_volume = v.enemy_hook;
}

std::string_view NormalizedLanguage(std::string_view code) {
    for (const std::string_view known : kClientLanguageCodes) {
        if (code == known) return known;
    }
    return kDefaultClientLanguage;
}

bool SettingsViewShown(const ClientContext& ctx) {
    switch (ctx.screen) {
        case 1: return true;
        case 0: return ctx.menu.currentPage == kSettingsPage || ctx.menuSettingsPanel != 0;
        case 3: return ctx.pausePanel != 0;
        default: return false;
    }
}

}  // namespace

// A NaN in a live value would look like a new change at each check in KeepSettingsSaved and
// restart its wait, so loading has to keep such values out.
bool SameSettings(const ClientSettings& a, const ClientSettings& b) { return a == b; }

ClientSettings Defaults(const ClientContext& ctx) {
    ClientSettings settings;
    if (ctx.input != nullptr) settings.key_bindings = ctx.input->DefaultGameplayKeyBindings();
    return settings;
}

ClientSettings FreshStartSettings(const ClientContext& ctx) {
    ClientSettings settings = Defaults(ctx);
    const SettingsUiState fresh;
    settings.window_width = fresh.windowWidth;
    settings.window_height = fresh.windowHeight;
    return settings;
}

// Keeps the closest point so far, with -1 meaning none yet. For 71 the distances are 21, 4, 4, 14
// and 29, so 67 is replaced by 75. Subtracting in 64 bits keeps an extreme int from overflowing.
int SnapRenderScalePercent(int percent) {
    int best = kRenderScalePoints[0];
    int64_t bestDistance = -1;
    for (const int point : kRenderScalePoints) {
        const int64_t distance = std::llabs(static_cast<int64_t>(percent) - point);
        // Ascending points: an equal distance hands the choice to the larger.
        if (bestDistance < 0 || distance <= bestDistance) {
            best = point;
            bestDistance = distance;
        }
    }
    return best;
}

uint32_t ShadowMapSize(int quality) {
    // Returning here also keeps a large quality away from the shift below, and std::max does the
    // same for a negative one; a shift by a negative count or by 32 and more is undefined.
    if (quality >= kMaxMappedShadowQuality) return 0;
    return kBaseShadowMapSize << std::max(quality, 0);
}

bool IsValidMatchmakingModeId(std::string_view id) {
    // The minimum of 8 is the 7-character prefix plus one, so `rest` is not empty when front() and
    // back() read it. "casual_2v2" passes with the rest "2v2"; "ranked__a" fails because its rest
    // starts with an underscore.
    if (id.size() < kMinModeIdLength || id.size() > kMaxModeIdLength) return false;
    if (!id.starts_with("casual_") && !id.starts_with("ranked_")) return false;
    const std::string_view rest = id.substr(7);
    if (rest.front() == '_' || rest.back() == '_' || rest.find("__") != std::string_view::npos) return false;
    return std::all_of(rest.begin(), rest.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

void ApplyClientLanguage(SettingsUiState& settings, std::string_view code) {
    const std::string_view normalized = NormalizedLanguage(code);
    // The notices hold text translated into the former language, so a change drops them.
    if (settings.language != normalized) {
        settings.language = std::string(normalized);
        settings.settingsNotice.clear();
        settings.bindingNotice.clear();
    }
    i18n::SetLanguage(settings.language);
}

void SyncSensitivityText(SettingsUiState& settings) {
    // Room for the largest float's 39 digits: a huge value read from a file
    // is shown whole rather than cut off mid-number.
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(settings.mouseSensitivity));
    settings.mouseSensitivityText = text;
}

// Takes the port's bindings once. Later calls leave the live copy alone, so edits in it survive;
// without an input port the flag stays false and a later call tries again.
void EnsureGameplayBindingsInitialized(ClientContext& ctx) {
    SettingsUiState& ui = ctx.settingsUi;
    if (ui.bindingsKnown || ctx.input == nullptr) return;
    ui.keyBindings = ctx.input->GetGameplayKeyBindings();
    ui.bindingsKnown = true;
}

// Fills the live copy; UseSettings hands the values to the ports afterwards. The language is the
// exception, since ApplyClientLanguage selects it at once.
void ApplyLoadedSettings(ClientContext& ctx, const ClientSettings& s) {
    SettingsUiState& ui = ctx.settingsUi;
    ctx.menu.nickname = s.nickname;
    ctx.menu.serverAddress = s.server_address;
    // A mode id that fails the check leaves the current queue selection as it is.
    if (IsValidMatchmakingModeId(s.last_matchmaking_mode)) ctx.matchmakingState.view.selectedQueue = s.last_matchmaking_mode;
    ctx.menu.favoriteMaps = s.favorite_maps;
    CosmeticLoadout cosmetics;
    cosmetics.characterSkin = s.skin_character;
    cosmetics.launcherSkin = s.skin_launcher;
    cosmetics.grenadeSkin = s.skin_grenade;
    cosmetics.hookSkin = s.skin_hook;
    cosmetics.aura = s.skin_aura;
    cosmetics.robotAppearance = s.skin_robot_appearance;
    cosmetics.launcherAppearance = s.skin_launcher_appearance;
    ctx.menu.cosmetics = SanitizedCosmetics(cosmetics);
    ui.gamepad = SanitizeGamepadSettings(s.gamepad);
    ui.windowWidth = s.window_width;
    ui.windowHeight = s.window_height;
    ui.mouseSensitivity = Repaired(s.mouse_sensitivity, 8.0f, kMinSensitivity, kMaxSensitivity);
    SyncSensitivityText(ui);
    ctx.cameraShake = s.camera_shake_enabled;
    ui.maxAimDistance = Repaired(s.max_aim_distance, kMaxAimDistance, kMinAimDistance, kMaxAimDistance);
    // The text drops the fraction while the value keeps it: 450.7 is shown as 450.
    ui.maxAimDistanceText = std::to_string(static_cast<int>(ui.maxAimDistance));
    ui.lastEmote = s.last_emote >= 1 && s.last_emote <= kMaxEmote ? s.last_emote : 0;
    GameplayKeyBindings bindings = s.key_bindings;
    ReleaseConflictingSpectatorKeys(bindings);
    ui.keyBindings = bindings;
    ui.bindingsKnown = true;
    ui.showDebugUi = s.show_debug_ui;
    ui.particlesEnabled = s.particles_enabled;
    ui.bloomEnabled = s.bloom_enabled;
    ui.crtEnabled = s.crt_enabled;
    ui.lightShadowQuality = std::clamp(s.light_shadow_quality, 0, kMaxMappedShadowQuality);
    ui.renderScalePercent = SnapRenderScalePercent(s.render_scale_percent);
    ui.showFps = s.show_fps;
    ui.replayKeep = std::clamp(s.replay_keep, kMinReplayKeep, kMaxReplayKeep);
    ctx.accountSync = s.account_sync_enabled;
    ctx.preferencesOwner = s.preferences_owner;
    // Only the display knows its frame-rate choices; without one the index
    // stays. A limit it does not offer (a hand edit, another screen's rate)
    // takes the default's place rather than whichever choice comes last.
    if (ctx.display != nullptr) {
        const int limit = FrameRateLimitOffered(ctx, s.fps_limit) ? s.fps_limit : ClientSettings{}.fps_limit;
        ui.frameRateLimitIndex = ctx.display->FpsValueToIndex(limit);
    }
    ui.adaptiveSync = s.adaptive_sync;
    // The range is tested on the plain number, so a value outside 0 to 2 becomes 0 and is not
    // clamped.
    const int api = static_cast<int>(s.graphics_backend);
    ui.graphicsApi = api >= 0 && api <= 2 ? api : 0;
    ui.savedGraphicsApi = ui.graphicsApi;
    ApplyClientLanguage(ui, s.language);
    FollowLanguageInDefaultRoomName(ctx);
    ui.textSharpness = Repaired(s.text_sharpness, 0.6f, kMinTextSharpness, kMaxTextSharpness);
    ui.reduceMenuMotion = s.reduce_menu_motion;
    ui.volumes = VolumesOf(s);
}

bool FrameRateLimitOffered(const ClientContext& ctx, int fpsLimit) {
    if (ctx.display == nullptr) return true;
    // Converts the limit to an index and back: a different value at that index means the display
    // has no such choice. A negative index counts as no list to check against, and is tested first
    // so that it is not converted back.
    const int index = ctx.display->FpsValueToIndex(fpsLimit);
    return index < 0 || ctx.display->FpsIndexToValue(index) == fpsLimit;
}

// Reads live values and changes nothing, so KeepSettingsSaved can call it on each check. Gamepad
// settings and cosmetics are cleaned again here, so an out-of-range live value stays out of the
// record.
ClientSettings ExtractSettings(const ClientContext& ctx) {
    const SettingsUiState& ui = ctx.settingsUi;
    ClientSettings s;
    s.gamepad = SanitizeGamepadSettings(ui.gamepad);
    s.nickname = ctx.menu.nickname;
    s.server_address = ctx.menu.serverAddress;
    s.favorite_maps = ctx.menu.favoriteMaps;
    s.last_matchmaking_mode = ctx.matchmakingState.view.selectedQueue;

    const CosmeticLoadout cosmetics = SanitizedCosmetics(ctx.menu.cosmetics);
    s.skin_character = cosmetics.characterSkin;
    s.skin_launcher = cosmetics.launcherSkin;
    s.skin_grenade = cosmetics.grenadeSkin;
    s.skin_hook = cosmetics.hookSkin;
    s.skin_aura = cosmetics.aura;
    s.skin_robot_appearance = cosmetics.robotAppearance;
    s.skin_launcher_appearance = cosmetics.launcherAppearance;

    // A size on trial is never written: the size to return to stands for it.
    if (ui.previewPreviousWidth > 0) {
        s.window_width = ui.previewPreviousWidth;
        s.window_height = ui.previewPreviousHeight;
    } else if (ctx.display == nullptr || ctx.display->GetWindowMode() != static_cast<int>(WindowMode::Windowed)) {
        // Without a display there is no screen to measure: the remembered windowed size is the one known.
        s.window_width = ui.windowWidth;
        s.window_height = ui.windowHeight;
    } else {
        // Reached only in windowed mode, where the measured size is the window's own. Measuring in
        // another mode would replace the remembered windowed size.
        s.window_width = ctx.display->ScreenWidth();
        s.window_height = ctx.display->ScreenHeight();
    }

    s.mouse_sensitivity = ui.mouseSensitivity;
    s.max_aim_distance = ui.maxAimDistance;
    s.camera_shake_enabled = ctx.cameraShake;
    // Until the form has taken the bindings the input port's are the ones in use.
    s.key_bindings = ui.bindingsKnown || ctx.input == nullptr ? ui.keyBindings : ctx.input->GetGameplayKeyBindings();
    s.last_emote = ui.lastEmote;
    s.show_debug_ui = ui.showDebugUi;
    s.particles_enabled = ui.particlesEnabled;
    s.bloom_enabled = ui.bloomEnabled;
    s.crt_enabled = ui.crtEnabled;
    s.light_shadow_quality = ui.lightShadowQuality;
    s.render_scale_percent = ui.renderScalePercent;
    s.show_fps = ui.showFps;
    s.replay_keep = ui.replayKeep;
    s.account_sync_enabled = ctx.accountSync;
    s.preferences_owner = ctx.preferencesOwner;
    s.adaptive_sync = ui.adaptiveSync;
    // A choice takes effect only through APPLY: a choice left unapplied
    // would otherwise be saved by the next autosave, and every later start
    // would try it, and fall back when this computer cannot start it.
    s.graphics_backend = static_cast<GraphicsApi>(ui.savedGraphicsApi);
    s.language = ui.language;
    s.text_sharpness = ui.textSharpness;
    s.reduce_menu_motion = ui.reduceMenuMotion;
    WriteVolumes(s, ui.volumes);
    // Without a display the mode and the limit stay at the record's defaults. KeepSettingsSaved
    // returns early in that case, so the automatic save does not write them over the stored
    // choice.
    if (ctx.display != nullptr) {
        s.window_mode = static_cast<WindowMode>(ctx.display->GetWindowMode());
        s.fps_limit = ctx.display->FpsIndexToValue(ui.frameRateLimitIndex);
    }
    return s;
}

// The live copy has to be filled first, because the calls below read ctx.settingsUi and not
// `settings`; that is how the ports get the repaired values.
void UseSettings(ClientContext& ctx, const ClientSettings& settings) {
    ApplyLoadedSettings(ctx, settings);
    if (ctx.input != nullptr) {
        ctx.input->SetGameplayKeyBindings(ctx.settingsUi.keyBindings);
        ctx.input->SetGamepadSettings(ctx.settingsUi.gamepad);
    }
    if (ctx.display != nullptr) {
        ApplyClientPresentationSettings(ctx);
        ctx.display->SetTextSharpness(ctx.settingsUi.textSharpness);
    }
    if (ctx.audio != nullptr) ApplyAudioSettings(ctx);
}

void ApplyClientPresentationSettings(ClientContext& ctx) {
    if (ctx.display == nullptr) return;
    const SettingsUiState& ui = ctx.settingsUi;
    RenderQualityOptions options;
    options.particlesEnabled = ui.particlesEnabled;
    options.bloomEnabled = ui.bloomEnabled;
    options.cameraShakeEnabled = ctx.cameraShake;
    options.chromaticAberrationEnabled = true;
    options.motionBlurEnabled = false;
    options.crtEnabled = ui.crtEnabled;
    options.shadowMapSize = ShadowMapSize(ui.lightShadowQuality);
    // Snapped once more, so the display gets one of the five scales whatever the live percent
    // holds: 70 gives 67 and a scale of 0.67.
    options.renderScale = static_cast<float>(SnapRenderScalePercent(ui.renderScalePercent) / 100.0);
    ctx.display->SetRenderQualityOptions(options);
    ctx.display->SetPresentationMode(ctx.display->FpsIndexToValue(ui.frameRateLimitIndex), ui.adaptiveSync);
}

void ApplyAudioSettings(ClientContext& ctx) {
    if (ctx.audio != nullptr) ctx.audio->SetVolumes(ctx.settingsUi.volumes);
}

bool SaveClientSettings(ClientContext& ctx) {
    if (ctx.settings == nullptr) return false;
    // Both snapshots take this same record, so after a write KeepSettingsSaved finds nothing
    // pending. After a failed write they stay as they were and the change is still due.
    const ClientSettings settings = ExtractSettings(ctx);
    const bool written = ctx.settings->Save(settings);
    if (written) {
        ctx.observedSettings = settings;
        ctx.storedSettings = ctx.observedSettings;
        NotePreferencesSaved(ctx);
    }
    return written;
}

// Relies on repeated calls, since each one looks at the clock once. With changes at 10.0 s and
// 10.3 s the write is due from 10.7 s. If it fails then, the next try is due from 15.7 s, unless a
// new change clears that delay and leaves only the 0.4 s.
void KeepSettingsSaved(ClientContext& ctx, bool force) {
    if (ctx.settings == nullptr || ctx.display == nullptr) return;
    ClientSettings current = ExtractSettings(ctx);
    // The first call only adopts what runs as written, repaired values included.
    if (!ctx.storedSettings) {
        // This holds for a forced call too: without a stored snapshot nothing is written.
        ctx.observedSettings = current;
        ctx.storedSettings = std::move(current);
        return;
    }
    const double now = ctx.clock != nullptr ? ctx.clock->NowSeconds() : 0.0;
    // Compared with the latest state seen, not the stored one, so each further edit restarts the
    // wait and a value that keeps changing is not written at every step.
    if (!ctx.observedSettings || !SameSettings(*ctx.observedSettings, current)) {
        ctx.observedSettings = current;
        ctx.settingsChangedAt = now;
        ctx.settingsRetryNotBefore = 0.0;
    }
    // A change undone before the wait ended is back at the stored state and needs no write.
    if (SameSettings(*ctx.storedSettings, current)) return;
    const bool settled =
        now - ctx.settingsChangedAt >= kSettingsSaveDebounceSeconds && now >= ctx.settingsRetryNotBefore;
    // Without a clock no wait can be measured, so a change is written at once.
    if (!force && ctx.clock != nullptr && !settled) return;
    if (!SaveClientSettings(ctx)) {
        ctx.settingsRetryNotBefore = now + kSettingsSaveRetrySeconds;
        ctx.settingsUi.settingsNotice = i18n::Translate("Impossible d’enregistrer les réglages.");
        return;
    }
    // Success is announced only while a settings view is open; the failure notice above is set on
    // whatever screen is showing.
    if (SettingsViewShown(ctx)) ctx.settingsUi.settingsNotice = i18n::Translate("Réglages enregistrés.");
}

}  // namespace application::client::internal
