#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/managed/managed_fixture.h"

extern char** environ;

namespace {

using infra::adapters::ManagedServerAdapter;
using zm_test::StandInGameBackend;
using zm_test::WaitUntil;

constexpr char kDirVariable[] = "ZM_MANAGED_KILL_DIR";
constexpr char kOriginVariable[] = "ZM_MANAGED_KILL_ORIGIN";
constexpr char kRunVariable[] = "ZM_MANAGED_KILL_RUN";
constexpr char kConfirmVariable[] = "ZM_MANAGED_KILL_CONFIRM";

// The child half: submits events as the server does, each again until it is
// taken, and records every one taken before going on. Runs only when
// started by the test below, which kills it.
TEST(ManagedKillChild, SubmitsUntilKilled) {
  const char* dir = std::getenv(kDirVariable);
  if (!dir) GTEST_SKIP() << "runs only as the child of the kill test";
  const std::string run = std::getenv(kRunVariable);
  const int confirmations = ::open(std::getenv(kConfirmVariable), O_WRONLY | O_APPEND | O_CREAT, 0644);
  ASSERT_GE(confirmations, 0);
  ManagedServerAdapter adapter(zm_test::ManagedOptions(std::getenv(kOriginVariable), dir));
  for (int i = 0; i < 100000; ++i) {
    const std::string id = "run" + run + "-" + std::to_string(i);
    const auto event = zm_test::CommandApplied(id);
    while (!adapter.Submit(event)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string line = id + "\n";
    ASSERT_EQ(::write(confirmations, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    if (i % 5 == 0) adapter.Submit(zm_test::Heartbeat(i % 3));
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

pid_t SpawnChild(const std::vector<std::string>& extraEnvironment) {
  std::vector<std::string> environment = extraEnvironment;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = "/proc/self/exe";
  std::string filter = "--gtest_filter=ManagedKillChild.SubmitsUntilKilled";
  std::vector<char*> argv = {program.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// A worker killed at random moments while it submits events writes none
// twice and none ahead of an older one: after the restarts, what reached the
// backend of each run is the oldest part of what that run took, without a
// gap and each under exactly one event id (a repeated post of the same id,
// after a kill between acknowledgement and removal, is the backend's to
// ignore). Only the newest events, not yet written, die with the worker.
TEST(ManagedKill, WrittenEventsSurviveSigkillInOrderAndAreDeliveredExactlyOnce) {
  TempFolder folder;
  StandInGameBackend backend(zm_test::kInstanceId);
  std::random_device device;
  const unsigned seed = device();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  // Some posts fail, so files wait in the outbox when the kill comes.
  std::mutex randomMutex;
  std::mt19937 answers(seed + 1);
  backend.SetEventScript([&](const nlohmann::json& envelope) {
    std::lock_guard<std::mutex> lock(randomMutex);
    if (answers() % 4 == 0) return zm_test::ScriptedAnswer{503, "", 0};
    return zm_test::ScriptedAnswer{200, nlohmann::json{{"eventId", envelope.value("eventId", "")}}.dump(), 0};
  });
  const std::string confirmPath = (folder / "confirmed.txt").string();
  const std::filesystem::path state = folder / "state";
  constexpr int kRuns = 6;
  for (int run = 0; run < kRuns; ++run) {
    const std::size_t before = Lines(zm_test::ReadText(confirmPath)).size();
    const pid_t child = SpawnChild({std::string(kDirVariable) + "=" + state.string(),
                                    std::string(kOriginVariable) + "=" + backend.origin(),
                                    std::string(kRunVariable) + "=" + std::to_string(run),
                                    std::string(kConfirmVariable) + "=" + confirmPath});
    ASSERT_GT(child, 0);
    const bool working = WaitUntil([&] { return Lines(zm_test::ReadText(confirmPath)).size() > before; });
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(working) << "the child confirmed nothing in run " << run;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended on its own in run " << run;
  }

  backend.SetEventScript(nullptr);
  {
    ManagedServerAdapter adapter(zm_test::ManagedOptions(backend.origin(), state));
    ASSERT_TRUE(WaitUntil([&] { return zm_test::OutboxFiles(state).empty(); }, std::chrono::seconds(30)));
  }

  std::map<std::string, std::set<std::string>> eventIdsByCommand;
  std::map<std::string, std::set<uint64_t>> sequencesByEventId;
  for (const auto& posted : backend.Events()) {
    const auto& envelope = posted.envelope;
    if (envelope.value("kind", "") != "command_applied") continue;
    const std::string eventId = envelope["eventId"];
    eventIdsByCommand[envelope["payload"]["commandId"]].insert(eventId);
    sequencesByEventId[eventId].insert(envelope["sequence"].get<uint64_t>());
  }
  const std::vector<std::string> taken = Lines(zm_test::ReadText(confirmPath));
  ASSERT_GE(taken.size(), static_cast<std::size_t>(kRuns));
  std::size_t delivered = 0;
  for (int run = 0; run < kRuns; ++run) {
    const std::string prefix = "run" + std::to_string(run) + "-";
    std::size_t takenInRun = 0;
    for (const std::string& id : taken) takenInRun += id.rfind(prefix, 0) == 0;
    std::size_t first = 0;
    while (eventIdsByCommand.count(prefix + std::to_string(first))) ++first;
    delivered += first;
    // The one being recorded when the kill came may have been taken too.
    EXPECT_LE(first, takenInRun + 1) << "run " << run << " delivered events it never submitted";
    for (std::size_t i = first; i < takenInRun + 2; ++i) {
      EXPECT_FALSE(eventIdsByCommand.count(prefix + std::to_string(i))) << prefix << i << " came after a gap";
    }
  }
  EXPECT_GT(delivered, 0u);
  for (const auto& [command, ids] : eventIdsByCommand) EXPECT_EQ(ids.size(), 1u) << command;
  std::set<uint64_t> sequences;
  for (const auto& [eventId, seen] : sequencesByEventId) {
    EXPECT_EQ(seen.size(), 1u) << eventId;
    EXPECT_TRUE(sequences.insert(*seen.begin()).second) << "sequence " << *seen.begin() << " was given twice";
  }
}

}  // namespace
