// The tutorial's first chapter as a new player plays it: from the play hub's
// tutorial tile to the course, the chapter started on the client's own
// local server, a first run that falls into the gap, a run through with the
// keyboard, the second chapter shown, and the course again with the first
// chapter marked done; the guidance card whole on the window at each step.

#include "infra/ui/menus/matchmaking_menu_layout.h"
#include "infra/ui/menus/matchmaking_screen.h"
#include "infra/ui/menus/pause_screen.h"
#include "infra/ui/setup/tutorial_course.h"
#include "infra/ui/setup/tutorial_guidance.h"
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
bool IsVisor(int r, int g, int b) { return g > 180 && b > 190 && r < 130; }

// The guidance card as the screen shows it: the rows whose longest run of
// the card's fill is about as wide as a card at 1280 x 720, those of them
// that start and end where most do (the card's edges: darkened rows of the
// world elsewhere match the fill at times), and how far they reach. A card
// cut by an edge of the window reaches it.
struct CardSeen {
    int top = -1;
    int bottom = -1;
    int left = -1;
    int right = -1;
    bool Found() const { return top >= 0 && bottom - top > 40; }
    bool Whole(const zm_test::ScreenImage& image) const {
        return Found() && top > 0 && left > 0 && bottom < image.height - 1 && right < image.width - 1;
    }
    bool operator==(const CardSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CardSeen& c) {
    return out << "rows " << c.top << " to " << c.bottom << ", columns " << c.left << " to " << c.right;
}

// The value most of `values` lie within 3 of.
int Usual(const std::vector<int>& values) {
    int best = -1, most = 0;
    for (const int v : values) {
        const int near = static_cast<int>(
            std::count_if(values.begin(), values.end(), [v](int w) { return std::abs(w - v) <= 3; }));
        if (near > most) {
            most = near;
            best = v;
        }
    }
    return best;
}

CardSeen FindCard(const zm_test::ScreenImage& image) {
    constexpr Color kCardFill{8, 18, 30, 255};
    const float width = infra::ui::detail::Layout(application::client::TutorialView{}, 1280.0f, 720.0f).width;
    std::vector<int> rows, starts, ends;
    for (int y = 0; y < image.height; ++y) {
        int run = 0, start = 0, best = 0, bestStart = 0;
        for (int x = 0; x < image.width; ++x) {
            int r = 0, g = 0, b = 0;
            image.Pixel(x, y, r, g, b);
            if (!Near(r, g, b, kCardFill, 8)) {
                run = 0;
                continue;
            }
            if (run++ == 0) start = x;
            if (run > best) {
                best = run;
                bestStart = start;
            }
        }
        if (best < 0.9f * width || best > width + 8.0f) continue;
        rows.push_back(y);
        starts.push_back(bestStart);
        ends.push_back(bestStart + best - 1);
    }
    CardSeen seen;
    const int left = Usual(starts), right = Usual(ends);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (std::abs(starts[i] - left) > 3 || std::abs(ends[i] - right) > 3) continue;
        if (seen.top < 0) seen.top = rows[i];
        seen.bottom = rows[i];
        seen.left = seen.left < 0 ? starts[i] : std::min(seen.left, starts[i]);
        seen.right = std::max(seen.right, ends[i]);
    }
    return seen;
}

// Where the robot's cyan visor is in the band: the mean of its pixels, or
// nothing when too little of it shows.
struct Visor {
    float x = -1.0f;
    float y = -1.0f;
    bool Found() const { return x >= 0.0f; }
};

Visor VisorAt(const zm_test::ScreenImage& image, Rectangle band) {
    double sx = 0.0, sy = 0.0;
    int count = 0;
    for (int y = std::max(0, (int)band.y); y < std::min(image.height, (int)(band.y + band.height)); ++y) {
        for (int x = std::max(0, (int)band.x); x < std::min(image.width, (int)(band.x + band.width)); ++x) {
            int r = 0, g = 0, b = 0;
            image.Pixel(x, y, r, g, b);
            if (!IsVisor(r, g, b)) continue;
            sx += x;
            sy += y;
            ++count;
        }
    }
    if (count < 12) return {};
    return {static_cast<float>(sx / count), static_cast<float>(sy / count)};
}

