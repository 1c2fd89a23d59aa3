#pragma once

#include <cstdint>
#include <string_view>

namespace infra::svg {

// "#rgb", "#rrggbb", "rgb(r, g, b)" (numbers or percentages) or a colour
// keyword, as 0xRRGGBB. Throws SvgError on anything else.
uint32_t ParseColor(std::string_view text);

}  // namespace infra::svg
