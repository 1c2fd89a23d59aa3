// The shop page in a window: whose state it keeps, what entering forgets, an
// offer another page asked for, what the back input closes first, and the
// offer panel over the inert catalogue found at its computed rectangles.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/pages/shop_balance.h"
#include "infra/ui/pages/shop_catalog.h"
#include "infra/ui/pages/shop_offer.h"
#include "infra/ui/pages/shop_posters.h"
#include "infra/ui/pages/shop_screen.h"
#include "infra/ui/toolkit/page_shell.h"
#include "tests/build_paths.h"
#include "tests/setup_screens/setup_fixture.h"
#include "tests/shop_screens/stand_in_shop.h"

namespace zm_shop_screen_window_test {

namespace ac = application::client;
namespace fs = std::filesystem;
using infra::ui::shop::Interaction;
using infra::ui::shop::ShopInteraction;

// Runs the shop page through DrawShopScreen frame by frame and checks what each frame leaves
// behind. A test sets up the view, draws, then reads three results: the page's shared
// ShopInteraction() state, the intents in actions, and the texts and pixels that were drawn. That
// shared state outlives a window, so the fixture resets it before and after each test. The first
// frame on the page clears any open detail, so tests draw once before they open one.
constexpr int kShop = 15;

// The id picks the kind: "forge" becomes a weapon skin, which belongs to tab 1, and other ids
// become robot skins for tab 0. With items false the list stays empty, which gives the offer that
// the page refuses to open.
ac::ShopOfferView Offer(const std::string& id, int price, bool items = true) {
    ac::ShopOfferView offer;
    offer.id = id;
    offer.name = "Offre " + id;
    offer.description = "Une pièce.";
    offer.price = price;
    if (items) offer.items = {ac::ShopItemView{id, id == "forge" ? "weapon_skin" : "robot_skin", id, ""}};
    return offer;
}

TEST(ShopScreen, ThePanelNarrowsBelow590PixelsAndCapsAt820) {
    struct Case {
        float W, H;
        Rectangle panel;
        bool wide;
    };
    // Width is W - 32, at most 820 and at least 1, and the panel is centred: W 1000 gives x =
    // (1000 - 820) / 2 = 90, and W 20 gives 1 pixel at 9.5. Height is 424 in the narrow layout and
    // 384 in the wide one. On a low screen it shrinks to H - 40, so H 300 gives 260 at y 20. The
    // 568 pixel panel is narrow, the 668 pixel one already wide.
    const Case cases[] = {
        {600, 720, {16, 148, 568, 424}, false},
        {600, 300, {16, 20, 568, 260}, false},
        {1000, 720, {90, 168, 820, 384}, true},
        {700, 720, {16, 168, 668, 384}, true},
        {20, 720, {9.5f, 148, 1, 424}, false},
    };
    for (const Case& c : cases) {
        const auto p = infra::ui::shop::detail::ResolveShopPanel(c.W, c.H);
        EXPECT_FLOAT_EQ(p.panel.x, c.panel.x) << c.W;
        EXPECT_FLOAT_EQ(p.panel.y, c.panel.y) << c.W;
        EXPECT_FLOAT_EQ(p.panel.width, c.panel.width) << c.W;
        EXPECT_FLOAT_EQ(p.panel.height, c.panel.height) << c.W;
        EXPECT_EQ(p.wide, c.wide) << c.W;
        // The poster column exists only in the wide layout; a narrow panel must report an art
        // width of 0.
        EXPECT_EQ(p.art.width > 0, c.wide) << c.W;
        EXPECT_FLOAT_EQ(p.close.x, c.panel.x + c.panel.width - 41) << c.W;
    }
    const auto wide = infra::ui::shop::detail::ResolveShopPanel(1000, 720);
    // 818 is the 820 pixel panel less one pixel on each side; the art takes 0.478 of that, about
    // 391 pixels, and the body starts 15 pixels after it.
    EXPECT_FLOAT_EQ(wide.art.width, 818 * 0.478f);
    EXPECT_FLOAT_EQ(wide.body.x, wide.art.x + wide.art.width + 15);
    EXPECT_FLOAT_EQ(wide.body.y, 168 + 37);
}

class ShopScreenWindow : public zm_setup_test::SetupWindow {
protected:
    void SetUp() override {
        SetupWindow::SetUp();
        previous_ = fs::current_path();
        // The shop's sheets are found relative to the working folder, so it moves to the source
        // tree. The old folder is saved first and TearDown puts it back for the tests that follow.
        fs::current_path(ZM_SOURCE_DIR);
        ShopInteraction() = Interaction{};
        view.currentPage = kShop;
        view.screenWidth = 1280;
        view.screenHeight = 720;
        view.account.hasAccountService = true;
        view.account.canPlayPublic = true;
        view.account.accountState = 3;
        view.account.playerId = "p1";
        view.shop.enabled = true;
        view.shop.loaded = true;
        view.shop.currency = "Éclats";
        view.shop.balance = 1000;
        // One offer for each path: "calame" in the first tab, "forge" in the second, and "hollow"
        // without items. The balance of 1000 covers each of them, so a detail can offer the
        // purchase.
        view.shop.offers = {Offer("calame", 300), Offer("forge", 450), Offer("hollow", 100, false)};
    }
    void TearDown() override {
        namespace posters = infra::ui::shop::posters;
        // The texture belongs to this window's graphics context, so it is unloaded before the base
        // TearDown. Clearing both the handle and the attempted flag lets the next window load the
        // sheet again instead of using a dead id.
        if (posters::sheet.id != 0) UnloadTexture(posters::sheet);
        posters::sheet = Texture2D{};
        posters::attempted = false;
        ShopInteraction() = Interaction{};
        std::error_code ec;
        // The error_code overload keeps a failed folder change from throwing, so the base TearDown
        // still runs.
        fs::current_path(previous_, ec);
        SetupWindow::TearDown();
    }
    static void Page(ac::MenuViewState& v, ac::MenuActions& a) { infra::ui::DrawShopScreen(v, a); }
    void Shop() { Frame(Page); }
    // A frame with the back input pressed.
    void Back() {
        Frame([](ac::MenuViewState& v, ac::MenuActions& a) {
            v.input.back = true;
            infra::ui::DrawShopScreen(v, a);
        });
    }
    // The detail of "calame" with its checkout open, as the detail's button leaves them.
    void OpenCheckout() {
        // Writes the state directly instead of clicking. The caller must have drawn the shop once
        // already: a frame that enters the page or sees a new account would close the detail set
        // here. The first Shop() draws the detail alone, and the checkout is added for the second.
        // The price of 300 matches the offer's own.
        Interaction& in = ShopInteraction();
        in.selected_offer_ids[0] = "calame";
        in.detail_open = true;
        in.page_focus_request = true;
        Shop();
        in.checkout_offer_id = "calame";
        in.checkout_price = 300;
        Shop();
    }

