// The tutorial's first chapter as a new player plays it: from the play hub's
// tutorial tile to the course, the chapter started on the client's own
// local server, run through with the keyboard, and the course again with
// the chapter marked done.

#include "infra/ui/menus/matchmaking_menu_layout.h"
#include "infra/ui/menus/matchmaking_screen.h"
#include "infra/ui/menus/pause_screen.h"
#include "infra/ui/setup/tutorial_course.h"
#include "infra/ui/toolkit/page_layout.h"
#include "tests/client_game/client_window.h"

namespace zm_client_test {
namespace {

class ClientGameTutorial : public ClientWindow {
protected:
    // The player's progress line, "<word> <version> <completed> <skipped>
    // <chapter> ...", read from wherever the client keeps it; false while there
    // is none.
    bool ReadProgress(unsigned& completed, unsigned& chapter) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch)) {
            if (entry.path().filename() != "tutorial.progress") continue;
            std::istringstream line(ReadText(entry.path()));
            std::string word;
            unsigned version = 0, skipped = 0;
            if (line >> word >> version >> completed >> skipped >> chapter) return true;
        }
        return false;
    }
};

// The course at 1280 x 720 without a message under its button.
infra::ui::HubTutorialSetupLayout Course() {
    const infra::ui::PageLayout page = infra::ui::ResolveHubPageLayout(1280, 720);
    const Rectangle content = infra::ui::PageContentWithoutSidebar(page);
    const float W = std::min(1360.0f * page.scale, content.width);
    return infra::ui::ResolveHubTutorialSetupLayout(content.x + (content.width - W) * 0.5f, content.y, W,
                                                    content.height, page.scale, false);
}

// The middle line of progress pip `j` of five, whatever its height.
Rectangle Pip(const infra::ui::HubTutorialSetupLayout& l, float s, int j) {
    const float pipWidth = (l.pipsRow.width - 20.0f * s) / 5.0f;
    return Rectangle{l.pipsRow.x + (float)j * (pipWidth + 5.0f * s) + 4.0f,
                     std::floor(l.pipsRow.y + l.pipsRow.height * 0.5f), pipWidth - 8.0f, 1.0f};
}

bool IsSuccess(int r, int g, int b) { return Near(r, g, b, Color{118, 222, 174, 255}, 12); }
bool IsGold(int r, int g, int b) { return Near(r, g, b, Color{255, 213, 144, 255}, 12); }

