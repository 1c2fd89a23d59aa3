/*
 * Computes the page's rectangles without drawing or reading input. Space is claimed from the
 * bottom up: first the detail panel when there are servers, then the notice line, and the list
 * takes what remains under the header. Row rectangles come last because their width depends on
 * whether they overflow that list.
 */
#include "infra/ui/menus/development_servers_layout.h"

#include <algorithm>

namespace infra::ui {

DevelopmentServersLayout ResolveDevelopmentServersLayout(Rectangle area, float s, int count, float scroll,
                                                         bool notice) {
    DevelopmentServersLayout l;
    const float x = area.x, y = area.y, w = area.width, b = area.y + area.height;
    l.scale = s;
    l.header = Rectangle{x, y, w, 44.0f * s};
    float end = b;
    if (count > 0) {
        l.compact = w < 900.0f * s;
        const float dh = (l.compact ? 190.0f : 130.0f) * s;
        l.detail = Rectangle{x, b - dh, w, dh};
        const float k = (l.compact ? 40.0f : 384.0f) * s;
        l.detailTitle = Rectangle{x + 20.0f * s, l.detail.y + 12.0f * s, w - k, 32.0f * s};
        l.detailText = Rectangle{x + 20.0f * s, l.detail.y + 51.0f * s, w - k, 62.0f * s};
        l.join = l.compact ? Rectangle{x + 20.0f * s, b - 62.0f * s, w - 40.0f * s, 48.0f * s}
                           : Rectangle{x + w - 344.0f * s, b - 130.0f * s + 39.0f * s, 322.0f * s, 56.0f * s};
        // The detail panel takes its height plus a 10-unit gap from the list, so without servers
        // the notice and empty panel can reach further down.
        end = l.detail.y - 10.0f * s;
    }
    if (notice) {
        l.notice = Rectangle{x, end - 28.0f * s, w, 28.0f * s};
        end = l.notice.y - 6.0f * s;
    }
    const float top = y + 56.0f * s;
    l.list = Rectangle{x, top, w, std::max(end - top, 1.0f)};
    l.empty = Rectangle{x, top, w, std::min(l.list.height, 220.0f * s)};
    if (count <= 0) return l;
    const float pitch = 78.0f * s;
    // The last row has no gap after it: five rows at scale 1 need 5 * 78 - 8 = 382 pixels.
    l.contentHeight = (float)count * pitch - 8.0f * s;
    l.scrolls = l.contentHeight > l.list.height + 0.5f;
    const float rowWidth = l.scrolls ? w - std::max(16.0f * s, 14.0f) : w;
    l.rows.reserve((size_t)count);
    for (int i = 0; i < count; ++i) l.rows.push_back(Rectangle{x, top + (float)i * pitch - scroll, rowWidth, 70.0f * s});
    return l;
}

}  // namespace infra::ui
