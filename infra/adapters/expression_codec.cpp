// Emotes and the typing indicator: tiny fixed layouts whose kind, value and
// duration combinations are checked the same way on both sides.

#include "infra/adapters/codec_io.h"
#include "infra/adapters/codec_parts.h"
#include "infra/adapters/wire_ids.h"

namespace infra::adapters {

namespace {

using application::ExpressionKind;

// Sizes count the id byte, and DecodeExpression compares them for equality, so a packet with
// trailing bytes is refused like a short one.
constexpr size_t kExpressionCapabilitiesBytes = 2;
constexpr size_t kRequestBytes = 3;
constexpr size_t kBroadcastBytes = 6;
constexpr uint8_t kMaxExpressionSlot = 15;

constexpr uint8_t Kind(ExpressionKind kind) { return static_cast<uint8_t>(kind); }

bool ValidExpressionVersion(uint16_t version) { return version == 1 || version == 2; }

bool IsEmote(uint8_t value) { return value >= 1 && value <= application::kMaxEmote; }

// A request may ask for an emote or report typing as 0 or 1. Clear has no branch here, so it is
// accepted in a broadcast but refused in a request.
bool ValidRequest(uint8_t kind, uint8_t value) {
    if (kind == Kind(ExpressionKind::Emote)) return IsEmote(value);
    if (kind == Kind(ExpressionKind::Typing)) return value <= 1;
    return false;
}

bool ValidBroadcast(int32_t slot, uint8_t kind, uint8_t value, uint16_t durationMs) {
    // The cast folds both bounds into one test: slot -1 becomes 4294967295, which is above 15 and
    // refused like slot 16.
    if (static_cast<uint32_t>(slot) > kMaxExpressionSlot) return false;
    if (kind == Kind(ExpressionKind::Emote)) {
        return IsEmote(value) && durationMs >= 1 && durationMs <= application::kMaxEmoteDurationMs;
    }
    if (kind == Kind(ExpressionKind::Typing)) {
        // Typing that starts needs a duration of at least 1 ms; typing that stops must carry 0, so
        // a stop with a leftover duration is refused.
        if (value == 1) return durationMs >= 1 && durationMs <= application::kMaxTypingDurationMs;
        return value == 0 && durationMs == 0;
    }
    if (kind == Kind(ExpressionKind::Clear)) return value == 0 && durationMs == 0;
    return false;
}

}  // namespace

Bytes EncodeExpression(const application::MsgExpressionCapabilities& m) {
    // Checked at full width before the cast to one byte; otherwise version 257 would go out as 1.
    if (!ValidExpressionVersion(m.version)) return {};
    return {Id(WireId::ExpressionCapabilities), static_cast<uint8_t>(m.version)};
}

Bytes EncodeExpression(const application::MsgExpressionRequest& m) {
    if (!ValidRequest(m.kind, m.value)) return {};
    return {Id(WireId::ExpressionRequest), m.kind, m.value};
}

Bytes EncodeExpression(const application::MsgPlayerExpression& m) {
    if (!ValidBroadcast(m.slot, m.kind, m.value, m.durationMs)) return {};
    Bytes bytes;
    bytes.reserve(kBroadcastBytes);
    Writer w(bytes);
    w.U8(Id(WireId::PlayerExpression));
    w.U8(static_cast<uint8_t>(m.slot));
    w.U8(m.kind);
    w.U8(m.value);
    w.U16(m.durationMs);
    return bytes;
}

bool DecodeExpression(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    // Reads the first byte with no size test of its own: DecodeNetworkMessage has already refused
    // null and empty packets, and another caller must do the same.
    switch (static_cast<WireId>(data[0])) {
        case WireId::ExpressionCapabilities: {
            // The size is compared first, so data[1] is read just when it exists.
            if (size != kExpressionCapabilitiesBytes || !ValidExpressionVersion(data[1])) return false;
            application::MsgExpressionCapabilities m;
            m.version = data[1];
            out = m;
            return true;
        }
        case WireId::ExpressionRequest: {
            if (size != kRequestBytes || !ValidRequest(data[1], data[2])) return false;
            application::MsgExpressionRequest m;
            m.kind = data[1];
            m.value = data[2];
            out = m;
            return true;
        }
        case WireId::PlayerExpression: {
            if (size != kBroadcastBytes) return false;
            // The id is skipped, which leaves five bytes: slot, kind and value at one each and a
            // two-byte duration, in the order the encoder writes them.
            Reader r(data + 1, size - 1);
            application::MsgPlayerExpression m;
            m.slot = r.U8();
            m.kind = r.U8();
            m.value = r.U8();
            m.durationMs = r.U16();
            if (!ValidBroadcast(m.slot, m.kind, m.value, m.durationMs)) return false;
            out = m;
            return true;
        }
        default: return false;
    }
}

}  // namespace infra::adapters
