// The shop's catalogue, offer detail and checkout in a window under scripted
// pointer and keys, drawn the way the shop page draws them: the catalogue
// over the whole page, and while an offer is open the catalogue as a passive
// backdrop with the detail in a panel. Parts are found at the pixels their
// layout gives; the last test buys through the client's shop flow from the
// account service's stand-in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "infra/render/assets/hub_collection.h"
#include "infra/ui/pages/shop_card.h"
#include "infra/ui/pages/shop_catalog.h"
#include "infra/ui/pages/shop_catalog_page.h"
#include "infra/ui/pages/shop_offer.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"
#include "tests/build_paths.h"
#include "tests/menu_header/menu_window.h"
#include "tests/server/temp_dir.h"
#include "tests/shop_screens/stand_in_shop.h"

namespace zm_shop_pages_window_test {

namespace ac = application::client;
namespace fs = std::filesystem;
using namespace infra::ui::shop;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr Rectangle kArea{20, 20, 1240, 680};
constexpr Rectangle kPanel{240, 60, 800, 600};
constexpr Color kPrimary{243, 196, 119, 255};
constexpr Color kPrimaryDisabled{117, 111, 96, 255};
constexpr Color kUnderline{233, 184, 106, 255};

// Where the detail in kPanel puts its parts at scale 1 (the panel is tall
// enough to keep the price row below the scrolled text).
struct DetailLayout {
    Rectangle primary{};
    Rectangle back{};
    Rectangle confirm{};
    Rectangle total{};
};
DetailLayout PanelLayout() {
    const float x = kPanel.x + 8, w = kPanel.width - 14 - 16;
    const float price = kPanel.y + (kPanel.height - 110) + 4;
    const float checkout = kPanel.y + (kPanel.height - 146) + 4;
    const float column = (w - 10) / 2;
    DetailLayout l;
    l.primary = {x, price + 34, w, 46};
    l.back = {x, checkout + 89, column, 46};
    l.confirm = {x + column + 10, checkout + 89, column, 46};
    l.total = {x, checkout + 50, column, 29};
    return l;
}

ac::ShopOfferView Offer(const std::string& id, const std::string& kind, int price) {
    ac::ShopOfferView offer;
    offer.id = id;
    offer.name = "Offre " + id;
    offer.description = "Une pièce.";
    offer.price = price;
    offer.items = {ac::ShopItemView{id, kind, id, ""}};
    return offer;
}

// Pixels of the rectangle within tolerance of the colour.
int PixelsWithin(const Image& image, Rectangle r, Color colour, int tolerance) {
    int count = 0;
    for (int y = (int)r.y; y < (int)(r.y + r.height); ++y) {
        for (int x = (int)r.x; x < (int)(r.x + r.width); ++x) {
            if (zm_test::ColorNear(GetImageColor(image, x, y), colour, tolerance)) ++count;
        }
    }
    return count;
}

// Pixels of the rectangle within 6 of the colour.
int PixelsNear(const Image& image, Rectangle r, Color colour) { return PixelsWithin(image, r, colour, 6); }

class ShopPagesWindow : public zm_menu_test::MenuWindow {
protected:
    void SetUp() override {
        MenuWindow::SetUp();
        // The shop's sheets load from the working folder, as in the client.
        previous_ = fs::current_path();
        fs::current_path(ZM_SOURCE_DIR);
        ShopInteraction() = Interaction{};
        // Another window's atlas went with its context: load it again here.
        infra::ui::hubCollectionSheet = Texture2D{};
        infra::ui::attemptedHubCollectionSheet = false;
        infra::ui::SetUiDrawRecorder(&recorder);
        view.currentPage = 15;
        view.screenWidth = kWidth;
        view.screenHeight = kHeight;
        view.account.accountState = 3;
        view.account.playerId = "p1";
        view.shop.enabled = true;
        view.shop.loaded = true;
        view.shop.currency = "Éclats";
        view.shop.balance = 1000;
        view.shop.offers = {Offer("calame", "robot_skin", 300), Offer("mire", "robot_skin", 1400)};
    }
    void TearDown() override {
        if (posters::sheet.id != 0) UnloadTexture(posters::sheet);
        posters::sheet = Texture2D{};
        posters::attempted = false;
        if (infra::ui::hubCollectionSheet.id != 0) UnloadTexture(infra::ui::hubCollectionSheet);
        infra::ui::hubCollectionSheet = Texture2D{};
        infra::ui::attemptedHubCollectionSheet = false;
        ShopInteraction() = Interaction{};
        std::error_code ec;
        fs::current_path(previous_, ec);
        MenuWindow::TearDown();
    }

