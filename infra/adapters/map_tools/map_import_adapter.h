#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "application/client/session/file_picker_port.h"
#include "application/client/session/service_ports.h"
#include "application/map_visual.h"

namespace infra::adapters {

// The map tools' side of the client: its file pickers over the client's file
// picker (which may be absent), the outside map import, the import of one
// image, and the images that ship with the client.
class DdnetMapImportAdapter final : public application::client::ClientMapImportPort {
public:
  explicit DdnetMapImportAdapter(application::client::ClientFilePickerPort* picker) : picker_(picker) {}

  bool PickDdnetMapFile(std::filesystem::path& path) override;
  bool ImportDdnetMap(const std::filesystem::path& path, core::GameMap& map, std::string& error) override;
  bool PickImageFile(std::filesystem::path& path) override;
  bool PickMapFile(std::filesystem::path& path) override;
  bool PickMapSaveFile(std::filesystem::path& path) override;
  bool ImportImage(const std::filesystem::path& path, application::MapAsset& asset, std::string& error) override;
  std::vector<application::MapAsset> BuiltinImages() override;

private:
  bool Pick(application::client::FilePickerKind kind, std::filesystem::path& path, bool keepProposal);

  application::client::ClientFilePickerPort* picker_;
};

// The shipped images under `root` ("assets/..." inside it), labelled with
// their display name, category and credit, in catalogue order. An image that
// is missing or does not load is left out. Read again at every call.
std::vector<application::MapAsset> BuiltinMapImages(const std::filesystem::path& root = {});

}  // namespace infra::adapters
