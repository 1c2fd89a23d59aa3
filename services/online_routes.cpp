// The routes of online play: the players' queues and records under
// /v1/multiplayer/, and the backend the managed servers poll under
// /internal/v1/instances/.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string_view>

#include "application/managed_standings.h"
#include "services/answers.h"
#include "services/crypto.h"
#include "services/online.h"
#include "services/service.h"

namespace services {

namespace {

using nlohmann::json;

// Page length when the request names no limit. A named limit above kMaxHistoryPage is refused, not
// cut down to it.
constexpr int kHistoryPage = 20;
constexpr int kMaxHistoryPage = 50;
// Ratings are stored as whole hundredths of a point, so 100000 is a rating of 1000.00. Answers
// divide by 100, and sums in the database stay exact.
constexpr std::int64_t kStartRatingCenti = 100000;
// The most points one match can move a rating by: RecordResult shares this step equally among a
// player's pairings.
constexpr double kRatingStep = 32.0;
// A held assignment request is answered when its commands are written: at
// once for this process's writes and, on PostgreSQL, for the other processes'
// as they tell them (and all look again when the telling was lost). Where
// the others cannot tell (SQLite: an operator's command), it reads them
// again this often.
constexpr auto kHeldRecheck = std::chrono::seconds(2);
// How long the listener waits at a time while the database is away.
constexpr auto kListenWait = std::chrono::seconds(1);
// The least time, in milliseconds, between two writes of one instance's last poll by this process.
constexpr std::int64_t kTouchStepMs = 1000;
constexpr std::size_t kMaxSecretBytes = 128;
// Serves both as the interval between prunings of the receipts and as the depth kept at each
// pruning, so the table holds up to about twice this number per instance.
constexpr std::int64_t kEventReceiptsKept = 256;

// The cast to unsigned char matters: std::tolower is undefined for a negative char value, which a
// byte above 127 can be where char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}


// One player's figures while RecordResult settles a match. A seat starts with zero figures and no
// forfeit, and stays so when the server's report leaves its player out.
struct Seat {
  std::string accountId;
  bool forfeit = false;
  bool surviving = false;
  std::int64_t roundWins = 0;
  std::int64_t eliminations = 0;
  std::int64_t deaths = 0;
  std::int64_t survivalMs = 0;
  // Set once a participant entry has filled the seat, so a second entry for the same player
  // changes nothing.
  bool reported = false;
};

}  // namespace

// Returns an empty string when the header is missing or has another scheme, so callers need no
// separate case for it. The match is exact, including the capital and the single space.
std::string BearerToken(const Request& req) {
  const std::string header = req.get_header_value("Authorization");
  constexpr char kPrefix[] = "Bearer ";
  if (header.rfind(kPrefix, 0) != 0) return {};
  // sizeof counts the closing NUL: the array is 8 bytes long, and the token starts at offset 7.
  return header.substr(sizeof kPrefix - 1);
}

// On failure the refusal is already written to the response and nullopt returned, so a caller must
// simply stop and not answer again. A ban gives 403; an expired token has its own 401 code, apart
// from an unknown or malformed one.
std::optional<TokenCheck> AuthorizeToken(Store& store, const Request& req, Response& res,
                                         bool withPlayedSeconds) {
  // A check already attached to the request is reused, which spares a second lookup. A caller that
  // asks for the played seconds goes past it to the store, as the attached check may have been
  // made without them.
  if (!withPlayedSeconds) {
    if (const TokenCheck* known = FromHead<TokenCheck>(req)) return *known;
  }
  const std::string token = BearerToken(req);
  // Text that does not decode as a secret is refused before the store is asked.
  if (!DecodeSecretText(token)) {
    Refuse(res, 401, "unauthorized");
    return std::nullopt;
  }
  TokenCheck check = store.CheckAccessToken(token, withPlayedSeconds);
  if (check.state == TokenCheck::State::Banned) {
    Refuse(res, 403, "account_banned");
    return std::nullopt;
  }
  if (check.state != TokenCheck::State::Valid) {
    Refuse(res, 401, check.state == TokenCheck::State::Expired ? "token_expired" : "unauthorized");
    return std::nullopt;
  }
  return check;
}

// The same contract as AuthorizeToken, for handlers that need only the account: nullopt means the
// refusal has been written.
std::optional<Account> AuthorizePlayer(Store& store, const Request& req, Response& res) {
  std::optional<TokenCheck> check = AuthorizeToken(store, req, res);
  if (!check) return std::nullopt;
  return std::move(check->account);
}

// startedAt_ is the floor Supervise uses for an instance's last sign of life, so a poll time left
// from before a restart does not count as silence of the whole gap.
OnlineRoutes::OnlineRoutes(Store& store, OnlineSettings settings)
    : store_(store), settings_(std::move(settings)), startedAt_(store.clock().NowMs()) {}

// The two threads use this object's members, so they must be joined before any member is
// destroyed.
OnlineRoutes::~OnlineRoutes() { StopGrouping(); }

// Returns a pointer into settings_.modes, valid as long as that vector is not changed, or null for
// a mode that is not configured. Rows in the database may name such a mode, so callers check for
// null.
const ModeSettings* OnlineRoutes::Mode(const std::string& id) const {
  for (const ModeSettings& mode : settings_.modes) {
    if (mode.id == id) return &mode;
  }
  return nullptr;
}

// Meant to be called once: assigning over a thread that is still joinable ends the process.
// listener_ is set before either thread starts, and it also decides how often held requests look
// again by themselves. Without a listener only the grouping thread runs.
void OnlineRoutes::StartGrouping(std::int64_t everyMs) {
  try {
    listener_ = store_.Listen(kCommandsChannel);
  } catch (const DatabaseError&) {
    // Other processes' commands are then seen at the held requests' rechecks.
  }
  if (listener_) listening_ = std::thread([this] { Listen(); });
  grouping_ = std::thread([this, everyMs] {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      // A join arriving while the turn runs asks for the next one at once.
      groupingAsked_ = false;
      // The mutex must be free during Group: Supervise and SignalCommands lock it themselves, and
      // std::mutex cannot be locked twice by one thread.
      lock.unlock();
      try {
        Group();
      } catch (const DatabaseError&) {
        // Tried again on the next turn.
      }
      lock.lock();
      // The wait ends after everyMs, on a stop, or when grouping was asked for. As the predicate
      // is tested before sleeping, a request made during Group starts the next turn with no wait.
      wake_.wait_for(lock, std::chrono::milliseconds(everyMs), [this] { return stop_ || groupingAsked_; });
    }
  });
}

// The flag is set under the mutex so that it cannot fall between the grouping thread's test of its
// predicate and its sleep, where the notification alone would be lost. Several calls during one
// turn lead to a single further turn.
void OnlineRoutes::AskGrouping() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    groupingAsked_ = true;
  }
  wake_.notify_all();
}

// A woken request stays listed: it may find nothing new (a command already
// carried out) and wait on for the next one. An instance none waits for any
// more leaves the list.
void OnlineRoutes::SignalCommands(const std::vector<std::string>& instanceIds) {
  // Declared outside the locked block on purpose. These references can turn out to be the last
  // ones to a Held; releasing one under the mutex would destroy its callback and the Holding it
  // carries, whose destructor locks the same mutex.
  std::vector<std::shared_ptr<Held>> woken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& id : instanceIds) {
      const auto found = waiting_.find(id);
      if (found == waiting_.end()) continue;
      const std::size_t before = woken.size();
      for (const std::weak_ptr<Held>& weak : found->second) {
        if (std::shared_ptr<Held> held = weak.lock()) woken.push_back(std::move(held));
      }
      if (woken.size() == before) waiting_.erase(found);
    }
  }
  // Woken only after the mutex is released, since the work of a held request goes through
  // TouchInstance, which takes it.
  for (const std::shared_ptr<Held>& held : woken) held->Wake();
}

