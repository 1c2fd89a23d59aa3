#pragma once

// A private APPDATA folder per test, so the linked servers file and its key
// are the test's own; and a TLS map server on the loopback address whose
// answers the test scripts per path.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "infra/adapters/map_tools/map_upload.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/test_certificate_authority.h"

namespace zm_test {

class ProfileFolder {
public:
  ProfileFolder() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::temp_directory_path() /
            ("zm-map-tools-" + std::string(test->test_suite_name()) + "-" + test->name() + "-" +
             std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    const char* previous = std::getenv("APPDATA");
    if (previous != nullptr) previous_ = previous;
    hadPrevious_ = previous != nullptr;
    ::setenv("APPDATA", root_.c_str(), 1);
  }
  ~ProfileFolder() {
    if (hadPrevious_) ::setenv("APPDATA", previous_.c_str(), 1);
    else ::unsetenv("APPDATA");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path conf() const { return root_ / "zelmoran" / "map-servers.conf"; }

  std::filesystem::path Write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path path = root_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

private:
  std::filesystem::path root_;
  std::string previous_;
  bool hadPrevious_ = false;
};

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a command wrote to one of its temporary streams; closes it.
inline std::string ReadAndClose(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

// One request as the map server saw it.
struct SeenUpload {
  std::string path;  // as sent, before any decoding
  std::string authorization;
  std::string contentType;
  std::size_t bytes = 0;
  bool accept = false;  // an Accept header came
};

class MapServerStandIn {
public:
  explicit MapServerStandIn(const std::filesystem::path& folder)
      : certificates_(MakeTestCertificates(folder)), server_(certificates_.certificateFile, certificates_.keyFile) {
    server_.server().Put(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::unique_lock lock(mutex_);
      seen_.push_back({request.target, request.get_header_value("Authorization"), request.get_header_value("Content-Type"),
                       request.body.size(), request.has_header("Accept")});
      const int arrival = ++arrived_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !held_ && arrival < holdFrom_; });
      const auto status = statuses_.find(request.path.substr(0, request.path.find("/api/maps/")));
      response.status = status == statuses_.end() ? 201 : status->second;
      if (response.status == 302) response.set_header("Location", "https://127.0.0.1/elsewhere");
    });
    server_.Start();
  }

  // The status answered for uploads under `prefix` (the part of the path
  // before "/api/maps/"); 201 for any other.
  void Answer(const std::string& prefix, int status) {
    std::lock_guard lock(mutex_);
    statuses_[prefix] = status;
  }
  // Holds every answer until Release, so the publication worker stays busy.
  void Hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  // Holds the answers from the given arrival on (the first is 1), so the
  // worker is known to have finished every upload before it.
  void HoldFrom(int arrival) {
    std::lock_guard lock(mutex_);
    holdFrom_ = arrival;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    holdFrom_ = std::numeric_limits<int>::max();
    changed_.notify_all();
  }
  void WaitForArrivals(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return arrived_ >= count; });
  }
  std::vector<SeenUpload> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  std::string Url(const std::string& prefix = "") const { return server_.origin() + prefix; }
  infra::adapters::publication::UploadOptions Trust() const { return {certificates_.authorityFile}; }

  ~MapServerStandIn() { Release(); }

private:
  TestCertificates certificates_;
  LoopbackHttpServer server_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, int> statuses_;
  std::vector<SeenUpload> seen_;
  int arrived_ = 0;
  bool held_ = false;
  int holdFrom_ = std::numeric_limits<int>::max();
};

}  // namespace zm_test
