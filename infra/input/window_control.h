#pragma once

// The window's quit request, its mode (windowed, borderless, exclusive
// fullscreen) and the cursor capture the client shell asks for. Process-wide,
// main thread only.

namespace infra {

// True once a quit was requested or the window was asked to close.
bool ShouldQuit();
void RequestQuit();
// Only the renderer's start clears a quit request.
void ClearQuitRequest();

// A SIGINT, SIGTERM or SIGHUP asks to quit as the menu's Quit does (a request
// no renderer start clears), however many come; only a second Ctrl-C, a SIGINT
// a quarter of a second or more after the first, ends the process at once.
void InstallStopSignalHandlers();
// True once a stop signal asked for the quit (part of ShouldQuit).
bool StopSignalled();

// Milliseconds of a steady clock; it is called from the stop handler, so it
// must be safe there.
using StopSignalClock = long long (*)();
// For tests: replaces the stop handler's clock (nullptr: the monotonic one),
// forgets the signals seen and returns the clock it replaced.
StopSignalClock SetStopSignalClockForTesting(StopSignalClock clock);

// 0 windowed, 1 borderless, 2 exclusive fullscreen, read from the window.
int GetWindowMode();
// Windowed bounds are remembered on leaving windowed mode and restored on
// coming back.
void SetWindowMode(int mode);
// Exclusive fullscreen becomes borderless; otherwise windowed and borderless swap.
void ToggleBorderlessFullscreen();

void SetCursorCaptured(bool captured);

// Told after every SetWindowMode, once the mode is stored and the cursor
// refreshed; changed is false when the window already was in that mode.
using WindowModeObserver = void (*)(bool changed);
void SetWindowModeObserver(WindowModeObserver observer);

}  // namespace infra
