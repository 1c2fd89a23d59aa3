/*
 * Checks the client's side of the tutorial without a server: each test writes a session state by
 * hand, calls the presentation code once or a few times, and reads the result. That result is a
 * view built for drawing, a filtered input, a changed screen or a message held by the fake
 * network. The fixture wires fake ports and scripted input to a client context already in play,
 * and a test then changes only what it is about. Time passes only when a test moves the fake clock
 * or passes a frame length, so countdowns and resends are exact. The last test loads the shipped
 * course and uses the process-wide translation state, which it must put back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "application/client/i18n/catalog.h"
#include "application/client/i18n/translate.h"
#include "application/client/settings/gamepad_input.h"
#include "application/client/tutorial/local_sessions.h"
#include "tests/build_paths.h"
#include "tests/local_session/live_client.h"

namespace {

using namespace zm_session_test;
using namespace application::client;
using namespace application::client::internal;
namespace tut = application::tutorial;

// Eases a fade: 0 gives 0, 0.5 gives 0.5 and 1 gives 1, with a flat slope at both ends. It does
// not clamp, so the argument must already lie between 0 and 1.
float Smooth(float x) { return x * x * (3.0f - 2.0f * x); }

// A running tutorial session in play, with one scenario chapter per test.
struct Presentation {
    // Must stay declared before ctx, which binds to a member of it: members are initialised in the
    // order they are declared.
    zm_client_test::WiredContext wired;
    ScriptedInput input;
    ClientContext& ctx = wired.ctx;

    Presentation() {
        // The context keeps a plain pointer to this fixture's own input, so the fixture has to
        // outlive every call made with its context.
        ctx.input = &input;
        TutorialClientState& t = ctx.tutorial;
        t.loaded = true;
        t.active = true;
        t.stateReceived = true;
        // Every chapter gets a text, so a test can move to another chapter index without loading a
        // course.
        for (auto& chapter : t.definition.chapters) {
            chapter.title = "Titre";
            chapter.text = "Texte";
        }
        t.state.revision = 1;
        ctx.localSessionRunning = true;
        ctx.session.joined = true;
        ctx.screen = 4;
        // Three kinds of binding for the label tests: 32 is shown as K32 and counts as space, 0 is
        // shown as unassigned, and 1001 comes out as mouse button 1.
        ctx.settingsUi.keyBindings.codes[static_cast<size_t>(GameplayBinding::Jump)] = 32;
        ctx.settingsUi.keyBindings.codes[static_cast<size_t>(GameplayBinding::Hook)] = 0;
        ctx.settingsUi.keyBindings.codes[static_cast<size_t>(GameplayBinding::Fire)] = 1001;
    }
    // Jump has two pad bindings, and the instruction names both unless they are the same button.
    // The key bindings set by the constructor stay as they are.
    void UseGamepad(int32_t jump, int32_t alternative) {
        ctx.settingsUi.gamepad.enabled = true;
        input.pad.connected = true;
        ctx.settingsUi.gamepad.bindings[static_cast<size_t>(PadAction::Jump)] = jump;
        ctx.settingsUi.gamepad.bindings[static_cast<size_t>(PadAction::AlternativeJump)] = alternative;
    }
    // Overwrites the text of chapter 0, the one the fixture's state points at, and leaves it there
    // for later views in the same test.
    std::string Instruction(const std::string& text) {
        ctx.tutorial.definition.chapters[0].text = text;
        return BuildTutorialView(ctx).instruction;
    }
};

TEST(TutorialPresentation, InstructionsNameThePlayersOwnKeysAndButtons) {
    Presentation p;
    // The placeholder appears twice because each occurrence has to be replaced, not just the
    // first.
    EXPECT_EQ(p.Instruction("{jump} puis {jump}"), "[K32] puis [K32]");
    EXPECT_EQ(p.Instruction("Accroche avec {hook}"), "Accroche avec [commande non assignee : Parametres]");
    TutorialView view = BuildTutorialView(p.ctx);
    EXPECT_TRUE(view.jumpIsSpace);
    EXPECT_EQ(view.hookMouseButton, -1);
    EXPECT_EQ(view.fireMouseButton, 1);

    p.UseGamepad(1, 2);
    const std::string a = PadButtonLabel(PadButton::A);
    const std::string b = PadButtonLabel(PadButton::B);
    EXPECT_EQ(p.Instruction("{jump}"), "[" + a + " / " + b + "]");
    // The same button bound twice is named once: 1 and 2 give "A / B", 1 and 1 give "A" alone.
    p.UseGamepad(1, 1);
    EXPECT_EQ(p.Instruction("{jump} {left}"), "[" + a + "] [Stick gauche]");
    view = BuildTutorialView(p.ctx);
    EXPECT_TRUE(view.gamepad);
    // Jump is still bound to key 32 and fire to 1001, yet the view must offer neither the space
    // bar nor the mouse button while the pad is in use.
    EXPECT_FALSE(view.jumpIsSpace);
    EXPECT_EQ(view.fireMouseButton, -1);
    EXPECT_EQ(view.moveLabel, "Stick gauche");
}

TEST(TutorialPresentation, TheBlackScreenFollowsThePhaseAndItsTicks) {
    struct Case {
        uint8_t phase;
        uint16_t ticks;
        float transition;
        bool locked;
    };
    // For the completed phase the screen is clear at 12 ticks, half dark at 30 and black at 48; 30
    // lies midway, where an eased and a straight fade agree. Entering runs the other way, from
    // black at 0 to clear at 33. Only play leaves the input unlocked.
    const Case cases[] = {
        {tut::kPhaseCompleted, 30, 0.5f, true},  {tut::kPhaseCompleted, 12, 0.0f, true},
        {tut::kPhaseCompleted, 48, 1.0f, true},  {tut::kPhaseEntering, 0, 1.0f, true},
        {tut::kPhaseEntering, 33, 0.0f, true},   {tut::kPhaseWaiting, 0, 1.0f, true},
        {tut::kPhaseFinished, 0, 1.0f, true},    {tut::kPhasePlaying, 0, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.phase) << " " << c.ticks);
        Presentation p;
        p.ctx.tutorial.state.phase = c.phase;
        p.ctx.tutorial.state.transitionTicks = c.ticks;
        // Marks the state as received at the present clock time, so the expected values rest on
        // the ticks alone and not on time gone by since the message.
        p.ctx.tutorial.lastStateTime = p.wired.ports.clock.now;
        const TutorialView view = BuildTutorialView(p.ctx);
        EXPECT_NEAR(view.transition, c.transition, 1e-5f);
        EXPECT_EQ(view.inputLocked, c.locked);
    }
    // Before the session is active the fade follows the start timer over 0.35 seconds: 0.2 / 0.35
    // is about 0.571, which eases to about 0.606.
    Presentation p;
    p.ctx.tutorial.active = false;
    p.ctx.tutorial.startPending = true;
    p.ctx.tutorial.startTimer = 0.2f;
    EXPECT_NEAR(BuildTutorialView(p.ctx).transition, Smooth(0.2f / 0.35f), 1e-5f);
    p.ctx.tutorial.startPending = false;
    p.ctx.tutorial.active = true;
    // Active but with no state from the server yet, there is nothing to show, so the screen must
    // be fully black.
    p.ctx.tutorial.stateReceived = false;
    EXPECT_EQ(BuildTutorialView(p.ctx).transition, 1.0f);
}

// The camera keeps to the chapter's playfield, makes room for the card over
// the robot standing at the chapter's checkpoint, and learns whether the card
// shows, or comes once the black screen lifts.
TEST(TutorialPresentation, TheCameraKeepsToTheChapterAndKnowsWhenTheCardShows) {
    struct Case {
        uint8_t phase;
        bool shown, coming, exact;
    };
    const Case cases[] = {
        {tut::kPhasePlaying, true, false, false},   {tut::kPhaseEntering, true, false, false},
        {tut::kPhaseWaiting, false, true, true},    {tut::kPhaseCompleted, false, false, true},
        {tut::kPhaseFinished, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.phase));
        Presentation p;
        tut::Chapter& chapter = p.ctx.tutorial.definition.chapters[2];
        // Region and arena differ on purpose, as do the heights of checkpoint and entrance: the
        // expected 1320 to 2560 can only come from the region, and 980 only from the checkpoint.
        chapter.region = core::MapBounds{1320.0f, 40.0f, 2560.0f, 1000.0f};
        chapter.arena = core::MapBounds{1500.0f, 500.0f, 2000.0f, 1000.0f};
        chapter.checkpoint = {1380.0f, 980.0f};
        chapter.entrance = {1520.0f, 960.0f};
        p.ctx.tutorial.state.chapter = 2;
        p.ctx.tutorial.state.phase = c.phase;
        const TutorialView view = BuildTutorialView(p.ctx);
        EXPECT_EQ(view.courseMinX, 1320.0f);
        EXPECT_EQ(view.courseMaxX, 2560.0f);
        EXPECT_EQ(view.referenceY, 980.0f);
        EXPECT_EQ(view.entranceY, 980.0f) << "the height marks stand over the checkpoint";
        EXPECT_EQ(view.cardShown, c.shown);
        EXPECT_EQ(view.cardComing, c.coming);
        EXPECT_EQ(view.exactFollow, c.exact);
    }
}

// Field by field: the record has padding bytes, which a copy need not keep.
bool SameInput(const GameplayInput& a, const GameplayInput& b) {
    const auto fields = [](const GameplayInput& i) {
        // The tuples hold references to the two arguments, which outlive the comparison. A field
        // added to the input has to be added here too, or a difference in it goes unnoticed.
        return std::tie(i.moveLeft, i.moveRight, i.jump, i.hook, i.fire, i.portalA, i.portalB, i.portalModeToggle,
                        i.scoreboard, i.emoteWheel, i.aimStickX, i.aimStickY, i.gamepad, i.gamepadPageSwitch,
                        i.mouseDeltaX, i.mouseDeltaY);
    };
    return fields(a) == fields(b);
}

TEST(TutorialPresentation, TheFilterLeadsTheRobotAndHoldsButtonsUntilReleased) {
    GameplayInput held;
    held.moveLeft = 1;
    held.jump = 1;
    held.hook = 1;
    held.fire = 1;
    held.portalA = 1;
    held.aimStickX = 0.5f;
    held.mouseDeltaX = 3.0f;
    for (const uint8_t phase : {tut::kPhaseEntering, tut::kPhaseCompleted, tut::kPhaseWaiting, tut::kPhaseFinished}) {
        SCOPED_TRACE(int(phase));
        Presentation p;
        p.ctx.tutorial.state.phase = phase;
        const GameplayInput out = FilterTutorialGameplayInput(p.ctx, held);
        GameplayInput expected;
        // Left is held, yet right comes out while the robot is walked in or out. Everything else,
        // aim stick and mouse included, is dropped, and the other two phases give an empty input.
        expected.moveRight = (phase == tut::kPhaseEntering || phase == tut::kPhaseCompleted) ? 1 : 0;
        EXPECT_TRUE(SameInput(out, expected));
    }

    {
        // Once the predicted robot stands at the entrance, right is let go: the inputs on their
        // way when play begins on the server must not walk it on towards the first gap.
        Presentation p;
        p.ctx.tutorial.state.phase = tut::kPhaseEntering;
        p.ctx.tutorial.definition.chapters[0].entrance = {400.0f, 900.0f};
        // Without an active prediction, as in the loop above, entering holds right whatever the
        // position; with one, the predicted x decides.
        p.ctx.session.prediction.predictionActive = true;
        // The limit is strict: 399 still walks, 400 already stops, and so does 460 past the
        // entrance.
        for (const float x : {120.0f, 399.0f, 400.0f, 460.0f}) {
            SCOPED_TRACE(x);
            p.ctx.session.prediction.currentLocal.position = {x, 900.0f};
            EXPECT_EQ(FilterTutorialGameplayInput(p.ctx, held).moveRight, x < 400.0f ? 1 : 0);
        }
    }

    Presentation p;
    p.ctx.tutorial.state.phase = tut::kPhasePlaying;
    p.ctx.tutorial.state.equipment = tut::kEquipmentHook;
    // Still holding fire from before the hook was granted: nothing counts yet.
    GameplayInput out = FilterTutorialGameplayInput(p.ctx, held);
    EXPECT_EQ(out.jump + out.hook + out.fire, 0);
    // Only the buttons wait for the release; walking and aiming pass from the first frame.
    EXPECT_EQ(out.moveLeft, 1);
    EXPECT_EQ(out.mouseDeltaX, 3.0f);
    GameplayInput free;
    // Right is still held here: letting go of the buttons is enough for the release, the player
    // need not stop moving.
    free.moveRight = 1;
    out = FilterTutorialGameplayInput(p.ctx, free);
    EXPECT_TRUE(p.ctx.tutorial.inputReleased);
    out = FilterTutorialGameplayInput(p.ctx, held);
    EXPECT_EQ(out.jump, 1);
    EXPECT_EQ(out.hook, 1);
    // No launcher in this chapter: fire never passes, nor the portal buttons.
    EXPECT_EQ(out.fire, 0);
    EXPECT_EQ(out.portalA, 0);

    // Outside the tutorial the input comes back unchanged, with the fire and portal buttons that
    // were withheld above.
    p.ctx.tutorial.active = false;
    out = FilterTutorialGameplayInput(p.ctx, held);
    EXPECT_TRUE(SameInput(out, held));
}

TEST(TutorialPresentation, AFinishedCourseReturnsToTheMenuAfterItsCountdown) {
    Presentation p;
    p.ctx.tutorial.state.phase = tut::kPhaseFinished;
    p.ctx.menu.currentPage = 4;
    // This first update starts the countdown at the present clock time, so it has to come before
    // the clock moves. The whole wait is 3.5 seconds: after 3.4 the view shows 0.1 left, and the
    // next 0.1 ends it.
    UpdateTutorialPresentation(p.ctx, 0.016f);
    EXPECT_EQ(p.ctx.screen, 4);
    p.wired.ports.clock.now += 3.4;
    UpdateTutorialPresentation(p.ctx, 0.016f);
    EXPECT_EQ(p.ctx.screen, 4);
    EXPECT_NEAR(BuildTutorialView(p.ctx).finishCountdown, 0.1f, 1e-4f);
    p.wired.ports.clock.now += 0.1;
    UpdateTutorialPresentation(p.ctx, 0.016f);
    EXPECT_EQ(p.ctx.screen, 0);
    EXPECT_EQ(p.ctx.menu.currentPage, 0);
    EXPECT_FALSE(p.ctx.tutorial.active);

    // Back leaves at once, long before the countdown ends.
    Presentation back;
    back.ctx.tutorial.state.phase = tut::kPhaseFinished;
    back.ctx.statusMessage = "Connexion";
    // An update without the key comes first and stays on screen 4, which proves that the key
    // press, and not the finished phase by itself, leaves the course.
    UpdateTutorialPresentation(back.ctx, 0.016f);
    EXPECT_EQ(back.ctx.screen, 4);
    back.input.pressed = [](UiKey key) { return key == UiKey::Escape; };
    UpdateTutorialPresentation(back.ctx, 0.016f);
    EXPECT_EQ(back.ctx.screen, 0);
    EXPECT_TRUE(back.ctx.statusMessage.empty());
    EXPECT_FALSE(back.ctx.tutorial.active);
}

TEST(TutorialPresentation, ALongFrameCountsAsAtMostAFiftiethOfTheStartDelay) {
    Presentation p;
    p.ctx.tutorial.active = false;
    p.ctx.tutorial.stateReceived = false;
    p.ctx.localSessionRunning = false;
    p.ctx.tutorial.startPending = true;
    // No map repository: the begin fails and the tutorial stops.
    int frames = 0;
    // The bound of 20 keeps the test from hanging if the start never ends.
    while (p.ctx.tutorial.startPending && frames < 20) {
        UpdateTutorialPresentation(p.ctx, 10.0f);
        ++frames;
    }
    // Each ten-second frame counts as only 0.05 seconds, and 7 times 0.05 makes the 0.35 of the
    // start fade. Uncapped, one frame would end it and the fade would never be seen.
    EXPECT_EQ(frames, 7);
    EXPECT_FALSE(p.ctx.tutorial.active);
    EXPECT_EQ(p.ctx.tutorial.message, "La map du tutoriel est absente ou invalide.");
}

TEST(TutorialPresentation, TheReadyAnswerGoesOutOncePerFiveSecondsWhileWaiting) {
    Presentation p;
    p.ctx.tutorial.state.phase = tut::kPhaseWaiting;
    p.ctx.tutorial.state.chapter = 2;
    p.ctx.sessionToken = std::string(32, 'a');
    UpdateTutorialPresentation(p.ctx, 0.016f);
    // The second update falls at the same clock time and must not send again.
    UpdateTutorialPresentation(p.ctx, 0.016f);
    auto sent = p.wired.network->SentOf<application::MsgTutorialCommand>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, tut::Command::Continue);
    EXPECT_EQ(sent[0].chapter, 2);
    EXPECT_EQ(sent[0].requestId, 1u);
    EXPECT_EQ(std::string(sent[0].token.data()), std::string(32, 'a'));
    EXPECT_TRUE(BuildTutorialView(p.ctx).busy);
    // The clock moves exactly five seconds, so the limit itself already allows the repeat, which
    // carries a new request id.
    p.wired.ports.clock.now += 5.0;
    UpdateTutorialPresentation(p.ctx, 0.016f);
    sent = p.wired.network->SentOf<application::MsgTutorialCommand>();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].requestId, 2u);
}

// The shipped course speaks the player's language: every chapter's title,
// instruction and hint has its translation in each language but French.
TEST(TutorialPresentation, TheShippedChaptersAreShownInThePlayersLanguage) {
    Presentation p;
    const infra::adapters::TutorialStoreAdapter store(fs::path(ZM_SOURCE_DIR) / "assets" / "tutorial" / "basics.zmtutorial",
                                                      "");
    std::string error;
    ASSERT_TRUE(store.LoadDefinition(p.ctx.tutorial.definition, error)) << error;
    // The catalog is built once per process; a test before this one may have
    // put the hook back to the untranslated texts since.
    application::client::i18n::InstallCatalog();
    application::client::i18n::detail::resolver = &application::client::i18n::detail::Resolve;
    for (const std::string_view language : {"en", "es", "de", "pt-br"}) {
        application::client::i18n::SetLanguage(language);
        const TutorialView view = BuildTutorialView(p.ctx);
        for (size_t i = 0; i < p.ctx.tutorial.definition.chapters.size(); ++i) {
            const tut::Chapter& chapter = p.ctx.tutorial.definition.chapters[i];
            // Titles are read from the view, already translated, while text and hint are looked up
            // directly, with their placeholders still in them, since the view's instruction covers
            // only the current chapter.
            EXPECT_NE(view.chapterTitles[i], chapter.title) << language << " chapter " << i;
            EXPECT_NE(std::string(application::client::i18n::Translate(chapter.text.c_str())), chapter.text)
                << language << " chapter " << i;
            // The hint is optional, and an empty one has no translation to differ from.
            if (chapter.secondaryText.empty()) continue;
            EXPECT_NE(std::string(application::client::i18n::Translate(chapter.secondaryText.c_str())),
                      chapter.secondaryText)
                << language << " chapter " << i;
        }
    }
    application::client::i18n::SetLanguage("de");
    // Being different from the French is not enough to show that the right entry was found, so one
    // title is checked word for word.
    EXPECT_EQ(BuildTutorialView(p.ctx).chapterTitles[0], "Erste Schritte");
    application::client::i18n::SetLanguage("en");
    // Language and resolver are global to the process, and other tests here expect the
    // untranslated French texts. The checks in the loop do not stop the test on failure, so this
    // line is still reached.
    application::client::i18n::detail::resolver = nullptr;
}

}  // namespace
