/*
 * Checks how gameplay keys are assigned, cleared and refused when two actions want the same one.
 * The first tests call the binding functions directly on a table of eleven key codes, where 0
 * means unbound. The later ones go through Capture, which starts a capture with
 * ApplySettingsActions and lets ResolveBindingCapture act on the fake input's presses in Frame.
 * The outcome is read back from settingsUi and from handedBindings, the tables the fake input was
 * given.
 */
#include <gtest/gtest.h>

#include "application/client/settings/client_settings_flow.h"
#include "application/client/settings/gameplay_bindings.h"
#include "tests/client/settings_fakes.h"

namespace {

using namespace zm_client_test;
using namespace application::client::internal;

GameplayKeyBindings AllOn(int code) {
    GameplayKeyBindings bindings;
    bindings.codes.fill(code);
    return bindings;
}

TEST(ClientKeyBinding, ConflictSearchFollowsTheGroupsInIndexOrder) {
    const GameplayKeyBindings all = AllOn(kSpaceKey);
    struct Case {
        int binding;
        int found;
    };
    // All bindings hold the same key, so the result is the lowest index that conflicts. For 9 the
    // search passes over 0, 1 and 2, which may share a key with spectating, and stops at 3; for 0
    // it skips the binding itself and gives 1. An index outside the table, -1 or 11, excludes
    // nothing and gives 0.
    for (const Case c : {Case{9, 3}, Case{0, 1}, Case{-1, 0}, Case{3, 0}, Case{10, 3}, Case{11, 0}}) {
        EXPECT_EQ(FindGameplayBindingIndex(all, kSpaceKey, c.binding), c.found) << c.binding;
    }
    // Code 0 means no key, so unbound bindings do not conflict with one another.
    EXPECT_EQ(FindGameplayBindingIndex(AllOn(0), 0, 4), -1);

    GameplayKeyBindings b = AllOn(0);
    b.codes[0] = kSpaceKey;   // move left
    b.codes[10] = kSpaceKey;  // spectate next may share it
    EXPECT_EQ(FindGameplayBindingIndex(b, kSpaceKey, 10), -1);
    EXPECT_EQ(FindGameplayBindingIndex(b, kSpaceKey, 9), 10);  // the two spectator keys may not share
    EXPECT_EQ(FindGameplayBindingIndex(b, kSpaceKey, 1), 0);
}

TEST(ClientKeyBinding, SpectatorKeysAreReleasedOnlyWhenTheyMayNotShare) {
    struct Case {
        const char* name;
        std::array<int, 11> codes;
        int previous;
        int next;
    };
    // With both spectator bindings on P, 9 gives way and 10 keeps the key. Fire, binding 6, may
    // share with spectating, so the left arrow stays on 9.
    const Case cases[] = {
        {"shares with move", {kSpaceKey, 0, 0, 0, 0, 0, 0, 0, 0, 0, kSpaceKey}, 0, kSpaceKey},
        {"pause on P", {0, 0, 0, 0, kPKey, 0, 0, 0, 0, kPKey, 0}, 0, 0},
        {"both on one key", {0, 0, 0, 0, 0, 0, 0, 0, 0, kPKey, kPKey}, 0, kPKey},
        {"fire on left arrow", {0, 0, 0, 0, 0, 0, kLeftArrowKey, 0, 0, kLeftArrowKey, 0}, kLeftArrowKey, 0},
    };
    for (const Case& c : cases) {
        GameplayKeyBindings b;
        b.codes = c.codes;
        ReleaseConflictingSpectatorKeys(b);
        EXPECT_EQ(b.codes[9], c.previous) << c.name;
        EXPECT_EQ(b.codes[10], c.next) << c.name;
    }
}

TEST(ClientKeyBinding, LabelsAndAccessorsRefuseUnknownBindings) {
    EXPECT_STREQ(GameplayBindingLabel(8), "Roue d’émotes");
    EXPECT_STREQ(GameplayBindingLabel(11), "Action inconnue");
    EXPECT_STREQ(GameplayBindingLabel(-1), "Action inconnue");
    GameplayKeyBindings b;
    // Index 11 is one past the last binding: the setter reports false and must leave the table as
    // it was.
    EXPECT_FALSE(SetGameplayBindingKey(b, 11, kSpaceKey));
    EXPECT_EQ(b, GameplayKeyBindings{});
    EXPECT_TRUE(SetGameplayBindingKey(b, 2, kSpaceKey));
    EXPECT_EQ(GameplayBindingKeyCode(b, 2), kSpaceKey);
    EXPECT_EQ(GameplayBindingKeyCode(b, 42), 0);
    ClearGameplayBindingKey(b, 2);
    ClearGameplayBindingKey(b, 42);
    EXPECT_EQ(b, GameplayKeyBindings{});
}

// A capture started on `binding` through the settings actions.
struct Capture {
    SettingsRig rig;
    // Goes through ApplySettingsActions instead of setting captureIndex by hand, so the prompt and
    // the target come from the code under test.
    explicit Capture(int binding) {
        rig.ctx.settingsUi.keyBindings = rig.input.defaults;
        rig.ctx.settingsUi.bindingsKnown = true;
        SettingsActions start;
        start.captureBinding = binding;
        ApplySettingsActions(rig.ctx, start);
    }
    // Resolves the capture against the presses set beforehand, then releases them so that a press
    // counts for one frame.
    void Frame() {
        ResolveBindingCapture(rig.ctx);
        rig.input.Release();
    }
    int Target() const { return rig.ctx.settingsUi.captureIndex; }
    const std::string& Notice() const { return rig.ctx.settingsUi.bindingNotice; }
    int Code(int binding) const { return rig.ctx.settingsUi.keyBindings.codes[static_cast<size_t>(binding)]; }
};

TEST(ClientKeyBinding, CaptureStartsWithItsPromptAndWaitsForAKey) {
    Capture c(2);
    EXPECT_EQ(c.Target(), 2);
    EXPECT_EQ(c.Notice(), "Appuie sur une touche. Retour arrière efface le raccourci. Échap annule.");
    c.Frame();
    EXPECT_EQ(c.Target(), 2);
    EXPECT_TRUE(c.rig.input.handedBindings.empty());
}

TEST(ClientKeyBinding, EscapeOrThePadsBackCancelsWithoutTellingTheInput) {
    for (const bool pad : {false, true}) {
        Capture c(2);
        if (pad) {
            c.rig.input.pad.back = true;
        } else {
            c.rig.input.pressedKeys.insert(UiKey::Escape);
        }
        // The Escape code is also reported as the pressed key, so cancelling has to win over
        // assigning; otherwise binding 2 would end on Escape instead of its default, space.
        c.rig.input.pressedCode = kEscapeKey;
        c.Frame();
        EXPECT_EQ(c.Target(), -1);
        EXPECT_EQ(c.Notice(), "Attribution annulée.");
        EXPECT_EQ(c.Code(2), kSpaceKey);
        EXPECT_TRUE(c.rig.input.handedBindings.empty());
    }
}

TEST(ClientKeyBinding, BackspaceOrDeleteClearsTheBinding) {
    for (const UiKey key : {UiKey::Backspace, UiKey::Delete}) {
        Capture c(2);
        c.rig.input.pressedKeys.insert(key);
        // A key code arrives together with the clear key. Clearing must win, or the binding would
        // end at 259 instead of 0.
        c.rig.input.pressedCode = 259;
        c.Frame();
        EXPECT_EQ(c.Target(), -1);
        EXPECT_EQ(c.Code(2), 0);
        EXPECT_EQ(c.Notice(), "Sauter · raccourci effacé.");
        ASSERT_EQ(c.rig.input.handedBindings.size(), 1u);
        EXPECT_EQ(c.rig.input.handedBindings[0].codes[2], 0);
    }
}

TEST(ClientKeyBinding, AKeyTakenByAConflictingBindingIsRefusedUntilAFreeOneComes) {
    Capture c(2);
    c.rig.input.pressedCode = kPKey;  // the pause key
    c.Frame();
    // A refusal keeps the capture running on binding 2 and hands nothing to the input, so another
    // key can be tried at once.
    EXPECT_EQ(c.Target(), 2);
    EXPECT_EQ(c.Notice(), "#80 sert déjà à « Pause ». Choisis une autre touche.");
    EXPECT_EQ(c.Code(2), kSpaceKey);
    EXPECT_TRUE(c.rig.input.handedBindings.empty());

    c.rig.input.pressedCode = 87;
    c.Frame();
    EXPECT_EQ(c.Target(), -1);
    EXPECT_EQ(c.Code(2), 87);
    EXPECT_EQ(c.Notice(), "Sauter · #87");
    ASSERT_EQ(c.rig.input.handedBindings.size(), 1u);
    EXPECT_EQ(c.rig.input.handedBindings[0], c.rig.ctx.settingsUi.keyBindings);
}

TEST(ClientKeyBinding, SpectateKeysMayShareWithMovementAndClicksAreCaptured) {
    Capture spectate(9);
    // Emptied first, so the left arrow found afterwards can come only from the capture.
    spectate.rig.ctx.settingsUi.keyBindings.codes[9] = 0;
    spectate.rig.input.pressedCode = kLeftArrowKey;  // also moves left
    spectate.Frame();
    EXPECT_EQ(spectate.Target(), -1);
    EXPECT_EQ(spectate.Code(9), kLeftArrowKey);
    EXPECT_EQ(spectate.Code(0), kLeftArrowKey);

    Capture click(5);
    click.rig.input.pressedCode = 1000;
    click.rig.ctx.settingsUi.keyBindings.codes[6] = 0;  // fire leaves the left button free
    click.Frame();
    EXPECT_EQ(click.Code(5), 1000);
}

}  // namespace
