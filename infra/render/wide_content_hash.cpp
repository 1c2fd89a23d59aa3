/*
 * Feeds raw bytes and long item lists into the hash and folds its four lanes into one value.
 * HashChunks cuts a list into ranges, HashChunkRange writes the hash of each range into its own
 * slot, and the slots are then added in index order. Job and slots live on the stack of
 * HashChunks, so the parallel call has to finish its ranges before it returns.
 */
#include "infra/render/wide_content_hash.h"

#include <cstring>
#include <initializer_list>

#include "infra/render/render_workers.h"

namespace infra::render_internal {
namespace {

constexpr uint64_t kSmallListItems = 8192;
constexpr uint64_t kSmallChunk = 256;
constexpr uint64_t kMaxChunks = 32;

struct ChunkJob {
    uint64_t n = 0;
    uint64_t size = 0;
    HashChunkItemFn item = nullptr;
    void* user = nullptr;
    uint64_t* results = nullptr;
};

void HashChunkRange(void* user, uint64_t begin, uint64_t end) {
    const ChunkJob& job = *static_cast<const ChunkJob*>(user);
    for (uint64_t chunk = begin; chunk < end; ++chunk) {
        WideContentHash hash;
        const uint64_t first = chunk * job.size;
        const uint64_t last = first + job.size < job.n ? first + job.size : job.n;
        for (uint64_t i = first; i < last; ++i) job.item(job.user, hash, i);
        job.results[chunk] = hash.Value();
    }
}

}  // namespace

void WideContentHash::AddBytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // One zero byte and two zero bytes both pack into the word 0; the length in front keeps them
    // apart.
    Add(size);
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word = 0;
        for (int b = 0; b < 8; ++b) word |= static_cast<uint64_t>(bytes[at + b]) << (8 * b);
        Add(word);
    }
    if (at < size) {
        uint64_t word = 0;
        for (size_t b = 0; at + b < size; ++b) word |= static_cast<uint64_t>(bytes[at + b]) << (8 * b);
        Add(word);
    }
}

uint64_t WideContentHash::Value() const {
    // Reading starts at the lane the next word would go to, so the result depends on the position
    // in the cycle as well.
    const uint64_t a = lanes_[front_];
    const uint64_t b = lanes_[(front_ + 1) & 3u];
    const uint64_t c = lanes_[(front_ + 2) & 3u];
    const uint64_t d = lanes_[(front_ + 3) & 3u];
    uint64_t h = Rotl(a, 1) + Rotl(b, 7) + Rotl(c, 12) + Rotl(d, 18);
    for (const uint64_t lane : {a, b, c, d}) h = (h ^ Mix(0, lane)) * kP1 + kP4;
    h += count_ * kP5;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    const uint64_t value = h ^ (h >> 32);
    return value == 0 ? 1 : value;
}

void HashChunks(WideContentHash& target, uint64_t n, HashChunkItemFn item, void* user) {
    target.Add(n);
    if (n == 0) return;
    // Rounding the size up keeps the chunk count within the 32 result slots: 8192 items make 32
    // chunks of 256, and 10000 items make 32 of 313, the last one shorter.
    const uint64_t size = n <= kSmallListItems ? kSmallChunk : (n + kMaxChunks - 1) / kMaxChunks;
    const uint64_t chunks = (n + size - 1) / size;
    uint64_t results[kMaxChunks] = {};
    ChunkJob job{n, size, item, user, results};
    if (chunks >= 2 && RenderWorkerCount() > 0) {
        RenderParallelFor(chunks, 1, HashChunkRange, &job);
    } else {
        HashChunkRange(&job, 0, chunks);
    }
    for (uint64_t j = 0; j < chunks; ++j) target.Add(results[j]);
}

}  // namespace infra::render_internal
