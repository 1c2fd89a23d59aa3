// The largest single allocation while a replay is read: a header may promise
// far more frames than the file holds, and reading it must not allocate for
// the promise. Every form of operator new that ends in malloc is replaced, so
// memory is always freed by the allocator that made it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "infra/replay/replay_file.h"
#include "tests/maps/temp_folder.h"
#include "tests/replay/replay_fixtures.h"

// clang's ThreadSanitizer runtime is linked into the program and defines every
// operator new and delete itself, so they cannot be replaced there: the race
// build leaves this check to the other builds.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZM_REPLAY_NEW_IS_THE_RUNTIMES
#endif
#endif
#ifndef ZM_REPLAY_NEW_IS_THE_RUNTIMES

namespace {
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};

void Note(std::size_t size) {
    if (!watching.load()) return;
    std::size_t seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
}
}  // namespace

void* operator new(std::size_t size) {
    Note(size);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    Note(size);
    return std::malloc(size == 0 ? 1 : size);
}
// gcc inlines these into new-expressions and then takes the free for a
// mismatch, not seeing that the operator new it pairs with is ours too.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

TEST(ReplayFile, AHeaderPromisingAnHourOfFramesAllocatesOnlyForWhatArrives) {
    TempFolder folder;
    std::vector<uint8_t> bytes = replay_fixtures::RawDemo(replay_fixtures::MinimalDemo());
    // The frame count sits after the magic, three one-letter ids, 20 header bytes, the combat table and a 3-byte map.
    const size_t countAt = 4 + 3 * 5 + 20 + 128 + 4 + 3;
    const uint32_t promised = infra::replay::kMaxFrames;
    for (int i = 0; i < 4; ++i) bytes[countAt + i] = static_cast<uint8_t>(promised >> (8 * i));
    std::filesystem::create_directories(folder.path() / "o");
    TempFolder::Write(folder.path() / "o" / "m.zmr", bytes);

    largest = 0;
    watching = true;
    const bool loaded = infra::replay::LoadDemo(folder.path(), "o", "m").has_value();
    watching = false;
    EXPECT_FALSE(loaded);
    EXPECT_LT(largest.load(), std::size_t{2} << 20) << "one frame is " << sizeof(infra::replay::Frame) << " bytes";
}

}  // namespace

#endif
#undef ZM_REPLAY_NEW_IS_THE_RUNTIMES