// Turns what other processes announce into wake-ups of this process's held requests. stop_ is
// looked at between two calls of Wait, not during one.
void OnlineRoutes::Listen() {
  std::vector<std::string> heard;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
    }
    heard.clear();
    if (listener_->Wait(kListenWait, &heard)) {
      if (!heard.empty()) SignalCommands(heard);
      continue;
    }
    // Something may have gone unheard: every held request looks again.
    std::vector<std::string> every;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The ids are copied because SignalCommands locks the mutex itself and may erase entries of
      // waiting_ as it goes.
      for (const auto& [id, held] : waiting_) every.push_back(id);
    }
    SignalCommands(every);
  }
}

// The time of an instance's last poll, written at most once a step: a busy
// instance polls many times a second, and the stale time is a minute.
void OnlineRoutes::TouchInstance(const std::string& id) {
  // The time of the last write is kept in memory for each instance. With a write at 5000, a poll
  // at 5400 is skipped and one at 6000 is written.
  const std::int64_t now = store_.clock().NowMs();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A new entry starts at 0, so the first poll heard from an instance by this process is
    // written.
    std::int64_t& written = touched_[id];
    // The first test covers a clock that was set back: a time earlier than the one noted is
    // written at once, instead of being skipped until the clock catches up.
    if (now >= written && now - written < kTouchStepMs) return;
    written = now;
  }
  store_.WithConnection([&](Connection& c) { c.Run("UPDATE instances SET last_poll_at = ?2 WHERE id = ?1", {id, now}); });
}

// The order counts: the flag is set first, then both threads are roused, and only then joined. The
// joinable tests let this run again from the destructor after an explicit stop, or with threads
// that never started.
void OnlineRoutes::StopGrouping() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (listener_) listener_->Interrupt();
  if (grouping_.joinable()) grouping_.join();
  if (listening_.joinable()) listening_.join();
}

namespace {

// Appends a command to a match's list. It reads the highest ordinal and inserts the next one, so
// callers run it inside a transaction. It does not wake requests held by this process: that is
// done with SignalCommands once the transaction has ended.
void AddCommand(Connection& c, const std::string& instanceId, const std::string& matchId,
                const std::string& allocationId, const char* action, std::int64_t now, const std::string& playerId = "") {
  // An empty list counts as 0, so its first command gets ordinal 1. After the "prepare" that Group
  // writes as 1, a "start" gets 2.
  const SqlResult last = c.Run("SELECT COALESCE(MAX(ordinal), 0) FROM match_commands WHERE match_id = ?1", {matchId});
  const std::string commandId = NewUuid();
  json command{{"commandId", commandId}, {"action", action}, {"allocationId", allocationId}};
  // Only a command about one player carries this member; here that is "finish-forfeit".
  if (!playerId.empty()) command["playerId"] = playerId;
  c.Run("INSERT INTO match_commands (id, match_id, ordinal, action, body, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        {commandId, matchId, last.rows.at(0).Int(0) + 1, std::string(action), command.dump(), now});
  c.Notify(kCommandsChannel, instanceId);
}

// What an instance's report of itself asks of it. An allocation the backend
// no longer gives it (its match was called off while it was silent) is
// cancelled there, so it comes back "Ready"; a worker that drained itself
// while the backend holds no match under way on it is put back in service.
void ReconcileInstance(Connection& c, const std::string& instanceId, const std::string& allocationId,
                       const std::string& state, std::int64_t now) {
  // The LEFT JOIN keeps an instance that holds no match: its allocation and match state then come
  // back null and are read below as empty strings.
  const SqlResult held = c.Run(
      "SELECT i.drained, m.allocation_id, m.state FROM instances i LEFT JOIN matches m ON m.id = i.match_id "
      "WHERE i.id = ?1",
      {instanceId});
  if (held.rows.empty()) return;
  const SqlRow& row = held.rows[0];
  const std::string current = row.Null(1) ? std::string() : row.Text(1);
  const std::string matchState = row.Null(2) ? std::string() : row.Text(2);
  // A completed or cancelled match may still be attached to the instance until it is cleaned; it
  // does not count as under way.
  const bool live = matchState == "preparing" || matchState == "ready" || matchState == "running";
  // A cancel the server no longer needs (it holds another allocation or none)
  // would only be refused again at every poll.
  c.Run("DELETE FROM instance_commands WHERE instance_id = ?1 AND action = 'cancel' AND allocation_id <> ?2",
        {instanceId, allocationId});
  // If the instance reports allocation A while the backend has B or none for it, A is cancelled.
  // After the deletion above, a cancel still on the list is for this same allocation, so repeated
  // heartbeats do not pile up copies.
  if (!allocationId.empty() && allocationId != current &&
      c.Run("SELECT 1 FROM instance_commands WHERE instance_id = ?1 AND action = 'cancel'", {instanceId})
          .rows.empty()) {
    AddInstanceCommand(c, instanceId, "cancel", allocationId, now);
  }
  // An instance whose drained column is set stays out of service: only one that drains with the
  // column at 0 is resumed. As with the cancel, one waiting "resume" is enough.
  if (state == "Draining" && row.Int(0) == 0 && !live &&
      c.Run("SELECT 1 FROM instance_commands WHERE instance_id = ?1 AND action = 'resume'", {instanceId})
          .rows.empty()) {
    AddInstanceCommand(c, instanceId, "resume", "", now);
  }
}

}  // namespace

// What the players' presence and the instances' silence ask of the matches
// under way: a match whose players did not all come within the join window is
// cancelled, and a player away longer than the mode's reconnection time
// forfeits. A match not yet started whose instance stopped asking for work is
// called off and its players queue again where they stood; a running one goes
// on without the backend for a while (the instance keeps its events), and is
// given up only once its instance has been silent longer than it could last.
void OnlineRoutes::Supervise() {
  const std::int64_t now = store_.clock().NowMs();
  // The held instances are copied under the mutex, so no lock is kept during the queries that
  // follow.
  std::set<std::string> holding;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [id, held] : holding_) holding.insert(id);
  }
  std::vector<std::string> touched;
  // One body serves both passes: without apply it only tells whether anything is due, and with
  // apply it writes. Every write must therefore stay behind the apply test, because the first pass
  // runs outside InTransaction.
  const auto scan = [&](Connection& c, bool apply) {
    bool due = false;
    // Only matches without a waiting cancel are taken, or each turn would add another. The match
    // itself stays "ready" here; it becomes "cancelled" when the instance reports it cleaned.
    for (const SqlRow& row :
         c.Run("SELECT m.id, m.allocation_id, m.instance_id FROM matches m WHERE m.state = 'ready' AND m.ready_at < ?1 "
               "AND EXISTS (SELECT 1 FROM match_players p WHERE p.match_id = m.id AND p.connected = 0) AND NOT EXISTS "
               "(SELECT 1 FROM match_commands k WHERE k.match_id = m.id AND k.action = 'cancel')",
               {now - settings_.joinWindowMs})
             .rows) {
      due = true;
      if (!apply) continue;
      AddCommand(c, row.Text(2), row.Text(0), row.Text(1), "cancel", now);
      touched.push_back(row.Text(2));
    }
    for (const SqlRow& row :
         c.Run("SELECT m.id, m.allocation_id, m.mode, p.account_id, p.disconnected_at, m.instance_id FROM matches m "
               "JOIN match_players p ON p.match_id = m.id WHERE m.state = 'running' AND p.connected = 0 AND "
               "p.forfeit = 0 AND p.disconnected_at IS NOT NULL")
             .rows) {
      const ModeSettings* mode = Mode(row.Text(2));
      // The time is up once the moment of leaving plus the reconnection time is reached: a player
      // away since 100000 with 60 seconds allowed forfeits from 160000 on. A match of an
      // unconfigured mode has no such limit to apply and is passed over.
      if (mode == nullptr || row.Int(4) + mode->reconnectSeconds * 1000LL > now) continue;
      due = true;
      if (!apply) continue;
      AddCommand(c, row.Text(5), row.Text(0), row.Text(1), "finish-forfeit", now, row.Text(3));
      // The mark keeps the next turn from sending the command again, as the query above takes only
      // players with no forfeit. It also frees the player at once to join a queue, since a
      // forfeited seat no longer counts as an assignment.
      c.Run("UPDATE match_players SET forfeit = 1 WHERE match_id = ?1 AND account_id = ?2", {row.Text(0), row.Text(3)});
      touched.push_back(row.Text(5));
    }
    // The query is a first sieve on the plain stale time. The tests below are stricter, so a row
    // found here is not yet a lost match.
    for (const SqlRow& row :
         c.Run("SELECT m.id, m.state, m.mode, m.instance_id, i.last_poll_at FROM matches m JOIN instances i ON "
               "i.id = m.instance_id WHERE m.state IN ('preparing', 'ready', 'running') AND i.last_poll_at < ?1",
               {now - settings_.instanceStaleMs})
             .rows) {
      // A request held open right now is no silence, whatever the clock says;
      // nor is the time this process was not there to hear the instance.
      if (holding.count(row.Text(3)) != 0) continue;
      // Silence is counted from the later of the last poll and this process's start, so after a
      // restart each instance gets the full stale time to be heard again.
      const std::int64_t heard = std::max(row.Int(4), startedAt_);
      const bool running = row.Text(1) == "running";
      const ModeSettings* mode = Mode(row.Text(2));
      const std::int64_t longest = mode != nullptr ? mode->maxMatchSeconds * 1000LL : 0;
      // With a stale time of 60 seconds and matches of at most 600, a match being prepared is
      // given up after more than 60 seconds of silence, and a running one after more than 660.
      if (heard >= now - settings_.instanceStaleMs - (running ? longest : 0)) continue;
      due = true;
      if (!apply) continue;
      const std::string matchId = row.Text(0);
      c.Run("UPDATE matches SET state = 'cancelled', ended_at = ?2, reason = 'instance_lost' WHERE id = ?1",
            {matchId, now});
      c.Run("DELETE FROM match_commands WHERE match_id = ?1", {matchId});
      // The instance stays out of the grouping until it reports itself
      // "Ready" again; it is told to drop the allocation if it still holds it.
      c.Run("UPDATE instances SET match_id = NULL WHERE id = ?1 AND match_id = ?2", {row.Text(3), matchId});
      // Only players of a match that had not started go back to the queue. Those of a running
      // match are released by its cancelled state alone.
      if (running) continue;
      // The original joining time puts a player back at the old place, and the original key lets a
      // repeated join request still be recognised as the same one. A seat without a joining time
      // falls back on the match's creation.
      for (const SqlRow& player :
           c.Run("SELECT p.account_id, COALESCE(p.queued_at, m.created_at), COALESCE(p.queue_key, '') FROM "
                 "match_players p JOIN matches m ON m.id = p.match_id WHERE p.match_id = ?1 AND p.forfeit = 0",
                 {matchId})
               .rows) {
        // A player who is already in a queue keeps that entry and is not entered twice.
        if (!c.Run("SELECT 1 FROM queue_entries WHERE account_id = ?1", {player.Text(0)}).rows.empty()) continue;
        c.Run("INSERT INTO queue_entries (account_id, mode, joined_at, idempotency_key) VALUES (?1, ?2, ?3, ?4)",
              {player.Text(0), row.Text(2), player.Int(1), player.Text(2)});
      }
    }
    return due;
  };
  // Read first, so a turn with nothing due takes no write lock.
  bool due = false;
  store_.WithConnection([&](Connection& c) { due = scan(c, false); });
  if (!due) return;
  store_.InTransaction([&](Connection& c) {
    // Emptied at the start of the body, so the list holds only what this run of it wrote. The scan
    // is made afresh inside the transaction because the first reading may be out of date by now.
    touched.clear();
    scan(c, true);
  });
  // Signalled after the transaction, so a woken request reads commands that are already in the
  // database.
  SignalCommands(touched);
}

