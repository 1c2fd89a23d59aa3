// Draws one menu page for a fixture view at a window size and writes the
// frame as a PNG: `menu_page_shot [--still] <view> <width>x<height> <file.png>`,
// run from any folder under a display (xvfb-run); it finds its data as the
// client does. "--still" draws the page as a player who reduced the menus'
// motion sees it, the same picture at every run. Views: "home" (the
// idle home page over the poster, as a new player sees it when no film
// plays), "quit" (the same page with its quit confirmation open) and
// "settings" (the settings page under the global header, for a signed-in
// administrator wearing the porcelain frame, with 12 500 credits), "servers"
// (the same player's direct-connection panel over the play hub, under the
// header) and "connecting" (the connection attempt over the hub wallpaper);
// "shop" (a signed-in player's shop on its first tab, with the service's
// offers), "shop-weapons", "shop-auras", "shop-munitions" and "shop-packs"
// (its other tabs), "shop-offer" (the same shop with the "Tison" offer open)
// "equipment" (the same player's equipment page on its robots),
// "equipment-launchers", "equipment-ammunition", "equipment-back",
// "equipment-auras" and "equipment-hook" (its other sections) and "news"
// (the same player's news page).
// "--lang <code>" draws the page in one of the client's languages through the
// catalog built into the client (French, the texts as written, when absent);
// "--texts" also prints every text the page drew, one a line.
// The frame is read back after the page's widgets, before the menu cursor.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "application/client/i18n/translate.h"
#include "application/client/menus/menu_view.h"
#include "application/client/online/profile_frame_history.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_shaders.h"
#include "infra/render/assets/assets.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menus/connection_screen.h"
#include "infra/ui/menus/home_cinema_screen.h"
#include "infra/ui/menus/menu_present_pass.h"
#include "infra/ui/menus/menu_screen.h"
#include "infra/ui/menus/play_menu_screen.h"
#include "infra/ui/pages/shop_balance.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"
#include "infra/files/data_folders.h"

