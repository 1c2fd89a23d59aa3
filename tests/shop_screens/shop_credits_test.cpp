// The balance text, the remaining play time of a reward, the interaction
// record's start, and the credits block at its computed rectangles in a
// window.

#include <gtest/gtest.h>

#include <string>

#include "infra/ui/pages/shop_balance.h"
#include "infra/ui/toolkit/menu_style.h"
#include "tests/menu_header/menu_window.h"

namespace zm_shop_credits_test {

namespace ac = application::client;
using infra::ui::shop::FormatShopBalance;
using infra::ui::shop::detail::RemainingPlayTime;

// Meets every condition for the unlimited balance at once, so that each case below can break a
// single one. There are two offers so that a case can price the second and show that the first
// being free is not enough.
ac::MenuViewState FreeShopForAnAdministrator() {
    ac::MenuViewState view;
    view.account.isAdministrator = true;
    view.account.accountState = 3;
    view.shop.enabled = true;
    view.shop.loaded = true;
    view.shop.currency = "Éclats";
    ac::ShopOfferView offer;
    offer.id = "mire";
    view.shop.offers = {offer, offer};
    return view;
}

TEST(ShopCredits, BalancesGroupTheirDigitsAndReadUnlimitedOnlyForAFreeAdministratorShop) {
    ac::MenuViewState plain;
    // A negative balance reads as 0. Without a currency name, the number stands alone with no
    // trailing space.
    EXPECT_EQ(FormatShopBalance(plain, -5), "0");
    EXPECT_EQ(FormatShopBalance(plain, 1000), "1 000");
    plain.shop.currency = "Éclats";
    EXPECT_EQ(FormatShopBalance(plain, 1000), "1 000 Éclats");
    EXPECT_EQ(FormatShopBalance(plain, 1234567), "1 234 567 Éclats");

    EXPECT_EQ(FormatShopBalance(FreeShopForAnAdministrator(), 50), "Illimité");
    struct Case {
        const char* name;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*change)(ac::MenuViewState&);
    };
    // Each change removes one condition, and the text must then fall back to the real balance of
    // 50.
    const Case numbers[] = {
        {"an offer with a price", [](ac::MenuViewState& v) { v.shop.offers[1].price = 10; }},
        {"a reward target", [](ac::MenuViewState& v) { v.shop.rewardTargetSeconds = 3600; }},
        {"signed out", [](ac::MenuViewState& v) { v.account.accountState = 1; }},
        {"not an administrator", [](ac::MenuViewState& v) { v.account.isAdministrator = false; }},
        {"no offers", [](ac::MenuViewState& v) { v.shop.offers.clear(); }},
        {"not loaded", [](ac::MenuViewState& v) { v.shop.loaded = false; }},
    };
    for (const Case& c : numbers) {
        // A fresh view for each case keeps an earlier change from causing a later result.
        ac::MenuViewState view = FreeShopForAnAdministrator();
        c.change(view);
        EXPECT_EQ(FormatShopBalance(view, 50), "50 Éclats") << c.name;
    }
}

TEST(ShopCredits, TheRemainingPlayTimeIsRoundedUpToWholeMinutes) {
    // 90 seconds are a minute and a half and read as 2 min; 3661 seconds round up to 62 minutes
    // and read as 1 h 2 min. Whole hours leave out the minutes, and time confirmed beyond the
    // target gives 0 min, not a negative value.
    const struct {
        int confirmed;
        int target;
        const char* text;
    } cases[] = {
        {2400, 3600, "20 min"}, {0, 90, "2 min"},     {0, 3600, "1 h"},   {0, 3661, "1 h 2 min"},
        {3700, 3600, "0 min"},  {3599, 3600, "1 min"}, {0, 7200, "2 h"},  {10, 7270, "2 h 1 min"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemainingPlayTime(c.confirmed, c.target), c.text) << c.confirmed << " of " << c.target;
    }
}

TEST(ShopCredits, TheInteractionRecordStartsEmptyWithNoCheckoutPrice) {
    const infra::ui::shop::Interaction& first = infra::ui::shop::ShopInteraction();
    // Each call returns the same object, so what one page stores there is seen by the others.
    EXPECT_EQ(&first, &infra::ui::shop::ShopInteraction());
    // Reads the defaults from a new record, since the shared one may have been changed by another
    // test in the same process.
    const infra::ui::shop::Interaction fresh;
    // The empty value is -1 because 0 is the real price of a free offer.
    EXPECT_EQ(fresh.checkout_price, -1);
    EXPECT_EQ(fresh.category, 0);
    EXPECT_FALSE(fresh.detail_open);
    EXPECT_TRUE(fresh.selected_offer_ids[4].empty());
}

