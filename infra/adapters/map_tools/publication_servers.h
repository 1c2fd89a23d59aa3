#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace infra::adapters {

// One server that saved maps are published to: its https URL and its
// map-publication token, empty for the website, which gets no authorization.
struct MapPublicationTarget {
  std::string url;
  std::string token;
};

}  // namespace infra::adapters

// The linked servers live per user in "map-servers.conf": a header line, then
// one line per server with its URL, a tab and its token sealed for this user
// (hexadecimal), so a token never touches the disk in the clear.
namespace infra::adapters::publication {

inline constexpr std::size_t kMaxLinkedServers = 8;

bool ValidUrl(std::string_view url);
bool ValidToken(std::string_view token);

// "map-servers.conf" in the client's per-user folder (the environment is read
// at every call).
std::filesystem::path ProfilePath();

// Seals (`protect` true) or opens a token with this user's key, kept in the
// desktop's secret store or else in "map-servers.key" beside the file; empty
// when that fails.
std::string Protect(const std::string& bytes, bool protect);

// Never fails: a problem leaves lines out, or gives no target at all.
std::vector<MapPublicationTarget> LoadTargets();
bool SaveTargets(const std::vector<MapPublicationTarget>& targets, std::string& error);

// The linked servers, then the website (empty token) when `serviceUrl` passes
// the URL rule and is not linked already.
std::vector<MapPublicationTarget> PublicationTargets(const std::string& serviceUrl);

}  // namespace infra::adapters::publication
