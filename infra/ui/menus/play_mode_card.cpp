/*
 * Draws one clickable card for a play mode and supplies the words and the picture region that go
 * with the mode. The card is built in layers: a dark panel, the illustration, the text block and
 * last the border, with the text beside the picture on wide cards and over its lower edge on
 * others. It keeps no state: the caller passes in selection and highlight and gets back whether
 * the card was clicked.
 */
#include "infra/ui/menus/play_mode_card.h"

#include <algorithm>

#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/toolkit/menu_illustration.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

namespace i18n = application::client::i18n;

// Out-of-range modes fall to the nearest end: -1 becomes 0 and 7 becomes 3.
int ClampMode(application::client::PlayMode mode) { return std::clamp(mode, 0, 3); }

constexpr Color kCardFill{5, 12, 21, 245};
constexpr Color kTextFill{4, 10, 19, 245};
// The same colour as kTextFill at zero alpha, so the gradient between them changes opacity only.
constexpr Color kTextFillClear{4, 10, 19, 0};
constexpr Color kLineSelected{173, 247, 249, 255};
constexpr Color kLine{183, 201, 221, 255};

}  // namespace

// The sheet holds two by two pictures, row by row. In a texture of 1024 by 1024, mode 2 gives the
// quarter at x 0, y 512, and mode 3 the one at 512, 512.
Rectangle PlayIllustrationRegion(Texture texture, application::client::PlayMode mode) {
    const int m = ClampMode(mode);
    const float w = (float)texture.width;
    const float h = (float)texture.height;
    return Rectangle{(float)(m % 2) * w / 2.0f, (float)(m / 2) * h / 2.0f, w / 2.0f, h / 2.0f};
}

PlayModePresentation PlayPresentation(application::client::PlayMode mode) {
    const auto t = [](const char* s) { return i18n::Translate(s); };
    switch (ClampMode(mode)) {
        case 0:
            return {t("ENTRAÎNEMENT"), t("Apprenez les bases du"), t("mouvement et du combat."),
                    MenuIcon::GraduationCap, t("Un espace libre pour travailler les sauts,"),
                    t("le grappin et le lance-grenade,"), t("sans limite de score ni de temps.")};
        case 1:
            return {t("DUEL"), t("Affrontez un autre joueur"), t("en 1v1."), MenuIcon::Swords,
                    t("Affrontez un autre joueur en 1 contre 1."), t("Maîtrisez vos trajectoires et vos tirs."),
                    t("Réglez le score et la durée avec la roue dentée.")};
        case 2:
            return {t("ZCATCH"), t("Capturez vos adversaires et"), t("restez le dernier joueur libre."),
                    MenuIcon::Skull, t("Les éliminations capturent les adversaires."),
                    t("Le dernier joueur libre remporte la manche."), t("À deux joueurs, le serveur joue en duel.")};
        // After the clamp only mode 3 gets here.
        default:
            return {t("TUTORIEL"), t("Découvrez les mécaniques"), t("essentielles du jeu."), MenuIcon::BookOpen,
                    t("Cinq parcours : sauts, grappin et Boostnade."), t("Reprenez votre progression, sans chrono."),
                    t("Les commandes suivent vos raccourcis.")};
    }
}