    fs::path previous_;
};

TEST_F(ShopScreenWindow, BackClosesTheCheckoutThenTheDetailThenIsLeftToTheMenu) {
    Open(1280, 720);
    Shop();
    OpenCheckout();
    Interaction& in = ShopInteraction();
    Back();
    EXPECT_TRUE(in.checkout_offer_id.empty());
    // -1 stands for no checkout price, so closing has to clear the price together with the offer
    // id.
    EXPECT_EQ(in.checkout_price, -1);
    EXPECT_TRUE(in.detail_open);
    // The detail drawn in the same frame moved the focus from the close button to its primary button.
    EXPECT_FALSE(in.detail_focus_request);
    EXPECT_GT(infra::ui::MenuInteractionState().focusIndex, 0);
    EXPECT_TRUE(actions.backConsumed);
    EXPECT_EQ(actions.requestedPage, -1);
    Back();
    EXPECT_FALSE(in.detail_open);
    EXPECT_TRUE(in.focus_return);
    EXPECT_TRUE(actions.backConsumed);
    // With neither checkout nor detail open, the page must leave the input unconsumed, otherwise
    // the player could not leave the shop with it.
    Back();
    EXPECT_FALSE(actions.backConsumed);  // the menu's own back handling takes it
    EXPECT_EQ(actions.requestedPage, -1);
}

TEST_F(ShopScreenWindow, AnOfferAskedForWhileTheShopLoadsOpensOnceLoadedAndBackReturns) {
    Open(1280, 720);
    view.shop.loaded = false;
    // The request comes from page 11, and that number is what the back input must return to at the
    // end of the test.
    view.currentPage = 11;
    ac::MenuActions asked;
    infra::ui::OpenCollectionOffer(view, view.shop.offers[1], "forge", asked);
    ASSERT_EQ(asked.requestedPage, kShop);
    view.currentPage = kShop;
    Interaction& in = ShopInteraction();
    Shop();
    EXPECT_FALSE(in.detail_open);
    EXPECT_EQ(in.pending_offer_id, "forge");  // waits for the shop
    view.shop.loaded = true;
    Shop();
    EXPECT_TRUE(in.pending_offer_id.empty());
    EXPECT_TRUE(in.detail_open);
    EXPECT_TRUE(in.opened_from_outside);
    EXPECT_EQ(in.category, 1);  // the weapons tab
    EXPECT_EQ(in.selected_offer_ids[1], "forge");
    // A detail opened for another page goes back there in one step.
    Back();
    EXPECT_EQ(actions.requestedPage, 11);
    EXPECT_TRUE(actions.backConsumed);
    EXPECT_TRUE(actions.backNavigation);
    EXPECT_FALSE(in.detail_open);
}

TEST_F(ShopScreenWindow, AnOfferWithoutItemsIsNotOpenedAndTheRequestDoesNotLinger) {
    Open(1280, 720);
    Shop();
    Interaction& in = ShopInteraction();
    // "hollow" is in the loaded list, so the request is resolved at once and not left waiting. It
    // is dropped because there are no items to show; if it were kept, later frames would still
    // find it pending.
    in.pending_offer_id = "hollow";
    Shop();
    EXPECT_TRUE(in.pending_offer_id.empty());
    EXPECT_FALSE(in.detail_open);
}

TEST_F(ShopScreenWindow, AnotherAccountFindsTheShopReset) {
    Open(1280, 720);
    Shop();
    OpenCheckout();
    Interaction& in = ShopInteraction();
    // Tab 2 and its selection are set besides the open checkout to show that the reset covers the
    // whole state and not just the tab in use. The change is noticed by comparing account_id with
    // the view's playerId.
    in.category = 2;
    in.selected_offer_ids[2] = "solar";
    view.account.playerId = "p2";
    Shop();
    EXPECT_EQ(in.account_id, "p2");
    EXPECT_EQ(in.category, 0);
    EXPECT_TRUE(in.selected_offer_ids[2].empty());
    EXPECT_FALSE(in.detail_open);
    EXPECT_TRUE(in.checkout_offer_id.empty());
}

TEST_F(ShopScreenWindow, EnteringClosesTheDetailButKeepsTheTabAndSelection) {
    Open(1280, 720);
    Shop();
    OpenCheckout();
    Interaction& in = ShopInteraction();
    in.category_scrolls[0].dragging = true;
    view.currentPage = 7;
    // Entering is recognised by the menu id of the last drawn page, not by currentPage, which is
    // back on the shop before the next frame. Unlike a change of account, it keeps the selection
    // and drops only passing state: the open detail, the checkout and a scrollbar drag.
    infra::ui::MenuInteractionState().menuId = 7;  // another page was drawn last
    view.currentPage = kShop;
    Shop();
    EXPECT_FALSE(in.detail_open);
    EXPECT_TRUE(in.checkout_offer_id.empty());
    EXPECT_EQ(in.selected_offer_ids[0], "calame");
    EXPECT_FALSE(in.category_scrolls[0].dragging);
}

TEST_F(ShopScreenWindow, TheDetailPanelSitsOverTheDimmedCatalogueWithItsCloseButton) {
    Open(1280, 720);
    Shop();
    OpenCheckout();
    const auto p = infra::ui::shop::detail::ResolveShopPanel(1280, 720);
    ASSERT_NE(zm_setup_test::presented.data, nullptr);
    const Image& image = zm_setup_test::presented;
    // Panel fill beside the body, the close button's disc, the dimmed catalogue.
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(image, (int)(p.panel.x + p.panel.width - 6), (int)(p.panel.y + p.panel.height - 6)),
                                   Color{27, 40, 46, 255}, 3));
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(image, (int)p.close.x + 5, (int)p.close.y + 16), Color{26, 37, 43, 255}, 4));
    // A point in the page corner, well outside the panel. The bound means the three channels
    // average below 40.
    const Color dimmed = GetImageColor(image, 8, 8);
    EXPECT_LT(dimmed.r + dimmed.g + dimmed.b, 3 * 40);
    // The poster column shows the offer's picture.
    int painted = 0;
    for (int y = (int)p.art.y + 20; y < (int)(p.art.y + p.art.height - 20); y += 7) {
        for (int x = (int)p.art.x + 20; x < (int)(p.art.x + p.art.width - 20); x += 7) {
            // Samples every seventh pixel, 20 pixels in from the column's edges, and counts those
            // that differ from the panel fill. The art is about 391 pixels wide, so a row has some
            // 50 samples and a missing picture would leave the count near zero.
            painted += zm_test::ColorNear(GetImageColor(image, x, y), Color{27, 40, 46, 255}, 3) ? 0 : 1;
        }
    }
    EXPECT_GT(painted, 1000);
    // The close button closes the checkout first.
    Click(Page, Vector2{p.close.x + 16, p.close.y + 16});
    EXPECT_TRUE(ShopInteraction().checkout_offer_id.empty());
    EXPECT_TRUE(ShopInteraction().detail_open);
    EXPECT_NE(recorder.FindText("Acheter"), nullptr);
}