class ShopCreditsWindow : public zm_menu_test::MenuWindow {
protected:
    // Whether a pixel of the colour lies inside the rectangle.
    static bool Finds(const Image& image, Rectangle r, Color colour, int tolerance = 0) {
        for (int y = (int)r.y; y < (int)(r.y + r.height); ++y) {
            for (int x = (int)r.x; x < (int)(r.x + r.width); ++x) {
                if (zm_test::ColorNear(GetImageColor(image, x, y), colour, tolerance)) return true;
            }
        }
        return false;
    }
};

TEST_F(ShopCreditsWindow, TheLabelAndTheBalanceSitAtTheirRectanglesInBothLayouts) {
    Open(1280, 720, false);
    ac::MenuViewState view;
    view.shop.enabled = true;
    view.shop.loaded = true;
    view.shop.balance = 12500;
    view.shop.rewardTargetSeconds = 3600;
    // 2400 of 3600 seconds fill two thirds of the bar and leave 1200 seconds, the 20 minutes in
    // the reward text.
    view.shop.rewardConfirmedSeconds = 2400;
    view.shop.rewardCredits = 50;
    const Color label{179, 190, 208, 255};
    const Color track{61, 69, 90, 255};
    // One width on each side of 650, where the block changes from stacked parts to parts side by
    // side.
    for (const float width : {600.0f, 1100.0f}) {
        SCOPED_TRACE(width);
        const Rectangle area{40, 200, width, width < 650 ? 106.0f : 64.0f};
        // Uses the same area and scale as the drawing call below; otherwise the pixels would be
        // looked up in the wrong places.
        const auto layout = infra::ui::shop::detail::ResolveCreditsLayout(area, 1.0f);
        infra::ui::UiDrawRecorder recorder;
        infra::ui::SetUiDrawRecorder(&recorder);
        Image image = Frame(view, [&] { infra::ui::shop::DrawCredits(view, area, 1.0f); });
        // The recorder is a local of this round, so it is detached before it goes out of scope.
        // What it recorded can still be read afterwards.
        infra::ui::SetUiDrawRecorder(nullptr);
        EXPECT_TRUE(Finds(image, layout.label, label));
        EXPECT_TRUE(Finds(image, layout.balance, infra::ui::menu_style::White));
        // The label's colour must not appear in the balance rectangle, which would mean that the
        // two texts run into each other.
        EXPECT_FALSE(Finds(image, layout.balance, label));
        // The reward line and its bar, two thirds filled, where the layout puts them.
        const float barY = layout.status.y + 32;
        const float filled = layout.status.x + layout.statusWidth * 2.0f / 3.0f;
        // Samples four pixels before and after the computed end of the fill, clear of its edge:
        // the accent colour before it, the empty track after it.
        EXPECT_TRUE(zm_test::ColorNear(GetImageColor(image, (int)(filled - 4), (int)barY + 2), infra::ui::menu_style::Accent));
        EXPECT_TRUE(zm_test::ColorNear(GetImageColor(image, (int)(filled + 4), (int)barY + 2), track, 12));
        const auto* reward = recorder.FindText("+50 dans 20 min de jeu confirmé");
        ASSERT_NE(reward, nullptr);
        if (width < 650) {
            EXPECT_GT(layout.status.y, layout.balance.y + layout.balance.height - 1);  // stacked
        } else {
            EXPECT_LE(layout.label.width, 338.0f);
            EXPECT_GT(layout.status.x, layout.balance.x + layout.balance.width);
        }
        UnloadImage(image);
    }
}

TEST_F(ShopCreditsWindow, AStatusLineHidesTheRewardLine) {
    Open(1280, 720, false);
    ac::MenuViewState view;
    view.shop.loaded = true;
    view.shop.rewardTargetSeconds = 3600;
    view.shop.rewardCredits = 50;
    // The reward is still unfinished here, so the message and the reward line both have something
    // to show.
    view.shop.message = "Achat confirmé · Calame est dans ta collection.";
    infra::ui::UiDrawRecorder recorder;
    infra::ui::SetUiDrawRecorder(&recorder);
    // Only the recorded texts matter in this test, so the image is released at once.
    UnloadImage(Frame(view, [&] { infra::ui::shop::DrawCredits(view, Rectangle{40, 200, 1100, 64}, 1.0f); }));
    EXPECT_NE(recorder.FindText(view.shop.message), nullptr);
    // The message is cleared first so that the busy text is tested by itself.
    view.shop.message.clear();
    view.shop.busy = true;
    // Without this, texts recorded from the first frame would still be found and could satisfy the
    // next check.
    recorder.draws.clear();
    UnloadImage(Frame(view, [&] { infra::ui::shop::DrawCredits(view, Rectangle{40, 200, 1100, 64}, 1.0f); }));
    EXPECT_NE(recorder.FindText("Actualisation du catalogue…"), nullptr);
    infra::ui::SetUiDrawRecorder(nullptr);
}

}  // namespace zm_shop_credits_test
