/*
 * Encodes a snapshot to its compact form and cuts the bytes into fragments, each with a full
 * header so that the receiver can place it in any order. The fitting function repeats that cut on
 * reduced copies until one is small enough. The two functions returning vectors run the same steps
 * on buffers of their own.
 */
#include "infra/adapters/snapshot_fragments.h"

#include <algorithm>

#include "application/byte_io.h"
#include "infra/adapters/netcode_codec.h"
#include "infra/adapters/snapshot_limits.h"
#include "infra/adapters/wire_ids.h"

namespace infra::adapters {
namespace {

// A failed cut leaves count at 0, so the caller gets an empty list.
std::vector<std::vector<uint8_t>> Taken(SnapshotFragmentBuffers& buffers) {
    buffers.fragments.resize(buffers.count);
    return std::move(buffers.fragments);
}

}  // namespace

bool CutSnapshotFragments(const application::MsgSnapshot& snapshot, SnapshotFragmentBuffers& buffers) {
    buffers.count = 0;
    const uint16_t version =
        snapshot.netcodeVersion < 5 || snapshot.netcodeVersion > 8 ? uint16_t{3} : snapshot.netcodeVersion;
    std::vector<uint8_t>& compact = buffers.compact;
    const size_t limit = version >= 7 ? kMaxCompactBytes : kMaxFragmentedV3Bytes;
    // The limit also keeps the count within 7 and the size within the header's 16-bit field.
    if (!EncodeCompactSnapshot(snapshot, version, compact) || compact.size() > limit) return false;

    const size_t count = (compact.size() + kFragmentPayloadBytes - 1) / kFragmentPayloadBytes;
    // Only grows, so buffers past the count may still hold bytes of an earlier, larger snapshot.
    if (buffers.fragments.size() < count) buffers.fragments.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t begin = i * kFragmentPayloadBytes;
        const size_t end = std::min(begin + kFragmentPayloadBytes, compact.size());
        std::vector<uint8_t>& fragment = buffers.fragments[i];
        fragment.clear();
        fragment.reserve(kFragmentHeaderBytes + kFragmentPayloadBytes);
        application::ByteWriter w(fragment);
        // These fields take 1+1+4+4+1+1+2 = 14 bytes, in the order SnapshotAssembler::Accept reads
        // them.
        w.U8(Id(WireId::SnapshotFragment));
        w.U8(kFragmentFormat);
        w.U32(snapshot.mapGeneration);
        w.U32(snapshot.tick);
        w.U8(static_cast<uint8_t>(i));
        w.U8(static_cast<uint8_t>(count));
        w.U16(static_cast<uint16_t>(compact.size()));
        w.Bytes(compact.data() + begin, end - begin);
    }
    buffers.count = count;
    return true;
}

bool FitSnapshotFragments(const application::MsgSnapshot& snapshot, SnapshotFragmentBuffers& buffers, bool& trimmed) {
    trimmed = false;
    if (CutSnapshotFragments(snapshot, buffers)) return true;

    application::MsgSnapshot cut = snapshot;
    for (application::SnapshotExplosion& marker : cut.explosions) marker = {};
    if (CutSnapshotFragments(cut, buffers)) {
        trimmed = true;
        return true;
    }
    // Keep the longest run of the first projectiles that still fits.
    size_t fits = 0;
    // Binary search between a number taken to fit and one that does not. With 10 projectiles of
    // which 3 fit, it tries 5, 2, 3 and 4, then stops.
    size_t tooMany = cut.projectiles.size() + 1;
    while (fits + 1 < tooMany) {
        const size_t keep = (fits + tooMany) / 2;
        application::MsgSnapshot attempt = cut;
        for (size_t i = keep; i < attempt.projectiles.size(); ++i) attempt.projectiles[i] = {};
        if (CutSnapshotFragments(attempt, buffers)) {
            fits = keep;
        } else {
            tooMany = keep;
        }
    }
    for (size_t i = fits; i < cut.projectiles.size(); ++i) cut.projectiles[i] = {};
    // The last attempt may have failed and left no fragments, so the best cut is made again. The
    // loop does not try keeping 0, so that case is settled here.
    trimmed = CutSnapshotFragments(cut, buffers);
    return trimmed;
}

std::vector<std::vector<uint8_t>> EncodeSnapshotFragments(const application::MsgSnapshot& snapshot) {
    SnapshotFragmentBuffers buffers;
    CutSnapshotFragments(snapshot, buffers);
    return Taken(buffers);
}

std::vector<std::vector<uint8_t>> FitSnapshotFragments(const application::MsgSnapshot& snapshot, bool& trimmed) {
    SnapshotFragmentBuffers buffers;
    FitSnapshotFragments(snapshot, buffers, trimmed);
    return Taken(buffers);
}

}  // namespace infra::adapters
