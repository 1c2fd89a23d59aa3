/*
 * Turns snapshots, input batches and capability messages into bytes and back, in a compact form
 * whose layout depends on a version byte, and snapshots also in an older form of fixed size.
 * Writers and readers mirror each other field by field, so a field added on one side needs the
 * same place and the same version test on the other. DecodeNetcodeMessage checks version and size
 * first and then picks the decoder by the id byte. The decoders fill a local message and assign
 * `out` only once the checks have passed, so a refused packet leaves the caller's message as it
 * was. Reads are often checked late: a failed Reader is noticed at the next Ok() test.
 */
#include "infra/adapters/netcode_codec.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "infra/adapters/codec_io.h"
#include "infra/adapters/snapshot_limits.h"
#include "infra/adapters/wire_ids.h"

namespace infra::adapters {

namespace {

using Bytes = std::vector<uint8_t>;

// Must equal what WriteLegacyPlayer writes: 104 bytes of numbers, flags and padding, which leaves
// 16 for the name.
constexpr size_t kLegacyPlayerBytes = 120;
// Two vectors (16), the owner (4), lifetime and active flag (2) and 2 bytes of padding.
constexpr size_t kLegacyProjectileBytes = 24;
// A vector (8), the time left (4), active flag and owner (2) and 2 bytes of padding.
constexpr size_t kLegacyExplosionBytes = 16;
constexpr uint8_t kMaxHookState = 6;
constexpr int32_t kMaxJumps = 2;
constexpr uint8_t kMaxAmmo = 5;
constexpr float kMaxReloadSeconds = 1.5f;
// Applied to the squared length, so a normal may be about 0.001 longer or shorter than 1.
constexpr float kNormalLengthTolerance = 0.002f;
// All six flag bits that WritePlayer sets: 1 + 2 + 4 + 8 + 16 + 32.
constexpr uint8_t kMaxPlayerFlags = 63;
constexpr uint8_t kCapabilityBytes = 2;
// Id, version and count (3 bytes), then the map generation and the last snapshot tick (4 bytes
// each).
constexpr size_t kBatchHeaderBytes = 11;

// The 64-bit parameter takes both the byte and the signed 32-bit ids of the two forms without
// wrapping.
bool IsPlayerId(int64_t id) { return id >= 0 && id < core::kMaxPlayers; }
// -1 (nobody) or a player id.
bool IsOptionalPlayer(int64_t id) { return id == -1 || IsPlayerId(id); }

bool IsCoordinate(float value) {
    return std::isfinite(value) && value >= -kMaxCoordinate && value <= kMaxCoordinate;
}
bool IsCoordinate(core::Vec2 v) { return IsCoordinate(v.x) && IsCoordinate(v.y); }

// These tests decide which fields exist on the wire, for writer and reader alike. They build on
// each other: version 7 has the tail and the shot history as well as the portals.
bool HasTail(uint8_t version) { return version >= 5; }
bool HasShotHistory(uint8_t version) { return version >= 6; }
bool HasPortals(uint8_t version) { return version >= 7; }
// Unlike the three tests above, this one matches a single version, so a later layout would not
// carry the guard unless the test is changed.
bool HasExitGuard(uint8_t version) { return version == 8; }

// Encoder and decoder share this limit, so a snapshot the encoder lets through is not refused for
// its size on arrival.
size_t SizeLimit(uint8_t version) {
    if (version == 2) return kMaxSingleCompactBytes;
    if (version >= 7) return kMaxCompactBytes;
    return kMaxFragmentedV3Bytes;
}

// Byte i of the input, as bit i.
uint8_t InputBits(const core::InputState& input) {
    // The order here is the wire format and must match the shifts in InputFromBits. Left and hook
    // held together give bits 0 and 3, which is 9.
    const uint8_t bytes[7] = {
        static_cast<uint8_t>(input.left), static_cast<uint8_t>(input.right),
        static_cast<uint8_t>(input.jump), static_cast<uint8_t>(input.hook),
        static_cast<uint8_t>(input.fire), static_cast<uint8_t>(input.portalA),
        static_cast<uint8_t>(input.portalB)};
    uint8_t bits = 0;
    for (int i = 0; i < 7; ++i) {
        // Any nonzero value counts as pressed, so a field comes back from the wire as 0 or 1
        // whatever it held before.
        if (bytes[i] != 0) bits = static_cast<uint8_t>(bits | (1u << i));
    }
    return bits;
}

core::InputState InputFromBits(uint8_t bits) {
    core::InputState input;
    input.left = static_cast<signed char>(bits & 1);
    input.right = static_cast<signed char>((bits >> 1) & 1);
    input.jump = static_cast<signed char>((bits >> 2) & 1);
    input.hook = static_cast<signed char>((bits >> 3) & 1);
    input.fire = static_cast<signed char>((bits >> 4) & 1);
    input.portalA = static_cast<signed char>((bits >> 5) & 1);
    input.portalB = static_cast<unsigned char>((bits >> 6) & 1);
    return input;
}

// The portal buttons arrived with version 7; older layouts cannot say them.
bool InputBitsFit(uint8_t bits, bool portalLayout) {
    // The first portal button alone is 0x20: accepted in the portal layout, refused in the older
    // one. Bit 7 is refused in both.
    return portalLayout ? (bits & 0x80) == 0 : (bits & 0xE0) == 0;
}

void WriteVec(Writer& w, core::Vec2 v) {
    w.F32(v.x);
    w.F32(v.y);
}

core::Vec2 ReadVec(Reader& r) {
    const application::NetVector2 v = r.Vec();
    return {v.x, v.y};
}

// A vector within the snapshot's coordinate bound.
core::Vec2 ReadCoordinate(Reader& r) {
    const core::Vec2 v = ReadVec(r);
    // Only marks the reader as failed; the bad vector is still returned, so a caller must test
    // Ok() before the value is used.
    if (!IsCoordinate(v)) r.Fail();
    return v;
}

float ReadFinite(Reader& r) {
    const float value = r.F32();
    if (!std::isfinite(value)) r.Fail();
    return value;
}

// ---------------------------------------------------------------- compact

void WritePlayer(Writer& w, const application::SnapshotPlayer& p, uint8_t version) {
    w.U8(static_cast<uint8_t>(p.id));
    // The whole array goes out with no length before it, so its size is part of the format.
    w.Bytes(p.name.data(), p.name.size());
    WriteVec(w, p.position);
    WriteVec(w, p.velocity);
    WriteVec(w, p.aimOffset);
    WriteVec(w, p.hookTip);
    WriteVec(w, p.hookDirection);
    w.F32(p.hp);
    w.F32(p.maxHp);
    w.F32(p.fireCooldown);
    w.F32(p.respawnTimer);
    w.F32(p.hookHoldTicks);
    w.I32(p.score);
    // Shifted by one so that -1 (nobody) fits an unsigned byte: -1 is sent as 0 and player 3 as 4.
    // The reader subtracts it again.
    w.U8(static_cast<uint8_t>(p.hookedPlayer + 1));
    w.U8(static_cast<uint8_t>(p.capturedBy + 1));
    w.U8(static_cast<uint8_t>(p.capturedCount));
    w.U8(static_cast<uint8_t>(p.jumpsLeft));
    w.U8(p.hookState);
    const uint8_t flags = static_cast<uint8_t>(
        (p.grounded ? 1u : 0u) | (p.alive ? 2u : 0u) | (p.isCaptured ? 4u : 0u) |
        (p.jumpHeld ? 8u : 0u) | (p.hookHeld ? 16u : 0u) | (p.lastInputPresent ? 32u : 0u));
    w.U8(flags);
    w.U8(p.jumpFlags);
    // Before version 7 the portal buttons have no bits; a decoder refuses them.
    w.U8(HasPortals(version) ? InputBits(p.lastInput) : static_cast<uint8_t>(InputBits(p.lastInput) & 0x1F));
    w.I32(p.inputSequence);
    w.I32(p.inputStep);
    w.I32(p.shotSerial);
    w.I32(p.spawnCount);
    if (!HasTail(version)) return;
    w.U8(p.ammo);
    w.F32(p.reloadTimer);
    // The shot history follows the reload timer from version 6 on. Version 5 has none and ends at
    // the return below.
    if (version == 6) w.U8(p.shotHistory);
    if (!HasPortals(version)) return;
    w.U8(p.shotHistory);
    if (HasExitGuard(version)) {
        const uint8_t owner = static_cast<uint8_t>(p.exitGuard.owner + 1);
        w.U8(owner);
        // A guard without an owner takes one byte instead of six; the reader skips the same two
        // fields when it sees 0.
        if (owner != 0) {
            w.U8(p.exitGuard.portalIndex);
            w.I32(p.exitGuard.serial);
        }
    }
    w.U8(p.portalButtons);
    w.I32(p.portalSerial);
    const uint8_t portalFlags =
        static_cast<uint8_t>((p.portals[0].active ? 1u : 0u) | (p.portals[1].active ? 2u : 0u));
    // Must come before the portals, since it tells the reader which of them follow. A value of 2
    // means that just the second portal's 16 bytes come next.
    w.U8(portalFlags);
    for (const core::Portal& portal : p.portals) {
        if (!portal.active) continue;
        WriteVec(w, portal.center);
        WriteVec(w, portal.normal);
    }
    // Clamped to the array's size, because the count drives the loop below and the reader refuses
    // a larger one.
    const uint8_t passages = std::min<uint8_t>(p.hookPath.count, core::kMaxHookPassages);
    w.U8(passages);
    for (uint8_t i = 0; i < passages; ++i) {
        const core::HookPortalPassage& passage = p.hookPath.passages[i];
        // Sent without the shift by one: a passage has to name a real player, and the reader
        // refuses anything else.
        w.U8(static_cast<uint8_t>(passage.owner));
        w.U8(passage.portalIndex);
        w.I32(passage.serial);
        WriteVec(w, passage.entry);
        WriteVec(w, passage.exit);
    }
}

// Reads one player entry and checks every range; false refuses the snapshot.
bool ReadPlayer(Reader& r, uint8_t version, application::SnapshotPlayer& p) {
    p.id = r.U8();
    r.Bytes(p.name.data(), p.name.size());
    // The bytes come from the sender, so the terminator is put in place whatever they held.
    p.name.back() = '\0';
    p.position = ReadCoordinate(r);
    p.velocity = ReadCoordinate(r);
    p.aimOffset = ReadVec(r);
    // Not sent in the compact form but rebuilt: position (100, 50) with offset (10, -5) gives
    // (110, 45).
    p.aimPoint = p.position + p.aimOffset;
    p.hookTip = ReadCoordinate(r);
    p.hookDirection = ReadVec(r);
    p.hp = ReadFinite(r);
    p.maxHp = ReadFinite(r);
    p.fireCooldown = ReadFinite(r);
    p.respawnTimer = ReadFinite(r);
    p.hookHoldTicks = ReadFinite(r);
    p.score = r.I32();
    // The range is tested in the final return: a byte of 0 becomes -1 and passes as nobody, while
    // one above kMaxPlayers fails there.
    p.hookedPlayer = static_cast<int32_t>(r.U8()) - 1;
    p.capturedBy = static_cast<int32_t>(r.U8()) - 1;
    p.capturedCount = r.U8();
    p.jumpsLeft = r.U8();
    p.hookState = r.U8();
    const uint8_t flags = r.U8();
    p.grounded = (flags & 1) != 0;
    p.alive = (flags & 2) != 0;
    p.isCaptured = (flags & 4) != 0;
    p.jumpHeld = (flags & 8) != 0;
    p.hookHeld = (flags & 16) != 0;
    p.lastInputPresent = (flags & 32) != 0;
    p.jumpFlags = r.U8();
    const uint8_t inputBits = r.U8();
    p.lastInput = InputFromBits(inputBits);
    p.inputSequence = r.I32();
    p.inputStep = r.I32();
    p.shotSerial = r.I32();
    p.spawnCount = r.I32();

    if (HasTail(version)) {
        p.ammo = r.U8();
        p.reloadTimer = ReadFinite(r);
        // Not on the wire; a version with the tail implies it. The same holds for boostRefund
        // below, from version 6 on.
        p.magazineEnabled = true;
        // The negated form refuses NaN too, which would slip through a plain test for values
        // outside the range.
        if (p.ammo > kMaxAmmo || !(p.reloadTimer >= 0.0f && p.reloadTimer <= kMaxReloadSeconds)) {
            return false;
        }
    }
    if (version == 6) p.shotHistory = r.U8();
    if (HasPortals(version)) {
        p.shotHistory = r.U8();
        if (HasExitGuard(version)) {
            const uint8_t owner = r.U8();
            // kMaxPlayers itself is allowed, because the value is still shifted by one and stands
            // for the last player.
            if (owner > core::kMaxPlayers) return false;
            p.exitGuard.owner = static_cast<int32_t>(owner) - 1;
            if (owner != 0) {
                p.exitGuard.portalIndex = r.U8();
                p.exitGuard.serial = r.I32();
                if (p.exitGuard.portalIndex > 1) return false;
            }
        }
        p.portalButtons = r.U8();
        p.portalSerial = r.I32();
        const uint8_t portalFlags = r.U8();
        // Both fields use two bits, one for each portal.
        if (p.portalButtons > 3 || portalFlags > 3) return false;
        for (int i = 0; i < 2; ++i) {
            // No bytes were written for an inactive portal, so reading here would shift the rest
            // of the entry.
            if ((portalFlags & (1u << i)) == 0) continue;
            core::Portal& portal = p.portals[i];
            portal.active = true;
            // Not the map's 100,000: a portal at that edge stands off it, and one refused drops every snapshot.
            portal.center = ReadCoordinate(r);
            portal.normal = ReadVec(r);
            // Compares the squared length, which avoids a root: (0.6, 0.8) gives 1 and passes,
            // while (1, 0.1) gives 1.01 and is refused.
            if (std::fabs(core::LengthSquared(portal.normal) - 1.0f) > kNormalLengthTolerance) {
                return false;
            }
        }
        const uint8_t passages = r.U8();
        // Must come before the loop, which uses the count to index a fixed array.
        if (passages > core::kMaxHookPassages) return false;
        p.hookPath.count = passages;
        for (uint8_t i = 0; i < passages; ++i) {
            core::HookPortalPassage& passage = p.hookPath.passages[i];
            const uint8_t owner = r.U8();
            passage.owner = owner;
            passage.portalIndex = r.U8();
            passage.serial = r.I32();
            // The same wide bound as the portals the rope passes through.
            passage.entry = ReadCoordinate(r);
            passage.exit = ReadCoordinate(r);
            if (!IsPlayerId(owner) || passage.portalIndex > 1) return false;
        }
    }
    if (HasShotHistory(version)) {
        p.boostRefund = true;
        // Each bit set in the history takes up one of the five rounds: three bits with 2 rounds
        // left is accepted, with 3 left it is refused.
        if (std::popcount(p.shotHistory) + p.ammo > kMaxAmmo) return false;
    }

    // Catches the failures marked by the reads above and the fields stored without a test. The id
    // check also has to pass before DecodeSnapshot shifts by the id.
    return r.Ok() && IsPlayerId(p.id) && IsOptionalPlayer(p.hookedPlayer) &&
           IsOptionalPlayer(p.capturedBy) && p.capturedCount <= core::kMaxPlayers &&
           p.jumpsLeft <= kMaxJumps && p.hookState <= kMaxHookState &&
           flags <= kMaxPlayerFlags && InputBitsFit(inputBits, HasPortals(version));
}

size_t EntityLimit(uint8_t version) {
    // Used for writing and reading, so the encoder does not send a count that the decoder refuses.
    return version == 2 ? kMaxLegacyEntities : application::kSnapshotProjectiles;
}

template <typename Slots>
size_t CountActive(const Slots& slots) {
    return static_cast<size_t>(
        std::count_if(slots.begin(), slots.end(), [](const auto& s) { return s.active; }));
}

bool DecodeSnapshot(Reader& r, uint8_t version, application::NetworkMessage& out) {
    application::MsgSnapshot snapshot;
    snapshot.netcodeVersion = version;
    // The id and version bytes, which DecodeNetcodeMessage has already read.
    r.Skip(2);
    snapshot.mapGeneration = r.U32();
    snapshot.tick = r.U32();
    const uint8_t roundOver = r.U8();
    const uint8_t winner = r.U8();
    snapshot.roundResetTimer = r.F32();
    uint8_t portalsEnabled = 0;
    if (HasPortals(version)) portalsEnabled = r.U8();
    snapshot.playerCount = r.U8();
    const size_t playerLimit = version == 2 ? kMaxLegacyPlayers : core::kMaxPlayers;
    // These tests come before the player loop because playerCount indexes the table. The winner is
    // still shifted by one here, with 0 for nobody.
    if (!r.Ok() || roundOver > 1 || winner > core::kMaxPlayers ||
        !std::isfinite(snapshot.roundResetTimer) || portalsEnabled > 1 ||
        snapshot.playerCount > playerLimit) {
        return false;
    }
    snapshot.roundOver = roundOver != 0;
    snapshot.winnerId = static_cast<int32_t>(winner) - 1;
    snapshot.portalsEnabled = portalsEnabled != 0;

    uint32_t seenIds = 0;
    for (uint8_t i = 0; i < snapshot.playerCount; ++i) {
        application::SnapshotPlayer& player = snapshot.players[i];
        if (!ReadPlayer(r, version, player)) return false;
        // One bit per id finds duplicates: a second player 2 meets bit 4 already set, and the
        // snapshot is refused.
        const uint32_t bit = 1u << player.id;
        if ((seenIds & bit) != 0) return false;
        seenIds |= bit;
    }

    const size_t limit = EntityLimit(version);
    const uint8_t projectiles = r.U8();
    // Ok() is tested along with the count, so a packet that ended early does not start the loop.
    if (!r.Ok() || projectiles > limit) return false;
    for (uint8_t i = 0; i < projectiles; ++i) {
        application::SnapshotProjectile& projectile = snapshot.projectiles[i];
        projectile.active = true;
        projectile.position = ReadCoordinate(r);
        projectile.velocity = ReadCoordinate(r);
        const uint8_t owner = r.U8();
        if (owner > core::kMaxPlayers) return false;
        projectile.ownerId = static_cast<int32_t>(owner) - 1;
        projectile.lifetimeTicks = r.U8();
        projectile.serial = r.I32();
    }
    const uint8_t explosions = r.U8();
    if (!r.Ok() || explosions > limit) return false;
    for (uint8_t i = 0; i < explosions; ++i) {
        application::SnapshotExplosion& explosion = snapshot.explosions[i];
        explosion.active = true;
        explosion.position = ReadCoordinate(r);
        explosion.timeLeft = ReadFinite(r);
        const uint8_t owner = r.U8();
        if (owner > core::kMaxPlayers) return false;
        explosion.ownerId = static_cast<int8_t>(static_cast<int32_t>(owner) - 1);
    }
    // Bytes left over mean that sender and reader disagree about the layout, so the snapshot is
    // refused even though its fields were in range.
    if (!r.Ok() || !r.AtEnd()) return false;
    out = snapshot;
    return true;
}

bool DecodeInputBatch(Reader& r, uint8_t version, application::NetworkMessage& out) {
    // Batches have two layouts: version 2, and the portal layout that 7 and 8 share.
    if (version != 2 && version != 7 && version != 8) return false;
    const bool portalLayout = version != 2;
    application::MsgInputBatch batch;
    batch.version = version;
    r.Skip(2);
    batch.count = r.U8();
    batch.mapGeneration = r.U32();
    batch.lastSnapshotTick = r.U32();
    // A batch without inputs is refused, as EncodeInputBatch also refuses to build one; the upper
    // bound protects the index into batch.inputs.
    if (!r.Ok() || batch.count == 0 || batch.count > application::kMaxBatchInputs) return false;
    for (uint8_t i = 0; i < batch.count; ++i) {
        application::MsgInput& input = batch.inputs[i];
        input.tick = r.U32();
        input.firePresses = r.U32();
        input.hookPresses = r.U32();
        input.jumpPresses = r.U32();
        if (portalLayout) {
            input.portalAPresses = r.U32();
            input.portalBPresses = r.U32();
        }
        const uint8_t bits = r.U8();
        if (!InputBitsFit(bits, portalLayout)) return false;
        input.input = InputFromBits(bits);
        input.aimOffset = ReadVec(r);
    }
    if (!r.Ok() || !r.AtEnd()) return false;
    out = batch;
    return true;
}

// ---------------------------------------------------------------- legacy

void WriteLegacyPlayer(Writer& w, const application::SnapshotPlayer& p) {
    // Ids go out as full signed numbers here, so nobody is a plain -1 without the shift of the
    // compact form.
    w.I32(p.id);
    w.Bytes(p.name.data(), p.name.size());
    WriteVec(w, p.position);
    WriteVec(w, p.velocity);
    WriteVec(w, p.aimOffset);
    WriteVec(w, p.aimPoint);
    WriteVec(w, p.hookTip);
    WriteVec(w, p.hookDirection);
    w.F32(p.hp);
    w.F32(p.maxHp);
    w.F32(p.fireCooldown);
    w.F32(p.respawnTimer);
    w.I32(p.jumpsLeft);
    w.U8(p.hookState);
    w.U8(p.grounded ? 1 : 0);
    w.U8(p.alive ? 1 : 0);
    w.U8(p.isCaptured ? 1 : 0);
    w.I32(p.score);
    w.I32(p.hookedPlayer);
    w.I32(p.capturedBy);
    w.U8(static_cast<uint8_t>(p.capturedCount));
    // Fills the captured count up to four bytes; ReadLegacyPlayer skips the same three.
    w.Zeros(3);
    w.I32(p.inputSequence);
    w.U8(p.jumpFlags);
    w.U8(p.jumpHeld ? 1 : 0);
    w.U8(p.hookHeld ? 1 : 0);
    w.Zeros(1);
    w.F32(p.hookHoldTicks);
}

// Checks nothing by itself beyond marking the reader: the caller still has to test the reader's
// Ok() and LegacyPlayerValid for a used slot.
void ReadLegacyPlayer(Reader& r, application::SnapshotPlayer& p) {
    p.id = r.I32();
    r.Bytes(p.name.data(), p.name.size());
    p.name.back() = '\0';
    p.position = ReadCoordinate(r);
    p.velocity = ReadCoordinate(r);
    p.aimOffset = ReadVec(r);
    p.aimPoint = ReadVec(r);
    p.hookTip = ReadCoordinate(r);
    p.hookDirection = ReadVec(r);
    p.hp = ReadFinite(r);
    p.maxHp = ReadFinite(r);
    p.fireCooldown = ReadFinite(r);
    p.respawnTimer = ReadFinite(r);
    p.jumpsLeft = r.I32();
    p.hookState = r.U8();
    p.grounded = r.U8() != 0;
    p.alive = r.U8() != 0;
    p.isCaptured = r.U8() != 0;
    p.score = r.I32();
    p.hookedPlayer = r.I32();
    p.capturedBy = r.I32();
    p.capturedCount = r.U8();
    r.Skip(3);
    p.inputSequence = r.I32();
    p.jumpFlags = r.U8();
    p.jumpHeld = r.U8() != 0;
    p.hookHeld = r.U8() != 0;
    r.Skip(1);
    p.hookHoldTicks = ReadFinite(r);
}

bool LegacyPlayerValid(const application::SnapshotPlayer& p) {
    return IsPlayerId(p.id) && IsOptionalPlayer(p.hookedPlayer) &&
           IsOptionalPlayer(p.capturedBy) && p.capturedCount <= core::kMaxPlayers &&
           p.jumpsLeft >= 0 && p.jumpsLeft <= kMaxJumps && p.hookState <= kMaxHookState;
}

}  // namespace

std::vector<uint8_t> EncodeNetcodeMessage(const application::MsgSnapshot& snapshot) {
    Bytes bytes;
    // The result can be ignored because a failed encode leaves `bytes` empty, and empty is this
    // function's sign of failure.
    EncodeCompactSnapshot(snapshot, snapshot.netcodeVersion, bytes);
    return bytes;
}

bool EncodeCompactSnapshot(const application::MsgSnapshot& snapshot, uint16_t netcodeVersion, Bytes& bytes) {
    bytes.clear();
    // A version that is not a fragmented one is sent as layout 2 instead of being refused, with
    // that layout's smaller limits.
    const uint8_t version = IsFragmentedVersion(netcodeVersion) ? static_cast<uint8_t>(netcodeVersion) : uint8_t{2};
    const size_t playerLimit = version == 2 ? kMaxLegacyPlayers : core::kMaxPlayers;
    if (snapshot.playerCount > playerLimit) return false;

    bytes.reserve(SizeLimit(version));
    Writer w(bytes);
    w.U8(Id(WireId::CompactSnapshot));
    w.U8(version);
    w.U32(snapshot.mapGeneration);
    w.U32(snapshot.tick);
    w.U8(snapshot.roundOver ? 1 : 0);
    w.U8(static_cast<uint8_t>(snapshot.winnerId + 1));
    w.F32(snapshot.roundResetTimer);
    if (HasPortals(version)) w.U8(snapshot.portalsEnabled ? 1 : 0);
    w.U8(snapshot.playerCount);
    for (uint8_t i = 0; i < snapshot.playerCount; ++i) WritePlayer(w, snapshot.players[i], version);

    const size_t limit = EntityLimit(version);
    // The count goes out before the entries, so it is settled first. With more active entries than
    // the limit, the later ones in the table are left out.
    const size_t projectiles = std::min(limit, CountActive(snapshot.projectiles));
    w.U8(static_cast<uint8_t>(projectiles));
    size_t written = 0;
    for (const application::SnapshotProjectile& p : snapshot.projectiles) {
        // Keeps the number of entries equal to the count already written, when the limit cut it
        // down.
        if (written == projectiles) break;
        if (!p.active) continue;
        WriteVec(w, p.position);
        WriteVec(w, p.velocity);
        w.U8(static_cast<uint8_t>(p.ownerId + 1));
        w.U8(p.lifetimeTicks);
        w.I32(p.serial);
        ++written;
    }
    const size_t explosions = std::min(limit, CountActive(snapshot.explosions));
    w.U8(static_cast<uint8_t>(explosions));
    written = 0;
    for (const application::SnapshotExplosion& e : snapshot.explosions) {
        if (written == explosions) break;
        if (!e.active) continue;
        WriteVec(w, e.position);
        w.F32(e.timeLeft);
        w.U8(static_cast<uint8_t>(e.ownerId + 1));
        ++written;
    }
    // The decoder applies the same limit and would refuse the packet. Clearing the buffer keeps a
    // caller from sending it anyway.
    if (bytes.size() > SizeLimit(version)) {
        bytes.clear();
        return false;
    }
    return true;
}

std::vector<uint8_t> EncodeNetworkCapabilities(const application::MsgNetworkCapabilities& message) {
    return {Id(WireId::NetworkCapabilities), static_cast<uint8_t>(message.version)};
}

std::vector<uint8_t> EncodeInputBatch(const application::MsgInputBatch& message) {
    if (message.count == 0 || message.count > application::kMaxBatchInputs) return {};
    const bool portalLayout = message.version == 7 || message.version == 8;
    Bytes bytes;
    // An input takes 16 bytes of counters, 1 of buttons and 8 of aim, so 25; the two portal
    // counters make it 33. Three inputs in the portal layout give 11 + 99 = 110 bytes.
    bytes.reserve(kBatchHeaderBytes + message.count * (portalLayout ? 33u : 25u));
    Writer w(bytes);
    w.U8(Id(WireId::InputBatch));
    w.U8(portalLayout ? static_cast<uint8_t>(message.version) : uint8_t{2});
    w.U8(message.count);
    w.U32(message.mapGeneration);
    w.U32(message.lastSnapshotTick);
    for (uint8_t i = 0; i < message.count; ++i) {
        const application::MsgInput& input = message.inputs[i];
        w.U32(input.tick);
        w.U32(input.firePresses);
        w.U32(input.hookPresses);
        w.U32(input.jumpPresses);
        uint8_t bits = InputBits(input.input);
        if (portalLayout) {
            w.U32(input.portalAPresses);
            w.U32(input.portalBPresses);
        } else {
            // DecodeInputBatch refuses the whole batch if one of these bits is set in layout 2.
            bits &= 0x1F;  // the portal buttons have no place in layout 2
        }
        w.U8(bits);
        WriteVec(w, input.aimOffset);
    }
    return bytes;
}

bool DecodeNetcodeMessage(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    // Two bytes are needed because the id and the version are read before a Reader exists.
    if (data == nullptr || size < 2) return false;
    const uint8_t id = data[0];
    const uint8_t version = data[1];
    // Handled before the layout checks: here the second byte is the version being announced, not
    // the layout of this message.
    if (id == Id(WireId::NetworkCapabilities)) {
        if (size != kCapabilityBytes || version < 2 || version > 8) return false;
        out = application::MsgNetworkCapabilities{version};
        return true;
    }
    if (IsFragmentedVersion(version)) {
        if (size > SizeLimit(version)) return false;
    } else if (version != 2 || size > kMaxSingleCompactBytes) {
        return false;
    }
    Reader r(data, size);
    if (id == Id(WireId::InputBatch)) return DecodeInputBatch(r, version, out);
    if (id == Id(WireId::CompactSnapshot)) return DecodeSnapshot(r, version, out);
    return false;
}

std::vector<uint8_t> EncodeLegacySnapshot(const application::MsgSnapshot& snapshot) {
    // Unlike entities above their limit, extra players are not cut off: the result is empty.
    if (snapshot.playerCount > kMaxLegacyPlayers) return {};
    Bytes bytes;
    bytes.reserve(kLegacySnapshotBytes);
    Writer w(bytes);
    w.U8(Id(WireId::LegacySnapshot));
    w.U8(snapshot.playerCount);
    w.U8(0);
    w.U8(snapshot.roundOver ? 1 : 0);
    w.U32(snapshot.tick);
    w.I32(snapshot.winnerId);
    w.F32(snapshot.roundResetTimer);
    // Unused slots are written too, since the form has a fixed size and the decoder finds records
    // by their place.
    for (size_t i = 0; i < kMaxLegacyPlayers; ++i) WriteLegacyPlayer(w, snapshot.players[i]);
    for (size_t i = 0; i < kMaxLegacyEntities; ++i) {
        const application::SnapshotProjectile& p = snapshot.projectiles[i];
        WriteVec(w, p.position);
        WriteVec(w, p.velocity);
        w.I32(p.ownerId);
        w.U8(p.lifetimeTicks);
        w.U8(p.active ? 1 : 0);
        w.Zeros(2);
    }
    for (size_t i = 0; i < kMaxLegacyEntities; ++i) {
        const application::SnapshotExplosion& e = snapshot.explosions[i];
        WriteVec(w, e.position);
        w.F32(e.timeLeft);
        w.U8(e.active ? 1 : 0);
        // -1 goes out as 255, and the decoder's cast to int8_t turns it back into -1.
        w.U8(static_cast<uint8_t>(e.ownerId));
        w.Zeros(2);
    }
    return bytes;
}

// The legacy form carries no checks of its own, but what it yields is written
// straight into the match state, so it passes the same range checks as the
// compact form: the used players, the active projectiles and every explosion
// slot (the whole table is copied into the state).
bool DecodeLegacySnapshot(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    // The records below are addressed straight through `data`, so the exact size has to be known
    // before the first of them.
    if (data == nullptr || size != kLegacySnapshotBytes) return false;
    application::MsgSnapshot snapshot;
    Reader r(data, size);
    r.Skip(1);
    // A count above the table is lowered to its size here, where the compact form refuses the
    // packet.
    snapshot.playerCount = std::min<uint8_t>(r.U8(), kMaxLegacyPlayers);
    r.Skip(1);
    snapshot.roundOver = r.U8() != 0;
    snapshot.tick = r.U32();
    snapshot.winnerId = r.I32();
    snapshot.roundResetTimer = ReadFinite(r);
    if (!IsOptionalPlayer(snapshot.winnerId)) return false;

    uint32_t seenIds = 0;
    for (size_t i = 0; i < kMaxLegacyPlayers; ++i) {
        application::SnapshotPlayer& player = snapshot.players[i];
        // A reader of its own keeps a failure inside the record: an unused slot holding NaN does
        // not spoil the snapshot, and `r` moves on by the fixed size.
        Reader record(data + r.Position(), kLegacyPlayerBytes);
        r.Skip(kLegacyPlayerBytes);
        ReadLegacyPlayer(record, player);
        // The slot has been read but is not checked, and its id does not enter the duplicate test.
        if (i >= snapshot.playerCount) continue;
        if (!record.Ok() || !LegacyPlayerValid(player)) return false;
        const uint32_t bit = 1u << player.id;
        if ((seenIds & bit) != 0) return false;
        seenIds |= bit;
    }
    for (size_t i = 0; i < kMaxLegacyEntities; ++i) {
        application::SnapshotProjectile& p = snapshot.projectiles[i];
        Reader record(data + r.Position(), kLegacyProjectileBytes);
        r.Skip(kLegacyProjectileBytes);
        // Read without the coordinate bound, which is applied below once the slot is known to be
        // active.
        p.position = ReadVec(record);
        p.velocity = ReadVec(record);
        p.ownerId = record.I32();
        p.lifetimeTicks = record.U8();
        p.active = record.U8() != 0;
        if (!p.active) continue;
        if (!record.Ok() || !IsCoordinate(p.position) || !IsCoordinate(p.velocity) ||
            !IsOptionalPlayer(p.ownerId)) {
            return false;
        }
    }
    for (size_t i = 0; i < kMaxLegacyEntities; ++i) {
        application::SnapshotExplosion& e = snapshot.explosions[i];
        Reader record(data + r.Position(), kLegacyExplosionBytes);
        r.Skip(kLegacyExplosionBytes);
        e.position = ReadCoordinate(record);
        e.timeLeft = ReadFinite(record);
        e.active = record.U8() != 0;
        e.ownerId = static_cast<int8_t>(record.U8());
        // There is no skip for inactive slots here, so an explosion slot with a bad position
        // refuses the snapshot even when it is not active.
        if (!record.Ok() || !IsOptionalPlayer(e.ownerId)) return false;
    }
    if (!r.Ok()) return false;
    out = snapshot;
    return true;
}

}  // namespace infra::adapters
