/*
 * Answers the client's map import calls by handing each to a shared helper: picker requests go
 * through Pick, outside maps to the ddnet importer and single images to ImportMapImage. It also
 * builds the list of shipped images from three fixed tables, walked in order, with Add loading and
 * labelling one entry at a time. The adapter keeps no state beyond the picker pointer, so its
 * calls need no particular order.
 */
#include "infra/adapters/map_tools/map_import_adapter.h"

#include <array>

#include "infra/adapters/map_tools/ddnet_map.h"
#include "infra/maps/map_image_import.h"
#include "infra/files/data_folders.h"

namespace infra::adapters {
namespace {

using application::client::FilePickerKind;

constexpr char kOwnCredit[] = "CC0 - created for Zelmoran";
constexpr char kArenaCredit[] = "Created for Zelmoran (AI-generated)";
// The shipped pack is painted by the project's own generator, so its source
// and author are named as such.
constexpr char kPackSource[] = " - Zelmoran generator";
constexpr char kPackCredit[] = "CC0-1.0 - Zelmoran art team, Zelmoran generator";

// One shipped image; `file` is relative to a folder that the loop over its table chooses, and
// `credit` becomes the attribution.
struct Listed {
  const char* file;
  const char* name;
  const char* category;
  const char* credit;
};

// The first eleven take their category from their place: the first five that
// load are materials, the rest decor.
constexpr std::array<const char*, 11> kEditorBasics = {"rock",  "metal", "wood",     "earth", "future", "plant",
                                                       "boulder", "sign", "building", "pipe",  "crate"};

// These paths start at the root itself, unlike those of kPack. The size has to match the entries:
// a larger one would compile and leave null pointers, from which Add's strings cannot be built.
constexpr std::array<Listed, 7> kArena = {{
    {"assets/map_editor/graphic_arena/industrial-rim.png", "industrial-rim", "Materials", kArenaCredit},
    {"assets/map_editor/industrial/service-pipes.png", "Tuyaux", "Decor", kArenaCredit},
    {"assets/map_editor/industrial/supply-crate.png", "Caisse", "Decor", kArenaCredit},
    {"assets/map_editor/industrial/industrial-fern.png", "Vegetation", "Decor", kArenaCredit},
    {"assets/map_editor/graphic_arena/terrain-indigo.png", "Panneaux indigo - Zelmoran", "Materials", kArenaCredit},
    {"assets/map_editor/graphic_arena/terrain-sans-grappin.png", "Hachures lilas - sans grappin", "Materials",
     kArenaCredit},
    {"assets/map_editor/graphic_arena/support-lointain.png", "Support lointain - Zelmoran", "Backgrounds",
     kArenaCredit},
}};

// Paths here are relative to the pack's "ready" folder, which BuiltinMapImages puts in front.
constexpr std::array<Listed, 11> kPack = {{
    {"materials/wall-cracked.jpg", "Beton fissure", "Materials", kPackCredit},
    {"materials/concrete-poured.jpg", "Beton coule", "Materials", kPackCredit},
    {"materials/metal-plates.jpg", "Plaques metalliques", "Materials", kPackCredit},
    {"decor/beam-riveted.png", "Poutre rivetee", "Decor", kPackCredit},
    {"decor/panel-service.png", "Panneau technique", "Decor", kPackCredit},
    {"decor/crate-metal.png", "Caisse metal", "Decor", kPackCredit},
    {"decor/hazard-strip.png", "Bande de securite", "Decor", kPackCredit},
    {"decor/beacon-amber.png", "Balise ambre", "Decor", kPackCredit},
    {"backgrounds/factory-near.png", "Usine proche", "Backgrounds", kPackCredit},
    {"backgrounds/factory-middle.png", "Usine intermediaire", "Backgrounds", kPackCredit},
    {"backgrounds/factory-far.png", "Usine lointaine", "Backgrounds", kPackCredit},
}};

// The asset joins the list only after a successful load, so the size of `images` counts loaded
// images, which the category rule of the basics relies on. The reason for a failed load is
// dropped.
void Add(std::vector<application::MapAsset>& images, const std::filesystem::path& path, std::string name,
         std::string category, std::string credit) {
  application::MapAsset asset;
  std::string error;
  // Found through the data search, so that a build tree reads its generated images as an installed copy reads its own.
  if (!ImportMapImage(DataPath(path), asset, error)) return;
  asset.name = std::move(name);
  asset.category = std::move(category);
  asset.attribution = std::move(credit);
  images.push_back(std::move(asset));
}

}  // namespace

std::vector<application::MapAsset> BuiltinMapImages(const std::filesystem::path& root) {
  std::vector<application::MapAsset> images;
  for (const char* basic : kEditorBasics) {
    // The size is taken before this image is added. With all loaded, "future" sees 4 and is a
    // material, while "plant" sees 5 and is decor; if "metal" did not load, "plant" would see 4
    // and become a material.
    const char* category = images.size() < 5 ? "Materials" : "Decor";
    Add(images, root / "assets/map_editor" / (std::string(basic) + ".png"), basic, category, kOwnCredit);
  }
  for (const Listed& entry : kArena) Add(images, root / entry.file, entry.name, entry.category, entry.credit);
  for (const Listed& entry : kPack) {
    // The source suffix goes on the display name here, so the table holds the bare names.
    Add(images, root / "assets/artpacks/industrial_cc0/ready" / entry.file, std::string(entry.name) + kPackSource,
        entry.category, entry.credit);
  }
  return images;
}

// With `keepProposal` the caller's path reaches the picker as it came in; otherwise the picker
// starts from an empty one. True means a non-empty path was chosen. A missing picker, a refusal or
// an empty choice all end with `path` cleared, so a proposal never survives as if it had been
// picked.
bool DdnetMapImportAdapter::Pick(FilePickerKind kind, std::filesystem::path& path, bool keepProposal) {
  if (!keepProposal) path.clear();
  if (picker_ != nullptr && picker_->PickFile(kind, path) && !path.empty()) return true;
  path.clear();
  return false;
}

bool DdnetMapImportAdapter::PickDdnetMapFile(std::filesystem::path& path) {
  return Pick(FilePickerKind::ImportDdnetMap, path, false);
}

bool DdnetMapImportAdapter::ImportDdnetMap(const std::filesystem::path& path, core::GameMap& map, std::string& error) {
  return ddnet::ImportDdnetMap(path, map, error);
}

bool DdnetMapImportAdapter::PickImageFile(std::filesystem::path& path) {
  return Pick(FilePickerKind::ImportImage, path, false);
}

bool DdnetMapImportAdapter::PickMapFile(std::filesystem::path& path) { return Pick(FilePickerKind::OpenMap, path, false); }

bool DdnetMapImportAdapter::PickMapSaveFile(std::filesystem::path& path) {
  // Saving is the one pick that passes the caller's path on as a proposal.
  return Pick(FilePickerKind::SaveMap, path, true);
}

bool DdnetMapImportAdapter::ImportImage(const std::filesystem::path& path, application::MapAsset& asset,
                                        std::string& error) {
  return ImportMapImage(path, asset, error);
}

std::vector<application::MapAsset> DdnetMapImportAdapter::BuiltinImages() { return BuiltinMapImages(); }

}  // namespace infra::adapters
