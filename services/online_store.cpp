// The tables of online play and the settings of its modes.

#include <cctype>

#include "services/crypto.h"
#include "services/default_modes.h"
#include "services/online.h"

namespace services {

// The parse result is dereferenced without a check and the error text is dropped, so kDefaultModes
// must always parse. After editing the built-in modes, run them through ParseOnlineSettings.
OnlineSettings DefaultOnlineSettings() {
  std::string error;
  return *ParseOnlineSettings(kDefaultModes, &error);
}

// The statements are listed in the order they have to run: a table comes after the ones it
// references, so instances precedes matches, and matches precedes match_players. The servers and
// accounts tables must exist beforehand, as neither step here creates them. The keys carry rules
// too: an account has at most one queue entry, owns an item once, and an instance cannot store two
// events with the same sequence.
const std::vector<const char*>& OnlineSchemaStep() {
  static const std::vector<const char*> step = {
      "CREATE TABLE instances (id TEXT PRIMARY KEY REFERENCES servers(id), host TEXT NOT NULL, port BIGINT NOT NULL, "
      "mode TEXT, capacity BIGINT NOT NULL DEFAULT 0, state TEXT NOT NULL DEFAULT 'Unknown', "
      "last_poll_at BIGINT NOT NULL DEFAULT 0, last_sequence BIGINT NOT NULL DEFAULT 0, match_id TEXT)",
      "CREATE TABLE instance_events (instance_id TEXT NOT NULL REFERENCES instances(id), sequence BIGINT NOT NULL, "
      "event_id TEXT NOT NULL, kind TEXT NOT NULL, received_at BIGINT NOT NULL, PRIMARY KEY (instance_id, sequence))",
      "CREATE TABLE queue_entries (account_id TEXT PRIMARY KEY REFERENCES accounts(id), mode TEXT NOT NULL, "
      "joined_at BIGINT NOT NULL, idempotency_key TEXT NOT NULL)",
      "CREATE INDEX queue_entries_mode ON queue_entries(mode, joined_at)",
      "CREATE TABLE matches (id TEXT PRIMARY KEY, allocation_id TEXT NOT NULL UNIQUE, instance_id TEXT NOT NULL "
      "REFERENCES instances(id), mode TEXT NOT NULL, state TEXT NOT NULL, created_at BIGINT NOT NULL, "
      "ready_at BIGINT, started_at BIGINT, ended_at BIGINT, reason TEXT, duration_ms BIGINT)",
      "CREATE INDEX matches_instance ON matches(instance_id)",
      "CREATE TABLE match_players (match_id TEXT NOT NULL REFERENCES matches(id), account_id TEXT NOT NULL "
      "REFERENCES accounts(id), connected BIGINT NOT NULL DEFAULT 0, disconnected_at BIGINT, placement BIGINT, "
      "eliminations BIGINT NOT NULL DEFAULT 0, deaths BIGINT NOT NULL DEFAULT 0, round_wins BIGINT NOT NULL DEFAULT 0, "
      "survival_ms BIGINT NOT NULL DEFAULT 0, forfeit BIGINT NOT NULL DEFAULT 0, outcome TEXT, "
      "rating_delta_centi BIGINT, credits BIGINT NOT NULL DEFAULT 0, PRIMARY KEY (match_id, account_id))",
      "CREATE INDEX match_players_account ON match_players(account_id)",
      "CREATE TABLE match_commands (id TEXT PRIMARY KEY, match_id TEXT NOT NULL REFERENCES matches(id), "
      "ordinal BIGINT NOT NULL, action TEXT NOT NULL, body TEXT NOT NULL, created_at BIGINT NOT NULL)",
      "CREATE INDEX match_commands_match ON match_commands(match_id, ordinal)",
      "CREATE TABLE ratings (account_id TEXT NOT NULL REFERENCES accounts(id), mode TEXT NOT NULL, "
      "rating_centi BIGINT NOT NULL, played BIGINT NOT NULL, PRIMARY KEY (account_id, mode))",
      "CREATE TABLE wallets (account_id TEXT PRIMARY KEY REFERENCES accounts(id), balance BIGINT NOT NULL)",
      "CREATE TABLE owned_items (account_id TEXT NOT NULL REFERENCES accounts(id), item_id TEXT NOT NULL, "
      "offer_id TEXT NOT NULL, price BIGINT NOT NULL, acquired_at BIGINT NOT NULL, PRIMARY KEY (account_id, item_id))",
      "CREATE TABLE account_preferences (account_id TEXT PRIMARY KEY REFERENCES accounts(id), "
      "revision BIGINT NOT NULL, settings TEXT NOT NULL, updated_at BIGINT NOT NULL)",
  };
  // The list is a function-local static, built on the first call, so the returned reference stays
  // valid for later callers.
  return step;
}

// Runs after OnlineSchemaStep, since it alters instances and match_players and indexes matches.
// Rows that already exist stay valid: drained starts at 0 for them, and queued_at and queue_key
// may be null.
const std::vector<const char*>& InstanceLifecycleSchemaStep() {
  static const std::vector<const char*> step = {
      "CREATE TABLE instance_commands (id TEXT PRIMARY KEY, instance_id TEXT NOT NULL REFERENCES instances(id), "
      "ordinal BIGINT NOT NULL, action TEXT NOT NULL, allocation_id TEXT, body TEXT NOT NULL, "
      "created_at BIGINT NOT NULL)",
      "CREATE INDEX instance_commands_instance ON instance_commands(instance_id, ordinal)",
      // Set by the operator: the instance finishes its match and takes no other.
      "ALTER TABLE instances ADD COLUMN drained BIGINT NOT NULL DEFAULT 0",
      // Where a grouped player stood in the queue, to stand there again when
      // the match is called off for want of its instance.
      "ALTER TABLE match_players ADD COLUMN queued_at BIGINT",
      "ALTER TABLE match_players ADD COLUMN queue_key TEXT",
      "CREATE INDEX matches_state ON matches(state, instance_id)",
  };
  return step;
}

// Registers one id in two tables within a single transaction. The servers row goes first because
// instances.id references it. Only the hash of the secret is stored, so the caller has to hand out
// the plain text itself.
bool AddInstance(Store& store, const std::string& id, const std::string& secret, const std::string& host, int port) {
  bool added = false;
  try {
    store.InTransaction([&](Connection& c) {
      c.Run("INSERT INTO servers (id, secret_hash, address, created_at) VALUES (?1, ?2, ?3, ?4)",
            {id, SecretHash(secret), host + ":" + std::to_string(port), store.clock().NowMs()});
      // The other columns take their schema defaults: state 'Unknown', capacity 0, last_sequence 0
      // and no mode.
      c.Run("INSERT INTO instances (id, host, port) VALUES (?1, ?2, ?3)", {id, host, static_cast<std::int64_t>(port)});
      added = true;
    });
  } catch (const ConflictError&) {
    // Only a conflict, such as an id that is already registered, becomes false. Other exceptions
    // go on to the caller.
    return false;
  }
  return added;
}

// Looks in instances alone, so an id that has just a servers row gives false.
bool IsInstance(Store& store, const std::string& id) {
  bool found = false;
  store.WithConnection(
      [&](Connection& c) { found = !c.Run("SELECT 1 FROM instances WHERE id = ?1", {id}).rows.empty(); });
  return found;
}

// Takes an open connection rather than the store so that the command can join the caller's
// transaction, as in SetInstanceDrained. The ordinal is read first and used by the insert
// afterwards, so both belong in one transaction.
void AddInstanceCommand(Connection& c, const std::string& instanceId, const char* action,
                        const std::string& allocationId, std::int64_t now) {
  // Ordinals count up separately for each instance. With no commands yet COALESCE gives 0 and the
  // first command gets 1; after a highest ordinal of 4 the next one gets 5.
  const SqlResult last =
      c.Run("SELECT COALESCE(MAX(ordinal), 0) FROM instance_commands WHERE instance_id = ?1", {instanceId});
  const std::string commandId = NewUuid();
  // The body repeats the row's id as commandId, so both must come from the same NewUuid call. An
  // empty allocationId means none and becomes null here as well as in the column.
  const nlohmann::json command{{"commandId", commandId},
                               {"action", action},
                               {"allocationId", allocationId.empty() ? nlohmann::json(nullptr) : nlohmann::json(allocationId)}};
  c.Run("INSERT INTO instance_commands (id, instance_id, ordinal, action, allocation_id, body, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        {commandId, instanceId, last.rows.at(0).Int(0) + 1, std::string(action),
         allocationId.empty() ? SqlValue(nullptr) : SqlValue(allocationId), command.dump(), now});
  // The notification names just the instance; the command itself stays in the row inserted above.
  c.Notify(kCommandsChannel, instanceId);
}

