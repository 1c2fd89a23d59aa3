// The language switch as a player makes it: from the home page's settings
// tool to the settings page, the language row stepped to German and back, the
// texts read back from where the page lays them out.

#include <nlohmann/json.hpp>

#include "infra/ui/setup/settings_form.h"
#include "infra/ui/toolkit/page_layout.h"
#include "tests/client_game/client_window.h"

namespace zm_client_test {
namespace {

class ClientGameLanguage : public ClientWindow {};

// The settings page at 1280 x 720 outside a match: its tab labels and the
// language row, the first row of the general tab.
struct SettingsPlaces {
    Rectangle labels[6]{};
    Rectangle selectedBar{};
    Rectangle previous{}, next{}, value{};
    Rectangle title{};
};

SettingsPlaces PlaceSettings() {
    const infra::ui::PageLayout layout = infra::ui::ResolveHubPageLayout(1280, 720);
    const float s = infra::ui::detail::SettingsFormScale(layout.scale, false);
    const infra::ui::detail::SettingsTabStrip strip = infra::ui::detail::SettingsTabGeometry(layout, s);
    SettingsPlaces p;
    for (int i = 0; i < 6; ++i) {
        const Rectangle tab = strip.tabs[i];
        p.labels[i] = Rectangle{tab.x + 12.0f * s, tab.y, tab.width - 20.0f * s, tab.height};
    }
    // The bar is three pixels wide from the tab's left edge; its whole middle pixels.
    p.selectedBar = Rectangle{std::ceil(strip.tabs[0].x), strip.tabs[0].y + 4.0f, 2.0f, strip.tabs[0].height - 8.0f};
    const Rectangle c = layout.content;
    const float G = std::clamp(0.019f * 1280.0f, 12.0f, 30.0f);
    const float W = layout.stacked ? c.width : 0.6885245f * (c.width - G);
    const float G2 = std::clamp(0.02f * 1280.0f, 16.0f, 29.0f), E = std::clamp(0.03f * 1280.0f, 30.0f, 44.0f);
    // The section's name in large white letters over the rows.
    p.title = Rectangle{c.x + G2, c.y + G2 - 0.125f * E, W - 2.0f * G2, 1.3f * E};
    const float D = G2 + E + 14.0f;
    // The scroll area less its gutter; the language row is its first.
    const Rectangle inner{c.x + 5.0f * s, c.y + D, W - 10.0f * s - 14.0f, 1.0f};
    const Rectangle row{inner.x + 28.0f * s, inner.y, inner.width - 56.0f * s, 51.0f * s};
    const float w = std::min(row.width * 0.5f - 5.0f * s, 185.0f), h = std::min(row.height - 6.0f * s, 32.0f);
    const Rectangle area{row.x + row.width - w, row.y + (row.height - h) * 0.5f, w, h};
    p.previous = Rectangle{area.x, area.y, 30.0f * s, h};
    p.next = Rectangle{area.x + area.width - 30.0f * s, area.y, 30.0f * s, h};
    p.value = Rectangle{area.x + 39.0f * s, area.y, area.width - 78.0f * s, h};
    return p;
}

// Text over the settings cards: light where the cards are dark.
bool IsInk(int r, int g, int b) { return r + g + b > 330; }

// The columns of the rectangle holding ink, from the first to the last.
int InkWidth(const zm_test::ScreenImage& image, Rectangle rect) {
    int first = -1, last = -1;
    for (int x = (int)rect.x; x < (int)(rect.x + rect.width); ++x) {
        for (int y = (int)rect.y; y < (int)(rect.y + rect.height); ++y) {
            int r = 0, g = 0, b = 0;
            image.Pixel(x, y, r, g, b);
            if (!IsInk(r, g, b)) continue;
            if (first < 0) first = x;
            last = x;
            break;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

std::string SavedLanguage(const fs::path& file) {
    const nlohmann::json saved = nlohmann::json::parse(ReadText(file), nullptr, false);
    return saved.is_object() && saved.contains("language") && saved["language"].is_string()
               ? saved["language"].get<std::string>()
               : std::string();
}

// A fresh player's client speaks English. Two steps back on the language row
// (English, Portuguese, German) turn the page German: "Allgemein" for
// "General" and three more tabs renamed, while "Video" and "Audio", the same
// words in both, keep their exact pixels; two steps on come back to the first
// screen's texts. Each choice is saved as it is made.
TEST_F(ClientGameLanguage, TheSettingsSwitchToGermanAndBackRenameThePage) {
    Launch();
    ASSERT_TRUE(WaitForHome("home")) << "exit " << exitCode << "\n" << Errors();
    const infra::ui::MainMenuLayout home = infra::ui::ResolveMainMenuLayout(1280, 720);
    const float tool = (home.tools.width - 6.0f) / 4.0f;
    Click(Rectangle{home.tools.x + 3.0f + 2.0f * tool, home.tools.y + 2.0f, tool, home.tools.height - 4.0f});

    const SettingsPlaces places = PlaceSettings();
    const auto settingsShown = [&](const zm_test::ScreenImage& image) {
        return Coverage(image, places.selectedBar, Color{255, 213, 144, 255}, 10) > 0.8 &&
               InkWidth(image, places.value) > 10;
    };
    ASSERT_TRUE(WaitFor("settings", settingsShown)) << "no settings page\n" << Errors();
    // The pointer rests away from the tabs and the rows: nothing under it lights up.
    injector.MovePointer(1270, 710);
    ASSERT_TRUE(WaitForStill("settings-english", {places.labels[0], places.title}, 0.1));
    const zm_test::ScreenImage english = screen;

    // Each click steps the row once; the next waits for the value it
    // changed. The pointer stays on the arrow until then: the release counts
    // where the client sees it.
    const auto step = [&](Rectangle arrow, const std::string& name) {
        const zm_test::ScreenImage shown = screen;
        Click(arrow);
        const bool changed = WaitFor(name, [&](const zm_test::ScreenImage& image) {
            return MeanDifference(shown, image, places.value) > 2.0;
        });
        injector.MovePointer(1270, 710);
        return changed;
    };
    ASSERT_TRUE(step(places.previous, "portuguese")) << Errors();
    ASSERT_TRUE(step(places.previous, "german")) << Errors();
    // The title fades in over a fraction of a second after the change.
    ASSERT_TRUE(WaitForStill("settings-german", {places.title}, 0.1));
    const zm_test::ScreenImage german = screen;

    EXPECT_GT(InkWidth(german, places.labels[0]), InkWidth(english, places.labels[0]) + 10) << "Allgemein / General";
    EXPECT_GT(InkWidth(german, places.title), InkWidth(english, places.title) + 20) << "the section's title";
    for (const int same : {1, 2}) {
        EXPECT_LT(MeanDifference(english, german, places.labels[same]), 0.1) << "tab " << same;
    }
    for (const int renamed : {0, 3, 4, 5}) {
        EXPECT_GT(MeanDifference(english, german, places.labels[renamed]), 2.0) << "tab " << renamed;
    }

    // The change is saved at once; the limit only bounds a broken run.
    const fs::path settingsFile = scratch / "appdata" / "zelmoran" / "settings.json";
    const auto saveLimit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (SavedLanguage(settingsFile) != "de" && std::chrono::steady_clock::now() < saveLimit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_EQ(SavedLanguage(settingsFile), "de");

    ASSERT_TRUE(step(places.next, "portuguese-again")) << Errors();
    ASSERT_TRUE(step(places.next, "english-again")) << Errors();
    // The row lit under the pointer fades once the pointer has left it.
    ASSERT_TRUE(WaitFor("settings-english-again", [&](const zm_test::ScreenImage& image) {
        return MeanDifference(english, image, places.title) < 0.1 && MeanDifference(english, image, places.value) < 0.1;
    })) << "the English title comes back";
    for (int i = 0; i < 6; ++i) {
        EXPECT_LT(MeanDifference(english, screen, places.labels[i]), 0.1) << "tab " << i;
    }
    EXPECT_LT(MeanDifference(english, screen, places.value), 0.1) << "English named in the row";

    // Escape leaves the settings for the page they were opened from.
    Tap(XK_Escape);
    EXPECT_TRUE(WaitForHome("home-again")) << Errors();
    EXPECT_EQ(Quit(), 0) << Errors();
    EXPECT_EQ(SavedLanguage(settingsFile), "en");
}

}  // namespace
}  // namespace zm_client_test
