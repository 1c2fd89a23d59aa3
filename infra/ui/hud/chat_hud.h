#pragma once
// The match chat on the HUD: while closed, the newest lines in a corner with a
// drop shadow; while open, the chat window with its history, scrollbar and
// input line. Wrapped layouts are kept between frames and redone only for
// what changed. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "application/client/view/hud_state.h"
#include "infra/ui/toolkit/scroll_fade.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// debugOverlayShown moves the chat to the right edge (the diagnostics overlay
// holds the left); lobby makes the open window opaque and gives the closed
// lines a dark backdrop.
void DrawChatHud(const application::client::ChatViewState& chat, int localPlayer, bool debugOverlayShown, bool lobby);

namespace detail {

struct ChatLayoutEntry {
    std::string name;  // as received, to notice a change
    std::string text;
    std::string initial;  // the name's first code point
    std::vector<std::string> lines;
    float height = 0.0f;
};

// Greedy wrapping by code point at size 15: a line breaks at its last space,
// or inside a word wider than the width, and never starts with a space.
std::vector<std::string> WrapChatText(std::string_view text, float width);
// The layout cache brought up to date for the open flag, a wrap width and a
// line limit (0 for none); all of it is redone when one of the three changed.
const std::vector<ChatLayoutEntry>& PrepareChatLayout(const application::client::ChatViewState& chat, float width,
                                                      uint64_t maxLines);
// How many message layouts were computed since the process started.
uint64_t ChatLayoutsComputed();

struct ChatClosedPlan {
    float x = 0.0f;
    float width = 0.0f;
    float top = 0.0f;
    float base = 0.0f;
    size_t first = 0;  // the oldest message shown
    uint64_t lineLimit = 0;
};

struct ChatOpenPlan {
    Rectangle window{};
    float reserve = 0.0f;  // K: header, input line and notice
    float budget = 0.0f;   // L: room for the list
    Rectangle list{};
    size_t shown = 0;
    size_t first = 0;  // the oldest message shown; shown messages run up to first + shown - 1
    ScrollFadeEdges fades{};
    bool scrollbar = false;
    Rectangle track{};
    Rectangle thumb{};
    float inputTop = 0.0f;
};

ChatClosedPlan PlanClosedChat(const application::client::ChatViewState& chat, float screenWidth, float screenHeight,
                              bool debugOverlayShown);
ChatOpenPlan PlanOpenChat(const application::client::ChatViewState& chat, float screenWidth, float screenHeight,
                          bool debugOverlayShown);
// The caret shows for the first 60 % of every second.
bool ChatCaretVisible(double seconds);

}  // namespace detail

}  // namespace infra::ui
