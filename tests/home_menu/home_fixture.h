// Home menu tests: a window of the size a test asks for under the process's
// private Xvfb, a temporary working folder holding the menu's film files and
// poster, a scripted film decoder behind the film player's calls, an injected
// engine clock, and the menu statics reset around every test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "application/client/menus/menu_view.h"
#include "infra/draw/hud_batch.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_shaders.h"
#include "infra/render/film/menu_film.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menus/home_cinema_screen.h"
#include "infra/ui/menus/main_menu_screen.h"
#include "infra/ui/menus/menu_present_pass.h"
#include "infra/ui/menus/menu_screen.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"
#include "tests/build_paths.h"
#include "tests/raylib/display.h"

namespace zm_test {

// A film decoder that plays what a test scripts: every film opens unless its
// path is refused, shows a plain picture of its colour from the first
// presented time on, and ends once a film that does not loop reaches its
// length.
struct ScriptedFilms {
    struct Open {
        std::string path;
        bool loop = false;
    };
    std::vector<Open> opened;
    std::vector<double> presented;
    std::vector<std::string> refused;  // path suffixes that fail to open
    double introLength = 30.0;
    bool stopIdle = false;  // the idle film's decoder stops at once
    bool noPicture = false; // presents without ever uploading a picture
    Color intro{220, 40, 40, 255};
    Color idle{40, 200, 60, 255};
    bool currentLoop = false;
    Color current{};

    static ScriptedFilms*& Active() {
        static ScriptedFilms* active = nullptr;
        return active;
    }
    static bool EndsWith(const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
    static bool DoOpen(infra::render_internal::VideoPlayer& player, const char* path, bool loop) {
        ScriptedFilms& s = *Active();
        s.opened.push_back(Open{path, loop});
        for (const std::string& r : s.refused) {
            if (EndsWith(path, r)) return false;
        }
        s.currentLoop = loop;
        s.current = EndsWith(path, "cinematic-intro.mp4") ? s.intro : s.idle;
        player.decoder = &s;
        return true;
    }
    static int DoPresent(infra::render_internal::VideoPlayer& player, double seconds) {
        ScriptedFilms& s = *Active();
        s.presented.push_back(seconds);
        if (player.decoder == nullptr) return 1;
        if (s.currentLoop && s.stopIdle) return 1;
        if (!s.currentLoop && seconds >= s.introLength) return 1;
        if (!s.noPicture && player.texture.id == 0) {
            Image picture = GenImageColor(64, 36, s.current);
            player.texture = LoadTextureFromImage(picture);
            UnloadImage(picture);
        }
        return 0;
    }
    static void DoShutdown(infra::render_internal::VideoPlayer& player) {
        if (player.texture.id != 0) UnloadTexture(player.texture);
        player = infra::render_internal::VideoPlayer{};
    }
    void Install() {
        Active() = this;
        static const infra::render_internal::MenuFilmDecoder decoder{&DoOpen, &DoPresent, &DoShutdown};
        infra::render_internal::SetMenuFilmDecoder(&decoder);
    }
    static void Remove() {
        infra::render_internal::SetMenuFilmDecoder(nullptr);
        Active() = nullptr;
    }
};

inline double& FakeNow() {
    static double now = 100.0;
    return now;
}
inline double FakeClock() { return FakeNow(); }

inline const Color kPosterColour{30, 60, 150, 255};

class HomeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() /
                  ("zm_home_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_ / "assets/ui/main_menu");
        fs::current_path(folder_);
        for (const char* film : {"cinematic-intro.mp4", "cinematic-idle.mp4"}) {
            std::FILE* f = std::fopen((std::string("assets/ui/main_menu/") + film).c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("film", f);
            std::fclose(f);
        }
        films.Install();
        FakeNow() = 100.0;
        infra::ui::detail::SetHomeClock(&FakeClock);
        infra::ui::detail::SetDepartureClock(&FakeClock);
        ResetStatics();
    }
    void TearDown() override {
        infra::ui::SetUiDrawRecorder(nullptr);
        if (IsWindowReady()) {
            infra::ui::home::DisposeCinema();
            infra::ui::UnloadHubArt();  // the departure's capture too
            infra::ui::EndHudBatch();
            infra::ui::UnloadSdfShader();
            infra::ui::UnloadBoxShader();
            infra::ui::ClearBlurTexture();
            CloseWindow();
        }
        ResetStatics();
        ScriptedFilms::Remove();
        infra::ui::detail::SetHomeClock(nullptr);
        infra::ui::detail::SetDepartureClock(nullptr);
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    static void ResetStatics() {
        infra::ui::GetFrameContext() = infra::ui::FrameContext{};
        infra::ui::MenuInteractionState() = infra::ui::MenuInteraction{};
        infra::ui::detail::ResetHomePage();
        infra::ui::detail::ResetBackDestination();
        infra::render_internal::GetRenderState().staticMenuBackground = false;
        infra::ui::home::Cinema() = infra::ui::home::CinemaState{};
    }
    void Open(int width, int height) {
        SetTraceLogLevel(LOG_WARNING);
        InitWindow(width, height, "home");
        ASSERT_TRUE(IsWindowReady());
        PinLoadedLibraries();
        infra::ui::LoadHubArtFrom(ZM_SOURCE_DIR);
    }
    // The poster as a plain picture of one colour.
    void WritePoster(Color colour = kPosterColour) {
        Image poster = GenImageColor(160, 90, colour);
        ASSERT_TRUE(ExportImage(poster, "assets/ui/main_menu/cinematic-poster.jpg"));
        UnloadImage(poster);
    }
    static Image Screen() {
        rlDrawRenderBatchActive();
        return LoadImageFromScreen();
    }

    ScriptedFilms films;

private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

// A scripted frame of menu input: the pointer, its button and the keys.
struct Input {
    float x = -1.0f, y = -1.0f;
    bool down = false, pressed = false, released = false;
    bool accept = false, back = false, next = false;
};
inline void Apply(application::client::MenuViewState& view, const Input& in) {
    view.pointer = core::Vec2{in.x, in.y};
    view.input = application::client::MenuInput{};
    view.input.pointerDown = in.down;
    view.input.primaryPressed = in.pressed;
    view.input.primaryReleased = in.released;
    view.input.accept = in.accept;
    view.input.back = in.back;
    view.input.next = in.next;
}
inline Input ClickAt(Rectangle r) {
    Input in;
    in.x = r.x + r.width * 0.5f;
    in.y = r.y + r.height * 0.5f;
    return in;
}

}  // namespace zm_test
