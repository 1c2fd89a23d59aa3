// The global header in a real window: scripted clicks and accepts on every
// destination, the blocked "Jouer", translated labels, and the header's parts
// found at the pixels its geometry gives.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "infra/ui/menus/global_header.h"
#include "infra/ui/toolkit/menu_chrome.h"
#include "infra/ui/toolkit/page_shell.h"
#include "tests/menu_header/menu_window.h"

namespace {

namespace ac = application::client;
using infra::ui::detail::GlobalHeaderGeometry;

class GlobalHeaderWindow : public zm_menu_test::MenuWindow {
protected:
    void SetUp() override {
        MenuWindow::SetUp();
        infra::ui::SetUiDrawRecorder(&recorder);
    }
    GlobalHeaderGeometry Geometry() const {
        return infra::ui::detail::ResolveGlobalHeaderGeometry((float)GetScreenWidth(), (float)GetScreenHeight(),
                                                              infra::ui::detail::WideAccountBox(view));
    }
    std::array<Rectangle, 6> Items() const { return infra::ui::detail::HeaderItemsFor(view, Geometry()); }
    // The requested page after clicking the rectangle on the view's page.
    int ClickRequest(Rectangle r, bool requestCurrent = false) {
        actions = ac::MenuActions{};
        Click(view, r, [&] { infra::ui::DrawGlobalMenuHeader(view, actions, requestCurrent); });
        return actions.requestedPage;
    }
    int AcceptRequest(int index) {
        actions = ac::MenuActions{};
        Accept(view, index, [&] { infra::ui::DrawGlobalMenuHeader(view, actions); });
        return actions.requestedPage;
    }

    ac::MenuViewState view;
    ac::MenuActions actions;
    infra::ui::UiDrawRecorder recorder;
};

TEST_F(GlobalHeaderWindow, EveryDestinationRequestsItsPage) {
    Open(1280, 720);
    view.currentPage = 3;
    const auto items = Items();
    const int pages[6] = {7, 8, 15, 10, -1, 5};  // 3 is the current page: a click only
    for (int i = 0; i < 6; ++i) {
        const int before = recorder.clicks;
        EXPECT_EQ(ClickRequest(items[(size_t)i]), pages[i]) << i;
        EXPECT_EQ(recorder.clicks, before + 1) << i;
        EXPECT_EQ(AcceptRequest(1 + i), pages[i]) << i;  // the brand is control 0
    }
    EXPECT_EQ(ClickRequest(Geometry().brand), 0);
    EXPECT_EQ(AcceptRequest(0), 0);
    EXPECT_EQ(ClickRequest(Geometry().accountBox), 10);
    EXPECT_EQ(AcceptRequest(7), 10);
    EXPECT_EQ(ClickRequest(Rectangle{640, 300, 2, 2}), -1);  // below the bar
}

TEST_F(GlobalHeaderWindow, TheCurrentSectionAndThePlayPages) {
    Open(1280, 720);
    view.currentPage = 2;  // a play page: "Jouer" is the section and leads to 7
    EXPECT_EQ(ClickRequest(Items()[0]), 7);
    view.currentPage = 7;
    EXPECT_EQ(ClickRequest(Items()[0]), -1);
    EXPECT_EQ(ClickRequest(Items()[0], true), 7);
    view.currentPage = 11;  // a profile page: "Profil" leads back to 10
    EXPECT_EQ(ClickRequest(Items()[3]), 10);
}

TEST_F(GlobalHeaderWindow, WithoutPublicPlayJouerAndProfilLeadElsewhere) {
    Open(1280, 720);
    view.currentPage = 3;
    view.account.hasAccountService = true;
    view.account.canPlayPublic = false;
    EXPECT_EQ(ClickRequest(Items()[0]), 0);
    EXPECT_EQ(ClickRequest(Items()[3]), 6);
    EXPECT_EQ(ClickRequest(Geometry().accountBox), 6);
    EXPECT_EQ(ClickRequest(Items()[1]), 8);
}

TEST_F(GlobalHeaderWindow, AnUpdateBlocksJouer) {
    Open(1280, 720);
    view.updateState = 4;  // downloading
    view.currentPage = 8;
    const Rectangle jouer = Items()[0];
    UnloadImage(Frame(view, [&] { infra::ui::DrawGlobalMenuHeader(view, actions); }));
    const auto& targets = infra::ui::MenuInteractionState().targets;
    EXPECT_EQ(targets.size(), 7u);  // brand, five destinations, account box
    for (const auto& t : targets) EXPECT_FALSE(t.rect.x == jouer.x && t.rect.width == jouer.width);
    const int before = recorder.clicks;
    EXPECT_EQ(ClickRequest(jouer), -1);
    EXPECT_EQ(recorder.clicks, before);  // it does not even click
    EXPECT_EQ(AcceptRequest(1), -1);  // control 1 is now "Équipement", the current page
    EXPECT_EQ(recorder.clicks, before + 1);
    EXPECT_EQ(AcceptRequest(2), 15);

    // Grey where it is not the section; on page 2 it keeps the active look.
    recorder.draws.clear();
    UnloadImage(Frame(view, [&] { infra::ui::DrawGlobalMenuHeader(view, actions); }));
    const auto* label = recorder.FindText("Jouer");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(zm_test::ColorNear(label->color, Color{112, 128, 134, 255}, 0));
    view.currentPage = 2;
    Image image = Frame(view, [&] { infra::ui::DrawGlobalMenuHeader(view, actions); });
    const Rectangle j = Items()[0];
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(image, (int)(j.x + j.width / 2), (int)(j.y + j.height - 2)),
                                   Color{244, 197, 114, 255}, 3));
    UnloadImage(image);
    EXPECT_EQ(ClickRequest(jouer), -1);
}