TEST_F(ClientGameTutorial, TheFirstChapterIsPlayedThroughTheWindowAndMarkedDone) {
    StoreSignIn();
    // The client writes a line a frame there: the frames the held clock
    // lets through are counted on it.
    const fs::path frameLog = scratch / "frames.txt";
    UseTestClock();
    Launch({}, {"ZELMORAN_FRAME_LOG=" + frameLog.string()});
    const auto framesDrawn = [&] {
        std::ifstream lines(frameLog);
        return static_cast<long>(std::count(std::istreambuf_iterator<char>(lines), std::istreambuf_iterator<char>(), '\n'));
    };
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
    {
        unsigned completed = 0, chapter = 0;
        EXPECT_FALSE(ReadProgress(completed, chapter) && (completed & 1u) != 0) << "nothing done yet";
    }
    Click(course.button);

    // The chapter: the robot on the client's own server, its cyan visor lit on
    // the band of the playfield where a chapter begins (the camera keeps to the
    // chapter and makes room for the card above the robot, so the robot is not
    // in the middle); the exit arrow and the card's keys stand above that band,
    // and the dust's sparkles are too few to pass for it.
    const Rectangle playfield{0, 430, 1280, 170};
    // Share samples every second pixel of each second row.
    const auto robotShown = [&](const zm_test::ScreenImage& image) {
        return Share(image, playfield, IsVisor) * (playfield.width / 2) * (playfield.height / 2) >= 6;
    };
    // The card shown, the same on two looks in a row: the black screen has lifted.
    CardSeen lastCard;
    const auto cardShown = [&](const zm_test::ScreenImage& image) {
        const CardSeen seen = FindCard(image);
        const bool settled = seen.Found() && seen == lastCard;
        lastCard = seen;
        return settled;
    };
    ASSERT_TRUE(WaitFor("chapter", [&](const zm_test::ScreenImage& image) {
        return Share(image, course.button, IsWarm) < 0.05 && cardShown(image);
    })) << Errors();
    EXPECT_TRUE(FindCard(screen).Whole(screen)) << "the first chapter's card: " << FindCard(screen);
    ASSERT_TRUE(WaitFor("robot", robotShown)) << Errors();
    EXPECT_EQ(LiveChildrenNamed(child, "zelmoran_server"), 1) << "the tutorial runs on a local server";

    // The progress is asked for often, so the next key lands on the black
    // screen that follows the recorded chapter.
    unsigned completed = 0, chapter = 0;
    const auto recorded = [&] { return ReadProgress(completed, chapter) && (completed & 1u) != 0; };
    // The first wholly black screen: a chapter started again or over.
    const auto black = [](const zm_test::ScreenImage& image) {
        return Share(image, Rectangle{0, 0, 1280, 720}, IsLit) == 0.0;
    };
    const auto untilBlack = [&](const std::string& step, const std::function<bool()>& stop) {
        // The limit only bounds a broken run.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool seen = false;
        while (!seen && !stop() && Running() && std::chrono::steady_clock::now() < limit) {
            if (injector.GrabScreen(screen)) seen = black(screen);
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Keep(step);
        return seen;
    };

    // The first thing on the way is a gap: run right without a jump, and the
    // robot falls into it and the chapter starts again. A block would stop
    // it, and the exit does not count before a jump.
    injector.Key(XK_d, true);
    injector.Sync();
    const bool fell = untilBlack("fallen", [] { return false; });
    injector.Key(XK_d, false);
    injector.Sync();
    ASSERT_TRUE(fell) << "running right without a jump, the robot never fell\n" << Errors();
    EXPECT_FALSE(recorded()) << "the chapter was done without a jump";
    // The robot walks in again, under the card, and stops where it starts.
    // The black screen lifts while it walks; from the first look at it to the
    // second jump the test clock lets the client draw two frames at a time
    // and holds it while the screen is looked at, so the hop and the presses
    // come at the same places of the course on any machine, and two looks
    // are two frames 40 ms of the game apart: a robot still walking in moves
    // some 6 px between them, where a loaded machine that drew one frame for
    // two looks made it pass for one that stopped. (The frames of the black
    // screen itself, which draws no world, are not counted.)
    ASSERT_TRUE(WaitFor("walk-in", [&](const zm_test::ScreenImage& image) {
        return VisorAt(image, playfield).Found();
    })) << Errors();
    CardSeen lastSeen;
    Visor lastVisor;
    HoldClock();
    const auto stepUntil = [&](int frames, const std::function<bool(const CardSeen&, const Visor&)>& seen) {
        for (int drawn = 0; drawn < frames && Running(); drawn += 2) {
            if (!StepFramesShown(2, framesDrawn)) return false;
            if (!injector.GrabScreen(screen)) continue;
            lastSeen = FindCard(screen);
            lastVisor = VisorAt(screen, playfield);
            if (seen(lastSeen, lastVisor)) return true;
        }
        return false;
    };
    // The visor of a walking robot wavers by some 3 px between looks, and
    // of one standing by some 2: four looks in a row, six frames and 17 px
    // of walking apart, stand within 4 px of one another only once it stopped.
    std::vector<Visor> looks;
    const bool walkedIn = stepUntil(600, [&](const CardSeen&, const Visor& now) {
        const bool shown = cardShown(screen);
        if (!now.Found()) {
            looks.clear();
            return false;
        }
        looks.push_back(now);
        if (looks.size() > 4) looks.erase(looks.begin());
        const auto [left, right] = std::minmax_element(looks.begin(), looks.end(),
                                                       [](const Visor& a, const Visor& b) { return a.x < b.x; });
        return shown && looks.size() == 4 && right->x - left->x < 4.0f;
    });
    Keep("chapter-again");
    ASSERT_TRUE(walkedIn) << "the robot does not stop after its walk in\n" << Errors();
    const Visor start = looks.back();
    EXPECT_TRUE(FindCard(screen).Whole(screen)) << "the card after a fall: " << FindCard(screen);

    // The gap is close enough for a standing jump from the start, which takes
    // no timing: right and jump pressed at once leave from where the robot
    // stands. A new phase listens to jump only once it has been let go, so a
    // hop on the spot comes first and shows it listens; a press it did not
    // take is let go and made again. The camera follows the robot up, so the
    // hop shows as the card, which stands in the world, going down the window.
    const CardSeen standing = FindCard(screen);
    const auto letGoStepping = [&] {
        injector.Key(XK_space, false);
        injector.Sync();
        StepFrames(2, framesDrawn);
    };
    const auto inTheAir = [&](const CardSeen& card, const Visor&) {
        return card.Found() && card.top > standing.top + 20;
    };
    // Back on the ground, with room for the jump: a standing jump from up to
    // 60 pixels right of the start still clears the gap.
    const auto landed = [&](const CardSeen& card, const Visor& v) {
        return card == standing && v.Found() && v.x > start.x - 10.0f && v.x < start.x + 60.0f;
    };
    bool hopped = false;
    // A second of the game for each press.
    for (int press = 0; press < 6 && !hopped && Running(); ++press) {
        injector.Key(XK_space, true);
        injector.Sync();
        hopped = stepUntil(50, inTheAir);
        letGoStepping();
    }
    Keep("hop");
    ASSERT_TRUE(hopped) << "the robot does not hop on the spot\n" << Errors();
    const bool back = stepUntil(500, landed);
    Keep("hop-landed");
    ASSERT_TRUE(back)
        << "the robot does not land where it hopped: the card at " << lastSeen << " (" << standing
        << " before), the visor at " << lastVisor.x << ", " << lastVisor.y << " (" << start.x << ", " << start.y
        << " before)";
    injector.Key(XK_d, true);
    injector.Key(XK_space, true);
    injector.Sync();
    // Over the first gap jump is let go; running on past it, jump again. In
    // the course's first room the robot starts at 200 units and the standing
    // jump lands it about 480. Jump pressed on the ground as the robot comes
    // down there, at 500, does not clear the second gap, whose edge is at
    // 1000; pressed at 580 it does. The press goes in at 750, some 0.3 s of
    // the robot's full speed past 580 and 0.45 s before the edge, and the
    // frames stepped two at a time put it there within some 20 units. The camera
    // holds the room across, at the zoom of a 1280 pixel wide window (1280 /
    // 1440 of the reference width).
    constexpr float kSecondTakeOff = 750.0f - 200.0f;
    constexpr float zoom = 1280.0f / 1440.0f;
    const bool jumped = stepUntil(500, inTheAir);
    letGoStepping();
    Keep("first-gap");
    ASSERT_TRUE(jumped) << "the robot does not jump at the first gap\n" << Errors();
    // On the ground the card stands as it did at the start (the camera
    // follows the robot up and down) and the exit arrow above the band the
    // visor is looked for in.
    const bool pastFirstGap = stepUntil(500, [&](const CardSeen& card, const Visor& v) {
        return card.Found() && std::abs(card.top - standing.top) <= 1 && v.Found() &&
               v.x > start.x + kSecondTakeOff * zoom;
    });
    injector.Key(XK_space, true);
    injector.Sync();
    std::printf("second jump pressed with the visor at %.0f, %.0f (%.0f, %.0f at the start)\n", lastVisor.x,
                lastVisor.y, start.x, start.y);
    Keep("past-first-gap");
    FreeClock();
    ASSERT_TRUE(pastFirstGap) << "the robot does not land past the first gap: the card at " << lastSeen
                              << ", the visor at " << lastVisor.x << ", " << lastVisor.y << "\n" << Errors();
    bool done = false;
    const bool fellAgain = untilBlack("landed", [&] { return done = recorded(); });
    injector.Key(XK_space, false);
    injector.Key(XK_d, false);
    injector.Sync();
    ASSERT_TRUE(done) << (fellAgain ? "a jump fell into a gap" : "the first chapter is not recorded as done")
                      << "\n" << Errors();
    EXPECT_EQ(chapter, 1u) << "the next chapter is the second";

    // Escape on the black screen between chapters pauses, as it does in them.
    const float ps = infra::ui::ResolvePageLayout(1280, 720, false).scale;
    const infra::ui::detail::PauseMainLayout pause = infra::ui::detail::ResolvePauseMainLayout(1280, 720, ps);
    const auto paused = [&](const zm_test::ScreenImage& image) {
        return Share(image, pause.resume, IsWarm) > 0.5 && Share(image, pause.leave, IsWarm) < 0.05;
    };
    // The chapter's end fades to black; the key goes in at the first wholly
    // black screen, whichever step of the change it shows.
    ASSERT_TRUE(untilBlack("chapter-done", [] { return false; })) << "no black screen between the chapters\n"
                                                                   << Errors();
    Tap(XK_Escape);
    ASSERT_TRUE(WaitFor("pause-between", paused)) << "Escape between chapters is lost\n" << Errors();
    // Resuming shows the next chapter, its card whole too.
    Click(pause.resume);
    ASSERT_TRUE(WaitFor("next-chapter", [&](const zm_test::ScreenImage& image) {
        return robotShown(image) && cardShown(image) && Share(image, pause.resume, IsWarm) < 0.05;
    })) << Errors();
    EXPECT_TRUE(FindCard(screen).Whole(screen)) << "the second chapter's card: " << FindCard(screen);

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
