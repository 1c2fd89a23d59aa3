// The seeds of the snapshot fuzz targets are made by the snapshot encoders.
// This test checks that the committed seeds still decode; with
// ZM_WRITE_FUZZ_CORPUS set it rewrites them from the current encoders first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

#include "infra/adapters/netcode_codec.h"
#include "infra/adapters/snapshot_fragments.h"
#include "tests/build_paths.h"
#include "tests/maps/temp_folder.h"
#include "tests/netcode/snapshot_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using netcode_test::MakeSnapshot;

// The corpus path is built from the source directory, so a rewriting run changes the seeds there
// whatever the working directory is.
const std::filesystem::path kCorpus = std::filesystem::path(ZM_SOURCE_DIR) / "tests" / "fuzz" / "corpus";

// The keys are the file names in the corpus folder. "legacy" also picks the decoder in the test
// below, so renaming that key means changing the test too.
std::map<std::string, Bytes> CodecSeeds() {
    std::map<std::string, Bytes> seeds;
    // Version 4 is left out because the encoder writes an unknown version in the version 2 form,
    // so its seed would add no new layout.
    for (const uint16_t version : {2, 3, 5, 6, 7, 8}) {
        const int players = version == 2 ? 3 : 5;
        seeds["compact-v" + std::to_string(version)] =
            infra::adapters::EncodeNetcodeMessage(MakeSnapshot(version, players, 4, 3));
    }
    seeds["legacy"] = infra::adapters::EncodeLegacySnapshot(MakeSnapshot(0, 4, 3, 2));
    seeds["capabilities"] = infra::adapters::EncodeNetworkCapabilities({7});
    for (const uint16_t version : {2, 7}) {
        application::MsgInputBatch batch;
        batch.version = version;
        batch.count = 3;
        batch.mapGeneration = 9;
        batch.lastSnapshotTick = 400;
        for (uint8_t i = 0; i < batch.count; ++i) {
            // Gives ticks 401, 402 and 403, the ones right after the last snapshot tick 400.
            batch.inputs[i].tick = 401u + i;
            batch.inputs[i].input.right = 1;
            batch.inputs[i].input.portalA = version == 7 ? 1 : 0;
            batch.inputs[i].aimOffset = {12.0f, -3.0f};
            batch.inputs[i].firePresses = i;
        }
        seeds["batch-layout" + std::to_string(version)] = infra::adapters::EncodeInputBatch(batch);
    }
    return seeds;
}

// A record of the fragment stream: clock advance in tenths of a second, the
// 16-bit length, the fragment.
void AppendRecord(Bytes& stream, uint8_t advance, const Bytes& fragment) {
    stream.push_back(advance);
    // Low byte first: a fragment of 300 bytes (0x012C) is written as 0x2C, 0x01. Two bytes hold
    // lengths up to 65535.
    stream.push_back(static_cast<uint8_t>(fragment.size() & 0xFF));
    stream.push_back(static_cast<uint8_t>(fragment.size() >> 8));
    stream.insert(stream.end(), fragment.begin(), fragment.end());
}

std::map<std::string, Bytes> FragmentSeeds() {
    const auto pieces = infra::adapters::EncodeSnapshotFragments(MakeSnapshot(8, 16, 64, 64));
    application::MsgSnapshot later = MakeSnapshot(7, 16, 20, 10);
    // The different tick and map generation set these fragments apart from `pieces`, so that one
    // stream can mix two snapshots.
    later.tick += 1;
    later.mapGeneration += 1;
    const auto newer = infra::adapters::EncodeSnapshotFragments(later);

    std::map<std::string, Bytes> seeds;
    Bytes inOrder;
    for (const Bytes& piece : pieces) AppendRecord(inOrder, 0, piece);
    seeds["in-order"] = inOrder;
    Bytes shuffled;
    // With three pieces numbered 0 to 2 the stream reads 2, 0, 0, 1, 2: the last piece leads, the
    // first follows twice, and the rest brings the last one again.
    AppendRecord(shuffled, 0, pieces.back());
    AppendRecord(shuffled, 1, pieces.front());
    AppendRecord(shuffled, 0, pieces.front());
    for (size_t i = 1; i < pieces.size(); ++i) AppendRecord(shuffled, 0, pieces[i]);
    seeds["reordered-repeated"] = shuffled;
    Bytes expiring;
    AppendRecord(expiring, 0, pieces.front());
    AppendRecord(expiring, 0, newer.front());
    // 25 tenths move the clock on by 2.5 s when each snapshot has had only its first piece. The
    // old one's last piece then comes late, and the newer snapshot is sent again in full.
    AppendRecord(expiring, 25, pieces.back());
    for (const Bytes& piece : newer) AppendRecord(expiring, 0, piece);
    seeds["generations-and-expiry"] = expiring;
    return seeds;
}

void WriteOrCompare(const std::filesystem::path& folder, const std::map<std::string, Bytes>& seeds) {
    // Only the variable's presence is tested, so an empty value turns writing on as well. Files
    // are written before they are compared.
    if (std::getenv("ZM_WRITE_FUZZ_CORPUS")) {
        std::filesystem::create_directories(folder);
        for (const auto& [name, bytes] : seeds) TempFolder::Write(folder / name, bytes);
    }
    for (const auto& [name, bytes] : seeds) {
        EXPECT_EQ(TempFolder::Read(folder / name), bytes) << "stale seed " << name
                                                          << "; rerun with ZM_WRITE_FUZZ_CORPUS=1";
    }
}

TEST(FuzzCorpus, SnapshotSeedsComeFromTheEncodersAndDecode) {
    const auto seeds = CodecSeeds();
    WriteOrCompare(kCorpus / "snapshot_codec", seeds);
    for (const auto& [name, bytes] : seeds) {
        ASSERT_FALSE(bytes.empty()) << name;
        application::NetworkMessage message;
        const bool decoded = name == "legacy"
                                 ? infra::adapters::DecodeLegacySnapshot(bytes.data(), bytes.size(), message)
                                 : infra::adapters::DecodeNetcodeMessage(bytes.data(), bytes.size(), message);
        EXPECT_TRUE(decoded) << name;
    }
}

// These seeds are record streams instead of single messages, so they are compared as bytes and not
// passed to a message decoder.
TEST(FuzzCorpus, FragmentSeedsComeFromTheFragmentEncoder) {
    const auto seeds = FragmentSeeds();
    WriteOrCompare(kCorpus / "snapshot_fragments", seeds);
}

}  // namespace
