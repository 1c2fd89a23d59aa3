#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "infra/adapters/managed/managed_outbox.h"
#include "tests/managed/managed_fixture.h"

namespace {

using application::server::ManagedEvent;
using infra::adapters::ManagedAdapterOptions;
using infra::adapters::ManagedServerAdapter;
using nlohmann::json;
using zm_test::AdvanceUntil;
using zm_test::CommandApplied;
using zm_test::ManagedOptions;
using zm_test::OutboxFiles;
using zm_test::ReadJson;
using zm_test::ScriptedAnswer;
using zm_test::StandInGameBackend;
using zm_test::SubmitUntilWritten;
using zm_test::WaitUntil;
using zm_test::WriteText;

// Collects the command ids of the posts the backend received, whatever it answered: a command
// refused with 400 or 500 is in the set too. Being a set, it hides repeated posts, so a test that
// must see duplicates uses PostedOfKind.
std::set<std::string> DeliveredCommands(StandInGameBackend& backend) {
  std::set<std::string> ids;
  for (const auto& posted : backend.Events()) {
    if (posted.envelope.value("kind", "") == "command_applied") {
      ids.insert(posted.envelope["payload"]["commandId"].get<std::string>());
    }
  }
  return ids;
}

// Keeps arrival order and repeats, so its size is the number of posts of that kind, not of
// distinct events. A file that was refused twice and then accepted counts three times.
std::vector<json> PostedOfKind(StandInGameBackend& backend, const std::string& kind) {
  std::vector<json> out;
  for (const auto& posted : backend.Events()) {
    if (posted.envelope.value("kind", "") == kind) out.push_back(posted.envelope);
  }
  return out;
}

// Answers each event with a server error. The adapter keeps the file and tries again later, so a
// test can look at the outbox without a delivery emptying it.
ScriptedAnswer Refuse(const json&) {
  return ScriptedAnswer{500, "busy", 0};
}

// Builds the text of an outbox file by hand, for tests that need files from before the adapter
// started. The payload is empty, so such an event has to be looked up by kind or event id:
// DeliveredCommands reads a commandId, which it lacks.
std::string Envelope(const std::string& instanceId, uint64_t sequence, const std::string& kind,
                     const std::string& eventId) {
  return json{{"allocationId", nullptr}, {"eventId", eventId}, {"instanceId", instanceId}, {"kind", kind},
              {"matchId", nullptr},      {"occurredAt", "2026-01-01T00:00:00Z"},          {"payload", json::object()},
              {"schemaVersion", 1},      {"sequence", sequence}}
      .dump();
}

// Makes a distinct id in UUID form from a small number: 7 gives
// eeeeeeee-0000-4000-8000-000000000007. The 24 fixed characters, 12 digits and the terminator take
// 37 of the 40 bytes. The tests use it for command ids as well as event ids.
std::string EventId(int n) {
  char id[40];
  std::snprintf(id, sizeof id, "eeeeeeee-0000-4000-8000-%012d", n);
  return id;
}

// The backend refuses at first, so the file stays on disk long enough to be read. Once the script
// is cleared, the post must carry exactly the envelope that was read from the file.
TEST(ManagedOutbox, FirstEventIsFileOneWithACompactSortedEnvelopeThenDelivered) {
  TempFolder folder;
  StandInGameBackend backend(zm_test::kInstanceId);
  backend.SetEventScript(Refuse);
  ManagedServerAdapter adapter(ManagedOptions(backend.origin(), folder.path()));
  const ManagedEvent event = CommandApplied("aaaaaaaa-0000-4000-8000-000000000001");
  EXPECT_TRUE(adapter.Submit(event));  // taken at once, written behind the game
  ASSERT_TRUE(WaitUntil([&] { return zm_test::WrittenSequence(folder.path()) == 1; }));

  const auto files = OutboxFiles(folder.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  // The sequence is padded to 20 digits, the length of the largest 64-bit number, so sorting by
  // name is sorting by sequence: without the zeros, 10 would come before 9.
  EXPECT_TRUE(std::regex_match(name, std::regex("00000000000000000001-[0-9a-f-]{36}\\.json"))) << name;
  EXPECT_EQ(zm_test::ReadText(folder / "sequence"), "1");
  const std::string text = zm_test::ReadText(files[0]);
  const json envelope = json::parse(text);
  // Parsing and dumping again yields sorted keys and no spaces, so the two texts are equal only if
  // the file was already written that way.
  EXPECT_EQ(text, envelope.dump());  // compact, keys in byte order
  EXPECT_EQ(name, "00000000000000000001-" + envelope["eventId"].get<std::string>() + ".json");
  EXPECT_TRUE(envelope["allocationId"].is_null());
  EXPECT_TRUE(envelope["matchId"].is_null());
  EXPECT_EQ(envelope["instanceId"], zm_test::kInstanceId);
  EXPECT_EQ(envelope["kind"], "command_applied");
  EXPECT_EQ(envelope["schemaVersion"], 1);
  EXPECT_EQ(envelope["sequence"], 1);
  EXPECT_TRUE(std::regex_match(envelope["occurredAt"].get<std::string>(),
                               std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")));
  EXPECT_EQ(envelope["payload"]["commandId"], "aaaaaaaa-0000-4000-8000-000000000001");
  EXPECT_EQ(envelope["payload"]["action"], "start");

  backend.SetEventScript(nullptr);
  ASSERT_TRUE(WaitUntil([&] { return OutboxFiles(folder.path()).empty(); }));
  const auto posted = backend.Events();
  ASSERT_FALSE(posted.empty());
  // Refused attempts are in the list as well, and the last entry is the one that got through.
  // Comparing whole envelopes shows that a retry sends the stored event, with its first id,
  // sequence and time.
  EXPECT_EQ(posted.back().envelope, envelope);
  EXPECT_EQ(posted.back().authorization, "Bearer " + zm_test::kSecret);
}

TEST(ManagedOutbox, RestartDeliversWaitingFilesInOrderThirtyTwoPerTurnAndContinuesTheSequence) {
  TempFolder folder;
  {
    // This adapter only fills the outbox. Both it and its backend are gone at the end of the
    // block, so the second adapter finds the files as a restarted server would.
    StandInGameBackend down(zm_test::kInstanceId);
    down.SetEventScript(Refuse);
    ManagedServerAdapter adapter(ManagedOptions(down.origin(), folder.path()));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(SubmitUntilWritten(adapter, CommandApplied(EventId(i)), folder.path()));
  }
  // Stopping the first adapter must neither deliver nor drop a file, or the counts below would not
  // add up.
  ASSERT_EQ(OutboxFiles(folder.path()).size(), 40u);

  // The first post waits until the clock has stopped moving, so that no
  // second turn can begin while the test looks at the first.
  std::atomic<bool> go{false};
  StandInGameBackend backend(zm_test::kInstanceId);
  backend.SetEventScript([&](const json& envelope) {
    while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ScriptedAnswer{200, json{{"eventId", envelope.value("eventId", "")}}.dump(), 0};
  });
  // A failed ASSERT returns from the test at once, perhaps with the handler still waiting for the
  // flag. This object is declared after the backend and so destroyed before it, which lets the
  // handler finish before the backend goes.
  struct Go {
    std::atomic<bool>& flag;
    ~Go() { flag = true; }
  } release{go};
  const zm_test::ManualClock clock;
  ManagedAdapterOptions options = ManagedOptions(backend.origin(), folder.path());
  options.clock = clock.Function();
  ManagedServerAdapter adapter(std::move(options));
  // A status event, so that the end of each turn shows in the health file.
  ManagedEvent ready;
  // It is submitted after the 40 waiting files were numbered, so it takes sequence 41 and is
  // posted last.
  ready.kind = "ready";
  EXPECT_TRUE(adapter.Submit(ready));
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return !backend.Events().empty(); }));
  go = true;
  // The first turn ends after 32 posts: 8 waiting files and the status event's.
  ASSERT_TRUE(WaitUntil([&] { return ReadJson(folder / "health.json").contains("outboxFiles"); }));
  // 40 reloaded files and the status event make 41, and 41 - 32 = 9 are left.
  EXPECT_EQ(ReadJson(folder / "health.json")["outboxFiles"], 9);
  EXPECT_EQ(backend.Events().size(), 32u);
  // The next turn posts the rest.
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return backend.Events().size() >= 41; }));
  const auto posted = backend.Events();
  // An exact count: a file posted again in the second turn would make it 42 or more.
  ASSERT_EQ(posted.size(), 41u);
  for (std::size_t i = 0; i < 40; ++i) {
    // Sequences start at 1 while the list starts at 0, so the first post carries 1 and the
    // fortieth 40.
    EXPECT_EQ(posted[i].envelope["sequence"], i + 1);
    EXPECT_EQ(posted[i].envelope["payload"]["commandId"], EventId(static_cast<int>(i)));
  }
  EXPECT_EQ(posted[40].envelope["kind"], "ready");
  EXPECT_EQ(posted[40].envelope["sequence"], 41);

  ASSERT_TRUE(SubmitUntilWritten(adapter, CommandApplied(EventId(99)), folder.path()));
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return backend.Events().size() >= 42; }));
  // All files had been delivered by now, so the number cannot come from counting the outbox. It
  // has to go on from the 41 already given.
  EXPECT_EQ(backend.Events()[41].envelope["sequence"], 42);
}