void OnlineRoutes::Group() {
  // Runs first so that players sent back to the queue by a lost instance are counted in this same
  // turn.
  Supervise();
  const std::int64_t now = store_.clock().NowMs();
  // A full group can be formed at once. A smaller one needs an unranked mode with a fill time, at
  // least minPlayers, and an oldest player who has waited that long: with 4 places, a minimum of 2
  // and 30 seconds, two players start once the first has waited 30000 ms.
  const auto possible = [&](const ModeSettings& mode, std::int64_t waiting, std::int64_t oldest) {
    return waiting >= mode.players ||
           (!mode.ranked() && mode.fillSeconds > 0 && waiting >= mode.minPlayers &&
            now - oldest >= static_cast<std::int64_t>(mode.fillSeconds) * 1000);
  };
  // Read first: the write lock is taken only for a mode where a group can be
  // formed now and an instance is free for it.
  std::set<std::string> formable;
  store_.WithConnection([&](Connection& c) {
    for (const SqlRow& row :
         c.Run("SELECT q.mode, COUNT(*), MIN(q.joined_at) FROM queue_entries q GROUP BY q.mode").rows) {
      const ModeSettings* mode = Mode(row.Text(0));
      if (mode == nullptr || !possible(*mode, row.Int(1), row.Int(2))) continue;
      // An instance counts as free when it is "Ready", holds no match, is not drained, has room
      // for a full group and has polled lately. The same conditions choose the instances inside
      // the transaction below, so the two must be changed together.
      if (c.Run("SELECT 1 FROM instances WHERE mode = ?1 AND capacity >= ?2 AND state = 'Ready' AND match_id IS NULL "
                "AND drained = 0 AND last_poll_at >= ?3",
                {mode->id, static_cast<std::int64_t>(mode->players), now - settings_.instanceStaleMs})
              .rows.empty()) {
        continue;
      }
      formable.insert(mode->id);
    }
  });
  std::vector<std::string> prepared;
  for (const ModeSettings& mode : settings_.modes) {
    if (formable.count(mode.id) == 0) continue;
    // One transaction a turn: the queue and the free instances are read
    // once, and every group that can be formed now is.
    store_.InTransaction([&](Connection& c) {
      prepared.clear();
      const SqlResult queued = c.Run(
          "SELECT account_id, joined_at, idempotency_key FROM queue_entries WHERE mode = ?1 "
          "ORDER BY joined_at, account_id",
          {mode.id});
      const SqlResult free = c.Run(
          "SELECT id FROM instances WHERE mode = ?1 AND capacity >= ?2 AND state = 'Ready' AND match_id IS NULL "
          "AND drained = 0 AND last_poll_at >= ?3 ORDER BY last_poll_at DESC, id",
          {mode.id, static_cast<std::int64_t>(mode.players), now - settings_.instanceStaleMs});
      // Index of the first player not yet placed in this turn. With 10 queued, 4 to a match and 3
      // free instances, the groups take 0 to 3 and 4 to 7, and the last 2 go only if a smaller
      // group is allowed.
      std::size_t first = 0;
      for (const SqlRow& instance : free.rows) {
        const std::size_t waiting = queued.rows.size() - first;
        // Leaves only this mode's transaction body, not Group: the groups already formed stand and
        // the next mode follows. The wait is measured from the first player still unplaced, not
        // from the head of the original list.
        if (waiting == 0 || !possible(mode, static_cast<std::int64_t>(waiting), queued.rows[first].Int(1))) return;
        // A smaller group after the fill wait: the seats left stay empty.
        const std::size_t take = std::min(waiting, static_cast<std::size_t>(mode.players));
        const std::string instanceId = instance.Text(0);
        const std::string matchId = NewUuid();
        const std::string allocationId = NewUuid();
        // Another process may have taken the instance or the players meanwhile.
        if (c.Run("UPDATE instances SET match_id = ?2 WHERE id = ?1 AND match_id IS NULL", {instanceId, matchId})
                .changed != 1) {
          // first is not moved on, so the same players are offered to the next free instance.
          continue;
        }
        c.Run("INSERT INTO matches (id, allocation_id, instance_id, mode, state, created_at) "
              "VALUES (?1, ?2, ?3, ?4, 'preparing', ?5)",
              {matchId, allocationId, instanceId, mode.id, now});
        json roster = json::array();
        for (std::size_t i = first; i < first + take; ++i) {
          const std::string accountId = queued.rows[i].Text(0);
          if (c.Run("DELETE FROM queue_entries WHERE account_id = ?1 AND mode = ?2", {accountId, mode.id}).changed !=
              1) {
            // A roster must not name someone who has left the queue. The exception abandons this
            // mode's transaction, and the grouping loop catches it and starts again on a later
            // turn with a fresh reading.
            throw DatabaseError("a queued player left while being grouped");
          }
          // The joining time and the key are carried along so that Supervise can restore the queue
          // entry if the instance is lost before the match starts.
          c.Run("INSERT INTO match_players (match_id, account_id, queued_at, queue_key) VALUES (?1, ?2, ?3, ?4)",
                {matchId, accountId, queued.rows[i].Int(1), queued.rows[i].Text(2)});
          roster.push_back(json{{"playerId", accountId}});
        }
        const std::string commandId = NewUuid();
        // The whole allocation travels in the command: the roster, and the rules copied from the
        // mode's settings at this moment. A later change of the settings does not reach a match
        // already prepared.
        const json prepare{{"commandId", commandId},
                           {"action", "prepare"},
                           {"allocationId", allocationId},
                           {"allocation",
                            {{"instanceId", instanceId},
                             {"matchId", matchId},
                             {"allocationId", allocationId},
                             {"mode", mode.id},
                             {"capacity", mode.players},
                             {"roster", roster},
                             {"rules",
                              {{"rounds", mode.rounds},
                               {"roundSeconds", mode.roundSeconds},
                               {"killLimit", mode.eliminationsToWin},
                               {"matchSeconds", mode.maxMatchSeconds},
                               {"reconnectSeconds", mode.reconnectSeconds},
                               {"pauseOnDisconnect", mode.pauseOnDisconnect}}}}}};
        // The match was created just above, so ordinal 1 is free; AddCommand numbers the later
        // commands from it.
        c.Run("INSERT INTO match_commands (id, match_id, ordinal, action, body, created_at) "
              "VALUES (?1, ?2, 1, 'prepare', ?3, ?4)",
              {commandId, matchId, prepare.dump(), now});
        c.Notify(kCommandsChannel, instanceId);
        prepared.push_back(instanceId);
        first += take;
      }
    });
    SignalCommands(prepared);
  }
}


