#pragma once

// Turns a material Input into its images: validates it, paves the stone grid,
// builds the pixel geometry and the initial state, runs the rules in order and
// encodes the result. In stage mode a pipeline keeps what it built so that a
// following call re-runs only the rules from the first changed one on.

#include <memory>
#include <string>

#include "material_lab/model.h"

namespace material_lab {

namespace detail {

struct Geometry;
struct State;

// The first failure message of the Input, empty when it is valid.
std::string validate(Input const& input);

// Runs one rule; a disabled rule does nothing.
void apply(State& state, Rule const& rule, Geometry const& geometry);

}  // namespace detail

class Pipeline {
public:
    Pipeline();
    ~Pipeline();
    Pipeline(Pipeline const&) = delete;
    Pipeline& operator=(Pipeline const&) = delete;

    // Never throws for bad input or a failed paving: those come back with ok
    // false and their message. Only allocation failure propagates.
    Output generate(Input const& input);

private:
    struct Cache;
    std::unique_ptr<Cache> cache_;
};

}  // namespace material_lab
