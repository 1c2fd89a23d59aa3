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

#include "infra/draw/ui_text.h"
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

// The hero and featured cards at both screen widths: the kind label after its
// slashes, the title, the hero's two description lines, the price row's
// credit mark and price, and the hero's "Découvrir" button, each where the
// card's layout puts it for that width, in its size and colour.
TEST_F(ShopPagesWindow, HeroAndFeaturedCardsSetTheirTextsAndPriceRowByTheScreenWidth) {
    struct Case {
        const char* what;
        Card style;
        float screen;
        Rectangle card;
        // Layout: left margin, text width share, title size, description size (0 none),
        // block height beyond the title line, anchor share, top share of the block,
        // kind label height, gap to the title, slashes.
        float margin, textShare, title, description, blockExtra, anchor, topShare, kindHeight, gap;
        bool slashes;
        // Price row: bottom margin, height, badge base, badge text size.
        float bottom, rowHeight, base, badgeSize;
        // The button's padding and label size; 0 for no button.
        float buttonPad, buttonGap, buttonLabel;
    };
    const float d12 = 2 * 1.45f * 12.8f, d11 = 2 * 1.45f * 11.0f;
    const Case cases[] = {
        {"hero, wide", Card::Hero, 1280, {40, 40, 760, 360}, 32, 0.43f, 84.48f, 12.8f, 33 + d12, 0.5f, 0.56f, 15, 9, true,
         21.76f, 34, 18, 20, 41, 12, 16},
        {"hero, narrow", Card::Hero, 600, {40, 40, 560, 300}, 15, 0.43f, 59, 11, 33 + d11, 0.43f, 0.56f, 15, 9, true, 14,
         27, 18, 20, 30, 8, 13},
        {"featured, wide", Card::Featured, 1280, {40, 40, 520, 240}, 21.76f, 0.49f, 38.4f, 0, 23, 0.5f, 0.63f, 15, 4, true,
         12, 22, 18, 20, 0, 0, 0},
        {"featured, narrow", Card::Featured, 600, {40, 40, 400, 200}, 10, 0.49f, 26, 0, 19, 0.33f, 0.5f, 11, 4, false, 7,
         22, 14.4f, 16, 0, 0, 0},
    };
    const std::string description =
        "Une nacre sous-marine aux reflets changeants, polie par les courants, qui garde dans ses plaques la lueur "
        "des grands fonds et le silence des abysses.";
    ac::ShopOfferView offer = Offer("nacre", "robot_skin", 1750);
    offer.name = "Nacre";
    offer.description = description;
    constexpr Color kAccent{198, 238, 226, 255};
    constexpr Color kDescription{238, 228, 230, 255};
    Open(kWidth, kHeight, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.screenWidth = static_cast<int>(c.screen);
        Interaction interaction;
        recorder.draws.clear();
        UnloadImage(Frame(view, [&] { DrawCard(view, offer, c.card, c.style, 0.0f, "", interaction, false); }));
        const Rectangle r = c.card;
        const float left = r.x + c.margin, tw = c.textShare * r.width;
        const float line = c.style == Card::Featured && c.screen <= 600 ? 25.22f : 0.97f * c.title;
        const float block = line + c.blockExtra;
        const float top = r.y + c.anchor * r.height - c.topShare * block;
        // A line is drawn at its size unless the rectangle is narrower, and sits centred in the rectangle's height.
        const auto expectLine = [](const infra::ui::UiDrawRecord* text, Rectangle at, float size, Color colour) {
            ASSERT_NE(text, nullptr);
            EXPECT_NEAR(text->rect.x, at.x, 0.01f);
            EXPECT_NEAR(text->rect.y + 0.5f * text->rect.height, at.y + 0.5f * at.height, 0.01f);
            EXPECT_LE(text->rect.width, at.width + 0.01f);
            if (text->rect.width < at.width - 0.5f) {
                EXPECT_NEAR(text->rect.height, size, 0.01f);
            }
            EXPECT_TRUE(zm_test::ColorNear(text->color, colour, 0));
        };
        const float shift = c.slashes ? 21.0f : 0.0f;
        expectLine(recorder.FindText(CardLabel(offer)), Rectangle{left + shift, top, tw - shift, c.kindHeight},
                   0.8f * c.kindHeight * 1.172f, kAccent);
        expectLine(recorder.FindText("Nacre"), Rectangle{left, top + c.kindHeight + c.gap, tw, line}, 1.276f * c.title,
                   Ivory);

        // The description: two greedy lines of whole words, the rest left out.
        std::vector<infra::ui::UiDrawRecord> lines;
        for (const infra::ui::UiDrawRecord& draw : recorder.OfKind(infra::ui::UiDrawKind::Text)) {
            if (zm_test::ColorNear(draw.color, kDescription, 0)) lines.push_back(draw);
        }
        if (c.description == 0) {
            EXPECT_TRUE(lines.empty()) << "a featured card shows no description";
        } else {
            ASSERT_EQ(lines.size(), 2u);
            const float descLine = 1.45f * c.description;
            const float maxWidth = std::min(16.2f * c.description, tw);
            const std::string shown = lines[0].text + " " + lines[1].text;
            EXPECT_EQ(description.rfind(shown, 0), 0u) << shown;
            EXPECT_LT(shown.size(), description.size()) << "words beyond two lines are not shown";
            for (size_t i = 0; i < 2; ++i) {
                const float y = top + c.kindHeight + 18 + line + static_cast<float>(i) * descLine;
                expectLine(&lines[i], Rectangle{left, y, maxWidth, descLine}, 1.172f * c.description, kDescription);
                // Greedy: the line with its next word would not fit.
                const size_t start = i == 0 ? 0 : lines[0].text.size() + 1;
                const size_t next = description.find(' ', start + lines[i].text.size() + 1);
                const std::string withNext =
                    description.substr(start, (next == std::string::npos ? description.size() : next) - start);
                EXPECT_GT(infra::ui::MeasureMenuText(withNext.c_str(), 1.172f * c.description, false, 0.0f).x, maxWidth);
            }
        }

        // The price row: the credit mark, then the price in digit groups.
        const infra::ui::UiDrawRecord* price = recorder.FindText("1 750");
        ASSERT_NE(price, nullptr);
        const float ry = r.y + r.height - c.bottom - c.rowHeight;
        const float e = 0.9f * c.badgeSize;
        const float badge = std::min(0.46f * r.width, c.base + price->rect.width + 6);
        const auto marks = recorder.OfKind(infra::ui::UiDrawKind::Mark);
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].id, 6);
        EXPECT_NEAR(marks[0].rect.x, left, 0.01f);
        EXPECT_NEAR(marks[0].rect.y, ry + 0.5f * (c.rowHeight - e), 0.01f);
        EXPECT_NEAR(marks[0].rect.width, e, 0.01f);
        expectLine(price, Rectangle{left + e + 6, ry, badge - e - 6, c.rowHeight}, 1.276f * c.badgeSize, PriceInk);

        const infra::ui::UiDrawRecord* discover = recorder.FindText("Découvrir");
        if (c.buttonPad == 0) {
            EXPECT_EQ(discover, nullptr) << "a featured card has its chevron, not the button";
            continue;
        }
        ASSERT_NE(discover, nullptr);
        const float bx = left + badge + c.buttonGap;
        const float width = std::min(c.buttonPad + discover->rect.width, r.x + r.width - bx - 6);
        const auto boxes = recorder.OfKind(infra::ui::UiDrawKind::Box);
        EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](const infra::ui::UiDrawRecord& b) {
            return std::fabs(b.rect.x - bx) < 0.01f && std::fabs(b.rect.y - ry) < 0.01f &&
                   std::fabs(b.rect.width - width) < 0.01f && std::fabs(b.rect.height - c.rowHeight) < 0.01f &&
                   zm_test::ColorNear(b.color, Color{38, 33, 44, 128}, 0);
        })) << "the button's box";
        expectLine(discover, Rectangle{bx + 9, ry, std::max(width - 29, 1.0f), c.rowHeight}, 1.276f * c.buttonLabel,
                   Color{255, 240, 212, 255});
    }
}

}  // namespace zm_shop_pages_window_test
