#pragma once

// The content key of per-map GPU preparation: words of content go through
// four lanes in turn, and the finished value is never 0, so a stored 0
// always means "nothing built yet". Long lists are hashed in chunks on the
// render workers and merged in chunk order, so the key does not depend on
// how many workers there are.

#include <cstddef>
#include <cstdint>

namespace infra::render_internal {

class WideContentHash {
public:
    static constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
    static constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
    static constexpr uint64_t kP3 = 0x165667B19E3779F9ull;
    static constexpr uint64_t kP4 = 0x85EBCA77C2B2AE63ull;
    static constexpr uint64_t kP5 = 0x27D4EB2F165667C5ull;

    void Add(uint64_t word) {
        lanes_[front_] = Mix(lanes_[front_], word);
        front_ = (front_ + 1) & 3u;
        ++count_;
    }
    // The length, then whole 8-byte groups read little-endian, then the
    // 1 to 7 remaining bytes in the low bytes of one more word.
    void AddBytes(const void* data, size_t size);
    uint64_t Value() const;
    uint64_t WordCount() const { return count_; }

    static uint64_t Mix(uint64_t acc, uint64_t word) { return Rotl(acc + word * kP2, 31) * kP1; }

private:
    static uint64_t Rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }

    uint64_t lanes_[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
    unsigned front_ = 0;
    uint64_t count_ = 0;
};

// Called for one item with its chunk's own hash; may add nothing. Runs on the
// render workers at the same time as other items: it may only read.
using HashChunkItemFn = void (*)(void* user, WideContentHash& chunk, uint64_t item);

// Adds n, then one word per chunk: up to 8192 items in chunks of 256, more
// in 32 chunks of (n + 31) / 32. Allocates nothing.
void HashChunks(WideContentHash& target, uint64_t n, HashChunkItemFn item, void* user);

template <typename ItemFn>
void HashChunks(WideContentHash& target, uint64_t n, const ItemFn& item) {
    HashChunks(
        target, n,
        [](void* user, WideContentHash& chunk, uint64_t i) { (*static_cast<const ItemFn*>(user))(chunk, i); },
        const_cast<void*>(static_cast<const void*>(&item)));
}

}  // namespace infra::render_internal