// Gives the commands still listed for an instance, without marking them as delivered, so the same
// ones come back at the next poll until they are deleted. Match commands are found through the
// instance's match_id, so they stop as soon as that is cleared.
json OnlineRoutes::Commands(const std::string& instanceId) {
  json commands = json::array();
  store_.WithConnection([&](Connection& c) {
    // The instance's own commands come first; a server takes at most 32 at a time.
    const SqlResult found = c.Run(
        "SELECT 0, ordinal, body FROM instance_commands WHERE instance_id = ?1 UNION ALL "
        "SELECT 1, k.ordinal, k.body FROM instances i JOIN match_commands k ON k.match_id = i.match_id WHERE i.id = ?1 "
        "ORDER BY 1, 2 LIMIT 32",
        {instanceId});
    for (const SqlRow& row : found.rows) commands.push_back(json::parse(row.Text(2)));
  });
  return commands;
}

// Applies one event of an instance. The sequence check, the receipt and the event's effects share
// one transaction, so a failure part way leaves the event unrecorded and its next delivery is
// applied in full. A Taken outcome means recorded: an event about an unknown allocation is taken
// too, with no further effect.
OnlineRoutes::EventOutcome OnlineRoutes::TakeEvent(const std::string& instanceId, const EventEnvelope& envelope) {
  if (envelope.instanceId != instanceId) return EventOutcome::Invalid;
  const std::string& eventId = envelope.eventId;
  const std::string& kind = envelope.kind;
  const json& payload = envelope.payload;
  const std::string& allocationId = envelope.allocationId;
  const std::int64_t seq = envelope.sequence;
  const std::int64_t now = store_.clock().NowMs();
  EventOutcome outcome = EventOutcome::Taken;
  store_.InTransaction([&](Connection& c) {
    const SqlResult instance = c.Run("SELECT last_sequence FROM instances WHERE id = ?1", {instanceId});
    if (instance.rows.empty()) {
      outcome = EventOutcome::Invalid;
      return;
    }
    // A new event needs a sequence above the last one recorded. At or below it, the receipt
    // decides: the same event id is a duplicate, while another id, or a receipt already dropped,
    // is out of order.
    if (seq <= instance.rows[0].Int(0)) {
      // Delivered again after its answer was lost: acknowledged, not applied.
      const SqlResult seen =
          c.Run("SELECT event_id FROM instance_events WHERE instance_id = ?1 AND sequence = ?2", {instanceId, seq});
      outcome = !seen.rows.empty() && seen.rows[0].Text(0) == eventId ? EventOutcome::Duplicate
                                                                       : EventOutcome::OutOfOrder;
      return;
    }
    c.Run("INSERT INTO instance_events (instance_id, sequence, event_id, kind, received_at) VALUES (?1, ?2, ?3, ?4, ?5)",
          {instanceId, seq, eventId, kind, now});
    c.Run("UPDATE instances SET last_sequence = ?2 WHERE id = ?1", {instanceId, seq});
    // A server delivers its outbox in order and one event at a time, so only
    // the latest events can come again; older receipts are dropped.
    if (seq % kEventReceiptsKept == 0) {
      // At sequence 512 the receipts below 256 go. Those from 256 on stay until 768, when the ones
      // below 512 follow.
      c.Run("DELETE FROM instance_events WHERE instance_id = ?1 AND sequence < ?2", {instanceId, seq - kEventReceiptsKept});
    }

    // The id may belong to the instance's own list, where the command is now done and removed. For
    // a match command this deletes nothing, and the event goes on to the match part below.
    if (kind == "command_applied") {
      c.Run("DELETE FROM instance_commands WHERE id = ?1 AND instance_id = ?2",
            {LowerIdMember(payload, "commandId"), instanceId});
    }
    if (kind == "heartbeat" || kind == "ready" || kind == "unhealthy") {
      const std::string mode = payload.value("mode", std::string());
      const std::string state = kind == "unhealthy" ? "Unhealthy" : payload.value("state", std::string("Unknown"));
      // A mode that is not configured is stored as null, which no mode comparison in the queries
      // matches, so such an instance is given no group. The state is cut to 16 characters.
      c.Run("UPDATE instances SET mode = ?2, capacity = ?3, state = ?4 WHERE id = ?1",
            {instanceId, Mode(mode) ? SqlValue(mode) : SqlValue(nullptr), CountMember(payload, "capacity"),
             state.substr(0, 16)});
      if (kind != "unhealthy") ReconcileInstance(c, instanceId, allocationId, state, now);
      return;
    }
    // From here on the events concern a match, which is looked up by allocation and instance
    // together: an instance cannot act on a match held by another.
    if (allocationId.empty()) return;
    const SqlResult match = c.Run("SELECT id, mode, state FROM matches WHERE allocation_id = ?1 AND instance_id = ?2",
                                  {allocationId, instanceId});
    if (match.rows.empty()) return;  // a match this service never handed out
    const std::string matchId = match.rows[0].Text(0);
    const ModeSettings* mode = Mode(match.rows[0].Text(1));
    const std::string state = match.rows[0].Text(2);
    if (kind == "command_applied") {
      // The join window starts here, with ready_at. The test on the state keeps a late
      // confirmation from turning a running or ended match back to "ready".
      if (payload.value("action", std::string()) == "prepare" && state == "preparing") {
        c.Run("UPDATE matches SET state = 'ready', ready_at = ?2 WHERE id = ?1", {matchId, now});
      }
      return;
    }
    if (kind == "player_connected" || kind == "player_reconnected" || kind == "player_disconnected") {
      const std::string playerId = LowerIdMember(payload, "playerId");
      const bool left = kind == "player_disconnected";
      // Coming back clears the time of leaving, which stops the reconnection count in Supervise. A
      // player id outside the roster matches no row and changes nothing.
      c.Run("UPDATE match_players SET connected = ?3, disconnected_at = ?4 WHERE match_id = ?1 AND account_id = ?2",
            {matchId, playerId, static_cast<std::int64_t>(!left), left ? SqlValue(now) : SqlValue(nullptr)});
      // Only an arrival in a "ready" match can complete the roster. A reconnection during a
      // running match stops here, so "start" is not sent a second time.
      if (state != "ready" || kind == "player_disconnected") return;
      const SqlResult missing =
          c.Run("SELECT COUNT(*) FROM match_players WHERE match_id = ?1 AND connected = 0", {matchId});
      if (missing.rows.at(0).Int(0) == 0) {
        AddCommand(c, instanceId, matchId, allocationId, "start", now);
        c.Run("UPDATE matches SET state = 'running', started_at = ?2 WHERE id = ?1", {matchId, now});
      }
      return;
    }
    if (kind == "match_finished") {
      // Once the result is recorded the state is "completed", so a further match_finished for the
      // same match adds no credits or rating changes. The instance keeps the match until its
      // "cleaned" event answers the "reset".
      if ((state == "ready" || state == "running") && mode != nullptr) {
        RecordResult(c, matchId, *mode, payload);
        AddCommand(c, instanceId, matchId, allocationId, "reset", now);
      }
      return;
    }
    if (kind == "cleaned") {
      // A match cleaned before it reached a result ends as cancelled; one already completed or
      // cancelled keeps its end time and reason.
      if (state != "completed" && state != "cancelled") {
        c.Run("UPDATE matches SET state = 'cancelled', ended_at = ?2 WHERE id = ?1", {matchId, now});
      }
      c.Run("DELETE FROM match_commands WHERE match_id = ?1", {matchId});
      // This frees the instance for the next group. The second condition leaves it alone if it has
      // meanwhile been tied to another match.
      c.Run("UPDATE instances SET match_id = NULL WHERE id = ?1 AND match_id = ?2", {instanceId, matchId});
    }
  });
  return outcome;
}