// A backend that answers slowly cannot keep one turn posting for ever: once
// the turn's time budget is spent, the files left wait for the next turn.
TEST(ManagedOutbox, ATurnStopsPostingOnceItsTimeBudgetIsSpent) {
  TempFolder folder;
  {
    // Leaves three files behind, far fewer than the 32 a turn may post, so only the time budget
    // can end the turn early.
    StandInGameBackend down(zm_test::kInstanceId);
    down.SetEventScript(Refuse);
    ManagedServerAdapter adapter(ManagedOptions(down.origin(), folder.path()));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(SubmitUntilWritten(adapter, CommandApplied(EventId(i)), folder.path()));
  }
  std::atomic<bool> released{false};
  StandInGameBackend backend(zm_test::kInstanceId);
  backend.SetEventScript([&](const json& envelope) {
    while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ScriptedAnswer{200, json{{"eventId", envelope.value("eventId", "")}}.dump(), 0};
  });
  // Frees a held handler when an ASSERT leaves the test early, before the backend is destroyed.
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag = true; }
  } release{released};
  const zm_test::ManualClock clock;
  ManagedAdapterOptions options = ManagedOptions(backend.origin(), folder.path());
  options.clock = clock.Function();
  ManagedServerAdapter adapter(std::move(options));
  ManagedEvent ready;
  ready.kind = "ready";
  EXPECT_TRUE(adapter.Submit(ready));
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return !backend.Events().empty(); }));
  // The first post takes longer than the whole budget of its turn.
  clock.Advance(std::chrono::seconds(6));
  // The order matters: the clock has to move while the post is still held. Released first, the
  // turn could post the next files before it saw that any time had passed.
  released = true;
  ASSERT_TRUE(WaitUntil([&] { return ReadJson(folder / "health.json").contains("outboxFiles"); }));
  // Three reloaded files and the status event make four. One was posted, so three remain.
  EXPECT_EQ(ReadJson(folder / "health.json")["outboxFiles"], 3);  // two waiting and the status event's
  EXPECT_FALSE(ReadJson(folder / "health.json")["outboxBlocked"]);  // a stop is no failure
  EXPECT_EQ(backend.Events().size(), 1u);
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return backend.Events().size() >= 4; }));
  // The second turn goes on behind the file that was acknowledged and does not post sequence 1
  // again.
  EXPECT_EQ(backend.Events()[1].envelope["sequence"], 2);
}