namespace {

namespace ac = application::client;

Image shot{};

void ReadBack(const ac::MenuViewState&, const ac::MenuActions&) {
    rlDrawRenderBatchActive();
    if (shot.data != nullptr) UnloadImage(shot);
    shot = LoadImageFromScreen();
}

bool connecting = false;

void Frame(ac::MenuViewState& view) {
    ac::MenuActions actions;
    infra::ui::MenuPresentPass readBack{&view, &actions, &ReadBack, nullptr};
    infra::ui::MenuPresentPass::active = &readBack;
    if (connecting) {
        infra::ui::DrawConnectionAttempt(view);
    } else {
        infra::ui::DrawMenuScreen(view, 0, actions);
    }
    infra::ui::MenuPresentPass::active = nullptr;
}

constexpr const char* kShopTabs[] = {"shop", "shop-weapons", "shop-auras", "shop-munitions", "shop-packs"};
// The equipment page's sections, by their index there.
constexpr const char* kEquipmentSections[] = {"equipment", "equipment-launchers", "equipment-ammunition",
                                              "equipment-back", "equipment-auras", "equipment-hook"};

bool KnownView(const char* name) {
    for (const char* known : {"home", "quit", "settings", "servers", "connecting", "shop-offer", "news"}) {
        if (std::strcmp(name, known) == 0) return true;
    }
    for (const char* tab : kShopTabs) {
        if (std::strcmp(name, tab) == 0) return true;
    }
    for (const char* section : kEquipmentSections) {
        if (std::strcmp(name, section) == 0) return true;
    }
    return false;
}

// The equipment section a view shows, or -1.
int EquipmentSection(const char* name) {
    for (int k = 0; k < 6; ++k) {
        if (std::strcmp(name, kEquipmentSections[k]) == 0) return k;
    }
    return -1;
}

// The shop tab a view shows, or -1.
int ShopTab(const char* name) {
    for (int k = 0; k < 5; ++k) {
        if (std::strcmp(name, kShopTabs[k]) == 0) return k;
    }
    return std::strcmp(name, "shop-offer") == 0 ? 0 : -1;
}

ac::ShopItemView Piece(const char* id, const char* kind, const char* name) { return ac::ShopItemView{id, kind, name, ""}; }

ac::ShopOfferView ServiceOffer(const char* id, const char* name, const char* description, int price,
                               std::vector<ac::ShopItemView> items) {
    ac::ShopOfferView offer;
    offer.id = id;
    offer.name = name;
    offer.description = description;
    offer.price = price;
    offer.items = std::move(items);
    return offer;
}

// The offers the account service lists, for a player who owns "mistral".
std::vector<ac::ShopOfferView> ServiceOffers() {
    std::vector<ac::ShopOfferView> offers = {
        ServiceOffer("mistral", "Mistral", "Une carrosserie bleu glacier à visière turquoise, taillée pour filer avec le vent.",
                     350, {Piece("mistral", "robot_skin", "Mistral")}),
        ServiceOffer("astre", "Astre", "Une armure indigo et or aux ailes mécaniques articulées.", 1750,
                     {Piece("astre", "robot_skin", "Astre")}),
        ServiceOffer("nacre", "Nacre", "Une coque blanc nacré aux reflets roses, frappée d’un coquillage.",
                     450, {Piece("nacre", "robot_skin", "Nacre")}),
        ServiceOffer("silex", "Silex", "Un châssis de pierre grise monté sur une roue, à visière orange.", 900,
                     {Piece("silex", "robot_skin", "Silex")}),
        ServiceOffer("aubier", "Aubier", "Un être d’écorce protégé par un mantelet de feuilles.", 1450,
                     {Piece("aubier", "robot_skin", "Aubier")}),
        ServiceOffer("calame", "Calame", "Une carrosserie noire comme l’encre, aux cornes et à la visière rouges.", 650,
                     {Piece("calame", "robot_skin", "Calame")}),
        ServiceOffer("mire", "Mire", "Un robot vert au grand œil de visée jaune, qui ne perd rien de vue.", 750,
                     {Piece("mire", "robot_skin", "Mire")}),
        ServiceOffer("vepre", "Vêpre", "Une carrosserie violette aux couleurs du soir, cornes dressées et visière rose.",
                     1250, {Piece("vepre", "robot_skin", "Vêpre")}),
        ServiceOffer("tison", "Tison", "Une carrosserie rouge braise à visière orange, encore chaude de la forge.",
                     1050, {Piece("tison", "robot_skin", "Tison")}),
        ServiceOffer("forge", "Forge", "Un habillage de fonderie pour le lance-grenades.", 450,
                     {Piece("forge", "weapon_skin", "Forge")}),
        ServiceOffer("solar-aura", "Aura solaire", "Un liseré ambré suit les contours du personnage.", 300,
                     {Piece("solar-aura", "aura", "Aura solaire")}),
        ServiceOffer("forge-aura", "Pack Forge", "Le lance-grenades Forge et l’aura solaire réunis, pour moins cher.",
                     575, {Piece("forge", "weapon_skin", "Forge"), Piece("solar-aura", "aura", "Aura solaire")}),
    };
    // The service lists an owned offer at 0.
    offers[0].owned = true;
    offers[0].price = 0;
    return offers;
}

}  // namespace

