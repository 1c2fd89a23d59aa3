/*
 * Runs the file picker adapter on a real window, with the system dialog replaced by an injected
 * function. PickFile has to bring the window into a plain state, call the function, put the former
 * state back and hand over a path or an empty one. The injected functions note the window's state
 * from inside the call, so a test can compare it with the state afterwards. Mouse capture and
 * window mode belong to the whole process, so tests that change them set them back.
 */
#include "infra/client_platform/raylib_file_picker_adapter.h"

#include <algorithm>
#include <stdexcept>

#include "infra/client_platform/raylib_input_adapter.h"
#include "infra/input/pointer_input.h"
#include "infra/input/window_control.h"
#include "raylib_core/raylib.h"
#include "tests/raylib/display.h"

namespace zm_test {
namespace {

using application::client::FilePickerKind;
namespace fs = std::filesystem;

// What the window looked like while the injected dialog was open.
struct DuringDialog {
    // The defaults are the opposite of what a plain window gives, so the checks fail if the dialog
    // never ran.
    bool called = false;
    int mode = -1;
    bool captured = true;
    bool cursorHidden = true;
    bool topmost = true;
    void* owner = nullptr;
    fs::path incoming;
};

class FilePicker : public WindowTest {
protected:
    // The returned function keeps the fixture's address and the bare text pointer, so both must
    // outlive the picker; the tests pass string literals. The incoming path is noted before the
    // chosen one overwrites it.
    infra::adapters::RaylibFilePickerAdapter::DialogFunction Dialog(bool choose, const char* chosen) {
        return [this, choose, chosen](FilePickerKind, void* owner, fs::path& path) {
            during.called = true;
            during.mode = infra::GetWindowMode();
            during.captured = infra::IsMouseCaptured();
            during.cursorHidden = IsCursorHidden();
            during.topmost = IsWindowState(FLAG_WINDOW_TOPMOST);
            during.owner = owner;
            during.incoming = path;
            path = chosen;
            return choose;
        };
    }
    DuringDialog during;
    infra::adapters::RaylibInputAdapter input;
};

TEST_F(FilePicker, TheDialogSeesAPlainWindowAndEverythingComesBackAfter) {
    SetWindowState(FLAG_WINDOW_TOPMOST);
    infra::SetMouseCaptured(true);
    // Capture has to hide the cursor first, or a visible cursor during the dialog would prove
    // nothing.
    ASSERT_TRUE(IsCursorHidden());
    infra::adapters::RaylibFilePickerAdapter picker(&input, Dialog(true, "/maps/a.zmmap"));
    fs::path path = "/maps/proposal.zmmap";
    ASSERT_TRUE(picker.PickFile(FilePickerKind::SaveMap, path));
    EXPECT_EQ(path, fs::path("/maps/a.zmmap"));

    EXPECT_EQ(during.incoming, fs::path("/maps/proposal.zmmap")) << "a save keeps its proposal";
    EXPECT_EQ(during.owner, GetWindowHandle());
    EXPECT_EQ(during.mode, 0);
    EXPECT_FALSE(during.captured);
    EXPECT_FALSE(during.cursorHidden);
    EXPECT_FALSE(during.topmost);

    EXPECT_TRUE(IsWindowState(FLAG_WINDOW_TOPMOST));
    EXPECT_EQ(infra::GetWindowMode(), 0);
    EXPECT_EQ(GetScreenWidth(), kWidth);
    EXPECT_EQ(GetScreenHeight(), kHeight);
    // The window may lack focus on a bare display, so the return of the capture is checked only
    // when it has it.
    if (IsWindowFocused()) {
        EXPECT_TRUE(infra::IsMouseCaptured()) << "capture comes back in a focused window";
    }
    infra::SetMouseCaptured(false);
}

TEST_F(FilePicker, OpenKindsStartEmptyAndACancelReturnsNothing) {
    infra::adapters::RaylibFilePickerAdapter picker(&input, Dialog(false, ""));
    // An old value that must reach neither the dialog nor the caller: an open kind starts empty,
    // and a cancel leaves the path empty.
    fs::path path = "/old/choice.png";
    EXPECT_FALSE(picker.PickFile(FilePickerKind::ImportImage, path));
    EXPECT_TRUE(path.empty());
    EXPECT_TRUE(during.incoming.empty());
    EXPECT_FALSE(IsWindowState(FLAG_WINDOW_TOPMOST));

    // A dialog that claims success with no file is a cancel.
    infra::adapters::RaylibFilePickerAdapter claims(&input, Dialog(true, ""));
    EXPECT_FALSE(claims.PickFile(FilePickerKind::OpenMap, path));
    EXPECT_TRUE(path.empty());
}

TEST_F(FilePicker, AThrowingDialogStillRestoresTheWindow) {
    SetWindowState(FLAG_WINDOW_TOPMOST);
    // Writes a path and then throws, to show that a half-finished choice does not reach the
    // caller. The return type is spelled out because a lambda without a return statement would be
    // deduced as void.
    infra::adapters::RaylibFilePickerAdapter picker(&input, [](FilePickerKind, void*, fs::path& path) -> bool {
        path = "/half/written";
        throw std::runtime_error("dialog died");
    });
    fs::path path;
    EXPECT_THROW(picker.PickFile(FilePickerKind::OpenMap, path), std::runtime_error);
    EXPECT_TRUE(path.empty());
    EXPECT_TRUE(IsWindowState(FLAG_WINDOW_TOPMOST));
}

TEST_F(FilePicker, WithoutADialogFunctionNothingOpens) {
    infra::adapters::RaylibFilePickerAdapter picker(&input, nullptr);
    fs::path path = "/maps/x.zmmap";
    // Without a function the call counts as a cancel, and even a save's proposal is cleared.
    EXPECT_FALSE(picker.PickFile(FilePickerKind::SaveMap, path));
    EXPECT_TRUE(path.empty());
}

}  // namespace
}  // namespace zm_test