// Both refusals come from the constructor, so a server with a state folder it cannot use fails at
// start and not at its first event.
TEST(ManagedOutbox, StartRefusesAForeignOutboxAndAnUnreadableSequence) {
  TempFolder folder;
  const std::string origin = "http://127.0.0.1:9";
  WriteText(folder / "outbox" / ("00000000000000000003-" + EventId(1) + ".json"),
            Envelope(zm_test::kOtherInstanceId, 3, "command_applied", EventId(1)));
  try {
    ManagedServerAdapter adapter(ManagedOptions(origin, folder.path()));
    ADD_FAILURE() << "a foreign outbox was accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Foreign instance outbox");
  }
  // With the foreign file gone, the refusals below can come only from the sequence file.
  std::filesystem::remove_all(folder / "outbox");
  // The cases include a number with a letter behind it, a negative one and one with more digits
  // than 64 bits can hold. A lenient parse would read the first as 12 and go on from a wrong
  // number.
  for (const std::string bad : {"12x", "", "-1", "99999999999999999999999"}) {
    WriteText(folder / "sequence", bad);
    try {
      ManagedServerAdapter adapter(ManagedOptions(origin, folder.path()));
      ADD_FAILURE() << "sequence '" << bad << "' was accepted";
    } catch (const std::runtime_error& error) {
      // Only the word is looked for, so the messages may differ from case to case as long as they
      // name the culprit.
      EXPECT_NE(std::string(error.what()).find("sequence"), std::string::npos) << error.what();
    }
  }
}

// The file name is the only record of the last number here. Starting again at 1 would give new
// events numbers below one that is still waiting, so the next event must take 7 + 1 = 8.
TEST(ManagedOutbox, MissingSequenceFileContinuesAfterTheNewestOutboxFile) {
  TempFolder folder;
  StandInGameBackend backend(zm_test::kInstanceId);
  backend.SetEventScript(Refuse);
  WriteText(folder / "outbox" / ("00000000000000000007-" + EventId(7) + ".json"),
            Envelope(zm_test::kInstanceId, 7, "command_applied", EventId(7)));
  ManagedServerAdapter adapter(ManagedOptions(backend.origin(), folder.path()));
  ASSERT_TRUE(SubmitUntilWritten(adapter, CommandApplied(EventId(8)), folder.path()));
  EXPECT_EQ(zm_test::ReadText(folder / "sequence"), "8");
}

// Sets up one case of each kind before the start: a cut-off file with the lowest number, a good
// one behind it, a leftover temporary in the outbox and a similar name outside it.
TEST(ManagedOutbox, DamagedFilesAreSetAsideWithoutHoldingBackLaterEvents) {
  TempFolder folder;
  StandInGameBackend backend(zm_test::kInstanceId);
  WriteText(folder / "outbox" / "00000000000000000001-damaged.json", "{\"instanceId\":");
  WriteText(folder / "outbox" / ("00000000000000000002-" + EventId(2) + ".json"),
            Envelope(zm_test::kInstanceId, 2, "command_applied", EventId(2)));
  WriteText(folder / "outbox" / "00000000000000000001-x.json.tmp-1-0", "half");
  WriteText(folder / "notes.tmp-1", "an operator's own file");
  // The worker calls the log while the test reads the lines, hence the mutex. Both are declared
  // before the adapter, so they still exist if it logs while stopping.
  std::vector<std::string> lines;
  std::mutex linesMutex;
  ManagedAdapterOptions options = ManagedOptions(backend.origin(), folder.path());
  options.log = [&](const std::string& line) {
    std::lock_guard<std::mutex> lock(linesMutex);
    lines.push_back(line);
  };
  ManagedServerAdapter adapter(std::move(options));
  // Checked without waiting: the files found at start are sorted out before the constructor
  // returns.
  EXPECT_TRUE(std::filesystem::exists(folder / "quarantine" / "00000000000000000001-damaged.json"));
  EXPECT_FALSE(std::filesystem::exists(folder / "outbox" / "00000000000000000001-x.json.tmp-1-0"));
  EXPECT_TRUE(std::filesystem::exists(folder / "notes.tmp-1")) << "not a temporary of the atomic write";
  ASSERT_TRUE(WaitUntil([&] { return OutboxFiles(folder.path()).empty(); }));
  // The damaged file had the lower number, so if it had been posted at all it would be in front.
  EXPECT_EQ(backend.Events().front().envelope["eventId"], EventId(2));

  // A file damaged while the worker runs is set aside at delivery.
  WriteText(folder / "outbox" / "00000000000000000003-late.json", "not json");
  ASSERT_TRUE(SubmitUntilWritten(adapter, CommandApplied(EventId(4)), folder.path()));
  // One is the good file from before the start, the other the event submitted just now.
  ASSERT_TRUE(WaitUntil([&] { return PostedOfKind(backend, "command_applied").size() >= 2; }));
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(folder / "quarantine" / "00000000000000000003-late.json"); }));
  EXPECT_TRUE(adapter.Healthy());
  // The worker logs the second damaged file after setting it aside.
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(linesMutex);
    return lines.size() >= 2;
  }));
  // Declared after the adapter, so the lock is released before the adapter is destroyed. Held any
  // longer, it would block a worker that logs while it is being stopped.
  std::lock_guard<std::mutex> lock(linesMutex);
  // The count is exact, so removing the leftover temporary must not be logged.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("[Managed] Outbox file unreadable"), std::string::npos);
  for (const std::string& line : lines) EXPECT_EQ(line.find(zm_test::kSecret), std::string::npos);
}

