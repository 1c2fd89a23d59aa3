#pragma once

// One page of a stone-faced shape as colour and normal images: the shape
// becomes a grid of stone cells whose lines follow its straight edges, a
// coverage and joint plane for the page's window and a tuned material, which
// the procedural material pipeline turns into pixels. Pure, any thread.

#include <string>

#include "application/stone_layout.h"
#include "application/stone_records.h"
#include "material_lab/model.h"

namespace application {

// Never throws for bad input: a failure comes back with ok false and its
// French message, empty images and no blocks.
StoneBake GenerateStone(const StoneRequest& request);

namespace stone_detail {

// The request's checks in order and the pipeline Input for its page. False
// with the failure message when a check fails.
bool BuildStoneInput(const StoneRequest& request, const StoneLayout& layout, const StonePage& page,
                     material_lab::Input& input, std::string& error);

// The default material tuned by the shape's relief height, wear and variation.
material_lab::Material TunedStoneMaterial(const TerrainMaterial& material);

}  // namespace stone_detail
}  // namespace application
