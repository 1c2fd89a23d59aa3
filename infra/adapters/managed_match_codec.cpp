// The managed-match state and the client's readiness: length-prefixed texts
// and little-endian integers, checked as a whole by Valid on both sides so a
// broken state is never sent and never reaches the match flow.

#include <algorithm>

#include "application/accounts/display_name.h"
#include "infra/adapters/codec_io.h"
#include "infra/adapters/codec_parts.h"
#include "infra/adapters/wire_ids.h"

namespace infra::adapters {

namespace {

// Bounds the whole packet, id and format bytes included. The decoders test it before reading a
// field, the state encoder after writing the last one, so the encoder never hands out a state that
// DecodeState would refuse for its size.
constexpr size_t kMaxManagedPacketBytes = 4096;
// Written as the second byte of both messages. Both decoders refuse any other value before reading
// a field, so a changed field layout needs a new number here.
constexpr uint8_t kManagedFormat = 1;
constexpr size_t kUuidTextBytes = 36;
constexpr size_t kMaxModeBytes = 16;
constexpr size_t kMaxEndReasonBytes = 32;
constexpr int32_t kMaxManagedSlot = 15;

constexpr const char* kModes[] = {"ranked_duel", "casual_duel", "ranked_classic",
                                  "casual_classic"};
constexpr const char* kEndReasons[] = {"rounds", "forfeit", "time_limit", "last_survivor"};

template <size_t N>
bool OneOf(const std::string& text, const char* const (&words)[N]) {
    return std::any_of(std::begin(words), std::end(words),
                       [&text](const char* word) { return text == word; });
}

// Runs before the first byte is written in EncodeManaged and after the last one is read in
// DecodeState, so a rule tightened here changes both what is sent and what is accepted. The
// participant count is bounded before the loop uses it to index participants.
bool Valid(const application::MsgManagedMatchState& m) {
    if (m.mapGeneration == 0 || m.revision == 0) return false;
    if (!Uuid(m.matchId) || !Uuid(m.allocationId)) return false;
    if (!OneOf(m.mode, kModes)) return false;
    if (m.phase > application::kManagedPhaseFinished) return false;
    if (m.participantCount < 1 || m.participantCount > core::kMaxPlayers) return false;
    // Keeps ready <= expected <= participants: 2, 3 and 4 pass, while 3 ready of 2 expected is
    // refused.
    if (m.readyPlayers > m.expectedPlayers || m.expectedPlayers > m.participantCount) return false;
    if (m.currentRound == 0 || m.rounds > application::kMaxManagedRounds ||
        m.countdownMs > application::kMaxManagedCountdownMs) {
        return false;
    }
    if (m.endReason.size() > kMaxEndReasonBytes) return false;
    // An empty reason is accepted in every phase; any other text has to match a listed word
    // exactly.
    if (!m.endReason.empty() && !OneOf(m.endReason, kEndReasons)) return false;
    for (size_t i = 0; i < m.participantCount; ++i) {
        const application::NetManagedMatchParticipant& p = m.participants[i];
        if (p.slot < 0 || p.slot > kMaxManagedSlot || !Uuid(p.playerId)) return false;
        // Comparing only with earlier entries still covers each pair once. A shared slot or a
        // shared player id is enough to refuse the state.
        for (size_t k = 0; k < i; ++k) {
            if (m.participants[k].slot == p.slot || m.participants[k].playerId == p.playerId) {
                return false;
            }
        }
        if (!p.displayName.empty() && !application::accounts::IsValidDisplayName(p.displayName)) {
            return false;
        }
        if (p.placement > m.participantCount) return false;
        // The cast also catches negative wins: -1 becomes 4294967295, which is above a current
        // round of, say, 3.
        if (static_cast<uint32_t>(p.roundWins) > m.currentRound) return false;
        // Placement 0 is accepted until the match is finished; from then on each participant needs
        // one from 1 to participantCount. Equal placements are not refused.
        if (m.phase == application::kManagedPhaseFinished && p.placement == 0) return false;
    }
    return true;
}

// Accepts only 0 and 1, so a flag has a single encoding. Any other byte marks the reader as failed
// and leaves the flag untouched.
bool ReadFlag(Reader& r, bool& flag) {
    const uint8_t byte = r.U8();
    if (byte > 1) {
        r.Fail();
        return false;
    }
    flag = byte != 0;
    return r.Ok();
}

// Reads the fields in exactly the order EncodeManaged writes them, so the two must change
// together. The result is built in a local message, and out is assigned only once everything has
// passed.
bool DecodeState(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    if (size < 2 || size > kMaxManagedPacketBytes || data[1] != kManagedFormat) return false;
    Reader r(data, size);
    r.Skip(2);
    application::MsgManagedMatchState m;
    m.mapGeneration = r.U32();
    m.revision = r.U32();
    m.matchId = r.Text(kUuidTextBytes);
    m.allocationId = r.Text(kUuidTextBytes);
    m.mode = r.Text(kMaxModeBytes);
    m.phase = r.U8();
    m.currentRound = r.U32();
    m.rounds = r.U32();
    m.matchTimeMs = r.U64();
    m.roundRemainingMs = r.U64();
    m.countdownMs = r.U64();
    m.readyPlayers = r.U8();
    m.expectedPlayers = r.U8();
    m.participantCount = r.U8();
    m.endReason = r.Text(kMaxEndReasonBytes);
    // The count comes straight from the packet and must be bounded before the loop indexes
    // participants with it; Valid runs too late for that.
    if (!r.Ok() || m.participantCount > core::kMaxPlayers) return false;
    for (size_t i = 0; i < m.participantCount; ++i) {
        application::NetManagedMatchParticipant& p = m.participants[i];
        p.slot = r.U8();
        p.playerId = r.Text(kUuidTextBytes);
        p.displayName = r.Text(application::accounts::kMaxDisplayNameBytes);
        p.eliminations = r.I32();
        p.roundWins = r.I32();
        p.survivalMs = r.U64();
        p.placement = r.U8();
        if (!ReadFlag(r, p.connected) || !ReadFlag(r, p.ready) || !ReadFlag(r, p.forfeited) ||
            !ReadFlag(r, p.surviving)) {
            return false;
        }
    }
    // Bytes left over after the last participant make the packet invalid, even when every field is
    // good.
    if (!r.AtEnd() || !r.Ok() || !Valid(m)) return false;
    out = std::move(m);
    return true;
}

// Applies the same two conditions as the matching encoder: a nonzero map generation and a
// well-formed allocation id.
bool DecodeReady(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    if (size < 2 || size > kMaxManagedPacketBytes || data[1] != kManagedFormat) return false;
    Reader r(data, size);
    r.Skip(2);
    application::MsgManagedClientReady m;
    m.mapGeneration = r.U32();
    m.allocationId = r.Text(kUuidTextBytes);
    if (!r.AtEnd() || m.mapGeneration == 0 || !Uuid(m.allocationId)) return false;
    out = std::move(m);
    return true;
}

}  // namespace

Bytes EncodeManaged(const application::MsgManagedClientReady& m) {
    if (m.mapGeneration == 0 || !Uuid(m.allocationId)) return {};
    Bytes bytes;
    // Seven bytes are the id, the format, four for the generation and one for the text's length;
    // with a 36-byte id the packet takes 43.
    bytes.reserve(7 + m.allocationId.size());
    Writer w(bytes);
    w.U8(Id(WireId::ManagedClientReady));
    w.U8(kManagedFormat);
    w.U32(m.mapGeneration);
    w.ShortText(m.allocationId);
    return bytes;
}

// An empty result means the state was refused, either by Valid or for its size, so callers have to
// check for it before sending.
Bytes EncodeManaged(const application::MsgManagedMatchState& m) {
    if (!Valid(m)) return {};
    Bytes bytes;
    Writer w(bytes);
    w.U8(Id(WireId::ManagedMatchState));
    w.U8(kManagedFormat);
    w.U32(m.mapGeneration);
    w.U32(m.revision);
    w.ShortText(m.matchId);
    w.ShortText(m.allocationId);
    w.ShortText(m.mode);
    w.U8(m.phase);
    w.U32(m.currentRound);
    w.U32(m.rounds);
    w.U64(m.matchTimeMs);
    w.U64(m.roundRemainingMs);
    w.U64(m.countdownMs);
    w.U8(m.readyPlayers);
    w.U8(m.expectedPlayers);
    w.U8(m.participantCount);
    w.ShortText(m.endReason);
    for (size_t i = 0; i < m.participantCount; ++i) {
        const application::NetManagedMatchParticipant& p = m.participants[i];
        // Valid has already limited the slot to 0 through 15, so narrowing it to one byte loses
        // nothing.
        w.U8(static_cast<uint8_t>(p.slot));
        w.ShortText(p.playerId);
        w.ShortText(p.displayName);
        w.I32(p.eliminations);
        w.I32(p.roundWins);
        w.U64(p.survivalMs);
        w.U8(p.placement);
        w.U8(p.connected ? 1 : 0);
        w.U8(p.ready ? 1 : 0);
        w.U8(p.forfeited ? 1 : 0);
        w.U8(p.surviving ? 1 : 0);
    }
    if (bytes.size() > kMaxManagedPacketBytes) return {};
    return bytes;
}

// The chosen decoder skips the id byte without checking it, so this switch alone ties a packet to
// its message type. An unknown id returns false and leaves out unchanged.
bool DecodeManaged(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    switch (static_cast<WireId>(data[0])) {
        case WireId::ManagedMatchState: return DecodeState(data, size, out);
        case WireId::ManagedClientReady: return DecodeReady(data, size, out);
        default: return false;
    }
}

}  // namespace infra::adapters