TEST(ManagedOutbox, EventThatCannotBeSerialisedIsSetAsideAndLaterEventsFlow) {
  TempFolder folder;
  StandInGameBackend backend(zm_test::kInstanceId);
  std::atomic<int> logged{0};
  ManagedAdapterOptions options = ManagedOptions(backend.origin(), folder.path());
  options.log = [&](const std::string&) { logged += 1; };
  ManagedServerAdapter adapter(std::move(options));
  ManagedEvent broken = CommandApplied(EventId(1));
  // The bytes ff and fe never occur in valid UTF-8, and the JSON library throws when asked to dump
  // such a string.
  broken.action = "st\xff\xfe";
  // Submit still takes it, since the text is only made when the event is written. The caller never
  // learns of the failure, which shows in the log and the quarantine folder instead.
  ASSERT_TRUE(adapter.Submit(broken));
  ASSERT_TRUE(SubmitUntilWritten(adapter, CommandApplied(EventId(2)), folder.path()));
  ASSERT_TRUE(WaitUntil([&] { return PostedOfKind(backend, "command_applied").size() == 1; }));
  EXPECT_EQ(PostedOfKind(backend, "command_applied")[0]["payload"]["commandId"], EventId(2));
  EXPECT_EQ(logged.load(), 1);
  std::size_t setAside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "quarantine")) {
    // A search limited to position 0 tests how the name starts, and the result adds 0 or 1 to the
    // count.
    setAside += entry.path().filename().string().rfind("unwritable-", 0) == 0;
  }
  EXPECT_EQ(setAside, 1u);
  EXPECT_TRUE(adapter.Healthy());
}

TEST(ManagedOutbox, ReloadKeepsOnlyTheNewestHeartbeatFile) {
  TempFolder folder;
  // The newest is neither the first nor the last one written, so keeping it takes a comparison of
  // sequences. Going by the order of writing would leave 4 or 7.
  for (const int sequence : {4, 9, 7}) {
    const std::string text = Envelope(zm_test::kInstanceId, sequence, "heartbeat", EventId(sequence));
    WriteText(folder / "outbox" / infra::adapters::managed::OutboxFileName(sequence, EventId(sequence)), text);
  }
  ManagedAdapterOptions options = ManagedOptions("http://127.0.0.1:9", folder.path());
  // Takes the place of the HTTP call and returns an empty response at once. It names no event, so
  // the file is not acknowledged and stays to be counted.
  options.request = [](const std::string&, const std::string&, const std::string&, int, const std::atomic<bool>*) {
    return infra::adapters::accounts::HttpResponse{};
  };
  ManagedServerAdapter adapter(std::move(options));
  // Read right after construction, so it is the reload that drops 4 and 7, not a later turn.
  const auto files = OutboxFiles(folder.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename().string(), infra::adapters::managed::OutboxFileName(9, EventId(9)));
  // The counts dropped with the deleted files: the health file reports one.
  adapter.Submit(zm_test::Heartbeat());
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(folder / "health.json"); }));
  // The new heartbeat replaced the reloaded one, so one file remains.
  ASSERT_TRUE(WaitUntil([&] { return ReadJson(folder / "health.json").value("outboxFiles", 0) == 1; }));
  // The file holds compact JSON with sorted keys, so dumping it again gives its size on disk. A
  // count that still held the deleted files would be larger.
  EXPECT_EQ(ReadJson(folder / "health.json")["outboxBytes"], ReadJson(OutboxFiles(folder.path())[0]).dump().size());
  EXPECT_NE(OutboxFiles(folder.path())[0].filename().string(), infra::adapters::managed::OutboxFileName(9, EventId(9)));
}

