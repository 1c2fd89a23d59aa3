// A grenade from the shot to the blast as the client draws it, against a
// server run step by step beside it: the frames' real lengths are given, the
// server steps through the same time, its inputs arrive a little late, and
// every one of its snapshots goes through the client's snapshot handler.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <vector>

#include "application/client/prediction/explosion_feed.h"
#include "application/client/prediction/interpolation.h"
#include "application/client/prediction/predicted_player.h"
#include "application/client/prediction/prediction_frame.h"
#include "application/client/session/client_snapshots.h"
#include "application/snapshot_building.h"
#include "client_fakes.h"
#include "core/projectiles.h"
#include "prediction_fixture.h"

namespace {

using namespace application::client::internal;
using application::client::GameplayInput;

constexpr double kStep = 0.02;
constexpr float kCap = 0.05f;         // the frame loop's cap on a frame's time
// The terrain stops a drawn grenade on the chord of its last step, within a unit or two of the arc.
constexpr float kOnPath = 2.0f;

std::optional<core::ProjectileSnapshot> GrenadeOwnedBy(const std::array<core::ProjectileSnapshot, 64>& table, int owner) {
    for (const core::ProjectileSnapshot& p : table) {
        if (p.active && p.ownerId == owner) return p;
    }
    return std::nullopt;
}

std::optional<core::ExplosionMarker> FirstBlastIn(const ExplosionTable& table) {
    for (const core::ExplosionMarker& m : table) {
        if (m.active) return m;
    }
    return std::nullopt;
}

// One frame as the client drew it, beside the server at that moment.
struct DrawnFrame {
    std::optional<core::ProjectileSnapshot> drawn;
    std::optional<core::ProjectileSnapshot> server;
    std::optional<core::ExplosionMarker> blast;
    int drawnCount = 0;
};

struct Launch {
    core::Vec2 position, velocity;
};

// The client in play against a server stepped in the same real time.
struct GrenadeMatch {
    zm_client_test::WiredContext w;
    ClientContext& ctx = w.ctx;
    core::GameState server = zm_client_test::ArenaWithPlayers(1);
    uint32_t serverTick = 0;
    double realClock = 0.0;
    size_t inputsTaken = 0;
    std::deque<std::pair<double, application::MsgInput>> inFlight;
    std::optional<Launch> launch;
    std::optional<core::ExplosionMarker> burst;  // where the server's grenade burst
    std::vector<DrawnFrame> frames;
    double inputDelay = 0.05;  // a loopback round trip with a busy server

    GrenadeMatch() {
        ctx.screen = 4;
        ctx.session.localPlayerSlot = 0;
        ctx.session.joined = true;
        ctx.session.mapReady = true;
        ctx.session.authoritative = zm_client_test::ArenaWithPlayers(1);
    }

    void ServerTick() {
        const double tickTime = static_cast<double>(serverTick + 1) * kStep;
        if (!inFlight.empty() && inFlight.front().first + inputDelay <= tickTime + 1e-9) {
            const application::MsgInput& message = inFlight.front().second;
            zm_client_test::ServerStep(server, 0, {message.tick, message.input, message.aimOffset});
            inFlight.pop_front();
        } else {
            // No input arrived for this step: the robot keeps its last buttons but fires no more.
            core::InputTable table;
            if (const core::PlayerStateComponent* state = server.world->TryGetPlayerState(0)) {
                table.slots[0] = state->lastInput;
                table.slots[0].fire = 0;
            }
            table.present[0] = 1;
            core::UpdatePhysics(server, 0.02f, table);
        }
        ++serverTick;
        if (const auto grenade = GrenadeOwnedBy(core::CollectProjectiles(server.world.get()), 0); grenade && !launch) {
            // Its launch, taken back from the first step that shows it.
            const float age = core::kGrenadeLifeTime - grenade->lifeTime;
            const core::Vec2 v{grenade->velocity.x, grenade->velocity.y - core::kGrenadeGravity * age};
            launch = Launch{
                {grenade->position.x - v.x * age, grenade->position.y - v.y * age - 700.0f * age * (age + 0.02f)}, v};
        }
        for (const core::ExplosionMarker& m : server.explosions) {
            if (m.active && m.ownerId == 0 && !burst) burst = m;
        }
        HandleSnapshotPacket(ctx, application::BuildSnapshot(server, serverTick));
    }

