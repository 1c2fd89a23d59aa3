// The menu dispatcher over a page table of recording pages (headless): which
// page draws each page number, the back destination and the back-arrival
// flag across frames, and the present-pass node's life. Under Xvfb, unknown
// page numbers draw the real home page.

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/home_menu/home_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace ac = application::client;

// One entry for each page call. `backArrival` stays false for pages that are not given the flag,
// and `nodeOnTop` is sampled while the page runs, since the node is gone after the frame.
struct Drawn {
    std::string page;
    bool backArrival = false;
    bool nodeOnTop = false;
};
// The recording state is global because the page table holds plain function pointers, which cannot
// carry a fixture with them.
std::vector<Drawn> drawn;
// What the page under test writes into its actions.
ac::MenuActions script;
// Makes Record throw after it has stored its entry, so a test can still see what the failing page
// saw.
bool throwFromPage = false;

// Compares the view by address: the node must refer to the very object given to DrawMenuScreen.
// The callback is expected to be DrawHomeDeparture on every page, not only on the home page.
bool DispatcherNodeOnTop(const ac::MenuViewState& view) {
    const ui::MenuPresentPass* head = ui::MenuPresentPass::active;
    return head != nullptr && head->view == &view && head->callback == &ui::DrawHomeDeparture;
}
// Copies just three fields of the script. `screenHandledInput` is left alone, so when a test finds
// it true, the dispatcher has set it.
void Record(const char* page, ac::MenuViewState& view, ac::MenuActions& actions, bool arrival = false) {
    drawn.push_back(Drawn{page, arrival, DispatcherNodeOnTop(view)});
    actions.requestedPage = script.requestedPage;
    actions.backNavigation = script.backNavigation;
    actions.backConsumed = script.backConsumed;
    if (throwFromPage) throw std::runtime_error("page failed");
}
// The home entry is the one page function that returns a value; the others return nothing.
float Home(ac::MenuViewState& v, ac::MenuActions& a) {
    Record("home", v, a);
    return 0.0f;
}
void Local(ac::MenuViewState& v, ac::MenuActions& a) { Record("local", v, a); }
void Matchmaking(ac::MenuViewState& v, ac::MenuActions& a) { Record("matchmaking", v, a); }
void Settings(ac::MenuViewState& v, ac::MenuActions& a) { Record("settings", v, a); }
void Release(ac::MenuViewState& v, ac::MenuActions& a) { Record("release", v, a); }
void Profile(ac::MenuViewState& v, ac::MenuActions& a, bool b) { Record("profile", v, a, b); }
void PlayHub(ac::MenuViewState& v, ac::MenuActions& a) { Record("playhub", v, a); }
void Customization(ac::MenuViewState& v, ac::MenuActions& a, bool b) { Record("customization", v, a, b); }
void Maps(ac::MenuViewState& v, ac::MenuActions& a) { Record("maps", v, a); }
void Result(ac::MenuViewState& v, ac::MenuActions& a) { Record("result", v, a); }
void Servers(ac::MenuViewState& v, ac::MenuActions& a) { Record("servers", v, a); }
void Shop(ac::MenuViewState& v, ac::MenuActions& a) { Record("shop", v, a); }

// Filled by position. Most entries share a signature, so two swapped names would still compile and
// only show up as a wrong page name.
const ui::detail::MenuPageTable recordingPages{&Home, &Local,  &Matchmaking, &Settings, &Release, &Profile,
                                               &PlayHub, &Customization, &Maps, &Result, &Servers, &Shop};