TEST(ManagedOutbox, FullOutboxKeepsTheEventInMemoryWithItsOwnTimeAndReportsUnhealthy) {
  TempFolder folder;
  StandInGameBackend backend(zm_test::kInstanceId);
  backend.SetEventScript(Refuse);
  ManagedAdapterOptions options = ManagedOptions(backend.origin(), folder.path());
  // The ready event takes the only place, and while the backend refuses it, nothing else can be
  // written.
  options.maxOutboxFiles = 1;
  ManagedServerAdapter adapter(std::move(options));
  ManagedEvent ready;
  ready.kind = "ready";
  ready.capacity = 4;
  ready.mapFileRevision = "rev-7";
  ASSERT_TRUE(SubmitUntilWritten(adapter, ready, folder.path()));

  const ManagedEvent waiting = CommandApplied(EventId(1));
  // Taken just before the submission. The envelope must carry this time even though it is written
  // more than a second later, when room appears.
  const std::string madeAt = infra::adapters::managed::FormatUtc(std::chrono::system_clock::now());
  EXPECT_TRUE(adapter.Submit(waiting));  // taken, though there is no room to write it
  ASSERT_TRUE(WaitUntil([&] { return !adapter.Healthy(); }));
  // Healthy and the file are waited for separately, because the file is written by the worker and
  // may lag behind what the adapter answers.
  ASSERT_TRUE(WaitUntil([&] { return ReadJson(folder / "health.json").value("outboxBlocked", false); }));
  json health = ReadJson(folder / "health.json");
  EXPECT_EQ(health["state"], "Unhealthy");
  EXPECT_EQ(health["outboxFiles"], 1);

  // Long enough that the time of writing differs from the time of making.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  backend.SetEventScript(nullptr);
  ASSERT_TRUE(WaitUntil([&] { return PostedOfKind(backend, "command_applied").size() == 1; }));
  EXPECT_EQ(PostedOfKind(backend, "command_applied")[0]["occurredAt"], madeAt);
  ASSERT_TRUE(WaitUntil([&] { return adapter.Healthy(); }));
  ASSERT_TRUE(WaitUntil([&] {
    const json current = ReadJson(folder / "health.json");
    // The defaults are the values not waited for, so a key that is missing keeps the wait going
    // and cannot pass for an empty, unblocked outbox.
    return current.value("outboxFiles", 1) == 0 && !current.value("outboxBlocked", true);
  }));
  health = ReadJson(folder / "health.json");
  EXPECT_EQ(health["state"], "Ready");
  EXPECT_EQ(health["instanceId"], zm_test::kInstanceId);
  EXPECT_TRUE(health["allocationId"].is_null());
  EXPECT_EQ(health["mapFileRevision"], "rev-7");
  EXPECT_EQ(health["mode"], "casual_classic");
  EXPECT_EQ(health["capacity"], 4);
  EXPECT_EQ(health["mapReady"], true);
  // The time is that of the status event. It does not move when the file is rewritten because the
  // outbox has changed.
  EXPECT_EQ(health["updatedAt"], PostedOfKind(backend, "ready").at(0)["occurredAt"]);
  // This key is left out altogether, while an absent allocationId is written as null. A reader of
  // the file has to handle both forms.
  EXPECT_FALSE(health.contains("publishedMapSha256"));
}

TEST(ManagedOutbox, AtMost256EventsWaitInMemory) {
  TempFolder folder;
  StandInGameBackend backend(zm_test::kInstanceId);
  backend.SetEventScript(Refuse);
  ManagedAdapterOptions options = ManagedOptions(backend.origin(), folder.path());
  options.maxOutboxFiles = 1;
  // All 257 events pass through a single place on disk, so turns have to follow each other quickly
  // for the test to end in time.
  options.rhythmMs = 1;
  ManagedServerAdapter adapter(std::move(options));
  ASSERT_TRUE(SubmitUntilWritten(adapter, CommandApplied(EventId(0)), folder.path()));  // fills the outbox
  // Once the next one found no room, it alone waits in memory.
  EXPECT_TRUE(adapter.Submit(CommandApplied(EventId(1))));
  ASSERT_TRUE(WaitUntil([&] { return !adapter.Healthy(); }));
  // Event 1 already waits, and 2 to 256 are 255 more, which makes 256 in memory. The next one
  // finds the queue full.
  for (int i = 2; i <= 256; ++i) EXPECT_TRUE(adapter.Submit(CommandApplied(EventId(i))));
  EXPECT_FALSE(adapter.Submit(CommandApplied(EventId(257))));
  EXPECT_FALSE(adapter.Healthy());
  backend.SetEventScript(nullptr);
  ASSERT_TRUE(WaitUntil([&] { return DeliveredCommands(backend).size() >= 257; }, std::chrono::seconds(30)));
  ASSERT_TRUE(WaitUntil([&] { return OutboxFiles(folder.path()).empty(); }));
  const std::set<std::string> delivered = DeliveredCommands(backend);
  EXPECT_EQ(delivered.size(), 257u);  // 0 to 256
  // A false from Submit here means the event was not kept. The caller still has it and has to
  // offer it again, as SubmitUntilWritten and the kill test's child do.
  EXPECT_FALSE(delivered.count(EventId(257)));
}