// The places are the ones the server showed the players when the match
// ended, computed by the same rule from the same figures; equal places score
// a draw between them, and a shared first place is each one's draw.
void OnlineRoutes::RecordResult(Connection& c, const std::string& matchId, const ModeSettings& mode,
                                const json& payload) {
  const std::int64_t now = store_.clock().NowMs();
  // The seats come from the roster in the database, not from the report: a participant who was not
  // in the match is ignored, and a player missing from the report is still ranked, with zero
  // figures.
  std::vector<Seat> seats;
  for (const SqlRow& row : c.Run("SELECT account_id FROM match_players WHERE match_id = ?1", {matchId}).rows) {
    seats.push_back(Seat{row.Text(0)});
  }
  if (payload.contains("participants") && payload["participants"].is_array()) {
    for (const json& participant : payload["participants"]) {
      if (!participant.is_object()) continue;
      const std::string id = LowerIdMember(participant, "playerId");
      for (Seat& seat : seats) {
        if (seat.accountId != id || seat.reported) continue;
        seat.reported = true;
        seat.forfeit = participant.value("forfeit", false) == true;
        const auto surviving = participant.find("surviving");
        seat.surviving = surviving != participant.end() && surviving->is_boolean() && surviving->get<bool>();
        seat.roundWins = CountMember(participant, "roundWins");
        seat.eliminations = CountMember(participant, "eliminations");
        seat.deaths = CountMember(participant, "deaths");
        seat.survivalMs = CountMember(participant, "survivalMs");
      }
    }
  }
  // Kept in the order of the seats, because the ranks come back by position and are matched to the
  // accounts by index.
  std::vector<application::ManagedStanding> standings;
  for (const Seat& seat : seats) {
    standings.push_back({seat.forfeit, static_cast<std::int32_t>(seat.roundWins), seat.surviving,
                         static_cast<std::int32_t>(seat.eliminations), static_cast<std::uint64_t>(seat.survivalMs)});
  }
  const std::vector<std::uint8_t> ranks = application::RankManagedStandings(standings, mode.id);
  std::map<std::string, std::int64_t> placements;
  for (std::size_t i = 0; i < seats.size(); ++i) placements[seats[i].accountId] = ranks[i];
  // How many players share the first place, which below turns a win into a draw.
  const std::int64_t firsts = std::count_if(placements.begin(), placements.end(), [](const auto& p) { return p.second == 1; });
  std::map<std::string, double> ratings;
  // The ratings of all seats are read before the first is written, so each pairing is computed
  // from the values held before the match, whatever the order of the seats.
  if (mode.ranked()) {
    for (const Seat& seat : seats) {
      const SqlResult found =
          c.Run("SELECT rating_centi FROM ratings WHERE account_id = ?1 AND mode = ?2", {seat.accountId, mode.id});
      ratings[seat.accountId] = (found.rows.empty() ? kStartRatingCenti : found.rows[0].Int(0)) / 100.0;
    }
  }
  for (const Seat& seat : seats) {
    const std::int64_t place = placements[seat.accountId];
    // A forfeit is a loss whatever the place. Otherwise only first place counts: alone it is a
    // win, shared it is a draw, and every lower place is a loss.
    const std::string_view outcome = seat.forfeit ? "loss" : place == 1 ? (firsts > 1 ? "draw" : "win") : "loss";
    const std::int64_t credits =
        outcome == "win" ? mode.winCredits : outcome == "draw" ? mode.drawCredits : mode.lossCredits;
    // Stays null for an unranked mode or a match with a single seat, and the history then shows no
    // rating change.
    SqlValue delta = nullptr;
    if (mode.ranked() && seats.size() > 1) {
      // Each pair of players is one game of the rating, scored by placement.
      double change = 0;
      for (const Seat& other : seats) {
        if (other.accountId == seat.accountId) continue;
        // The usual Elo expectation. For 1200 against 1000 it is about 0.76, so in a duel a win
        // brings 32 x 0.24, or 7.69 points, and a loss costs 24.31.
        const double expected = 1.0 / (1.0 + std::pow(10.0, (ratings[other.accountId] - ratings[seat.accountId]) / 400.0));
        const std::int64_t otherPlace = placements[other.accountId];
        const double score = place < otherPlace ? 1.0 : place == otherPlace ? 0.5 : 0.0;
        // Dividing by the number of opponents keeps the total within 32 points: with four players
        // each pairing weighs at most 32 / 3.
        change += kRatingStep * (score - expected) / static_cast<double>(seats.size() - 1);
      }
      const std::int64_t centi = static_cast<std::int64_t>(std::llround(change * 100.0));
      delta = centi;
      // The earlier rating is turned back into whole hundredths before the rounded change is
      // added, so the stored rating moves by exactly the recorded delta.
      const std::int64_t updated = static_cast<std::int64_t>(std::llround(ratings[seat.accountId] * 100.0)) + centi;
      // The row is made at the first rated match in the mode: when the update changes nothing, the
      // insert below starts it with one match played.
      if (c.Run("UPDATE ratings SET rating_centi = ?3, played = played + 1 WHERE account_id = ?1 AND mode = ?2",
                {seat.accountId, mode.id, updated})
              .changed == 0) {
        c.Run("INSERT INTO ratings (account_id, mode, rating_centi, played) VALUES (?1, ?2, ?3, 1)",
              {seat.accountId, mode.id, updated});
      }
    }
    c.Run("UPDATE match_players SET placement = ?3, eliminations = ?4, deaths = ?5, round_wins = ?6, survival_ms = ?7, "
          "forfeit = ?8, outcome = ?9, rating_delta_centi = ?10, credits = ?11 WHERE match_id = ?1 AND account_id = ?2",
          {matchId, seat.accountId, place, seat.eliminations, seat.deaths, seat.roundWins, seat.survivalMs,
           static_cast<std::int64_t>(seat.forfeit), std::string(outcome), delta, credits});
    // The same pattern for the wallet, which gets a row the first time its owner is credited.
    if (c.Run("UPDATE wallets SET balance = balance + ?2 WHERE account_id = ?1", {seat.accountId, credits}).changed ==
        0) {
      c.Run("INSERT INTO wallets (account_id, balance) VALUES (?1, ?2)", {seat.accountId, credits});
    }
  }
  const std::string reason = payload.value("reason", std::string("completed")).substr(0, 32);
  // A match that finished while still "ready" has no start time; it takes the end time, while a
  // start already noted is kept.
  c.Run("UPDATE matches SET state = 'completed', ended_at = ?2, reason = ?3, duration_ms = ?4, "
        "started_at = COALESCE(started_at, ?2) WHERE id = ?1",
        {matchId, now, reason, CountMember(payload, "durationMs")});
}

