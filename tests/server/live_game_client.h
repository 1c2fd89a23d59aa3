#pragma once

// A scripted game client over a raw ENet connection: it speaks the game's
// codec, reassembles snapshot fragments and keeps what it received in order.

#include <chrono>
#include <optional>
#include <variant>
#include <vector>

#include "application/network_message.h"
#include "infra/adapters/game_codec.h"
#include "infra/adapters/snapshot_assembler.h"
#include "tests/server/enet_test_client.h"

namespace zm_test {

class LiveGameClient {
public:
    bool Connect(uint16_t port) {
        if (!raw_.Connect(port)) return false;
        return PumpUntil([&] { Service(); }, [&] { return raw_.connected; });
    }

    void Send(const application::NetworkMessage& message, bool reliable = true) {
        raw_.Send(infra::adapters::EncodeNetworkMessage(message), reliable ? 0 : 1, reliable);
    }

    // Receives what arrived; snapshots are reassembled from their fragments.
    void Service() {
        raw_.Service();
        for (; taken_ < raw_.received.size(); ++taken_) {
            const std::vector<uint8_t>& bytes = raw_.received[taken_].bytes;
            if (bytes.empty()) continue;
            application::NetworkMessage message;
            if (bytes[0] == kFragmentId) {
                application::MsgSnapshot snapshot;
                if (assembler_.Accept(bytes.data(), bytes.size(), std::chrono::steady_clock::now(), snapshot) ==
                    infra::adapters::AssemblyOutcome::Complete) {
                    messages.emplace_back(snapshot);
                }
            } else if (infra::adapters::DecodeNetworkMessage(bytes.data(), bytes.size(), message)) {
                messages.push_back(std::move(message));
            }
        }
    }

    bool Disconnected() const { return raw_.disconnected; }
    void Disconnect() {
        raw_.Disconnect();
        PumpUntil([&] { Service(); }, [&] { return raw_.disconnected; }, std::chrono::milliseconds(10000));
    }

    template <typename T>
    std::vector<T> All() const {
        std::vector<T> out;
        for (const auto& m : messages) {
            if (const T* t = std::get_if<T>(&m)) out.push_back(*t);
        }
        return out;
    }

    template <typename T>
    std::optional<T> Last() const {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
            if (const T* t = std::get_if<T>(&*it)) return *t;
        }
        return std::nullopt;
    }

    // The player record of `id` in the newest snapshot, if any.
    std::optional<application::SnapshotPlayer> PlayerInLastSnapshot(int id) const {
        const std::optional<application::MsgSnapshot> snapshot = Last<application::MsgSnapshot>();
        if (!snapshot) return std::nullopt;
        for (uint8_t i = 0; i < snapshot->playerCount; ++i) {
            if (snapshot->players[i].id == id) return snapshot->players[i];
        }
        return std::nullopt;
    }

    std::vector<application::NetworkMessage> messages;

private:
    static constexpr uint8_t kFragmentId = 30;
    EnetTestClient raw_;
    infra::adapters::SnapshotAssembler assembler_;
    size_t taken_ = 0;
};

inline application::MsgJoin JoinNamed(const char* name) {
    application::MsgJoin join;
    for (size_t i = 0; name[i] != '\0' && i + 1 < join.name.size(); ++i) join.name[i] = name[i];
    return join;
}

inline application::MsgNetworkCapabilities Capability(uint16_t value) {
    application::MsgNetworkCapabilities message;
    message.version = value;
    return message;
}

}  // namespace zm_test
