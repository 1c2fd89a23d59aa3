#pragma once

#include <filesystem>
#include <string>

// A release package is a ustar archive of the whole program folder. Only
// folders and regular files are unpacked: an entry with an absolute path, a
// ".." step, a link or any other kind refuses the whole package.
namespace infra::adapters::updates {

// Unpacks `package` into `folder`, which must not exist yet. On failure
// `error` says why and whatever was unpacked is removed again.
bool ExtractPackage(const std::filesystem::path& package, const std::filesystem::path& folder, std::string& error);

}  // namespace infra::adapters::updates
