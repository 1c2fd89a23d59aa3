/*
 * Keeps stone pages moving from request to GPU texture. Submit gives a request a ticket, queues it
 * in the worker pool and marks its entry pending; a worker then loads the bake from disk or
 * generates it. Poll advances the frame and takes one finished result, which is uploaded if its
 * ticket still matches and the budget allows. Find hands out the textures and stamps the page's
 * use, which decides what eviction may remove. Entries, budget and epoch belong to the main
 * thread, while the workers touch only the bake folder, the operations and atomic counters.
 */
#include "infra/render/stone_cache/stone_texture_cache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <map>
#include <utility>

#include "infra/content/cache_directory.h"
#include "infra/content/stone_bake_store.h"
#include "infra/render/stone/stone_source_cache.h"
#include "infra/render/stone_cache/stone_worker_pool.h"

namespace infra::render_internal {
namespace {

using Clock = std::chrono::steady_clock;

bool Usable(const application::StoneImage& image) {
    return image.width >= 1 && image.width <= application::kMaxStoneImageSide && image.height >= 1 &&
           image.height <= application::kMaxStoneImageSide &&
           image.pixels.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
}

// Both images must have the same size because the page's bytes are computed from the colour image
// alone and counted for two.
bool UsableBake(const application::StoneBake& bake) {
    return bake.ok && Usable(bake.color) && Usable(bake.normal) && bake.color.width == bake.normal.width &&
           bake.color.height == bake.normal.height;
}

}  // namespace

// A 4 x 2 page has levels of 8, 2 and 1 pixels, so 64 + 8 * 11 = 152 bytes. A 512 x 512 page takes
// 2,796,264 bytes, so eleven of them fit the streaming budget and a twelfth does not. Sides below
// 1 count as 1, which also lets the loop end.
std::uint64_t StonePageBytes(int width, int height) {
    std::uint64_t pixels = 0;
    std::uint64_t w = static_cast<std::uint64_t>(std::max(width, 1));
    std::uint64_t h = static_cast<std::uint64_t>(std::max(height, 1));
    for (;;) {
        pixels += w * h;
        if (w == 1 && h == 1) break;
        w = std::max<std::uint64_t>(w / 2, 1);
        h = std::max<std::uint64_t>(h / 2, 1);
    }
    return 64 + 8 * pixels;
}

struct StoneTextureCache::Impl {
    // An entry is pending, uploaded, refused for budget or failed with an error. Its bytes are
    // non-zero only while both textures are resident, so they can be subtracted on eviction in any
    // state.
    struct Entry {
        StoneTextures textures;
        std::uint64_t bytes = 0;
        std::uint64_t lastUse = 0;
        // Names the latest submission of this key; a result with another ticket is stale.
        std::uint64_t ticket = 0;
        bool pending = false;
        bool overBudget = false;
        // The residency epoch at the refusal. Once the cache's epoch has moved on, the page may be
        // submitted again.
        std::uint64_t failureEpoch = 0;
        std::string error;
    };
    using Entries = std::map<std::uint64_t, Entry>;

    Impl(StoneTextureOperations ops, StoneCacheMode cacheMode)
        : operations(std::move(ops)),
          bakeFolder(content::CacheDirectory() / "terrain"),
          mode(cacheMode),
          fixedLevel(cacheMode == StoneCacheMode::Streaming ? -1 : 0) {
        const application::StoneImage pixel{1, 1, {22, 30, 58, 255}};
        placeholder = operations.upload(pixel);
        // The pool comes last, since its threads start at once and may call Bake, which uses the
        // operations and the bake folder.
        pool = std::make_unique<StoneWorkerPool>(
            [this](const application::StoneRequest& request) { return Bake(request); });
    }

    ~Impl() {
        // The workers call back into this object, so they are joined before any texture or member
        // goes away.
        pool->Stop();
        for (auto& [key, entry] : entries) Release(entry.textures);
        if (placeholder.id != 0) operations.release(placeholder);
    }

    application::StoneBake Bake(const application::StoneRequest& request);
    void Release(StoneTextures& textures);
    void Evict(Entries::iterator entry);
    // The entry to evict under an age rule: not pending, last used more than
    // `age` Polls ago; the least recently used, then the smallest key.
    Entries::iterator Candidate(std::uint64_t age);
    bool EvictOne(std::uint64_t age);
    bool Contains(std::uint64_t key) const;
    bool CanSubmit(std::uint64_t key);
    void Upload(Entry& entry, application::StoneBake& bake);

