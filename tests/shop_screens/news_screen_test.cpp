// The news page in a window: the shipped release notes laid out and found at
// their computed places, the collection cards beside or above each other,
// the update row's states and the try-on and shop paths of the cards.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "application/client/i18n/catalog.h"
#include "application/client/i18n/translate.h"
#include "infra/adapters/updates/release_notes.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/menus/release_screen.h"
#include "infra/ui/pages/customization_screen.h"
#include "infra/ui/pages/equipment_items.h"
#include "infra/ui/pages/shop_balance.h"
#include "infra/ui/pages/shop_offer.h"
#include "infra/ui/toolkit/page_layout.h"
#include "tests/build_paths.h"
#include "tests/setup_screens/setup_fixture.h"

namespace zm_news_screen_test {

namespace ac = application::client;
namespace fs = std::filesystem;
namespace rel = infra::ui::release;
namespace eq = infra::ui::equipment;

// Loads the changelog from the source tree and names 0.4.302 as the running version, which is why
// the first test expects the v0.4.302 card to have the gold heading.
std::shared_ptr<const ac::ReleaseInfo> Shipped() {
    return std::make_shared<const ac::ReleaseInfo>(
        infra::adapters::LoadReleaseInfo("0.4.302", fs::path(ZM_SOURCE_DIR) / "assets/changelog.json"));
}

// Much of what these tests touch lives outside the view: the outfit, the page's wardrobe, the
// translation resolver, the language and the working directory. SetUp and TearDown reset it so
// that no test sees what another left behind.
class NewsScreen : public zm_setup_test::SetupWindow {
protected:
    void SetUp() override {
        SetupWindow::SetUp();
        // The old directory has to be read before the next line changes it, because TearDown goes
        // back to it.
        previous_ = fs::current_path();
        fs::current_path(ZM_SOURCE_DIR);
        // Page 5 is the news page. The try-on test expects this number again as the page to return
        // to.
        view.currentPage = 5;
        view.account.accountState = 3;
        view.account.playerId = "p1";
        view.releaseInfo = Shipped();
        eq::OutfitFor(view) = eq::WorkshopOutfit{};
        eq::detail::PageWardrobe() = eq::Wardrobe{};
    }
    void TearDown() override {
        eq::OutfitFor(view) = eq::WorkshopOutfit{};
        eq::detail::PageWardrobe() = eq::Wardrobe{};
        // The language test installs a resolver. Without this reset, later tests could get
        // translated labels where they search for the French source text.
        ac::i18n::detail::resolver = nullptr;
        ac::i18n::SetLanguage("en");
        std::error_code ec;
        // The error_code overload does not throw when the old directory cannot be entered, so the
        // base TearDown below still runs.
        fs::current_path(previous_, ec);
        SetupWindow::TearDown();
    }
    static void Page(ac::MenuViewState& v, ac::MenuActions& a) { infra::ui::DrawReleaseScreen(v, a); }
    // Hides the base Open so that the view's screen size always equals the window's. The tests
    // pass the same width and height to Layout, and their computed places match the drawn ones
    // only while both agree.
    void Open(int width, int height) {
        SetupWindow::Open(width, height);
        view.screenWidth = width;
        view.screenHeight = height;
    }
    // The page's scroll view, its inner rectangle and the scale of the notes.
    struct Frame_ {
        Rectangle inner;
        float L;
    };
    // Repeats the page's own layout steps without drawing, so a test can compute where a card or
    // row must be and then look there in the recorded draws.
    Frame_ Layout(int width, int height) const {
        const infra::ui::PageLayout page = infra::ui::ResolveHubPageLayout((float)width, (float)height);
        const Rectangle content = infra::ui::PageContentWithoutSidebar(page);
        // The scroll area keeps a 14 px gutter for its bar.
        const Rectangle inner{content.x, content.y, std::max(content.width - 14.0f, 0.0f), content.height};
        // The scale is the height over 900, held between 0.9 and 1.35. A height of 720 gives 0.8
        // and 800 gives about 0.89, so both window sizes of the first test run at 0.9.
        return Frame_{inner, std::clamp((float)height / 900.0f, 0.9f, 1.35f)};
    }
    // The first text record equal to text whose centre lies in r.
    const infra::ui::UiDrawRecord* TextIn(const std::string& text, Rectangle r) const {
        // Texts must match exactly, and testing the centre lets a label overhang the rectangle
        // slightly. The result points into recorder.draws, so use it before drawing another frame.
        for (const infra::ui::UiDrawRecord& d : recorder.draws) {
            if (d.kind != infra::ui::UiDrawKind::Text || d.text != text) continue;
            if (CheckCollisionPointRec(Vector2{d.rect.x + d.rect.width / 2, d.rect.y + d.rect.height / 2}, r)) return &d;
        }
        return nullptr;
    }
    static Vector2 Centre(const infra::ui::UiDrawRecord& d) {
        return Vector2{d.rect.x + d.rect.width / 2, d.rect.y + d.rect.height / 2};
    }
    fs::path previous_;
};

TEST_F(NewsScreen, TheShippedNotesAndTheCollectionCardsSitAtTheirComputedPlaces) {
    struct Case {
        int width, height;
        bool stacked;
    };
    // 600 is the widest screen that still stacks the cards, so the second case sits right on the
    // limit. Each pass opens its own window and closes it at the end.
    for (const Case c : {Case{1280, 720, false}, Case{600, 800, true}}) {
        Open(c.width, c.height);
        Frame(Page);
        const Frame_ f = Layout(c.width, c.height);
        const Rectangle inner = f.inner;
        const rel::detail::CollectionCards cards =
            rel::detail::ResolveCollectionCards(Rectangle{inner.x, inner.y, inner.width, 0}, (float)c.width, (float)c.height);
        EXPECT_EQ(cards.cards[1].y > cards.cards[0].y, c.stacked) << c.width;
        const char* titles[] = {"Les ailes stellaires", "La collection Forge"};
        for (int k = 0; k < 2; ++k) {
            EXPECT_NE(BoxAt(cards.cards[(size_t)k]), nullptr) << c.width << " card " << k;
            EXPECT_NE(TextIn(titles[k], cards.cards[(size_t)k]), nullptr) << c.width << " card " << k;
        }
        const float L = f.L;
        // cards.used is the height the collection block takes up, so the heading row starts
        // directly below it.
        const float rowY = inner.y + cards.used;
        const Rectangle headingRow{inner.x, rowY, inner.width, 46 * L};
        EXPECT_NE(TextIn("Notes de version", headingRow), nullptr) << c.width;
        EXPECT_NE(TextIn("Discord", headingRow), nullptr) << c.width;
        // No update known: the first note card right under the heading row,
        // in view once the collection block is scrolled away.
        const rel::NotesLayout& notes = rel::LayoutNotes(view.releaseInfo, inner.width, L);
        // An ASSERT, because the card heights are indexed below. Each release must have exactly
        // one card.
        ASSERT_EQ(notes.cards.size(), view.releaseInfo->releases.size());
        // Scrolling by the height of the block moves the heading row from inner.y + cards.used up
        // to inner.y.
        view.pageScroll = cards.used;
        Frame(Page);
        // The page must keep this scroll value. Had it been limited to something smaller, every
        // rectangle computed below would be off.
        EXPECT_FLOAT_EQ(view.pageScroll, cards.used);
        EXPECT_NE(TextIn("Notes de version", Rectangle{inner.x, inner.y, inner.width, 46 * L}), nullptr) << c.width;
        // The 55 is the 46 of the heading row plus a gap of 9, both scaled. At 0.9 the first card
        // begins 49.5 px below the top of the view.
        const Rectangle first{inner.x, inner.y + 55 * L, inner.width, notes.cards[0].height};
        EXPECT_NE(BoxAt(first), nullptr) << c.width;
        const infra::ui::UiDrawRecord* heading = TextIn("v0.4.302", first);
        ASSERT_NE(heading, nullptr) << c.width;
        EXPECT_EQ(heading->color.r, 255);  // the installed release in gold
        EXPECT_EQ(heading->color.g, 213);
        const infra::ui::UiDrawRecord* older = TextIn("v0.4.301", Rectangle{inner.x, first.y + first.height + 12 * L,
                                                                            inner.width, notes.cards[1].height});
        // The second card may lie outside the visible part, depending on how tall the first one
        // is, so its colour is checked only when its heading was recorded.
        if (older != nullptr) { EXPECT_EQ(older->color.r, 186); }
        view.pageScroll = 0;
        // The batch and the shaders belong to the window's graphics context, so they have to be
        // released before CloseWindow destroys it.
        infra::ui::EndHudBatch();
        infra::ui::UnloadSdfShader();
        infra::ui::UnloadBoxShader();
        CloseWindow();
    }
}

TEST_F(NewsScreen, TheCardsStackUpTo600PixelsWide) {
    Open(640, 360);
    const Rectangle area{10, 20, 500, 0};
    // The same 500 px area is passed both times and only the screen width differs, which shows
    // that the screen and not the area decides about stacking.
    const auto at600 = rel::detail::ResolveCollectionCards(area, 600, 720);
    const auto at601 = rel::detail::ResolveCollectionCards(area, 601, 720);
    const float H = at600.cards[0].height, g = 14.0f;
    EXPECT_FLOAT_EQ(at600.cards[0].width, 500);
    EXPECT_FLOAT_EQ(at600.cards[1].x, 10);
    EXPECT_FLOAT_EQ(at600.cards[1].y, 20 + H + g);
    // used is a height counted from the top of the area, so the 20 here is the space under the
    // cards and not the area's y, which happens to be 20 too.
    EXPECT_FLOAT_EQ(at600.used, 2 * H + g + 20);
    // Side by side, each card is (500 - 14) / 2 = 243 px wide, and the second starts at 10 + 243 +
    // 14 = 267.
    EXPECT_FLOAT_EQ(at601.cards[0].width, (500 - g) / 2);
    EXPECT_FLOAT_EQ(at601.cards[1].x, 10 + (500 - g) / 2 + g);
    EXPECT_FLOAT_EQ(at601.cards[1].y, 20);
    EXPECT_FLOAT_EQ(at601.used, at601.cards[0].height + 20);
}

TEST_F(NewsScreen, TheNotesStackIsBothCardsWithTheirGapsAndALanguageChangeRebuildsIt) {
    Open(640, 360);
    auto info = std::make_shared<ac::ReleaseInfo>();
    info->currentVersion = "1.2.0";
    // The second version has a trailing space, so it equals currentVersion only if something trims
    // it. It also has no title and no changes, which gives the smallest possible card.
    info->releases = {ac::Release{"1.2.0", "Une version", {"Un changement.", "Un autre changement."}},
                      ac::Release{"1.2.0 ", "", {}}};
    const std::shared_ptr<const ac::ReleaseInfo> shared = info;
    const float L = 1.1f;
    const rel::NotesLayout& notes = rel::LayoutNotes(shared, 500, L);
    ASSERT_EQ(notes.cards.size(), 2u);
    // Each card is followed by a scaled gap of 12, the last one included: two cards add 2 * 12 *
    // 1.1 = 26.4 px.
    EXPECT_FLOAT_EQ(notes.height, notes.cards[0].height + notes.cards[1].height + 2 * 12 * L);
    EXPECT_TRUE(notes.cards[0].current);
    EXPECT_FALSE(notes.cards[1].current);  // one byte differs
    EXPECT_EQ(notes.cards[1].heading, "v1.2.0 ");
    EXPECT_FLOAT_EQ(notes.cards[1].height, 43 * L + 7 * L + 19 * L);  // heading and margins only
    EXPECT_EQ(notes.cards[0].lines.front().text, "Une version");
    EXPECT_TRUE(notes.cards[0].lines.front().title_line);

    // Copied into an int because notes is a reference, and later calls to LayoutNotes may change
    // what it refers to.
    const int builds = notes.builds;
    rel::LayoutNotes(shared, 500, L);
    // The same notes, width and scale again must reuse the finished layout, so the counter stands
    // still.
    EXPECT_EQ(rel::LayoutNotes(shared, 500, L).builds, builds);
    ac::i18n::InstallCatalog();
    // Translation takes effect only with the resolver hooked in; the other tests run without it
    // and see the source text.
    ac::i18n::detail::resolver = &ac::i18n::detail::Resolve;
    auto translated = std::make_shared<ac::ReleaseInfo>(*info);
    translated->releases[0].title = "Nouveautés";
    const std::shared_ptr<const ac::ReleaseInfo> other = translated;
    ac::i18n::SetLanguage("fr");
    EXPECT_EQ(rel::LayoutNotes(other, 500, L).cards[0].lines.front().text, "Nouveautés");
    ac::i18n::SetLanguage("de");
    const rel::NotesLayout& german = rel::LayoutNotes(other, 500, L);
    // Two builds since the count was taken: one for the new release object in French, one for the
    // same object after the switch to German. The language therefore has to be part of what
    // decides on a rebuild.
    EXPECT_EQ(german.builds, builds + 2);
    EXPECT_EQ(german.cards[0].lines.front().text, "Neuigkeiten");
    EXPECT_EQ(german.cards[0].lines[1].text, "Un changement.");  // no catalogue entry: as written
}

TEST_F(NewsScreen, TheUpdateRowFollowsTheUpdateState) {
    Open(1280, 720);
    view.updateVersion = "0.5.0";
    view.updateMessage = "Téléchargement en cours";
    // Version and message are both set, yet state 2 must show neither the button nor the message.
    view.updateState = 2;
    Frame(Page);
    EXPECT_EQ(recorder.FindText("Mettre à jour"), nullptr);
    EXPECT_EQ(recorder.FindText("Téléchargement en cours"), nullptr);
    view.updateState = 4;
    view.updatePercent = 42;
    Frame(Page);
    const infra::ui::UiDrawRecord* busy = recorder.FindText("Mise à jour 42 %");
    ASSERT_NE(busy, nullptr);
    EXPECT_NE(recorder.FindText("Téléchargement en cours"), nullptr);
    Click(Page, Centre(*busy));
    EXPECT_FALSE(actions.downloadUpdate);  // disabled while downloading
    view.updateState = 1;
    Frame(Page);
    const infra::ui::UiDrawRecord* start = recorder.FindText("Mettre à jour");
    ASSERT_NE(start, nullptr);
    Click(Page, Centre(*start));
    EXPECT_TRUE(actions.downloadUpdate);
    // The state is still 1 here, so this shows that the button also needs a version to offer.
    view.updateVersion.clear();
    Frame(Page);
    EXPECT_EQ(recorder.FindText("Mettre à jour"), nullptr);

    // The community link.
    const infra::ui::UiDrawRecord* discord = recorder.FindText("Discord");
    ASSERT_NE(discord, nullptr);
    Click(Page, Centre(*discord));
    EXPECT_TRUE(actions.openCommunityLink);
}

TEST_F(NewsScreen, TryingThePackFillsItsSlotsAndOpensTheEquipmentPage) {
    Open(1280, 720);
    eq::WorkshopOutfit& outfit = eq::OutfitFor(view);
    outfit.slots[0] = eq::Item{0, 4};  // a skin tried earlier stays
    Frame(Page);
    // Both collection cards offer the try-on, hence two.
    EXPECT_EQ(TextCount("Essayer le pack"), 2);  // the page 5 view carries no shop data
    EXPECT_EQ(TextCount("Voir l’offre"), 0);
    const Rectangle inner = Layout(1280, 720).inner;
    const auto cards = rel::detail::ResolveCollectionCards(Rectangle{inner.x, inner.y, inner.width, 0}, 1280, 720);
    const infra::ui::UiDrawRecord* button = TextIn("Essayer le pack", cards.cards[1]);
    ASSERT_NE(button, nullptr);
    Click(Page, Centre(*button));
    // Page 8 is the equipment page. The click only requests it, so the test switches currentPage
    // itself further down.
    EXPECT_EQ(actions.requestedPage, 8);
    EXPECT_TRUE(view.returnPageKnown);
    EXPECT_EQ(view.returnPage, 5);
    const eq::WorkshopOutfit& after = eq::OutfitFor(view);
    ASSERT_TRUE(after.slots[1].has_value());
    EXPECT_EQ(*after.slots[1], (eq::Item{3, 0}));  // the forge launcher
    ASSERT_TRUE(after.slots[4].has_value());
    EXPECT_EQ(*after.slots[4], (eq::Item{5, 0}));  // the solar aura
    EXPECT_EQ(*after.slots[0], (eq::Item{0, 4}));
    EXPECT_FALSE(after.slots[2].has_value());
    // The section to open is handed over through the shared menu state; the equipment page picks
    // it up when it is drawn below.
    EXPECT_EQ(infra::ui::MenuInteractionState().equipmentSection, 1);

    // The equipment page opens on the launcher section with the pack on.
    view.currentPage = 8;
    // The lambda supplies the third argument, which the two-parameter page signature of Frame has
    // no room for.
    Frame([](ac::MenuViewState& v, ac::MenuActions& a) { infra::ui::DrawCustomizationScreen(v, a, false); });
    EXPECT_EQ(eq::detail::PageWardrobe().section, 1);
    EXPECT_NE(recorder.FindText("Essayage en cours"), nullptr);
    EXPECT_NE(recorder.FindText("Forge"), nullptr);
    EXPECT_TRUE(eq::OutfitFor(view).slots[4].has_value());
}

TEST_F(NewsScreen, AReadShopWithTheForgePackShowsItsOffer) {
    Open(1280, 720);
    // Both flags and a matching offer are set before the card is expected to switch from trying on
    // to the shop.
    view.shop.enabled = true;
    view.shop.loaded = true;
    ac::ShopOfferView pack;
    pack.id = "pack-forge";
    pack.name = "Pack Forge";
    pack.price = 575;
    pack.items = {ac::ShopItemView{"solar-aura", "aura", "Aura solaire", ""},
                  ac::ShopItemView{"forge", "weapon_skin", "Forge", ""}};
    view.shop.offers = {pack};
    Frame(Page);
    const Rectangle inner = Layout(1280, 720).inner;
    const auto cards = rel::detail::ResolveCollectionCards(Rectangle{inner.x, inner.y, inner.width, 0}, 1280, 720);
    // The other card keeps its try-on button, so the offer changes the pack's card alone.
    EXPECT_NE(TextIn("Essayer le pack", cards.cards[0]), nullptr);
    const infra::ui::UiDrawRecord* offer = TextIn("Voir l’offre", cards.cards[1]);
    ASSERT_NE(offer, nullptr);
    Click(Page, Centre(*offer));
    EXPECT_EQ(actions.requestedPage, 15);
    // The offer travels by its id through the shop's interaction state, while the action carries
    // only the page number.
    EXPECT_EQ(infra::ui::shop::ShopInteraction().pending_offer_id, "pack-forge");
}

}  // namespace zm_news_screen_test
