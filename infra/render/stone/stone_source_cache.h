#pragma once

// The decoded, size-limited source pictures of stone pages, keyed by map
// image asset: each asset is decoded once while it stays cached, and the
// cache keeps at most 64 pictures and 16 MiB. Main thread only; the images
// are immutable and shared, so requests may carry them to the stone workers
// after their entry is gone.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "application/map_visual.h"
#include "application/stone_records.h"

namespace infra::render_internal {

inline constexpr std::size_t kMaxStoneSourceBytes = 2'097'152;
inline constexpr int kStoneSourceSide = 512;
inline constexpr std::size_t kMaxStoneSourceEntries = 64;
inline constexpr std::uint64_t kStoneSourceBudget = 16'777'216;
// Larger pictures are never decoded, however few bytes they are stored in.
inline constexpr std::uint32_t kMaxStoneSourceHeaderSide = 4096;
inline constexpr std::uint64_t kMaxStoneSourceHeaderPixels = 4'194'304;

class StoneSourceCache {
public:
    // The picture of the asset, its longer side at most 512 pixels; the empty
    // image when it cannot be decoded or is too large; null when the asset
    // has no bytes or more than 2 MiB.
    std::shared_ptr<const application::StoneImage> Get(const application::MapAsset& asset);

    std::size_t EntryCount() const { return entries_.size(); }
    std::uint64_t AccountedBytes() const { return accountedBytes_; }
    bool Holds(const std::string& name) const { return entries_.count(name) != 0; }

private:
    struct Entry {
        std::shared_ptr<const std::vector<std::uint8_t>> source;
        std::shared_ptr<const application::StoneImage> image;
        std::uint64_t lastUse = 0;
    };

    void Remove(std::map<std::string, Entry>::iterator entry);

    std::uint64_t useClock_ = 0;
    std::uint64_t accountedBytes_ = 0;
    std::map<std::string, Entry> entries_;
};

}  // namespace infra::render_internal