TEST_F(ClientGameTutorial, TheFirstChapterIsPlayedThroughTheWindowAndMarkedDone) {
    StoreSignIn();
    Launch();
    ASSERT_TRUE(WaitForHome("home")) << "exit " << exitCode << "\n" << Errors();
    Click(infra::ui::ResolveMainMenuLayout(1280, 720).primary);
    const infra::ui::MatchmakingMenuLayout hub = infra::ui::ResolveMatchmakingMenuLayout(
        1280, 720, 0.0f, false, -1, infra::ui::detail::MatchmakingTitleOffset(1280, 720), false, 2);
    const Rectangle hubAction = infra::ui::ResolveMatchmakingChoices(hub.options, hub.scale).action;
    ASSERT_TRUE(WaitFor("hub", [&](const zm_test::ScreenImage& image) {
        return Coverage(image, hubAction, kHubAction) > 0.5;
    })) << Errors();
    Click(hub.tutorialTile);

    // A fresh course: nothing done, the first chapter selected, its start button lit.
    const float s = infra::ui::ResolveHubPageLayout(1280, 720).scale;
    const infra::ui::HubTutorialSetupLayout course = Course();
    const Rectangle pip = Pip(course, s, 0);
    const Rectangle nextPip = Pip(course, s, 1);
    ASSERT_TRUE(WaitFor("course", [&](const zm_test::ScreenImage& image) {
        return Share(image, course.button, IsWarm) > 0.6 && Share(image, pip, IsGold) > 0.5;
    })) << Errors();
    EXPECT_LT(Share(screen, pip, IsSuccess), 0.05);
    unsigned completed = 0, chapter = 0;
    EXPECT_FALSE(ReadProgress(completed, chapter) && (completed & 1u) != 0) << "nothing done yet";
    Click(course.button);

    // The chapter: the robot on the client's own server, its cyan visor lit on
    // the band of the playfield where a chapter begins (the camera keeps to the
    // chapter, so the robot is not always in the middle); the exit arrow and
    // the card's keys stand above that band, and the dust's sparkles are too
    // few to pass for it.
    const Rectangle playfield{0, 280, 1280, 140};
    const auto visor = [](int r, int g, int b) { return g > 180 && b > 190 && r < 130; };
    // Share samples every second pixel of each second row.
    const auto robotShown = [&](const zm_test::ScreenImage& image) {
        return Share(image, playfield, visor) * (playfield.width / 2) * (playfield.height / 2) >= 6;
    };
    const auto lit = [](int r, int g, int b) { return r + g + b > 360; };
    ASSERT_TRUE(WaitFor("chapter", [&](const zm_test::ScreenImage& image) {
        return Share(image, course.button, IsWarm) < 0.05 && robotShown(image);
    })) << Errors();
    EXPECT_EQ(LiveChildrenNamed(child, "zelmoran_server"), 1) << "the tutorial runs on a local server";

    // Run right and hop over the block. The keys are let go now and then: a
    // new phase of the chapter waits for released keys before it listens.
    // The limit only bounds a broken run.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    bool done = false;
    int round = 0;
    // The progress is asked for often, so the next key lands on the black
    // screen that follows the recorded chapter.
    const auto recorded = [&] { return ReadProgress(completed, chapter) && (completed & 1u) != 0; };
    const auto waitWatching = [&](int ms) {
        for (int waited = 0; waited < ms && !done; waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done = recorded();
        }
    };
    while (!done && Running() && std::chrono::steady_clock::now() < limit) {
        injector.Key(XK_d, true);
        injector.Sync();
        for (int hop = 0; hop < 3 && !done; ++hop) {
            waitWatching(300);
            if (!done) Tap(XK_space);
        }
        injector.Key(XK_d, false);
        injector.Sync();
        waitWatching(300);
        if (++round == 2 && injector.GrabScreen(screen)) Keep("running");
    }
    ASSERT_TRUE(done) << "the first chapter is not recorded as done\n" << Errors();
    EXPECT_EQ(chapter, 1u) << "the next chapter is the second";

    // Escape on the black screen between chapters pauses, as it does in them.
    const float ps = infra::ui::ResolvePageLayout(1280, 720, false).scale;
    const infra::ui::detail::PauseMainLayout pause = infra::ui::detail::ResolvePauseMainLayout(1280, 720, ps);
    const auto paused = [&](const zm_test::ScreenImage& image) {
        return Share(image, pause.resume, IsWarm) > 0.5 && Share(image, pause.leave, IsWarm) < 0.05;
    };
    // The chapter's end fades to black; the key goes in at the first wholly
    // black screen, whichever step of the change it shows.
    const auto blackLimit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool black = false;
    while (!black && Running() && std::chrono::steady_clock::now() < blackLimit) {
        if (injector.GrabScreen(screen)) black = Share(screen, Rectangle{0, 0, 1280, 720}, lit) == 0.0;
        if (!black) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Keep("chapter-done");
    ASSERT_TRUE(black) << "no black screen between the chapters\n" << Errors();
    Tap(XK_Escape);
    ASSERT_TRUE(WaitFor("pause-between", paused)) << "Escape between chapters is lost\n" << Errors();
    // Resuming shows the next chapter.
    Click(pause.resume);
    ASSERT_TRUE(WaitFor("next-chapter", [&](const zm_test::ScreenImage& image) {
        return robotShown(image) && Share(image, pause.resume, IsWarm) < 0.05;
    })) << Errors();

    // Pause and leave: back on the course, the first pip in the success colour
    // and the second, now selected, in gold.
    Tap(XK_Escape);
    ASSERT_TRUE(WaitFor("pause", paused)) << Errors();
    Click(pause.leave);
    // The confirmation's message takes one or two lines.
    infra::ui::detail::PauseLeaveLayout confirm{};
    ASSERT_TRUE(WaitFor("confirm", [&](const zm_test::ScreenImage& image) {
        for (const int lines : {1, 2}) {
            confirm = infra::ui::detail::ResolvePauseLeaveLayout(1280, 720, ps, lines);
            if (Share(image, confirm.resume, IsWarm) > 0.5 && Share(image, confirm.leave, IsWarm) < 0.05) return true;
        }
        return false;
    })) << Errors();
    Click(confirm.leave);
    EXPECT_TRUE(WaitFor("course-again", [&](const zm_test::ScreenImage& image) {
        return Share(image, course.button, IsWarm) > 0.6 && Share(image, pip, IsSuccess) > 0.5 &&
               Share(image, nextPip, IsGold) > 0.5;
    })) << "the course does not mark the first chapter done and select the second\n" << Errors();

    const auto stopLimit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (LiveChildrenNamed(child, "zelmoran_server") != 0 && std::chrono::steady_clock::now() < stopLimit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_EQ(LiveChildrenNamed(child, "zelmoran_server"), 0) << "the tutorial's server stops with it";
    EXPECT_EQ(Quit(), 0) << Errors();
}

}  // namespace
}  // namespace zm_client_test