TEST_F(ShopScreenWindow, TheEmptyStateOffersTheWayToTheEquipment) {
    Open(1280, 720);
    Frame([](ac::MenuViewState& v, ac::MenuActions& a) {
        // The empty state is drawn directly inside a page shell, so the offers in the view do not
        // matter. The click below repeats the same shell and layout, which keeps the link at the
        // place recorded here.
        const infra::ui::PageLayout layout = infra::ui::BeginPageShell(v, "Boutique", 0, a, true, 0, true);
        infra::ui::shop::detail::DrawShopEmptyState(v, a, infra::ui::PageContentWithoutSidebar(layout), layout.scale);
        infra::ui::EndPageShell(nullptr);
    });
    const auto* title = recorder.FindText("Aucune offre pour le moment");
    ASSERT_NE(title, nullptr);
    const auto* link = recorder.FindText("Voir mon équipement");
    ASSERT_NE(link, nullptr);
    EXPECT_NE(recorder.FindText("Équipement actuel"), nullptr);  // the robot is shown on a wide page
    view.currentPage = kShop;
    Click([](ac::MenuViewState& v, ac::MenuActions& a) {
              const infra::ui::PageLayout layout = infra::ui::BeginPageShell(v, "Boutique", 0, a, true, 0, true);
              infra::ui::shop::detail::DrawShopEmptyState(v, a, infra::ui::PageContentWithoutSidebar(layout),
                                                           layout.scale);
              infra::ui::EndPageShell(nullptr);
          },
          Vector2{link->rect.x + 4, link->rect.y + link->rect.height / 2});
    EXPECT_EQ(actions.requestedPage, 8);
    // The link also records the shop as the way back, so the page it leads to can return here.
    EXPECT_TRUE(view.returnPageKnown);
    EXPECT_EQ(view.returnPage, kShop);
}

