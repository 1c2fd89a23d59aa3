#include "infra/input/window_control.h"

#include <signal.h>
#include <time.h>

#include <atomic>

#include "infra/input/pointer_input.h"
#include "raylib_core/raylib.h"

namespace infra {
namespace {

constexpr int kWindowed = 0;
constexpr int kBorderless = 1;
constexpr int kFullscreen = 2;

struct WindowControlState {
    bool quitRequested = false;
    int windowMode = kWindowed;
    bool borderless = false;
    float windowedX = 0.0f;
    float windowedY = 0.0f;
    float windowedWidth = 0.0f;
    float windowedHeight = 0.0f;
    WindowModeObserver observer = nullptr;
};

volatile sig_atomic_t stopSignals = 0;

// A closed terminal hangs up twice (the shell passes one on, the kernel sends
// its own), and a tracer or a loaded machine can set the two well apart; a
// SIGTERM may follow a hang-up. All of them ask for the one quit already under
// way. Only a Ctrl-C pressed again ends the process at once, for a client stuck
// before its next frame; one that comes within this long of the first is the
// same press passed on twice, as by a shell or a tracer, not a second one:
// nobody presses a key twice that fast.
constexpr long long kSamePressMs = 250;

long long MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Both are read and written by the handler: plain lock-free atomics.
std::atomic<StopSignalClock> stopClock{MonotonicMs};
std::atomic<long long> firstInterruptMs{-1};
static_assert(std::atomic<long long>::is_always_lock_free && std::atomic<StopSignalClock>::is_always_lock_free,
              "the stop handler needs lock-free atomics");

void HandleStopSignal(int signal) {
    if (signal == SIGINT) {
        const long long now = stopClock.load()();
        const long long first = firstInterruptMs.load();
        if (first < 0) {
            firstInterruptMs.store(now);
        } else if (now - first >= kSamePressMs) {
            ::signal(signal, SIG_DFL);
            ::raise(signal);
            return;
        }
    }
    stopSignals = 1;
}

WindowControlState& State() {
    static WindowControlState state;
    return state;
}

void RememberWindowedBounds() {
    WindowControlState& s = State();
    const Vector2 position = GetWindowPosition();
    s.windowedX = position.x;
    s.windowedY = position.y;
    s.windowedWidth = static_cast<float>(GetScreenWidth());
    s.windowedHeight = static_cast<float>(GetScreenHeight());
}

void RestoreWindowedBounds() {
    const WindowControlState& s = State();
    if (!(s.windowedWidth > 0.0f && s.windowedHeight > 0.0f)) return;
    SetWindowSize(static_cast<int>(s.windowedWidth), static_cast<int>(s.windowedHeight));
    SetWindowPosition(static_cast<int>(s.windowedX), static_cast<int>(s.windowedY));
}

void EnterFullscreen() {
    const int monitor = GetCurrentMonitor();
    const int width = GetMonitorWidth(monitor);
    const int height = GetMonitorHeight(monitor);
    SetWindowSize(width, height);
    ToggleFullscreen();
    // The window system may pick another size while switching.
    SetWindowSize(width, height);
}

}  // namespace

bool ShouldQuit() { return StopSignalled() || State().quitRequested || WindowShouldClose(); }

bool StopSignalled() { return stopSignals != 0; }

void RequestQuit() { State().quitRequested = true; }

void ClearQuitRequest() { State().quitRequested = false; }

void InstallStopSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = HandleStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal quits as Ctrl-C does; a client started under nohup
    // keeps the hang-up ignored, as it was asked to outlive its terminal.
    struct sigaction hangUp {};
    if (sigaction(SIGHUP, nullptr, &hangUp) != 0 || hangUp.sa_handler != SIG_IGN) {
        sigaction(SIGHUP, &action, nullptr);
    }
}

StopSignalClock SetStopSignalClockForTesting(StopSignalClock clock) {
    firstInterruptMs.store(-1);
    stopSignals = 0;
    return stopClock.exchange(clock != nullptr ? clock : MonotonicMs);
}

void SetWindowModeObserver(WindowModeObserver observer) { State().observer = observer; }

int GetWindowMode() {
    if (IsWindowFullscreen()) return kFullscreen;
    if (IsWindowState(FLAG_BORDERLESS_WINDOWED_MODE)) return kBorderless;
    return kWindowed;
}

void SetWindowMode(int target) {
    if (target < kWindowed || target > kFullscreen) return;
    WindowControlState& s = State();
    const int current = GetWindowMode();
    if (current == target) {
        s.windowMode = target;
        s.borderless = target == kBorderless;
        RefreshMouseCursor();
        if (s.observer != nullptr) s.observer(false);
        return;
    }
    if (current == kFullscreen) {
        ToggleFullscreen();
        RestoreWindowedBounds();
        if (target == kBorderless) ToggleBorderlessWindowed();
    } else if (current == kBorderless) {
        ToggleBorderlessWindowed();
        s.borderless = false;
        if (target == kWindowed) {
            RestoreWindowedBounds();
        } else {
            EnterFullscreen();
        }
    } else {
        RememberWindowedBounds();
        if (target == kBorderless) {
            RestoreWindowedBounds();
            ToggleBorderlessWindowed();
        } else {
            EnterFullscreen();
        }
    }
    s.windowMode = target;
    s.borderless = target == kBorderless;
    // The switch moves the pointer under a still cursor: that is no aim motion.
    ResetRelativeMouse();
    RefreshMouseCursor();
    if (s.observer != nullptr) s.observer(true);
}


void ToggleBorderlessFullscreen() {
    const int current = GetWindowMode();
    SetWindowMode(current == kBorderless ? kWindowed : kBorderless);
}

void SetCursorCaptured(bool captured) { SetMouseCaptured(captured); }

}  // namespace infra