    StoneTextureOperations operations;
    std::filesystem::path bakeFolder;
    StoneSourceCache sources;
    Entries entries;
    std::unique_ptr<StoneWorkerPool> pool;
    Texture placeholder{};
    std::uint64_t frame = 0;
    std::uint64_t tickets = 0;
    // Grows whenever an uploaded page is evicted, which tells refused pages that memory has been
    // freed.
    std::uint64_t epoch = 1;
    std::int32_t uploads = 0;
    // The workers write these three counters while the main thread reads them. Relaxed order is
    // enough because no other data is published through them.
    std::atomic<std::uint32_t> generations{0};
    std::atomic<std::uint32_t> diskHits{0};
    std::atomic<std::uint64_t> generationMicroseconds{0};
    std::uint32_t sessionDiskHits = 0;
    std::uint64_t sessionGenerationMicroseconds = 0;
    double uploadMilliseconds = 0.0;
    double sessionUploadMilliseconds = 0.0;
    std::uint64_t bytes = 0;
    StoneCacheMode mode;
    int fixedLevel;
    bool session = false;
    std::set<std::uint64_t> sessionKeys;
    std::string sessionText;
};

// Runs on both workers at once: the store is safe to share, and the folder
// and operations do not change after construction.
application::StoneBake StoneTextureCache::Impl::Bake(const application::StoneRequest& request) {
    const content::StoneBakeStore store{bakeFolder, content::kStoneBakeBudget};
    application::StoneBake bake;
    std::string key;
    // An error in the store counts as a miss, so the page is generated instead of failing.
    try {
        key = store.Key(request);
        bake = store.Get(key);
    } catch (...) {
        bake = application::StoneBake{};
    }
    if (bake.ok) {
        diskHits.fetch_add(1, std::memory_order_relaxed);
        return bake;
    }
    const Clock::time_point start = Clock::now();
    // Runs on success and on failure, so a generation that throws is counted too. On success the
    // time includes writing to the store. Nanoseconds are cut to whole microseconds: 1,999 add 1.
    const auto account = [&] {
        generations.fetch_add(1, std::memory_order_relaxed);
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        generationMicroseconds.fetch_add(static_cast<std::uint64_t>(elapsed / 1000), std::memory_order_relaxed);
    };
    try {
        bake = operations.generate(request);
    } catch (...) {
        account();
        // The pool's worker catches this and turns it into a bake with an error text.
        throw;
    }
    try {
        store.Put(key, bake);
    } catch (...) {
        // A bake that cannot be kept on disk is still good for this run.
    }
    account();
    return bake;
}

void StoneTextureCache::Impl::Release(StoneTextures& textures) {
    if (textures.color.id != 0) operations.release(textures.color);
    if (textures.normal.id != 0) operations.release(textures.normal);
    // Cleared ids make a second Release of the same pair do nothing.
    textures = StoneTextures{};
}

void StoneTextureCache::Impl::Evict(Entries::iterator entry) {
    // Dropping a pending or failed page frees no texture memory, so it gives refused pages no
    // reason to retry.
    if (entry->second.bytes != 0) ++epoch;
    bytes -= entry->second.bytes;
    Release(entry->second.textures);
    entries.erase(entry);
}

StoneTextureCache::Impl::Entries::iterator StoneTextureCache::Impl::Candidate(std::uint64_t age) {
    auto best = entries.end();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const Entry& entry = it->second;
        // With age 1, a page last used in frame 10 is kept in frame 11 and may go in frame 12.
        // With age 120 it may go from frame 131. Pending pages are skipped, which also protects
        // the entry whose result is just being uploaded.
        if (entry.pending || entry.lastUse + age >= frame) continue;
        if (best == entries.end() || entry.lastUse < best->second.lastUse) best = it;
    }
    return best;
}

bool StoneTextureCache::Impl::EvictOne(std::uint64_t age) {
    const auto candidate = Candidate(age);
    if (candidate == entries.end()) return false;
    Evict(candidate);
    return true;
}

bool StoneTextureCache::Impl::Contains(std::uint64_t key) const {
    const auto found = entries.find(key);
    // A page refused in an older epoch counts as absent so that it can be submitted again. A page
    // with an error still counts as present, which stops it from being baked again on every
    // request.
    return found != entries.end() && !(found->second.overBudget && found->second.failureEpoch != epoch);
}

bool StoneTextureCache::Impl::CanSubmit(std::uint64_t key) {
    if (!pool->CanEnqueue()) return false;
    // A known key needs no new slot. For a new one it is enough that a page could be evicted;
    // nothing is evicted here, Submit does that.
    if (mode == StoneCacheMode::Streaming) {
        return entries.count(key) != 0 || entries.size() < kMaxStreamingStonePages ||
               Candidate(kStoneIdleFrames) != entries.end();
    }
    // Once a session is set its keys remain the only ones admitted, also after
    // UsePreparedResources.
    return !session || sessionKeys.count(key) != 0;
}