// The equipment page asks for the forge while the client's shop flow is still
// reading the shop from the account service's stand-in: the shop page shows
// the catalogue, opens the offer once the answer is in, and back returns.
TEST_F(ShopScreenWindow, AnOfferAskedForBeforeTheServiceAnsweredOpensOnceTheShopIsRead) {
    zm_shop_stand_in::StandInShop service(
        1000, nlohmann::json::array({zm_shop_stand_in::OfferDocument("calame", "Calame", "robot_skin", 300),
                                     zm_shop_stand_in::OfferDocument("forge", "Forge", "weapon_skin", 450)}));
    Open(1280, 720);
    // Refresh replaces the whole view, including the fixture's account and offers. This copy is
    // taken before the answer is in, and the view stays unloaded until the next Refresh, so the
    // waiting checks below do not depend on timing.
    view = service.Refresh(1280, 720);
    ASSERT_FALSE(view.shop.loaded);
    view.currentPage = 8;
    // Only the id is filled in, since the shop has not been read yet; the request is matched by id
    // once the offers arrive.
    ac::ShopOfferView forge;
    forge.id = "forge";
    ac::MenuActions asked;
    infra::ui::OpenCollectionOffer(view, forge, "forge", asked);
    ASSERT_EQ(asked.requestedPage, kShop);
    // The client keeps the way back the equipment page wrote.
    const auto page = [&] {
        const ac::MenuPage back = view.returnPage;
        const bool known = view.returnPageKnown;
        view.currentPage = kShop;
        Shop();
        view = service.Refresh(1280, 720);
        view.returnPage = back;
        view.returnPageKnown = known;
    };
    view.currentPage = kShop;
    Shop();
    Interaction& in = ShopInteraction();
    EXPECT_FALSE(in.detail_open);
    EXPECT_EQ(in.pending_offer_id, "forge");
    ASSERT_TRUE(zm_account_test::Eventually([&] {
        page();
        return in.detail_open;
    })) << view.shop.message;
    EXPECT_TRUE(view.shop.loaded);
    EXPECT_EQ(in.category, 1);
    EXPECT_EQ(in.selected_offer_ids[1], "forge");
    EXPECT_TRUE(in.pending_offer_id.empty());
    Shop();
    EXPECT_NE(recorder.FindText("Acheter"), nullptr);
    // The price comes from the service's document, which shows that the detail draws the offer
    // that was read and not the bare one passed with the request.
    EXPECT_NE(recorder.FindText("450 Éclats"), nullptr);
    Back();
    EXPECT_EQ(actions.requestedPage, 8);
    EXPECT_TRUE(actions.backNavigation);
}

}  // namespace zm_shop_screen_window_test
