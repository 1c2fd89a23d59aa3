// The top of the equipment page: the medallion of a profile frame, the names
// the section cards show, and the cards themselves drawn in a window under
// scripted pointer input.

#include <gtest/gtest.h>

#include <string>

#include "application/client/online/profile_frame_history.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/pages/profile_frame_loadout.h"
#include "infra/ui/pages/wardrobe_head.h"
#include "tests/menu_header/menu_window.h"

namespace zm_wardrobe_head_test {

namespace ac = application::client;
namespace eq = infra::ui::equipment;
using eq::Item;
using infra::ui::EquipmentLayout;
using infra::ui::UiDrawKind;
using infra::ui::UiDrawRecord;

// Whether the text is whole UTF-8: every lead byte followed by its continuations.
bool WholeCharacters(const std::string& text) {
    // Steps from one lead byte to the next, so `i` is at the start of a character on every turn.
    // Empty text passes.
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4
        // is 14, so three. A continuation byte in lead position matches nothing and gives 0.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length check has to come before the inner loop, which reads up to `text[i + n - 1]`.
        // It also rejects a character cut off at the end.
        if (n == 0 || i + n > text.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// The id "p1" is also the key under which the frame test stores its history record; the two must
// stay equal for the record to be found.
ac::MenuViewState SignedIn() {
    ac::MenuViewState view;
    view.currentPage = 8;
    view.account.accountState = 3;
    view.account.playerId = "p1";
    return view;
}

TEST(WardrobeHead, CardsNameTheTriedPieceElseTheWornOne) {
    ac::MenuViewState view = SignedIn();
    // Nothing is tried in a default outfit, so the names below come from `view.equipped` until
    // slot 3 is filled.
    eq::WorkshopOutfit outfit;
    // The cyan projectile reads its colour family's name, the classic one as "Cyan".
    EXPECT_EQ(eq::detail::SlotName(view, outfit, 5, 2), "CORAL");
    EXPECT_EQ(eq::detail::SlotName(view, outfit, 0, 2), "Cyan");
    view.equipped.grenadeSkin = 1;  // the amber preset is its own piece
    EXPECT_EQ(eq::detail::SlotName(view, outfit, 1, 2), "Ambre");
    // "Astre" wears the wings unless another back piece is tried or kept.
    view.equipped.robotAppearance = 3;
    EXPECT_EQ(eq::detail::SlotName(view, outfit, 0, 3), "Ailes stellaires");
    // The entry in the outfit wins over the wings that appearance 3 brings, while slot 0 goes on
    // naming the appearance itself.
    outfit.slots[3] = Item{8, 0};
    EXPECT_EQ(eq::detail::SlotName(view, outfit, 0, 3), "Sans accessoire");
    EXPECT_EQ(eq::detail::SlotName(view, outfit, 0, 0), "Astre");
}

TEST(WardrobeHead, TheFrameCardShowsOnlyAFrameThePlayerMayWear) {
    struct Case {
        const char* name;
        int equipped, highest;
        bool administrator;
        int state;
        std::string shown;
    };
    // Both limits are tested: frame 5 with highest tier 3 falls back, yet frame 10 passes with the
    // same tier for an administrator. That right needs account state 3, and 12 is refused even to
    // an administrator.
    const Case cases[] = {
        {"reached tier", 2, 3, false, 3, "Terre"},
        {"tier 0 reached", 0, 0, false, 3, "Mercure"},
        {"above the highest tier", 5, 3, false, 3, "Rang actuel"},
        {"special frame, administrator", 10, 3, true, 3, "Obsidienne"},
        {"special frame, player", 11, 3, false, 3, "Rang actuel"},
        {"special frame, administrator not signed in", 11, 3, true, 2, "Rang actuel"},
        {"automatic", -2, 9, false, 3, "Rang actuel"},
        {"out of range", 12, 9, true, 3, "Rang actuel"},
    };
    for (const Case& c : cases) {
        // The frame history is shared by the whole process, so each case starts from an empty
        // store. The reset comes before `Account("p1")` hands out its reference.
        ac::frame_detail::Data() = ac::frame_detail::Store{};
        ac::MenuViewState view = SignedIn();
        view.account.isAdministrator = c.administrator;
        view.account.accountState = c.state;
        auto& record = ac::frame_detail::Account("p1");
        record.equipped = c.equipped;
        record.highestTier = c.highest;
        EXPECT_EQ(eq::detail::FrameName(eq::detail::UsableFrame(view)), c.shown) << c.name;
    }
    ac::frame_detail::Data() = ac::frame_detail::Store{};
    ac::MenuViewState signedOut;
    // A record under the empty id must not give a frame to a view that never signed in; -1 means
    // no frame.
    ac::frame_detail::Account("").equipped = 2;
    EXPECT_EQ(eq::detail::UsableFrame(signedOut), -1);
    // Leaves no record behind for tests that run later in the same process.
    ac::frame_detail::Data() = ac::frame_detail::Store{};
}

class WardrobeHeadWindow : public zm_menu_test::MenuWindow {
protected:
    void SetUp() override {
        MenuWindow::SetUp();
        infra::ui::SetUiDrawRecorder(&recorder);
        view = SignedIn();
    }
    // The caller owns the returned image and must unload it. The default pointer at (5, 5) lies
    // outside every card of `HeadLayout`.
    Image Draw(const std::function<void()>& body, const Input& in = Input{5, 5}) {
        // Cleared in place, so lookups see only the latest frame and the address given to
        // `SetUiDrawRecorder` stays valid.
        recorder = infra::ui::UiDrawRecorder{};
        return Frame(view, in, body);
    }
    // The result points into `recorder.draws` and is good only until the next `Draw`. Null means
    // no box matched.
    const UiDrawRecord* BoxAt(Rectangle r, Color fill) const {
        for (const UiDrawRecord& d : recorder.draws) {
            if (d.kind != UiDrawKind::Box) continue;
            // Positions are compared with a tolerance because they are float sums, such as 300 +
            // 3.8; the colour must match exactly.
            const bool same = std::abs(d.rect.x - r.x) < 0.01f && std::abs(d.rect.y - r.y) < 0.01f &&
                              std::abs(d.rect.width - r.width) < 0.01f && std::abs(d.rect.height - r.height) < 0.01f;
            if (same && d.color.r == fill.r && d.color.g == fill.g && d.color.b == fill.b && d.color.a == fill.a) {
                return &d;
            }
        }
        return nullptr;
    }
    ac::MenuViewState view;
    infra::ui::UiDrawRecorder recorder;
};

// Adds nothing to the fixture; it gives the frame tests a suite name of their own.
class FacedFrame : public WardrobeHeadWindow {};

TEST_F(FacedFrame, SitsOnTheCentredSquare) {
    Open(640, 360);
    const Color tile{38, 52, 60, 255}, none{0, 0, 0, 0};
    // A wide rectangle: the square of side 100 in its middle.
    Image image = Draw([&] { infra::ui::detail::FacedFrame(Rectangle{10, 20, 200, 100}, -1, view.equipped); });
    // The square starts at x = 10 + (200 - 100) / 2 = 60, so the tile is inset by 21 on each side:
    // 21 + 58 + 21 = 100. The ring is 2 px larger all round and is recorded with a transparent
    // fill.
    EXPECT_NE(BoxAt(Rectangle{10 + 71, 20 + 21, 58, 58}, tile), nullptr);
    EXPECT_NE(BoxAt(Rectangle{10 + 69, 20 + 19, 62, 62}, none), nullptr);
    // The ring's left side is 2 px wide in the outline colour, outside the tile.
    const Color ring = GetImageColor(image, 10 + 69, 20 + 70);
    EXPECT_NEAR(ring.r, 62, 24);
    EXPECT_NEAR(ring.g, 79, 24);
    EXPECT_NEAR(ring.b, 88, 24);
    UnloadImage(image);

    // Tier 0 is a frame, not the ring.
    UnloadImage(Draw([&] { infra::ui::detail::FacedFrame(Rectangle{10, 20, 200, 100}, 0, view.equipped); }));
    EXPECT_NE(BoxAt(Rectangle{10 + 71, 20 + 21, 58, 58}, tile), nullptr);
    EXPECT_EQ(BoxAt(Rectangle{10 + 69, 20 + 19, 62, 62}, none), nullptr);

    // A small square still draws its ring; an empty one draws nothing.
    image = Draw([&] { infra::ui::detail::FacedFrame(Rectangle{300, 100, 20, 20}, -1, view.equipped); });
    // The ring scales with the square: 19% of 20 is the 3.8 inset and 62% of 20 is the 12.4 side.
    EXPECT_NE(BoxAt(Rectangle{300 + 3.8f, 100 + 3.8f, 12.4f, 12.4f}, none), nullptr);
    UnloadImage(image);
    UnloadImage(Draw([&] { infra::ui::detail::FacedFrame(Rectangle{300, 100, 0, 20}, -1, view.equipped); }));
    EXPECT_TRUE(recorder.OfKind(UiDrawKind::Box).empty());
}

TEST_F(WardrobeHeadWindow, SlotValueDropsWholeCharactersUntilTheTextFits) {
    Open(640, 360, false);
    EXPECT_EQ(eq::SlotValue("", 10), "");
    EXPECT_EQ(eq::SlotValue("Forge", 400), "Forge");
    // Size and letter spacing have to agree with those `SlotValue` fits the text with, or the
    // width check below means nothing.
    const float size = 14.0f * 1.276f;
    for (const std::string text : {"Aura boréale éééé", "Éternel Éternel", "Ailes stellaires"}) {
        for (float width : {30.0f, 48.0f, 61.0f, 75.0f}) {
            const std::string shown = eq::SlotValue(text, width);
            // The ellipsis takes three bytes in UTF-8. A shorter result would make `size() - 3`
            // wrap around, so the test stops here.
            ASSERT_GE(shown.size(), 3u) << text;
            EXPECT_EQ(shown.substr(shown.size() - 3), "…") << text;
            EXPECT_TRUE(WholeCharacters(shown)) << text << " " << width;
            // A lone ellipsis is exempt from the width limit, being the last resort even when it
            // does not fit, as with width 1 below.
            if (shown != "…") {
                EXPECT_LE(infra::ui::MeasureMenuText(shown.c_str(), size, true, -0.018f).x, width) << shown;
                // `rfind` at position 0 is a prefix test: what stands before the ellipsis must be
                // the unchanged start of the text.
                EXPECT_EQ(text.rfind(shown.substr(0, shown.size() - 3), 0), 0u) << shown;
            }
        }
    }
    EXPECT_EQ(eq::SlotValue("Ailes", 1), "…");
}

// Three columns of section cards and the frame card under them.
EquipmentLayout HeadLayout() {
    EquipmentLayout layout;
    layout.panel = Rectangle{100, 40, 700, 640};
    layout.gap = 20;
    layout.body.x = 130;
    layout.body.width = 600;
    // 40 + 20 + 1 + 40 puts the first row at y = 101.
    const float top = layout.panel.y + layout.gap + 1 + 40;
    const float w = (600 - 2 * 8) / 3.0f;
    for (int i = 0; i < 6; ++i) {
        // Index 4 is column 1 of row 1: x = 130 + 202.67 and y = 101 + 68 = 169.
        layout.tabs[(size_t)i] = Rectangle{130 + (i % 3) * (w + 8), top + (i / 3) * 68.0f, w, 62};
    }
    layout.frameRow = Rectangle{130, top + 2 * 68, 600, 62};
    // With the frame card at y = 237 this gives 337, so the separator is looked for on pixel row
    // 318.
    layout.body.y = layout.frameRow.y + 62 + 18 + 1 + 19;
    return layout;
}

TEST_F(WardrobeHeadWindow, EachCardSelectsItsSectionAndTheStatusFollowsTheTryOn) {
    Open(1280, 720);
    const EquipmentLayout layout = HeadLayout();
    eq::WorkshopOutfit outfit;
    // Starts at -2, which no check expects, so the -1 after the first frame must come from
    // `DrawWardrobeHead`.
    int fired = -2;
    bool trying = false;
    // Captures by reference, so setting `trying` later changes what the same lambda draws.
    const auto head = [&] { fired = eq::DrawWardrobeHead(layout, view, outfit, 0, 1, trying); };
    Image image = Draw(head);
    EXPECT_EQ(fired, -1);
    EXPECT_NE(recorder.FindText("Équipement actif"), nullptr);
    EXPECT_EQ(recorder.FindText("Essayage en cours"), nullptr);
    EXPECT_NE(recorder.FindText("Cadre de profil"), nullptr);
    EXPECT_NE(recorder.FindText("Rang actuel"), nullptr);  // no profile summary: no frame either
    // The separator line 19 px above the body.
    const Color line = GetImageColor(image, (int)layout.body.x + 200, (int)layout.body.y - 19);
    EXPECT_EQ((int)line.r, 66);
    EXPECT_EQ((int)line.g, 84);
    EXPECT_EQ((int)line.b, 93);
    UnloadImage(image);
    // The value of each section card in its text column.
    const Rectangle launcher = layout.tabs[1];
    const UiDrawRecord* standard = nullptr;
    for (const UiDrawRecord& d : recorder.draws) {
        // Other cards may show the same word, so the position is checked too: below the title and
        // right of the icon area of the second card.
        if (d.kind == UiDrawKind::Text && d.text == "Standard" && d.rect.y >= launcher.y + 26 &&
            d.rect.y < launcher.y + 50 && d.rect.x >= launcher.x + 39 && d.rect.x < launcher.x + launcher.width) {
            standard = &d;
        }
    }
    EXPECT_NE(standard, nullptr);

    // The frame card goes last, at index 6, so that the index in `cards` equals the value expected
    // in `fired`.
    std::vector<Rectangle> cards(layout.tabs.begin(), layout.tabs.end());
    cards.push_back(layout.frameRow);
    for (int i = 0; i < 7; ++i) {
        const Rectangle r = cards[(size_t)i];
        const float x = r.x + r.width * 0.75f, y = r.y + r.height / 2;
        // A press alone must select nothing; the release on the same point in the next frame does.
        // The order matters because the press is remembered between the two frames.
        UnloadImage(Draw(head, Input{x, y, true, true, false, false}));
        EXPECT_EQ(fired, -1) << i;
        UnloadImage(Draw(head, Input{x, y, false, false, true, false}));
        EXPECT_EQ(fired, i);
        // `Draw` resets the recorder, so this counts the clicks of the release frame alone.
        EXPECT_EQ(recorder.clicks, 1) << i;
    }
    // The seven cards are focus stops in order: accepting the fifth picks section 4.
    Accept(view, 4, head);
    EXPECT_EQ(fired, 4);

    trying = true;
    UnloadImage(Draw(head));
    EXPECT_NE(recorder.FindText("Essayage en cours"), nullptr);
}

}  // namespace zm_wardrobe_head_test