    // A frame that really lasted `seconds`: the server steps through that
    // time, its snapshots arrive, then the client draws with at most the cap.
    void Frame(double seconds, GameplayInput input = {}) {
        realClock += seconds;
        while ((serverTick + 1) * kStep <= realClock + 1e-9) ServerTick();
        UpdateLocalPredictionFrame(ctx, input, std::min(static_cast<float>(seconds), kCap));
        const auto sent = w.network->SentOf<application::MsgInput>();
        for (; inputsTaken < sent.size(); ++inputsTaken) inFlight.emplace_back(realClock, sent[inputsTaken]);
        RefreshRenderedWorld(ctx);
        DrawnFrame f;
        f.drawn = GrenadeOwnedBy(ctx.session.rendered.projectiles, 0);
        f.drawnCount = static_cast<int>(std::count_if(ctx.session.rendered.projectiles.begin(),
                                                      ctx.session.rendered.projectiles.end(),
                                                      [](const core::ProjectileSnapshot& p) { return p.active; }));
        f.server = GrenadeOwnedBy(core::CollectProjectiles(server.world.get()), 0);
        f.blast = FirstBlastIn(ctx.session.rendered.explosions);
        frames.push_back(f);
    }

    // Settles on the floor, then fires up and to the right at the platform above.
    void Fire(double seconds) {
        for (int i = 0; i < 40; ++i) Frame(0.02);
        GameplayInput fire;
        fire.fire = 1;
        ctx.session.prediction.aimOffset = {140.0f, -70.0f};
        ctx.session.prediction.aimInitialized = true;
        frames.clear();
        Frame(seconds, fire);
        for (int i = 0; i < 400 && !burst; ++i) Frame(seconds);
        for (int i = 0; i < 3; ++i) Frame(seconds);
    }

