// Cosmetic capabilities, requests and broadcasts. Four layout versions share
// one table; a decoder finds the version from the packet length alone.

#include "infra/adapters/codec_io.h"
#include "infra/adapters/codec_parts.h"
#include "infra/adapters/game_codec.h"
#include "infra/adapters/wire_ids.h"

namespace infra::adapters {

namespace {

using application::CosmeticLoadout;

constexpr size_t kCapabilitiesBytes = 2;
constexpr uint32_t kMaxAuraField = 16777216;  // aura + 1; 0 means none
constexpr uint8_t kVersion5Marker = 5;

bool ValidVersion(uint8_t version) {
    return version >= application::kMinCosmeticVersion &&
           version <= application::kMaxCosmeticVersion;
}

// Length of the loadout layout of a version, without the id and slot bytes.
size_t LoadoutBytes(uint8_t version) {
    // Four skin bytes, then a 4-byte aura from version 3, two appearance bytes in version 4 and a
    // marker before them in version 5. The lengths must stay distinct, since VersionOfLength tells
    // versions apart by nothing else.
    switch (version) {
        case 2: return 4;
        case 3: return 8;
        case 4: return 10;
        default: return 11;
    }
}

// The aura is checked in its wire form, aura + 1 in unsigned arithmetic: -1 wraps to 0 and passes,
// -2 becomes 4294967295 and fails, and the highest accepted aura is 16777215.
bool ValidLoadout(const CosmeticLoadout& l) {
    return l.characterSkin <= application::kMaxCosmeticSkin &&
           l.launcherSkin <= application::kMaxCosmeticSkin &&
           l.grenadeSkin <= application::kMaxCosmeticSkin &&
           l.hookSkin <= application::kMaxCosmeticSkin &&
           static_cast<uint32_t>(l.aura) + 1u <= kMaxAuraField &&
           l.robotAppearance <= application::kMaxRobotAppearance &&
           l.launcherAppearance <= 1;
}

void WriteLoadout(Writer& w, const CosmeticLoadout& l, uint8_t version) {
    w.U8(l.characterSkin);
    w.U8(l.launcherSkin);
    w.U8(l.grenadeSkin);
    w.U8(l.hookSkin);
    // Version 2 has no room for the aura, so its reader always reports -1.
    if (version >= 3) w.U32(static_cast<uint32_t>(l.aura) + 1u);
    if (version == 4) {
        // Version 4 readers know only the default robot appearance.
        w.U8(0);
        w.U8(l.launcherAppearance);
    } else if (version == 5) {
        w.U8(kVersion5Marker);
        // Appearance 1 goes out as 0, the same folding ReadLoadout applies on arrival.
        w.U8(l.robotAppearance >= 2 ? l.robotAppearance : 0);
        w.U8(l.launcherAppearance);
    }
}

// Requests pass a null slot and get no slot byte; broadcasts put it right after the id. An invalid
// version, loadout or slot gives an empty result, never a partial packet.
Bytes EncodeLoadoutMessage(WireId id, const int32_t* slot, const CosmeticLoadout& loadout,
                           uint8_t version) {
    if (!ValidVersion(version) || !ValidLoadout(loadout)) return {};
    // The unsigned cast lets one comparison refuse negative slots too: -1 becomes 4294967295, far
    // above 15.
    if (slot != nullptr && static_cast<uint32_t>(*slot) > kMaxSlot) return {};
    Bytes bytes;
    bytes.reserve(1 + (slot ? 1 : 0) + LoadoutBytes(version));
    Writer w(bytes);
    w.U8(Id(id));
    if (slot != nullptr) w.U8(static_cast<uint8_t>(*slot));
    WriteLoadout(w, loadout, version);
    return bytes;
}

// The version a loadout of `bytes` bytes travels in, or 0.
uint8_t VersionOfLength(size_t bytes) {
    // Only an exact length matches: 10 bytes give version 4, while 9 fit no layout and give 0.
    for (uint8_t v = application::kMinCosmeticVersion; v <= application::kMaxCosmeticVersion; ++v) {
        if (LoadoutBytes(v) == bytes) return v;
    }
    return 0;
}

// May leave `l` partly filled when it returns false, so callers read into a local message and copy
// it to `out` only on success.
bool ReadLoadout(Reader& r, uint8_t version, CosmeticLoadout& l) {
    l.characterSkin = r.U8();
    l.launcherSkin = r.U8();
    l.grenadeSkin = r.U8();
    l.hookSkin = r.U8();
    if (l.characterSkin > application::kMaxCosmeticSkin ||
        l.launcherSkin > application::kMaxCosmeticSkin ||
        l.grenadeSkin > application::kMaxCosmeticSkin ||
        l.hookSkin > application::kMaxCosmeticSkin) {
        return false;
    }
    l.aura = -1;
    if (version >= 3) {
        const uint32_t field = r.U32();
        if (field > kMaxAuraField) return false;
        // The bound above keeps the cast in range: 0 becomes -1 (none) and 16777216 becomes
        // 16777215.
        l.aura = static_cast<int32_t>(field) - 1;
    }
    l.robotAppearance = 0;
    l.launcherAppearance = 0;
    if (version == 4) {
        const uint8_t robot = r.U8();
        const uint8_t launcher = r.U8();
        // A robot byte of 1 is accepted here but still read as 0, so it does not cost the sender
        // the rest of the loadout.
        if (robot > 1 || launcher > 1) return false;
        l.robotAppearance = 0;  // 1 is never an appearance
        l.launcherAppearance = launcher;
    } else if (version == 5) {
        // A packet of the right length without the marker is refused, not read as another version.
        if (r.U8() != kVersion5Marker) return false;
        const uint8_t robot = r.U8();
        const uint8_t launcher = r.U8();
        if (robot > application::kMaxRobotAppearance || launcher > 1) return false;
        l.robotAppearance = robot >= 2 ? robot : 0;
        l.launcherAppearance = launcher;
    }
    return r.AtEnd();
}

bool DecodeRequest(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    // One byte is the id: a 9-byte request leaves 8, which is version 3. An id alone leaves 0 and
    // is refused.
    const uint8_t version = VersionOfLength(size - 1);
    if (version == 0) return false;
    Reader r(data + 1, size - 1);
    application::MsgCosmeticRequest m;
    if (!ReadLoadout(r, version, m.loadout)) return false;
    m.version = version;
    out = m;
    return true;
}

bool DecodeBroadcast(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    // Without this check `size - 2` would wrap around for a one-byte packet. With id and slot
    // taken off, 13 bytes leave 11, which is version 5.
    if (size < 2) return false;
    const uint8_t version = VersionOfLength(size - 2);
    if (version == 0 || data[1] > kMaxSlot) return false;
    Reader r(data + 2, size - 2);
    application::MsgPlayerCosmetics m;
    if (!ReadLoadout(r, version, m.loadout)) return false;
    m.slot = data[1];
    m.version = version;
    out = m;
    return true;
}

}  // namespace

// Returns an empty vector both for a message that fails validation and for one that is not
// cosmetic.
std::vector<uint8_t> EncodeCosmeticMessage(const application::NetworkMessage& message) {
    if (const auto* m = std::get_if<application::MsgCosmeticCapabilities>(&message)) {
        if (!ValidVersion(m->version)) return {};
        return {Id(WireId::CosmeticCapabilities), m->version};
    }
    if (const auto* m = std::get_if<application::MsgCosmeticRequest>(&message)) {
        return EncodeLoadoutMessage(WireId::CosmeticRequest, nullptr, m->loadout, m->version);
    }
    if (const auto* m = std::get_if<application::MsgPlayerCosmetics>(&message)) {
        return EncodeLoadoutMessage(WireId::PlayerCosmetics, &m->slot, m->loadout, m->version);
    }
    return {};
}

// The id is read before any length check, so the caller must pass at least one byte. `out` is left
// untouched whenever the result is false.
bool DecodeCosmetic(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    switch (static_cast<WireId>(data[0])) {
        case WireId::CosmeticCapabilities: {
            if (size != kCapabilitiesBytes || !ValidVersion(data[1])) return false;
            application::MsgCosmeticCapabilities m;
            m.version = data[1];
            out = m;
            return true;
        }
        case WireId::CosmeticRequest: return DecodeRequest(data, size, out);
        case WireId::PlayerCosmetics: return DecodeBroadcast(data, size, out);
        default: return false;
    }
}

}  // namespace infra::adapters
