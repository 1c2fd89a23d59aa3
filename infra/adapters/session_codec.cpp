// The host's session commands, the session information and the tutorial
// state and commands: fixed layouts of NUL-terminated text fields and small
// integers, each field bounded on reading.

#include <cmath>

#include "infra/adapters/codec_io.h"
#include "infra/adapters/codec_parts.h"
#include "infra/adapters/game_codec.h"
#include "infra/adapters/wire_ids.h"

namespace infra::adapters {

namespace {

using application::kMaxSessionPlayers;
using application::kMaxSessionScoreLimit;
using application::kMaxSessionTimeLimitMinutes;

// The lengths the encoders give a default record, written out so a decode encodes nothing.
constexpr size_t kSessionCommandBytes = 621;
constexpr size_t kSessionInfoBytes = 726;  // one more when the managed byte is present
// The id byte, three 32-bit and five 16-bit integers, one float and six single bytes: 1 + 12 + 10
// + 4 + 6 = 33.
constexpr size_t kTutorialStateBytes = 33;
// The id, request number, command and chapter take 1 + 4 + 1 + 1 = 7 bytes, which leaves 33 for
// the token with its terminator.
constexpr size_t kTutorialCommandBytes = 40;
// These limits are inclusive: the largest value a decoder still accepts.
constexpr uint8_t kMaxMatchMode = 3;
constexpr uint8_t kMaxSessionCommand = 4;
constexpr uint8_t kMaxTutorialCommand = 3;
constexpr uint8_t kMaxTutorialChapter = 4;
constexpr uint8_t kMaxTutorialPhase = 4;
constexpr uint8_t kMaxEquipment = 7;
constexpr uint16_t kMaxObjectives = 2047;
// The five low bits, one for each chapter value from 0 to 4.
constexpr uint16_t kMaxChapterMask = 31;
constexpr uint8_t kMaxRepetitions = 64;
constexpr float kMaxBestHeight = 100000.0f;

// Writes all N bytes, including those after the terminator, which keeps later fields at fixed
// offsets. It adds no terminator itself, so a completely filled array would be refused by
// ReadField.
template <size_t N>
void WriteField(Writer& w, const std::array<char, N>& field) {
    w.Bytes(field.data(), N);
}

// Copies a fixed text field; false when its last byte is not the terminator.
template <size_t N>
bool ReadField(Reader& r, std::array<char, N>& field) {
    if (!r.Bytes(field.data(), N)) return false;
    // Only the last byte is tested: that bounds the text within the array, while an earlier
    // terminator may end it sooner and the bytes behind it are kept.
    return field[N - 1] == '\0';
}

// Values 2 to 255 are refused rather than read as true.
bool IsFlag(uint8_t byte) { return byte <= 1; }

// At least one player is required, while a score or time limit of 0 is accepted.
bool ValidSessionLimits(uint8_t mode, uint8_t maxPlayers, uint16_t scoreLimit,
                        uint16_t timeLimitMinutes) {
    return mode <= kMaxMatchMode && maxPlayers >= 1 && maxPlayers <= kMaxSessionPlayers &&
           scoreLimit <= kMaxSessionScoreLimit && timeLimitMinutes <= kMaxSessionTimeLimitMinutes;
}

// Like the other decoders here, fills a local message and assigns out only after all checks pass,
// so a refused packet leaves out as it was.
bool DecodeSessionCommand(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    // The exact length is settled before any read, and AtEnd below confirms that the fields used
    // all of it. A change to the layout must therefore change the constant, the encoder and the
    // decoder together.
    if (size != kSessionCommandBytes) return false;
    Reader r(data, size);
    // The id byte has already been used by DecodeSessionControlMessage to choose this decoder.
    r.Skip(1);
    application::MsgSessionCommand m;
    if (!ReadField(r, m.serverName) || !ReadField(r, m.mapPath)) return false;
    m.requestId = r.U32();
    if (!ReadField(r, m.token)) return false;
    const uint8_t command = r.U8();
    m.mode = r.U8();
    m.maxPlayers = r.U8();
    m.scoreLimit = r.U16();
    m.timeLimitMinutes = r.U16();
    // The command is range-checked as a plain byte, before the cast that turns it into the enum.
    if (!r.AtEnd() || command > kMaxSessionCommand) return false;
    if (!ValidSessionLimits(m.mode, m.maxPlayers, m.scoreLimit, m.timeLimitMinutes)) return false;
    m.command = static_cast<application::SessionCommand>(command);
    out = std::move(m);
    return true;
}

bool DecodeSessionInfo(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    if (size != kSessionInfoBytes && size != kSessionInfoBytes + 1) return false;
    Reader r(data, size);
    r.Skip(1);
    application::MsgSessionInfo m;
    if (!ReadField(r, m.serverName) || !ReadField(r, m.mapPath)) return false;
    m.requestId = r.U32();
    if (!ReadField(r, m.message)) return false;
    m.mapGeneration = r.U32();
    m.serverTick = r.U32();
    const uint8_t isHost = r.U8();
    const uint8_t paused = r.U8();
    const uint8_t accepted = r.U8();
    m.mode = r.U8();
    m.maxPlayers = r.U8();
    m.scoreLimit = r.U16();
    m.timeLimitMinutes = r.U16();
    // At 726 bytes the flag is absent and counts as false; at 727 the last byte is read and must
    // be 0 or 1.
    const uint8_t managed = size > kSessionInfoBytes ? r.U8() : 0;
    if (!r.AtEnd()) return false;
    if (!IsFlag(isHost) || !IsFlag(paused) || !IsFlag(accepted) || !IsFlag(managed)) return false;
    if (!ValidSessionLimits(m.mode, m.maxPlayers, m.scoreLimit, m.timeLimitMinutes)) return false;
    m.isHost = isHost != 0;
    m.paused = paused != 0;
    m.accepted = accepted != 0;
    m.managed = managed != 0;
    out = std::move(m);
    return true;
}

// Checks the rules that tie the state's fields together, beyond what the packet's length and flags
// can show.
bool ValidTutorialState(const application::MsgTutorialState& m) {
    const application::tutorial::State& s = m.state;
    if (m.mapGeneration == 0 || s.revision == 0) return false;
    if (s.chapter > kMaxTutorialChapter || s.phase > kMaxTutorialPhase) return false;
    if (s.equipment > kMaxEquipment) return false;
    const bool inTransition = s.phase == application::tutorial::kPhaseCompleted ||
                              s.phase == application::tutorial::kPhaseEntering;
    // In the two transition phases the tick count must lie below kTransitionTicks; in the other
    // phases it must be 0.
    if (inTransition ? s.transitionTicks >= application::tutorial::kTransitionTicks
                     : s.transitionTicks != 0) {
        return false;
    }
    // NaN compares false with everything and would slip through both range tests, so finiteness is
    // checked first.
    if (!std::isfinite(s.bestHeight) || s.bestHeight < 0.0f || s.bestHeight > kMaxBestHeight) {
        return false;
    }
    if (s.repetitionsDone > kMaxRepetitions || s.objectivesReached > kMaxObjectives) return false;
    if (s.completedChapters > kMaxChapterMask || s.skippedChapters > kMaxChapterMask) return false;
    // A chapter cannot be both completed and skipped: masks 5 and 4 share the bit of value 4 and
    // are refused, while 5 and 2 share none and pass.
    return (s.completedChapters & s.skippedChapters) == 0;
}

bool DecodeTutorialState(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    if (size != kTutorialStateBytes) return false;
    Reader r(data, size);
    r.Skip(1);
    application::MsgTutorialState m;
    application::tutorial::State& s = m.state;
    m.mapGeneration = r.U32();
    m.serverTick = r.U32();
    s.revision = r.U32();
    s.chapter = r.U8();
    s.phase = r.U8();
    s.objectivesReached = r.U16();
    s.completedChapters = r.U16();
    s.skippedChapters = r.U16();
    s.deaths = r.U16();
    // Flags are held as raw bytes until IsFlag has seen them, since converting at once would hide
    // a value such as 2.
    const uint8_t fallHint = r.U8();
    s.transitionTicks = r.U16();
    s.equipment = r.U8();
    s.bestHeight = r.F32();
    const uint8_t gateOpen = r.U8();
    s.repetitionsDone = r.U8();
    if (!r.AtEnd() || !IsFlag(fallHint) || !IsFlag(gateOpen)) return false;
    s.fallHint = fallHint != 0;
    s.gateOpen = gateOpen != 0;
    if (!ValidTutorialState(m)) return false;
    out = m;
    return true;
}

bool DecodeTutorialCommand(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    if (size != kTutorialCommandBytes) return false;
    Reader r(data, size);
    r.Skip(1);
    application::MsgTutorialCommand m;
    if (!ReadField(r, m.token)) return false;
    m.requestId = r.U32();
    const uint8_t command = r.U8();
    m.chapter = r.U8();
    // Request number 0 is refused here, whereas the session command decoder accepts it.
    if (!r.AtEnd() || m.requestId == 0 || command > kMaxTutorialCommand ||
        m.chapter > kMaxTutorialChapter) {
        return false;
    }
    m.command = static_cast<application::tutorial::Command>(command);
    out = m;
    return true;
}

}  // namespace

// The order of the writes is the wire layout and must match DecodeSessionCommand field by field;
// the reserved size avoids regrowing the buffer.
Bytes EncodeSession(const application::MsgSessionCommand& m) {
    Bytes bytes;
    bytes.reserve(kSessionCommandBytes);
    Writer w(bytes);
    w.U8(Id(WireId::SessionCommand));
    WriteField(w, m.serverName);
    WriteField(w, m.mapPath);
    w.U32(m.requestId);
    WriteField(w, m.token);
    w.U8(static_cast<uint8_t>(m.command));
    w.U8(m.mode);
    w.U8(m.maxPlayers);
    w.U16(m.scoreLimit);
    w.U16(m.timeLimitMinutes);
    return bytes;
}

// Yields 726 bytes, or 727 when managed is set, the two lengths DecodeSessionInfo accepts.
Bytes EncodeSession(const application::MsgSessionInfo& m) {
    Bytes bytes;
    bytes.reserve(kSessionInfoBytes + (m.managed ? 1 : 0));
    Writer w(bytes);
    w.U8(Id(WireId::SessionInfo));
    WriteField(w, m.serverName);
    WriteField(w, m.mapPath);
    w.U32(m.requestId);
    WriteField(w, m.message);
    w.U32(m.mapGeneration);
    w.U32(m.serverTick);
    w.U8(m.isHost ? 1 : 0);
    w.U8(m.paused ? 1 : 0);
    w.U8(m.accepted ? 1 : 0);
    w.U8(m.mode);
    w.U8(m.maxPlayers);
    w.U16(m.scoreLimit);
    w.U16(m.timeLimitMinutes);
    // Older clients read exactly 726 bytes, so the flag travels only when set.
    if (m.managed) w.U8(1);
    return bytes;
}

// Writes the state without running ValidTutorialState, so a value outside those rules is refused
// on the receiving side.
Bytes EncodeTutorial(const application::MsgTutorialState& m) {
    const application::tutorial::State& s = m.state;
    Bytes bytes;
    bytes.reserve(kTutorialStateBytes);
    Writer w(bytes);
    w.U8(Id(WireId::TutorialState));
    w.U32(m.mapGeneration);
    w.U32(m.serverTick);
    w.U32(s.revision);
    w.U8(s.chapter);
    w.U8(s.phase);
    w.U16(s.objectivesReached);
    w.U16(s.completedChapters);
    w.U16(s.skippedChapters);
    w.U16(s.deaths);
    w.U8(s.fallHint ? 1 : 0);
    w.U16(s.transitionTicks);
    w.U8(s.equipment);
    w.F32(s.bestHeight);
    w.U8(s.gateOpen ? 1 : 0);
    w.U8(s.repetitionsDone);
    return bytes;
}

Bytes EncodeTutorial(const application::MsgTutorialCommand& m) {
    Bytes bytes;
    bytes.reserve(kTutorialCommandBytes);
    Writer w(bytes);
    w.U8(Id(WireId::TutorialCommand));
    WriteField(w, m.token);
    w.U32(m.requestId);
    w.U8(static_cast<uint8_t>(m.command));
    w.U8(m.chapter);
    return bytes;
}

// Entry point for the four messages, chosen by the first byte. The null and size tests must come
// before that byte is read, and an id of another kind returns false with out untouched.
bool DecodeSessionControlMessage(const uint8_t* data, size_t size,
                                 application::NetworkMessage& out) {
    if (data == nullptr || size == 0) return false;
    switch (static_cast<WireId>(data[0])) {
        case WireId::SessionCommand: return DecodeSessionCommand(data, size, out);
        case WireId::SessionInfo: return DecodeSessionInfo(data, size, out);
        case WireId::TutorialState: return DecodeTutorialState(data, size, out);
        case WireId::TutorialCommand: return DecodeTutorialCommand(data, size, out);
        default: return false;
    }
}

}  // namespace infra::adapters
