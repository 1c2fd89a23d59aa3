// The software menu cursor at the end of a UI frame, following a pointer
// moved through the X server's test extension.

#include <unistd.h>

#include <memory>

#include "infra/input/pointer_input.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "tests/raylib/x11_inject.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;

constexpr Color kBackground{100, 100, 100, 255};
constexpr Color kFill{248, 250, 255, 255};
constexpr Color kOutline{8, 13, 24, 255};

// Without a window manager the keyboard focus follows the pointer.
class UiShadersMenuCursor : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        x11 = std::make_unique<X11Injector>();
        ASSERT_TRUE(x11->ok());
    }
    void TearDown() override {
        PointTo(kWidth + 40, 80, false);  // later tests draw without a cursor
        x11.reset();
        UiTest::TearDown();
    }
    // Moves the pointer and polls until the window reports it there; a loaded
    // display server may take long to deliver it.
    bool PointTo(int x, int y, bool inside) {
        const Vector2 window = GetWindowPosition();
        x11->MovePointer((int)window.x + x, (int)window.y + y);
        for (int i = 0; i < 4000; i++) {
            x11->Sync();
            PollInputEvents();
            const Vector2 p = GetMousePosition();
            if (infra::UsesSoftwareMenuCursor() == inside && (!inside || ((int)p.x == x && (int)p.y == y))) return true;
            usleep(5000);
        }
        return false;
    }
    Image EndedFrame() {
        return Frame([] {
            DrawRectangle(0, 0, kWidth, kHeight, kBackground);
            ui::EndFrame();
        });
    }
    std::unique_ptr<X11Injector> x11;
};

TEST_F(UiShadersMenuCursor, TheArrowIsDrawnLastAtThePointer) {
    ASSERT_TRUE(PointTo(100, 80, true));
    Image shot = EndedFrame();
    EXPECT_TRUE(ColorNear(PixelAt(shot, 102, 92), kFill, 3)) << "inside the arrow's body";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 109, 100), kFill, 3)) << "inside its tail";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 100, 90), kOutline, 8)) << "on its left outline";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 130, 90), kBackground));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 98, 90), kBackground));
    UnloadImage(shot);
}

TEST_F(UiShadersMenuCursor, NoArrowOnceThePointerLeftTheWindow) {
    ASSERT_TRUE(PointTo(kWidth + 40, 80, false));
    Image shot = EndedFrame();
    for (int x = 0; x < kWidth; x += 7) {
        for (int y = 0; y < kHeight; y += 7) ASSERT_TRUE(ColorNear(PixelAt(shot, x, y), kBackground)) << x << ", " << y;
    }
    UnloadImage(shot);
}

}  // namespace
}  // namespace zm_test