const char* Marked(const char* source) {
    static std::map<std::string, std::string> seen;
    auto [it, inserted] = seen.try_emplace(source, std::string("<") + source + ">");
    return it->second.c_str();
}

TEST_F(GlobalHeaderWindow, EveryLabelGoesThroughTheTranslationHook) {
    Open(1280, 720);
    application::client::i18n::detail::resolver = &Marked;
    view.currentPage = 3;
    view.updateVersion = "2.0.0";
    view.updateState = 1;
    UnloadImage(Frame(view, [&] { infra::ui::DrawGlobalMenuHeader(view, actions); }));
    for (const char* label : {"<Jouer>", "<Équipement>", "<Boutique>", "<Profil>", "<Paramètres>", "<Mise à jour>",
                              "<ZELMORAN>", "<Pilote>"}) {
        EXPECT_NE(recorder.FindText(label), nullptr) << label;
    }
    for (const auto& d : recorder.OfKind(infra::ui::UiDrawKind::Text)) EXPECT_EQ(d.text.front(), '<') << d.text;
}

// The header over the wallpaper at two sizes: the active destination's
// underline, the word mark and the account box where the geometry says.
TEST_F(GlobalHeaderWindow, PartsAtTheirPixels) {
    for (const std::pair<int, int>& size : {std::pair{1280, 720}, std::pair{800, 600}}) {
        SCOPED_TRACE(size.first);
        Open(size.first, size.second);
        auto& art = infra::render_internal::GetRenderState().assets.mainMenu;
        art.homeArtwork = LoadTexture(ZM_SOURCE_DIR "/assets/ui/main_menu/ziv5-home.png");
        art.wordmark = LoadTexture(ZM_SOURCE_DIR "/assets/ui/main_menu/wordmark-v2.png");
        ASSERT_NE(art.homeArtwork.id, 0u);
        ASSERT_NE(art.wordmark.id, 0u);
        view.currentPage = 15;  // "Boutique"
        view.account.displayName = "Ada";
        Image image = Frame(view, [&] {
            infra::ui::DrawMenuWallpaper(art.homeArtwork, (float)size.first, (float)size.second, true);
            infra::ui::DrawGlobalMenuHeader(view, actions);
        });
        const GlobalHeaderGeometry g = Geometry();
        const Rectangle shop = Items()[2];
        const Color gold{244, 197, 114, 255};
        EXPECT_TRUE(zm_test::ColorNear(GetImageColor(image, (int)(shop.x + shop.width / 2), (int)(shop.y + shop.height - 2)), gold, 3));
        EXPECT_TRUE(zm_test::ColorNear(GetImageColor(image, (int)(shop.x + 5), (int)(shop.y + shop.height - 2)),
                                       Color{62, 56, 43, 255}, 6));  // the active background, no underline
        const Rectangle other = Items()[4];
        EXPECT_FALSE(zm_test::ColorNear(GetImageColor(image, (int)(other.x + other.width / 2), (int)(other.y + other.height - 2)), gold, 40));
        // The word mark's orange letters fill the brand's width, centred
        // vertically: none above or below the picture's band, none in the gap
        // before the destinations.
        const float s = std::min(g.brand.height / (float)art.wordmark.height, g.brand.width / (float)art.wordmark.width);
        const float top = g.brand.y + (g.brand.height - (float)art.wordmark.height * s) / 2;
        const float bottom = top + (float)art.wordmark.height * s;
        auto orange = [&](int x, int y) {
            const Color c = GetImageColor(image, x, y);
            return c.r > 200 && c.g > 110 && c.b < 150 && c.r > c.b + 80;
        };
        int inBand = 0, stray = 0, leftHalf = 0, rightHalf = 0;
        const float end = g.twoRows ? g.brand.x + g.brand.width + 30 : g.row.x - 2;
        for (int y = 0; y < (int)g.topRowHeight; ++y) {
            for (int x = (int)g.brand.x; x < (int)end; ++x) {
                if (!orange(x, y)) continue;
                const bool band = y >= (int)top && y <= (int)bottom && x < (int)(g.brand.x + g.brand.width) + 1;
                ++(band ? inBand : stray);
                if (band) ++(x < g.brand.x + g.brand.width / 2 ? leftHalf : rightHalf);
            }
        }
        EXPECT_GT(inBand, 150);
        EXPECT_GT(leftHalf, 50);
        EXPECT_GT(rightHalf, 50);
        EXPECT_EQ(stray, 0);
        EXPECT_EQ(recorder.FindText("ZELMORAN"), nullptr) << "the picture, not the text";
        // The account box: its fill just inside its right edge, the bar just outside.
        const Rectangle box = g.accountBox;
        const Color inside = GetImageColor(image, (int)(box.x + box.width - 5), (int)(box.y + box.height / 2));
        EXPECT_TRUE(zm_test::ColorNear(inside, Color{34, 47, 53, 255}, 8));
        const Color outside = GetImageColor(image, (int)(box.x + box.width + 3), (int)(box.y + box.height / 2));
        EXPECT_FALSE(zm_test::ColorNear(outside, Color{34, 47, 53, 255}, 3));
        // The bar's bottom line.
        EXPECT_TRUE(zm_test::ColorNear(GetImageColor(image, 2, (int)g.barHeight - 1), Color{62, 79, 88, 255}, 2));
        UnloadImage(image);
        EXPECT_NE(recorder.FindText("Ada"), nullptr);
        UnloadTexture(art.homeArtwork);
        UnloadTexture(art.wordmark);
        art.homeArtwork = art.wordmark = Texture2D{};
        TearDown();
        SetUp();
    }
}

}  // namespace