// Builds the player's whole view of online play. The database reads share one snapshot, so a
// player whom Group is moving from the queue to a match is not shown in both or in neither.
json OnlineRoutes::Situation(const Account& account) {
  const std::int64_t now = store_.clock().NowMs();
  json queue = nullptr;
  json assignment = nullptr;
  json ratings = json::array();
  store_.InSnapshot([&](Connection& c) {
    const SqlResult entry = c.Run("SELECT mode, joined_at FROM queue_entries WHERE account_id = ?1", {account.id});
    if (!entry.rows.empty()) {
      const std::string mode = entry.rows[0].Text(0);
      const std::int64_t joined = entry.rows[0].Int(1);
      // Counts the players ahead in the order Group uses, joining time and then account id. With
      // two ahead, the position given below is 3.
      const SqlResult ahead = c.Run(
          "SELECT COUNT(*) FROM queue_entries WHERE mode = ?1 AND (joined_at < ?2 OR (joined_at = ?2 AND account_id < ?3))",
          {mode, joined, account.id});
      const SqlResult all = c.Run("SELECT COUNT(*) FROM queue_entries WHERE mode = ?1", {mode});
      const ModeSettings* settings = Mode(mode);
      // Only these modes may start short of players, so only they have an end of the fill wait to
      // show.
      const bool fills = settings != nullptr && !settings->ranked() && settings->fillSeconds > 0;
      queue = json{{"mode", mode},
                   {"joinedAt", IsoTime(joined)},
                   {"fillEndsAt", fills ? json(IsoTime(joined + settings->fillSeconds * 1000LL)) : json(nullptr)},
                   {"position", ahead.rows.at(0).Int(0) + 1},
                   {"queuedPlayers", all.rows.at(0).Int(0)}};
    }
    // A forfeited seat is left out, so its player appears free although the match goes on. If
    // several rows fit, the newest match is the one shown.
    const SqlResult match = c.Run(
        "SELECT m.id, m.instance_id, m.allocation_id, m.mode, m.state, i.host, i.port, p.connected, "
        "p.disconnected_at FROM matches m "
        "JOIN match_players p ON p.match_id = m.id JOIN instances i ON i.id = m.instance_id WHERE p.account_id = ?1 "
        "AND p.forfeit = 0 AND m.state IN ('preparing', 'ready', 'running') ORDER BY m.created_at DESC",
        {account.id});
    if (!match.rows.empty()) {
      const SqlRow& row = match.rows[0];
      // The address and port are held back until the instance has confirmed the preparation, so a
      // client does not connect to a match that is not set up yet.
      const bool preparing = row.Text(4) == "preparing";
      json participants = json::array();
      const bool ranked = row.Text(3).rfind("ranked_", 0) == 0;
      for (const SqlRow& player :
           c.Run("SELECT p.account_id, a.display_name, r.rating_centi, r.played FROM match_players p "
                 "JOIN accounts a ON a.id = p.account_id LEFT JOIN ratings r ON r.account_id = p.account_id AND "
                 "r.mode = ?2 WHERE p.match_id = ?1 ORDER BY p.account_id",
                 {row.Text(0), row.Text(3)})
               .rows) {
        json item{{"playerId", player.Text(0)}, {"displayName", player.Text(1)}, {"rating", nullptr}, {"played", nullptr}};
        if (ranked) {
          // A player without a rating row is shown at 1000 with no match played, the value
          // RecordResult would start from.
          item["rating"] = (player.Null(2) ? kStartRatingCenti : player.Int(2)) / 100.0;
          item["played"] = player.Null(3) ? 0 : player.Int(3);
        }
        participants.push_back(item);
      }
      // Away from a match under way: the seat is kept until the reconnection time ends.
      const ModeSettings* mode = Mode(row.Text(3));
      // All of it must hold: a running match, a seat not connected, a known time of leaving and a
      // configured mode. mode is only read below when this is true, so the null test here covers
      // that use.
      const bool away = row.Text(4) == "running" && row.Int(7) == 0 && !row.Null(8) && mode != nullptr;
      assignment = json{{"matchId", row.Text(0)},
                        {"instanceId", row.Text(1)},
                        {"allocationId", row.Text(2)},
                        {"mode", row.Text(3)},
                        {"state", away ? std::string("reconnecting") : row.Text(4)},
                        {"address", preparing ? json(nullptr) : json(row.Text(5))},
                        {"port", preparing ? json(nullptr) : json(row.Int(6))},
                        {"reconnectUntil", away ? json(IsoTime(row.Int(8) + mode->reconnectSeconds * 1000LL))
                                                : json(nullptr)},
                        {"participants", participants}};
    }
    // The rank is one more than the number of strictly higher ratings, so equals share it: 1200,
    // 1100, 1100 and 1000 rank 1, 2, 2 and 4.
    for (const SqlRow& row : c.Run("SELECT r.mode, r.rating_centi, r.played, (SELECT COUNT(*) FROM ratings o WHERE "
                                   "o.mode = r.mode AND o.rating_centi > r.rating_centi) FROM ratings r WHERE "
                                   "r.account_id = ?1 ORDER BY r.mode",
                                   {account.id})
                                 .rows) {
      ratings.push_back(json{{"mode", row.Text(0)},
                             {"rating", row.Int(1) / 100.0},
                             {"played", row.Int(2)},
                             {"rank", row.Int(3) + 1}});
    }
  });
  // A ranked mode not played yet is rated at the start rating, as a match of
  // it would count the player: the client shows it as not ranked yet rather
  // than as unknown. Such a rating has no place among the others.
  for (const ModeSettings& mode : settings_.modes) {
    if (!mode.ranked()) continue;
    const bool listed = std::any_of(ratings.begin(), ratings.end(), [&](const json& r) { return r["mode"] == mode.id; });
    if (!listed) {
      ratings.push_back(json{{"mode", mode.id}, {"rating", kStartRatingCenti / 100.0}, {"played", 0}, {"rank", nullptr}});
    }
  }
  // Sorted again because the modes not yet played were added at the end.
  std::sort(ratings.begin(), ratings.end(),
            [](const json& a, const json& b) { return a["mode"].get<std::string>() < b["mode"].get<std::string>(); });
  return json{{"generatedAt", IsoTime(now)}, {"queue", queue}, {"assignment", assignment}, {"penalty", nullptr},
              {"ratings", ratings}};
}