// Returns whether the instance exists, not whether its flag changed. The update matches on id
// alone, so draining an instance that is already drained succeeds again and adds another command.
bool SetInstanceDrained(Store& store, const std::string& id, bool drained) {
  bool found = false;
  store.InTransaction([&](Connection& c) {
    found = c.Run("UPDATE instances SET drained = ?2 WHERE id = ?1", {id, static_cast<std::int64_t>(drained)}).changed == 1;
    // The command is written in the same transaction as the flag. It concerns the whole instance,
    // hence the empty allocation id.
    if (found) AddInstanceCommand(c, id, drained ? "drain" : "resume", "", store.clock().NowMs());
  });
  return found;
}

// An unreadable body and a seat the account does not hold both give nullopt, so the caller cannot
// tell them apart.
std::optional<SeatBinding> FindSeat(Store& store, const std::string& accountId, const std::string& body) {
  const std::optional<SeatRequest> request = ParseSeatRequest(body);
  if (!request) return std::nullopt;
  const SeatBinding seat{request->instanceId, request->matchId, request->allocationId};
  bool held = false;
  store.WithConnection([&](Connection& c) {
    // The three ids must agree on one match row, and the account must be a player of it who has
    // not forfeited. A match in a state other than ready or running yields no seat, even with
    // correct ids.
    held = !c.Run("SELECT 1 FROM matches m JOIN match_players p ON p.match_id = m.id WHERE m.id = ?1 AND "
                  "m.allocation_id = ?2 AND m.instance_id = ?3 AND p.account_id = ?4 AND "
                  "m.state IN ('ready', 'running') AND p.forfeit = 0",
                  {seat.matchId, seat.allocationId, seat.instanceId, accountId})
               .rows.empty();
  });
  if (!held) return std::nullopt;
  return seat;
}

