// What the player sees and may do while the tutorial runs: the view with the
// player's own bindings in the instructions, the start delay, the finish
// countdown, the ready answer, and the input filter while the tutorial leads
// the robot.

#include <algorithm>
#include <cmath>

#include "application/client/menus/menu_screens.h"
#include "application/client/session/client_session.h"
#include "application/client/session/network_stats.h"
#include "application/client/settings/gamepad_input.h"
#include "application/client/tutorial/local_sessions.h"
#include "application/client/view/ui_queries.h"
#include "application/clock_port.h"
#include "application/i18n.h"
#include "application/tutorial/runner.h"

namespace application::client::internal {
namespace {

constexpr float kStartDelaySeconds = 0.35f;
constexpr float kStartStepLimit = 0.05f;
constexpr float kFrameStepLimit = 0.25f;
constexpr float kFinishSeconds = 3.5f;
constexpr double kPresentationTickSeconds = 0.02;
constexpr int kSpaceKey = 32;
constexpr const char* kUnboundText = "[commande non assignee : Parametres]";

float Smoothstep(float x) {
    const float t = std::clamp(x, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

int Binding(const ClientContext& ctx, GameplayBinding binding) {
    return ctx.settingsUi.keyBindings.codes[static_cast<size_t>(binding)];
}

bool GamepadInUse(const ClientContext& ctx) {
    return ctx.settingsUi.gamepad.enabled && ctx.input != nullptr && ctx.input->GetGamepadFrame().connected;
}

std::string KeyLabel(const ClientContext& ctx, int code) {
    if (code == 0 || ctx.input == nullptr) return i18n::Translate(kUnboundText);
    return "[" + ctx.input->DescribeInputBinding(code) + "]";
}

std::string ActionLabel(const ClientContext& ctx, int code, PadAction action) {
    if (!GamepadInUse(ctx)) return KeyLabel(ctx, code);
    const auto& buttons = ctx.settingsUi.gamepad.bindings;
    const int32_t button = buttons[static_cast<size_t>(action)];
    std::string label = button != 0 ? PadButtonLabel(static_cast<PadButton>(button)) : "";
    if (action == PadAction::Jump) {
        const int32_t alternative = buttons[static_cast<size_t>(PadAction::AlternativeJump)];
        if (alternative != 0 && alternative != button) {
            if (!label.empty()) label += " / ";
            label += PadButtonLabel(static_cast<PadButton>(alternative));
        }
    }
    return label.empty() ? std::string(i18n::Translate(kUnboundText)) : "[" + label + "]";
}

void ReplaceAll(std::string& text, const std::string& placeholder, const std::string& label) {
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
        text.replace(at, placeholder.size(), label);
        at += label.size();
    }
}

// The label of each placeholder an instruction may hold, resolved once per
// view for all of its texts.
struct BindingLabels {
    std::pair<const char*, std::string> replacements[6];
};

BindingLabels ResolveBindingLabels(const ClientContext& ctx) {
    const bool pad = GamepadInUse(ctx);
    const std::string stick = i18n::Translate("[Stick gauche]");
    return BindingLabels{{
        {"{left}", pad ? stick : KeyLabel(ctx, Binding(ctx, GameplayBinding::MoveLeft))},
        {"{right}", pad ? stick : KeyLabel(ctx, Binding(ctx, GameplayBinding::MoveRight))},
        {"{jump}", ActionLabel(ctx, Binding(ctx, GameplayBinding::Jump), PadAction::Jump)},
        {"{hook}", ActionLabel(ctx, Binding(ctx, GameplayBinding::Hook), PadAction::Hook)},
        {"{fire}", ActionLabel(ctx, Binding(ctx, GameplayBinding::Fire), PadAction::Fire)},
        {"{pause}", ActionLabel(ctx, Binding(ctx, GameplayBinding::Pause), PadAction::Pause)},
    }};
}

std::string ResolveBindings(const BindingLabels& labels, std::string text) {
    for (const auto& [placeholder, label] : labels.replacements) ReplaceAll(text, placeholder, label);
    return text;
}

// The black screen's opacity and whether the tutorial leads the robot.
void SetTransition(const ClientContext& ctx, double now, TutorialView& view) {
    const TutorialClientState& t = ctx.tutorial;
    if (t.startPending) {
        view.transition = Smoothstep(t.startTimer / kStartDelaySeconds);
        view.inputLocked = true;
        return;
    }
    if (!t.active) return;
    if (!t.stateReceived) {
        view.transition = 1.0f;
        view.inputLocked = true;
        return;
    }
    // Between states the fade runs on by the time since the last one.
    double fraction = 0.0;
    if (ctx.screen == kInGameScreen && ctx.clock != nullptr) {
        const double elapsed = now - t.lastStateTime;
        if (std::isfinite(elapsed) && elapsed >= 0.0) fraction = elapsed > 2.0 * kPresentationTickSeconds ? 2.0 : elapsed / kPresentationTickSeconds;
    }
    const float ticks = static_cast<float>(t.state.transitionTicks + fraction);
    switch (t.state.phase) {
        case tutorial::kPhaseCompleted:
            view.transition = Smoothstep((ticks - 12.0f) / 36.0f);
            break;
        case tutorial::kPhaseFinished:
        case tutorial::kPhaseWaiting:
            view.transition = 1.0f;
            break;
        case tutorial::kPhaseEntering:
            view.transition = 1.0f - Smoothstep(ticks / 33.0f);
            break;
        default:
            view.transition = 0.0f;
            break;
    }
    view.inputLocked = t.state.phase != tutorial::kPhasePlaying;
}

void LeaveFinishedCourse(ClientContext& ctx) {
    StopLocalSession(ctx);
    ResetClientSession(ctx);
    ctx.screen = kMenuScreen;
    ctx.menu.currentPage = 0;
    ctx.statusMessage.clear();
}

}  // namespace

TutorialView BuildTutorialView(const ClientContext& ctx) {
    const TutorialClientState& t = ctx.tutorial;
    TutorialView view;
    view.loaded = t.loaded;
    view.active = t.active && t.stateReceived;
    const double now = ctx.clock != nullptr ? ctx.clock->NowSeconds() : 0.0;
    view.busy = t.startPending || (t.pendingCommand != 0 && now < t.commandResendTime);
    view.progress = t.progress;
    view.state = t.state;
    view.message = i18n::Translate(t.message.c_str());
    view.attemptHeight = t.state.bestHeight;
    view.finishCountdown = std::max(kFinishSeconds - t.finishTimer, 0.0f);
    const size_t current = std::min<size_t>(t.state.chapter, tutorial::kChapterCount - 1);
    view.state.bestHeight = std::max(view.state.bestHeight, t.progress.bestHeights[current]);
    SetTransition(ctx, now, view);
    if (!t.loaded) return view;

    const tutorial::Chapter& chapter = t.definition.chapters[current];
    for (size_t i = 0; i < tutorial::kChapterCount; ++i) {
        view.chapterTitles[i] = i18n::Translate(t.definition.chapters[i].title.c_str());
    }
    view.title = view.chapterTitles[current];
    const BindingLabels labels = ResolveBindingLabels(ctx);
    view.instruction = ResolveBindings(labels, i18n::Translate(chapter.text.c_str()));
    if (t.state.fallHint) view.hint = ResolveBindings(labels, i18n::Translate(chapter.secondaryText.c_str()));
    view.pauseLabel = ResolveBindings(labels, "{pause}");
    view.jumpLabel = ResolveBindings(labels, "{jump}");
    const bool pad = GamepadInUse(ctx);
    view.moveLabel = pad ? std::string(i18n::Translate("Stick gauche")) : ResolveBindings(labels, "{left} / {right}");
    view.leftLabel = ResolveBindings(labels, "{left}");
    view.rightLabel = ResolveBindings(labels, "{right}");
    view.hookLabel = ResolveBindings(labels, "{hook}");
    view.fireLabel = ResolveBindings(labels, "{fire}");
    view.gamepad = pad;
    if (!pad) {
        view.jumpIsSpace = Binding(ctx, GameplayBinding::Jump) == kSpaceKey;
        const int hook = Binding(ctx, GameplayBinding::Hook);
        const int fire = Binding(ctx, GameplayBinding::Fire);
        if (hook >= kMouseBindingBase) view.hookMouseButton = hook - kMouseBindingBase;
        if (fire >= kMouseBindingBase) view.fireMouseButton = fire - kMouseBindingBase;
    }
    view.exitZone = chapter.zoneA;
    view.hookZone = chapter.zoneB;
    view.target = chapter.target;
    view.objectives = chapter.objectives;
    view.cardAnchor = chapter.auxPoint;
    view.equipment = chapter.equipmentPosition;
    view.bounds = chapter.region;
    view.kind = chapter.kind;
    view.abyssTop = chapter.rangeLow;
    view.abyssBottom = chapter.rangeHigh;
    view.requiredHeight = chapter.duration;
    // Heights count from where the robot is placed, not from the mark it walks in to.
    view.entranceY = chapter.checkpoint.y;
    // The camera keeps to the chapter's playfield and makes room for the card
    // over the robot standing where the chapter's heights are counted from,
    // also while the black screen waits, so that nothing moves when it lifts.
    // The card shows in play and while the robot walks in.
    view.courseMinX = chapter.region.minX;
    view.courseMaxX = chapter.region.maxX;
    view.referenceY = chapter.checkpoint.y;
    view.cardShown = t.state.phase == tutorial::kPhasePlaying || t.state.phase == tutorial::kPhaseEntering;
    view.cardComing = t.state.phase == tutorial::kPhaseWaiting;
    view.exactFollow = !view.cardShown;
    view.missingEquipment = static_cast<uint8_t>(chapter.equipmentPickup & ~t.state.equipment);
    if (chapter.gateFlags != 0) {
        for (const core::MapShape& shape : ctx.session.authoritative.map.shapes) {
            if (shape.flags == chapter.gateFlags) view.gateBounds = shape.bounds;
        }
    }
    view.equipmentJetpack = (chapter.equipmentPickup & tutorial::kEquipmentAirJump) != 0;
    view.hasJetpack = (t.state.equipment & tutorial::kEquipmentAirJump) != 0;
    view.hasHook = (t.state.equipment & tutorial::kEquipmentHook) != 0;
    view.hasLauncher = (t.state.equipment & tutorial::kEquipmentWeapon) != 0;
    if (t.state.phase == tutorial::kPhaseCompleted) {
        view.instruction = i18n::Translate("Parcours reussi !");
    } else if (t.state.phase == tutorial::kPhaseFinished) {
        view.title = i18n::Translate("Tutoriel termine");
        view.instruction = i18n::Translate("Retour au menu principal.");
        view.hint.clear();
    }
    return view;
}

void RefreshTutorialHud(ClientContext& ctx) {
    if (ctx.tutorial.active) ctx.hud.tutorial = BuildTutorialView(ctx);
}

void UpdateTutorialPresentation(ClientContext& ctx, float frameSeconds) {
    TutorialClientState& t = ctx.tutorial;
    const float step = std::isfinite(frameSeconds) && frameSeconds > 0.0f ? std::min(frameSeconds, kFrameStepLimit)
                                                                           : 0.0f;
    UpdateTutorialProgress(ctx, step);

    const bool finished = t.active && t.stateReceived && ctx.localSessionRunning && ctx.session.joined &&
                          t.state.phase == tutorial::kPhaseFinished &&
                          (ctx.screen == kPausedScreen || ctx.screen == kInGameScreen);
    if (finished) {
        const double now = ctx.clock != nullptr ? ctx.clock->NowSeconds() : 0.0;
        if (ctx.clock != nullptr && std::isfinite(now)) {
            if (!t.finishStarted) {
                t.finishStarted = true;
                t.finishStartTime = now;
            }
            const float elapsed = static_cast<float>(std::clamp(now - t.finishStartTime, 0.0, double{kFinishSeconds}));
            t.finishTimer = std::max(t.finishTimer, elapsed);
        } else {
            t.finishTimer = std::min(t.finishTimer + step, kFinishSeconds);
        }
        const bool leave = ctx.input != nullptr && (IsBackNavigationPressed(ctx) || IsPauseRequested(ctx));
        if (leave || t.finishTimer >= kFinishSeconds) {
            LeaveFinishedCourse(ctx);
            return;
        }
    } else {
        t.finishTimer = 0.0f;
        t.finishStarted = false;
    }

    if (t.startPending) {
        const float add = std::isfinite(frameSeconds) ? std::clamp(frameSeconds, 0.0f, kStartStepLimit) : 0.0f;
        t.startTimer += add;
        if (t.startTimer + 0.00001f >= kStartDelaySeconds) {
            t.startPending = false;
            if (!BeginTutorialSession(ctx, t.startChapter)) StopTutorial(ctx);
        }
    }

    if (t.active && t.stateReceived && t.state.phase == tutorial::kPhaseWaiting && ctx.screen == kInGameScreen &&
        !ctx.playEntryPending && ctx.session.joined && !ctx.session.arenaPreparationRunning) {
        SendTutorialCommand(ctx, tutorial::Command::Continue, t.state.chapter);
    }
}

core::PlayerStateComponent* WriteTutorialOverrides(ClientContext& ctx) {
    const TutorialClientState& t = ctx.tutorial;
    core::GameState& game = ctx.session.authoritative;
    if (!t.active || !t.stateReceived || !t.loaded || !game.world) return nullptr;
    core::PlayerStateComponent* player = game.world->TryGetMutablePlayerState(ctx.session.localPlayerSlot);
    if (player == nullptr) return nullptr;
    const size_t current = std::min<size_t>(t.state.chapter, tutorial::kChapterCount - 1);
    tutorial::ApplyCapabilities(t.state, *player, t.definition.chapters[current]);
    // The server holds jump, hook and fire from a change of phase or
    // equipment until all three are let go, as the input filter does here.
    // A latch left set in this state would never clear, since no snapshot
    // carries it, and every replay would drop the buttons the player holds.
    player->inputLatch = t.state.phase != tutorial::kPhasePlaying || !t.inputReleased;
    return player;
}

GameplayInput FilterTutorialGameplayInput(ClientContext& ctx, const GameplayInput& input) {
    TutorialClientState& t = ctx.tutorial;
    if (!t.active || !t.stateReceived) return input;
    GameplayInput out = input;
    if (t.state.phase != tutorial::kPhasePlaying) {
        t.inputReleased = false;
        ctx.session.previousButtons = {};
        out = GameplayInput{};
        // The robot walks in and out by itself.
        bool walking = t.state.phase == tutorial::kPhaseCompleted || t.state.phase == tutorial::kPhaseEntering;
        // Play begins on the server before this client hears of it: once the robot stands at the
        // entrance, right is let go, so the inputs still on their way do not walk it on into play
        // (on a slow machine, as far as the first gap's edge). Both sides walk it in regardless.
        if (walking && t.state.phase == tutorial::kPhaseEntering && t.loaded && ctx.session.prediction.predictionActive) {
            const size_t current = std::min<size_t>(t.state.chapter, tutorial::kChapterCount - 1);
            if (ctx.session.prediction.currentLocal.position.x >= t.definition.chapters[current].entrance.x) walking = false;
        }
        out.moveRight = walking ? 1 : 0;
        return out;
    }
    if (!t.inputReleased) {
        // After a change of phase or equipment these count only once all were let go.
        if (out.jump == 0 && out.hook == 0 && out.fire == 0) t.inputReleased = true;
        out.jump = 0;
        out.hook = 0;
        out.fire = 0;
    }
    if ((t.state.equipment & tutorial::kEquipmentHook) == 0) out.hook = 0;
    if ((t.state.equipment & tutorial::kEquipmentWeapon) == 0) out.fire = 0;
    out.portalA = 0;
    out.portalB = 0;
    return out;
}

}  // namespace application::client::internal
