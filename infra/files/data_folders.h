#pragma once

// Where the game's own files are read from. A relative path under "assets/"
// or "maps/" names the game's data and is found through one search; any other
// path (a player's map, a configuration file) is left as given.
//
// A program calls UseProgramDataFolders at start. When the folder that holds
// it has "assets/", it is an installed copy and that folder alone is searched
// (the release package packs the program with its assets/ and maps/).
// Otherwise it runs from a build tree: the build's generated files are
// searched first, then the checkout it was built from, so it finds its data
// from any working folder.
//
// Without that call the working folder is searched, as a relative path reads;
// when the working folder is the checkout, the build's generated files are
// found over it as well, as they are for an absolute path into the checkout.

#include <filesystem>
#include <string>
#include <vector>

namespace infra {

// Searches the program's own folder or its build's data (see above) from now on.
void UseProgramDataFolders();

// Searches `folders`, in order, from now on; an empty list goes back to the
// working folder.
void SetDataFolders(std::vector<std::filesystem::path> folders);

// The folders searched now, in order.
std::vector<std::filesystem::path> DataFolders();

// The first searched folder's copy of `path` that exists; `path` unchanged
// when it names no data or exists in no searched folder. An absolute path
// into the checkout's "assets/" or "maps/" is looked for among the build's
// generated files first.
std::filesystem::path DataPath(const std::filesystem::path& path);
// The same as text, for the C interfaces that open files by name.
std::string DataFile(const std::string& path);

// The folder that holds the running program.
std::filesystem::path ProgramFolder();

// The generated files' folder of the build this program comes from, and the
// checkout it was built from.
std::filesystem::path BuildDataFolder();
std::filesystem::path SourceFolder();

}  // namespace infra
