#pragma once

#include "services/http_server.h"

#include <filesystem>
#include <memory>
#include <string>

#include "services/service.h"
#include "services/store.h"

// The files the service hands out and takes in: release catalogs and
// packages, map content blobs, and maps that their publishers replace on the
// server they keep up to date.
namespace services {

inline constexpr std::uint64_t kMaxPublishedMapBytes = 16u * 1024u * 1024u;

struct ContentSettings {
  std::filesystem::path releasesDir;  // "updates/<platform>/<channel>" and "packages/<name>"
  std::filesystem::path contentDir;   // "<sha256>.blob", as a dedicated server writes them
  std::filesystem::path mapsDir;      // the maps a dedicated server hosts
};

// Whether `name` is a map file name a publisher may replace: one plain
// component ending in ".zmmap", never a path.
bool IsPublishableMapName(const std::string& name);

class ContentRoutes {
 public:
  ContentRoutes(Store& store, ContentSettings settings);
  // Installs only the routes whose folder is set.
  void Install(HttpServer& server);

 private:
  struct Upload;
  // From the head of an upload: its publisher, name, length and map, and
  // then its hold on the map as its one upload and its temporary file.
  bool Begin(const Request& req, Response& res);
  void Publish(const Request& req, Response& res);

  Store& store_;
  ContentSettings settings_;
};

}  // namespace services
