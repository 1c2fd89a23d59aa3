/*
 * Keeps a session's packet and byte counts and turns them into per-second rates. Sends and
 * receives each add to a lifetime total and to a window counter; UpdateClientNetworkDiagnostics
 * divides the window by its true length and then empties it. The server's own rate is measured
 * apart from this, from the tick counter in telemetry packets against the client's clock.
 */
#include "application/client/session/network_stats.h"

#include <cmath>

#include "application/clock_port.h"

namespace application::client::internal {
namespace {

constexpr double kRateWindowSeconds = 1.0;
constexpr float kBytesPerKib = 1024.0f;

void StartWindowIfNeeded(NetworkStatistics& stats, double now) {
    if (stats.windowStarted) return;
    stats.windowStarted = true;
    stats.windowStart = now;
}

}  // namespace

double ClockNow(const ClientContext& ctx) { return ctx.clock != nullptr ? ctx.clock->NowSeconds() : 0.0; }

void RecordClientPacketSent(ClientSessionState& session, uint64_t bytes, double now) {
    NetworkStatistics& stats = session.stats;
    StartWindowIfNeeded(stats, now);
    ++stats.packetsSent;
    ++stats.windowPacketsSent;
    stats.bytesSent += bytes;
    stats.windowBytesSent += bytes;
}

void RecordClientPacketReceived(ClientSessionState& session, uint64_t bytes, double now) {
    NetworkStatistics& stats = session.stats;
    StartWindowIfNeeded(stats, now);
    ++stats.packetsReceived;
    ++stats.windowPacketsReceived;
    stats.bytesReceived += bytes;
    stats.windowBytesReceived += bytes;
}

void RecordClientInvalidPacket(ClientSessionState& session) { ++session.stats.invalidPackets; }

void CountSentPacket(ClientContext& ctx, uint64_t bytes) {
    if (bytes == 0) return;
    RecordClientPacketSent(ctx.session, bytes, ClockNow(ctx));
}

void UpdateClientNetworkDiagnostics(ClientSessionState& session, double now) {
    NetworkStatistics& stats = session.stats;
    if (!stats.windowStarted) {
        StartWindowIfNeeded(stats, now);
        return;
    }
    const float elapsed = static_cast<float>(now - stats.windowStart);
    // Written as a negation so that an elapsed time that is not a number also returns here, before
    // the divisions.
    if (!(elapsed >= kRateWindowSeconds)) return;
    // Divides by the real length, not by one second: 90 packets in a window of 1.5 s give 60 per
    // second.
    stats.packetsSentPerSecond = static_cast<float>(stats.windowPacketsSent) / elapsed;
    stats.packetsReceivedPerSecond = static_cast<float>(stats.windowPacketsReceived) / elapsed;
    stats.kibSentPerSecond = static_cast<float>(stats.windowBytesSent) / elapsed / kBytesPerKib;
    stats.kibReceivedPerSecond = static_cast<float>(stats.windowBytesReceived) / elapsed / kBytesPerKib;
    stats.windowStart = now;
    stats.windowPacketsSent = 0;
    stats.windowPacketsReceived = 0;
    stats.windowBytesSent = 0;
    stats.windowBytesReceived = 0;
}

void HandleServerTelemetryPacket(ClientContext& ctx, const MsgServerTelemetry& telemetry) {
    ServerTelemetryState& state = ctx.session.telemetry;
    state.latest = telemetry;
    state.received = true;
    const double now = ClockNow(ctx);
    // The packet is already stored as the latest, so an unusable clock costs only the rate.
    if (!std::isfinite(now) || now < 0.0) return;
    const uint32_t counter = telemetry.serverTick;
    // A clock that ran backwards starts the measurement again.
    if (!state.rateStarted || now < state.lastTime) {
        state.rateStarted = true;
        state.windowStart = now;
        state.lastTime = now;
        state.baseCounter = counter;
        state.lastCounter = counter;
        state.serverRateValid = false;
        return;
    }
    // A counter that went backwards says nothing about the rate; one that
    // wrapped around still reads as progress.
    if (static_cast<int32_t>(counter - state.lastCounter) < 0) return;
    state.lastCounter = counter;
    state.lastTime = now;
    const double elapsed = now - state.windowStart;
    if (elapsed >= kRateWindowSeconds) {
        // The unsigned difference stays right across a wrap: from base 4294967290 to counter 50 it
        // is 56 ticks, which over 1.0 s gives a rate of 56.
        state.serverRate = static_cast<float>(static_cast<double>(counter - state.baseCounter) / elapsed);
        state.baseCounter = counter;
        state.windowStart = now;
        state.serverRateValid = true;
    }
}

}  // namespace application::client::internal
