/*
 * Checks that a snapshot is cut into fragments correctly and that an assembler puts them together
 * again under loss, reordering, repetition and damage. Fragments come from the encoder, are
 * sometimes edited byte by byte, and go through Feed into a SnapshotAssembler, whose outcome is
 * the main thing asserted. Incomplete means more pieces are awaited, Complete delivers a decoded
 * snapshot, Dropped marks stale input, and Refused marks malformed or contradictory input. An
 * assembler remembers earlier pieces, so the order of Feed calls within a test matters. Time is
 * passed in by hand, so nothing waits on a real clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "application/byte_io.h"
#include "infra/adapters/netcode_codec.h"
#include "infra/adapters/snapshot_assembler.h"
#include "infra/adapters/snapshot_fragments.h"
#include "tests/netcode/snapshot_fixture.h"

namespace {

using application::MsgSnapshot;
using infra::adapters::AssemblyOutcome;
using infra::adapters::EncodeNetcodeMessage;
using infra::adapters::EncodeSnapshotFragments;
using infra::adapters::SnapshotAssembler;
using netcode_test::MakeSnapshot;
using Bytes = std::vector<uint8_t>;
using Clock = SnapshotAssembler::Clock;

// A version-8 snapshot of exactly 5000 compact bytes: 16 players, every
// projectile and explosion slot, and 38 hook passages in all.
MsgSnapshot FiveThousandByteSnapshot() {
    MsgSnapshot s = MakeSnapshot(8, 16, 64, 64);
    // The budget is spent four at a time: players 0 to 8 take 36, player 9 takes the last 2, and
    // players 10 to 15 get none. Changing it, or the fields reset in the loop, shifts the
    // 5000-byte size that later tests build on.
    int passages = 38;
    for (int i = 0; i < 16; ++i) {
        application::SnapshotPlayer& p = s.players[i];
        p.portals[0].active = false;
        p.portals[1].active = false;
        // Version 8 gives odd players a guard in MakeSnapshot; it is cleared here so that all
        // players differ only in ways the byte count allows for.
        p.exitGuard = {};
        p.hookPath.count = static_cast<uint8_t>(std::min(passages, 4));
        for (int k = 0; k < p.hookPath.count; ++k) p.hookPath.passages[k] = {i, 0, k, {1, 2}, {3, 4}};
        passages -= p.hookPath.count;
    }
    return s;
}

// Takes the snapshot by value, so the caller's base stays unchanged and can be stamped repeatedly.
// The default generation equals the one MakeSnapshot sets, so calls without it stay in the same
// stream.
MsgSnapshot WithTick(MsgSnapshot s, uint32_t tick, uint32_t generation = 0xA1B2C3D4u) {
    s.tick = tick;
    s.mapGeneration = generation;
    return s;
}

// Pairs the outcome with the snapshot Accept was given to fill; the snapshot is meaningful only
// when the outcome is Complete.
struct Fed {
    AssemblyOutcome outcome;
    MsgSnapshot snapshot;
};

Fed Feed(SnapshotAssembler& assembler, const Bytes& fragment, Clock::time_point now) {
    Fed fed{AssemblyOutcome::Incomplete, {}};
    // A marker no test sends as a tick: if Accept reported Complete without filling the snapshot,
    // a comparison with the expected tick would fail.
    fed.snapshot.tick = 0xFFFFFFFFu;
    fed.outcome = assembler.Accept(fragment.data(), fragment.size(), now, fed.snapshot);
    return fed;
}

// A fixed starting time lets the expiry test place pieces exactly on either side of the deadline
// by adding to it.
const Clock::time_point kStart{std::chrono::seconds(1000)};

// Pins the wire layout of a fragment: a 14-byte header, then a slice of the compact encoding.
// Three full slices carry 3858 bytes, which leaves 1142 of the 5000 for the last one.
TEST(SnapshotFragments, CutIntoSlicesOf1286WithTheHeader) {
    const MsgSnapshot snapshot = FiveThousandByteSnapshot();
    const Bytes compact = EncodeNetcodeMessage(snapshot);
    ASSERT_EQ(compact.size(), 5000u);
    const std::vector<Bytes> fragments = EncodeSnapshotFragments(snapshot);
    ASSERT_EQ(fragments.size(), 4u);
    const size_t payloads[] = {1286, 1286, 1286, 1142};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Bytes& f = fragments[i];
        ASSERT_EQ(f.size(), 14 + payloads[i]);
        // The reads follow the header order, and the offsets edited in later tests depend on it:
        // generation at byte 2, tick at 6, index at 10, count at 11, and total size at 12.
        application::ByteReader r(f);
        EXPECT_EQ(r.U8(), 30);
        EXPECT_EQ(r.U8(), 3);
        EXPECT_EQ(r.U32(), snapshot.mapGeneration);
        EXPECT_EQ(r.U32(), snapshot.tick);
        EXPECT_EQ(r.U8(), i);
        EXPECT_EQ(r.U8(), 4);
        EXPECT_EQ(r.U16(), 5000);
        // Slice i starts at i * 1286 in the compact form, so joining the payloads in index order
        // gives back the whole encoding.
        EXPECT_TRUE(std::equal(f.begin() + 14, f.end(), compact.begin() + i * 1286));
    }
}

// The server cuts every tick into the same buffers: a cut must never carry
// bytes or fragments left from a larger one before it.
TEST(SnapshotFragments, BuffersKeptBetweenCutsGiveWhatAFreshCutGives) {
    // The four-fragment snapshot comes first so that the tiny one after it would expose leftovers.
    // The versions also change between cuts.
    const MsgSnapshot sequence[] = {FiveThousandByteSnapshot(), MakeSnapshot(3, 1, 0, 0), MakeSnapshot(7, 16, 64, 0),
                                    MakeSnapshot(5, 2, 3, 1)};
    infra::adapters::SnapshotFragmentBuffers buffers;
    for (const MsgSnapshot& snapshot : sequence) {
        ASSERT_TRUE(infra::adapters::CutSnapshotFragments(snapshot, buffers));
        const std::vector<Bytes> fresh = EncodeSnapshotFragments(snapshot);
        // Only the first count entries belong to the current cut, so readers of the buffers must
        // go by count.
        ASSERT_EQ(buffers.count, fresh.size());
        for (size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(buffers.fragments[i], fresh[i]) << i;
    }
    MsgSnapshot tooMany = MakeSnapshot(3, 16, 64, 64);
    tooMany.playerCount = 17;
    EXPECT_FALSE(infra::adapters::CutSnapshotFragments(tooMany, buffers));
    // A failed cut must also reset the count, or the fragments of the previous successful cut
    // would look current.
    EXPECT_EQ(buffers.count, 0u);
}

TEST(SnapshotFragments, VersionsChooseTheirLimits) {
    // Versions other than 5 to 8 are sent as 3.
    const std::vector<Bytes> asThree = EncodeSnapshotFragments(MakeSnapshot(0, 1, 0, 0));
    ASSERT_EQ(asThree.size(), 1u);
    // Skips the 14-byte header and reads byte 1 of the compact form, which shows the version
    // written instead of the requested 0.
    EXPECT_EQ(asThree[0][14 + 1], 3);
    // The 5000-byte form exists only in versions 7 and 8.
    MsgSnapshot big = FiveThousandByteSnapshot();
    big.netcodeVersion = 6;
    // 4035 bytes are 177 more than three full slices hold, so a fourth fragment is still needed.
    EXPECT_EQ(EncodeSnapshotFragments(big).size(), 4u);  // 4035 bytes in version 6
    MsgSnapshot seventeen = MakeSnapshot(3, 16, 0, 0);
    seventeen.playerCount = 17;
    EXPECT_TRUE(EncodeSnapshotFragments(seventeen).empty());
}

TEST(SnapshotAssembly, OutOfOrderAndRepeatedPiecesCompleteOnce) {
    const MsgSnapshot snapshot = FiveThousandByteSnapshot();
    const std::vector<Bytes> fragments = EncodeSnapshotFragments(snapshot);
    SnapshotAssembler assembler;
    int completed = 0;
    // Piece 2 arrives twice with identical bytes. The repeat must be neither refused nor counted
    // as progress, so after four arrivals only three distinct pieces are present.
    for (size_t i : {2, 0, 2, 3}) {
        const Fed fed = Feed(assembler, fragments[i], kStart);
        EXPECT_EQ(fed.outcome, AssemblyOutcome::Incomplete) << i;
    }
    const Fed last = Feed(assembler, fragments[1], kStart);
    ASSERT_EQ(last.outcome, AssemblyOutcome::Complete);
    ++completed;
    EXPECT_EQ(last.snapshot.tick, snapshot.tick);
    EXPECT_EQ(last.snapshot.netcodeVersion, 8);
    // Encoding both snapshots again compares every field the codec carries without listing them
    // here.
    EXPECT_EQ(EncodeNetcodeMessage(last.snapshot), EncodeNetcodeMessage(snapshot));
    // Late copies of a completed tick say nothing.
    for (const Bytes& f : fragments) EXPECT_EQ(Feed(assembler, f, kStart).outcome, AssemblyOutcome::Dropped);
    EXPECT_EQ(completed, 1);
}

TEST(SnapshotAssembly, ConflictingDuplicateIsRefused) {
    const std::vector<Bytes> fragments = EncodeSnapshotFragments(FiveThousandByteSnapshot());
    SnapshotAssembler assembler;
    ASSERT_EQ(Feed(assembler, fragments[0], kStart).outcome, AssemblyOutcome::Incomplete);
    Bytes changed = fragments[0];
    // Byte 100 lies in the payload, at offset 86 after the header. The header still matches, so
    // only a comparison of the contents can tell this piece from a true repeat.
    changed[100] ^= 0xFF;
    EXPECT_EQ(Feed(assembler, changed, kStart).outcome, AssemblyOutcome::Refused);
    // A piece claiming a different shape for the same tick is refused too.
    const std::vector<Bytes> small = EncodeSnapshotFragments(MakeSnapshot(8, 1, 0, 0));
    // This piece has the same generation and tick but announces one fragment instead of four. It
    // would complete by itself, so the refusal also shows that the first piece is still held after
    // the earlier conflict.
    EXPECT_EQ(Feed(assembler, small[0], kStart).outcome, AssemblyOutcome::Refused);
}

TEST(SnapshotAssembly, MalformedFragmentsAreRefused) {
    // The first of four fragments, with a full 1286-byte payload and a total of 5000. Each case
    // below starts from it and breaks one property.
    const Bytes good = EncodeSnapshotFragments(FiveThousandByteSnapshot())[0];
    struct Case {
        const char* name;
        Bytes bytes;
    };
    auto edited = [&](size_t offset, uint8_t value) {
        Bytes b = good;
        b[offset] = value;
        return b;
    };
    // Totals are stored low byte first, so 0x01 then 0x20 reads as 0x2001, or 8193, one above the
    // limit. A total of 8192 needs only 7 slices, so a count of 8 is out of range, while 5 is in
    // range but wrong for 5000 bytes, which need 4.
    const Case cases[] = {
        {"header only", Bytes(good.begin(), good.begin() + 14)},
        {"format 2", edited(1, 2)},
        {"count 8", edited(11, 8)},
        {"count 0", edited(11, 0)},
        {"index equals count", edited(10, 4)},
        {"count does not match the total", edited(11, 5)},
        {"payload shorter than its index says", Bytes(good.begin(), good.end() - 1)},
        {"total 0", [&] { Bytes b = edited(12, 0); b[13] = 0; return b; }()},
        {"total above 8192", [&] { Bytes b = edited(12, 0x01); b[13] = 0x20; return b; }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new assembler for each case keeps pieces held from one case from deciding the outcome
        // of the next.
        SnapshotAssembler assembler;
        EXPECT_EQ(Feed(assembler, c.bytes, kStart).outcome, AssemblyOutcome::Refused);
    }
    Bytes tooLong = good;
    // A full fragment is 14 + 1286 = 1300 bytes, so this is one byte over the largest valid size.
    tooLong.resize(1301, 0);
    SnapshotAssembler assembler;
    EXPECT_EQ(Feed(assembler, tooLong, kStart).outcome, AssemblyOutcome::Refused);
}

TEST(SnapshotAssembly, StaleTicksAndGenerationsAreDroppedSilently) {
    // Small enough for a single fragment, so each accepted piece completes at once and moves the
    // newest completed tick.
    const MsgSnapshot base = MakeSnapshot(5, 2, 0, 0);
    SnapshotAssembler assembler;
    ASSERT_EQ(Feed(assembler, EncodeSnapshotFragments(WithTick(base, 100, 5))[0], kStart).outcome,
              AssemblyOutcome::Complete);
    EXPECT_EQ(Feed(assembler, EncodeSnapshotFragments(WithTick(base, 100, 5))[0], kStart).outcome,
              AssemblyOutcome::Dropped);
    EXPECT_EQ(Feed(assembler, EncodeSnapshotFragments(WithTick(base, 99, 5))[0], kStart).outcome,
              AssemblyOutcome::Dropped);
    // Tick 500 is ahead of 100, but generation 4 is behind 5: the generation decides before the
    // tick is considered.
    EXPECT_EQ(Feed(assembler, EncodeSnapshotFragments(WithTick(base, 500, 4))[0], kStart).outcome,
              AssemblyOutcome::Dropped);
    EXPECT_EQ(Feed(assembler, EncodeSnapshotFragments(WithTick(base, 101, 5))[0], kStart).outcome,
              AssemblyOutcome::Complete);
    // A newer generation starts over: its early ticks are welcome.
    EXPECT_EQ(Feed(assembler, EncodeSnapshotFragments(WithTick(base, 3, 6))[0], kStart).outcome,
              AssemblyOutcome::Complete);
    // Ticks compare across the wrap of 32 bits.
    SnapshotAssembler wrapping;
    ASSERT_EQ(Feed(wrapping, EncodeSnapshotFragments(WithTick(base, 0xFFFFFFF0u, 5))[0], kStart).outcome,
              AssemblyOutcome::Complete);
    // Modulo 2^32, tick 4 is 20 steps after 0xFFFFFFF0. A plain less-than comparison would call it
    // older and drop it.
    EXPECT_EQ(Feed(wrapping, EncodeSnapshotFragments(WithTick(base, 4, 5))[0], kStart).outcome,
              AssemblyOutcome::Complete);
}

// Both generations use tick 10, so pieces kept by tick alone would be mixed. Here old piece 3
// would complete a set if the three earlier ones had survived the change of generation.
TEST(SnapshotAssembly, NewerGenerationClearsPartialSnapshots) {
    const MsgSnapshot big = FiveThousandByteSnapshot();
    const std::vector<Bytes> old = EncodeSnapshotFragments(WithTick(big, 10, 1));
    SnapshotAssembler assembler;
    for (size_t i = 0; i < 3; ++i) ASSERT_EQ(Feed(assembler, old[i], kStart).outcome, AssemblyOutcome::Incomplete);
    const std::vector<Bytes> fresh = EncodeSnapshotFragments(WithTick(big, 10, 2));
    ASSERT_EQ(Feed(assembler, fresh[0], kStart).outcome, AssemblyOutcome::Incomplete);
    // The old generation's last piece finds nothing to finish and is stale.
    EXPECT_EQ(Feed(assembler, old[3], kStart).outcome, AssemblyOutcome::Dropped);
    // The new generation's pieces need all of their own.
    for (size_t i = 1; i < 3; ++i) EXPECT_EQ(Feed(assembler, fresh[i], kStart).outcome, AssemblyOutcome::Incomplete);
    EXPECT_EQ(Feed(assembler, fresh[3], kStart).outcome, AssemblyOutcome::Complete);
}

TEST(SnapshotAssembly, PartialSnapshotsExpireAfterTwoSeconds) {
    const std::vector<Bytes> fragments = EncodeSnapshotFragments(FiveThousandByteSnapshot());
    SnapshotAssembler assembler;
    for (size_t i = 0; i < 3; ++i) Feed(assembler, fragments[i], kStart);
    // Just before the deadline the set still completes.
    SnapshotAssembler patient;
    // A second assembler is needed because completing the set here would make the same tick stale
    // for the check at the deadline.
    for (size_t i = 0; i < 3; ++i) Feed(patient, fragments[i], kStart);
    EXPECT_EQ(Feed(patient, fragments[3], kStart + std::chrono::milliseconds(1999)).outcome,
              AssemblyOutcome::Complete);
    // At 2 s the slot starts over with only the late piece in it.
    const Clock::time_point late = kStart + std::chrono::seconds(2);
    // Had the first three pieces survived, this one would complete the set. Incomplete proves they
    // are gone, so pieces 0, 1 and 2 must all be sent again.
    EXPECT_EQ(Feed(assembler, fragments[3], late).outcome, AssemblyOutcome::Incomplete);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(Feed(assembler, fragments[i], late).outcome, AssemblyOutcome::Incomplete);
    EXPECT_EQ(Feed(assembler, fragments[2], late).outcome, AssemblyOutcome::Complete);
    // The expired slot was reused, not joined by a second one. A slot is still counted after its
    // snapshot completes, so this is not a count of unfinished sets.
    EXPECT_EQ(assembler.SlotCount(), 1u);
}

TEST(SnapshotAssembly, AtMost128PartialSnapshotsAndOlderOnesGiveWay) {
    const MsgSnapshot big = FiveThousandByteSnapshot();
    SnapshotAssembler assembler;
    // Sends just the first of four pieces for ticks 1000 to 1127, which opens 128 slots that stay
    // unfinished.
    for (uint32_t tick = 1000; tick < 1128; ++tick) {
        ASSERT_EQ(Feed(assembler, EncodeSnapshotFragments(WithTick(big, tick))[0], kStart).outcome,
                  AssemblyOutcome::Incomplete);
    }
    EXPECT_EQ(assembler.SlotCount(), 128u);
    // No room for an older tick; a newer one takes the oldest slot.
    EXPECT_EQ(Feed(assembler, EncodeSnapshotFragments(WithTick(big, 999))[0], kStart).outcome,
              AssemblyOutcome::Dropped);
    const std::vector<Bytes> newest = EncodeSnapshotFragments(WithTick(big, 2000));
    // The first piece pushes out tick 1000, the oldest, and the next ones join the slot it took,
    // so the total stays at 128.
    for (size_t i = 0; i < 3; ++i) ASSERT_EQ(Feed(assembler, newest[i], kStart).outcome, AssemblyOutcome::Incomplete);
    EXPECT_EQ(Feed(assembler, newest[3], kStart).outcome, AssemblyOutcome::Complete);
    EXPECT_EQ(assembler.SlotCount(), 128u);
    // Everything older than the completed tick is stale now.
    EXPECT_EQ(Feed(assembler, EncodeSnapshotFragments(WithTick(big, 1000))[1], kStart).outcome,
              AssemblyOutcome::Dropped);
}

TEST(SnapshotAssembly, CompleteSetThatDoesNotDecodeIsRefusedAndFreed) {
    MsgSnapshot bad = MakeSnapshot(5, 1, 0, 0);
    std::vector<Bytes> fragments = EncodeSnapshotFragments(bad);
    ASSERT_EQ(fragments.size(), 1u);
    fragments[0][14 + 17] = 16;  // the player count byte of the compact form: 16 players promised, 1 sent
    SnapshotAssembler assembler;
    // The only fragment has a valid header and a full payload, so assembly succeeds and the
    // refusal comes from decoding.
    EXPECT_EQ(Feed(assembler, fragments[0], kStart).outcome, AssemblyOutcome::Refused);
    // The announced tick must be the decoded one.
    std::vector<Bytes> lying = EncodeSnapshotFragments(WithTick(bad, 50));
    // Byte 6 is the low byte of the header's tick, so the header says 51 while the payload still
    // says 50.
    lying[0][6] = 51;
    // The earlier refusal was at tick 123456. Refused here, not Dropped, shows that a failed set
    // does not advance the newest completed tick; otherwise tick 50, and 52 below, would be stale.
    EXPECT_EQ(Feed(assembler, lying[0], kStart).outcome, AssemblyOutcome::Refused);
    // After a refusal the assembler still works.
    EXPECT_EQ(Feed(assembler, EncodeSnapshotFragments(WithTick(bad, 52))[0], kStart).outcome,
              AssemblyOutcome::Complete);
}

TEST(SnapshotAssembly, ResetForgetsTheStream) {
    const MsgSnapshot base = MakeSnapshot(5, 1, 0, 0);
    SnapshotAssembler assembler;
    ASSERT_EQ(Feed(assembler, EncodeSnapshotFragments(WithTick(base, 100, 9))[0], kStart).outcome,
              AssemblyOutcome::Complete);
    assembler.Reset();
    // Both the generation and the tick are lower than before, so without the reset this piece
    // would be dropped as stale.
    EXPECT_EQ(Feed(assembler, EncodeSnapshotFragments(WithTick(base, 5, 2))[0], kStart).outcome,
              AssemblyOutcome::Complete);
}

}  // namespace

TEST(SnapshotFragments, TheFullestSnapshotFitsEveryVersionsLimit) {
    // 16 players with every hook passage and both portals, every projectile
    // and explosion: a recipient must never be left without snapshots.
    for (const uint16_t version : {3, 5, 6, 7, 8}) {
        MsgSnapshot full = MakeSnapshot(version, 16, 64, 64);
        for (int i = 0; i < 16; ++i) {
            application::SnapshotPlayer& p = full.players[i];
            p.hookPath.count = 4;
            for (int k = 0; k < 4; ++k) p.hookPath.passages[k] = {i, 0, k, {1, 2}, {3, 4}};
            // MakeSnapshot leaves the second portal of odd players inactive, so both are switched
            // on here to reach the largest size.
            p.portals[0].active = version >= 7;
            p.portals[1].active = version >= 7;
        }
        // Starts as true so that reading false afterwards proves the function wrote it.
        bool trimmed = true;
        const std::vector<Bytes> fitted = infra::adapters::FitSnapshotFragments(full, trimmed);
        EXPECT_FALSE(trimmed) << version;
        EXPECT_EQ(fitted, EncodeSnapshotFragments(full)) << version;
        SnapshotAssembler assembler;
        Fed fed;
        // Each pass overwrites the result, so the checks below see only the outcome of the last
        // fragment.
        for (const Bytes& fragment : fitted) fed = Feed(assembler, fragment, kStart);
        ASSERT_EQ(fed.outcome, AssemblyOutcome::Complete) << version;
        EXPECT_EQ(fed.snapshot.playerCount, 16);
    }
    MsgSnapshot seventeen = MakeSnapshot(3, 16, 0, 0);
    seventeen.playerCount = 17;
    bool trimmed = true;
    EXPECT_TRUE(infra::adapters::FitSnapshotFragments(seventeen, trimmed).empty());
    // An invalid snapshot yields no fragments and no trimming, so callers must test for an empty
    // result and not rely on the flag alone.
    EXPECT_FALSE(trimmed);
}
