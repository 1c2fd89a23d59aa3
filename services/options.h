#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services/crypto.h"
#include "services/service.h"

namespace services {

inline constexpr int kDefaultPort = 8470;

struct Options {
  std::string host = "127.0.0.1";
  int port = kDefaultPort;
  std::string stateDir = "run/services";
  std::string database;  // empty: the SQLite file in the state folder
  std::string websiteOrigin;
  std::string tlsCert;
  std::string tlsKey;
  std::string clockOffsetFile;
  std::string hashBudgetFile;
  std::string releasesDir;
  std::string contentDir;
  std::string mapsDir;
  std::string modesFile;  // empty: the modes shipped with the program
  int threads = 32;
  // Open connections one address may hold; 0 for no limit (behind a proxy
  // that limits them itself).
  int connectionsPerAddress = 256;
  // MiB that the heads and small bodies of requests still coming may hold
  // in all.
  int requestMemoryMib = 256;
  bool sqliteDurable = true;
  // The state folder's sign-in key becomes the database's even where its
  // places were made with another key, which are then forgotten.
  bool forgetKnownPlaces = false;
  PasswordCost passwordCost;
  RateLimits limits;

  // Administration verbs; none set means: serve.
  std::string addPlayer;
  bool admin = false;
  std::string approveCode;
  std::string player;
  std::string addServer;
  std::string addInstance;
  std::string drainInstance;
  std::string resumeInstance;
  std::string addPublisher;
  std::string serverAddress;
  std::string ban;
  std::string unban;
  bool help = false;
};

// Fills `options` from the arguments; false with `error` set for bad ones.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error);
std::string Usage();
bool IsLoopbackHost(const std::string& host);

}  // namespace services
