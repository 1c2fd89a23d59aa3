/*
 * Draws the equipment page: a playable fitting room beside or above a panel where the player
 * browses a section, opens an item and picks a colour. One static Wardrobe keeps the section,
 * step, item and colour between frames, while equipmentSection in the shared menu state says which
 * section is wanted. A frame first settles that state from page entry, player change, back and a
 * reward colour, then builds the preview, then draws the panel. Choices made in the panel
 * therefore reach the fitting room on the next frame.
 */
#include "infra/ui/pages/customization_screen.h"

#include <algorithm>
#include <optional>

#include "application/i18n.h"
#include "application/robot_skins.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_text.h"
#include "infra/input/gameplay_bindings.h"
#include "infra/input/pointer_input.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/pages/equipment_details.h"
#include "infra/ui/pages/equipment_items.h"
#include "infra/ui/pages/fitting_room.h"
#include "infra/ui/pages/profile_frame_loadout.h"
#include "infra/ui/pages/profile_statistics.h"
#include "infra/ui/pages/wardrobe_head.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_scroll.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/page_layout.h"
#include "infra/ui/toolkit/page_shell.h"

namespace infra::ui {

namespace ac = application::client;
using ac::i18n::Translate;

namespace equipment {

namespace {

constexpr int kPage = 8;

Rectangle Up(Rectangle r, float offset) { return Rectangle{r.x, r.y - offset, r.width, r.height}; }

// Moves everything that scrolls; the viewport stays put, as it is the fixed window the content
// scrolls in.
EquipmentLayout Scrolled(EquipmentLayout layout, float offset) {
    for (Rectangle& tab : layout.tabs) tab = Up(tab, offset);
    layout.frameRow = Up(layout.frameRow, offset);
    layout.room = Up(layout.room, offset);
    layout.panel = Up(layout.panel, offset);
    layout.body = Up(layout.body, offset);
    return layout;
}

// Starts a section over at the collection step, on the item equipped there. It leaves the fitting
// room alone, so a caller that needs a fresh room has to reset it too.
void Reinitialise(Wardrobe& wardrobe, const ac::MenuViewState& view, int section, float& scroll, bool keepScroll) {
    wardrobe.owner = view.account.playerId;
    wardrobe.resumeOnReturn = false;
    wardrobe.returnToAchievements = false;
    wardrobe.section = section;
    BeginStep(wardrobe, Step::Collection, EquippedItem(view.equipped, section), view.equipped);
    if (!keepScroll) scroll = 0.0f;
}

// The robot's name over the room and whether it shows a try-on.
void DrawCaptions(const EquipmentLayout& layout, const application::CosmeticLoadout& preview, bool trying) {
    const float W = static_cast<float>(GetScreenWidth());
    const Rectangle room = layout.room;
    const float pad = std::clamp(W * 0.02f, 16.0f, 29.0f);
    const float nameSize = std::clamp(W * 0.047f, 36.0f, 63.0f);
    const float width = room.width - 2 * pad;
    Ink(Translate(trying ? "Essayage" : "Équipé"), Rectangle{room.x + pad, room.y + pad, width, 16}, 13 / 1.172f,
        Color{195, 214, 232, 255}, false, 0);
    std::string name{application::client::CardinalName};
    for (const application::RobotSkin& skin : application::RobotSkins) {
        if (skin.code == preview.robotAppearance && skin.code >= 2) name = skin.displayName;
    }
    if (!(width > 0.0f) || name.empty()) return;
    float size = 1.276f * nameSize;
    const float measured = MeasureMenuText(name.c_str(), size, true, -0.018f).x;
    // Shrinks in proportion: a name 400 wide in a space of 300 is drawn at 0.75 of the size, and
    // the y offset below keeps it centred on the same height.
    if (measured > width) size *= width / measured;
    DrawMenuText(name.c_str(), Vector2{room.x + pad, room.y + pad + 18 + (nameSize - size) * 0.5f}, size,
                 Color{246, 242, 233, 255}, true, false, -0.018f);
}

}  // namespace

// Takes the side margins as equal, so g, twice x plus w, is the page width that picks the
// arrangement: side by side above 830, stacked otherwise. With x 40 and w 1120, g is 1200, the
// room is 1100 * 1.23 / 2.23 = 606.7 wide and 404.5 high, the panel 493.3 wide and m 450.5, enough
// for 4 colour columns. The panel and body heights stay 0 because they depend on the content; the
// caller fills in the panel's.
EquipmentLayout ResolveEquipmentLayout(Rectangle content, float scale) {
    EquipmentLayout layout;
    const float x = content.x, y = content.y, w = content.width;
    const float g = 2 * x + w;
    layout.viewport = Rectangle{x, y, w + 14, content.height};
    layout.scale = std::clamp(scale, 0.7f, 1.0f);
    int columns = 3;
    float cx = 0.0f, m = 0.0f;
    if (g > 830) {
        const float separation = g > 1090 ? 20.0f : 13.0f;
        layout.gap = g > 1090 ? std::min(g * 0.017f, 25.0f) : std::max(g * 0.017f, 16.0f);
        const float rw = (w - separation) * 1.23f / 2.23f;
        layout.room = Rectangle{x, y, rw, rw / 1.5f};
        layout.panel = Rectangle{x + rw + separation, y, w - rw - separation, 0};
        cx = layout.panel.x + layout.gap + 1;
        m = layout.panel.width - 2 * (layout.gap + 1);
    } else {
        layout.stacked = true;
        layout.gap = 16;
        layout.room = Rectangle{x, y, w, w / 1.58f};
        layout.panel = Rectangle{x, y + w / 1.58f + 13, w, 0};
        cx = x + 17;
        m = w - 34;
        if (g <= 450) columns = 2;
    }
    // Six tabs make 2 rows in 3 columns and 3 rows in 2. The column count has to divide 6, or the
    // frame row would cover the last tabs.
    const int rows = 6 / columns;
    const float tabTop = layout.panel.y + layout.gap + 1 + 41;
    const float P = (m - 6.0f * static_cast<float>(columns - 1)) / static_cast<float>(columns);
    for (int i = 0; i < 6; ++i) {
        layout.tabs[static_cast<size_t>(i)] = Rectangle{cx + static_cast<float>(i % columns) * (P + 6),
                                                        tabTop + static_cast<float>(i / columns) * 68, P, 62};
    }
    const float grid = 68.0f * static_cast<float>(rows);
    layout.frameRow = Rectangle{cx, tabTop + grid, m, 62};
    layout.body = Rectangle{cx, tabTop + grid + 99, m, 0};
    layout.colourColumns = m >= 430 ? 4 : 3;
    return layout;
}

namespace detail {

Wardrobe& PageWardrobe() {
    static Wardrobe draft;
    return draft;
}

// Falls back one field at a time: a colour of 16 becomes 0, a robotAppearance of 1 or 11 becomes
// 0, and an aura outside -1 to 0xFFFFFF becomes -1.
application::CosmeticLoadout Sanitised(application::CosmeticLoadout loadout) {
    for (uint8_t* colour : {&loadout.characterSkin, &loadout.launcherSkin, &loadout.grenadeSkin, &loadout.hookSkin}) {
        if (*colour > 15) *colour = 0;
    }
    if (loadout.aura < -1 || loadout.aura > 0xFFFFFF) loadout.aura = -1;
    if (loadout.robotAppearance < 2 || loadout.robotAppearance > 10) loadout.robotAppearance = 0;
    if (loadout.launcherAppearance > 1) loadout.launcherAppearance = 0;
    return loadout;
}

WorkshopOutfit PreviewOutfit(const ac::MenuViewState& view, const Wardrobe& wardrobe) {
    WorkshopOutfit outfit = WithLocalPreferences(OutfitFor(view));
    const bool open = wardrobe.step != Step::Collection && wardrobe.section < kSectionCount;
    // The open item goes in last, over whatever is tried on in its section, and into this copy, so
    // merely looking at an item does not store it.
    if (open) outfit.slots[static_cast<size_t>(SectionOf(wardrobe.item))] = wardrobe.item;
    return outfit;
}

// Layers the look on the equipped loadout: first the filled slots, then the open item once more
// with the chosen colour, which must come last or the slot's version would win. Comparing skips
// all this and shows what is equipped.
application::CosmeticLoadout PreviewLoadout(const ac::MenuViewState& view, const Wardrobe& wardrobe) {
    if (wardrobe.comparing) return view.equipped;
    const WorkshopOutfit outfit = PreviewOutfit(view, wardrobe);
    const bool open = wardrobe.step != Step::Collection && wardrobe.section < kSectionCount;
    application::CosmeticLoadout preview = view.equipped;
    for (const std::optional<Item>& slot : outfit.slots) {
        if (slot) preview = ApplyPiece(preview, *slot);
    }
    if (open) preview = ApplyPieceWithColour(preview, wardrobe.item, wardrobe.colour);
    return preview;
}

render_internal::FittingRoomParts PreviewParts(const ac::MenuViewState& view, const Wardrobe& wardrobe) {
    constexpr size_t kLauncher = 1, kAmmunition = 2, kBack = 3;
    WorkshopOutfit outfit = PreviewOutfit(view, wardrobe);
    if (wardrobe.comparing) {
        // Comparing has to undo the try-on here as well, since these parts come from the outfit
        // and not from the loadout.
        for (const size_t slot : {kLauncher, kAmmunition, kBack}) {
            outfit.slots[slot] = EquippedItem(view.equipped, static_cast<int>(slot));
        }
    }
    render_internal::FittingRoomParts parts;
    const std::optional<Item>& launcher = outfit.slots[kLauncher];
    if (launcher && launcher->kind == 7) parts.robot = launcher->variant;
    const std::optional<Item>& back = outfit.slots[kBack];
    // A filled back slot decides alone, and the equipped robotAppearance counts only when the slot
    // is empty. Trying on another back piece therefore hides the wings of a robot with appearance
    // 3.
    parts.wings = back ? *back == Item{9, 0} : view.equipped.robotAppearance == 3;
    const Item ammunition = outfit.slots[kAmmunition] ? *outfit.slots[kAmmunition] : EquippedItem(view.equipped, 2);
    if (ammunition == Item{15, 0}) parts.ammoFlightArt = "ammo-flight-prism";
    if (ammunition == Item{14, 0}) parts.ammoFlightArt = "ammo-flight-comet";
    parts.hasRobot = parts.hasLauncherChoice = parts.compactLauncher = true;
    return parts;
}

// A stored try-on or a changed loadout is enough for a yes. The last test is for an open item that
// leaves the loadout as it is: it is compared with the item from the local preferences or, without
// one, the equipped item.
bool Trying(const ac::MenuViewState& view, const Wardrobe& wardrobe, const application::CosmeticLoadout& preview) {
    if (wardrobe.comparing) return false;
    const WorkshopOutfit& stored = OutfitFor(view);
    if (stored.Active() != stored.slots.end() || preview != view.equipped) return true;
    if (wardrobe.step == Step::Collection || wardrobe.section >= kSectionCount) return false;
    const std::optional<Item> kept = WithLocalPreferences(WorkshopOutfit{}).slots[static_cast<size_t>(wardrobe.section)];
    const Item current = kept ? *kept : EquippedItem(view.equipped, wardrobe.section);
    return wardrobe.item != current;
}

// Predicts where the panel's content will end, because the background is painted before it. The
// constants have to follow the spacing used by the functions that draw each step.
float PanelBottom(const ac::MenuViewState& view, const Wardrobe& wardrobe, const EquipmentLayout& layout) {
    const Rectangle body = layout.body;
    if (wardrobe.section == 6) {
        const bool administrator = !view.account.playerId.empty() && view.account.accountState == 3 &&
                                   view.account.isAdministrator;
        return body.y + ResolveProfileFrameLoadoutLayout(body, administrator ? 13 : 11).contentHeight;
    }
    if (wardrobe.step == Step::Colors) {
        // 15 is the highest colour Sanitised lets through, so 15 / colourColumns is the index of
        // the last row: 3 with 4 columns, giving 3 * 68 + 390 = 594 at scale 1, and 5 with 3
        // columns, giving 730.
        return body.y + layout.scale * (static_cast<float>(15 / layout.colourColumns) * 68 + 390);
    }
    // An empty section still reserves one row. Seven entries in 3 columns give (7 - 1) / 3 = 2
    // further rows, so the bottom is 33 + 168 + 78 + 48 = 327 below body.y.
    const int entries = std::max(static_cast<int>(Entries(wardrobe.section).size()), 1);
    const int columns = equipment::detail::CollectionColumns(wardrobe.section, layout);
    float bottom = body.y + 33 + static_cast<float>((entries - 1) / columns) * 84 + 78 + 48;
    if (wardrobe.step == Step::Details) {
        const WorkshopOutfit& stored = OutfitFor(view);
        const bool row = !IsOwned(view, wardrobe.item) || equipment::detail::IsLocalOnly(wardrobe.item) ||
                         stored.Active() != stored.slots.end();
        if (row) bottom += 33;
        if (!view.equipmentNotice.empty()) bottom += 24;
    }
    return bottom;
}

}  // namespace detail

}  // namespace equipment

void DrawCustomizationScreen(ac::MenuViewState& view, ac::MenuActions& actions, bool returned) {
    using namespace equipment;
    MenuInteraction& menu = MenuInteractionState();
    menu.equipmentSection = std::clamp(menu.equipmentSection, 0, 6);
    Wardrobe& wardrobe = equipment::detail::PageWardrobe();
    float& scroll = menu.scrollOffset[kPage];

    // Entering the page starts the wardrobe over, unless the player comes
    // back from the shop or the achievements the page sent them to.
    const int lastPage = menu.menuId;
    bool entered = lastPage != view.currentPage;
    // The flag is used up by the first return, so a later entry starts afresh. A change of player
    // still resets, through ownerChanged.
    if (returned && wardrobe.resumeOnReturn && (lastPage == 10 || lastPage == 15)) {
        entered = false;
        wardrobe.resumeOnReturn = false;
    }
    const bool ownerChanged = wardrobe.owner != view.account.playerId;

    const PageLayout hub = ResolveHubPageLayout(static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight()));
    const EquipmentLayout fixed = ResolveEquipmentLayout(PageContentWithoutSidebar(hub), hub.scale);
    const std::optional<application::Colorway> reward = TakeRewardColorPreview();

