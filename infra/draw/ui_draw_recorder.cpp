/*
 * Passes drawing reports and click counts to the one installed recorder, and stamps each draw with
 * the fitted box that is current at that moment.
 */
#include "infra/draw/ui_draw_recorder.h"

#include "infra/audio/sound/sound_packs.h"

namespace infra::ui {

namespace {
UiDrawRecorder* installed = nullptr;
Rectangle fittedBox{};
}  // namespace

// The pointer leads into draws, so recording another draw can invalidate it.
const UiDrawRecord* UiDrawRecorder::FindText(std::string_view text) const {
    for (const UiDrawRecord& record : draws) {
        if (record.kind == UiDrawKind::Text && record.text == text) return &record;
    }
    return nullptr;
}

std::vector<UiDrawRecord> UiDrawRecorder::OfKind(UiDrawKind kind) const {
    std::vector<UiDrawRecord> found;
    for (const UiDrawRecord& record : draws) {
        if (record.kind == kind) found.push_back(record);
    }
    return found;
}

void SetUiDrawRecorder(UiDrawRecorder* recorder) { installed = recorder; }

void PlayUiClick() {
    if (installed != nullptr) installed->clicks++;
    PlayUiClickSound();
}

namespace detail {

bool UiDrawRecording() { return installed != nullptr; }

void RecordUiDraw(UiDrawKind kind, std::string_view text, Rectangle rect, Color color, int id) {
    if (installed == nullptr) return;
    // The text is copied, so the caller's view need only last through this call.
    installed->draws.push_back(UiDrawRecord{kind, std::string(text), rect, color, id, fittedBox});
}

// Saving the earlier box lets scopes nest: when an inner one ends, the outer box applies again.
FittedBoxScope::FittedBoxScope(Rectangle box) : previous_(fittedBox) { fittedBox = box; }
FittedBoxScope::~FittedBoxScope() { fittedBox = previous_; }

}  // namespace detail

}  // namespace infra::ui
