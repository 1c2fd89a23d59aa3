// The authenticated join handshake and the published player identity. Their
// integers travel big-endian (network order), unlike the rest of the protocol.

#include "application/accounts/display_name.h"
#include "infra/adapters/codec_io.h"
#include "infra/adapters/codec_parts.h"
#include "infra/adapters/game_codec.h"
#include "infra/adapters/wire_ids.h"

namespace infra::adapters {

namespace {

// Each size counts the leading id byte: a hello is 1 + 2 for the version, a challenge 1 + 2 + 16 +
// 32, a proof 1 + 16 + 32. The identity's 24 is 1 id + 1 slot + 16 UUID + 2 name length + 4 tick,
// without the name's own bytes.
constexpr size_t kHelloBytes = 3;
constexpr size_t kChallengeBytes = 51;
constexpr size_t kProofBytes = 49;
constexpr size_t kIdentityFixedBytes = 24;
constexpr size_t kUuidBytes = 16;

Bytes Encode(const application::MsgAccountHello& m) {
    if (m.version != application::kAccountProtocolVersion) return {};
    Bytes bytes;
    bytes.reserve(kHelloBytes);
    Writer w(bytes);
    w.U8(Id(WireId::AccountHello));
    w.U16BE(m.version);
    return bytes;
}

Bytes Encode(const application::MsgAccountChallenge& m) {
    if (m.version != application::kAccountProtocolVersion) return {};
    Bytes bytes;
    bytes.reserve(kChallengeBytes);
    Writer w(bytes);
    w.U8(Id(WireId::AccountChallenge));
    w.U16BE(m.version);
    // WriteUuid can refuse its text after the id and version are already written, so the partial
    // bytes are dropped and an empty vector, the sign of a refused message, goes back instead.
    if (!WriteUuid(w, m.serverId)) return {};
    w.Bytes(m.challenge.data(), m.challenge.size());
    return bytes;
}

Bytes Encode(const application::MsgAccountProof& m) {
    Bytes bytes;
    bytes.reserve(kProofBytes);
    Writer w(bytes);
    w.U8(Id(WireId::AccountProof));
    if (!WriteUuid(w, m.ticketId)) return {};
    w.Bytes(m.proof.data(), m.proof.size());
    return bytes;
}

Bytes Encode(const application::MsgPlayerIdentity& m) {
    // As unsigned, a slot of -1 would become 4294967295, so this one comparison refuses both ends
    // of the range.
    if (static_cast<uint32_t>(m.slot) > kMaxSlot) return {};
    const std::string& name = m.profile.displayName;
    if (!application::accounts::IsValidDisplayName(name)) return {};
    Bytes bytes;
    bytes.reserve(kIdentityFixedBytes + name.size());
    Writer w(bytes);
    w.U8(Id(WireId::PlayerIdentity));
    w.U8(static_cast<uint8_t>(m.slot));
    if (!WriteUuid(w, m.profile.id)) return {};
    // The length counts bytes, not characters. The tick follows the name and so starts at offset
    // 20 + length: a 5-byte name puts it at 25 and gives 29 bytes in all.
    w.U16BE(static_cast<uint16_t>(name.size()));
    w.Text(name);
    w.U32BE(m.validFromTick);
    return bytes;
}

bool DecodeHello(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    // The size must match exactly, so trailing bytes are refused as well as missing ones. The
    // reader starts at data + 1 because DecodeAccount has already used the id byte.
    if (size != kHelloBytes) return false;
    Reader r(data + 1, size - 1);
    application::MsgAccountHello m;
    m.version = r.U16BE();
    if (m.version != application::kAccountProtocolVersion) return false;
    out = m;
    return true;
}

bool DecodeChallenge(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    if (size != kChallengeBytes) return false;
    Reader r(data + 1, size - 1);
    application::MsgAccountChallenge m;
    m.version = r.U16BE();
    if (m.version != application::kAccountProtocolVersion) return false;
    m.serverId = ReadUuid(r.Take(kUuidBytes));
    if (m.serverId.empty()) return false;
    r.Bytes(m.challenge.data(), m.challenge.size());
    // The caller's value is assigned only after the last check, so a refused message leaves it
    // untouched.
    out = std::move(m);
    return true;
}

bool DecodeProof(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    if (size != kProofBytes) return false;
    Reader r(data + 1, size - 1);
    application::MsgAccountProof m;
    m.ticketId = ReadUuid(r.Take(kUuidBytes));
    if (m.ticketId.empty()) return false;
    r.Bytes(m.proof.data(), m.proof.size());
    out = std::move(m);
    return true;
}

bool DecodeIdentity(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    if (size < kIdentityFixedBytes) return false;
    Reader r(data + 1, size - 1);
    application::MsgPlayerIdentity m;
    const uint8_t slot = r.U8();
    if (slot > kMaxSlot) return false;
    // The UUID is only located here and parsed once the length check has passed. The 24-byte
    // minimum already covers the reads up to the end of the length field at offset 20.
    const uint8_t* uuid = r.Take(kUuidBytes);
    const uint16_t n = r.U16BE();
    // With n = 5 the size must be 29. This equality keeps the reads of the name and the tick
    // inside the buffer.
    if (n > application::accounts::kMaxDisplayNameBytes || size != kIdentityFixedBytes + n) {
        return false;
    }
    m.slot = slot;
    m.profile.id = ReadUuid(uuid);
    if (m.profile.id.empty()) return false;
    const uint8_t* name = r.Take(n);
    m.profile.displayName.assign(reinterpret_cast<const char*>(name), n);
    if (!application::accounts::IsValidDisplayName(m.profile.displayName)) return false;
    m.validFromTick = r.U32BE();
    out = std::move(m);
    return true;
}

}  // namespace

// A message of another type and one that its encoder refused both give an empty vector, so the
// caller cannot tell them apart.
std::vector<uint8_t> EncodeAccountMessage(const application::NetworkMessage& message) {
    if (const auto* m = std::get_if<application::MsgAccountHello>(&message)) return Encode(*m);
    if (const auto* m = std::get_if<application::MsgAccountChallenge>(&message)) return Encode(*m);
    if (const auto* m = std::get_if<application::MsgAccountProof>(&message)) return Encode(*m);
    if (const auto* m = std::get_if<application::MsgPlayerIdentity>(&message)) return Encode(*m);
    return {};
}

// Needs at least one byte, since data[0] picks the decoder before any size is checked.
bool DecodeAccount(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    switch (static_cast<WireId>(data[0])) {
        case WireId::AccountHello: return DecodeHello(data, size, out);
        case WireId::AccountChallenge: return DecodeChallenge(data, size, out);
        case WireId::AccountProof: return DecodeProof(data, size, out);
        case WireId::PlayerIdentity: return DecodeIdentity(data, size, out);
        default: return false;
    }
}

}  // namespace infra::adapters