int main(int argc, char** argv) {
    bool still = false;
    bool texts = false;
    const char* language = nullptr;
    while (argc > 1 && std::strncmp(argv[1], "--", 2) == 0) {
        if (std::strcmp(argv[1], "--still") == 0) {
            still = true;
        } else if (std::strcmp(argv[1], "--texts") == 0) {
            texts = true;
        } else if (std::strcmp(argv[1], "--lang") == 0 && argc > 2) {
            language = argv[2];
            --argc;
            ++argv;
        } else {
            break;
        }
        --argc;
        ++argv;
    }
    int width = 0, height = 0;
    if (argc != 4 || std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 ||
        !KnownView(argv[1])) {
        std::fprintf(stderr,
                     "usage: menu_page_shot [--still] [--texts] [--lang en|fr|es|de|pt-br] home|quit|settings|servers|connecting|shop|shop-weapons|shop-auras|"
                     "shop-munitions|shop-packs|shop-offer|"
                     "equipment[-launchers|-ammunition|-back|-auras|-hook]|news <width>x<height> <file.png>\n");
        return 2;
    }
    const bool quit = std::strcmp(argv[1], "quit") == 0;
    const bool servers = std::strcmp(argv[1], "servers") == 0;
    connecting = std::strcmp(argv[1], "connecting") == 0;
    infra::UseProgramDataFolders();
    if (language != nullptr) {
        ac::i18n::InstallCatalog();
        ac::i18n::SetLanguage(language);
    }
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(width, height, "Zelmoran");
    if (!IsWindowReady()) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    infra::render_internal::RenderState& state = infra::render_internal::GetRenderState();
    infra::render_internal::LoadAssets(state.assets);
    infra::ui::LoadHubArt();

    ac::MenuViewState view;
    view.currentPage = 0;
    view.pointer = core::Vec2{-1.0f, -1.0f};
    auto release = std::make_shared<ac::ReleaseInfo>();
    release->currentVersion = "0.9.4";
    view.releaseInfo = release;
    view.updateState = 2;
    view.windowMode = 0;
    view.reduceMenuMotion = still;
    if (std::strcmp(argv[1], "settings") == 0 || servers) {
        view.currentPage = servers ? 7 : 3;
        view.account = ac::AccountView{true, true, true, true, 3, "pilot-7", "Ada Lovelace", "", "", -1};
        ac::frame_detail::Account("pilot-7").equipped = 11;
        view.shop.enabled = view.shop.loaded = true;
        view.shop.balance = 12500;
    }
    const int shopTab = ShopTab(argv[1]);
    const int equipmentSection = EquipmentSection(argv[1]);
    const bool equipment = equipmentSection >= 0;
    const bool news = std::strcmp(argv[1], "news") == 0;
    if (shopTab >= 0 || equipment || news) {
        view.currentPage = equipment ? 8 : news ? 5 : 15;
        view.screenWidth = width;
        view.screenHeight = height;
        view.account = ac::AccountView{true, true, true, false, 3, "pilot-7", "Ada Lovelace", "", "", -1};
        view.shop.enabled = view.shop.loaded = true;
        view.shop.currency = "Éclats";
        view.shop.balance = 1200;
        view.shop.offers = ServiceOffers();
        view.shop.owned = {"mistral"};
        infra::ui::shop::Interaction& shop = infra::ui::shop::ShopInteraction();
        shop.account_id = view.account.playerId;
        shop.category = std::max(shopTab, 0);
        if (std::strcmp(argv[1], "shop-offer") == 0) shop.pending_offer_id = "tison";
        if (equipment) infra::ui::MenuInteractionState().equipmentSection = equipmentSection;
    }
    Frame(view);
    if (quit) {
        view.input.back = true;  // Escape on the idle home page
        Frame(view);
        view.input.back = false;
    }
    if (servers) infra::ui::detail::ServerAccess().open = true;  // "Serveurs" on the play hub
    // As the client builds it when a direct connection starts.
    if (connecting) view.statusMessage = std::string(ac::i18n::Translate("Connexion à ")) + "192.168.1.20:8303…";
    infra::ui::UiDrawRecorder recorder;
    if (texts) infra::ui::SetUiDrawRecorder(&recorder);
    Frame(view);
    infra::ui::SetUiDrawRecorder(nullptr);
    for (const infra::ui::UiDrawRecord& draw : recorder.OfKind(infra::ui::UiDrawKind::Text)) {
        std::printf("text: %s\n", draw.text.c_str());
    }

    const bool written = shot.data != nullptr && ExportImage(shot, argv[3]);
    if (shot.data != nullptr) UnloadImage(shot);
    infra::ui::home::DisposeCinema();
    infra::ui::UnloadHubArt();
    infra::ui::UnloadSdfShader();
    infra::ui::UnloadBoxShader();
    infra::render_internal::UnloadAssets(state.assets);
    CloseWindow();
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("%s\n", argv[3]);
    return 0;
}