    // The shop page's frame: the catalogue, or the passive catalogue under the
    // open offer's detail; the page's UI scale is 1.
    void Page(ac::MenuActions& actions) {
        Interaction& in = ShopInteraction();
        const std::vector<const ac::ShopOfferView*> catalogue = Catalog(view.shop);
        const bool detail = in.detail_open;
        DrawCatalog(view, catalogue, kArea, 1.0f, in, actions, !detail);
        if (!detail) return;
        const std::string& id = in.selected_offer_ids[static_cast<size_t>(in.category)];
        for (const ac::ShopOfferView* offer : catalogue) {
            if (offer->id == id) DrawDetail(view, *offer, kPanel, 1.0f, false, actions, in, Rectangle{});
        }
    }
    // One frame; the intents it wrote.
    ac::MenuActions Step(const Input& in, Image* keep = nullptr) {
        ac::MenuActions actions;
        Image image = Frame(view, in, [&] { Page(actions); });
        if (keep != nullptr) {
            *keep = image;
        } else {
            UnloadImage(image);
        }
        return actions;
    }
    ac::MenuActions Idle(Image* keep = nullptr) { return Step(Input{5, 5}, keep); }
    // A press then a release on the rectangle's centre; the release frame's intents.
    ac::MenuActions ClickOn(Rectangle r) {
        const float x = r.x + 0.5f * r.width, y = r.y + 0.5f * r.height;
        Step(Input{x, y, true, true, false, false});
        return Step(Input{x, y, false, false, true, false});
    }
    // The first grid card of the current tab and its offer.
    std::pair<Rectangle, const ac::ShopOfferView*> FirstGridCard() {
        const Interaction& in = ShopInteraction();
        const detail::GridMetrics g = detail::ResolveGridMetrics(kWidth);
        const Rectangle tab = in.tab_rects[0];
        const float gt = tab.y + tab.height + 1 + 16;
        const float width = (kArea.width - (float)(g.columns - 1) * g.gap) / (float)g.columns;
        const auto tiles = detail::GridTiles(Catalog(view.shop), in.category);
        return {Rectangle{kArea.x, gt, width, g.cardHeight}, tiles.empty() ? nullptr : tiles.front()};
    }

