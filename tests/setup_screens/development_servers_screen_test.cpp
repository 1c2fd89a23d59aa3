// The development servers page: its layout as a pure function against the
// sizes the page rules give, then whole page frames at 1280 x 720 with the
// rows' probe states, the focus and selection looks, the join button and the
// three empty states.

#include "infra/ui/menus/development_servers_layout.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/toolkit/page_layout.h"
#include "tests/setup_screens/setup_fixture.h"

namespace zm_setup_test {
namespace {

namespace ui = infra::ui;

// The four checks do not stop at the first mismatch, so a failure shows all the wrong sides of the
// rectangle, labelled with `what`.
void ExpectRect(Rectangle got, Rectangle want, const char* what) {
    EXPECT_FLOAT_EQ(got.x, want.x) << what;
    EXPECT_FLOAT_EQ(got.y, want.y) << what;
    EXPECT_FLOAT_EQ(got.width, want.width) << what;
    EXPECT_FLOAT_EQ(got.height, want.height) << what;
}

// The area spans y 100 to 700. The detail panel takes the bottom 130 and starts at 570; the list
// runs from 156 to 560, leaving a gap of 10. Rows are 70 high and 78 apart.
TEST(DevServersLayout, WideCompactAndOverflowingListsAtScaleOne) {
    const Rectangle area{40, 100, 1000, 600};
    ui::DevelopmentServersLayout l = ui::ResolveDevelopmentServersLayout(area, 1.0f, 3, 0.0f, false);
    EXPECT_FALSE(l.compact);
    ExpectRect(l.detail, Rectangle{40, 570, 1000, 130}, "detail");
    ExpectRect(l.join, Rectangle{40 + 656, 609, 322, 56}, "join");
    ExpectRect(l.list, Rectangle{40, 156, 1000, 404}, "list");
    ASSERT_EQ(l.rows.size(), 3u);
    const float rows[] = {156, 234, 312};
    for (size_t i = 0; i < 3; ++i) ExpectRect(l.rows[i], Rectangle{40, rows[i], 1000, 70}, "row");
    EXPECT_FALSE(l.scrolls);

    // At 800 wide the layout turns compact: the detail panel grows to 190, and the join button
    // spans the width less 20 on either side, 40 + 20 = 60 to 820.
    l = ui::ResolveDevelopmentServersLayout(Rectangle{40, 100, 800, 600}, 1.0f, 3, 0.0f, false);
    EXPECT_TRUE(l.compact);
    EXPECT_FLOAT_EQ(l.detail.height, 190.0f);
    ExpectRect(l.join, Rectangle{60, 638, 760, 48}, "compact join");

    // Ten rows need 10 * 78 - 8 = 772, more than the list's 404, so it scrolls. Rows give up 16 of
    // width, and an offset of 30 puts the second row at 204.
    l = ui::ResolveDevelopmentServersLayout(area, 1.0f, 10, 30.0f, false);
    EXPECT_FLOAT_EQ(l.contentHeight, 772.0f);
    EXPECT_TRUE(l.scrolls);
    EXPECT_FLOAT_EQ(l.rows[0].width, 1000.0f - 16.0f);
    EXPECT_FLOAT_EQ(l.rows[1].y, 156.0f + 78.0f - 30.0f) << "scrolled";

    // A notice takes 28 above the detail panel's gap; without servers the list reaches the bottom.
    l = ui::ResolveDevelopmentServersLayout(area, 1.0f, 3, 0.0f, true);
    ExpectRect(l.notice, Rectangle{40, 532, 1000, 28}, "notice");
    EXPECT_FLOAT_EQ(l.list.height, 526.0f - 156.0f);
    // With no servers there is no detail panel, which its zero width shows, and the list takes the
    // room down to 700.
    l = ui::ResolveDevelopmentServersLayout(area, 1.0f, 0, 0.0f, false);
    EXPECT_FLOAT_EQ(l.list.height, 700.0f - 156.0f);
    EXPECT_FLOAT_EQ(l.empty.height, 220.0f);
    EXPECT_TRUE(l.rows.empty());
    EXPECT_FLOAT_EQ(l.detail.width, 0.0f);
}

// Page is static so that it can be handed to Frame and Click as a plain function.
class DevServers : public SetupWindow {
protected:
    void SetUp() override {
        SetupWindow::SetUp();
        Open(1280, 720);
        view.currentPage = ui::kDevelopmentServersPage;
        view.account.isAdministrator = true;
        // Starts at a nonzero value so that a test can see the page set it back to 0.
        view.focusedTextField = 3;
    }
    static void Page(ac::MenuViewState& v, ac::MenuActions& a) { ui::DrawDevelopmentServersScreen(v, a); }
    // Repeats the page's own layout inputs so that tests know where to click and which boxes to
    // look for. It must stay in step with the page and with the 1280 x 720 window. The scroll
    // offset is fixed at 0, so a scrolled test shifts the rows itself.
    ui::DevelopmentServersLayout Layout() const {
        const ui::PageLayout page = ui::ResolveHubPageLayout(1280, 720);
        const auto& list = view.developmentServers;
        // The status message decides the notice when it is set or the list is empty; otherwise the
        // list's message does. An error with no servers therefore reserves no notice line.
        const bool useStatus = !view.statusMessage.empty() || list.servers.empty();
        const bool notice = !(useStatus ? view.statusMessage : list.message).empty();
        return ui::ResolveDevelopmentServersLayout(ui::PageContentWithoutSidebar(page), page.scale,
                                                   (int)view.developmentServers.servers.size(), 0.0f, notice);
    }
    void Servers() {
        auto& list = view.developmentServers;
        list.servers = {{"a", "Alpha", "Le serveur du matin", "127.0.0.1:8301"},
                        {"b", "Bêta", "Le serveur du soir", "127.0.0.1:8302"},
                        {"c", "Gamma", "Sans réponse", "127.0.0.1:8303"}};
        // Entries pair with the servers by index: state 1 is drawn as online with its delay, 0 as
        // still checking and 2 as offline.
        list.availability = {ac::ServerAvailability{1, 42u}, ac::ServerAvailability{0, std::nullopt},
                             ac::ServerAvailability{2, std::nullopt}};
    }
};

TEST_F(DevServers, RowsShowTheirProbeStateAndAClickSelectsOnce) {
    Servers();
    Frame(Page);
    EXPECT_EQ(view.focusedTextField, 0);
    EXPECT_NE(recorder.FindText("EN LIGNE · 42 ms"), nullptr);
    EXPECT_NE(recorder.FindText("VÉRIFICATION..."), nullptr);
    const ui::UiDrawRecord* offline = recorder.FindText("HORS LIGNE");
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(offline->color.r, 150);
    const ui::DevelopmentServersLayout l = Layout();
    for (const Rectangle& row : l.rows) EXPECT_NE(BoxAt(row), nullptr);
    EXPECT_NE(recorder.FindText("Choisis un serveur dans la liste."), nullptr);
    // Without a selection the join button does nothing.
    Click(Page, Centre(l.join));
    EXPECT_FALSE(actions.developmentServerRequests[ui::kJoinDevelopmentServerRequest]);
    Click(Page, Centre(l.rows[1]));
    EXPECT_EQ(actions.developmentServerIndex, 1);
    EXPECT_EQ(recorder.clicks, 1);
    // A frame without a click puts the index back to -1, so a selection is reported for a single
    // frame and must be picked up then.
    Frame(Page);
    EXPECT_EQ(actions.developmentServerIndex, -1) << "written once";
}

TEST_F(DevServers, TheSelectionFillsTheDetailPanelAndEnablesJoin) {
    Servers();
    view.developmentServers.selectedIndex = 0;
    // An availability list shorter than the servers: the last row has no state.
    view.developmentServers.availability.resize(2);
    Frame(Page);
    const ui::DevelopmentServersLayout l = Layout();
    const ui::UiDrawRecord* name = nullptr;
    for (const ui::UiDrawRecord& d : recorder.draws) {
        // The name is drawn in the row as well as in the detail panel, so the text alone is not
        // enough; the colour tells the panel's title apart.
        if (d.kind == ui::UiDrawKind::Text && d.text == "Alpha" && d.color.r == 243) name = &d;
    }
    ASSERT_NE(name, nullptr) << "the detail title in white";
    // Gamma lost its offline entry in the resize. A row without an entry must not be shown as
    // offline, nor read past the end of the list.
    EXPECT_EQ(recorder.FindText("HORS LIGNE"), nullptr);
    const ui::UiDrawRecord* row = BoxAt(l.rows[0]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->color.r, 29) << "the selected row is lit";
    EXPECT_EQ(BoxAt(l.rows[2])->color.r, 23);
    Click(Page, Centre(l.join));
    EXPECT_TRUE(actions.developmentServerRequests[ui::kJoinDevelopmentServerRequest]);
    // A refresh error while servers are listed shows as the notice line.
    view.developmentServers.message = "Le service a refusé la liste.";
    Frame(Page);
    const ui::UiDrawRecord* notice = recorder.FindText("Le service a refusé la liste.");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->color.r, 255);
    EXPECT_EQ(notice->color.g, 174);
}

TEST_F(DevServers, TheThreeEmptyStatesAndTheirOrder) {
    struct Case {
        bool loading;
        const char* error;
        const char* title;
    };
    // The first case sets both loading and an error, which proves that loading wins; the second
    // shows that an error wins over the plain empty text.
    const Case cases[] = {{true, "Hors service", "CHARGEMENT"},
                          {false, "Hors service", "LISTE INDISPONIBLE"},
                          {false, "", "AUCUN SERVEUR"}};
    for (const Case& c : cases) {
        view.developmentServers.state = c.loading;
        view.developmentServers.message = c.error;
        // A leftover offset is planted in each round, because an empty list has to bring it back
        // to 0.
        ui::MenuInteractionState().scrollOffset[14] = 50.0f;
        Frame(Page);
        EXPECT_NE(recorder.FindText(c.title), nullptr) << c.title;
        EXPECT_EQ(recorder.FindText("REJOINDRE"), nullptr) << "no join button without servers";
        EXPECT_FLOAT_EQ(ui::MenuInteractionState().scrollOffset[14], 0.0f);
    }
}

TEST_F(DevServers, TenServersScrollAndKeepTheirOffsetOnThePage) {
    // No availability is filled in, so these rows are also drawn without a probe state.
    for (int i = 0; i < 10; ++i) {
        view.developmentServers.servers.push_back({std::to_string(i), "Serveur " + std::to_string(i), "", "x"});
    }
    Frame(Page);
    const ui::DevelopmentServersLayout l = Layout();
    ASSERT_TRUE(l.scrolls);
    EXPECT_NE(BoxAt(l.rows[0]), nullptr) << "rows narrowed for the scroll bar";
    ui::MenuInteractionState().scrollOffset[14] = 100.0f;
    Frame(Page);
    // Layout() assumes no scrolling, so the expected box is the first row moved up by the 100 set
    // above. The last check makes sure that drawing the page kept that offset.
    Rectangle moved = l.rows[0];
    moved.y -= 100.0f;
    EXPECT_NE(BoxAt(moved), nullptr);
    EXPECT_FLOAT_EQ(ui::MenuInteractionState().scrollOffset[14], 100.0f);
}

}  // namespace
}  // namespace zm_setup_test
