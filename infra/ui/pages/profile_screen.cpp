// The profile pages: the sign-in card, or the tabs with the overview (the
// equipment and identity cards, the totals, the ranks and the account or
// local nickname card), the history, the statistics and the achievements.
#include "infra/ui/pages/profile_screen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "application/client/online/match_history.h"
#include "application/client/online/player_achievements.h"
#include "application/client/online/profile_frame_history.h"
#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_text.h"
#include "infra/render/robot/robot_preview.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/menus/play_menu_screen.h"
#include "infra/ui/pages/profile_records.h"
#include "infra/ui/pages/profile_statistics.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_rows.h"
#include "infra/ui/toolkit/menu_scroll.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/page_shell.h"
#include "infra/ui/toolkit/rank_frame.h"
#include "infra/ui/toolkit/robot_portrait.h"
#include "infra/ui/toolkit/text_field.h"

namespace infra::ui {

namespace detail {

// The four shares add up to 1 and the 36t held back are the three 12t gaps, so the row fills
// exactly min(width, 655t). With s = 1 and a width of 1000, a is 619 and the tabs start at 0,
// 145.1, 342.8 and 534.3, the last ending at 655. The shares follow the order of kTabLabels in
// DrawProfileScreen, so a reordered label needs its share moved too.
std::array<Rectangle, 4> ProfileTabRects(Rectangle content, float s) {
    const float t = std::max(s, 0.1f);
    const float a = std::min(content.width, 655.0f * t) - 36.0f * t;
    const float widths[4] = {0.215f * a, 0.3f * a, 0.29f * a, 0.195f * a};
    std::array<Rectangle, 4> tabs{};
    float x = content.x;
    for (size_t i = 0; i < tabs.size(); ++i) {
        tabs[i] = Rectangle{x, content.y, widths[i], 45.0f * t};
        x += widths[i] + 12.0f * t;
    }
    return tabs;
}

// The 59t offset is the 45t tab row of ProfileTabRects plus a 14t gap; changing the tab height
// means changing both numbers here. A content shorter than the tabs still yields a height of 1,
// not a negative one.
Rectangle ProfileTabViewport(Rectangle content, float s) {
    const float t = std::max(s, 0.1f);
    return Rectangle{content.x, content.y + 59.0f * t, content.width, std::max(content.height - 59.0f * t, 1.0f)};
}

// A third or so of the spare height goes above the card: at s = 1 in a 1000 × 700 content without
// a message, the card is 660 × 254, 170 from the left and 0.32 × 446 = 142.7 from the top. A card
// taller than the content starts at the top, so that scrolling can reach all of it.
Rectangle SignInCardRect(Rectangle content, float s, float message) {
    const float w = std::min(content.width, 660.0f * s);
    const float h = message > 0.0f ? 270.0f * s + message : 254.0f * s;
    return Rectangle{content.x + (content.width - w) / 2.0f,
                     content.y + std::max(0.32f * (content.height - h), 0.0f), w, h};
}

// The cards scale with the width up to 0.94 but don't go below the page scale: at s = 0.8 a width
// of 1000 gives k = 0.94, a width of 600 gives 0.8. The side-by-side test uses the page scale,
// while the heights and the gap use k. Side by side, the equipment card takes 1.08 parts of 2.08:
// about 512 of those 1000, next to 474 for the identity card.
OverviewCards ResolveOverviewCards(float x, float y0, float width, float s) {
    const float sp = std::max(s, 0.1f);
    OverviewCards c;
    c.k = std::max(std::min(width / 850.0f, 0.94f), sp);
    const float g = 14.0f * c.k;
    if (width >= 600.0f * s) {
        const float e = (width - g) * 1.08f / 2.08f;
        c.equipment = Rectangle{x, y0, e, 320.0f * c.k};
        c.identity = Rectangle{x + e + g, y0, width - e - g, 320.0f * c.k};
    } else {
        c.equipment = Rectangle{x, y0, width, 222.0f * c.k};
        c.identity = Rectangle{x, y0 + 222.0f * c.k + g, width, 320.0f * c.k};
    }
    return c;
}

int ProfilePortraitFrame(const application::client::MenuViewState& view) {
    // Without a player id there is no account whose frames could be looked up.
    if (view.account.playerId.empty()) return -1;
    const application::client::frame_detail::AccountFrames& f =
        application::client::frame_detail::Account(view.account.playerId);
    const bool administrator = view.account.accountState == 3 && view.account.isAdministrator;
    const int e = f.equipped;
    // Tiers 0 to 9 have to be reached: an equipped 7 with a highest tier of 5 falls through to the
    // automatic tier, and so does a negative value or a 10 held by a player who is not an
    // administrator.
    if ((e >= 0 && e <= 9 && e <= f.highestTier) || ((e == 10 || e == 11) && administrator)) return e;
    return AutomaticProfileFrameTier(view);
}

}  // namespace detail

namespace {

namespace ac = application::client;
using ac::i18n::Translate;
using profile_style::Gold;
using profile_style::Muted;

// Value of view.focusedTextField while the local nickname is being edited; AccountCard writes 0
// when it is not.
constexpr int kNicknameField = 1;
constexpr int kNicknameBytes = 15;
constexpr float kTitleSpacing = 0.025f;
constexpr Color kEquipmentTop{65, 89, 95, 255};
constexpr Color kEquipmentBottom{30, 44, 53, 255};
constexpr Color kRule{62, 79, 88, 255};
constexpr Color kMessage{179, 190, 208, 255};

// The robot appearances' display names, by appearance number minus 2.
constexpr const char* kSkinNames[9] = {"Mistral", "Astre", "Nacre", "Silex", "Aubier",
                                       "Calame",  "Mire",  "Vêpre", "Tison"};

// What the achievements tab keeps between frames. DrawProfileScreen resets both fields when the
// page is entered afresh, and sets them when another page has asked for an achievement.
struct ProfileTabState {
    std::string targetAchievement;
    AchievementFilter achievementFilter = 0;
};

// One instance for the whole program, shared by the three profile page numbers; it is created on
// first use.
ProfileTabState& TabState() {
    static ProfileTabState state;
    return state;
}

// Numbers 2 to 10 map to entries 0 to 8, so 4 is "Nacre"; the range test guards the array, and any
// number outside it shows the default name.
const char* SkinName(int appearance) {
    return appearance >= 2 && appearance <= 10 ? kSkinNames[appearance - 2] : "Cardinal";
}

// The texts follow accountState: 0 is a session check in progress, 2 waits for the approval in the
// browser, and the other states offer the sign-in. The button reports through `actions`; nothing
// is signed in here.
void SignInCard(ac::MenuViewState& view, ac::MenuActions& actions, Rectangle content, float s, float& offset) {
    const ac::AccountView& a = view.account;
    const Rectangle R = BeginMenuScroll(content, offset);
    // The text width has to be known before the card exists: it decides how the message wraps, the
    // wrapped height decides the card's height, and that decides where the card sits. It equals
    // the card's width less 24s on either side.
    const float t = std::min(R.width, 660.0f * s) - 48.0f * s;
    // In states 0 and 2 the card's own text already tells what is going on, so a leftover account
    // message stays hidden and takes no height.
    const bool showMessage = a.accountState != 0 && a.accountState != 2 && !a.accountMessage.empty();
    const float m = showMessage ? MenuParagraphHeight(a.accountMessage.c_str(), t, 20.0f * s) : 0.0f;
    Rectangle card = detail::SignInCardRect(R, s, m);
    // SignInCardRect answers for an unscrolled page; the shift moves the card and everything
    // placed from its x and y.
    card.y -= offset;
    const float x = card.x, y = card.y;
    DrawHubContentPanel(card, s, kHubPanelTop, kHubPanelBottom);
    DrawHubMark(3, Rectangle{x + 24.0f * s, y + 24.0f * s, 34.0f * s, 34.0f * s}, Gold);

    const char* title = Translate("Compte Zelmoran");
    const char* text = Translate("Connecte-toi pour retrouver ton équipement, tes statistiques et tes parties en ligne.");
    const char* button = Translate("Se connecter");
    bool enabled = true;
    if (a.accountState == 2) {
        title = Translate("Autorise cet ordinateur");
        text = Translate("Dans ton navigateur, vérifie le nom de cet ordinateur et choisis « Autoriser ce PC ».");
        button = Translate("Rouvrir le navigateur");
        // Until the verification address has arrived there is nothing to reopen.
        enabled = !a.verificationAddress.empty();
    } else if (a.accountState == 0) {
        title = Translate("Vérification en cours");
        text = Translate("Zelmoran vérifie ta session.");
        button = Translate("Connexion…");
        enabled = false;
    }
    DrawMenuTextFitted(title, Rectangle{x + 74.0f * s, y + 16.0f * s, card.width - 98.0f * s, 50.0f * s}, 35.0f * s,
                       hub_style::Label, true);
    MenuParagraph(text, Rectangle{x + 24.0f * s, y + 83.0f * s, t, 85.0f * s}, 23.0f * s, Muted);
    if (HubInlineButton(Rectangle{x + 24.0f * s, y + 178.0f * s, t, 52.0f * s}, button, MenuIcon::Link, s, enabled,
                        HubButtonStyle::Primary)) {
        // A sign-in that waits for approval is already under way, so the button reopens its page
        // and does not ask for a second one.
        if (a.accountState == 2) {
            actions.openAccountPage = true;
        } else {
            actions.signIn = true;
        }
    }
    if (m > 0.0f) {
        // The box starts at 252s in a card of 270s + m, which leaves the paragraph its measured
        // height and 3s to spare.
        MenuParagraph(a.accountMessage.c_str(), Rectangle{x + 24.0f * s, y + 252.0f * s, t, card.height - 267.0f * s},
                      20.0f * s, kMessage);
    }
    EndMenuScroll(content, offset, card.height);
}

// Two levels of missing data: the three counts need the statistics, the play time needs just the
// summary. A summary without statistics therefore shows three dashes above a real duration.
void TotalsBlock(const ac::MenuViewState& view, Rectangle block, float k) {
    const auto& summary = view.profile.summary;
    const bool counts = summary && summary->statistics.has_value();
    std::string completed = "\u2014", wins = "\u2014", eliminations = "\u2014", played = "\u2014";
    if (counts) {
        completed = std::to_string(summary->statistics->completed);
        wins = std::to_string(summary->statistics->wins);
        eliminations = std::to_string(ac::SummarizeAccountCombat(*summary->statistics).eliminations);
    }
    if (summary) played = ProfileDuration(summary->totalSeconds);
    // The rows own copies of the texts, which keeps the c_str() pointers of the loop below valid
    // until the block returns.
    const std::pair<const char*, std::string> rows[4] = {{Translate("Parties terminées"), completed},
                                                          {Translate("Victoires"), wins},
                                                          {Translate("Éliminations"), eliminations},
                                                          {Translate("Temps de jeu confirmé"), played}};
    const float rh = block.height / 4.0f;
    for (int i = 0; i < 4; ++i) {
        const float ry = block.y + (float)i * rh;
        DrawMenuTextFitted(rows[i].first, Rectangle{block.x, ry, 0.66f * block.width, rh}, 17.0f * k, Muted, false);
        const char* value = rows[i].second.c_str();
        // Label and value can't meet: the label has 66 % of the row and the value at most 30 %, so
        // a block 400 wide keeps at least 16 between them. Text beyond its share is left to the
        // fitted drawing.
        const float vw =
            std::min(MeasureMenuText(value, 22.0f * k, true, kTitleSpacing).x + 2.0f * k, 0.3f * block.width);
        DrawMenuTextFitted(value, Rectangle{block.x + block.width - vw, ry, vw, rh}, 22.0f * k, hub_style::Label,
                           true);
        DrawUiLine(Vector2{block.x, ry + rh}, Vector2{block.x + block.width, ry + rh}, k, kRule);
    }
}

// The visibility test covers the drawing of the card alone. The button is called in each frame,
// whether or not the card meets the scroll clip.
void IdentityCard(ac::MenuViewState& view, ac::MenuActions& actions, Rectangle r, float k) {
    const float x = r.x, y = r.y, w = r.width;
    if (ProfileContentVisible(r)) {
        DrawHubContentPanel(r, k, kHubPanelTop, kHubPanelBottom);
        // The robot is centred in the frame's 67k square: 21 % on either side of a 58 % portrait.
        // It is drawn first so that the rank frame lies on top.
        DrawRobotPortrait(Rectangle{x + 18.0f * k + 0.21f * 67.0f * k, y + 14.0f * k + 0.21f * 67.0f * k,
                                    0.58f * 67.0f * k, 0.58f * 67.0f * k},
                          view.equipped);
        const int frame = detail::ProfilePortraitFrame(view);
        if (frame >= 0) DrawRankFrame(Rectangle{x + 18.0f * k, y + 14.0f * k, 67.0f * k, 67.0f * k}, frame);
        // The last choice is a temporary, which makes the whole expression a temporary string; the
        // const reference keeps it alive to the end of the block.
        const std::string& name = !view.account.displayName.empty() ? view.account.displayName
                                  : !view.nickname.empty()          ? view.nickname
                                                                    : std::string(Translate("Pilote"));
        DrawMenuTextFitted(name.c_str(), Rectangle{x + 99.0f * k, y + 18.0f * k, w - 117.0f * k, 43.0f * k}, 39.0f * k,
                           hub_style::Label, true);
        const char* label = view.account.canPlayPublic  ? Translate("COMPTE CONNECTÉ")
                            : view.account.canPlayLocal ? Translate("COMPTE HORS LIGNE")
                                                        : Translate("PROFIL LOCAL");
        DrawMenuTextFitted(label, Rectangle{x + 99.0f * k, y + 64.0f * k, w - 117.0f * k, 19.0f * k}, 15.0f * k, Muted,
                           false);
        TotalsBlock(view, Rectangle{x + 24.0f * k, y + 94.0f * k, w - 48.0f * k, 146.0f * k}, k);
    }
    if (HubInlineButton(Rectangle{x + 24.0f * k, y + 259.0f * k, std::min(221.0f * k, w - 48.0f * k), 39.0f * k},
                        Translate("Personnaliser"), MenuIcon::Palette, k, true, HubButtonStyle::Plain)) {
        // The page to come back to is recorded together with the request, while currentPage still
        // names this page.
        view.returnPage = view.currentPage;
        view.returnPageKnown = true;
        actions.requestedPage = ac::kEquipmentPage;
    }
}

// Returns the height used, which Overview adds to the scrolled height. Without an account service
// the card edits the local nickname; otherwise it shows the account with its two buttons.
float AccountCard(ac::MenuViewState& view, ac::MenuActions& actions, float x, float top, float W, float s) {
    const float u = top + 15.0f * s;
    if (!view.account.hasAccountService) {
        const Rectangle card{x, top, W, 108.0f * s};
        if (ProfileContentVisible(card)) {
            DrawHubContentPanel(card, s, kHubPanelTop, kHubPanelBottom);
            DrawMenuTextFitted(Translate("Pseudo local"), Rectangle{x + 16.0f * s, u, W - 32.0f * s, 25.0f * s},
                               21.0f * s, hub_style::Label, false);
        }
        // The focus lives in the view as a field number. MenuInput works on a local flag, which is
        // turned back into that number afterwards.
        bool editing = view.focusedTextField == kNicknameField;
        MenuInput(Rectangle{x + 16.0f * s, u + 30.0f * s, std::min(430.0f * s, W - 32.0f * s), 45.0f * s},
                  view.nickname, editing, s, Translate("Pseudo"), kNicknameBytes, false, true);
        view.focusedTextField = editing ? kNicknameField : 0;
        return 108.0f * s;
    }
    // From 850s on, the buttons stand to the right of the title, below that under it. At s = 1 and
    // W = 1000, b is 184, the texts end at 580 and the buttons run from 607 to 791 and from 800 to
    // 984, which leaves a right margin of 16.
    const bool wide = W >= 850.0f * s;
    const float b = std::min((W - 48.0f * s) / 2.0f, 184.0f * s);
    const float q = wide ? W - 2.0f * b - 68.0f * s : W - 40.0f * s;
    const float bx = wide ? x + W - 2.0f * b - 25.0f * s : x + 16.0f * s;
    const float by = wide ? u + 3.0f * s : u + 67.0f * s;
    // Bottom of the fixed part: 14s below the lower of the buttons and the id line. At s = 1 that
    // makes a card of 87 when wide and of 142 when narrow, before any message.
    const float B = 14.0f * s + std::max(by + 46.0f * s, u + 58.0f * s);
    const std::string& message = view.account.accountMessage;
    const float m = message.empty() ? 0.0f : MenuParagraphHeight(message.c_str(), W - 32.0f * s, 20.0f * s);
    // The message is drawn from B on, so the card grows by its height and a 12s margin, or not at
    // all without one.
    const float extra = m > 0.0f ? 12.0f * s + m : 0.0f;
    const Rectangle card{x, top, W, B - top + extra};
    if (ProfileContentVisible(card)) {
        DrawHubContentPanel(card, s, kHubPanelTop, kHubPanelBottom);
        const auto& summary = view.profile.summary;
        const std::string date = summary ? ProfileDate(summary->createdAt) : std::string();
        const std::string title =
            date.empty() ? std::string(Translate("Compte Zelmoran")) : Translate("Membre depuis le ") + date;
        DrawMenuTextFitted(title.c_str(), Rectangle{x + 16.0f * s, u, q, 27.0f * s}, 23.0f * s, hub_style::Label, true);
        if (!view.account.playerId.empty()) {
            const std::string id = "ID  " + view.account.playerId;
            DrawMenuTextFitted(id.c_str(), Rectangle{x + 16.0f * s, u + 31.0f * s, q, 24.0f * s}, 18.0f * s, Muted,
                               false);
        }
        if (m > 0.0f) MenuParagraph(message.c_str(), Rectangle{x + 16.0f * s, B, W - 32.0f * s, m}, 20.0f * s, Muted);
    }
    if (HubInlineButton(Rectangle{bx, by, b, 46.0f * s}, Translate("Mon compte"), MenuIcon::Link, s, true,
                        HubButtonStyle::Plain)) {
        actions.openAccountPage = true;
    }
    if (HubInlineButton(Rectangle{bx + b + 9.0f * s, by, b, 46.0f * s}, Translate("Déconnexion"), MenuIcon::LogOut, s,
                        true, HubButtonStyle::Plain)) {
        actions.signOut = true;
    }
    return card.height;
}

// Stacks the blocks from y0 downwards and returns their total height. y0 already contains the
// scroll and the height of the data status, so nothing in here subtracts the offset again;
// `offset` is passed just to be reset on a change of tab.
float Overview(ac::MenuViewState& view, ac::MenuActions& actions, Rectangle R, float y0, float s, float& offset) {
    MenuInteraction& m = MenuInteractionState();
    const float W = R.width;
    const detail::OverviewCards cards = detail::ResolveOverviewCards(R.x, y0, W, s);
    const float k = cards.k;
    const Rectangle& eq = cards.equipment;
    if (ProfileContentVisible(eq)) {
        DrawHubContentPanel(eq, k, kEquipmentTop, kEquipmentBottom);
        DrawMenuSkinAtRest(Rectangle{eq.x + 12.0f * k, eq.y + 7.0f * k, eq.width - 24.0f * k, eq.height - 82.0f * k},
                           view.equipped, true);
        DrawMenuTextFitted(Translate("Équipement actuel"),
                           Rectangle{eq.x + 24.0f * k, eq.y + eq.height - 75.0f * k, eq.width - 48.0f * k, 20.0f * k},
                           15.0f * k, Gold, false);
        DrawMenuTextFitted(SkinName(view.equipped.robotAppearance),
                           Rectangle{eq.x + 24.0f * k, eq.y + eq.height - 59.0f * k, eq.width - 48.0f * k, 48.0f * k},
                           43.0f * k, hub_style::Label, true);
    }
    IdentityCard(view, actions, cards.identity, k);

    // The identity card ends last in both layouts, so its bottom gives the height of the pair:
    // 320k side by side, 222k + 14k + 320k = 556k stacked.
    const float c = cards.identity.y + cards.identity.height - y0;
    bool openHistory = false;
    float y = y0 + c;
    y += DrawProfileLatestResult(view, Rectangle{R.x, y, W, R.height}, s, openHistory);
    // The heading and its 60s depend on the same condition as the rank cards, otherwise a title
    // would stand above an empty list.
    if (view.profile.summary && view.profile.summary->ratingsLoaded) {
        MenuSection(Translate("CLASSEMENTS ACTUELS"), Vector2{R.x, y + 18.0f * s}, s);
        y += 60.0f * s + DrawProfileRanks(view, Rectangle{R.x, y + 60.0f * s, W, R.height}, s);
    }
    const float card = AccountCard(view, actions, R.x, y + 12.0f * s, W, s);
    // The switch waits until the whole overview is drawn: this frame stays complete, and the
    // history opens at its top in the next one.
    if (openHistory) {
        m.profileTab = 2;
        offset = 0.0f;
    }
    return (y - y0) + 12.0f * s + card;
}

// The scroll that brings a handed-off achievement into view, or the offset unchanged.
float AchievementScroll(const ac::MenuViewState& view, const std::string& target, Rectangle V, float W, float s,
                        float offset) {
    // The index counts through the unfiltered list, which fits because DrawProfileScreen puts the
    // filter back to 0 along with a new target.
    const std::vector<ac::PlayerAchievement> list = ac::BuildPlayerAchievements(view.tutorial.progress, view.profile.summary);
    const auto found = std::find_if(list.begin(), list.end(), [&](const ac::PlayerAchievement& a) { return a.id == target; });
    if (found == list.end()) return offset;
    const float sp = std::max(s, 0.1f);
    const int i = (int)(found - list.begin());
    // Columns, the 190 tile height and the 16 gap have to agree with the layout of
    // DrawProfileAchievements, or the page scrolls to the wrong row.
    const int n = W >= 1280.0f * sp ? 3 : W >= 840.0f * sp ? 2 : 1;
    const float head = ProfileDataStatusHeight(view, W, s) + ProfileAchievementHeaderHeight(W, s, true);
    const int r = ((int)list.size() + n - 1) / n;
    // The largest useful scroll. Twenty achievements at s = 1 and W = 1300 make seven rows in
    // three columns: 58 + 6 × 16 + 7 × 190 = 1484, so a viewport of 600 allows 884.
    const float M = std::max(head + (r > 0 ? 16.0f * sp * (float)(r - 1) + 190.0f * sp * (float)r : 0.0f) - V.height, 0.0f);
    // Top of the target's row, then moved up to centre it. Index 10 in that example is in row 3:
    // 58 + 3 × 206 = 676, less (600 - 190) / 2 = 205, gives 471. A viewport lower than a tile
    // keeps the row at its top.
    float P = head + (float)(i / n) * 206.0f * sp;
    const float centre = (V.height - 190.0f * sp) / 2.0f;
    if (centre > 0.0f) P -= centre;
    return P < 0.0f ? 0.0f : std::min(M, P);
}

}  // namespace

// Each frame settles the tab first, then opens the page shell, then draws either the sign-in card
// or the tabs with one scrolled body. Each way out closes the shell.
void DrawProfileScreen(ac::MenuViewState& view, ac::MenuActions& actions, bool returning) {
    MenuInteraction& m = MenuInteractionState();
    ProfileTabState& tabs = TabState();
    const int page = view.currentPage;
    // Taking the request empties it, so the jump and its scroll happen in one frame and the player
    // can scroll away afterwards.
    const std::string consumed = ConsumeProfileAchievementTarget();
    // A menuId that differs from the page marks the first frame of a visit. Coming back keeps tab,
    // filter and target; a new visit clears them, but page 10 keeps the tab chosen before, while 6
    // and 11 start on the overview.
    if (m.menuId != page && !returning) {
        tabs.targetAchievement.clear();
        tabs.achievementFilter = 0;
        if (page == detail::kAccountPage || page == detail::kProfileOverviewPage) m.profileTab = 0;
    }
    // Has to follow the reset above, which would otherwise wipe the target that brought the player
    // here.
    if (!consumed.empty()) {
        m.profileTab = 3;
        tabs.achievementFilter = 0;
        tabs.targetAchievement = consumed;
    }
    m.profileTab = std::clamp(m.profileTab, 0, 3);

    const ac::AccountView& a = view.account;
    const bool signIn = a.hasAccountService && !a.canPlayPublic;
    const bool account = page == detail::kAccountPage;
    const char* title = signIn ? Translate("Connexion au compte") : account ? Translate("Mon compte") : Translate("Profil");
    // Only the account page has a page to return to, and during a sign-in it also needs local play
    // to be possible; the other cases pass 0.
    const int backPage = signIn ? (account && a.canPlayLocal ? view.signInReturnPage : 0)
                                : (account ? view.signInReturnPage : 0);
    const PageLayout layout = BeginPageShell(view, title, 3, actions, true, backPage, true);
    const float s = layout.scale;
    const Rectangle C = PageContentWithoutSidebar(layout);
    // One slot for each page number, clamped to the array. The four tabs share it, which is why a
    // change of tab sets it to 0.
    float& offset = m.scrollOffset[(size_t)std::clamp(page, 0, kSavedMenuCount - 1)];

    if (signIn) {
        SignInCard(view, actions, C, s, offset);
        EndPageShell(nullptr);
        return;
    }

    static const char* const kTabLabels[4] = {"Aperçu", "Statistiques", "Historique", "Succès"};
    const std::array<Rectangle, 4> tabRects = detail::ProfileTabRects(C, s);
    for (int i = 0; i < 4; ++i) {
        if (PageTextLink(tabRects[(size_t)i], Translate(kTabLabels[i]), MenuIcon::None, s, i == m.profileTab, true,
                         false)) {
            m.profileTab = i;
            tabs.targetAchievement.clear();
            offset = 0.0f;
        }
    }
    const Rectangle V = detail::ProfileTabViewport(C, s);
    const Rectangle R = BeginMenuScroll(V, offset);
    // Placed between two steps on purpose: it needs the width that BeginMenuScroll returns, and it
    // has to run before `body` is built so that this frame is already drawn at the new offset.
    if (!consumed.empty() && m.profileTab == 3) offset = AchievementScroll(view, consumed, V, R.width, s, offset);
    const Rectangle body{R.x, R.y - offset, R.width, R.height};
    float height = 0.0f;
    if (m.profileTab == 2) {
        height = DrawProfileHistory(view, actions, body, s).x;
    } else {
        const float d = DrawProfileDataStatus(view, body, s);
        const Rectangle below{body.x, body.y + d, body.width, body.height};
        if (m.profileTab == 1) {
            height = DrawProfileStatistics(view, actions, below, s);
        } else if (m.profileTab == 3) {
            height = DrawProfileAchievements(view, below, s, tabs.targetAchievement, &actions, &tabs.achievementFilter);
        } else {
            // Unlike its neighbours, the overview receives the unscrolled R and takes its scrolled
            // top from below.y.
            height = Overview(view, actions, R, below.y, s, offset);
        }
        // The status strip scrolls with the tab, so its height belongs to the scrolled content.
        height += d;
    }
    EndMenuScroll(V, offset, height);
    EndPageShell(nullptr);
}

}  // namespace infra::ui