    ac::MenuViewState view;
    infra::ui::UiDrawRecorder recorder;
    fs::path previous_;
};

TEST_F(ShopPagesWindow, AGridCardOpensTheDetailWhoseCheckoutBuysOnce) {
    Open(kWidth, kHeight, false);
    Idle();
    const auto [card, offer] = FirstGridCard();
    ASSERT_NE(offer, nullptr);
    ClickOn(card);
    Interaction& in = ShopInteraction();
    ASSERT_TRUE(in.detail_open);
    EXPECT_EQ(in.selected_offer_ids[0], offer->id);
    EXPECT_FALSE(in.opened_from_featured);

    const DetailLayout l = PanelLayout();
    Image detail{};
    Idle(&detail);
    const bool affordable = offer->price <= view.shop.balance;
    ASSERT_TRUE(affordable) << offer->id;
    EXPECT_GT(PixelsNear(detail, Rectangle{l.primary.x + 3, l.primary.y + 3, 20, 40}, kPrimary), 600);
    UnloadImage(detail);

    ClickOn(l.primary);
    EXPECT_EQ(in.checkout_offer_id, offer->id);
    EXPECT_EQ(in.checkout_price, offer->price);
    Image checkout{};
    Idle(&checkout);
    EXPECT_NE(recorder.FindText("SOLDE APRÈS ACHAT"), nullptr);
    EXPECT_GT(PixelsNear(checkout, l.total, infra::ui::menu_style::Accent), 20);
    EXPECT_EQ(PixelsNear(checkout, l.total, Alert), 0);
    UnloadImage(checkout);

    const ac::MenuActions bought = ClickOn(l.confirm);
    EXPECT_EQ(bought.shopOfferId, offer->id);
    EXPECT_EQ(bought.shopAmount, offer->price);
    EXPECT_TRUE(in.checkout_offer_id.empty());
    const ac::MenuActions after = Idle();
    EXPECT_TRUE(after.shopOfferId.empty());
    EXPECT_EQ(after.shopAmount, -1);
}

TEST_F(ShopPagesWindow, TheBackLinkReturnsToThePrimaryButtonAndShowsWhatChanged) {
    Open(kWidth, kHeight, false);
    Idle();
    ClickOn(FirstGridCard().first);
    Idle();
    const DetailLayout l = PanelLayout();
    ClickOn(l.primary);
    // The balance drops while the checkout is open: the total turns red.
    view.shop.balance = 100;
    Image short_{};
    Idle(&short_);
    EXPECT_NE(recorder.FindText("CRÉDITS MANQUANTS"), nullptr);
    EXPECT_NE(recorder.FindText("Revoir l’offre"), nullptr);
    EXPECT_GT(PixelsNear(short_, l.total, Alert), 20);
    UnloadImage(short_);
    EXPECT_TRUE(ClickOn(l.confirm).shopOfferId.empty());  // disabled

    view.shop.balance = 1000;
    ClickOn(l.back);
    Interaction& in = ShopInteraction();
    EXPECT_TRUE(in.checkout_offer_id.empty());
    EXPECT_TRUE(in.detail_focus_request);
    Idle();
    EXPECT_FALSE(in.detail_focus_request);
    const Rectangle focused = infra::ui::MenuInteractionState().focusRect;
    EXPECT_FLOAT_EQ(focused.y, l.primary.y);
    EXPECT_FLOAT_EQ(focused.width, l.primary.width);
    // The accept key on the focus opens the checkout again.
    Step(Input{5, 5, false, false, false, true});
    EXPECT_FALSE(in.checkout_offer_id.empty());
}

TEST_F(ShopPagesWindow, TheBackdropUnderTheDetailIgnoresClicks) {
    Open(kWidth, kHeight, false);
    Image plain{};
    Idle(&plain);
    Interaction& in = ShopInteraction();
    const Rectangle current = in.tab_rects[0];
    EXPECT_TRUE(zm_test::ColorNear(
        GetImageColor(plain, (int)(current.x + current.width / 2), (int)(current.y + current.height - 1)), kUnderline));
    UnloadImage(plain);

    // An offer the balance does not reach shows a disabled button.
    view.shop.balance = 10;
    ClickOn(FirstGridCard().first);
    ASSERT_TRUE(in.detail_open);
    Image detail{};
    Idle(&detail);
    const DetailLayout l = PanelLayout();
    EXPECT_GT(PixelsNear(detail, Rectangle{l.primary.x + 3, l.primary.y + 3, 20, 40}, kPrimaryDisabled), 600);
    UnloadImage(detail);

    const std::string selected = in.selected_offer_ids[0];
    const Rectangle armes = in.tab_rects[1];
    ClickOn(armes);
    EXPECT_EQ(in.category, 0);
    const Rectangle hero{kArea.x + 4, kArea.y + 4, 40, 40};  // outside the panel
    ClickOn(hero);
    EXPECT_EQ(in.selected_offer_ids[0], selected);
    EXPECT_FALSE(in.opened_from_featured);
    EXPECT_EQ(recorder.clicks, 1);  // only the card that opened the detail
}

TEST_F(ShopPagesWindow, AnotherTabDropsTheOpenedOfferButTheCurrentTabDoesNothing) {
    Open(kWidth, kHeight, false);
    Interaction& in = ShopInteraction();
    Idle();
    in.detail_scroll.offset = 30;
    in.opened_from_outside = true;
    ClickOn(in.tab_rects[0]);  // the current tab
    EXPECT_EQ(recorder.clicks, 0);
    EXPECT_FLOAT_EQ(in.detail_scroll.offset, 30);
    ClickOn(in.tab_rects[1]);
    EXPECT_EQ(in.category, 1);
    EXPECT_EQ(recorder.clicks, 1);
    EXPECT_FLOAT_EQ(in.detail_scroll.offset, 0);
    EXPECT_FALSE(in.opened_from_outside);
    Image armes{};
    Idle(&armes);
    const Rectangle tab = in.tab_rects[1];
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(armes, (int)(tab.x + tab.width / 2), (int)(tab.y + tab.height - 1)),
                                   kUnderline));
    UnloadImage(armes);
}