// The handlers capture this object, so it must outlive the server's use of them. The player and
// instance helpers write the refusal themselves, and a handler returns without answering when they
// give nothing.
void OnlineRoutes::Install(HttpServer& server) {
  const auto player = [this](const Request& req, Response& res) {
    return AuthorizePlayer(store_, req, res);
  };
  // The instance of the path, when the secret is its own.
  const auto instance = [this](const Request& req, Response& res) -> std::optional<std::string> {
    if (const std::string* known = FromHead<std::string>(req)) return *known;
    const std::string id = Lower(req.matches[1]);
    const std::string secret = BearerToken(req);
    std::optional<std::string> owner;
    // The cheap tests on the id and on the secret's presence and length come before the store is
    // asked for its owner.
    if (ParseUuid(id) && !secret.empty() && secret.size() <= kMaxSecretBytes) owner = store_.ServerBySecret(secret);
    bool registered = false;
    // Owning a valid secret is not enough: it must belong to the instance named in the path, and
    // that instance must have a row. Each failure gives the same 401, so the answer does not tell
    // which test failed.
    if (owner && *owner == id) {
      store_.WithConnection([&](Connection& c) {
        registered = !c.Run("SELECT 1 FROM instances WHERE id = ?1", {id}).rows.empty();
      });
    }
    if (!registered) {
      Refuse(res, 401, "unauthorized");
      return std::nullopt;
    }
    return id;
  };
  const RouteOptions playerFirst = IdentifiedFirst([this](const Request& req, Response& res) {
    return AuthorizeToken(store_, req, res);
  });

  server.Get("/v1/multiplayer/modes", Guarded([this, player](const Request& req, Response& res) {
    if (!player(req, res)) return;
    const std::int64_t now = store_.clock().NowMs();
    json items = json::array();
    store_.WithConnection([&](Connection& c) {
      for (const ModeSettings& mode : settings_.modes) {
        const std::int64_t queued =
            c.Run("SELECT COUNT(*) FROM queue_entries WHERE mode = ?1", {mode.id}).rows.at(0).Int(0);
        // An "Allocated" instance counts here, though Group could not use it now: the mode is
        // served, and its next free instance will take players.
        const bool served = !c.Run("SELECT 1 FROM instances WHERE mode = ?1 AND state IN ('Ready', 'Allocated') AND "
                                   "last_poll_at >= ?2",
                                   {mode.id, now - settings_.instanceStaleMs})
                                 .rows.empty();
        // The queue length is capped at 4096 in the answer. A ranked mode gives its full size as
        // the minimum, as Group forms no smaller group for it, and a match length of 0 is shown as
        // null.
        items.push_back(json{{"id", mode.id},
                             {"label", mode.label},
                             {"unavailableReason", served ? json(nullptr) : json("Aucun serveur n'accueille ce mode.")},
                             {"ranked", mode.ranked()},
                             {"enabled", true},
                             {"available", served},
                             {"queuedPlayers", std::min<std::int64_t>(queued, 4096)},
                             {"rules",
                              {{"minPlayers", mode.ranked() ? mode.players : mode.minPlayers},
                               {"maxPlayers", mode.players},
                               {"fillSeconds", mode.fillSeconds},
                               {"rounds", mode.rounds},
                               {"roundSeconds", mode.roundSeconds},
                               {"eliminationsToWin", mode.eliminationsToWin},
                               {"maxMatchSeconds", mode.maxMatchSeconds == 0 ? json(nullptr) : json(mode.maxMatchSeconds)},
                               {"lateJoin", false}}}});
      }
    });
    Answer(res, 200, json{{"items", items}});
  }));

  server.Get("/v1/multiplayer/me", Guarded([this, player](const Request& req, Response& res) {
    const std::optional<Account> account = player(req, res);
    if (account) Answer(res, 200, Situation(*account));
  }));

  server.Post("/v1/multiplayer/queue", Guarded([this, player](const Request& req, Response& res) {
    const std::optional<QueueJoinRequest> request = ParseQueueJoin(req.body);
    if (!request) return Refuse(res, 400, "invalid_request");
    const std::optional<Account> account = player(req, res);
    if (!account) return;
    const ModeSettings* mode = Mode(request->mode);
    if (mode == nullptr) return Refuse(res, 400, "invalid_request");
    const std::string& key = request->key;
    const char* refusal = nullptr;
    // The checks and the insertion share one transaction, so the entry rests on the same state
    // that was checked. The refusal is only noted inside and answered after it has ended.
    store_.InTransaction([&](Connection& c) {
      const bool assigned =
          !c.Run("SELECT 1 FROM matches m JOIN match_players p ON p.match_id = m.id WHERE p.account_id = ?1 AND "
                 "p.forfeit = 0 AND m.state IN ('preparing', 'ready', 'running')",
                 {account->id})
               .rows.empty();
      if (assigned) {
        refusal = "already_assigned";
        return;
      }
      const SqlResult entry =
          c.Run("SELECT mode, idempotency_key FROM queue_entries WHERE account_id = ?1", {account->id});
      if (!entry.rows.empty()) {
        // The same request again keeps the place; another one is refused.
        if (entry.rows[0].Text(0) != mode->id || entry.rows[0].Text(1) != key) refusal = "already_queued";
        return;
      }
      c.Run("INSERT INTO queue_entries (account_id, mode, joined_at, idempotency_key) VALUES (?1, ?2, ?3, ?4)",
            {account->id, mode->id, store_.clock().NowMs(), key});
    });
    if (refusal != nullptr) return Refuse(res, 409, refusal);
    // Asked for after the transaction, so the turn it starts can see the new entry. The situation
    // answered next may already show an assignment instead of a place in the queue.
    AskGrouping();
    Answer(res, 200, Situation(*account));
  }), playerFirst);

  server.Delete("/v1/multiplayer/queue", Guarded([this, player](const Request& req, Response& res) {
    const std::optional<Account> account = player(req, res);
    if (!account) return;
    // Leaving when not queued deletes nothing and is answered alike, so the request can be
    // repeated. A match already formed is not affected, as Group removed the entry when it made
    // it.
    store_.WithConnection(
        [&](Connection& c) { c.Run("DELETE FROM queue_entries WHERE account_id = ?1", {account->id}); });
    Answer(res, 200, Situation(*account));
  }), playerFirst);

  server.Get("/v1/multiplayer/statistics", Guarded([this, player](const Request& req, Response& res) {
    const std::optional<Account> account = player(req, res);
    if (!account) return;
    json modes = json::array();
    std::int64_t completed = 0, wins = 0, draws = 0, losses = 0, forfeits = 0, eliminations = 0, roundWins = 0,
                 survivalMs = 0, bestEliminations = 0, bestRoundWins = 0, deaths = 0;
    // Totals are added up from the stored seats at each request. Only completed matches count, and
    // each falls under exactly one of win, draw or loss, so the three add up to the completed
    // number.
    store_.InSnapshot([&](Connection& c) {
      std::map<std::string, std::pair<std::int64_t, std::int64_t>> byMode;
      for (const SqlRow& row :
           c.Run("SELECT m.mode, p.outcome, p.forfeit, p.eliminations, p.round_wins, p.survival_ms, p.deaths FROM "
                 "match_players p JOIN matches m ON m.id = p.match_id WHERE p.account_id = ?1 AND m.state = 'completed'",
                 {account->id})
               .rows) {
        const std::string outcome = row.Text(1);
        ++completed;
        ++byMode[row.Text(0)].first;
        if (outcome == "win") {
          ++wins;
          ++byMode[row.Text(0)].second;
        } else if (outcome == "draw") {
          ++draws;
        } else {
          ++losses;
        }
        forfeits += row.Int(2);
        eliminations += row.Int(3);
        roundWins += row.Int(4);
        survivalMs += row.Int(5);
        deaths += row.Int(6);
        bestEliminations = std::max(bestEliminations, row.Int(3));
        bestRoundWins = std::max(bestRoundWins, row.Int(4));
      }
      // The list has a fixed order and length: a mode without matches shows zeros, as the map
      // creates the entry on access. Matches of a mode outside these four count in the totals
      // only.
      for (const char* mode : {"ranked_duel", "casual_duel", "ranked_classic", "casual_classic"}) {
        modes.push_back(json{{"mode", mode}, {"completed", byMode[mode].first}, {"wins", byMode[mode].second}});
      }
    });
    // A player without a completed match gets a 404 rather than a page of zeros.
    if (completed == 0) return Refuse(res, 404, "not_found");
    Answer(res, 200,
           json{{"completed", completed},
                {"wins", wins},
                {"draws", draws},
                {"losses", losses},
                {"forfeits", forfeits},
                {"eliminations", eliminations},
                {"roundWins", roundWins},
                {"survivalSeconds", survivalMs / 1000},
                {"bestEliminations", bestEliminations},
                {"bestRoundWins", bestRoundWins},
                {"modes", modes}});
  }));

  server.Get("/v1/multiplayer/history", Guarded([this, player](const Request& req, Response& res) {
    int limit = kHistoryPage;
    if (req.has_param("limit")) {
      const std::string text = req.get_param_value("limit");
      // At most three digits, so std::stoi cannot overflow; the range is tested after the
      // conversion.
      if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) {
        return Refuse(res, 400, "invalid_request");
      }
      limit = std::stoi(text);
      if (limit < 1 || limit > kMaxHistoryPage) return Refuse(res, 400, "invalid_request");
    }
    // The cursor names the last match handed out: its end time and its id.
    std::int64_t afterEnd = 0;
    std::string afterId;
    if (req.has_param("cursor")) {
      const std::string cursor = req.get_param_value("cursor");
      const std::size_t cut = cursor.find('_');
      // The form is end time, underscore, match id, such as 5000_ followed by a UUID. At most 15
      // digits are accepted before the underscore, which keeps std::stoll within range.
      if (cut == std::string::npos || cut == 0 || cut > 15 ||
          cursor.substr(0, cut).find_first_not_of("0123456789") != std::string::npos ||
          !ParseUuid(cursor.substr(cut + 1))) {
        return Refuse(res, 400, "invalid_cursor");
      }
      afterEnd = std::stoll(cursor.substr(0, cut));
      afterId = Lower(cursor.substr(cut + 1));
    }
    const std::optional<Account> account = player(req, res);
    if (!account) return;
    json items = json::array();
    json next = nullptr;
    store_.InSnapshot([&](Connection& c) {
      // The first page has no cursor, but its condition still mentions ?2 and ?3 so that both
      // forms of the statement take the same three values. The comparison follows the sort order,
      // end time and then id, so matches that ended together are neither skipped nor repeated
      // between pages.
      const std::string sql =
          "SELECT m.id, m.mode, m.state, m.created_at, m.started_at, m.ended_at, m.reason FROM matches m JOIN "
          "match_players p ON p.match_id = m.id WHERE p.account_id = ?1 AND m.state IN ('completed', 'cancelled') " +
          std::string(afterId.empty() ? "AND ?2 = ?2 AND ?3 = ?3 "
                                      : "AND (m.ended_at < ?2 OR (m.ended_at = ?2 AND m.id < ?3)) ") +
          "ORDER BY m.ended_at DESC, m.id DESC LIMIT " + std::to_string(limit + 1);
      // One row more than the page is read, only to learn whether another page exists: a limit of
      // 20 reads up to 21 and gives out 20.
      const SqlResult found = c.Run(sql, {account->id, afterEnd, afterId});
      for (std::size_t i = 0; i < found.rows.size() && i < static_cast<std::size_t>(limit); ++i) {
        const SqlRow& row = found.rows[i];
        json participants = json::array();
        for (const SqlRow& p :
             c.Run("SELECT account_id, placement, eliminations, round_wins, forfeit, rating_delta_centi, deaths FROM "
                   "match_players WHERE match_id = ?1 ORDER BY account_id",
                   {row.Text(0)})
                 .rows) {
          participants.push_back(json{{"playerId", p.Text(0)},
                                      {"rank", p.Null(1) ? json(nullptr) : json(p.Int(1))},
                                      {"eliminations", p.Int(2)},
                                      {"roundWins", p.Int(3)},
                                      {"forfeit", p.Int(4) != 0},
                                      {"ratingDelta", p.Null(5) ? json(nullptr) : json(p.Int(5) / 100.0)},
                                      {"deaths", p.Int(6)}});
        }
        items.push_back(json{{"id", row.Text(0)},
                             {"mode", row.Text(1)},
                             {"state", row.Text(2)},
                             {"createdAt", IsoTime(row.Int(3))},
                             {"startedAt", row.Null(4) ? json(nullptr) : json(IsoTime(row.Int(4)))},
                             {"endedAt", row.Null(5) ? json(nullptr) : json(IsoTime(row.Int(5)))},
                             {"reason", row.Null(6) ? json(nullptr) : json(row.Text(6))},
                             {"participants", participants}});
      }
      if (found.rows.size() > static_cast<std::size_t>(limit)) {
        // The cursor is taken from the last match given out, not from the extra row, which the
        // strict comparison then puts first on the next page.
        const SqlRow& last = found.rows[static_cast<std::size_t>(limit) - 1];
        next = std::to_string(last.Int(5)) + "_" + last.Text(0);
      }
    });
    Answer(res, 200, json{{"items", items}, {"nextCursor", next}});
  }));

  server.Get(R"(/internal/v1/instances/([^/]+)/assignment)",
             Guarded([this, instance](const Request& req, Response& res) {
               const std::optional<std::string> id = instance(req, res);
               if (!id) return;
               // Without the parameter the request is answered at once. A longer wait than the
               // settings allow is cut down, not refused.
               int wait = 0;
               if (req.has_param("wait")) {
                 const std::string text = req.get_param_value("wait");
                 if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) {
                   return Refuse(res, 400, "invalid_request");
                 }
                 wait = std::min(std::stoi(text), settings_.maxWaitSeconds);
               }
               TouchInstance(*id);
               // Held open until there is work or the wait is over, as a
               // timer of the server rather than a thread. The commands of
               // the current match are sent until it is cleaned; the server
               // skips those it has carried out already.
               // Counted while held, so the supervision takes no held poll for silence.
               struct Holding {
                 OnlineRoutes& routes;
                 const std::string id;
                 Holding(OnlineRoutes& r, std::string i) : routes(r), id(std::move(i)) {
                   std::lock_guard<std::mutex> lock(routes.mutex_);
                   ++routes.holding_[id];
                 }
                 // The entry is removed at zero, because Supervise takes the mere presence of an
                 // id as a request being held. A count is needed since one instance may have
                 // several requests open.
                 ~Holding() {
                   std::lock_guard<std::mutex> lock(routes.mutex_);
                   if (--routes.holding_[id] == 0) routes.holding_.erase(id);
                 }
               };
               // Shared with the callback below, so the instance is counted for as long as that
               // callback exists, whether the request ends by an answer or is dropped.
               auto holding = std::make_shared<const Holding>(*this, *id);
               // With a listener the request is woken by signals, and its recheck period is the
               // whole wait; without one it looks again every kHeldRecheck.
               auto held = std::make_shared<Held>(
                   std::chrono::steady_clock::now() + std::chrono::seconds(wait),
                   listener_ ? std::chrono::milliseconds(std::chrono::seconds(wait)) : kHeldRecheck,
                   [this, holding](Response& res, bool last) {
                     try {
                       json commands = Commands(holding->id);
                       // False keeps the request waiting and true means it has been answered. On
                       // the last call an empty list is an answer too.
                       if (commands.empty() && !last) return false;
                       // Noted again on answering: the wait may have been long, and the time
                       // written at its start would make the instance look silent sooner.
                       TouchInstance(holding->id);
                       Answer(res, 200, json{{"commands", commands}, {"hold", settings_.maxWaitSeconds}});
                     } catch (const DatabaseError&) {
                       // Asked again at the next step while the wait lasts.
                       if (!last) return false;
                       Refuse(res, 503, "service_unavailable");
                     }
                     return true;
                   });
               // Listed before the first read, so a command written after
               // it wakes the request.
               if (wait > 0) {
                 std::lock_guard<std::mutex> lock(mutex_);
                 auto& waiting = waiting_[*id];
                 // Entries of requests that have ended are cleared out here, so the list of an
                 // instance that polls steadily does not keep growing.
                 waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                              [](const std::weak_ptr<Held>& w) { return w.expired(); }),
                               waiting.end());
                 waiting.push_back(held);
               }
               json commands = Commands(*id);
               // Work already waiting is answered now. The Held is then released unused, and its
               // entry in waiting_ simply expires.
               if (!commands.empty() || wait == 0) {
                 TouchInstance(*id);
                 return Answer(res, 200, json{{"commands", commands}, {"hold", settings_.maxWaitSeconds}});
               }
               // From here the response owns the request's Held; waiting_ has only a weak
               // reference, so being listed does not keep a finished request alive.
               res.held = std::move(held);
             }));

  server.Post(R"(/internal/v1/instances/([^/]+)/events)",
              Guarded([this, instance](const Request& req, Response& res) {
                const std::optional<std::string> id = instance(req, res);
                if (!id) return;
                const std::optional<EventEnvelope> envelope = ParseEventEnvelope(req.body);
                if (!envelope) return Refuse(res, 400, "invalid_event");
                // A duplicate is acknowledged just like a new event, so a server whose answer was
                // lost can move on to its next one.
                switch (TakeEvent(*id, *envelope)) {
                  case EventOutcome::Invalid: return Refuse(res, 400, "invalid_event");
                  case EventOutcome::OutOfOrder: return Refuse(res, 409, "event_out_of_order");
                  case EventOutcome::Taken:
                  case EventOutcome::Duplicate: break;
                }
                // An event may call for a command, and a freed instance for a group.
                SignalCommands({*id});
                // These are the kinds that can make an instance free: "cleaned" detaches its
                // match, and the two reports can bring its state back to "Ready".
                if (envelope->kind == "cleaned" || envelope->kind == "heartbeat" || envelope->kind == "ready") {
                  AskGrouping();
                }
                Answer(res, 200, json{{"eventId", envelope->eventIdText}});
              }), IdentifiedFirst(instance));
}

}  // namespace services