    // Over the fitting room the keys and buttons it plays with are its own.
    const bool resetting = entered || ownerChanged || reward.has_value() || wardrobe.section != menu.equipmentSection;
    // When the state is about to be reset the scroll will be 0, so the unscrolled room is tested.
    // Clipping to the viewport keeps a room scrolled out of sight from taking input.
    const Rectangle room = GetCollisionRec(resetting ? fixed.room : Up(fixed.room, scroll), fixed.viewport);
    const bool overRoom = room.width > 0.0f && room.height > 0.0f &&
                          CheckCollisionPointRec(Vector2{view.pointer.x, view.pointer.y}, room) && IsWindowFocused() &&
                          IsPointerInsideWindow() && view.resolutionConfirmSeconds <= 0;
    RouteFittingRoomNavigation(view, actions, overRoom, GetGameplayKeyBindings(), FittingRoomGamepad());

    BeginPageShell(view, Translate("Équipement"), 0, actions, true, 0, true);

    view.equipped = equipment::detail::Sanitised(view.equipped);

    // Back steps out of the colours and the details before it leaves the page.
    const bool back = view.input.back || (actions.backNavigation && actions.requestedPage >= 0);
    const auto reset = [&] {
        wardrobe.fittingRoom.reset();
        Reinitialise(wardrobe, view, menu.equipmentSection, scroll, false);
    };
    if (back) {
        // On the first frame the step is left over from an earlier visit, so back must not act on
        // it.
        if (entered || ownerChanged) {
            reset();
        } else if (wardrobe.step != Step::Collection) {
            // Goes one step at a time, Colors to Details and Details to Collection, and cancels
            // the page change with -1. At Collection none of this runs and the request to leave
            // stands. A colour preview reached from page 10 goes straight back there.
            wardrobe.step = wardrobe.step == Step::Colors ? Step::Details : Step::Collection;
            if (wardrobe.returnToAchievements && view.returnPageKnown && view.returnPage == 10) {
                actions.requestedPage = 10;
                actions.backNavigation = true;
            } else {
                actions.requestedPage = -1;
                actions.backNavigation = false;
            }
            wardrobe.returnToAchievements = false;
            actions.backConsumed = true;
            scroll = 0.0f;
        }
    } else if (entered || ownerChanged) {
        reset();
    }
    if (wardrobe.section != menu.equipmentSection) Reinitialise(wardrobe, view, menu.equipmentSection, scroll, false);
    // Has to follow the resets above, which would otherwise wipe the reward's step and colour.
    if (reward) {
        menu.equipmentSection = 0;
        if (entered || ownerChanged) wardrobe.fittingRoom.reset();
        wardrobe.owner = view.account.playerId;
        wardrobe.section = 0;
        wardrobe.item = Item{0, 0};
        wardrobe.step = Step::Colors;
        wardrobe.colour = *reward;
        wardrobe.comparing = false;
        wardrobe.availableOnly = false;
        wardrobe.resumeOnReturn = false;
        wardrobe.returnToAchievements = view.returnPageKnown && view.returnPage == 10;
        wardrobe.focusSelection = menu.focusShown;
        scroll = 0.0f;
    }
    // The colour step is for owned items. Falling back to Details also makes the next line replace
    // the colour by the equipped one, a reward colour included.
    if (wardrobe.step == Step::Colors && !IsOwned(view, wardrobe.item)) wardrobe.step = Step::Details;
    if (wardrobe.step == Step::Details) wardrobe.colour = LoadoutColour(wardrobe.item, view.equipped);
    // Taken after back and the reward are dealt with, so the test at the end sees just the changes
    // made while drawing.
    const Step stepBefore = wardrobe.step;