// The client's shop flow against the account service's stand-in: the shop
// read by the real adapter fills the view, the checkout's confirmation goes
// through the shop actions, and the offer ends owned with the balance lowered.
TEST_F(ShopPagesWindow, ConfirmingAPurchaseEndsWithTheOfferOwned) {
    zm_shop_stand_in::StandInShop shop(
        1000, nlohmann::json::array({zm_shop_stand_in::OfferDocument("calame", "Calame", "robot_skin", 300)}));
    const auto refresh = [&] { view = shop.Refresh(kWidth, kHeight); };
    ASSERT_TRUE(zm_account_test::Eventually([&] {
        refresh();
        return view.shop.loaded;
    })) << view.shop.message;
    ASSERT_EQ(view.shop.balance, 1000);

    Open(kWidth, kHeight, false);
    Idle();
    const auto [card, offer] = FirstGridCard();
    ASSERT_NE(offer, nullptr);
    ASSERT_EQ(offer->id, "calame");
    ClickOn(card);
    Idle();
    const DetailLayout l = PanelLayout();
    ClickOn(l.primary);
    Idle();
    const ac::MenuActions bought = ClickOn(l.confirm);
    ASSERT_EQ(bought.shopOfferId, "calame");
    shop.Act(bought);
    ASSERT_TRUE(zm_account_test::Eventually([&] {
        refresh();
        return !view.shop.busy && !view.shop.offers.empty() && view.shop.offers[0].owned;
    }));
    EXPECT_EQ(view.shop.balance, 700);
    EXPECT_EQ(shop.service.shopBalance(), 700);
    // The service now lists the offer at 0: the card and the detail say it is
    // owned, and neither shows a price of 0 beside the credit mark.
    ASSERT_EQ(view.shop.offers[0].price, 0);
    Idle();
    recorder.draws.clear();
    Image image{};
    Idle(&image);
    EXPECT_NE(recorder.FindText("Dans ta collection"), nullptr);
    EXPECT_EQ(recorder.FindText("0"), nullptr);
    EXPECT_EQ(recorder.FindText("0 Éclats"), nullptr);
    // The texts drawn inside a rectangle.
    const auto textsIn = [&](const std::string& text, Rectangle r) {
        std::vector<Rectangle> found;
        for (const infra::ui::UiDrawRecord& d : recorder.OfKind(infra::ui::UiDrawKind::Text)) {
            if (d.text == text && CheckCollisionRecs(d.rect, r)) found.push_back(d.rect);
        }
        return found;
    };
    const std::vector<Rectangle> state = textsIn("Possédé", card);
    EXPECT_EQ(state.size(), 1u);
    EXPECT_EQ(textsIn("Déjà dans ta collection", kPanel).size(), 1u);
    for (const infra::ui::UiDrawRecord& mark : recorder.OfKind(infra::ui::UiDrawKind::Mark)) {
        if (mark.id != infra::ui::kCreditMark) continue;
        EXPECT_FALSE(CheckCollisionRecs(mark.rect, card)) << "a credit mark on the owned card";
        EXPECT_FALSE(CheckCollisionRecs(mark.rect, kPanel)) << "a credit mark in the owned offer's detail";
    }
    // The badge's check mark and state text in the owned ink.
    if (!state.empty()) {
        const Rectangle badge{card.x + 1, state[0].y, card.width - 2, state[0].height};
        EXPECT_GT(PixelsWithin(image, badge, OwnedInk, 24), 20);
    }
    UnloadImage(image);
}


