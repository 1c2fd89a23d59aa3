#pragma once

// The GPU textures of a map's stone pages, per page key: a colour and a normal
// texture made from a finished bake. Pages are baked by the cache's stone
// worker pool (bake store first, else generation) and uploaded at most one per
// Poll; resident memory stays within the mode's budget, and lookups of pages
// not ready get a placeholder. Every member runs on the main thread, which
// owns the GPU.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "application/stone_records.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

class StoneSourceCache;

// 0 preparation, from an arena's preparation through its match: only session
// keys while a session is set; draw-time lookups never submit. 1 prepared, a
// given-up preparation or a map built outside one: the same, but lookups
// submit missing pages.
// Both fail a page over 256 MiB. 2 streaming: any key, at most 48 entries, the
// least recently used pages give way within 32 MiB.
enum class StoneCacheMode : std::uint8_t {
    Preparation = 0,
    Prepared = 1,
    Streaming = 2,
};

// An id of 0 means no texture.
struct StoneTextures {
    Texture color{};
    Texture normal{};
};

struct StoneTextureOperations {
    std::function<application::StoneBake(const application::StoneRequest&)> generate;
    std::function<Texture(const application::StoneImage&)> upload;
    std::function<void(Texture)> release;
};

inline constexpr std::size_t kMaxStreamingStonePages = 48;
inline constexpr std::uint64_t kStreamingStoneBudget = 33'554'432;
inline constexpr std::uint64_t kPreparedStoneBudget = 268'435'456;
// A page not found or submitted for this many Polls may give way to a new key.
inline constexpr std::uint64_t kStoneIdleFrames = 120;

// 64 + two RGBA8 images over the whole mip chain down to 1 x 1.
std::uint64_t StonePageBytes(int width, int height);

// What the cache knows of one page key.
struct StonePageStatus {
    bool present = false;
    bool pending = false;
    bool uploaded = false;  // both textures resident
    bool overBudget = false;
    std::uint64_t bytes = 0;  // counted in Bytes() while uploaded
    std::string error;
};

class StoneTextureCache {
public:
    // Generates with the stone generator and uploads to the GPU (the client's
    // drawing library; defined beside the real upload).
    explicit StoneTextureCache(StoneCacheMode mode);
    // Uploads the placeholder at once: an empty upload operation throws.
    StoneTextureCache(StoneTextureOperations operations, StoneCacheMode mode);
    // Waits for the running bakes, then releases every texture.
    ~StoneTextureCache();
    StoneTextureCache(const StoneTextureCache&) = delete;
    StoneTextureCache& operator=(const StoneTextureCache&) = delete;

    // Advances the frame, makes room in streaming mode and uploads at most
    // one finished page.
    void Poll();
    // Uploads one more finished page, if any; whether one was taken.
    bool UploadFinishedPage();
    // Key 0, a key already present (unless over budget from an older epoch)
    // and a key not admitted are ignored.
    void Submit(std::uint64_t key, application::StoneRequest request);
    bool CanSubmit(std::uint64_t key) const;
    // A caller does not submit a key the cache contains.
    bool Contains(std::uint64_t key) const;
    // The page's textures when uploaded, else the placeholder colour with a
    // zero normal; stamps the page's last use, creates nothing.
    StoneTextures Find(std::uint64_t key);
    // Drops every page outside `keep` and its work in the pool.
    void Retain(const std::set<std::uint64_t>& keep);
    // Opens a preparation session (mode 0) on `keys` at `level`; failed pages
    // are forgotten so the session retries them.
    void PrepareSession(const std::set<std::uint64_t>& keys, int level, std::string text);
    // Leaves preparation mode: mode 1 keeps the session's pages and level and
    // lets lookups request the missing ones; a negative level becomes 0.
    void UsePreparedResources();

    int FixedLevel() const;
    int Uploads() const;
    int Generations() const;
    std::uint64_t Bytes() const;

    StoneCacheMode Mode() const;
    int DiskHits() const;
    std::uint64_t GenerationMicroseconds() const;
    double UploadMilliseconds() const;
    // The counters as they were when the last session opened.
    int SessionDiskHits() const;
    std::uint64_t SessionGenerationMicroseconds() const;
    double SessionUploadMilliseconds() const;
    bool HasSession() const;
    const std::set<std::uint64_t>& SessionKeys() const;
    const std::string& SessionText() const;
    StonePageStatus PageStatus(std::uint64_t key) const;
    std::size_t EntryCount() const;
    std::uint64_t Frame() const;
    std::uint64_t ResidencyEpoch() const;
    // The worker pool has a bake running, a job queued or a result waiting.
    bool Busy() const;
    // The source pictures of the requests built for this cache.
    StoneSourceCache& Sources();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace infra::render_internal