// An ordinary event is taken at once and each submission is an event of its
// own, so two equal reports in one tick stay two. A match result is
// confirmed only once it is on disk, and written once however often it is
// offered meanwhile, also rebuilt with a newer tick.
TEST(ManagedOutbox, EventsAreTakenAtOnceAndOnlyAResultWaitsForTheDisk) {
  TempFolder folder;
  StandInGameBackend backend(zm_test::kInstanceId);
  ManagedServerAdapter adapter(ManagedOptions(backend.origin(), folder.path()));
  ManagedEvent joined;
  joined.kind = "player_connected";
  joined.playerId = "p1";
  joined.slot = 0;
  EXPECT_TRUE(adapter.Submit(joined));
  // The very same object again: equal content must not be taken for a repeat.
  EXPECT_TRUE(adapter.Submit(joined));
  EXPECT_TRUE(adapter.Submit(CommandApplied(EventId(1))));

  application::server::ManagedRound round;
  round.round = 1;
  round.durationMs = 61000;
  round.scores.push_back({"p1", 2, 1, {10, 3}});
  application::server::ManagedMatchResult result;
  result.reason = "rounds";
  result.rounds = {round};
  ManagedEvent finished;
  finished.kind = "match_finished";
  finished.allocationId = "alloc";
  finished.result = result;
  // False means "not on disk yet" and not "refused": the result has been taken, and the caller
  // goes on offering it until it hears true.
  EXPECT_FALSE(adapter.Submit(finished));
  bool confirmed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (uint32_t tick = 1; !confirmed && std::chrono::steady_clock::now() < deadline; ++tick) {
    // The tick changes with each offer, so an adapter that compared whole events would take each
    // of them for a new result and write it many times.
    finished.serverTick = tick;
    confirmed = adapter.Submit(finished);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(confirmed);
  EXPECT_TRUE(adapter.Submit(finished));  // a persisted result stays confirmed

  ASSERT_TRUE(WaitUntil([&] { return OutboxFiles(folder.path()).empty() && backend.Events().size() >= 4; }));
  // Gives a wrong extra post time to arrive, since the wait above ends as soon as four are there.
  // The exact counts below would otherwise miss it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(PostedOfKind(backend, "player_connected").size(), 2u);
  EXPECT_EQ(PostedOfKind(backend, "command_applied").size(), 1u);
  EXPECT_EQ(PostedOfKind(backend, "match_finished").size(), 1u);
  EXPECT_EQ(backend.Events().size(), 4u);
}

TEST(ManagedOutbox, WrongAcknowledgementKeepsTheFileAndStopsTheTurn) {
  TempFolder folder;
  StandInGameBackend backend(zm_test::kInstanceId);
  // Status 200 alone does not count as delivery: the body has to name the event that was posted.
  backend.SetEventScript([](const json&) { return ScriptedAnswer{200, R"({"eventId":"someone-else"})", 0}; });
  ManagedAdapterOptions options = ManagedOptions(backend.origin(), folder.path());
  options.rhythmMs = 200;
  ManagedServerAdapter adapter(std::move(options));
  ASSERT_TRUE(SubmitUntilWritten(adapter, CommandApplied(EventId(1)), folder.path()));
  ASSERT_TRUE(SubmitUntilWritten(adapter, CommandApplied(EventId(2)), folder.path()));
  ASSERT_TRUE(WaitUntil([&] { return backend.Events().size() >= 2; }));
  // Only the oldest file is ever posted, once per turn, and nothing is removed.
  for (const auto& posted : backend.Events()) EXPECT_EQ(posted.envelope["sequence"], 1);
  // The second file was never tried, because a turn that went past an unacknowledged event would
  // break the order of delivery.
  EXPECT_EQ(OutboxFiles(folder.path()).size(), 2u);
  // Undelivered files alone do not make the adapter unhealthy: unlike a full outbox, they leave
  // room to write new events.
  EXPECT_TRUE(adapter.Healthy());
}

// The backend refusing an event as invalid will refuse it at every turn: it
// is set aside and the later events flow. Any other refusal may pass, so the
// file waits for it.
TEST(ManagedOutbox, AnEventTheBackendRefusesAsInvalidIsSetAsideAndLaterEventsFlow) {
  TempFolder folder;
  StandInGameBackend backend(zm_test::kInstanceId);
  std::atomic<bool> invalid{false};
  backend.SetEventScript([&](const json& envelope) {
    if (envelope["payload"]["commandId"] != EventId(1)) {
      return ScriptedAnswer{200, json{{"eventId", envelope["eventId"]}}.dump(), 0};
    }
    // Both answers have status 400 and differ only in the code in the body, so it is the code that
    // decides between waiting and setting aside.
    return ScriptedAnswer{400, invalid ? R"({"code":"invalid_event"})" : R"({"code":"invalid_request"})", 0};
  });
  std::vector<std::string> lines;
  std::mutex linesMutex;
  ManagedAdapterOptions options = ManagedOptions(backend.origin(), folder.path());
  options.log = [&](const std::string& line) {
    std::lock_guard<std::mutex> lock(linesMutex);
    lines.push_back(line);
  };
  ManagedServerAdapter adapter(std::move(options));
  ASSERT_TRUE(SubmitUntilWritten(adapter, CommandApplied(EventId(1)), folder.path()));
  ASSERT_TRUE(SubmitUntilWritten(adapter, CommandApplied(EventId(2)), folder.path()));
  ASSERT_TRUE(WaitUntil([&] { return backend.Events().size() >= 3; }));
  // The set holds what was posted, so event 1 is in it although it was refused. The absence of
  // event 2 is what shows that it was held back.
  EXPECT_EQ(DeliveredCommands(backend), std::set<std::string>{EventId(1)}) << "the first refusal holds the rest back";
  EXPECT_EQ(OutboxFiles(folder.path()).size(), 2u);

  invalid = true;
  ASSERT_TRUE(WaitUntil([&] { return OutboxFiles(folder.path()).empty(); }));
  EXPECT_EQ(DeliveredCommands(backend), (std::set<std::string>{EventId(1), EventId(2)}));
  std::size_t setAside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "quarantine")) {
    // The file keeps its name in the quarantine folder, so it is found by its sequence, 1.
    setAside += entry.path().filename().string().rfind("00000000000000000001-", 0) == 0;
  }
  EXPECT_EQ(setAside, 1u);
  EXPECT_TRUE(adapter.Healthy());
  std::lock_guard<std::mutex> lock(linesMutex);
  // The passing refusals before it were not logged, only the final one.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"command_applied\" refused by the backend as invalid"), std::string::npos) << lines[0];
}

