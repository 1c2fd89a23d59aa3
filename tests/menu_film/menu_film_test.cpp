// The menu film's rules headless (output sizes, frame period, colour matrix,
// the presenter's slot and queue rules at chosen times), then the decoder
// thread on clips the generator writes into a temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "infra/render/film/film_state.h"
#include "infra/render/film/menu_film.h"
#include "tests/menu_film/film_clips.h"

namespace {

namespace ri = infra::render_internal;
using zm_film_test::Clip;
using zm_film_test::WaitFor;

// Checks the film rules on a FilmState driven by hand at chosen times, then runs the real decoder
// on its own thread against generated clips. Frames live in a fixed ring of slots, whose indexes
// move between freeSlots and readySlots: the decoder fills a free slot and queues it, and the
// presenter takes a due one or gives late ones back. The rule tests start no thread and so touch
// the state without its mutex. The decoder tests reach a running decoder's state through
// FilmDecoder::Locked.
TEST(MenuFilmRules, TheOutputIsBoundByTheScreenWidthAnd1080Rows) {
    struct Case {
        int screen, limit;
    };
    for (const Case& c : {Case{0, 1920}, Case{-3, 1920}, Case{1, 1}, Case{1280, 1280}, Case{1919, 1919},
                          Case{1920, 1920}, Case{2560, 1920}}) {
        EXPECT_EQ(ri::FilmWidthLimit(c.screen), c.limit) << c.screen;
    }
    struct Size {
        int w, h, limit, ow, oh;
    };
    // One factor scales both sides, set by the tighter bound: 1000x3000 is held by the rows, 1080
    // / 3000 = 0.36, so 360 wide. For 8192x2 the height would be about 0.47, yet one row must
    // remain.
    for (const Size& s : {Size{3840, 2160, 1920, 1920, 1080}, Size{1280, 720, 1920, 1280, 720},
                          Size{1000, 3000, 1920, 360, 1080}, Size{1920, 1080, 1280, 1280, 720},
                          Size{1, 1, 1920, 1, 1}, Size{8192, 2, 1920, 1920, 1}}) {
        const ri::FilmSize out = ri::FilmOutputSize(s.w, s.h, s.limit);
        EXPECT_EQ(out.width, s.ow) << s.w << "x" << s.h;
        EXPECT_EQ(out.height, s.oh) << s.w << "x" << s.h;
    }
}

TEST(MenuFilmRules, TheFramePeriodFallsBackToAThirtiethAndTheMatrixFollowsTheVideo) {
    // The period is the inverse of the rate given as numerator and denominator. A zero in either
    // place means the rate is unknown and gives 1/30.
    EXPECT_DOUBLE_EQ(ri::FilmFramePeriod(24, 1), 1.0 / 24.0);
    EXPECT_DOUBLE_EQ(ri::FilmFramePeriod(24000, 1001), 1001.0 / 24000.0);
    EXPECT_DOUBLE_EQ(ri::FilmFramePeriod(0, 1), 1.0 / 30.0);
    EXPECT_DOUBLE_EQ(ri::FilmFramePeriod(25, 0), 1.0 / 30.0);
    // When the first flag is set, the second picks the matrix and the width is ignored: 640 wide
    // can still be Bt709. Without it the width decides, with 1280 as the first Bt709 width.
    EXPECT_EQ(ri::ChooseFilmMatrix(true, true, 640), ri::FilmMatrix::Bt709);
    EXPECT_EQ(ri::ChooseFilmMatrix(true, false, 1920), ri::FilmMatrix::Bt601);
    EXPECT_EQ(ri::ChooseFilmMatrix(false, false, 1280), ri::FilmMatrix::Bt709);
    EXPECT_EQ(ri::ChooseFilmMatrix(false, false, 1279), ri::FilmMatrix::Bt601);
}

// A state whose ready queue holds the given slots at the given times.
void Queue(ri::FilmState& s, std::vector<std::pair<int, double>> ready) {
    s.freeSlots.clear();
    s.readySlots.clear();
    // Slots not named in ready become free, so each slot sits in exactly one queue, as the pick
    // and flush counts below expect.
    for (int slot = 0; slot < ri::kFilmSlotCount; ++slot) {
        bool queued = false;
        for (const auto& [r, time] : ready) queued = queued || r == slot;
        if (!queued) s.freeSlots.push_back(slot);
    }
    for (const auto& [slot, time] : ready) {
        s.slots[(size_t)slot].time = time;
        s.readySlots.push_back(slot);
    }
}

TEST(MenuFilmRules, TheNewestDueFrameIsTakenAndLateOnesGoBackUnseen) {
    ri::FilmState s;
    Queue(s, {{0, 0.0}, {1, 1.0 / 30.0}, {2, 2.0 / 30.0}});
    // At 0.05 s slots 0 (0.0) and 1 (0.033) are due and slot 2 (0.067) is not. Slot 1 is the
    // newer, so slot 0 returns to the free queue; slot 1 is then in neither queue because the
    // presenter holds it.
    const ri::FilmPick pick = ri::PickFilmFrame(s, 0.05);
    EXPECT_FALSE(pick.flushed);
    EXPECT_EQ(pick.slot, 1);
    EXPECT_EQ(s.readySlots, (std::deque<int>{2}));
    EXPECT_EQ(s.freeSlots, (std::deque<int>{0}));
    // Due within a millisecond counts.
    const ri::FilmPick next = ri::PickFilmFrame(s, 2.0 / 30.0 - 0.0009);
    EXPECT_EQ(next.slot, 2);
    // Nothing ready: nothing taken.
    EXPECT_EQ(ri::PickFilmFrame(s, 0.07).slot, -1);
}

TEST(MenuFilmRules, JumpsAndWrapsFlushTheQueueAndRaiseTheGeneration) {
    // lastFilm is the position within the film and lastRaw the clock value it came from; they
    // differ once a loop has wrapped. filmTime is the position expected after presenting at t.
    struct Case {
        const char* what;
        bool loop;
        double duration, lastFilm, lastRaw, t;
        bool flushed, ended;
        double filmTime;
    };
    // A step back of 0.0005 s is tolerated, one of 0.1 s flushes. In the wrap, 2.02 folds to 0.02
    // in a 2 s film, which lies behind 1.98 and so flushes. In the second turn 2.1 to 2.2 folds to
    // 0.1 to 0.2, an ordinary step. With duration 0 there is nothing to fold by, so the raw time
    // stands.
    const Case cases[] = {
        {"a step", false, 10.0, 1.0, 1.0, 1.02, false, false, 1.02},
        {"back a little", false, 10.0, 1.0, 1.0, 0.9995, false, false, 0.9995},
        {"back", false, 10.0, 1.0, 1.0, 0.9, true, false, 0.9},
        {"ahead 0.5 s", false, 10.0, 3.0, 3.0, 3.5, false, false, 3.5},
        {"ahead 2 s", false, 10.0, 3.0, 3.0, 5.0, true, false, 5.0},
        {"past the end", false, 2.0, 1.98, 1.98, 3.0, false, true, 3.0},
        {"a loop's wrap", true, 2.0, 1.98, 1.98, 2.02, true, false, 0.02},
        {"a loop's second turn", true, 2.0, 0.1, 2.1, 2.2, false, false, 0.2},
        {"a loop of unknown length", true, 0.0, 1.0, 1.0, 1.3, false, false, 1.3},
    };
    for (const Case& c : cases) {
        ri::FilmState s;
        s.loop = c.loop;
        s.duration = c.duration;
        s.lastFilmTime = c.lastFilm;
        s.lastRawTime = c.lastRaw;
        // One queued frame gives a flush something to throw away: slots 0 and 1 start free, and
        // only the return of slot 2 brings the free count to three.
        Queue(s, {{2, c.lastFilm + 0.01}});
        const ri::FilmPick pick = ri::PickFilmFrame(s, c.t);
        EXPECT_EQ(pick.flushed, c.flushed) << c.what;
        EXPECT_EQ(pick.ended, c.ended) << c.what;
        EXPECT_NEAR(s.lastFilmTime, c.filmTime, 1e-9) << c.what;
        EXPECT_EQ(s.generation, c.flushed ? 1 : 0) << c.what;
        if (c.flushed) {
            EXPECT_TRUE(s.readySlots.empty()) << c.what;
            EXPECT_EQ(s.freeSlots.size(), 3u) << c.what;
            EXPECT_EQ(pick.slot, -1) << c.what;
        }
    }
}

TEST(MenuFilmRules, TheOwnClockIgnoresNegativeAndInfiniteSteps) {
    ri::VideoPlayer player;
    EXPECT_FALSE(ri::UpdateVideoFrame(player, 0.1f)) << "closed";
    // The state is put in by hand, so the clock can be tested without a file or a decoder thread.
    player.shared = new ri::FilmState();
    player.shared->failed = true;  // no decoder: every present answers 2
    EXPECT_EQ(ri::PresentMenuFilm(player, 1.0), ri::kFilmUnavailable);
    // Only this step may count. A NaN or infinity added once would stay in the sum for good.
    ri::UpdateVideoFrame(player, 0.25f);
    ri::UpdateVideoFrame(player, -1.0f);
    ri::UpdateVideoFrame(player, INFINITY);
    ri::UpdateVideoFrame(player, NAN);
    EXPECT_DOUBLE_EQ(player.shared->elapsed, 0.25);
    ri::ShutdownVideoPlayer(player);
    EXPECT_EQ(player.shared, nullptr);
    EXPECT_EQ(ri::PresentMenuFilm(player, 0.0), ri::kFilmUnavailable);
    EXPECT_FALSE(ri::OpenMenuFilm(player, nullptr, true));
    EXPECT_FALSE(ri::OpenMenuFilm(player, "no/such/film.mp4", true));
}

// The decoder thread on its own, with the presenter's side played by the test.
class FilmDecoder {
public:
    // The stop flag is set before the thread exists, so it needs no lock and the decoder sees it
    // from its first check. The path is captured by value because the caller's string may be a
    // temporary.
    FilmDecoder(const std::string& path, int widthLimit, bool stopFirst = false) {
        state.stop = stopFirst;
        thread = std::thread([this, path, widthLimit] { ri::RunFilmDecoder(state, path, widthLimit); });
    }
    // Setting stop under the mutex keeps the change from falling between a waiter's check and its
    // sleep, which would lose the wake-up. The lock is released before the join, since a decoder
    // waiting for the mutex could otherwise never finish.
    ~FilmDecoder() {
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.stop = true;
        }
        state.wake.notify_all();
        thread.join();
    }
    // The plain auto return type makes a copy while the lock is still held, so no reference to
    // shared state leaves through the result.
    template <typename F>
    auto Locked(F f) {
        std::lock_guard<std::mutex> lock(state.mutex);
        return f(state);
    }
    // True also when the decoder failed, so callers must check failed themselves; false means that
    // the deadline passed.
    bool WaitForOutput() {
        return WaitFor([&] { return Locked([](ri::FilmState& s) { return s.outputWidth > 0 || s.failed; }); });
    }
    ri::FilmState state;
    std::thread thread;
};

