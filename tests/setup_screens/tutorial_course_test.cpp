// The tutorial course: start labels, progress line and pip colours as
// tables, the wide and narrow layouts, then whole page frames of menu page 4
// at 1280 x 720 with the strip stepped by the keys and clicked, the start,
// and the chapter pictures read on demand.

#include "infra/ui/menus/map_preview.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/setup/tutorial_course.h"
#include "infra/ui/toolkit/page_layout.h"
#include "tests/build_paths.h"
#include "tests/setup_screens/setup_fixture.h"

namespace zm_setup_test {
namespace {

namespace ui = infra::ui;

// `completed` and `skipped` are bit masks with bit n for chapter n, counted from 0: 0b11 means the
// first two chapters. `chapter` is the one the progress has reached. The five titles match the "/
// 5" expected in the progress line.
ac::TutorialView Course(uint16_t completed, uint16_t skipped, uint8_t chapter) {
    ac::TutorialView t;
    t.loaded = true;
    t.progress.completed = completed;
    t.progress.skipped = skipped;
    t.progress.chapter = chapter;
    t.chapterTitles = {"Premiers pas", "Équipement", "Grappin", "Propulsion", "Double explosion"};
    return t;
}

TEST(TutorialCourseRules, StartLabelsFollowTheProgress) {
    struct Case {
        uint16_t completed, skipped;
        uint8_t chapter;
        int selected;
        bool busy;
        const char* label;
    };
    // Busy beats everything else. Otherwise a finished chapter is replayed, the chapter reached is
    // continued, and another open one is launched. The first label needs a progress with nothing
    // finished or skipped.
    const Case cases[] = {
        {0, 0, 0, 0, false, "COMMENCER LE TUTORIEL"},
        {0b11, 0, 2, 2, false, "CONTINUER"},
        {0b11, 0, 2, 0, false, "REJOUER CE CHAPITRE"},
        {0b11, 0, 2, 4, false, "LANCER CE CHAPITRE"},
        {0, 0b1, 0, 0, false, "CONTINUER"},  // a skipped chapter counts as progress
        {0b11, 0, 2, 0, true, "PRÉPARATION…"},
    };
    for (const Case& c : cases) {
        ac::TutorialView t = Course(c.completed, c.skipped, c.chapter);
        t.busy = c.busy;
        EXPECT_STREQ(ui::detail::TutorialStartLabel(t, c.selected), c.label) << c.selected;
    }
}

TEST(TutorialCourseRules, TheProgressLineAndThePipsShowFinishedSkippedAndSelected) {
    const ac::TutorialView none = Course(0, 0, 0);
    EXPECT_EQ(ui::detail::TutorialProgressLine(none, 0), "0 / 5 chapitres terminés");
    // Chapters 0 and 1 are finished, 3 is skipped and 2 is the one reached. The skipped one gets
    // its own word but is not counted, so the line stays at 2 / 5.
    const ac::TutorialView t = Course(0b00011, 0b01000, 2);
    EXPECT_EQ(ui::detail::TutorialProgressLine(t, 0), "2 / 5 chapitres terminés  ·  Terminé");
    EXPECT_EQ(ui::detail::TutorialProgressLine(t, 3), "2 / 5 chapitres terminés  ·  Passé");
    EXPECT_EQ(ui::detail::TutorialProgressLine(t, 2), "2 / 5 chapitres terminés");
    // Packs red, green and blue into one number so two colours compare with a single equality;
    // alpha is left out. The finished green (118, 222, 174) becomes 0x76DEAE.
    const auto rgb = [](Color c) { return (c.r << 16) | (c.g << 8) | c.b; };
    // finished, finished, open, skipped (selected wins), open
    EXPECT_EQ(rgb(ui::detail::TutorialPipColor(t, 0, 3)), rgb(Color{118, 222, 174, 255}));
    EXPECT_EQ(rgb(ui::detail::TutorialPipColor(t, 0, 0)), rgb(Color{118, 222, 174, 255})) << "finished wins";
    // The last two arguments are the pip and the selected chapter. Chapter 3 is skipped, so this
    // pair and the next show that selection hides the skipped colour, while a finished pip keeps
    // its green even when selected.
    EXPECT_EQ(rgb(ui::detail::TutorialPipColor(t, 3, 3)), rgb(Color{255, 213, 144, 255}));
    EXPECT_EQ(rgb(ui::detail::TutorialPipColor(t, 3, 2)), rgb(Color{110, 120, 148, 255}));
    EXPECT_EQ(rgb(ui::detail::TutorialPipColor(t, 4, 2)), rgb(Color{62, 79, 88, 255}));
}

TEST(TutorialCourseRules, WideFrom820WithTheArtworkBesideTheCourse) {
    // One unit below the switch to the wide layout. The origin is 0, 0 and the scale 1, so the
    // expected numbers need no offsets; the last argument says whether a message is shown.
    ui::HubTutorialSetupLayout l = ui::ResolveHubTutorialSetupLayout(0, 0, 819, 700, 1.0f, false);
    EXPECT_FALSE(l.wide);
    // 819 less 40 when the parts are stacked.
    EXPECT_FLOAT_EQ(l.hero.width, 779.0f);
    EXPECT_FLOAT_EQ(l.course.y, l.hero.y + l.hero.height + 18.0f) << "stacked";
    l = ui::ResolveHubTutorialSetupLayout(0, 0, 820, 700, 1.0f, false);
    EXPECT_TRUE(l.wide);
    EXPECT_FLOAT_EQ(l.course.x, l.hero.x + l.hero.width + 18.0f);
    EXPECT_NEAR(l.hero.width / l.hero.height, 16.0f / 9.0f, 1e-4);
    // Five cards share the width left by four gaps of 12: 772 / 5 = 154.4, so the fifth card
    // starts at 4 × 166.4 = 665.6.
    const float c = (820.0f - 48.0f) / 5.0f;
    EXPECT_FLOAT_EQ(l.cards[4].x, 4.0f * (c + 12.0f));
    EXPECT_FLOAT_EQ(l.strip.y, l.panel.height + 18.0f);
    EXPECT_FLOAT_EQ(l.contentHeight, l.strip.y + l.strip.height);
    // The button stays at the bottom of the taller column; a message takes 58 under it.
    EXPECT_FLOAT_EQ(l.button.y + l.button.height, l.course.y + l.course.height);
    l = ui::ResolveHubTutorialSetupLayout(0, 0, 1200, 700, 1.0f, true);
    // With a message, the area under the button ends where the button itself ended without one, so
    // the button moves up and the column keeps its bottom edge.
    EXPECT_FLOAT_EQ(l.messageArea.y, l.button.y + 62.0f);
    EXPECT_FLOAT_EQ(l.messageArea.y + l.messageArea.height, l.course.y + l.course.height);
}

class TutorialCourse : public SetupWindow {
protected:
    // The order matters: the base SetUp clears the menu assets, so it must run before the pictures
    // load, and textures need the window that Open provides.
    void SetUp() override {
        SetupWindow::SetUp();
        Open(1280, 720);
        view.currentPage = 4;
        view.playMode = 3;
        view.tutorial = Course(0b11, 0, 2);
        // The shipped pictures, from the source tree: the page's own loads look in the working folder.
        auto& art = infra::render_internal::GetRenderState().assets.mainMenu;
        // Done before any frame is drawn, because a chapter is tried once: an attempt by the page
        // that found no file would leave that slot empty for the whole test.
        for (int chapter = 0; chapter < 5; ++chapter) {
            infra::render_internal::PrepareTutorialChapterArtworkFrom(art, chapter, ZM_SOURCE_DIR);
        }
    }
    static void Page(ac::MenuViewState& v, ac::MenuActions& a) { ui::DrawLocalSetupScreen(v, a); }
    // Repeats the page's own placing: the content width, capped at 1360 scaled units and centred.
    // It reads the view's message, so set the message before calling it.
    ui::HubTutorialSetupLayout Layout() {
        const ui::PageLayout page = ui::ResolveHubPageLayout(1280, 720);
        const Rectangle content = ui::PageContentWithoutSidebar(page);
        const float W = std::min(1360.0f * page.scale, content.width);
        return ui::ResolveHubTutorialSetupLayout(content.x + (content.width - W) * 0.5f, content.y, W, content.height,
                                                 page.scale, !view.tutorial.message.empty());
    }
    // The focus index the strip registered in the last frame.
    int StripControl(const ui::HubTutorialSetupLayout& l) {
        const auto& targets = ui::MenuInteractionState().targets;
        for (size_t i = 0; i < targets.size(); ++i) {
            // Exact comparison of floats works here because the page and the test get the strip
            // from the same layout function with the same input.
            if (targets[i].rect.x == l.strip.x && targets[i].rect.y == l.strip.y &&
                targets[i].rect.width == l.strip.width) {
                return (int)i;
            }
        }
        return -1;
    }
};

// Keeps its own set of assets instead of the one in the render state, so the fixture's TearDown
// does not release these textures and the test has to.
class TutorialChapterArt : public SetupWindow {
protected:
    // A picture of the given width, 4 pixels high, as the chapter's file.
    void Picture(int chapterFile, int width) {
        // The temporary folder takes the place of the source tree, with the same path below it, so
        // the test decides which pictures exist.
        const std::filesystem::path dir = std::filesystem::path(folder) / "assets/ui/tutorial";
        std::filesystem::create_directories(dir);
        Image image = GenImageColor(width, 4, RED);
        const std::string path = (dir / ("chapter-" + std::to_string(chapterFile) + "-v1.png")).string();
        ASSERT_TRUE(ExportImage(image, path.c_str()));
        UnloadImage(image);
    }
    void Prepare(int chapter) { infra::render_internal::PrepareTutorialChapterArtworkFrom(art, chapter, folder); }