    // Distance from `p` to the server grenade's flight.
    float OffPath(core::Vec2 p) const {
        float best = 1e30f;
        for (int i = 0; i <= 4000; ++i) {
            const float t = 0.0005f * static_cast<float>(i);
            best = std::min(best, core::LengthSquared(
                                      core::GrenadePositionAtTime(launch->position, launch->velocity, t) - p));
        }
        return std::sqrt(best);
    }
};

TEST(GrenadePresentation, FramesUnderTheCapDrawTheGrenadeOnTheGamesPathUntilTheGamesBlast) {
    for (double seconds : {0.016, 0.02, 0.045}) {
        SCOPED_TRACE(seconds);
        GrenadeMatch m;
        m.Fire(seconds);
        ASSERT_TRUE(m.launch && m.burst) << "the server's grenade flew and burst";
        size_t blastFrame = 0;
        while (blastFrame < m.frames.size() && !m.frames[blastFrame].blast) ++blastFrame;
        ASSERT_LT(blastFrame, m.frames.size()) << "the blast is drawn";
        EXPECT_LE(core::LengthSquared(m.frames[blastFrame].blast->position - m.burst->position), 0.01f)
            << "where the server's grenade burst";
        // The shot's tick runs within the cap's time of the click.
        size_t first = 0;
        while (first < blastFrame && !m.frames[first].drawn) ++first;
        EXPECT_LE(static_cast<double>(first) * seconds, kCap);
        float previousX = -1e30f;
        for (size_t i = first; i < blastFrame; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(m.frames[i].drawn) << "drawn until the blast";
            EXPECT_EQ(m.frames[i].drawnCount, 1) << "one grenade, drawn once";
            const core::Vec2 p = m.frames[i].drawn->position;
            EXPECT_LT(m.OffPath(p), kOnPath) << p.x << ", " << p.y;
            // It moves along the arc in every frame until it meets the terrain
            // where the game's grenade bursts, and waits there for the blast.
            const bool atBurst = core::LengthSquared(p - m.burst->position) < 20.0f * 20.0f;
            if (i > first && !atBurst) {
                EXPECT_GT(p.x, previousX + 0.5f * 894.0f * static_cast<float>(seconds));
            }
            previousX = p.x;
            if (m.frames[i].server) {
                EXPECT_GE(p.x, m.frames[i].server->position.x - 0.5f) << "not behind the game";
            }
        }
    }
}

TEST(GrenadePresentation, FramesBeyondTheCapKeepTheGrenadeLevelWithTheGameAndHalfSecondFramesStillDrawTheBlast) {
    struct Case {
        double seconds, inputDelay;
    };
    // Half-second frames with the burst at five moments of a frame, moved by
    // the inputs' way to the server: the 0.3 s marker is gone by the next
    // frame in some of them.
    for (const Case c : {Case{0.1, 0.05}, Case{0.5, 0.05}, Case{0.5, 0.15}, Case{0.5, 0.25}, Case{0.5, 0.35},
                         Case{0.5, 0.45}}) {
        SCOPED_TRACE(c.seconds);
        SCOPED_TRACE(c.inputDelay);
        GrenadeMatch m;
        m.inputDelay = c.inputDelay;
        m.Fire(c.seconds);
        ASSERT_TRUE(m.launch && m.burst);
        const auto blast = std::find_if(m.frames.begin(), m.frames.end(), [](const DrawnFrame& f) { return f.blast; });
        ASSERT_NE(blast, m.frames.end()) << "a blast is drawn however far apart the frames";
        EXPECT_LE(core::LengthSquared(blast->blast->position - m.burst->position), 0.01f);
        for (auto f = m.frames.begin(); f != blast; ++f) {
            EXPECT_LE(f->drawnCount, 1) << "one grenade, drawn once";
            if (!f->drawn || !f->server) continue;
            EXPECT_LT(m.OffPath(f->drawn->position), kOnPath);
            EXPECT_GE(f->drawn->position.x, f->server->position.x - 0.5f) << "not behind the game";
        }
        // Drawn once: the blast's marker leaves the drawn table within its life.
        const long shownFrames =
            std::count_if(m.frames.begin(), m.frames.end(), [](const DrawnFrame& f) { return f.blast.has_value(); });
        EXPECT_LE(shownFrames, static_cast<long>(std::ceil(0.3 / c.seconds)) + 1);
    }
}

// The flight of a grenade whose launch the server's snapshot corrects is
// re-based; the frames that send ticks and rebuild the prediction keep the
// clock the drawing measures the flight with.
TEST(GrenadePresentation, ThePredictionClockHoldsAcrossAReanchoredFlight) {
    PredictionContext prediction;
    prediction.localScratch = zm_client_test::ArenaWithPlayers(1);
    const core::GameState authoritative = zm_client_test::ArenaWithPlayers(1);
    const core::Vec2 start{7000.0f, 8000.0f};
    const core::Vec2 velocity{600.0f, -700.0f};
    const auto scratchGrenade = [&](core::Vec2 v, float age) {
        prediction.localScratch.world->ClearProjectiles();
        core::WorldRegistry& registry = prediction.localScratch.world->Registry();
        const core::Entity e = registry.Create();
        registry.Emplace<core::Position>(e, core::Position{core::GrenadePositionAtTime(start, v, age)});
        registry.Emplace<core::Velocity>(e, core::Velocity{{v.x, v.y + core::kGrenadeGravity * age}});
        core::ProjectileTag tag;
        tag.ownerId = 0;
        registry.Emplace<core::ProjectileTag>(e, tag);
        registry.Emplace<core::LifeTime>(e, core::LifeTime{core::kGrenadeLifeTime - age});
    };
    const auto frame = [&](double clock) {
        prediction.frameClock = clock;
        prediction.weaponPrediction.clock = clock;
        prediction.tickAccumulator = 0.0f;
    };
    const auto drawn = [&] {
        core::GameState rendered = zm_client_test::ArenaWithPlayers(1);
        UpdateRenderState(rendered, authoritative, nullptr, nullptr, 0, InterpolationState{}, kPresentationOnly,
                          application::client::AntiPingOptions{}, &prediction.weaponPrediction, 0.0f, nullptr,
                          nullptr, nullptr);
        return rendered.projectiles[0];
    };

    frame(10.0);
    scratchGrenade(velocity, 0.0f);
    UpdatePredictedProjectilePresentation(prediction, authoritative);
    EXPECT_EQ(prediction.weaponPrediction.clock, 10.0);
    frame(10.1);
    scratchGrenade(velocity, 0.1f);
    UpdatePredictedProjectilePresentation(prediction, authoritative);
    EXPECT_EQ(prediction.weaponPrediction.clock, 10.1);
    EXPECT_LT(core::LengthSquared(drawn().position - core::GrenadePositionAtTime(start, velocity, 0.1f)), 0.01f);

    // The server launched it 20 units a second faster to the right: the
    // flight is re-based at 10.2 on the grenade the server flies.
    const core::Vec2 corrected{velocity.x + 20.0f, velocity.y};
    frame(10.2);
    scratchGrenade(corrected, 0.2f);
    UpdatePredictedProjectilePresentation(prediction, authoritative);
    ASSERT_EQ(prediction.weaponPrediction.flights[0].startClock, 10.2);
    EXPECT_EQ(prediction.weaponPrediction.clock, 10.2);
    EXPECT_LT(core::LengthSquared(drawn().position - core::GrenadePositionAtTime(start, corrected, 0.2f)), 0.01f);

    // A frame without a tick draws it on by the frame's time alone.
    prediction.weaponPrediction.clock = 10.25;
    EXPECT_LT(core::LengthSquared(drawn().position - core::GrenadePositionAtTime(start, corrected, 0.25f)), 0.01f);

    // Later rebuilds keep measuring from the re-based start, along the corrected flight.
    frame(10.3);
    scratchGrenade(corrected, 0.3f);
    UpdatePredictedProjectilePresentation(prediction, authoritative);
    EXPECT_EQ(prediction.weaponPrediction.clock, 10.3);
    EXPECT_EQ(prediction.weaponPrediction.flights[0].startClock, 10.2);
    EXPECT_LT(core::LengthSquared(drawn().position - core::GrenadePositionAtTime(start, corrected, 0.3f)), 0.01f);
}

// Markers that came and went between two frames are drawn in the next one,
// each once, in a slot the last frame left free.
TEST(GrenadePresentation, ExplosionFeedShowsEveryBlastOfTheSnapshotsBetweenTwoFrames) {
    ExplosionFeed feed;
    ExplosionTable received{}, drawn{};
    const auto marker = [](float x, float timeLeft) {
        core::ExplosionMarker m;
        m.position = {x, 100.0f};
        m.timeLeft = timeLeft;
        m.ownerId = 2;
        m.active = true;
        return m;
    };
    // Frame 1 draws blast A in slot 0.
    received[0] = marker(10.0f, 0.3f);
    NoteReceivedExplosions(feed, received);
    PresentExplosions(feed, received, drawn);
    ASSERT_TRUE(drawn[0].active);
    EXPECT_EQ(drawn[0].position.x, 10.0f);
    // Before frame 2, A counts down and goes; B comes into slot 0 and goes; C comes into slot 0 and stays.
    received[0].timeLeft = 0.02f;
    NoteReceivedExplosions(feed, received);
    received[0] = {};
    NoteReceivedExplosions(feed, received);
    received[0] = marker(20.0f, 0.3f);
    NoteReceivedExplosions(feed, received);
    received[0].timeLeft = 0.02f;
    NoteReceivedExplosions(feed, received);
    received[0] = marker(30.0f, 0.3f);
    NoteReceivedExplosions(feed, received);
    PresentExplosions(feed, received, drawn);
    std::vector<float> shown;
    for (size_t k = 0; k < drawn.size(); ++k) {
        if (!drawn[k].active) continue;
        EXPECT_NE(k, 0u) << "slot 0 held A in the last frame: the renderer would take a blast there for A";
        shown.push_back(drawn[k].position.x);
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<float>{20.0f, 30.0f}));
    // Frame 3: B was shown once and goes; C stays in its drawn slot, counted down from the game's table.
    const ExplosionTable before = drawn;
    received[0].timeLeft = 0.2f;
    NoteReceivedExplosions(feed, received);
    PresentExplosions(feed, received, drawn);
    int active = 0;
    for (size_t k = 0; k < drawn.size(); ++k) {
        if (!drawn[k].active) continue;
        ++active;
        EXPECT_TRUE(before[k].active && before[k].position.x == 30.0f) << "C keeps its slot";
        EXPECT_FLOAT_EQ(drawn[k].timeLeft, 0.2f);
    }
    EXPECT_EQ(active, 1);
    // Gone from the game's table: gone from the drawn one.
    received[0] = {};
    NoteReceivedExplosions(feed, received);
    PresentExplosions(feed, received, drawn);
    EXPECT_FALSE(FirstBlastIn(drawn));

    // The same robot's next grenade bursts at the same spot in the same slot
    // while the last frame still drew the one before: a blast of its own.
    received[0] = marker(40.0f, 0.3f);
    NoteReceivedExplosions(feed, received);
    PresentExplosions(feed, received, drawn);
    const auto slotOf = [&](float x) {
        for (size_t k = 0; k < drawn.size(); ++k) {
            if (drawn[k].active && drawn[k].position.x == x) return static_cast<int>(k);
        }
        return -1;
    };
    const int first = slotOf(40.0f);
    ASSERT_GE(first, 0);
    received[0] = {};
    NoteReceivedExplosions(feed, received);
    received[0] = marker(40.0f, 0.22f);
    NoteReceivedExplosions(feed, received);
    PresentExplosions(feed, received, drawn);
    const int second = slotOf(40.0f);
    ASSERT_GE(second, 0) << "the second blast is drawn";
    EXPECT_NE(second, first) << "in the first one's slot the renderer would take it for the first";
}

}  // namespace
