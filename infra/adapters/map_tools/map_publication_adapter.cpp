/*
 * Sends saved maps to the linked servers from a background thread and turns the HTTP answers into
 * one player message per map. Saved queues a path, Run takes it, reads the file once and uploads
 * it to each target in turn, and Poll hands back the result. Both queues and the stop flag are
 * shared under one mutex, while the targets and options are set before the thread starts and only
 * read afterwards. The link, unlink and list functions work on the stored server list, and the
 * command line function drives all of this for a single run.
 */
#include "infra/adapters/map_tools/map_publication_adapter.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "infra/crypto/user_seal.h"
#include "infra/files/bounded_file_read.h"

namespace infra::adapters {
namespace {

// Bounds both the waiting paths and the unread results; when either is full, its oldest entry
// gives way to the new one.
constexpr std::size_t kMaxWaiting = 8;
constexpr auto kPublishPoll = std::chrono::milliseconds(50);

// Tally of one map over all its targets. `reason` keeps only the latest failure: a 409 followed by
// a 413 gives `failed` 2 and the text for the 413.
struct Counts {
  int accepted = 0;
  int failed = 0;
  int missing = 0;
  std::string reason;
};

void Classify(int status, bool untrustedCertificate, Counts& counts) {
  switch (status) {
    case 200:
    case 201:
    case 204:
      ++counts.accepted;
      return;
    case 404:
      // A server without this map is counted apart from failures, so a 201 from one server and a
      // 404 from another still make a published map.
      ++counts.missing;
      return;
    case 401:
    case 403:
      counts.reason = "autorisation refusee";
      break;
    case 409:
      counts.reason = "serveur occupe par un autre envoi";
      break;
    case 413:
      counts.reason = "map trop volumineuse";
      break;
    case 422:
      counts.reason = "map non jouable ou ressources invalides";
      break;
    case 507:
      counts.reason = "stockage du serveur plein";
      break;
    default:
      // A certificate this machine does not trust is named apart from a server that is down: the player can act on it.
      counts.reason = untrustedCertificate ? "certificat du serveur non reconnu par ce PC" : "serveur indisponible";
      break;
  }
  ++counts.failed;
}

std::string Message(const Counts& counts) {
  std::string message = "Enregistree localement. ";
  if (counts.accepted > 0) message += "Synchronisee sur " + std::to_string(counts.accepted) + " serveur(s). ";
  if (counts.failed > 0) {
    // Success and failure can both appear: a 200 and a 507 report one synchronised server, then
    // the full storage. The missing-map text is kept for when nothing was accepted and nothing
    // failed.
    message += "Publication echouee : " + counts.reason + ". Sauvegarde a nouveau pour reessayer.";
  } else if (counts.accepted == 0 && counts.missing > 0) {
    message += "Cette map n'existe pas sur les serveurs lies.";
  }
  return message;
}

// One line without its line feed; false at the end of the input.
bool ReadLine(std::FILE* input, std::string& line) {
  line.clear();
  // An int, so that EOF stays distinct from every byte value.
  int c = 0;
  bool any = false;
  while ((c = std::fgetc(input)) != EOF) {
    any = true;
    if (c == '\n') return true;
    line += static_cast<char>(c);
  }
  // Tells an empty line, which returned true above, from the end of the input, and still accepts a
  // last line that has no line feed.
  return any;
}

int Report(bool ok, const std::string& error, std::FILE* output, std::FILE* errors) {
  if (ok) {
    std::fputs("Map publication server configuration saved.\n", output);
    return 0;
  }
  std::fprintf(errors, "%s\n", error.c_str());
  return 1;
}

}  // namespace

MapPublicationAdapter::MapPublicationAdapter(const std::string& serviceUrl, publication::UploadOptions options)
    : state_(std::make_unique<State>()) {
  state_->targets = publication::PublicationTargets(serviceUrl);
  state_->options = std::move(options);
  // Started last, because Run reads the targets and options without the lock. It captures the
  // State, which the adapter owns until the destructor has joined the thread.
  if (!state_->targets.empty()) state_->worker = std::thread([state = state_.get()] { state->Run(); });
}

MapPublicationAdapter::~MapPublicationAdapter() {
  {
    std::lock_guard lock(state_->mutex);
    // Set under the mutex so the worker cannot miss it between testing its condition and going to
    // sleep. Paths still waiting are abandoned, but the join waits for an upload already under way
    // to return.
    state_->stopping = true;
  }
  state_->wake.notify_all();
  if (state_->worker.joinable()) state_->worker.join();
}

bool MapPublicationAdapter::Saved(const std::filesystem::path& path) {
  if (state_->targets.empty()) return false;
  std::lock_guard lock(state_->mutex);
  std::deque<std::filesystem::path>& pending = state_->pending;
  // A map saved again while waiting moves to the back instead of being queued twice: a, b and then
  // a gives b, a. One the worker has already taken is no longer here, so it is queued for another
  // round.
  pending.erase(std::remove(pending.begin(), pending.end(), path), pending.end());
  if (pending.size() >= kMaxWaiting) pending.pop_front();
  pending.push_back(path);
  state_->wake.notify_one();
  return true;
}

std::optional<application::client::MapPublicationResult> MapPublicationAdapter::Poll() {
  std::lock_guard lock(state_->mutex);
  if (state_->results.empty()) return std::nullopt;
  application::client::MapPublicationResult result = std::move(state_->results.front());
  state_->results.pop_front();
  return result;
}

void MapPublicationAdapter::State::Run() {
  // Below the game's own threads: a publication may wait, a frame may not.
  setpriority(PRIO_PROCESS, 0, 5);
  for (;;) {
    std::filesystem::path path;
    {
      std::unique_lock lock(mutex);
      wake.wait(lock, [this] { return stopping || !pending.empty(); });
      // Stopping wins over waiting paths.
      if (stopping) return;
      path = std::move(pending.front());
      // The path leaves the queue before the lock is released, so reading and uploading hold up
      // neither Saved nor Poll.
      pending.pop_front();
    }
    Counts counts;
    std::vector<std::uint8_t> file;
    // The file is read when its turn comes, not when Saved was called, so the upload carries what
    // is on disk by then.
    if (ReadFileBounded(path, publication::kMaxMapUploadBytes, file) != FileReadStatus::Ok) {
      counts.failed = 1;
      counts.reason = "fichier illisible ou trop volumineux";
    } else {
      const std::string content(file.begin(), file.end());
      for (const MapPublicationTarget& target : targets) {
        {
          std::lock_guard lock(mutex);
          // Leaving between two targets posts no result for this map.
          if (stopping) return;
        }
        bool untrustedCertificate = false;
        const int status = publication::Upload(target, path, content, options, &untrustedCertificate);
        Classify(status, untrustedCertificate, counts);
      }
    }
    std::lock_guard lock(mutex);
    if (results.size() >= kMaxWaiting) results.pop_front();
    // Published needs at least one acceptance and no failure; a map that every server answered
    // with 404 is not published.
    results.push_back({path, Message(counts), counts.accepted > 0 && counts.failed == 0});
  }
}

std::vector<std::string> MapPublicationServers(const std::string& serviceUrl) {
  std::vector<std::string> urls;
  for (const MapPublicationTarget& target : publication::PublicationTargets(serviceUrl)) urls.push_back(target.url);
  return urls;
}

bool LinkMapPublicationServer(const std::string& url, const std::string& token, std::string& error) {
  if (!publication::ValidUrl(url) || !publication::ValidToken(token)) {
    error = "Use an HTTPS server URL and its dedicated map-publication token.";
    return false;
  }
  std::vector<MapPublicationTarget> targets = publication::LoadTargets();
  const auto linked = std::find_if(targets.begin(), targets.end(), [&](const auto& t) { return t.url == url; });
  // A known URL only gets its new token, so it can be relinked even when the list is full; the
  // limit applies to new URLs alone.
  if (linked != targets.end()) {
    linked->token = token;
  } else if (targets.size() >= publication::kMaxLinkedServers) {
    error = "At most eight linked servers.";
    return false;
  } else {
    targets.push_back({url, token});
  }
  return publication::SaveTargets(targets, error);
}

bool UnlinkMapPublicationServer(const std::string& url, std::string& error) {
  std::vector<MapPublicationTarget> targets = publication::LoadTargets();
  // An unknown URL removes nothing, and the list is then saved unchanged.
  std::erase_if(targets, [&](const MapPublicationTarget& target) { return target.url == url; });
  return publication::SaveTargets(targets, error);
}

// Exit codes are 0 for success, 1 for a failure or timeout and 2 when no server is linked. A known
// command with the wrong number of arguments gives nothing, just like an unknown one.
std::optional<int> RunMapPublicationCommand(const std::string& command, const std::vector<std::string>& arguments,
                                            const std::string& serviceUrl, std::FILE* input, std::FILE* output,
                                            std::FILE* errors, const publication::UploadOptions& options,
                                            std::chrono::milliseconds publishWait) {
  std::string error;
  if (command == "--list-map-servers" && arguments.empty()) {
    for (const std::string& url : MapPublicationServers(serviceUrl)) std::fprintf(output, "%s\n", url.c_str());
    return 0;
  }
  if (command == "--link-map-server" && arguments.size() == 1) {
    std::string token;
    ReadLine(input, token);
    const bool ok = LinkMapPublicationServer(arguments[0], token, error);
    // Comes after the link has used the token and before the report, so both outcomes pass through
    // it.
    accounts::Wipe(token.data(), token.size());
    return Report(ok, error, output, errors);
  }
  if (command == "--unlink-map-server" && arguments.size() == 1) {
    return Report(UnlinkMapPublicationServer(arguments[0], error), error, output, errors);
  }
  if (command != "--publish-map" || arguments.size() != 1) return std::nullopt;
  MapPublicationAdapter adapter(serviceUrl, options);
  if (!adapter.Saved(std::filesystem::path(arguments[0]))) {
    std::fputs("No map-publication server linked to this profile.\n", errors);
    return 2;
  }
  // The steady clock keeps the wait unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + publishWait;
  while (std::chrono::steady_clock::now() < deadline) {
    // Only one path was queued on this adapter, so the first result is the one for this map.
    if (std::optional<application::client::MapPublicationResult> result = adapter.Poll()) {
      std::fprintf(output, "%s\n", result->message.c_str());
      return result->published ? 0 : 1;
    }
    std::this_thread::sleep_for(kPublishPoll);
  }
  std::fputs("Publication timeout; local map retained.\n", errors);
  return 1;
}

}  // namespace infra::adapters