TEST(ManagedOutbox, StoppingPersistsWaitingEventsWithoutPostingThem) {
  TempFolder folder;
  StandInGameBackend backend(zm_test::kInstanceId);
  {
    ManagedAdapterOptions options = ManagedOptions(backend.origin(), folder.path());
    // Far longer than the block lasts, so no regular turn posts anything before the adapter is
    // destroyed. What is on disk afterwards was left there by the stop.
    options.rhythmMs = 5000;
    ManagedServerAdapter adapter(std::move(options));
    adapter.Submit(zm_test::Heartbeat());
    adapter.Submit(zm_test::Heartbeat(1));  // replaces the first in the queue
  }
  // Looked at after the block, when the adapter is gone and can no longer post or write.
  EXPECT_TRUE(backend.Events().empty());
  const auto files = OutboxFiles(folder.path());
  ASSERT_EQ(files.size(), 1u);
  // The player count tells the two heartbeats apart: 1 belongs to the second, so the newer one was
  // kept.
  EXPECT_EQ(ReadJson(files[0])["payload"]["playerCount"], 1);
  EXPECT_EQ(ReadJson(folder / "health.json")["playerCount"], 1);
}

}  // namespace

namespace {

// A slow backend does not keep newly submitted events in memory: they are
// written between posts, while the turn is still posting. The backend holds
// the second post open until the new event is confirmed; the turn then goes
// on with that very post, which shows that the confirmation came inside it.
TEST(ManagedOutbox, EventsAreWrittenWhileASlowBackendIsBeingServed) {
  TempFolder folder;
  {
    StandInGameBackend down(zm_test::kInstanceId);
    down.SetEventScript(Refuse);
    ManagedServerAdapter adapter(ManagedOptions(down.origin(), folder.path()));
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(SubmitUntilWritten(adapter, CommandApplied(EventId(i)), folder.path()));
  }
  std::atomic<bool> submitted{false};
  std::atomic<bool> released{false};
  std::atomic<int> answered{0};
  const auto waitFor = [](const std::atomic<bool>& flag) {
    while (!flag) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  StandInGameBackend backend(zm_test::kInstanceId);
  backend.SetEventScript([&](const json& envelope) {
    // The first post waits until the new event is submitted and each later one until the test
    // releases it. With one post answered the worker can write the event, and the second post then
    // keeps the turn open.
    waitFor(answered == 0 ? submitted : released);
    answered += 1;
    return ScriptedAnswer{200, json{{"eventId", envelope.value("eventId", "")}}.dump(), 0};
  });
  // Whatever happens below, the held post ends before the backend stops.
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag = true; }
  } release{released};
  const zm_test::ManualClock clock;
  ManagedAdapterOptions options = ManagedOptions(backend.origin(), folder.path());
  options.clock = clock.Function();
  ManagedServerAdapter adapter(std::move(options));
  // The clock stops moving once the first post has arrived, so no further turn can begin after
  // this line.
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return !backend.Events().empty(); }));

  const auto event = CommandApplied(EventId(50));
  const uint64_t before = zm_test::WrittenSequence(folder.path());
  EXPECT_TRUE(adapter.Submit(event));
  // Set only after Submit has returned, so the event is already queued when the first post comes
  // back and the worker next looks for events to write.
  submitted = true;
  ASSERT_TRUE(WaitUntil([&] { return zm_test::WrittenSequence(folder.path()) > before; }));
  // Still one answer although the new event is on disk, so it was written before the second post
  // ended.
  EXPECT_EQ(answered.load(), 1);
  released = true;
  // The clock stands still, so only the turn that was posting can deliver
  // the rest.
  ASSERT_TRUE(WaitUntil([&] { return OutboxFiles(folder.path()).size() == 1; }));
  const auto posted = backend.Events();
  // The twelve old files fit into one turn of 32. The new event would be the thirteenth, and it is
  // not added to a turn already under way.
  ASSERT_EQ(posted.size(), 12u);
  EXPECT_EQ(posted[1].envelope["sequence"], 2);
  // What is left is the new event, for the next turn.
  EXPECT_EQ(ReadJson(OutboxFiles(folder.path())[0])["payload"]["commandId"], EventId(50));
}


