#pragma once

// The checks both programs make on a tutorial scenario, and the exit-gate
// geometry both apply to their copy of the tutorial map.

#include <string>

#include "application/tutorial/definition.h"
#include "application/tutorial/state.h"
#include "core/game_map.h"

namespace application::tutorial {

// Shape flags that mark the pieces of the exit gates in a tutorial map. A piece
// is open as type 0 (no collision) and closed as type 2 (solid, not hookable).
inline constexpr uint8_t kGateFlagsA = 0xF0;
inline constexpr uint8_t kGateFlagsB = 0xF2;

// Are the chapter records sane. On failure `error` holds one sentence, passed
// through the translation hook.
bool ValidateDefinition(const Definition& definition, std::string& error);

// ValidateDefinition, then: are the chapter's points free and safe in `map`,
// and does every gate chapter find its gate.
bool ValidateMap(const Definition& definition, const core::GameMap& map, std::string& error);

// Opens or closes every gate piece of `map` for this chapter: the chapter's own
// gate follows `state.gateOpen` in the gate exercises, every other piece is
// closed. True when at least one shape changed.
bool ApplyChapterGeometry(core::GameMap& map, const Chapter& chapter, const State& state);

}  // namespace application::tutorial
