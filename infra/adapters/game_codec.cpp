/*
 * Turns each game message into one packet and back. EncodeNetworkMessage picks an encoder by the
 * message's type at compile time, DecodeNetworkMessage picks a decoder by byte 0, and both keep
 * the small fixed layouts here and pass the other families to their own codecs. Each layout is
 * written field by field in an Encode overload and read back in the same order by its decoder, so
 * the two must change together with the size constant they share. Decoders fill a local message
 * and assign it to the output as their last step, after the checks.
 */
#include "infra/adapters/game_codec.h"

#include <type_traits>

#include "infra/adapters/codec_io.h"
#include "infra/adapters/codec_parts.h"
#include "infra/adapters/netcode_codec.h"
#include "infra/adapters/wire_ids.h"
#include "infra/maps/map_files.h"

namespace infra::adapters {

namespace {

// Whole packet sizes, id and filler included. The encoders just reserve them, while the decoders
// demand them exactly, so a field added without raising its constant makes the receiver refuse the
// packet.
constexpr size_t kJoinBytes = 20;
constexpr size_t kWelcomeBytes = 8;
constexpr size_t kInputBytes = 32;
constexpr size_t kKillEventBytes = 12;
constexpr size_t kJoinDeniedBytes = 4;
constexpr size_t kTelemetryBytes = 36;
// Bounds the legacy snapshot alone; slots elsewhere are checked against core::kMaxPlayers.
constexpr uint8_t kMaxLegacyGamePlayers = 8;
constexpr int32_t kNoPlayer = -1;

// Slots index the receivers' per-player tables, so a decoded slot is always
// one of the 16 or, where the message allows it, the single "no player" value.
bool IsSlot(int64_t slot) { return slot >= 0 && slot < core::kMaxPlayers; }

// A killer outside the slots means that no player made the kill.
int32_t KillerSlot(int32_t killer) { return IsSlot(killer) ? killer : kNoPlayer; }

// Starts a fixed layout in one allocation of its exact size.
Bytes Start(size_t size) {
    Bytes bytes;
    bytes.reserve(size);
    return bytes;
}

Bytes Encode(const application::MsgJoin& message) {
    Bytes bytes = Start(kJoinBytes);
    Writer w(bytes);
    w.U8(Id(WireId::Join));
    w.Zeros(3);
    // The whole name buffer is written whatever the length of the text, since the layout is fixed:
    // 1 id byte and 3 zeros leave 16 of the 20 bytes for it.
    w.Bytes(message.name.data(), message.name.size());
    return bytes;
}

Bytes Encode(const application::MsgWelcome& message) {
    // DecodeWelcome refuses such a slot too, so the message is dropped here instead of being sent
    // in vain.
    if (!IsSlot(message.slot)) return {};
    Bytes bytes = Start(kWelcomeBytes);
    Writer w(bytes);
    w.U8(Id(WireId::Welcome));
    w.Zeros(3);
    w.U32(message.slot);
    return bytes;
}

Bytes Encode(const application::MsgJoinDenied& message) {
    Bytes bytes = Start(kJoinDeniedBytes);
    Writer w(bytes);
    w.U8(Id(WireId::JoinDenied));
    w.U8(static_cast<uint8_t>(message.reason));
    w.Zeros(2);
    return bytes;
}

Bytes Encode(const application::MsgInput& message) {
    Bytes bytes = Start(kInputBytes);
    Writer w(bytes);
    w.U8(Id(WireId::Input));
    w.Zeros(3);
    w.U32(message.tick);
    // The casts keep the bit pattern of a negative value: -1 travels as 255, and DecodeInput's
    // cast to signed char makes it -1 again.
    w.U8(static_cast<uint8_t>(message.input.left));
    w.U8(static_cast<uint8_t>(message.input.right));
    w.U8(static_cast<uint8_t>(message.input.jump));
    w.U8(static_cast<uint8_t>(message.input.hook));
    w.U8(static_cast<uint8_t>(message.input.fire));
    // The five controls end at offset 13. Three zeros bring the layout to 16 and eight more to 24,
    // where the two aim floats complete the 32 bytes.
    w.Zeros(3 + 8);
    w.F32(message.aimOffset.x);
    w.F32(message.aimOffset.y);
    return bytes;
}

Bytes Encode(const application::MsgKillEvent& message) {
    if (!IsSlot(message.victim)) return {};
    Bytes bytes = Start(kKillEventBytes);
    Writer w(bytes);
    w.U8(Id(WireId::KillEvent));
    w.Zeros(3);
    // The two slots are treated differently: a killer of 40 is sent as -1 and the event survives,
    // while a victim outside the slots has already made the encoder refuse it.
    w.I32(KillerSlot(message.killer));
    w.I32(message.victim);
    return bytes;
}

Bytes Encode(const application::MsgServerTelemetry& message) {
    Bytes bytes = Start(kTelemetryBytes);
    Writer w(bytes);
    w.U8(Id(WireId::ServerTelemetry));
    w.U8(message.players);
    w.U8(message.alivePlayers);
    w.U8(message.deepestInputQueue);
    w.U8(message.spectators);
    // Id, four counters and these three zeros make 8 bytes; the seven four-byte fields that follow
    // bring the packet to 36.
    w.Zeros(3);
    w.U32(message.serverTick);
    w.U32(message.replayFrames);
    w.U32(message.replayCapacity);
    w.U32(message.explosionHistoryEntries);
    w.F32(message.explosionHistoryCapacity);
    w.F32(message.explosionsRecorded);
    w.I32(message.killEventsSent);
    return bytes;
}

Bytes EncodeMapData(const application::MapDocument& document) {
    // The header is reserved first and patched afterwards so that a body of up
    // to 16 MiB is never copied to prepend it.
    Bytes bytes(kMapDataHeaderBytes, 0);
    // The map is appended behind the reserved header, so the buffer must already hold those 8
    // bytes. On failure the partly filled buffer is dropped and an empty packet returned.
    if (!infra::AppendSerializedMap(document, bytes)) return {};
    // The limit applies to the body alone, so a body of exactly 16 MiB still passes. It also keeps
    // the length below within 32 bits.
    if (bytes.size() > kMapDataHeaderBytes + kMaxSerializedMapBytes) return {};
    Writer w(bytes);
    bytes[0] = Id(WireId::MapData);
    // Stores the body length at offset 4, without the header: a packet of 1008 bytes carries 1000.
    // Bytes 1 to 3 keep the zeros they were created with.
    w.PatchU32(4, static_cast<uint32_t>(bytes.size() - kMapDataHeaderBytes));
    return bytes;
}

Bytes EncodeSnapshot(const application::MsgSnapshot& snapshot) {
    // A version not listed, 4 among them, takes the legacy layout, which is refused above 8
    // players.
    switch (snapshot.netcodeVersion) {
        case 2: case 3: case 5: case 6: case 7: case 8:
            return EncodeNetcodeMessage(snapshot);
        default:
            if (snapshot.playerCount > kMaxLegacyGamePlayers) return {};
            return EncodeLegacySnapshot(snapshot);
    }
}

bool DecodeJoin(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    if (size != kJoinBytes) return false;
    application::MsgJoin message;
    Reader r(data, size);
    r.Skip(4);
    r.Bytes(message.name.data(), message.name.size());
    // The sender may have filled the whole buffer, so the last byte is overwritten to guarantee a
    // terminator. A name that uses all 16 bytes loses its last character.
    message.name.back() = '\0';
    out = std::move(message);
    return true;
}

bool DecodeWelcome(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    if (size != kWelcomeBytes) return false;
    Reader r(data, size);
    r.Skip(4);
    application::MsgWelcome message;
    message.slot = r.U32();
    // IsSlot takes 64 bits, so four bytes of 0xFF are refused whether the field holds them as -1
    // or as 4294967295.
    if (!IsSlot(message.slot)) return false;
    out = message;
    return true;
}

bool DecodeJoinDenied(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    if (size != kJoinDeniedBytes) return false;
    application::MsgJoinDenied message;
    message.reason = static_cast<application::JoinDeniedReason>(data[1]);
    out = message;
    return true;
}

bool DecodeInput(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    if (size != kInputBytes) return false;
    Reader r(data, size);
    r.Skip(4);
    application::MsgInput message;
    message.tick = r.U32();
    message.input.left = static_cast<signed char>(r.U8());
    message.input.right = static_cast<signed char>(r.U8());
    message.input.jump = static_cast<signed char>(r.U8());
    message.input.hook = static_cast<signed char>(r.U8());
    message.input.fire = static_cast<signed char>(r.U8());
    // Steps over the same 11 filler bytes that the encoder writes as zeros; their content is not
    // examined.
    r.Skip(3 + 8);
    message.aimOffset.x = r.F32();
    message.aimOffset.y = r.F32();
    out = message;
    return true;
}

bool DecodeKillEvent(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    if (size != kKillEventBytes) return false;
    Reader r(data, size);
    r.Skip(4);
    application::MsgKillEvent message;
    // The sender's value is not relied on: a killer outside the slots becomes -1 here as well, so
    // receivers have one "no player" value to handle.
    message.killer = KillerSlot(r.I32());
    message.victim = r.I32();
    if (!IsSlot(message.victim)) return false;
    out = message;
    return true;
}

bool DecodeTelemetry(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    if (size != kTelemetryBytes) return false;
    Reader r(data, size);
    // Just the id is skipped, unlike in the layouts that skip four bytes, because the counters
    // start at byte 1.
    r.Skip(1);
    application::MsgServerTelemetry message;
    message.players = r.U8();
    message.alivePlayers = r.U8();
    message.deepestInputQueue = r.U8();
    message.spectators = r.U8();
    r.Skip(3);
    message.serverTick = r.U32();
    message.replayFrames = r.U32();
    message.replayCapacity = r.U32();
    message.explosionHistoryEntries = r.U32();
    message.explosionHistoryCapacity = r.F32();
    message.explosionsRecorded = r.F32();
    message.killEventsSent = r.I32();
    out = message;
    return true;
}

bool DecodeMapData(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    // The first test must come first: with fewer than 8 bytes the unsigned subtraction would wrap
    // round to a huge number.
    if (size < kMapDataHeaderBytes || size - kMapDataHeaderBytes > kMaxSerializedMapBytes) {
        return false;
    }
    Reader r(data, size);
    r.Skip(4);
    const uint32_t n = r.U32();
    // The stated length must match the packet exactly: 1000 needs a packet of 1008 bytes. An empty
    // body is refused, and bounding n before the addition keeps the sum from overflowing where
    // size_t has 32 bits.
    if (n == 0 || n > size - kMapDataHeaderBytes || size != n + kMapDataHeaderBytes) return false;
    application::MsgMapData message;
    // Parsed into the local message, so a map that fails halfway never reaches the caller's
    // object.
    if (!infra::DeserializeMap(message.document, data + kMapDataHeaderBytes, n)) return false;
    out = std::move(message);
    return true;
}

// Compact snapshots of these versions are cut into fragments; a whole one
// arriving as a single packet is not from a conforming sender.
bool IsFragmentedSnapshotVersion(uint8_t version) {
    // True for 3 and 5 to 8. Of the versions EncodeSnapshot sends in compact form, that leaves 2
    // as the one accepted in a single packet.
    return version == 3 || (version >= 5 && version <= 8);
}

}  // namespace

std::vector<uint8_t> EncodeNetworkMessage(const application::NetworkMessage& message) {
    return std::visit(
        [&message](const auto& m) -> Bytes {
            using T = std::decay_t<decltype(m)>;
            using namespace application;
            if constexpr (std::is_same_v<T, MsgJoin> || std::is_same_v<T, MsgWelcome> ||
                          std::is_same_v<T, MsgJoinDenied> || std::is_same_v<T, MsgInput> ||
                          std::is_same_v<T, MsgKillEvent> ||
                          std::is_same_v<T, MsgServerTelemetry>) {
                // Overload resolution on m's type selects the matching fixed layout above.
                return Encode(m);
            } else if constexpr (std::is_same_v<T, MsgSnapshot>) {
                return EncodeSnapshot(m);
            } else if constexpr (std::is_same_v<T, MsgMapData>) {
                return EncodeMapData(m.document);
            } else if constexpr (std::is_same_v<T, MsgSessionCommand> ||
                                 std::is_same_v<T, MsgSessionInfo>) {
                return EncodeSession(m);
            } else if constexpr (std::is_same_v<T, MsgTutorialState> ||
                                 std::is_same_v<T, MsgTutorialCommand>) {
                return EncodeTutorial(m);
            } else if constexpr (std::is_same_v<T, MsgChatSend> ||
                                 std::is_same_v<T, MsgChatMessage> ||
                                 std::is_same_v<T, MsgChatNotice>) {
                return EncodeChat(m);
            } else if constexpr (std::is_same_v<T, MsgAccountHello> ||
                                 std::is_same_v<T, MsgAccountChallenge> ||
                                 std::is_same_v<T, MsgAccountProof> ||
                                 std::is_same_v<T, MsgPlayerIdentity>) {
                // Takes the whole variant and not m, because this encoder's public signature
                // accepts a NetworkMessage; the cosmetic branch does the same.
                return EncodeAccountMessage(message);
            } else if constexpr (std::is_same_v<T, MsgNetworkCapabilities>) {
                return EncodeNetworkCapabilities(m);
            } else if constexpr (std::is_same_v<T, MsgInputBatch>) {
                return EncodeInputBatch(m);
            } else if constexpr (std::is_same_v<T, MsgExpressionCapabilities> ||
                                 std::is_same_v<T, MsgExpressionRequest> ||
                                 std::is_same_v<T, MsgPlayerExpression>) {
                return EncodeExpression(m);
            } else if constexpr (std::is_same_v<T, MsgManagedClientReady> ||
                                 std::is_same_v<T, MsgManagedMatchState>) {
                return EncodeManaged(m);
            } else {
                // Guards the last branch: a type added to NetworkMessage without a branch of its
                // own stops the build here, where it would otherwise be passed to the cosmetic
                // encoder.
                static_assert(std::is_same_v<T, MsgCosmeticCapabilities> ||
                              std::is_same_v<T, MsgCosmeticRequest> ||
                              std::is_same_v<T, MsgPlayerCosmetics>);
                return EncodeCosmeticMessage(message);
            }
        },
        message);
}

bool DecodeNetworkMessage(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    // The decoders below rely on this test, as the dispatch and several of them read the first
    // byte unconditionally.
    if (data == nullptr || size == 0) return false;
    switch (static_cast<WireId>(data[0])) {
        case WireId::Join: return DecodeJoin(data, size, out);
        case WireId::Welcome: return DecodeWelcome(data, size, out);
        case WireId::Input: return DecodeInput(data, size, out);
        case WireId::LegacySnapshot: return DecodeLegacySnapshot(data, size, out);
        case WireId::KillEvent: return DecodeKillEvent(data, size, out);
        case WireId::MapData: return DecodeMapData(data, size, out);
        case WireId::JoinDenied: return DecodeJoinDenied(data, size, out);
        case WireId::ServerTelemetry: return DecodeTelemetry(data, size, out);
        case WireId::SessionCommand:
        case WireId::SessionInfo:
        case WireId::TutorialState:
        case WireId::TutorialCommand: return DecodeSessionControlMessage(data, size, out);
        case WireId::ChatSend:
        case WireId::ChatMessage:
        case WireId::ChatNotice: return DecodeChat(data, size, out);
        case WireId::AccountHello:
        case WireId::AccountChallenge:
        case WireId::AccountProof:
        case WireId::PlayerIdentity: return DecodeAccount(data, size, out);
        case WireId::CompactSnapshot:
            // The version is byte 1, so the size is tested before it is read. A packet with the id
            // alone goes on to the netcode decoder.
            if (size > 1 && IsFragmentedSnapshotVersion(data[1])) return false;
            return DecodeNetcodeMessage(data, size, out);
        case WireId::NetworkCapabilities:
        case WireId::InputBatch: return DecodeNetcodeMessage(data, size, out);
        case WireId::ExpressionCapabilities:
        case WireId::ExpressionRequest:
        case WireId::PlayerExpression: return DecodeExpression(data, size, out);
        case WireId::ManagedMatchState:
        case WireId::ManagedClientReady: return DecodeManaged(data, size, out);
        case WireId::CosmeticCapabilities:
        case WireId::CosmeticRequest:
        case WireId::PlayerCosmetics: return DecodeCosmetic(data, size, out);
        default:
            // Content-transfer packets and snapshot fragments are routed by the
            // transports before decoding; anything else is unknown.
            return false;
    }
}

std::vector<uint8_t> BinaryMapPacketCodec::BuildPacket(
    const application::MapDocument& document) const {
    // Shares the encoder used for MsgMapData, so the 16 MiB limit holds here too and a refused
    // document gives an empty vector.
    return EncodeMapData(document);
}

}  // namespace infra::adapters