TEST(MenuFilmDecoder, LargeFilmsAreScaledToTheLimitAnd1080Rows) {
    struct Case {
        int w, h, limit, ow, oh;
    };
    for (const Case& c : {Case{3840, 2160, 1920, 1920, 1080}, Case{1000, 3000, 1920, 360, 1080},
                          Case{640, 360, 1920, 640, 360}, Case{640, 360, 320, 320, 180}}) {
        // The name carries only the source size, so both 640x360 cases share one file. Clips are
        // made once per name: other lengths or rates need other names.
        const std::string path = Clip("size_" + std::to_string(c.w) + "x" + std::to_string(c.h), c.w, c.h, 0.2, 10);
        FilmDecoder d(path, c.limit);
        ASSERT_TRUE(d.WaitForOutput());
        // A known output size does not yet mean a queued frame, and the check below reads the
        // front of the ready queue.
        ASSERT_TRUE(WaitFor([&] { return d.Locked([](ri::FilmState& s) { return !s.readySlots.empty() || s.failed; }); }));
        d.Locked([&](ri::FilmState& s) {
            EXPECT_FALSE(s.failed);
            EXPECT_EQ(s.outputWidth, c.ow) << c.w << "x" << c.h;
            EXPECT_EQ(s.outputHeight, c.oh) << c.w << "x" << c.h;
            // Four values per pixel with no row padding: 360x1080 gives 1,555,200.
            EXPECT_EQ(s.slots[(size_t)s.readySlots.front()].pixels.size(), (size_t)c.ow * c.oh * 4);
            return 0;
        });
    }
}

