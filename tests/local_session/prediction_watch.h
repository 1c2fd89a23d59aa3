#pragma once

// For every input the server acknowledges, how far the client's robot as
// predicted after that input stood from the server's robot after it: the
// prediction is read from the client's state once a frame, and every
// snapshot on its way in through a tap on the client's connection.

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "application/client/session/client_context.h"
#include "application/client_network_port.h"

namespace zm_session_test {

class PredictionWatch {
public:
    // Once a frame, before the frame's network poll.
    void Frame(const application::client::internal::ClientContext& ctx) {
        const auto& session = ctx.session;
        const auto& prediction = session.prediction;
        const auto& t = ctx.tutorial;
        local_ = session.localPlayerSlot;
        for (auto input = prediction.pendingInputs.rbegin(); input != prediction.pendingInputs.rend(); ++input) {
            if (!sent_.emplace(input->tick, input->input).second) break;
        }
        if (!t.stateReceived || ctx.screen != 4 || !session.authoritative.world) return;
        const core::PlayerStateComponent* server = session.authoritative.world->TryGetPlayerState(local_);
        const core::Position* at = session.authoritative.world->TryGetPlayerPosition(local_);
        if (server == nullptr || at == nullptr) return;
        const uint32_t acked = static_cast<uint32_t>(server->inputSequence);
        if (t.state.phase != phase_ || t.state.chapter != chapter_) {
            phase_ = t.state.phase;
            chapter_ = t.state.chapter;
            phaseStart_ = session.nextInputTick;
        }
        if (acked != lastAcked_) {
            lastAcked_ = acked;
            ++acknowledged_;
            const auto found = predicted_.find(acked);
            if (found != predicted_.end() &&
                Comparable(found->second, acked, server->spawnCount, server->inputStep - server->inputSequence)) {
                const core::Vec2 d = found->second.position - at->value;
                const float apart = std::sqrt(d.x * d.x + d.y * d.y);
                ++compared_[phase_];
                if (apart > worst_[phase_]) worst_[phase_] = apart;
            }
            predicted_.erase(predicted_.begin(), predicted_.upper_bound(acked));
        }
        if (prediction.predictionActive && !prediction.pendingInputs.empty()) {
            predicted_[prediction.pendingInputs.back().tick] = {prediction.currentLocal.position,
                                                                prediction.currentLocal.state.spawnCount, phase_,
                                                                chapter_, acked,
                                                                server->inputStep - server->inputSequence};
        }
    }

    // Every snapshot. When an input reaches the server after its step, the
    // server steps with the previous one again, and a later step takes the
    // newest due input and skips the one between: the step then stands at
    // another distance from the input it acknowledges. Where the inputs
    // around such a slip differ, the server's robot took another input than
    // the client's, which is the input stream's timing, not the prediction.
    void Snapshot(const application::MsgSnapshot& snapshot) {
        const size_t n = std::min<size_t>(snapshot.playerCount, snapshot.players.size());
        for (size_t i = 0; i < n; ++i) {
            const application::SnapshotPlayer& p = snapshot.players[i];
            if (p.id != local_) continue;
            const int32_t lead = p.inputStep - p.inputSequence;
            if (hasLead_ && lead != lead_) slips_.insert(static_cast<uint32_t>(p.inputSequence));
            lead_ = lead;
            hasLead_ = true;
        }
    }

    int Compared(uint8_t phase) const { return phase < compared_.size() ? compared_[phase] : 0; }
    float Worst(uint8_t phase) const { return phase < worst_.size() ? worst_[phase] : 0.0f; }
    size_t Slips() const { return slips_.size(); }
    int Acknowledged() const { return acknowledged_; }

private:
    static constexpr uint32_t kSlipReach = 2;  // inputs either side a slip may have swapped

    struct Predicted {
        core::Vec2 position;
        int32_t spawnCount = 0;
        uint8_t phase = 0;
        uint8_t chapter = 0;
        uint32_t base = 0;  // the acknowledged input the prediction was replayed from
        int32_t lead = 0;   // how far the server's step stood from that input
    };

    // Only within the phase and the spawn it was predicted in: the server
    // alone decides when a phase ends or an exercise restarts, and inputs
    // sent before the client knew the phase reach the server after the client
    // dropped them from its replay. Nor when the server took more or fewer
    // steps than inputs between the two (its step stands at another distance
    // from the input), or swapped inputs that differ around a slip.
    bool Comparable(const Predicted& p, uint32_t acked, int32_t spawnCount, int32_t lead) const {
        if (p.spawnCount != spawnCount || p.phase != phase_ || p.chapter != chapter_ || p.base < phaseStart_ ||
            p.lead != lead || phase_ >= compared_.size()) {
            return false;
        }
        for (auto slip = slips_.lower_bound(p.base - 1); slip != slips_.end() && *slip <= acked; ++slip) {
            if (!SameInputs(*slip - kSlipReach, *slip + kSlipReach)) return false;
        }
        return true;
    }

    bool SameInputs(uint32_t first, uint32_t last) const {
        const auto from = sent_.find(first);
        if (from == sent_.end()) return false;
        for (uint32_t tick = first + 1; tick != last + 1; ++tick) {
            const auto input = sent_.find(tick);
            if (input == sent_.end() || !(input->second == from->second)) return false;
        }
        return true;
    }

    std::map<uint32_t, Predicted> predicted_;
    std::set<uint32_t> slips_;  // acknowledged inputs whose step stood at another distance
    std::map<uint32_t, core::InputState> sent_;
    int local_ = -1;
    int32_t lead_ = 0;
    bool hasLead_ = false;
    uint32_t lastAcked_ = 0;
    int acknowledged_ = 0;  // new acknowledgements seen in play
    uint32_t phaseStart_ = 0;  // the first input sent once the client knew the phase
    uint8_t phase_ = 255;
    uint8_t chapter_ = 255;
    std::array<int, 5> compared_{};
    std::array<float, 5> worst_{};
};

// The client's connection, passed through, with the snapshots shown to a watch.
class SnapshotTap final : public application::ClientNetworkPort {
public:
    SnapshotTap(std::unique_ptr<application::ClientNetworkPort> inner, PredictionWatch& watch)
        : inner_(std::move(inner)), watch_(watch) {}
    bool InitClient(const std::string& host, uint16_t port) override { return inner_->InitClient(host, port); }
    std::optional<uint32_t> RoundTripTimeMs() const override { return inner_->RoundTripTimeMs(); }
    application::MapTransferProgress LoadingProgress() const override { return inner_->LoadingProgress(); }
    void Poll(int timeoutMs, const application::NetworkCallbacks& callbacks) override {
        application::NetworkCallbacks tapped = callbacks;
        tapped.message = [&](uint32_t peer, const application::NetworkMessage& message, uint64_t bytes) {
            if (const auto* snapshot = std::get_if<application::MsgSnapshot>(&message)) watch_.Snapshot(*snapshot);
            if (callbacks.message) callbacks.message(peer, message, bytes);
        };
        inner_->Poll(timeoutMs, tapped);
    }
    uint64_t Send(uint32_t peer, const application::NetworkMessage& message, bool reliable) override {
        return inner_->Send(peer, message, reliable);
    }
    uint64_t SendToServer(const application::NetworkMessage& message, bool reliable) override {
        return inner_->SendToServer(message, reliable);
    }
    void Flush() override { inner_->Flush(); }
    void Shutdown() override { inner_->Shutdown(); }

private:
    std::unique_ptr<application::ClientNetworkPort> inner_;
    PredictionWatch& watch_;
};

}  // namespace zm_session_test
