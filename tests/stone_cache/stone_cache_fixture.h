#pragma once

// Stone texture caches over recording GPU operations: uploads hand out
// increasing ids and remember each image's size, releases are recorded. The
// bake folder is a temporary per-user folder (LOCALAPPDATA).

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "application/stone_records.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "tests/server/temp_dir.h"

namespace zm_test {

// Owned by the test and shared with the operations; main thread only.
struct RecordingGpu {
    unsigned nextId = 1;
    std::vector<Texture> uploads;
    std::vector<unsigned> released;
    // Thrown by the next colour upload when set.
    std::function<void()> failUpload;
    bool zeroId = false;
};

inline application::StoneImage FilledImage(int width, int height, std::uint8_t value) {
    return {width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4, value)};
}

inline application::StoneBake SquareBake(int side, std::uint8_t value = 90) {
    application::StoneBake bake;
    bake.ok = true;
    bake.color = FilledImage(side, side, value);
    bake.normal = FilledImage(side, side, std::uint8_t(value + 1));
    bake.blockCount = 1;
    return bake;
}

inline infra::render_internal::StoneTextureOperations RecordingOperations(
    std::shared_ptr<RecordingGpu> gpu, std::function<application::StoneBake(const application::StoneRequest&)> generate) {
    infra::render_internal::StoneTextureOperations ops;
    ops.generate = std::move(generate);
    ops.upload = [gpu](const application::StoneImage& image) {
        if (gpu->failUpload && !gpu->uploads.empty()) {
            auto fail = std::move(gpu->failUpload);
            gpu->failUpload = nullptr;
            fail();
        }
        Texture texture{};
        if (!gpu->zeroId || gpu->uploads.empty()) texture.id = gpu->nextId++;
        texture.width = image.width;
        texture.height = image.height;
        texture.mipmaps = 1;
        texture.format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
        gpu->uploads.push_back(texture);
        return texture;
    };
    ops.release = [gpu](Texture texture) { gpu->released.push_back(texture.id); };
    return ops;
}

// Points the per-user folders at a fresh temporary folder for the test's life.
class StoneCacheFolder {
public:
    StoneCacheFolder() {
        const char* old = std::getenv("LOCALAPPDATA");
        if (old != nullptr) saved_ = old;
        hadOld_ = old != nullptr;
        setenv("LOCALAPPDATA", dir_.path().c_str(), 1);
    }
    ~StoneCacheFolder() {
        if (hadOld_) {
            setenv("LOCALAPPDATA", saved_.c_str(), 1);
        } else {
            unsetenv("LOCALAPPDATA");
        }
    }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDir dir_;
    std::string saved_;
    bool hadOld_ = false;
};

// Polls until the predicate holds; false after a minute, which only a hung
// worker reaches.
inline bool PollUntil(infra::render_internal::StoneTextureCache& cache, const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        cache.Poll();
    }
    return true;
}

inline bool Settled(const infra::render_internal::StoneTextureCache& cache, std::uint64_t key) {
    const infra::render_internal::StonePageStatus status = cache.PageStatus(key);
    return status.present && !status.pending;
}

}  // namespace zm_test
