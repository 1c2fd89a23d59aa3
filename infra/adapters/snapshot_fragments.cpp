#include "infra/adapters/snapshot_fragments.h"

#include <algorithm>

#include "application/byte_io.h"
#include "infra/adapters/netcode_codec.h"
#include "infra/adapters/snapshot_limits.h"
#include "infra/adapters/wire_ids.h"

namespace infra::adapters {

std::vector<std::vector<uint8_t>> EncodeSnapshotFragments(const application::MsgSnapshot& snapshot) {
    application::MsgSnapshot copy = snapshot;
    if (copy.netcodeVersion < 5 || copy.netcodeVersion > 8) copy.netcodeVersion = 3;
    const std::vector<uint8_t> compact = EncodeNetcodeMessage(copy);
    const size_t limit = copy.netcodeVersion >= 7 ? kMaxCompactBytes : kMaxFragmentedV3Bytes;
    if (compact.empty() || compact.size() > limit) return {};

    const size_t count = (compact.size() + kFragmentPayloadBytes - 1) / kFragmentPayloadBytes;
    std::vector<std::vector<uint8_t>> fragments;
    fragments.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t begin = i * kFragmentPayloadBytes;
        const size_t end = std::min(begin + kFragmentPayloadBytes, compact.size());
        std::vector<uint8_t>& fragment = fragments.emplace_back();
        fragment.reserve(kFragmentHeaderBytes + end - begin);
        application::ByteWriter w(fragment);
        w.U8(Id(WireId::SnapshotFragment));
        w.U8(kFragmentFormat);
        w.U32(copy.mapGeneration);
        w.U32(copy.tick);
        w.U8(static_cast<uint8_t>(i));
        w.U8(static_cast<uint8_t>(count));
        w.U16(static_cast<uint16_t>(compact.size()));
        w.Bytes(compact.data() + begin, end - begin);
    }
    return fragments;
}

std::vector<std::vector<uint8_t>> FitSnapshotFragments(const application::MsgSnapshot& snapshot, bool& trimmed) {
    trimmed = false;
    std::vector<std::vector<uint8_t>> fragments = EncodeSnapshotFragments(snapshot);
    if (!fragments.empty()) return fragments;

    application::MsgSnapshot cut = snapshot;
    for (application::SnapshotExplosion& marker : cut.explosions) marker = {};
    fragments = EncodeSnapshotFragments(cut);
    if (!fragments.empty()) {
        trimmed = true;
        return fragments;
    }
    // Keep the longest run of the first projectiles that still fits.
    size_t fits = 0;
    size_t tooMany = cut.projectiles.size() + 1;
    std::vector<std::vector<uint8_t>> best;
    while (fits + 1 < tooMany) {
        const size_t keep = (fits + tooMany) / 2;
        application::MsgSnapshot attempt = cut;
        for (size_t i = keep; i < attempt.projectiles.size(); ++i) attempt.projectiles[i] = {};
        std::vector<std::vector<uint8_t>> encoded = EncodeSnapshotFragments(attempt);
        if (encoded.empty()) {
            tooMany = keep;
        } else {
            fits = keep;
            best = std::move(encoded);
        }
    }
    if (best.empty()) {
        for (application::SnapshotProjectile& projectile : cut.projectiles) projectile = {};
        best = EncodeSnapshotFragments(cut);
    }
    trimmed = !best.empty();
    return best;
}

}  // namespace infra::adapters