void StoneTextureCache::Impl::Upload(Entry& entry, application::StoneBake& bake) {
    Release(entry.textures);
    entry.pending = false;
    const Clock::time_point start = Clock::now();
    // If the normal texture throws after the colour one succeeded, the entry still holds the
    // colour texture; UploadFinishedPage then releases it.
    try {
        entry.textures.color = operations.upload(bake.color);
        entry.textures.normal = operations.upload(bake.normal);
    } catch (const std::exception& error) {
        entry.error = error.what();
    } catch (...) {
        entry.error = "Stone texture upload failed.";
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    uploadMilliseconds += static_cast<double>(elapsed) / 1'000'000.0;
}

StoneTextureCache::StoneTextureCache(StoneTextureOperations operations, StoneCacheMode mode)
    : impl_(std::make_unique<Impl>(std::move(operations), mode)) {}

// Defined here because Impl must be a complete type where the unique_ptr deletes it.
StoneTextureCache::~StoneTextureCache() = default;

void StoneTextureCache::Poll() {
    Impl& c = *impl_;
    // The frame advances first, so pages looked up since the previous Poll are one frame old and
    // survive the evictions below.
    ++c.frame;
    if (c.mode == StoneCacheMode::Streaming &&
        std::any_of(c.entries.begin(), c.entries.end(), [](const auto& e) { return e.second.overBudget; })) {
        // One refused page is enough to drop everything not used since the previous Poll, refused
        // pages included. Freed memory raises the epoch, which opens the way for a new submission.
        while (c.EvictOne(1)) {
        }
    }
    UploadFinishedPage();
}

bool StoneTextureCache::UploadFinishedPage() {
    Impl& c = *impl_;
    StoneWorkerPool::Result result;
    if (!c.pool->TakeResult(result)) return false;
    const auto found = c.entries.find(result.key);
    // The page was evicted, or submitted anew, while its bake was under way. The result is
    // dropped, but it was taken from the pool, so the answer is still true.
    if (found == c.entries.end() || found->second.ticket != result.ticket) return true;
    Impl::Entry& entry = found->second;
    application::StoneBake& bake = result.bake;
    if (!UsableBake(bake)) {
        entry.pending = false;
        entry.error = !bake.error.empty() ? bake.error : "Stone generation returned invalid images.";
        return true;
    }
    const std::uint64_t size = StonePageBytes(bake.color.width, bake.color.height);
    if (c.mode == StoneCacheMode::Streaming) {
        // The entry must stay pending during this loop, or Candidate could choose it and leave the
        // reference dangling. Erasing other map entries does not move it.
        while (c.bytes + size > kStreamingStoneBudget) {
            if (!c.EvictOne(1)) {
                entry.pending = false;
                entry.overBudget = true;
                // Read after the evictions above, so those do not count as newly freed memory;
                // only a later one permits a retry.
                entry.failureEpoch = c.epoch;
                return true;
            }
        }
    } else if (c.bytes + size > kPreparedStoneBudget) {
        // Outside streaming nothing is evicted to make room. The error keeps the entry present, so
        // the page is not submitted again until the entry is dropped.
        entry.pending = false;
        entry.error = "Stone texture residency budget exceeded.";
        return true;
    }
    c.Upload(entry, bake);
    // A page counts as uploaded only with both textures. Otherwise the half that succeeded is
    // released and the byte account stays as it was.
    if (entry.error.empty() && entry.textures.color.id != 0 && entry.textures.normal.id != 0) {
        entry.bytes = size;
        ++c.uploads;
        c.bytes += size;
    } else {
        c.Release(entry.textures);
        if (entry.error.empty()) entry.error = "Stone texture upload failed.";
    }
    return true;
}

void StoneTextureCache::Submit(std::uint64_t key, application::StoneRequest request) {
    Impl& c = *impl_;
    if (key == 0) return;
    const bool present = c.entries.count(key) != 0;
    if (present && c.Contains(key)) return;
    if (!c.CanSubmit(key)) return;
    if (c.mode == StoneCacheMode::Streaming && !present) {
        // Room is made before queueing. If too few pages have been idle long enough, the request
        // is dropped and the caller may try again later.
        while (c.entries.size() >= kMaxStreamingStonePages) {
            if (!c.EvictOne(kStoneIdleFrames)) return;
        }
    }
    const std::uint64_t ticket = ++c.tickets;
    // The entry is made only once the pool has accepted the job, so a refusal leaves no page
    // pending forever. A worker may finish earlier than that, but results are taken on this same
    // thread, when the entry exists.
    if (!c.pool->Enqueue(key, ticket, std::move(request))) return;
    Impl::Entry& entry = c.entries[key];
    entry.error.clear();
    entry.pending = true;
    entry.overBudget = false;
    entry.lastUse = c.frame;
    entry.ticket = ticket;
}

bool StoneTextureCache::CanSubmit(std::uint64_t key) const { return impl_->CanSubmit(key); }

bool StoneTextureCache::Contains(std::uint64_t key) const { return impl_->Contains(key); }

StoneTextures StoneTextureCache::Find(std::uint64_t key) {
    const auto found = impl_->entries.find(key);
    if (found != impl_->entries.end()) {
        // Pending and failed pages are stamped too, so a page still being asked for does not lose
        // its entry to eviction.
        found->second.lastUse = impl_->frame;
        if (found->second.textures.color.id != 0) return found->second.textures;
    }
    return {impl_->placeholder, Texture{}};
}

void StoneTextureCache::Retain(const std::set<std::uint64_t>& keep) {
    for (auto it = impl_->entries.begin(); it != impl_->entries.end();) {
        // Evict erases the entry, so the next iterator is taken first.
        const auto next = std::next(it);
        if (keep.count(it->first) == 0) impl_->Evict(it);
        it = next;
    }
    // Pending pages are evicted here as well; the pool then drops their queued jobs and waiting
    // results, and discards a running bake when it ends.
    impl_->pool->Retain(keep);
}

void StoneTextureCache::PrepareSession(const std::set<std::uint64_t>& keys, int level, std::string text) {
    Impl& c = *impl_;
    // Copied before the session starts work, so the current counters minus these give the
    // session's own share.
    c.sessionDiskHits = c.diskHits.load(std::memory_order_relaxed);
    c.sessionGenerationMicroseconds = c.generationMicroseconds.load(std::memory_order_relaxed);
    c.sessionUploadMilliseconds = c.uploadMilliseconds;
    Retain(keys);
    c.fixedLevel = level;
    c.mode = StoneCacheMode::Preparation;
    c.sessionKeys = keys;
    c.session = true;
    c.sessionText = std::move(text);
    // These entries hold no texture and count no bytes, so they can go without Evict and its
    // accounting.
    std::erase_if(c.entries, [](const auto& e) { return !e.second.pending && e.second.textures.color.id == 0; });
}

void StoneTextureCache::UsePreparedResources() {
    impl_->mode = StoneCacheMode::Prepared;
    // Draws outside streaming need a real level; -1 is the value a streaming cache starts with.
    if (impl_->fixedLevel < 0) impl_->fixedLevel = 0;
}

int StoneTextureCache::FixedLevel() const { return impl_->fixedLevel; }
int StoneTextureCache::Uploads() const { return impl_->uploads; }
int StoneTextureCache::Generations() const {
    return static_cast<int>(impl_->generations.load(std::memory_order_relaxed));
}
std::uint64_t StoneTextureCache::Bytes() const { return impl_->bytes; }
StoneCacheMode StoneTextureCache::Mode() const { return impl_->mode; }
int StoneTextureCache::DiskHits() const { return static_cast<int>(impl_->diskHits.load(std::memory_order_relaxed)); }
std::uint64_t StoneTextureCache::GenerationMicroseconds() const {
    return impl_->generationMicroseconds.load(std::memory_order_relaxed);
}
double StoneTextureCache::UploadMilliseconds() const { return impl_->uploadMilliseconds; }
int StoneTextureCache::SessionDiskHits() const { return static_cast<int>(impl_->sessionDiskHits); }
std::uint64_t StoneTextureCache::SessionGenerationMicroseconds() const {
    return impl_->sessionGenerationMicroseconds;
}
double StoneTextureCache::SessionUploadMilliseconds() const { return impl_->sessionUploadMilliseconds; }
bool StoneTextureCache::HasSession() const { return impl_->session; }
// The reference stays valid as long as the cache, but the next PrepareSession changes its
// contents.
const std::set<std::uint64_t>& StoneTextureCache::SessionKeys() const { return impl_->sessionKeys; }
const std::string& StoneTextureCache::SessionText() const { return impl_->sessionText; }

StonePageStatus StoneTextureCache::PageStatus(std::uint64_t key) const {
    const auto found = impl_->entries.find(key);
    if (found == impl_->entries.end()) return {};
    const Impl::Entry& entry = found->second;
    // The error text is copied, so the status outlives later changes to the entry.
    return {true, entry.pending, entry.textures.color.id != 0 && entry.textures.normal.id != 0, entry.overBudget,
            entry.bytes, entry.error};
}

std::size_t StoneTextureCache::EntryCount() const { return impl_->entries.size(); }
std::uint64_t StoneTextureCache::Frame() const { return impl_->frame; }
std::uint64_t StoneTextureCache::ResidencyEpoch() const { return impl_->epoch; }
bool StoneTextureCache::Busy() const { return impl_->pool->Busy(); }
StoneSourceCache& StoneTextureCache::Sources() { return impl_->sources; }

}  // namespace infra::render_internal