TEST(MenuFilmDecoder, TheDecoderRunsAtMostThreeFramesAheadInTimeOrder) {
    // Twenty frames against three slots: as the test takes none, the decoder has to stop with the
    // ring full.
    const std::string path = Clip("ahead", 160, 90, 2.0, 10);
    FilmDecoder d(path, 1920);
    ASSERT_TRUE(WaitFor([&] { return d.Locked([](ri::FilmState& s) { return s.readySlots.size() == 3 || s.failed; }); }));
    d.Locked([](ri::FilmState& s) {
        EXPECT_FALSE(s.failed);
        EXPECT_NEAR(s.duration, 2.0, 0.05);
        EXPECT_TRUE(s.freeSlots.empty());
        for (size_t i = 0; i < s.readySlots.size(); ++i) {
            EXPECT_NEAR(s.slots[(size_t)s.readySlots[i]].time, 0.1 * (double)i, 1e-6);
        }
        return 0;
    });
}

TEST(MenuFilmDecoder, MissingCorruptOrStoppedFilmsEndWithoutOutput) {
    {
        // Running the decoder directly skips OpenMenuFilm, which refuses a missing file itself, so
        // the decoder's own failure path is reached.
        FilmDecoder d((zm_film_test::ClipFolder() / "missing.mp4").string(), 1920);
        ASSERT_TRUE(d.WaitForOutput());
        EXPECT_TRUE(d.Locked([](ri::FilmState& s) { return s.failed; }));
    }
    {
        const std::string path = (zm_film_test::ClipFolder() / "corrupt.mp4").string();
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 7919) & 0xff));
        // Closing flushes the bytes to the file before the decoder opens it.
        out.close();
        FilmDecoder d(path, 1920);
        ASSERT_TRUE(d.WaitForOutput());
        EXPECT_TRUE(d.Locked([](ri::FilmState& s) { return s.failed; }));
    }
    {
        // The stop flag is the open's interrupt: a stopped decoder opens nothing.
        FilmDecoder d(Clip("stopped", 160, 90, 0.5, 10), 1920, true);
        // Waiting for the thread to return makes the zero width below a final result, not one read
        // too early.
        d.thread.join();
        // The destructor joins again, and joining a thread that is not joinable throws; an empty
        // thread gives it one to join.
        d.thread = std::thread([] {});
        EXPECT_EQ(d.Locked([](ri::FilmState& s) { return s.outputWidth; }), 0);
    }
}

}  // namespace