    infra::render_internal::MainMenuAssets art;
};

// A chapter's slot takes the picture numbered one above it; each chapter is
// tried once per run, whether its file was there or not.
TEST_F(TutorialChapterArt, EachChapterReadsItsNumberedPictureOnce) {
    Open(320, 200);
    // The width names the file: files 2 to 5 are 10, 11, 12 and 13 pixels wide, so a loaded
    // texture tells which picture it came from.
    for (int file = 2; file <= 5; ++file) Picture(file, 8 + file);  // no chapter-1 yet
    // The nearest values on either side of the valid chapters 0 to 4.
    for (const int outside : {-1, 5}) Prepare(outside);
    for (size_t i = 0; i < art.tutorialChapters.size(); ++i) {
        EXPECT_FALSE(art.tutorialChapterTried[i]) << "outside chapters touch no slot, " << i;
    }

    Prepare(2);
    // A copy of the handle, kept to compare with the slot after the second attempt.
    const Texture2D third = art.tutorialChapters[2];
    EXPECT_NE(third.id, 0u);
    EXPECT_EQ(third.width, 11) << "chapter 2 shows chapter-3-v1.png";
    EXPECT_GT(third.mipmaps, 1);
    EXPECT_EQ(art.tutorialChapters[1].id, 0u) << "only the asked chapter loads";

    Prepare(0);
    // The file is missing, yet the attempt is marked. That mark is what stops a second look once
    // the picture exists.
    EXPECT_TRUE(art.tutorialChapterTried[0]);
    EXPECT_EQ(art.tutorialChapters[0].id, 0u);
    Picture(1, 30);
    // Replaces the picture already loaded with one 40 pixels wide. The slot must keep its id and
    // its width of 11, which rules out a quiet reload.
    Picture(3, 40);
    Prepare(0);
    Prepare(2);
    EXPECT_EQ(art.tutorialChapters[0].id, 0u) << "a missing picture is not looked for again";
    EXPECT_EQ(art.tutorialChapters[2].id, third.id) << "a loaded picture is not loaded again";
    EXPECT_EQ(art.tutorialChapters[2].width, 11);

    Prepare(4);
    EXPECT_EQ(art.tutorialChapters[4].width, 13) << "the last chapter shows chapter-5-v1.png";
    // Chapters 1 and 3 were never asked for and chapter 0 found no file, so their ids are 0 and
    // they are skipped. This must happen while the window is still open.
    for (Texture2D& texture : art.tutorialChapters) {
        if (texture.id != 0) UnloadTexture(texture);
    }
}

TEST_F(TutorialCourse, TheFocusedStripWrapsAroundAndAcceptSelectsTheNext) {
    // The strip registers its target while the page draws, so one frame must pass before its focus
    // index can be looked up.
    Frame(Page);
    const ui::HubTutorialSetupLayout l = Layout();
    ASSERT_NE(BoxAt(l.cards[0]), nullptr);
    const int strip = StripControl(l);
    ASSERT_GE(strip, 0);
    view.tutorialChapter = 4;
    // The last three flags are accept, left and right, and the pointer at -1, -1 is off the page,
    // so only the keys act. Right from 4 wraps to 0.
    Keys(Page, strip, Input{-1, -1, false, false, false, false, false, true});
    EXPECT_EQ(actions.tutorialChapterChoice, 0) << "right from 4";
    // The page only reports a choice, so the test moves the view's chapter itself before each key.
    view.tutorialChapter = 0;
    Keys(Page, strip, Input{-1, -1, false, false, false, false, true, false});
    EXPECT_EQ(actions.tutorialChapterChoice, 4) << "left from 0";
    view.tutorialChapter = 2;
    Keys(Page, strip, Input{-1, -1, false, false, false, true, false, false});
    EXPECT_EQ(actions.tutorialChapterChoice, 3) << "accept";
}

TEST_F(TutorialCourse, ClicksPickOtherCardsAndTheButtonStartsTheShownChapter) {
    // The stored chapter is out of range; the label, the start action and the selected card must
    // all use 4.
    view.tutorialChapter = 9;  // shown as the fifth chapter
    Frame(Page);
    EXPECT_NE(recorder.FindText("5. Double explosion"), nullptr);
    EXPECT_NE(recorder.FindText("LANCER CE CHAPITRE"), nullptr);
    const ui::HubTutorialSetupLayout l = Layout();
    Click(Page, Centre(l.button));
    EXPECT_EQ(actions.startTutorialChapter, 4);
    Click(Page, Centre(l.cards[4]));
    // Choosing the card already shown is no change: there is no action and no click is recorded,
    // unlike the click on card 1 below.
    EXPECT_EQ(actions.tutorialChapterChoice, -1) << "the selected card";
    EXPECT_EQ(recorder.clicks, 0);
    Click(Page, Centre(l.cards[1]));
    EXPECT_EQ(actions.tutorialChapterChoice, 1);
    EXPECT_EQ(recorder.clicks, 1);
    view.tutorialChapter = 0;
    Frame(Page);
    const ui::UiDrawRecord* line = recorder.FindText("2 / 5 chapitres terminés  ·  Terminé");
    ASSERT_NE(line, nullptr);
    // 222 is the green part of the finished pip's colour (118, 222, 174).
    EXPECT_EQ(line->color.g, 222) << "the success colour";
    EXPECT_NE(recorder.FindText("REJOUER CE CHAPITRE"), nullptr);
    // The hero shows the first chapter's picture: its grey ground slab at the lower left.
    const Color hero = GetImageColor(presented, (int)(l.hero.x + 0.1f * l.hero.width), (int)(l.hero.y + 0.9f * l.hero.height));
    EXPECT_FALSE(zm_test::ColorNear(hero, Color{12, 20, 25, 255}, 6)) << "picture drawn";
}

TEST_F(TutorialCourse, TheTutorialFadeDarkensThePageOverEverything) {
    // The page background at the top-left corner, outside the entrance veil.
    Frame(Page);
    const Color clear = GetImageColor(presented, 4, 4);
    // A second frame with nothing changed shows that the corner does not move by itself, so a
    // later difference comes from the fade.
    Frame(Page);
    ASSERT_TRUE(zm_test::ColorNear(GetImageColor(presented, 4, 4), clear, 1)) << "a still corner";
    // The corner needs enough blue for the halving to stand out from the tolerance of 2: from 40
    // it drops to 40 × 127 / 255 = 19 in whole numbers.
    ASSERT_GT(clear.b, 20);
    view.tutorial.transition = 0.5f;
    Frame(Page);
    EXPECT_NEAR(GetImageColor(presented, 4, 4).b, clear.b * 127 / 255, 2);
    // A value past 1 must be held at full black instead of overflowing the opacity.
    view.tutorial.transition = 1.5f;
    Frame(Page);
    const ui::HubTutorialSetupLayout l = Layout();
    // The hero and the band across the top of the window lie in different parts of the page, so
    // the fade has to cover more than the course.
    const Rectangle regions[2] = {l.hero, Rectangle{0, 0, 1280, 60}};
    for (const Rectangle& r : regions) {
        // Samples a grid instead of every pixel; the top band alone gives 5 rows of 76 points. The
        // first point that is not black ends the test.
        for (int y = (int)r.y; y < (int)(r.y + r.height); y += 13) {
            for (int x = (int)r.x; x < (int)(r.x + r.width); x += 17) {
                ASSERT_TRUE(zm_test::ColorNear(GetImageColor(presented, x, y), Color{0, 0, 0, 255}, 1)) << x << "," << y;
            }
        }
    }
}

TEST_F(TutorialCourse, WhilePreparingOrWithoutADefinitionNothingReacts) {
    view.tutorial.busy = true;
    // Set before Layout is called, because a message moves the button.
    view.tutorial.message = "Le tutoriel n'est pas disponible dans cette version.";
    Frame(Page);
    EXPECT_NE(recorder.FindText("PRÉPARATION…"), nullptr);
    const ui::HubTutorialSetupLayout l = Layout();
    EXPECT_EQ(StripControl(l), -1) << "an inactive strip takes no focus";
    Click(Page, Centre(l.button));
    EXPECT_EQ(actions.startTutorialChapter, -1);
    Click(Page, Centre(l.cards[0]));
    EXPECT_EQ(actions.tutorialChapterChoice, -1);
    // Busy is switched off before the definition is taken away, so each of the two conditions is
    // shown to block the cards by itself. The message stays, so the layout still holds.
    view.tutorial.busy = false;
    view.tutorial.loaded = false;
    Click(Page, Centre(l.cards[0]));
    EXPECT_EQ(actions.tutorialChapterChoice, -1);
}

}  // namespace
}  // namespace zm_setup_test