// Writes the seat as given; the check against matches is done by FindSeat. The scope is set in the
// same update because TicketBinding finds a ticket only by that scope. An unknown ticket id
// changes no row and is not reported.
void BindTicket(Store& store, const std::string& ticketId, const SeatBinding& seat) {
  store.WithConnection([&](Connection& c) {
    c.Run("UPDATE join_tickets SET instance_id = ?2, match_id = ?3, allocation_id = ?4, scope = 'match:join' "
          "WHERE id = ?1",
          {ticketId, seat.instanceId, seat.matchId, seat.allocationId});
  });
}

std::optional<SeatBinding> TicketBinding(Store& store, const std::string& ticketId) {
  std::optional<SeatBinding> seat;
  store.WithConnection([&](Connection& c) {
    const SqlResult found =
        c.Run("SELECT instance_id, match_id, allocation_id FROM join_tickets WHERE id = ?1 AND scope = 'match:join'",
              {ticketId});
    // Testing the first column is enough for tickets bound by BindTicket, which sets the three ids
    // together.
    if (!found.rows.empty() && !found.rows[0].Null(0)) {
      // The values are placed by position: instance, match, allocation. The column order of the
      // SELECT has to stay in step with SeatBinding.
      seat = SeatBinding{found.rows[0].Text(0), found.rows[0].Text(1), found.rows[0].Text(2)};
    }
  });
  return seat;
}

}  // namespace services
