#pragma once

// A scripted game client over a raw ENet connection: it speaks the game's
// codec, reassembles snapshot fragments and keeps what it received in order.

#include <array>
#include <chrono>
#include <optional>
#include <type_traits>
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
                    Keep(application::NetworkMessage(snapshot));
                }
            } else if (infra::adapters::DecodeNetworkMessage(bytes.data(), bytes.size(), message)) {
                Keep(std::move(message));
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

    // The newest message of its kind: found at once, since a match's
    // snapshots pile up fifty a second in front of the first messages.
    template <typename T>
    std::optional<T> Last() const {
        constexpr size_t kind = KindOf<T>(static_cast<application::NetworkMessage*>(nullptr));
        const size_t kept = newest_[kind];
        if (kept == 0) return std::nullopt;
        return std::get<T>(messages[kept - 1]);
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
    static constexpr size_t kKinds = std::variant_size_v<application::NetworkMessage>;

    template <typename T, typename... Kinds>
    static constexpr size_t KindOf(std::variant<Kinds...>*) {
        constexpr bool same[] = {std::is_same_v<T, Kinds>...};
        size_t kind = 0;
        while (!same[kind]) ++kind;
        return kind;
    }

    void Keep(application::NetworkMessage message) {
        const size_t kind = message.index();
        messages.push_back(std::move(message));
        newest_[kind] = messages.size();
    }

    EnetTestClient raw_;
    infra::adapters::SnapshotAssembler assembler_;
    size_t taken_ = 0;
    // One past the index of the newest message of each kind; 0 for none yet.
    std::array<size_t, kKinds> newest_{};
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
