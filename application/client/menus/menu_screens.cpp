/*
 * Runs one frame of the menu-like screens. The dispatcher picks a handler by screen number, and
 * the menu handler reads input, draws through the render port and applies the intents the port
 * filled in. The view is a copy: its edit buffers return to the context right after drawing,
 * before any intent is applied. From there the order matters: dialogs, updates and back presses
 * may end the frame or replace the intents, the online flows act next, then the page changes, then
 * play choices are applied, and a session starts last.
 */
#include "application/client/menus/menu_screens.h"

#include "application/client/menus/menu_pages.h"
#include "application/client/menus/menu_view_state.h"
#include "application/client/menus/play_modes.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/map_catalog.h"
#include "application/client/session/service_ports.h"
#include "application/client/settings/client_settings_flow.h"
#include "application/client/settings/client_settings_mapper.h"
#include "application/client/tutorial/local_sessions.h"
#include "application/client/view/ui_queries.h"
#include "application/i18n.h"
#include "application/robot_skins.h"

namespace application::client::internal {
namespace {

constexpr const char* kSolarAuraItem = "solar-aura";
constexpr const char* kForgeItem = "forge";
constexpr const char* kCommunityInviteUrl = "https://zelmoran.net/community";

// Until the shop view is loaded nothing counts as owned, so a choice that depends on ownership is
// refused rather than assumed.
bool Owns(const ClientContext& ctx, std::string_view item) {
    const ShopView& shop = ctx.shopState.view;
    if (!shop.loaded) return false;
    for (const std::string& owned : shop.owned) {
        if (owned == item) return true;
    }
    return false;
}

// Replaces an out-of-range value with its default instead of clamping it to the nearest valid one,
// so a bad value never turns into the highest skin.
CosmeticLoadout Normalised(CosmeticLoadout loadout) {
    for (uint8_t* colour : {&loadout.characterSkin, &loadout.launcherSkin, &loadout.grenadeSkin, &loadout.hookSkin}) {
        if (*colour > kMaxCosmeticSkin) *colour = 0;
    }
    if (loadout.aura < -1 || loadout.aura > kMaxAura) loadout.aura = -1;
    // Appearance 2 is the first entry of RobotSkins and 0 needs no entry, so 1 has no meaning here
    // and becomes 0.
    if (loadout.robotAppearance < 2 || loadout.robotAppearance > kMaxRobotAppearance) loadout.robotAppearance = 0;
    if (loadout.launcherAppearance > 1) loadout.launcherAppearance = 0;
    return loadout;
}

// Takes the changes the player made on the equipment screens that the
// account may wear, and saves and announces the new choice.
void ApplyEquipmentChange(ClientContext& ctx, const CosmeticLoadout& before, const CosmeticLoadout& drawn) {
    const CosmeticLoadout after = Normalised(drawn);
    // Starts from the stored choice and takes over just the fields the player changed while
    // drawing. A refused field therefore keeps its stored value, and an untouched one is not
    // overwritten by what the effective loadout showed.
    CosmeticLoadout chosen = ctx.menu.cosmetics;
    const bool shop = ctx.shop != nullptr;
    if (after.characterSkin != before.characterSkin && ClientRobotColorAvailable(ctx, after.characterSkin)) {
        chosen.characterSkin = after.characterSkin;
    }
    if (after.launcherSkin != before.launcherSkin) chosen.launcherSkin = after.launcherSkin;
    if (after.grenadeSkin != before.grenadeSkin) chosen.grenadeSkin = after.grenadeSkin;
    if (after.hookSkin != before.hookSkin) chosen.hookSkin = after.hookSkin;
    if (after.aura != before.aura) {
        // Without a shop service every aura left by Normalised is accepted. With one, the player
        // may take the aura off (-1) or wear the solar one if it is owned.
        if (!shop || after.aura == -1 || (after.aura == kSolarAuraColour && Owns(ctx, kSolarAuraItem))) {
            chosen.aura = after.aura;
        }
    }
    if (after.robotAppearance != before.robotAppearance) {
        const uint8_t appearance = after.robotAppearance;
        // The test for 0 must come first: it keeps the index from going negative. Appearance 2
        // reads entry 0, appearance 5 entry 3.
        if (appearance == 0 || !shop || Owns(ctx, RobotSkins[appearance - 2].id)) chosen.robotAppearance = appearance;
    }
    if (after.launcherAppearance != before.launcherAppearance) {
        // Having no shop service is no exemption here: appearance 1 always needs the forge item in
        // a loaded shop view.
        if (after.launcherAppearance == 0 || Owns(ctx, kForgeItem)) chosen.launcherAppearance = after.launcherAppearance;
    }
    // This runs on each drawn frame, so leaving here keeps idle frames from saving the settings
    // and sending the cosmetics again.
    if (chosen == ctx.menu.cosmetics) return;
    ctx.menu.cosmetics = chosen;
    // A failed save changes the notice and nothing else: the choice stays active and is still
    // sent.
    ctx.menu.equipmentNotice = SaveClientSettings(ctx) ? i18n::Translate("Équipement sauvegardé")
                                                       : i18n::Translate("Choix actif · sauvegarde impossible");
    SendClientCosmetics(ctx);
}

void ApplyPageChange(ClientContext& ctx, const MenuActions& actions, bool keepTrail) {
    MenuUiState& menu = ctx.menu;
    const MenuPage target = actions.requestedPage;
    // The -1 that means no request leaves here too. The result page and page 14 cannot be reached
    // through a page request.
    if (target < 0 || target > kShopPage || target == kMatchResultPage || target == 14) return;
    if (!CanOpenMenuPage(ctx, target)) return;
    const MenuPage current = menu.currentPage;
    // Settled before navigating, while the page being left is still known. Coming from
    // matchmaking, the maps lead back to the play hub; coming from a page not listed here, the
    // earlier return page stands.
    if (target == kMapsPage) {
        if (current == kMatchmakingPage || current == kPlayHubPage) {
            menu.mapsReturnPage = kPlayHubPage;
        } else if (current == kHomePage || current == kLocalSetupPage || current == kTrainingSetupPage) {
            menu.mapsReturnPage = current;
        }
        menu.pageScroll = 0.0f;
    } else if (target != current) {
        menu.pageScroll = 0.0f;
    }
    NavigateToMenuPage(menu, target, actions.backNavigation, keepTrail);
    menu.focusedTextField = 0;
    ctx.statusMessage.clear();
    ctx.setup.setupScroll = 0.0f;
    // Read again after navigating, so that the panel, play mode and map list follow the page that
    // is really open.
    const MenuPage now = menu.currentPage;
    ctx.menuSettingsPanel = now == kSettingsPage ? 1 : 0;
    if (now == kTutorialPage) {
        menu.playMode = kTutorialPlay;
        menu.tutorialChapter = NextTutorialChapter(ctx);
    }
    if (now == kLocalSetupPage || now == kPlayHubPage || now == kMapsPage || now == kTrainingSetupPage) {
        // The mode is derived from the session setup, then the setup is adjusted to that mode, so
        // the two agree when the page opens.
        menu.playMode = PlayModeFor(ctx.setup.config);
        ConfigurePlayMode(ctx.setup.config, menu.playMode);
        if (now != kPlayHubPage) RefreshLocalMaps(ctx);
    }
}

// Works on the page open after ApplyPageChange, so a choice made together with a page request is
// judged by the page arrived at.
void ApplyPlayChoices(ClientContext& ctx, const MenuActions& actions) {
    MenuUiState& menu = ctx.menu;
    const MenuPage page = menu.currentPage;
    if (page != kTutorialPage && page != kPlayHubPage && page != kTrainingSetupPage) return;
    if (actions.playModeChoice >= kTrainingPlay && actions.playModeChoice <= kTutorialPlay) {
        menu.playMode = actions.playModeChoice;
        ConfigurePlayMode(ctx.setup.config, menu.playMode);
        if (menu.playMode == kTutorialPlay) menu.tutorialChapter = NextTutorialChapter(ctx);
    }
    // Checked after the mode choice, so a count picked in the same frame must suit the new mode,
    // not the old one.
    if (actions.playerCountChoice != -1 && PlayModeAllowsPlayers(menu.playMode, actions.playerCountChoice)) {
        ctx.setup.config.maxPlayers = actions.playerCountChoice;
    }
    if (actions.tutorialChapterChoice >= 0 && actions.tutorialChapterChoice <= 4) {
        menu.tutorialChapter = actions.tutorialChapterChoice;
    }
}

}  // namespace

bool HandleMenuScreens(ClientContext& ctx) {
    UpdateUiMouse(ctx);
    // While a tutorial start is pending the menu is still drawn, but its intents are dropped; a
    // back press is the one way to cancel from here.
    if (ctx.tutorial.startPending) {
        if (IsBackNavigationPressed(ctx)) StopTutorial(ctx);
        (void)DrawMenuScreenUi(ctx, IsUiPrimaryPointerDown(ctx), nullptr);
        return true;
    }
    switch (ctx.screen) {
        case 0:
            return HandleMenuScreen(ctx);
        case 1:
            return HandleSettingsScreen(ctx);
        case 3:
            return HandlePausedScreen(ctx);
        default:
            return false;
    }
}

MenuActions DrawMenuScreenUi(ClientContext& ctx, bool pointerDown, bool* keepTrail) {
    MenuViewState view = BuildMenuViewState(ctx, pointerDown);
    // Kept before rendering, because the render port edits view.equipped in place and
    // ApplyEquipmentChange needs both versions.
    const CosmeticLoadout before = view.equipped;
    MenuActions actions;
    // Without a render port nothing was edited, so no intents are reported and nothing is copied
    // back.
    if (ctx.render == nullptr) return actions;
    ctx.render->RenderMenu(view, ctx.menuSettingsPanel, actions);
    const MenuPage current = ctx.menu.currentPage;
    // The trail is kept when a page is requested away from a page other than home and the
    // return-page mark names the page being left.
    if (keepTrail != nullptr) {
        *keepTrail = actions.requestedPage != -1 && current != kHomePage && view.returnPageKnown &&
                     view.returnPage == current;
    }
    ApplyEquipmentChange(ctx, before, view.equipped);
    // With an account service present, an edit to the nickname in the view is dropped.
    if (ctx.account == nullptr) ctx.menu.nickname = view.nickname;
    ctx.menu.focusedTextField = view.focusedTextField;
    ctx.menu.pageScroll = view.pageScroll;
    // The whole setup is replaced, so a session started later in this frame uses the values as
    // just edited.
    ctx.setup = view.sessionSetup;
    StoreMenuViewSettings(ctx, view);
    return actions;
}

bool HandleMenuScreen(ClientContext& ctx) {
    MenuUiState& menu = ctx.menu;
    const bool accountWithoutPublic = ctx.account != nullptr && !CanPlayPublic(ctx.accountState);
    const bool localAllowed = CanPlayLocal(ctx.accountState);
    // A page opened earlier may have closed since, for example when play access changes, so this
    // is checked again before each draw.
    if (!CanOpenMenuPage(ctx, menu.currentPage)) {
        NavigateToMenuPage(menu, kHomePage, false, false);
        menu.focusedTextField = 0;
        ctx.menuSettingsPanel = 0;
    }
    // The trail must end with the current page. If it ends with 9 while page 5 is open, it is
    // stale and dropped. The account page is exempt, since the sign-in detour below opens it
    // without touching the trail.
    if (!menu.backTrail.empty() && menu.backTrail.back() != menu.currentPage && menu.currentPage != kAccountPage) {
        menu.backTrail.clear();
    }
    const bool accept = IsAcceptPressed(ctx);
    const bool back = IsBackNavigationPressed(ctx);
    // Read before drawing, which may move the focus, so the Enter that ends a text edit does not
    // also start a game.
    const bool editingText = menu.focusedTextField == kNicknameField || ctx.setup.nameFieldEditing;
    if (IsDebugOverlayTogglePressed(ctx)) ctx.settingsUi.showDebugUi = !ctx.settingsUi.showDebugUi;
    EnsureGameplayBindingsInitialized(ctx);
    const int panelAtStart = ctx.menuSettingsPanel;
    const bool comfort =
        BeginComfortFieldFrame(ctx.settingsUi, panelAtStart != 0 || menu.currentPage == kSettingsPage, back);

    bool keepTrail = false;
    MenuActions actions = DrawMenuScreenUi(ctx, IsUiPrimaryPointerDown(ctx), &keepTrail);
    // A dialog that handles the frame ends it here, so the remaining intents are dropped, though
    // the edit buffers are already stored.
    if (HandleSettingsDialog(ctx, actions.settings, menu.currentPage == kSettingsPage, back)) return true;
    // In these two update states quitting is the one intent still honoured.
    if (menu.updateState == 4 || menu.updateState == 5) {
        if (actions.quit && ctx.runtime != nullptr) ctx.runtime->RequestQuit();
        return true;
    }
    if (actions.downloadUpdate && (menu.currentPage == kHomePage || menu.currentPage == kNewsPage) &&
        ctx.update != nullptr) {
        ctx.update->Download();
        return true;
    }

    bool managedResultHandled = false;
    // A back press replaces everything drawn this frame, so a click made at the same time is lost.
    // It does not navigate while a key binding is being captured, or when the comfort field or the
    // page has used it.
    if (back && ctx.settingsUi.captureIndex < 0 && !comfort && !actions.backConsumed) {
        actions = MenuActions{};
        if (menu.currentPage == kHomePage) return true;
        actions.requestedPage = MenuReturnPage(ctx);
        actions.backNavigation = true;
        if (menu.currentPage == kMatchResultPage) {
            // The result flow gets a copy aimed at matchmaking, while the original keeps the
            // return page for ApplyPageChange. The flag stops the flow from running twice in one
            // frame.
            MenuActions toMatchmaking = actions;
            toMatchmaking.requestedPage = kMatchmakingPage;
            HandleManagedResultNavigation(ctx, toMatchmaking);
            managedResultHandled = true;
        }
    }
    // When neither local nor public play is allowed, asking for the play hub leads to sign-in
    // instead, with the hub remembered as the return page. Clearing the request stops
    // ApplyPageChange from navigating as well.
    if (!localAllowed && accountWithoutPublic && menu.currentPage == kHomePage &&
        actions.requestedPage == kPlayHubPage) {
        menu.signInReturnPage = kPlayHubPage;
        menu.currentPage = kAccountPage;
        actions.requestedPage = -1;
        actions.signIn = true;
    }
    // The toggle works from the panel open before drawing: 0 becomes 1, and 2 becomes 0.
    if (actions.settingsPanel == 0) {
        ctx.menuSettingsPanel = panelAtStart == 0 ? 1 : 0;
    } else if (actions.settingsPanel > 0) {
        ctx.menuSettingsPanel = actions.settingsPanel;
    }

    if (!managedResultHandled) HandleManagedResultNavigation(ctx, actions);
    // These flows run before ApplyPageChange, so the page requested in this frame is not open yet
    // when they act.
    HandleMatchmakingActions(ctx, actions);
    HandleAccountActions(ctx, actions);
    HandleProfileActions(ctx, actions);
    HandleShopActions(ctx, actions);
    HandleDevelopmentServerActions(ctx, actions);
    ApplySettingsActions(ctx, actions.settings);
    if (actions.settings.requestReturn) {
        actions.requestedPage = MenuReturnPage(ctx);
        actions.backNavigation = true;
    }
    if (actions.openCommunityLink && menu.currentPage == kNewsPage && ctx.runtime != nullptr) {
        ctx.runtime->OpenUrl(kCommunityInviteUrl);
    }

    ApplyPageChange(ctx, actions, keepTrail);
    ApplyPlayChoices(ctx, actions);
    if (actions.refreshLocalMaps) RefreshLocalMaps(ctx);
    // Follows the refresh, so when both are asked for the index applies to the new list.
    if (actions.selectLocalMap >= 0) SelectLocalMap(ctx, actions.selectLocalMap);
    PrepareMenuCatalogPreviews(ctx, actions.catalogPreviews);
    if (actions.favouriteToggle >= 0) ToggleFavoriteMap(ctx, actions.favouriteToggle);
    if (actions.openLocalSetup) {
        NavigateToMenuPage(menu, menu.mapsReturnPage == kTrainingSetupPage ? kTrainingSetupPage : kLocalSetupPage,
                           false, false);
        menu.playMode = PlayModeFor(ctx.setup.config);
        ConfigurePlayMode(ctx.setup.config, menu.playMode);
    }
    // Keeps the mode in step with a setup changed by the steps above, except where the player just
    // chose a mode or the tutorial is selected.
    if ((menu.currentPage == kLocalSetupPage || menu.currentPage == kTrainingSetupPage) &&
        menu.playMode != kTutorialPlay && actions.playModeChoice == -1) {
        menu.playMode = PlayModeFor(ctx.setup.config);
    }

    // Nothing starts on the frame the player quits, the keyboard start included.
    if (actions.quit) {
        if (ctx.runtime != nullptr) ctx.runtime->RequestQuit();
        return true;
    }
    // At most one of these starts per frame: joining wins over a local game, and that over a
    // tutorial chapter.
    if (actions.joinServer) {
        JoinRemoteSession(ctx);
    } else if (actions.startLocalGame) {
        StartLocalSession(ctx);
    } else if (actions.startTutorialChapter >= 0) {
        StartTutorial(ctx, actions.startTutorialChapter);
    }
    // Enter starts a game if nothing else claimed the frame. Requiring no page request keeps the
    // Enter that opened this page from starting a session at once.
    if (menu.currentPage == kLocalSetupPage && accept && !back && panelAtStart == 0 && !editingText &&
        !actions.joinServer && !actions.startLocalGame && actions.requestedPage == -1 && !actions.screenHandledInput) {
        StartLocalSession(ctx);
    }
    return true;
}

}  // namespace application::client::internal