// Lines the adapter logged, read while its threads run.
class LoggedLines {
 public:
  // The function returned holds a pointer to this object, which therefore has to outlive the
  // adapter that logs through it.
  infra::adapters::ManagedLog Sink() {
    return [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
    };
  }
  // Compares from the first character on, so a line that merely contains the text further in does
  // not count.
  size_t Starting(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(),
                                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Waits until the file has been replaced `times` more times.
bool WaitForRewrites(const std::filesystem::path& file, int times) {
  std::error_code error;
  auto seen = std::filesystem::last_write_time(file, error);
  int rewrites = 0;
  // Each look can see one change at most, so rewrites that fall between two looks count as one.
  // The count may be too low but not too high, and the wait covers at least the number asked for.
  return WaitUntil([&] {
    const auto now = std::filesystem::last_write_time(file, error);
    // A failed look returns a time that would differ from the last one seen. Without the check on
    // the error, a file missing for a moment would count as rewritten.
    if (!error && now != seen) {
      seen = now;
      ++rewrites;
    }
    return rewrites >= times;
  });
}

bool NoTemporaryFiles(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Searched anywhere in the name, because temporaries have numbers behind the mark, as in
    // x.json.tmp-1-0.
    if (entry.path().filename().string().find(".tmp") != std::string::npos) return false;
  }
  return true;
}

// Each file the worker rewrites is put out of reach by a folder (or a file)
// of its name, which stops even a privileged process.
TEST(ManagedOutbox, AFileThatCannotBeWrittenIsLoggedOnceWithItsPathAndShowsInTheHealthFile) {
  enum class Broken { Outbox, Sequence, Health };
  for (const Broken broken : {Broken::Outbox, Broken::Sequence, Broken::Health}) {
    SCOPED_TRACE(static_cast<int>(broken));
    TempFolder folder;
    StandInGameBackend backend(zm_test::kInstanceId);
    backend.SetEventScript(Refuse);
    LoggedLines log;
    ManagedAdapterOptions options = ManagedOptions(backend.origin(), folder.path());
    options.log = log.Sink();
    // Held by pointer so that the test can stop the adapter before the end of the loop body and
    // then look for leftovers.
    auto owned = std::make_unique<ManagedServerAdapter>(std::move(options));
    ManagedServerAdapter& adapter = *owned;
    ManagedEvent ready;
    ready.kind = "ready";
    ready.capacity = 4;
    // The outbox and sequence are written once in good order first, so the failure starts in a
    // running adapter and not at its construction.
    ASSERT_TRUE(SubmitUntilWritten(adapter, ready, folder.path()));
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(folder / "health.json"); }));

    std::string path;
    if (broken == Broken::Outbox) {
      std::filesystem::remove_all(folder / "outbox");
      WriteText(folder / "outbox", "not a folder");
      // Ends in a slash because the log names the file inside the folder, whose event id the test
      // cannot know. The other two cases know the full path and end in a colon.
      path = (folder / "outbox").string() + "/";
      EXPECT_TRUE(adapter.Submit(CommandApplied(EventId(1))));
      ASSERT_TRUE(WaitUntil([&] { return ReadJson(folder / "health.json").value("outboxBlocked", false); }));
      EXPECT_EQ(ReadJson(folder / "health.json")["state"], "Unhealthy");
      ASSERT_TRUE(WaitForRewrites(folder / "health.json", 3));  // three turns, each trying the event again
    } else if (broken == Broken::Sequence) {
      std::filesystem::remove(folder / "sequence");
      // The folder has something in it, so neither a rename over it nor a plain remove can clear
      // the way.
      std::filesystem::create_directories(folder / "sequence" / "in-the-way");
      path = (folder / "sequence").string() + ":";
      for (int i = 1; i <= 3; ++i) EXPECT_TRUE(adapter.Submit(CommandApplied(EventId(i))));
      // The ready event and three more make four files: a sequence file that cannot be written
      // does not stop events from reaching the disk.
      ASSERT_TRUE(WaitUntil([&] { return OutboxFiles(folder.path()).size() == 4; }));  // each event is safe
      ASSERT_TRUE(WaitUntil([&] { return ReadJson(folder / "health.json").value("outboxBlocked", false); }));
    } else {
      std::filesystem::remove(folder / "health.json");
      std::filesystem::create_directories(folder / "health.json" / "in-the-way");
      path = (folder / "health.json").string() + ":";
      // The health file cannot be read in this case, so turns are counted by posts. Only the ready
      // event is in the outbox, and it is refused once in each turn.
      const size_t posts = backend.Events().size();
      ASSERT_TRUE(WaitUntil([&] { return backend.Events().size() >= posts + 3; }));  // three turns
    }
    // Several turns have failed by now, and a line for each of them would flood the log.
    EXPECT_EQ(log.Starting("[Managed] Cannot write " + path), 1u);
    owned.reset();  // a write under way has its temporary file until it ends
    EXPECT_TRUE(NoTemporaryFiles(folder.path()));
  }
}

TEST(ManagedOutbox, AStateFolderThatCannotBeMadeIsNamed) {
  TempFolder folder;
  WriteText(folder / "plain", "a file where the folder would go");
  try {
    // The parent is a plain file, so creating the folder fails whatever rights the process has.
    ManagedServerAdapter adapter(ManagedOptions("http://127.0.0.1:9", folder / "plain" / "state"));
    ADD_FAILURE() << "a state folder inside a file was accepted";
  } catch (const infra::adapters::ManagedStateFolderError& error) {
    // The check covers the start of the message up to the colon and leaves the reason behind it
    // open.
    EXPECT_EQ(std::string(error.what()).rfind("[Managed] Cannot create the state folder " +
                                                  (folder / "plain" / "state").string() + ": ",
                                              0),
              0u)
        << error.what();
  }
}

}  // namespace
