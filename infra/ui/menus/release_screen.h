#pragma once

// The news page: the featured collection leading to the shop or to a try-on,
// the community link, the update button and the installed release notes.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "application/client/menus/menu_view.h"
#include "application/client/session/release_info.h"
#include "raylib_core/raylib.h"

namespace infra::ui::release {

struct NoteLine {
    float y = 0.0f;  // from the card's top
    float size = 0.0f;
    bool title_line = false;
    std::string text;
};

struct NoteCard {
    float top = 0.0f;  // from the top of the stack
    float height = 0.0f;
    std::string heading;
    bool current = false;
    std::vector<NoteLine> lines;
};

struct NotesLayout {
    std::shared_ptr<const application::client::ReleaseInfo> info;
    std::string language;
    float width = -1.0f;
    float scale = -1.0f;
    float height = 0.0f;
    std::vector<NoteCard> cards;
    int builds = 0;  // how many times the layout was laid out, for the tests
};

// The cached layout of the notes, laid out again when the notes object, the
// language, the width or the scale changes.
const NotesLayout& LayoutNotes(const std::shared_ptr<const application::client::ReleaseInfo>& info, float width,
                               float scale);

namespace detail {
// The collection block's two cards at the window's size.
struct CollectionCards {
    std::array<Rectangle, 2> cards{};
    float used = 0.0f;  // the block's height, trailing gap included
};
CollectionCards ResolveCollectionCards(Rectangle area, float screenWidth, float screenHeight);
// The shop offer and the fitting pack of card k (0 "astre", 1 "forge-aura"); null when none.
const application::client::ShopOfferView* CardOffer(const application::client::MenuViewState& view, int k);
const application::client::ShopOfferView* CardPack(int k);
}  // namespace detail

}  // namespace infra::ui::release