class MenuDispatcher : public ::testing::Test {
protected:
    // The table, the back destination and the recording state all outlive a test object, so each
    // test has to start by resetting them.
    void SetUp() override {
        ui::detail::SetMenuPages(&recordingPages);
        ui::detail::ResetBackDestination();
        drawn.clear();
        script = ac::MenuActions{};
        throwFromPage = false;
    }
    void TearDown() override {
        // Takes the recording table out again, so the window test below draws the real pages.
        ui::detail::SetMenuPages(nullptr);
        ui::detail::ResetBackDestination();
    }
    // One frame on `page`; the page writes `script` into the actions.
    ac::MenuActions Frame(int page, bool back = false, int returnPage = 0, bool returnKnown = false) {
        // A new view for each frame: whatever one frame passes to the next must be kept by the
        // dispatcher, not by the view.
        ac::MenuViewState view;
        view.currentPage = page;
        view.input.back = back;
        view.returnPage = returnPage;
        view.returnPageKnown = returnKnown;
        ac::MenuActions actions;
        ui::DrawMenuScreen(view, 0, actions);
        // Checked after every frame, because the node points at the local view, which dies when
        // this function returns.
        EXPECT_EQ(ui::MenuPresentPass::active, nullptr) << "page " << page;
        return actions;
    }
};

TEST_F(MenuDispatcher, EveryPageNumberReachesItsScreenAndUnknownOnesTheHomePage) {
    // Indexed by page number. Several numbers share a screen: 1, 4 and 12 draw "local", and 6, 10
    // and 11 draw "profile".
    const char* expected[] = {"home",    "local",   "matchmaking", "settings",      "local", "release",
                              "profile", "playhub", "customization", "maps",        "profile", "profile",
                              "local",   "result",  "servers",     "shop"};
    for (int page = 0; page < 16; page++) {
        drawn.clear();
        const ac::MenuActions actions = Frame(page);
        // Stops the test here, because the next lines read the first entry; it also rules out a
        // second page being drawn in the same frame.
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].page, expected[page]) << "page " << page;
        EXPECT_TRUE(drawn[0].nodeOnTop) << "page " << page;
        EXPECT_TRUE(actions.screenHandledInput) << "page " << page;
    }
    // 16 is the first number past the list, and the negative values would index before its start
    // if only the upper bound were checked.
    for (int page : {16, 200, -1, INT32_MIN}) {
        drawn.clear();
        Frame(page);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].page, "home") << "page " << page;
    }
}

TEST_F(MenuDispatcher, BackMovesAreRecordedByTheirRules) {
    struct Case {
        const char* what;
        int page;
        bool back;
        int returnPage;
        bool returnKnown;
        int requested;
        bool backNavigation;
        bool backConsumed;
        // Whether a back destination must be pending after the frame. `destination` is compared
        // only when this is true, so the 6 in the third row is never read.
        bool set;
        int destination;
    };
    // Two sources can name a destination: the page's own back request and the back input with a
    // known return page. In the sixth row the page asks for -1 with backNavigation set, so the
    // return page 11 is recorded; in the fourth the page's own 10 is recorded without any back
    // input.
    const Case cases[] = {
        {"unhandled back input", 8, true, 6, true, -1, false, false, true, 6},
        {"back consumed by the page", 8, true, 6, true, -1, false, true, false, 0},
        {"back input without a return page", 8, true, 6, false, -1, false, false, false, 6},
        {"back request without back input", 5, false, 0, false, 10, true, false, true, 10},
        {"back request to the home page", 5, false, 0, false, 0, true, false, true, 0},
        {"back request of -1 falls to the back input", 5, true, 11, true, -1, true, false, true, 11},
        {"a forward request records nothing", 5, true, 11, true, 7, false, true, false, 0},
        {"unknown page numbers run the rules", 200, true, 3, true, -1, false, false, true, 3},
        {"negative page numbers run the rules", -1, false, 0, false, 2, true, false, true, 2},
        {"the home page records nothing", 0, true, 6, true, 4, true, false, false, 0},
    };
    for (const Case& c : cases) {
        // Without this, a destination left by the row before could pass for this row's result.
        ui::detail::ResetBackDestination();
        script = ac::MenuActions{};
        script.requestedPage = c.requested;
        script.backNavigation = c.backNavigation;
        script.backConsumed = c.backConsumed;
        Frame(c.page, c.back, c.returnPage, c.returnKnown);
        const ui::detail::BackDestination d = ui::detail::PendingBackDestination();
        EXPECT_EQ(d.set, c.set) << c.what;
        if (c.set) { EXPECT_EQ(d.page, c.destination) << c.what; }
    }
}