    BeginMenuScroll(fixed.viewport, scroll);
    EquipmentLayout layout = Scrolled(fixed, scroll);

    const application::CosmeticLoadout preview = equipment::detail::PreviewLoadout(view, wardrobe);
    {
        const render_internal::FittingRoomParts parts = equipment::detail::PreviewParts(view, wardrobe);
        const render_internal::FittingRoomParts* previous = render_internal::fittingRoomParts;
        // The pointer refers to a local, so the previous value must be put back before the block
        // ends.
        render_internal::fittingRoomParts = &parts;
        DrawPlayableFittingRoom(layout.room, preview, view, wardrobe.fittingRoom);
        render_internal::fittingRoomParts = previous;
    }
    const bool trying = equipment::detail::Trying(view, wardrobe, preview);
    DrawCaptions(layout, preview, trying);

    const float panelBottom = equipment::detail::PanelBottom(view, wardrobe, layout);
    layout.panel.height = panelBottom + layout.gap + 1 - layout.panel.y;
    Modifier panel;
    panel.fill = Color{30, 43, 51, 255};
    panel.fillEnd = Color{24, 34, 41, 255};
    panel.gradientAngle = 130;
    panel.borderTop = panel.borderRight = panel.borderBottom = panel.borderLeft = Color{66, 84, 93, 255};
    panel.borderWidths = {1, 1, 1, 1};
    panel.radii = {8, 8, 8, 8};
    DrawSdfBox(layout.panel, panel, false);
    DrawHubGrain(Rectangle{layout.panel.x + 2, layout.panel.y + 2, layout.panel.width - 4, layout.panel.height - 4}, 6);