// Each grid card shows its piece where the layout puts the art: a skin's
// portrait carries that skin's visor and launcher accent where the robot
// stands and none of the other skin's; the default robot, which has no
// portrait, comes from the collection atlas in its classic cyan; a piece
// that neither sheet holds shows the lock.
TEST_F(ShopPagesWindow, GridCardsShowEachPieceAsTheGameDrawsIt) {
    constexpr Color kCalameRed{240, 64, 72, 255};
    constexpr Color kMireYellow{246, 236, 84, 255};
    constexpr Color kClassicCyan{47, 233, 243, 255};
    view.shop.offers = {Offer("calame", "robot_skin", 300), Offer("mire", "robot_skin", 1400),
                        Offer("cardinal", "robot_skin", 100), Offer("inconnu", "robot_skin", 100)};
    Open(kWidth, kHeight, false);
    Idle();
    Image image{};
    recorder.draws.clear();
    Idle(&image);
    const auto [first, offer] = FirstGridCard();
    ASSERT_NE(offer, nullptr);
    const detail::GridMetrics g = detail::ResolveGridMetrics(kWidth);
    const auto tiles = detail::GridTiles(Catalog(view.shop), ShopInteraction().category);
    ASSERT_EQ(tiles.size(), 4u);
    struct Row {
        const char* id;
        Color present;
        Color absent;
    };
    const Row rows[] = {
        {"calame", kCalameRed, kMireYellow},
        {"mire", kMireYellow, kCalameRed},
        {"cardinal", kClassicCyan, kCalameRed},
    };
    for (size_t i = 0; i < tiles.size(); ++i) {
        const Rectangle card{first.x + (float)i * (first.width + g.gap), first.y, first.width, first.height};
        // The art box of a grid card and, inside it, the middle where the figure stands.
        const float bw = (card.width - 2) - 14, bh = g.posterHeight - 9;
        const Rectangle box{card.x + 1 + 0.5f * ((card.width - 2) - bw), card.y + 1 + 4.5f, bw, bh};
        const Rectangle middle{box.x + 0.2f * bw, box.y + 0.1f * bh, 0.6f * bw, 0.8f * bh};
        const std::string& id = tiles[i]->id;
        if (id == "inconnu") {
            const Rectangle lock{box.x + 0.5f * bw - 11, box.y + 0.5f * bh - 11, 22, 22};
            const auto icons = recorder.OfKind(infra::ui::UiDrawKind::Icon);
            EXPECT_TRUE(std::any_of(icons.begin(), icons.end(), [&](const infra::ui::UiDrawRecord& r) {
                return r.id == 16 && std::fabs(r.rect.x - lock.x) < 0.5f && std::fabs(r.rect.y - lock.y) < 0.5f &&
                       r.rect.width == 22 && zm_test::ColorNear(r.color, Quiet, 0);
            }));
            for (const Color c : {kCalameRed, kMireYellow, kClassicCyan}) EXPECT_EQ(PixelsWithin(image, middle, c, 40), 0);
            continue;
        }
        bool found = false;
        for (const Row& row : rows) {
            if (id != row.id) continue;
            found = true;
            EXPECT_GT(PixelsWithin(image, middle, row.present, 40), 25) << id;
            EXPECT_EQ(PixelsWithin(image, middle, row.absent, 40), 0) << id;
        }
        EXPECT_TRUE(found) << id;
    }
    UnloadImage(image);
}

}  // namespace zm_shop_pages_window_test