namespace zm_test {
namespace {

// The private display is one 1280 x 720 monitor.
TEST_F(FilePicker, FromFullscreenTheDialogGetsASmallerWindowAndFullscreenComesBack) {
    infra::SetWindowMode(2);
    ASSERT_EQ(infra::GetWindowMode(), 2);
    const int monitor = GetCurrentMonitor();
    const int fullWidth = GetScreenWidth();
    const int fullHeight = GetScreenHeight();
    int dialogWidth = 0;
    int dialogHeight = 0;
    Vector2 dialogPosition{};
    // Captures the locals by reference, since the sizes must be read while the dialog is open.
    infra::adapters::RaylibFilePickerAdapter picker(&input, [&](FilePickerKind, void*, fs::path& path) {
        dialogWidth = GetScreenWidth();
        dialogHeight = GetScreenHeight();
        dialogPosition = GetWindowPosition();
        path = "/maps/b.zmmap";
        return true;
    });
    fs::path path;
    ASSERT_TRUE(picker.PickFile(FilePickerKind::OpenMap, path));
    // On the 1280 x 720 monitor a full-size window shrinks to 1180 x 620 and sits at an offset of
    // 50, which leaves a margin of 50 on every side.
    EXPECT_EQ(dialogWidth, std::min(fullWidth, GetMonitorWidth(monitor) - 100));
    EXPECT_EQ(dialogHeight, std::min(fullHeight, GetMonitorHeight(monitor) - 100));
    EXPECT_EQ(dialogPosition.x, GetMonitorPosition(monitor).x + 50);
    EXPECT_EQ(dialogPosition.y, GetMonitorPosition(monitor).y + 50);
    EXPECT_EQ(infra::GetWindowMode(), 2);
    EXPECT_EQ(GetScreenWidth(), fullWidth);
    EXPECT_EQ(GetScreenHeight(), fullHeight);
    infra::SetWindowMode(0);
}

}  // namespace
}  // namespace zm_test