    const WorkshopOutfit outfit = WithLocalPreferences(OutfitFor(view));
    const int chosen = DrawWardrobeHead(layout, view, outfit, preview.grenadeSkin, wardrobe.section, trying);
    if (chosen >= 0) {
        menu.equipmentSection = chosen;
        if (entered || ownerChanged) wardrobe.fittingRoom.reset();
        // Keeps the scroll, so the tabs stay where the player pressed them. The switch comes
        // before the content is drawn, so the new section shows in this same frame.
        Reinitialise(wardrobe, view, chosen, scroll, true);
    }

    float bottom = layout.body.y;
    if (wardrobe.section == 6) {
        bottom = DrawProfileFrameLoadout(view, layout.body, preview, layout.scale);
    } else if (wardrobe.step == Step::Collection) {
        bottom = DrawCollection(view, actions, layout, wardrobe);
    } else if (wardrobe.step == Step::Details) {
        DrawCollection(view, actions, layout, wardrobe);
        bottom = DrawDetails(view, actions, layout, wardrobe);
    } else {
        bottom = DrawColors(view, actions, layout, wardrobe);
    }

    // Takes the lowest of content, room and panel, as the room can reach below a short panel. All
    // of them carry the same scroll offset, so subtracting room.y cancels it.
    const float contentBottom = std::max({bottom + layout.gap + 1, layout.room.y + layout.room.height,
                                          layout.panel.y + layout.panel.height});
    EndMenuScroll(fixed.viewport, scroll, contentBottom - layout.room.y + 8);
    // Side by side, a new step starts at the top; when stacked, that would take the player back up
    // to the room and away from the panel.
    if (wardrobe.step != stepBefore && !layout.stacked) scroll = 0.0f;
    EndPageShell(nullptr);
}

}  // namespace infra::ui