bool PlayModeCard(Rectangle rect, application::client::PlayMode mode, float s, bool selected, bool highlighted) {
    GetFrameContext().nextWidgetId();
    const int m = ClampMode(mode);
    const bool hovered = IsWidgetHovered(rect);
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;

    DrawAngledPanel(rect, 8.0f * s, kCardFill, kCardFill, Color{0, 0, 0, 0}, 0.0f, 0);

    PlayModePresentation texts = PlayPresentation(m);
    // The card for mode 0 stands for the custom game, so its own copy of the texts is changed;
    // PlayPresentation still gives other callers the training words, and the picture stays that of
    // mode 0.
    if (m == 0) {
        texts.title = i18n::Translate("PARTIE PERSONNALISÉE");
        texts.summary1 = i18n::Translate("Choisis ta carte et tes règles.");
        texts.summary2 = i18n::Translate("Entraînement, duel ou zCatch.");
        texts.icon = MenuIcon::Settings;
    }

    const auto& menu = render_internal::GetRenderState().assets.mainMenu;
    Texture picture = menu.playModes;
    Rectangle source = PlayIllustrationRegion(picture, m);
    // Texture id 0 means not loaded, and the tutorial then keeps its quarter of the shared sheet.
    // Otherwise the left two thirds of its own picture are used.
    if (m == 3 && menu.tutorialCourse.id != 0) {
        picture = menu.tutorialCourse;
        source = Rectangle{0.0f, 0.0f, 2.0f * (float)picture.width / 3.0f, (float)picture.height};
    }
    // A card of 400 by 200 is wide, as 400 exceeds 300: at scale 1 the picture covers x 1 to 173
    // and the text 184 to 384. On other cards the picture gives up 155 units of height, and never
    // goes below 0.
    const bool wide = w > 1.5f * h;
    const Rectangle art = wide ? Rectangle{x + s, y + s, 0.43f * w, h - 2.0f * s}
                               : Rectangle{x + s, y + s, w - 2.0f * s, std::max(h - 155.0f * s, 0.0f)};
    DrawMenuIllustration(picture, source, art, 7.0f * s, WHITE);

    float G = 0.0f, E = 0.0f, F = 0.0f;
    if (wide) {
        G = x + 0.46f * w;
        E = y + 30.0f * s;
        F = 0.5f * w;
    } else {
        // Measured up from the card's bottom at scale 1, the picture ends at 154, the fade runs
        // from 214 to 172 and the solid panel starts at 176. The overlaps hide the picture's edge
        // behind the text.
        E = y + h - 190.0f * s;
        DrawRectangleGradientV((int)(x + s), (int)(E - 24.0f * s), (int)(w - 2.0f * s), (int)(42.0f * s), kTextFillClear,
                               kTextFill);
        DrawAngledPanel(Rectangle{x + s, E + 14.0f * s, w - 2.0f * s, 175.0f * s}, 7.0f * s, kTextFill, kTextFill,
                        Color{0, 0, 0, 0}, 0.0f, 0);
        G = x + 20.0f * s;
        F = w - 40.0f * s;
    }

    DrawMenuIcon(texts.icon, Rectangle{G + (F - 46.0f * s) / 2.0f, E + 4.0f * s, 46.0f * s, 46.0f * s},
                 menu_style::White);
    DrawMenuTextFitted(texts.title, Rectangle{G, E + 58.0f * s, F, 42.0f * s}, 33.0f * s, menu_style::White, true);
    const Color line = selected ? kLineSelected : kLine;
    DrawMenuTextFitted(texts.summary1, Rectangle{G, E + 106.0f * s, F, 27.0f * s}, 26.0f * s, line, false);
    DrawMenuTextFitted(texts.summary2, Rectangle{G, E + 133.0f * s, F, 27.0f * s}, 26.0f * s, line, false);
    DrawMenuIcon(MenuIcon::ChevronRight, Rectangle{G + F - 26.0f * s, E + 163.0f * s, 22.0f * s, 22.0f * s},
                 selected ? menu_style::Cyan : menu_style::White);
    const char* footer = m == 0   ? i18n::Translate("SERVEUR LOCAL")
                         : m == 3 ? i18n::Translate("SOLO")
                                  : i18n::Translate("JUSQU’A 8 JOUEURS");
    DrawMenuText(footer, Vector2{G, E + 168.0f * s}, 20.0f * s, menu_style::Text, false, false, 0.025f);

    const bool lit = selected || highlighted || hovered;
    // Drawn last with clear fills, so the frame lies over picture and text panel. Hover and
    // highlight change only this frame; selection also recolours the summary and the chevron.
    DrawAngledPanel(rect, 8.0f * s, Color{0, 0, 0, 0}, Color{0, 0, 0, 0}, lit ? menu_style::Cyan : menu_style::Frame,
                    lit ? 2.0f * s : s, 0);

    // Only a click on the card counts here: it registers no menu control, so keyboard choice is
    // left to the caller.
    if (!IsWidgetClicked(rect)) return false;
    PlayUiClick();
    return true;
}

}  // namespace infra::ui