TEST_F(MenuDispatcher, TheBackArrivalFlagHoldsOnlyInTheFirstFrameOfTheDestination) {
    // These are the pages whose functions receive the arrival flag: customization at 8 and profile
    // at 6, 10 and 11.
    for (int destination : {6, 8, 10, 11}) {
        ui::detail::ResetBackDestination();
        script = ac::MenuActions{};
        script.requestedPage = destination;
        script.backNavigation = true;
        Frame(3);
        // The script is emptied before the destination is drawn, or the destination itself would
        // ask for another back move.
        script = ac::MenuActions{};
        drawn.clear();
        Frame(destination);
        Frame(destination);
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_TRUE(drawn[0].backArrival) << "page " << destination;
        EXPECT_FALSE(drawn[1].backArrival) << "page " << destination;
    }
    // The client refused the move: the next frame shows another page, and the
    // record is gone when the destination shows later.
    ui::detail::ResetBackDestination();
    script.requestedPage = 8;
    script.backNavigation = true;
    // Records 8 as the destination, but the next frame draws page 3 again. That frame uses the
    // record up, so page 8 is no back arrival later.
    Frame(3);
    script = ac::MenuActions{};
    Frame(3);
    EXPECT_FALSE(ui::detail::LastBackArrival());
    drawn.clear();
    Frame(8);
    EXPECT_FALSE(drawn[0].backArrival);
    // The home page consumes the record too.
    script.requestedPage = 6;
    script.backNavigation = true;
    Frame(8);
    script = ac::MenuActions{};
    Frame(0);
    // The home function gets no arrival flag, so the pending record is inspected directly.
    EXPECT_FALSE(ui::detail::PendingBackDestination().set);
}

TEST_F(MenuDispatcher, ThePresentPassNodeLeavesTheStackWhenAPageThrows) {
    // Stands for a node that was already on the stack. It shows that the dispatcher restores the
    // previous head instead of merely clearing the pointer.
    ui::MenuPresentPass outer{};
    ui::MenuPresentPass::active = &outer;
    throwFromPage = true;
    ac::MenuViewState view;
    view.currentPage = 5;
    ac::MenuActions actions;
    // Calls the dispatcher directly, because Frame() expects an empty stack afterwards and here
    // `outer` must remain.
    EXPECT_THROW(ui::DrawMenuScreen(view, 0, actions), std::runtime_error);
    EXPECT_EQ(ui::MenuPresentPass::active, &outer);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_TRUE(drawn[0].nodeOnTop);
    // `outer` is a local, so the global pointer must let go of it before the test returns.
    ui::MenuPresentPass::active = nullptr;
}

// The real pages in a window: numbers the game has no page for draw home.
class MenuDispatcherWindow : public HomeWindow {};

TEST_F(MenuDispatcherWindow, PageNumbersWithoutAPageDrawTheHomePage) {
    Open(640, 360);
    ui::UiDrawRecorder recorder;
    ui::SetUiDrawRecorder(&recorder);
    for (int page : {16, 200, -1}) {
        // Emptied for each page, so a label found below was drawn by this page and not by the one
        // before.
        recorder = ui::UiDrawRecorder{};
        ac::MenuViewState view;
        view.currentPage = page;
        ac::MenuActions actions;
        ui::DrawMenuScreen(view, 0, actions);
        EXPECT_NE(recorder.FindText("JOUER"), nullptr) << "page " << page;
        EXPECT_NE(recorder.FindText("Quitter"), nullptr) << "page " << page;
    }
    // A known page draws no home controls.
    recorder = ui::UiDrawRecorder{};
    ac::MenuViewState view;
    view.currentPage = 9;
    ac::MenuActions actions;
    ui::DrawMenuScreen(view, 0, actions);
    EXPECT_EQ(recorder.FindText("JOUER"), nullptr);
}

}  // namespace
}  // namespace zm_test
