#pragma once
// A recorder a test installs to learn what the toolkit drew: the text,
// rectangle and colour of every text, box, menu icon and hub mark, in drawing
// order, and how many UI clicks sounded. Drawing goes on as usual while it is
// installed. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "raylib_core/raylib.h"

namespace infra::ui {

enum class UiDrawKind { Text, Box, Icon, Mark };

struct UiDrawRecord {
    UiDrawKind kind = UiDrawKind::Text;
    std::string text;  // the drawn text; empty for the other kinds
    Rectangle rect{};  // a text's rectangle is its measured width by its size
    Color color{};     // a box's fill colour
    int id = -1;       // the icon or mark number
    Rectangle box{};   // the rectangle a fitted text was fitted into; empty for other draws
};

struct UiDrawRecorder {
    std::vector<UiDrawRecord> draws;
    int clicks = 0;

    // The first text record equal to text, or null.
    const UiDrawRecord* FindText(std::string_view text) const;
    std::vector<UiDrawRecord> OfKind(UiDrawKind kind) const;
};

// Installs the recorder (null removes it); it must outlive its installation.
void SetUiDrawRecorder(UiDrawRecorder* recorder);

// The UI click sound, counted by an installed recorder.
void PlayUiClick();

namespace detail {
bool UiDrawRecording();
void RecordUiDraw(UiDrawKind kind, std::string_view text, Rectangle rect, Color color, int id = -1);
// While one lives, the texts recorded are noted as fitted into `box`.
class FittedBoxScope {
public:
    explicit FittedBoxScope(Rectangle box);
    ~FittedBoxScope();
    FittedBoxScope(const FittedBoxScope&) = delete;
    FittedBoxScope& operator=(const FittedBoxScope&) = delete;

private:
    Rectangle previous_;
};
}  // namespace detail

}  // namespace infra::ui
