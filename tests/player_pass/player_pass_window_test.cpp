// The player pass in a real window: which players are drawn and given their
// movement feedback, the name tags and the local marker, and the death burst
// with its camera shake.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "infra/audio/sound/audio_state.h"
#include "infra/audio/sound/sound_packs.h"
#include "infra/draw/ui_text.h"
#include "infra/render/players/player_pass.h"
#include "infra/render/robot/player_animation.h"
#include "infra/render/state/render_state.h"
#include "tests/build_paths.h"
#include "tests/player_pass/player_pass_fixture.h"

namespace player_pass_test {
namespace {

using infra::render_internal::PlayerEffectMemory;

class PlayerPass : public PlayerPassWindow {};


TEST_F(PlayerPass, APlayerMoreThan56UnitsOutsideTheViewGetsNoEffectsAndARestingPose) {
    struct Case {
        float beyond;
        bool drawn;
        size_t debris;
    };
    // A landing at 300 throws 4 sparks and 8 motes.
    for (const Case c : {Case{55.0f, true, 12}, Case{57.0f, false, 0}}) {
        SCOPED_TRACE(c.beyond);
        state->debris.clear();
        state->playerEffects = {};
        state->playerAnimations = {};
        if (!game.world->HasPlayer(3)) Spawn(3, "Far", {0.0f, 0.0f});
        const Rectangle view = View();
        const core::Vec2 at{view.x + view.width + c.beyond, 300.0f};
        Place(3, at, {0.0f, 300.0f}, false);
        hud.expressions.now = 50.0;
        hud.expressions.slots[3].emote = 9;
        hud.expressions.slots[3].shownAt = 49.5;
        hud.expressions.slots[3].expiresAt = 60.0;
        Pass();
        Place(3, at, {0.0f, 0.0f}, true);
        Pass();
        EXPECT_EQ(state->debris.size(), c.debris);
        const infra::vedav::Animation& pose = state->playerAnimations[3];
        if (c.drawn) {
            EXPECT_TRUE(pose.started);
            EXPECT_EQ(pose.gesture.emote, 9);
        } else {
            EXPECT_FALSE(pose.started);
            EXPECT_EQ(pose.gesture.emote, 0);
            EXPECT_EQ(pose.gesture.start, -100.0);
            EXPECT_EQ(pose.gesture.blendStart, -100.0);
            EXPECT_FALSE(pose.posePrepared);
            // The rest state keeps this frame's contact, so coming back into
            // view lands nothing.
            EXPECT_TRUE(state->playerEffects[3].previousGrounded);
        }
    }
}

TEST_F(PlayerPass, LandingsJumpsAndWallSlidesGiveTheirFeedbackOnce) {
    Spawn(1, "Ana", {400.0f, 300.0f});
    PlayerEffectMemory& memory = state->playerEffects[1];

    // A soft landing: sound only.
    Place(1, {400.0f, 300.0f}, {0.0f, 150.0f}, false);
    Pass();
    Place(1, {400.0f, 300.0f}, {0.0f, 0.0f}, true);
    Pass();
    EXPECT_EQ(state->debris.size(), 0u);

    // Two hard landings within 0.12 s spawn once: 4 sparks and 8 motes at the feet.
    for (int landing = 0; landing < 2; ++landing) {
        Place(1, {400.0f, 300.0f}, {0.0f, 250.0f}, false);
        Pass();
        Place(1, {400.0f, 300.0f}, {0.0f, 0.0f}, true);
        Pass();
    }
    ASSERT_EQ(state->debris.size(), 12u);
    EXPECT_EQ(state->debris[0].position.y, 300.0f + 12.88f);
    EXPECT_NEAR(memory.landingCooldown, 0.12f - 2 * 0.02f, 1e-5f);  // two frames since

    // The air-jump count dropping to 0 in the air throws six motes.
    state->debris.clear();
    Place(1, {400.0f, 250.0f}, {0.0f, -300.0f}, false);
    PlayerState(1).jumpsLeft = 1;
    Pass();
    PlayerState(1).jumpsLeft = 0;
    Pass();
    ASSERT_EQ(state->debris.size(), 6u);
    EXPECT_EQ(state->debris[0].position.y, 250.0f + 12.6f);

    // Sliding down a wall on the left at 395: sparks fly right, the next wait 0.02 s.
    state->debris.clear();
    Place(1, {400.0f, 250.0f}, {0.0f, 395.0f}, false);
    PlayerState(1).touching = true;
    PlayerState(1).touchingLeft = true;
    Pass();
    EXPECT_EQ(state->debris.size(), 7u);  // trunc(395 / 55)
    EXPECT_EQ(state->debris[0].position.x, 400.0f - 11.76f);
    EXPECT_NEAR(memory.wallSparkCooldown, 0.02f, 1e-6f);

    // Effects off: the same slide throws nothing.
    state->debris.clear();
    state->quality.particlesEnabled = false;
    memory.wallSparkCooldown = 0.0f;
    Pass();
    EXPECT_EQ(state->debris.size(), 0u);
}

TEST_F(PlayerPass, LandingAndAirJumpSoundsFollowTheirOwnRules) {
    // The shipped sound pack, played on SDL's dummy driver.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(ZM_SOURCE_DIR);
    infra::InitAudio();
    std::filesystem::current_path(previous);
    ASSERT_TRUE(infra::IsAudioReady());
    infra::SetListenerPosition({400.0f, 300.0f});
    auto& sounds = infra::audio_detail::State();
    Spawn(1, "Ana", {400.0f, 300.0f});
    Spawn(2, "Moi", {420.0f, 300.0f});
    struct Case {
        const char* what;
        int id;
        float fallSpeed;
        int ownLands, enemyLands;
    };
    const Case landings[] = {
        {"a landing at 100 is silent", 1, 100.0f, 0, 0},
        {"one at 150 sounds without dust", 1, 150.0f, 0, 1},
        {"the local player's in its own pool", 2, 150.0f, 1, 1},
    };
    for (const Case& c : landings) {
        Place(c.id, {400.0f, 300.0f}, {0.0f, c.fallSpeed}, false);
        Pass(2);
        Place(c.id, {400.0f, 300.0f}, {0.0f, 0.0f}, true);
        Pass(2);
        EXPECT_EQ(sounds.land.own.cursor, c.ownLands) << c.what;
        EXPECT_EQ(sounds.land.enemy.cursor, c.enemyLands) << c.what;
    }
    EXPECT_TRUE(state->debris.empty());

    // Leaving the ground with the air jumps untouched is no air jump; their
    // count dropping to 0 in the air is.
    PlayerState(1).jumpsLeft = 1;
    Place(1, {400.0f, 250.0f}, {0.0f, -300.0f}, false);
    Pass(2);
    EXPECT_EQ(sounds.jump.enemy.cursor, 0);
    PlayerState(1).jumpsLeft = 0;
    Pass(2);
    EXPECT_EQ(sounds.jump.enemy.cursor, 1);
    infra::ShutdownAudio();
}

TEST_F(PlayerPass, NameTagsShowJoueurForEmptyNamesAndControlCharactersAsSpaces) {
    Spawn(0, "Moi", {360.0f, 300.0f});
    Spawn(1, "", {440.0f, 300.0f});
    Spawn(2, "Li\nne", {400.0f, 250.0f});
    PlayerState(1).name[0] = '\0';  // the simulation names nameless players itself
    const Image shot = Shot(0);
    EXPECT_EQ(state->playerEffects[1].nameText, "Joueur");
    EXPECT_EQ(state->playerEffects[2].nameText, "Li ne");
    EXPECT_EQ(state->playerEffects[2].nameSource, "Li\nne");
    EXPECT_GT(state->playerEffects[1].nameWidth, 20);
    EXPECT_EQ(state->playerEffects[1].nameWidth,
              static_cast<int>(infra::ui::MeasureUiText("Joueur", 16.0f).x));
    EXPECT_TRUE(state->playerEffects[0].nameText.empty());

    // White text somewhere in the tag's box of "Joueur"; none above the local robot.
    const auto whiteIn = [&](core::Vec2 topLeft, float width) {
        int white = 0;
        for (float y = topLeft.y; y < topLeft.y + 16.0f; y += 1.0f) {
            for (float x = topLeft.x; x < topLeft.x + width; x += 1.0f) {
                const Color c = At(shot, {x, y});
                if (c.r > 220 && c.g > 220 && c.b > 220) ++white;
            }
        }
        return white;
    };
    const float width = static_cast<float>(state->playerEffects[1].nameWidth);
    EXPECT_GT(whiteIn({440.0f - width / 2.0f, 300.0f - 56.0f}, width), 10);
    EXPECT_EQ(whiteIn({360.0f - width / 2.0f, 300.0f - 56.0f}, width), 0);
    // The local marker: the accent red just above the head.
    const Color marker = At(shot, {360.0f, 300.0f - 30.0f});
    EXPECT_TRUE(zm_test::ColorNear(marker, Color{255, 107, 98, 255}, 40));
    UnloadImage(shot);
}

TEST_F(PlayerPass, ADeathNearTheCameraBurstsAndShakesExceptOnAPausedFrame) {
    struct Case {
        const char* name;
        float distance;
        float frameStep;
        bool particles;
        size_t debris;
        float shake;
    };
    const Case cases[] = {
        {"near", 100.0f, 0.02f, true, 23, 1.5f},
        {"mid-way", 440.0f, 0.02f, true, 23, 0.75f},
        {"far", 800.0f, 0.02f, true, 23, 0.0f},
        {"paused", 100.0f, 0.0f, true, 23, 0.0f},
        {"particles off", 100.0f, 0.02f, false, 0, 1.5f},
    };
    Spawn(5, "Eva", {400.0f, 300.0f});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->debris.clear();
        state->shakeAmplitude = 0.0f;
        state->shakeHold = 0.0f;
        state->quality.particlesEnabled = c.particles;
        state->frameStep = c.frameStep;
        state->cameraHistory.current = {400.0f - c.distance, 300.0f};
        state->cameraHistory.valid = false;
        Health(5).alive = true;
        Pass();
        Health(5).alive = false;
        Pass();
        Pass();  // still dead: no second burst
        EXPECT_EQ(state->debris.size(), c.debris);
        EXPECT_NEAR(state->shakeAmplitude, c.shake, 1e-4f);
        EXPECT_EQ(state->shakeHold, c.shake > 0.0f ? 0.2f : 0.0f);
    }
    // The shake adds up to 5 at most.
    state->frameStep = 0.02f;
    state->cameraHistory.current = {400.0f, 300.0f};
    state->shakeAmplitude = 4.0f;
    Health(5).alive = true;
    Pass();
    Health(5).alive = false;
    Pass();
    EXPECT_EQ(state->shakeAmplitude, 5.0f);
    EXPECT_EQ(infra::render_internal::ShakeFalloff(160.0f), 1.0f);
    EXPECT_EQ(infra::render_internal::ShakeFalloff(720.0f), 0.0f);
}

}  // namespace
}  // namespace player_pass_test
