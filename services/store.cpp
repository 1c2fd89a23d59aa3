/*
 * Keeps the service's accounts, sign-ins, device codes, play sessions, join tickets, web sessions
 * and rate limits in a SQL database shared by threads and processes. A method leases a connection
 * from a bounded pool through Acquire; work of several statements that must stand or fall together
 * goes through Transaction. Migrate has to run first, since it creates the tables the other
 * methods query. Races are mostly settled inside the SQL, by a unique index or a conditional
 * UPDATE whose changed count tells the caller whether it won. Tokens and server secrets are stored
 * and looked up as SecretHash digests, and times are milliseconds from clock_.
 */
#include "services/store.h"

#include <set>

#include "services/crypto.h"
#include "services/display_names.h"
#include "services/online.h"

namespace services {

namespace {

// One step per schema version, in order; a step never changes once shipped.
// Types are the common ground of both engines: TEXT, BIGINT, 0/1 flags.
const std::vector<std::vector<const char*>>& SchemaSteps() {
  // A step's place in this list is its version: the first entry is version 1 and the last is
  // version 13. New steps go at the end only, because a database records the numbers it has
  // applied, and the skeleton constants below point at places in this list.
  static const std::vector<std::vector<const char*>> steps = {
      {
          "CREATE TABLE accounts (id TEXT PRIMARY KEY, name_key TEXT NOT NULL UNIQUE, display_name TEXT NOT NULL, "
          "password_hash TEXT NOT NULL, role TEXT NOT NULL, banned BIGINT NOT NULL DEFAULT 0, created_at BIGINT NOT NULL)",
          "CREATE TABLE sign_ins (id TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id), "
          "created_at BIGINT NOT NULL, revoked_at BIGINT)",
          "CREATE INDEX sign_ins_account ON sign_ins(account_id)",
          "CREATE TABLE access_tokens (hash TEXT PRIMARY KEY, sign_in_id TEXT NOT NULL REFERENCES sign_ins(id), "
          "expires_at BIGINT NOT NULL)",
          "CREATE INDEX access_tokens_sign_in ON access_tokens(sign_in_id)",
          "CREATE TABLE refresh_tokens (hash TEXT PRIMARY KEY, sign_in_id TEXT NOT NULL REFERENCES sign_ins(id), "
          "expires_at BIGINT NOT NULL, used_at BIGINT)",
          "CREATE INDEX refresh_tokens_sign_in ON refresh_tokens(sign_in_id)",
          "CREATE TABLE device_codes (code_hash TEXT PRIMARY KEY, user_code TEXT NOT NULL UNIQUE, label TEXT NOT NULL, "
          "created_at BIGINT NOT NULL, expires_at BIGINT NOT NULL, last_poll_at BIGINT, account_id TEXT REFERENCES "
          "accounts(id), approved_at BIGINT, denied_at BIGINT, consumed_at BIGINT)",
          "CREATE TABLE play_sessions (id TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id), "
          "launch_id TEXT NOT NULL, version TEXT NOT NULL, started_at BIGINT NOT NULL, last_seen_at BIGINT NOT NULL, "
          "last_sequence BIGINT NOT NULL, ended_at BIGINT)",
          "CREATE UNIQUE INDEX play_sessions_launch ON play_sessions(account_id, launch_id)",
          "CREATE TABLE servers (id TEXT PRIMARY KEY, secret_hash TEXT NOT NULL UNIQUE, address TEXT UNIQUE, "
          "created_at BIGINT NOT NULL)",
          "CREATE TABLE join_tickets (id TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id), "
          "server_id TEXT NOT NULL REFERENCES servers(id), key_hash TEXT NOT NULL, created_at BIGINT NOT NULL, "
          "expires_at BIGINT NOT NULL, redeemed_at BIGINT, instance_id TEXT, match_id TEXT, allocation_id TEXT, "
          "scope TEXT)",
          "CREATE TABLE web_sessions (hash TEXT PRIMARY KEY, account_id TEXT REFERENCES accounts(id), "
          "csrf TEXT NOT NULL, created_at BIGINT NOT NULL, expires_at BIGINT NOT NULL)",
          "CREATE TABLE rate_limits (key TEXT PRIMARY KEY, window_start BIGINT NOT NULL, count BIGINT NOT NULL)",
      },
      {
          "CREATE TABLE map_publishers (name TEXT PRIMARY KEY, token_hash TEXT NOT NULL UNIQUE, "
          "created_at BIGINT NOT NULL)",
      },
      OnlineSchemaStep(),
      InstanceLifecycleSchemaStep(),
      // Names unique by their confusable skeleton; FillNameSkeletons gives
      // the accounts made before it theirs.
      {
          "ALTER TABLE accounts ADD COLUMN name_skeleton TEXT",
          "CREATE UNIQUE INDEX accounts_name_skeleton ON accounts(name_skeleton)",
      },
      // And by the skeleton of the name as written, in which a capital I is
      // the l it looks like; FillCaseSkeletons gives the earlier accounts
      // theirs.
      {
          "ALTER TABLE accounts ADD COLUMN name_case_skeleton TEXT",
          "CREATE UNIQUE INDEX accounts_name_case_skeleton ON accounts(name_case_skeleton)",
      },
      // The addresses and browsers each account signed in from, as keyed
      // digests, so that its player's sign-in is not slowed by strangers'
      // guesses.
      {
          "CREATE TABLE known_places (account_id TEXT NOT NULL REFERENCES accounts(id), place TEXT NOT NULL, "
          "last_at BIGINT NOT NULL, PRIMARY KEY (account_id, place))",
          "CREATE INDEX known_places_last ON known_places(last_at)",
      },
      // And by the skeleton of the name in capitals, where Greek and
      // Cyrillic capitals meet the Latin ones; FillSkeletons gives the
      // earlier accounts theirs.
      {
          "ALTER TABLE accounts ADD COLUMN name_upper_skeleton TEXT",
          "CREATE UNIQUE INDEX accounts_name_upper_skeleton ON accounts(name_upper_skeleton)",
      },
      // Skeletons that also know the small capitals and the Cherokee letters
      // drawn as Latin ones: every account's are made again, the oldest of
      // each taking it.
      {
          "UPDATE accounts SET name_skeleton = NULL, name_case_skeleton = NULL, name_upper_skeleton = NULL",
      },
      // A website session a ban ended stays until it would have expired, so
      // that a form sent from it is told why it no longer counts.
      {
          "ALTER TABLE web_sessions ADD COLUMN ended_at BIGINT",
      },
      // What each key of the state folder is, as a fingerprint, so that a
      // process holding another key is stopped before it writes under it.
      {
          "CREATE TABLE service_keys (name TEXT PRIMARY KEY, fingerprint TEXT NOT NULL, made_at BIGINT NOT NULL)",
      },
      // And again with skeletons whose folding keeps each letter's look (a
      // lunate sigma stays the c it looks like) and that know the syllabics,
      // Armenian and Coptic letters drawn as Latin ones.
      {
          "UPDATE accounts SET name_skeleton = NULL, name_case_skeleton = NULL, name_upper_skeleton = NULL",
      },
      // And again with skeletons in which a kra is the small capital K it is
      // drawn as.
      {
          "UPDATE accounts SET name_skeleton = NULL, name_case_skeleton = NULL, name_upper_skeleton = NULL",
      },
  };
  return steps;
}

// Places in SchemaSteps, counted from 1, after which Migrate has to fill skeleton columns in code.
// The step adding name_skeleton is the fifth entry, hence 5. A step put in before one of these
// would make the fill run after the wrong step.
constexpr std::int64_t kNameSkeletonVersion = 5;
constexpr std::int64_t kCaseSkeletonVersion = 6;
constexpr std::int64_t kUpperSkeletonVersion = 8;
// The steps at versions 9, 12 and 13 set the three skeleton columns to NULL, and Migrate then
// fills all three. Clearing first matters: the rows are updated one at a time, and a new skeleton
// could otherwise collide in the unique index with an old value still held by another account.
constexpr std::int64_t kLookAlikeSkeletonVersion = 9;
constexpr std::int64_t kKeptLookSkeletonVersion = 12;
constexpr std::int64_t kKraSkeletonVersion = 13;

// The oldest account of each skeleton takes it; a look-alike made before the
// rule existed keeps its name and its sign-in, with no skeleton of its own.
// Each kind is given out apart: an account that lost one to an older
// look-alike may still hold the other, which a new name must not share.
void FillSkeletons(Connection& c, const char* column, std::string (*skeletonOf)(std::string_view)) {
  // The id breaks ties between accounts made in the same millisecond, so the same account wins
  // however the rows are stored.
  const SqlResult accounts = c.Run("SELECT id, display_name FROM accounts ORDER BY created_at, id");
  std::set<std::string> taken;
  for (const SqlRow& row : accounts.rows) {
    const std::string skeleton = skeletonOf(row.Text(1));
    // Of two accounts with equal skeletons the older enters the set and is updated, while the
    // younger is skipped and keeps NULL. The unique index accepts many NULLs but would refuse the
    // second equal skeleton and fail the whole migration. An empty skeleton is left NULL as well.
    if (skeleton.empty() || !taken.insert(skeleton).second) continue;
    // A column name cannot be a bound parameter, so it is pasted into the statement; Migrate
    // passes only literals.
    c.Run(std::string("UPDATE accounts SET ") + column + " = ?2 WHERE id = ?1", {row.Text(0), skeleton});
  }
}

// Letters the eye cannot mix up, for codes a player types.
constexpr char kUserCodeLetters[] = "BCDFGHJKLMNPQRSTVWXZ";
// How many codes CreateDevice draws before it gives up.
constexpr int kUserCodeAttempts = 8;

// Builds eight letters with a dash after the fourth, in the shape BCDF-GHJK. There are 20 letters,
// since sizeof also counts the closing zero byte and one is subtracted; a random byte of 45 gives
// 45 % 20 = 5, which is H. Nothing here makes a code unique: the index on user_code does, and
// CreateDevice draws again on a conflict.
std::string NewUserCode() {
  const Bytes32 random = RandomBytes32();
  std::string code;
  for (int i = 0; i < 8; ++i) {
    if (i == 4) code.push_back('-');
    code.push_back(kUserCodeLetters[random[i] % (sizeof kUserCodeLetters - 1)]);
  }
  return code;
}

// Reads five neighbouring columns starting at `first`, in the order of kAccountColumns. A query
// that writes its own list, as BeatWithToken does, has to keep that order, because the columns are
// found by position alone.
Account ReadAccount(const SqlRow& row, std::size_t first) {
  Account account;
  account.id = row.Text(first);
  account.displayName = row.Text(first + 1);
  account.role = row.Text(first + 2);
  account.banned = row.Int(first + 3) != 0;
  account.createdAt = row.Int(first + 4);
  return account;
}

// Needs the accounts table under the alias `a`. Queries append their own columns after these five,
// so the extra ones start at index 5; adding a column here shifts those indexes in FindLogin,
// CheckAccessToken, Refresh and BeatWithToken.
constexpr char kAccountColumns[] = "a.id, a.display_name, a.role, a.banned, a.created_at";

// The account of an access token that passes CheckAccessToken: its digest
// ?1, the time ?2.
constexpr char kValidTokenAccount[] =
    "SELECT s.account_id FROM access_tokens t JOIN sign_ins s ON s.id = t.sign_in_id "
    "JOIN accounts a ON a.id = s.account_id WHERE t.hash = ?1 AND t.expires_at > ?2 AND s.revoked_at IS NULL "
    "AND a.banned = 0";

}  // namespace

// Folds only the ASCII letters A to Z, so "Ann" and "ANN" both give "ann" while the bytes of a
// letter such as É stay as they are. CreateAccount stores the result and FindLoginRow searches by
// it, so a change to the folding would leave stored accounts unreachable under their old keys.
std::string NameKey(const std::string& displayName) {
  std::string key = displayName;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// Holds one pooled connection and hands it back in the destructor, so that it returns to the pool
// on an early return or an exception too. A lease keeps a plain pointer to its Store and must not
// outlive it.
class Store::Lease {
 public:
  Lease(Store& store, std::unique_ptr<Connection> connection) : store_(&store), connection_(std::move(connection)) {}
  // Moving empties the other lease's pointer, and its destructor then releases nothing; the
  // connection goes back once.
  Lease(Lease&& other) noexcept : store_(other.store_), connection_(std::move(other.connection_)) {}
  ~Lease() {
    if (connection_) store_->Release(std::move(connection_));
  }
  Connection& operator*() { return *connection_; }
  Connection* operator->() { return connection_.get(); }

 private:
  Store* store_;
  std::unique_ptr<Connection> connection_;
};

// A pool of zero is raised to one, because with limit_ at 0 Acquire would wait for ever.
Store::Store(std::unique_ptr<Database> database, Clock clock, Lifetimes lifetimes, std::size_t connections)
    : database_(std::move(database)), clock_(std::move(clock)), lifetimes_(lifetimes),
      limit_(connections == 0 ? 1 : connections) {}

Store::~Store() = default;

// Takes an idle connection if there is one, opens a new one while fewer than limit_ exist, and
// otherwise waits for Release. Code that holds a lease must not call a method that acquires
// another: with a limit of 1 it would wait for itself.
Store::Lease Store::Acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  released_.wait(lock, [this] { return !idle_.empty() || open_ < limit_; });
  if (!idle_.empty()) {
    std::unique_ptr<Connection> connection = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(connection));
  }
  // open_ counts the connections that exist, idle or leased. The place is reserved before the lock
  // is dropped, so that a slow Connect holds up nobody else and other threads still cannot go over
  // the limit meanwhile.
  ++open_;
  lock.unlock();
  try {
    return Lease(*this, database_->Connect());
  } catch (...) {
    // A failed Connect gives its place back and wakes one waiter, which could otherwise sleep on
    // although there is room for a connection again.
    std::lock_guard<std::mutex> relock(mutex_);
    --open_;
    released_.notify_one();
    throw;
  }
}

// Adds to the same end that Acquire takes from, so the connection used last is the first to be
// used again.
void Store::Release(std::unique_ptr<Connection> connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(std::move(connection));
  released_.notify_one();
}

// Runs `work` between Begin and Commit and returns its result. Any normal return commits,
// including an early one that reports a refusal; only an exception rolls back. Commit stands
// inside the try, so its failure rolls back too. The result is kept in a variable until after the
// commit, so `work` has to return a value, and callers with none return 0.
template <typename F>
auto Store::Transaction(F&& work) {
  Lease lease = Acquire();
  lease->Begin();
  try {
    auto result = work(*lease);
    lease->Commit();
    return result;
  } catch (...) {
    lease->Rollback();
    throw;
  }
}

void Store::Migrate() {
  Transaction([&](Connection& c) {
    // Locked before the version is read, since a version read earlier could be out of date by the
    // time the steps run.
    c.LockSchema();
    c.Run("CREATE TABLE IF NOT EXISTS schema_migrations (version BIGINT PRIMARY KEY, applied_at BIGINT NOT NULL)");
    const SqlResult current = c.Run("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    // An empty table gives 0 through COALESCE, so a new database starts at version 1.
    const std::int64_t have = current.rows.at(0).Int(0);
    const auto& steps = SchemaSteps();
    // Refused before any step runs; the exception rolls the transaction back.
    if (have > static_cast<std::int64_t>(steps.size())) {
      throw DatabaseError("the database's schema (version " + std::to_string(have) +
                          ") is newer than this program's; run a newer zelmoran_services");
    }
    // Versions count from 1 and the vector from 0. A database at version 11 runs steps[11] and
    // steps[12], which are versions 12 and 13. A database already at the last version skips the
    // loop.
    for (std::size_t version = static_cast<std::size_t>(have) + 1; version <= steps.size(); ++version) {
      for (const char* statement : steps[version - 1]) c.Run(statement);
      // The fills come after the step's statements because those add or clear the columns. In a
      // new database there are no accounts yet and they change nothing.
      if (version == kNameSkeletonVersion) FillSkeletons(c, "name_skeleton", NameSkeleton);
      if (version == kCaseSkeletonVersion) FillSkeletons(c, "name_case_skeleton", CaseNameSkeleton);
      if (version == kUpperSkeletonVersion) FillSkeletons(c, "name_upper_skeleton", UpperNameSkeleton);
      if (version == kLookAlikeSkeletonVersion || version == kKeptLookSkeletonVersion ||
          version == kKraSkeletonVersion) {
        FillSkeletons(c, "name_skeleton", NameSkeleton);
        FillSkeletons(c, "name_case_skeleton", CaseNameSkeleton);
        FillSkeletons(c, "name_upper_skeleton", UpperNameSkeleton);
      }
      // Recorded in the same transaction as the step itself, so a failure leaves neither the
      // changes nor the version behind.
      c.Run("INSERT INTO schema_migrations (version, applied_at) VALUES (?1, ?2)",
            {static_cast<std::int64_t>(version), clock_.NowMs()});
    }
    return 0;
  });
}

// Gives 0 when no step is recorded; the table it reads is made by Migrate.
std::int64_t Store::SchemaVersion() {
  Lease lease = Acquire();
  return lease->Run("SELECT COALESCE(MAX(version), 0) FROM schema_migrations").rows.at(0).Int(0);
}

// Counts the stored rows, including places too old for KnownPlaces to accept that Purge has not
// yet removed.
std::int64_t Store::KnownPlaceCount() {
  Lease lease = Acquire();
  return lease->Run("SELECT COUNT(*) FROM known_places").rows.at(0).Int(0);
}

// Records the fingerprint of a named key, or compares it with the one already recorded. A mismatch
// without `replace` changes nothing and hands back the recorded fingerprint with `matched` unset,
// so the caller has to look at `matched` before it uses the key.
Store::KeyClaim Store::ClaimKey(const std::string& name, const std::string& fingerprint, bool replace) {
  return Transaction([&](Connection& c) {
    // Processes starting at once with different keys: the first recorded
    // stands, and the others find it.
    c.Run("INSERT INTO service_keys (name, fingerprint, made_at) VALUES (?1, ?2, ?3) ON CONFLICT (name) DO NOTHING",
          {name, fingerprint, clock_.NowMs()});
    KeyClaim claim;
    // Read back after the insert, so this is the caller's own fingerprint if the insert took and
    // the earlier one if it did not. It is not updated on a replacement: `recorded` then still
    // names the key that was replaced.
    claim.recorded = c.Run("SELECT fingerprint FROM service_keys WHERE name = ?1", {name}).rows.at(0).Text(0);
    claim.matched = claim.recorded == fingerprint;
    if (claim.matched || !replace) return claim;
    c.Run("UPDATE service_keys SET fingerprint = ?2, made_at = ?3 WHERE name = ?1", {name, fingerprint, clock_.NowMs()});
    // Places are stored as keyed digests, which a different key would not reproduce, so the old
    // rows could no longer be matched. They go in the same transaction as the new fingerprint, and
    // `forgotten` is the number removed.
    claim.forgotten = c.Run("DELETE FROM known_places").changed;
    claim.matched = true;
    claim.replaced = true;
    return claim;
  });
}

// Leaves uniqueness to the database: name_key and the three skeleton columns each have a unique
// index, and a conflict on any of them gives an empty result that does not say which. Two requests
// for one name at the same moment therefore cannot both succeed.
std::optional<Account> Store::CreateAccount(const NewName& name, const std::string& passwordHash, bool admin) {
  const std::string& displayName = name.displayName;
  Account account;
  account.id = NewUuid();
  account.displayName = displayName;
  account.role = admin ? "admin" : "player";
  account.createdAt = clock_.NowMs();
  Lease lease = Acquire();
  // The insert below stores upperSkeleton and its index guards that value alone. A typed form with
  // a different skeleton has to be looked up separately; when the two are equal the index already
  // covers it and the query is saved.
  if (name.typedUpperSkeleton != name.upperSkeleton &&
      !lease->Run("SELECT 1 FROM accounts WHERE name_upper_skeleton = ?1", {name.typedUpperSkeleton}).rows.empty()) {
    return std::nullopt;
  }
  try {
    lease->Run("INSERT INTO accounts (id, name_key, name_skeleton, name_case_skeleton, name_upper_skeleton, "
               "display_name, password_hash, role, banned, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9)",
               {account.id, NameKey(displayName), name.skeleton, name.caseSkeleton, name.upperSkeleton, displayName,
                passwordHash, account.role, account.createdAt});
  } catch (const ConflictError&) {
    return std::nullopt;
  }
  return account;
}

namespace {

// The account a login names: its own name as stored first, so that a name
// made before names were composed still signs in, then the composed form of
// what was typed.
std::optional<SqlRow> FindLoginRow(Connection& c, const std::string& login, const std::string& columns) {
  // ?1 is the key of the text as typed and ?2 the key of its composed form. If Nfkc gives an empty
  // string, ?2 repeats ?1 and only the typed key is tried. Since name_key is unique, at most two
  // rows match, and the CASE puts the typed one first. `columns` becomes part of the SQL text, so
  // it has to be a fixed list from this code.
  const std::string typed = NameKey(login);
  const std::string composed = Nfkc(login);
  const SqlResult found = c.Run("SELECT " + columns +
                                    " FROM accounts a WHERE a.name_key = ?1 OR a.name_key = ?2 "
                                    "ORDER BY CASE WHEN a.name_key = ?1 THEN 0 ELSE 1 END LIMIT 1",
                                {typed, composed.empty() ? typed : NameKey(composed)});
  if (found.rows.empty()) return std::nullopt;
  return found.rows[0];
}

}  // namespace

// Returns the account with its stored password hash, which sits at index 5 behind the account
// columns. The password is not compared here, and a banned account is returned like any other with
// its flag set, so both decisions belong to the caller.
std::optional<std::pair<Account, std::string>> Store::FindLogin(const std::string& login) {
  Lease lease = Acquire();
  const std::optional<SqlRow> found = FindLoginRow(*lease, login, std::string(kAccountColumns) + ", a.password_hash");
  if (!found) return std::nullopt;
  return std::make_pair(ReadAccount(*found, 0), found->Text(5));
}

// Finds banned accounts too; the caller reads the flag.
std::optional<Account> Store::FindAccount(const std::string& id) {
  Lease lease = Acquire();
  const SqlResult found = lease->Run(std::string("SELECT ") + kAccountColumns + " FROM accounts a WHERE a.id = ?1", {id});
  if (found.rows.empty()) return std::nullopt;
  return ReadAccount(found.rows[0], 0);
}

// Finds the account by the same rule as a login. False means only that no account has the name;
// setting the state it already has returns true. The flag and the ended sessions change in one
// transaction, so a ban is not seen half done.
bool Store::SetBanned(const std::string& displayName, bool banned) {
  return Transaction([&](Connection& c) {
    const std::optional<SqlRow> found = FindLoginRow(c, displayName, "a.id");
    if (!found) return false;
    const std::string id = found->Text(0);
    c.Run("UPDATE accounts SET banned = ?2 WHERE id = ?1", {id, std::int64_t{banned ? 1 : 0}});
    // Access tokens need no change, because the token checks join to sign_ins and see revoked_at.
    // Lifting a ban clears only the flag: what was revoked or ended here stays so, and the player
    // has to sign in again.
    if (banned) {
      c.Run("UPDATE sign_ins SET revoked_at = ?2 WHERE account_id = ?1 AND revoked_at IS NULL", {id, clock_.NowMs()});
      c.Run("UPDATE web_sessions SET ended_at = ?2 WHERE account_id = ?1 AND ended_at IS NULL", {id, clock_.NowMs()});
    }
    return true;
  });
}

// Adds one access token and one refresh token to an existing sign-in. It works on the caller's
// connection so that the tokens commit together with the caller's other changes. The plain tokens
// exist only in the returned SignIn, since the tables get digests, so they cannot be read out
// again later.
SignIn Store::IssueTokens(Connection& c, const Account& account, const std::string& signInId) {
  const std::int64_t now = clock_.NowMs();
  SignIn signIn;
  signIn.account = account;
  signIn.accessToken = NewSecret();
  signIn.refreshToken = NewSecret();
  // The lifetime is in milliseconds and clients get whole seconds: 90,500 ms is reported as 90, so
  // the figure never runs past the stored expiry.
  signIn.expiresInSeconds = lifetimes_.accessMs / 1000;
  c.Run("INSERT INTO access_tokens (hash, sign_in_id, expires_at) VALUES (?1, ?2, ?3)",
        {SecretHash(signIn.accessToken), signInId, now + lifetimes_.accessMs});
  c.Run("INSERT INTO refresh_tokens (hash, sign_in_id, expires_at) VALUES (?1, ?2, ?3)",
        {SecretHash(signIn.refreshToken), signInId, now + lifetimes_.refreshMs});
  return signIn;
}

// The sign_ins row goes in first because both token tables refer to it. The ban flag is not
// consulted, so the caller decides whether this account may sign in.
SignIn Store::IssueSignIn(const Account& account) {
  return Transaction([&](Connection& c) {
    const std::string signInId = NewUuid();
    c.Run("INSERT INTO sign_ins (id, account_id, created_at) VALUES (?1, ?2, ?3)", {signInId, account.id, clock_.NowMs()});
    return IssueTokens(c, account, signInId);
  });
}

// Looks the token up by digest and follows it to its sign-in and account. An unknown token returns
// the default TokenCheck. For a known one the account and signInId are filled in whatever the
// state, so a caller must test `state` before acting on them.
TokenCheck Store::CheckAccessToken(const std::string& token, bool withPlayedSeconds) {
  TokenCheck check;
  Lease lease = Acquire();
  // The played time rides along for the profile, saving it a second trip.
  const SqlResult found = lease->Run(
      withPlayedSeconds
          ? std::string("SELECT ") + kAccountColumns +
                ", t.expires_at, s.revoked_at, s.id, (SELECT COALESCE(SUM(COALESCE(p.ended_at, p.last_seen_at) - "
                "p.started_at), 0) FROM play_sessions p WHERE p.account_id = a.id) FROM access_tokens t "
                "JOIN sign_ins s ON s.id = t.sign_in_id JOIN accounts a ON a.id = s.account_id WHERE t.hash = ?1"
          : std::string("SELECT ") + kAccountColumns +
                ", t.expires_at, s.revoked_at, s.id FROM access_tokens t "
                "JOIN sign_ins s ON s.id = t.sign_in_id JOIN accounts a ON a.id = s.account_id WHERE t.hash = ?1",
      {SecretHash(token)});
  if (found.rows.empty()) return check;
  const SqlRow& row = found.rows[0];
  check.account = ReadAccount(row, 0);
  check.signInId = row.Text(7);
  // Index 8 exists only in the longer query. The milliseconds are summed before the division:
  // sessions of 90,500 and 30,700 ms make 121,200 and give 121 seconds, where dividing each first
  // would give 120.
  if (withPlayedSeconds) check.playedSeconds = row.Int(8) / 1000;
  // The order decides the answer when several apply. SetBanned also revokes the sign-ins, so with
  // Revoked tested first a banned player would not be told of the ban. A token whose expiry equals
  // the current time counts as expired, as in kValidTokenAccount.
  if (check.account.banned) {
    check.state = TokenCheck::State::Banned;
  } else if (!row.Null(6)) {
    check.state = TokenCheck::State::Revoked;
  } else if (row.Int(5) <= clock_.NowMs()) {
    check.state = TokenCheck::State::Expired;
  } else {
    check.state = TokenCheck::State::Valid;
  }
  return check;
}

// Trades a refresh token for a new pair under the same sign-in. Unknown, revoked and expired
// tokens share the default outcome, while a ban and a second use have states of their own.
RefreshOutcome Store::Refresh(const std::string& refreshToken) {
  return Transaction([&](Connection& c) {
    RefreshOutcome outcome;
    const std::string hash = SecretHash(refreshToken);
    const SqlResult found = c.Run(std::string("SELECT ") + kAccountColumns +
                                      ", r.expires_at, r.used_at, s.revoked_at, s.id FROM refresh_tokens r "
                                      "JOIN sign_ins s ON s.id = r.sign_in_id JOIN accounts a ON a.id = s.account_id "
                                      "WHERE r.hash = ?1",
                                  {hash});
    if (found.rows.empty()) return outcome;
    const SqlRow& row = found.rows[0];
    const Account account = ReadAccount(row, 0);
    const std::string signInId = row.Text(8);
    const std::int64_t now = clock_.NowMs();
    if (account.banned) {
      outcome.state = RefreshOutcome::State::Banned;
      return outcome;
    }
    // Tested before reuse, so a spent token that has also expired is simply refused and does not
    // end the sign-in.
    if (!row.Null(7) || row.Int(5) <= now) return outcome;
    // A refresh token is spent once; a second use means it was copied, so
    // the whole sign-in it belongs to ends.
    const bool spent = !row.Null(6) ||
                       c.Run("UPDATE refresh_tokens SET used_at = ?2 WHERE hash = ?1 AND used_at IS NULL", {hash, now})
                               .changed != 1;
    // Two requests can both read used_at as NULL. The UPDATE settles it: the first changes one
    // row, the other changes none and is treated as a second use.
    if (spent) {
      // The revocation has to be committed, so this path returns a state; throwing would make
      // Transaction roll it back.
      c.Run("UPDATE sign_ins SET revoked_at = ?2 WHERE id = ?1 AND revoked_at IS NULL", {signInId, now});
      outcome.state = RefreshOutcome::State::Reused;
      return outcome;
    }
    // Both new tokens get full lifetimes from now, so a sign-in lasts as long as it keeps being
    // refreshed. Access tokens issued earlier are left to run out by themselves.
    outcome.signIn = IssueTokens(c, account, signInId);
    outcome.state = RefreshOutcome::State::Refreshed;
    return outcome;
  });
}

// The IS NULL condition keeps the first revocation time, and repeating the call or naming an
// unknown sign-in changes nothing.
void Store::EndSignIn(const std::string& signInId) {
  Lease lease = Acquire();
  lease->Run("UPDATE sign_ins SET revoked_at = ?2 WHERE id = ?1 AND revoked_at IS NULL", {signInId, clock_.NowMs()});
}

// Returns the code for the player to type, or an empty string once all the attempts have met a
// conflict. The digest of deviceCode is a primary key and stays the same across attempts, so a
// device code already stored conflicts every time and also ends in the empty string.
std::string Store::CreateDevice(const std::string& deviceCode, const std::string& label) {
  Lease lease = Acquire();
  const std::int64_t now = clock_.NowMs();
  for (int attempt = 0; attempt < kUserCodeAttempts; ++attempt) {
    const std::string userCode = NewUserCode();
    try {
      lease->Run("INSERT INTO device_codes (code_hash, user_code, label, created_at, expires_at) "
                 "VALUES (?1, ?2, ?3, ?4, ?5)",
                 {SecretHash(deviceCode), userCode, label, now, now + lifetimes_.deviceMs});
      return userCode;
    } catch (const ConflictError&) {
      // Another pending code holds these letters; draw again.
    }
  }
  return {};
}

// Tells a waiting device how its code stands and, on the first poll after approval, hands over the
// tokens. An unknown code returns the default DevicePoll.
DevicePoll Store::PollDevice(const std::string& deviceCode) {
  return Transaction([&](Connection& c) {
    DevicePoll poll;
    const std::string hash = SecretHash(deviceCode);
    const SqlResult found = c.Run(
        "SELECT expires_at, last_poll_at, account_id, approved_at, denied_at, consumed_at FROM device_codes "
        "WHERE code_hash = ?1",
        {hash});
    if (found.rows.empty()) return poll;
    const SqlRow& row = found.rows[0];
    const std::int64_t now = clock_.NowMs();
    using State = DevicePoll::State;
    // The finished states come before the expiry test. An approval made in time is therefore still
    // honoured when the device next polls after expires_at, as long as the row exists.
    if (!row.Null(5)) {
      poll.state = State::Consumed;
    } else if (!row.Null(4)) {
      poll.state = State::Denied;
    } else if (!row.Null(3)) {
      // Marks the code as consumed before anything is issued. Of two polls that both saw the
      // approval only one changes the row, so one approval gives one sign-in.
      if (c.Run("UPDATE device_codes SET consumed_at = ?2 WHERE code_hash = ?1 AND consumed_at IS NULL", {hash, now})
              .changed != 1) {
        poll.state = State::Consumed;
        return poll;
      }
      const SqlResult owner =
          c.Run(std::string("SELECT ") + kAccountColumns + " FROM accounts a WHERE a.id = ?1", {row.Text(2)});
      const Account account = ReadAccount(owner.rows.at(0), 0);
      // The account may have been banned since it approved the device. Returning here still
      // commits consumed_at, so the code is spent and a later poll gets Consumed.
      if (account.banned) {
        poll.state = State::Banned;
        return poll;
      }
      // A new sign-in for the device, separate from the session that approved it, so that it can
      // be ended by itself. The row has to exist before IssueTokens refers to it.
      const std::string signInId = NewUuid();
      c.Run("INSERT INTO sign_ins (id, account_id, created_at) VALUES (?1, ?2, ?3)", {signInId, account.id, now});
      poll.signIn = IssueTokens(c, account, signInId);
      poll.state = State::Approved;
    } else if (row.Int(0) <= now) {
      poll.state = State::Expired;
    } else {
      // Polls closer together than half the interval are told to slow down.
      const bool early = !row.Null(1) && now - row.Int(1) < lifetimes_.devicePollMs / 2;
      // The time moves even when the poll came early, so a device that keeps hurrying keeps being
      // told to slow down. With devicePollMs at 5000, a poll 2000 ms after the last is early and
      // one 2500 ms after is not; a first poll has no earlier time and is never early.
      c.Run("UPDATE device_codes SET last_poll_at = ?2 WHERE code_hash = ?1", {hash, now});
      poll.state = early ? State::SlowDown : State::Pending;
    }
    return poll;
  });
}

// Shows the state of a code without changing it. Expired and decided codes are returned with their
// flags set rather than hidden, and the answer can be out of date by the time DecideDevice runs,
// which tests both again.
std::optional<DeviceView> Store::FindDevice(const std::string& userCode) {
  Lease lease = Acquire();
  const SqlResult found = lease->Run(
      "SELECT label, expires_at, approved_at, denied_at FROM device_codes WHERE user_code = ?1", {userCode});
  if (found.rows.empty()) return std::nullopt;
  DeviceView view;
  view.userCode = userCode;
  view.label = found.rows[0].Text(0);
  view.expired = found.rows[0].Int(1) <= clock_.NowMs();
  view.decided = !found.rows[0].Null(2) || !found.rows[0].Null(3);
  return view;
}

// Puts the conditions into the UPDATE itself, so of two simultaneous decisions only the first
// takes effect. False covers an unknown, expired or already decided code alike. The account is
// recorded for a denial as well; for an approval PollDevice needs it to know whom to sign in.
bool Store::DecideDevice(const std::string& userCode, const std::string& accountId, bool approve) {
  Lease lease = Acquire();
  const char* sql = approve ? "UPDATE device_codes SET account_id = ?2, approved_at = ?3 WHERE user_code = ?1 AND "
                              "approved_at IS NULL AND denied_at IS NULL AND expires_at > ?3"
                            : "UPDATE device_codes SET account_id = ?2, denied_at = ?3 WHERE user_code = ?1 AND "
                              "approved_at IS NULL AND denied_at IS NULL AND expires_at > ?3";
  return lease->Run(sql, {userCode, accountId, clock_.NowMs()}).changed == 1;
}

// Opens one session per account and launch, which the unique index on the two columns enforces.
// Start and last beat are both set to now, so the session begins with no played time, and the
// sequence starts at 0.
std::string Store::OpenPlaySession(const std::string& accountId, const std::string& launchId,
                                   const std::string& version) {
  Lease lease = Acquire();
  const std::int64_t now = clock_.NowMs();
  const std::string id = NewUuid();
  try {
    lease->Run("INSERT INTO play_sessions (id, account_id, launch_id, version, started_at, last_seen_at, "
               "last_sequence) VALUES (?1, ?2, ?3, ?4, ?5, ?5, 0)",
               {id, accountId, launchId, version, now});
    return id;
  } catch (const ConflictError&) {
    // The same launch asking again, after an answer it never got.
    const SqlResult found = lease->Run("SELECT id FROM play_sessions WHERE account_id = ?1 AND launch_id = ?2",
                                       {accountId, launchId});
    // The existing session is returned whatever its state; if it has ended meanwhile, the next
    // beat reports that.
    return found.rows.at(0).Text(0);
  }
}

// Records a beat, or closes the session, and returns its resulting state. An unknown id, or one
// belonging to another account, gives the default PlaySession.
PlaySession Store::TouchPlaySession(const std::string& id, const std::string& accountId, std::int64_t sequence,
                                    bool close) {
  if (!close) {
    // The usual beat in one statement; anything else is sorted out below.
    const std::int64_t now = clock_.NowMs();
    // This lease ends with the block and is back in the pool before Transaction asks for one. Held
    // any longer, it would make a pool of one connection wait for itself.
    Lease lease = Acquire();
    // The WHERE clause is the slow path's three tests turned round: not ended, not silent for
    // longer than sessionIdleMs, sequence not behind. The two have to change together, or a beat
    // would be judged differently depending on the path it took. A repeated sequence is accepted
    // in both.
    const SqlResult beat = lease->Run(
        "UPDATE play_sessions SET last_seen_at = ?3, last_sequence = ?4 WHERE id = ?1 AND account_id = ?2 AND "
        "ended_at IS NULL AND last_seen_at >= ?5 AND last_sequence <= ?4 RETURNING started_at",
        {id, accountId, now, sequence, now - lifetimes_.sessionIdleMs});
    if (beat.rows.size() == 1) {
      PlaySession session;
      session.state = PlaySession::State::Alive;
      session.id = id;
      session.startedAt = beat.rows[0].Int(0);
      session.lastSeenAt = now;
      return session;
    }
  }
  return Transaction([&](Connection& c) {
    PlaySession session;
    const SqlResult found = c.Run(
        "SELECT started_at, last_seen_at, last_sequence, ended_at FROM play_sessions WHERE id = ?1 AND account_id = ?2",
        {id, accountId});
    if (found.rows.empty()) return session;
    const SqlRow& row = found.rows[0];
    const std::int64_t now = clock_.NowMs();
    session.id = id;
    session.startedAt = row.Int(0);
    session.lastSeenAt = row.Int(1);
    using State = PlaySession::State;
    if (!row.Null(3)) {
      session.endedAt = row.Int(3);
      session.state = State::Ended;
      return session;
    }
    // With an idle limit of 60,000, a session last seen at 100,000 and heard again at 170,000 was
    // silent for 70,000 ms. It is stored as ended at 100,000, so the silence does not count as
    // played time, and the late beat cannot revive it.
    if (now - session.lastSeenAt > lifetimes_.sessionIdleMs) {
      // Silent for too long: it ended when it was last heard from.
      session.endedAt = session.lastSeenAt;
      c.Run("UPDATE play_sessions SET ended_at = ?2 WHERE id = ?1", {id, session.endedAt});
      session.state = State::Ended;
      return session;
    }
    // A beat that arrives after a newer one, say 5 when 7 is stored, changes nothing, not even the
    // time last seen. The same goes for a close with an old sequence.
    if (sequence < row.Int(2)) {
      session.state = State::Stale;
      return session;
    }
    session.lastSeenAt = now;
    if (close) session.endedAt = now;
    // One statement serves both cases: a close writes the end time, and a beat writes NULL over
    // the NULL already there.
    c.Run("UPDATE play_sessions SET last_seen_at = ?2, last_sequence = ?3, ended_at = ?4 WHERE id = ?1",
          {id, now, sequence, close ? SqlValue(now) : SqlValue(nullptr)});
    session.state = close ? State::Ended : State::Alive;
    return session;
  });
}

// Checks the token and records the beat in a single statement. An empty result does not say
// whether the token, the session, the idle time or the sequence was at fault; CheckAccessToken and
// TouchPlaySession can tell these apart.
std::optional<std::pair<Account, PlaySession>> Store::BeatWithToken(const std::string& token, const std::string& id,
                                                                    std::int64_t sequence) {
  // Bound as ?2, which is both the new last_seen_at and the time the token's expiry is compared
  // with. kValidTokenAccount claims ?1 and ?2, so the other parameters start at ?3.
  const std::int64_t now = clock_.NowMs();
  Lease lease = Acquire();
  // The account's columns come from subqueries: SQLite's RETURNING reads
  // only the table it updates.
  const SqlResult beat = lease->Run(
      std::string("UPDATE play_sessions SET last_seen_at = ?2, last_sequence = ?4 WHERE id = ?3 AND account_id = (") +
          kValidTokenAccount +
          ") AND ended_at IS NULL AND last_seen_at >= ?5 AND last_sequence <= ?4 RETURNING account_id, "
          "(SELECT a.display_name FROM accounts a WHERE a.id = play_sessions.account_id), "
          "(SELECT a.role FROM accounts a WHERE a.id = play_sessions.account_id), 0, "
          "(SELECT a.created_at FROM accounts a WHERE a.id = play_sessions.account_id), started_at",
      {SecretHash(token), now, id, sequence, now - lifetimes_.sessionIdleMs});
  if (beat.rows.size() != 1) return std::nullopt;
  PlaySession session;
  session.state = PlaySession::State::Alive;
  session.id = id;
  session.startedAt = beat.rows[0].Int(5);
  session.lastSeenAt = now;
  // The RETURNING list follows ReadAccount's order. Its literal 0 stands where `banned` belongs,
  // which holds because kValidTokenAccount finds no banned account; started_at follows at index 5.
  return std::make_pair(ReadAccount(beat.rows[0], 0), std::move(session));
}

// Makes a join ticket for the token's owner in one statement and returns the account id. The
// SELECT yields a row only if the server exists and the token is valid, so otherwise nothing is
// inserted and the result is empty. The casts give a type to parameters that stand alone in the
// SELECT list.
std::optional<std::string> Store::TicketWithToken(const std::string& token, const std::string& ticketId,
                                                  const std::string& serverId, const std::string& keyHash) {
  const std::int64_t now = clock_.NowMs();
  Lease lease = Acquire();
  const SqlResult made = lease->Run(
      std::string("INSERT INTO join_tickets (id, account_id, server_id, key_hash, created_at, expires_at) "
                  "SELECT CAST(?3 AS TEXT), c.account_id, v.id, CAST(?5 AS TEXT), CAST(?2 AS BIGINT), "
                  "CAST(?6 AS BIGINT) FROM servers v, (") +
          kValidTokenAccount + ") c WHERE v.id = ?4 RETURNING account_id",
      {SecretHash(token), now, ticketId, serverId, keyHash, now + lifetimes_.ticketMs});
  if (made.rows.size() != 1) return std::nullopt;
  return made.rows[0].Text(0);
}

// False means that the id, the secret's digest or the address is already in use. An empty address
// is stored as NULL because the column is unique: many servers can have NULL, but only one could
// have an empty string. ResolveServer does not find a server without an address.
bool Store::AddServer(const std::string& id, const std::string& secret, const std::string& address) {
  Lease lease = Acquire();
  try {
    lease->Run("INSERT INTO servers (id, secret_hash, address, created_at) VALUES (?1, ?2, ?3, ?4)",
               {id, SecretHash(secret), address.empty() ? SqlValue(nullptr) : SqlValue(address), clock_.NowMs()});
  } catch (const ConflictError&) {
    return false;
  }
  return true;
}

std::optional<std::string> Store::ServerBySecret(const std::string& secret) {
  const std::string hash = SecretHash(secret);
  Lease lease = Acquire();
  const SqlResult found = lease->Run("SELECT id, secret_hash FROM servers WHERE secret_hash = ?1", {hash});
  // The index finds the row by a digest; the digests themselves are then
  // compared without an early exit.
  if (found.rows.empty() || !EqualConstantTime(found.rows[0].Text(1), hash)) return std::nullopt;
  return found.rows[0].Text(0);
}

std::optional<std::string> Store::ResolveServer(const std::string& address) {
  Lease lease = Acquire();
  const SqlResult found = lease->Run("SELECT id FROM servers WHERE address = ?1", {address});
  if (found.rows.empty()) return std::nullopt;
  return found.rows[0].Text(0);
}

// Adding a name again does not replace its token: the conflict leaves the first row as it was and
// returns false.
bool Store::AddPublisher(const std::string& name, const std::string& token) {
  Lease lease = Acquire();
  try {
    lease->Run("INSERT INTO map_publishers (name, token_hash, created_at) VALUES (?1, ?2, ?3)",
               {name, SecretHash(token), clock_.NowMs()});
  } catch (const ConflictError&) {
    return false;
  }
  return true;
}

std::optional<std::string> Store::PublisherByToken(const std::string& token) {
  if (token.empty()) return std::nullopt;
  const std::string hash = SecretHash(token);
  Lease lease = Acquire();
  const SqlResult found = lease->Run("SELECT name, token_hash FROM map_publishers WHERE token_hash = ?1", {hash});
  if (found.rows.empty() || !EqualConstantTime(found.rows[0].Text(1), hash)) return std::nullopt;
  return found.rows[0].Text(0);
}

// Takes the account from the caller, where TicketWithToken derives it from an access token. An
// unknown server makes the SELECT empty, so no row is inserted and the result is false.
bool Store::CreateTicket(const std::string& ticketId, const std::string& accountId, const std::string& serverId,
                         const std::string& keyHash) {
  Lease lease = Acquire();
  const std::int64_t now = clock_.NowMs();
  // Made only for a registered server, in the same statement.
  return lease
             ->Run("INSERT INTO join_tickets (id, account_id, server_id, key_hash, created_at, expires_at) "
                   "SELECT CAST(?1 AS TEXT), CAST(?2 AS TEXT), s.id, CAST(?4 AS TEXT), CAST(?5 AS BIGINT), CAST(?6 AS BIGINT) "
                   "FROM servers s WHERE s.id = ?3",
                   {ticketId, accountId, serverId, keyHash, now, now + lifetimes_.ticketMs})
             .changed == 1;
}

// Reads a ticket without spending it. One made for another server looks the same as an unknown
// one, while expiry, redemption and a ban are reported for the caller to judge.
std::optional<TicketRecord> Store::FindTicket(const std::string& ticketId, const std::string& serverId) {
  Lease lease = Acquire();
  const SqlResult found = lease->Run(
      "SELECT t.account_id, a.display_name, t.key_hash, t.expires_at, t.redeemed_at, a.banned FROM join_tickets t "
      "JOIN accounts a ON a.id = t.account_id WHERE t.id = ?1 AND t.server_id = ?2",
      {ticketId, serverId});
  if (found.rows.empty()) return std::nullopt;
  const SqlRow& row = found.rows[0];
  TicketRecord ticket;
  ticket.accountId = row.Text(0);
  ticket.displayName = row.Text(1);
  ticket.keyHash = row.Text(2);
  ticket.expiresAt = row.Int(3);
  ticket.redeemed = !row.Null(4);
  ticket.banned = row.Int(5) != 0;
  return ticket;
}

// Spends the ticket. Of several simultaneous calls only one finds redeemed_at still NULL and gets
// true, so FindTicket's earlier answer is no substitute for this result. The ban flag is not part
// of the condition.
bool Store::TakeTicket(const std::string& ticketId, const std::string& serverId) {
  Lease lease = Acquire();
  return lease
             ->Run("UPDATE join_tickets SET redeemed_at = ?3 WHERE id = ?1 AND server_id = ?2 AND redeemed_at IS NULL "
                   "AND expires_at > ?3",
                   {ticketId, serverId, clock_.NowMs()})
             .changed == 1;
}

// Requires a ticket of this player for this server that TakeTicket has already redeemed; without
// one the default result is returned. The ban flag is read afresh on each call, so a ban made
// after the join shows here. The ticket's expiry is not tested, as it limits redeeming and not
// staying.
PlayerCheckResult Store::CheckPlayer(const std::string& serverId, const std::string& playerId,
                                     const std::string& ticketId) {
  Lease lease = Acquire();
  const SqlResult found = lease->Run(
      "SELECT a.display_name, a.banned FROM join_tickets t JOIN accounts a ON a.id = t.account_id "
      "WHERE t.id = ?1 AND t.server_id = ?2 AND t.account_id = ?3 AND t.redeemed_at IS NOT NULL",
      {ticketId, serverId, playerId});
  PlayerCheckResult result;
  if (found.rows.empty()) return result;
  result.displayName = found.rows[0].Text(0);
  result.allowed = found.rows[0].Int(1) == 0;
  return result;
}

// The session token is returned once and stored only as a digest. The csrf value is stored as it
// is, because FindWebSession has to hand it back for later forms.
std::string Store::CreateWebSession(const std::string& accountId, std::string* csrf) {
  const std::string token = NewSecret();
  *csrf = NewSecret();
  const std::int64_t now = clock_.NowMs();
  Lease lease = Acquire();
  lease->Run("INSERT INTO web_sessions (hash, account_id, csrf, created_at, expires_at) VALUES (?1, ?2, ?3, ?4, ?5)",
             {SecretHash(token), accountId, *csrf, now, now + lifetimes_.webSessionMs});
  return token;
}

// Unknown and expired sessions both give an empty result. A session ended by a ban is still
// returned, with endedByBan set and no account, so callers must not take a returned session to
// mean that someone is signed in.
std::optional<WebSession> Store::FindWebSession(const std::string& token) {
  Lease lease = Acquire();
  const SqlResult found = lease->Run(
      "SELECT w.csrf, w.expires_at, w.account_id, w.ended_at FROM web_sessions w WHERE w.hash = ?1", {SecretHash(token)});
  if (found.rows.empty() || found.rows[0].Int(1) <= clock_.NowMs()) return std::nullopt;
  WebSession session;
  session.csrf = found.rows[0].Text(0);
  session.endedByBan = !found.rows[0].Null(3);
  if (!found.rows[0].Null(2) && !session.endedByBan) {
    const SqlResult owner = lease->Run(std::string("SELECT ") + kAccountColumns + " FROM accounts a WHERE a.id = ?1",
                                       {found.rows[0].Text(2)});
    if (!owner.rows.empty()) session.account = ReadAccount(owner.rows[0], 0);
    // A password checked before the ban whose session was stored after it.
    if (session.account && session.account->banned) {
      // The session is treated as ended in the answer only; the row is not written.
      session.account.reset();
      session.endedByBan = true;
    }
  }
  return session;
}

// Deletes the row, unlike a ban, so the token is simply unknown from then on.
void Store::EndWebSession(const std::string& token) {
  Lease lease = Acquire();
  lease->Run("DELETE FROM web_sessions WHERE hash = ?1", {SecretHash(token)});
}

std::int64_t Store::CountEvent(const std::string& key, std::int64_t windowMs) { return TakeEvent(key, windowMs).count; }

namespace {

// Counts an event in a fixed window with one atomic statement. With a window of 60,000, an event
// at 100,000 starts it with count 1, and one at 130,000 makes it 2. One at 160,000 finds the start
// at or before 160,000 - 60,000 and opens a new window with count 1. Both CASE expressions see the
// row as it was before the update.
Store::EventSlot TakeEventOn(Connection& c, const std::string& key, std::int64_t now, std::int64_t windowMs) {
  const SqlResult counted = c.Run(
      "INSERT INTO rate_limits (key, window_start, count) VALUES (?1, ?2, 1) ON CONFLICT (key) DO UPDATE SET "
      "count = CASE WHEN rate_limits.window_start <= ?3 THEN 1 ELSE rate_limits.count + 1 END, "
      "window_start = CASE WHEN rate_limits.window_start <= ?3 THEN ?2 ELSE rate_limits.window_start END "
      "RETURNING count, window_start",
      {key, now, now - windowMs});
  return Store::EventSlot{counted.rows.at(0).Int(0), counted.rows.at(0).Int(1)};
}

}  // namespace

Store::EventSlot Store::TakeEvent(const std::string& key, std::int64_t windowMs) {
  const std::int64_t now = clock_.NowMs();
  Lease lease = Acquire();
  return TakeEventOn(*lease, key, now, windowMs);
}

// Counts the events in order and stops after the first that goes over its limit, so later ones are
// not charged. With limits 5, 10 and 20, a second count of 11 returns two slots. The event that
// went over stays counted, and the caller recognises it by comparing the last slot with its limit.
std::vector<Store::EventSlot> Store::TakeEventsWithin(const std::vector<EventLimit>& events) {
  const std::int64_t now = clock_.NowMs();
  // One commit for them all: each is a write a flood would otherwise wait on.
  return Transaction([&](Connection& c) {
    std::vector<EventSlot> slots;
    for (const EventLimit& event : events) {
      slots.push_back(TakeEventOn(c, event.key, now, event.windowMs));
      if (slots.back().count > event.limit) break;
    }
    return slots;
  });
}

void Store::GiveBackEvent(const std::string& key, const EventSlot& slot) { GiveBackEvents({{key, slot}}); }

// Takes one off each count, but only in the window the slot came from: if a new window has begun
// since, window_start differs and its count is left alone. The count does not go below zero.
void Store::GiveBackEvents(const std::vector<std::pair<std::string, EventSlot>>& slots) {
  Transaction([&](Connection& c) {
    for (const auto& [key, slot] : slots) {
      c.Run("UPDATE rate_limits SET count = count - 1 WHERE key = ?1 AND window_start = ?2 AND count > 0",
            {key, slot.windowStart});
    }
    return 0;
  });
}

std::int64_t Store::PeekEvent(const std::string& key, std::int64_t windowMs) { return PeekEvents({key}, windowMs).front(); }

// Reads the counts without adding to them, one result per key in the order given. A key with no
// row or with an elapsed window gives 0; a window counts as open by the same boundary that
// TakeEventOn uses.
std::vector<std::int64_t> Store::PeekEvents(const std::vector<std::string>& keys, std::int64_t windowMs) {
  Lease lease = Acquire();
  const std::int64_t since = clock_.NowMs() - windowMs;
  std::vector<std::int64_t> counts;
  for (const std::string& key : keys) {
    const SqlResult found = lease->Run("SELECT count FROM rate_limits WHERE key = ?1 AND window_start > ?2", {key, since});
    counts.push_back(found.rows.empty() ? 0 : found.rows[0].Int(0));
  }
  return counts;
}

// Hands out turns at least spacingMs apart. With spacing 100 and a new key at 1000, the row
// becomes 1100 and the turn is 1000; a second call at 1000 moves it to 1200 and gets 1100. With
// latestMs 1150 a third call fails the WHERE, gets nothing and leaves the row alone. Once the
// stored time has passed, turns restart from now. The column means something else to the counters,
// so a key must not serve both.
std::optional<std::int64_t> Store::TakeTurn(const std::string& key, std::int64_t nowMs, std::int64_t spacingMs,
                                            std::int64_t latestMs) {
  // The row keeps the time of the next free turn.
  Lease lease = Acquire();
  const SqlResult taken = lease->Run(
      "INSERT INTO rate_limits (key, window_start, count) VALUES (?1, ?2, 1) ON CONFLICT (key) DO UPDATE SET "
      "window_start = CASE WHEN rate_limits.window_start > ?3 THEN rate_limits.window_start + ?4 ELSE ?2 END, "
      "count = 1 WHERE rate_limits.window_start <= ?5 RETURNING window_start",
      {key, nowMs + spacingMs, nowMs, spacingMs, latestMs});
  if (taken.rows.empty()) return std::nullopt;
  return taken.rows[0].Int(0) - spacingMs;
}

// Gives the stored time as it is, which may already be past, in which case a turn would start at
// once. It is empty when the key has no row.
std::optional<std::int64_t> Store::NextTurn(const std::string& key) {
  Lease lease = Acquire();
  const SqlResult next = lease->Run("SELECT window_start FROM rate_limits WHERE key = ?1", {key});
  if (next.rows.empty()) return std::nullopt;
  return next.rows[0].Int(0);
}

// Returns those of the given places, in their order, that the account used within knownPlaceMs.
// The age is tested here because Purge may not yet have removed older rows.
std::vector<std::string> Store::KnownPlaces(const std::string& accountId, const std::vector<std::string>& places) {
  std::vector<std::string> known;
  if (places.empty()) return known;
  Lease lease = Acquire();
  const std::int64_t since = clock_.NowMs() - lifetimes_.knownPlaceMs;
  for (const std::string& place : places) {
    const SqlResult found = lease->Run(
        "SELECT 1 FROM known_places WHERE account_id = ?1 AND place = ?2 AND last_at > ?3", {accountId, place, since});
    if (!found.rows.empty()) known.push_back(place);
  }
  return known;
}

// Refreshes the time of places already known, adds new ones and then trims the account's list, all
// in one transaction.
void Store::RememberPlaces(const std::string& accountId, const std::vector<std::string>& places) {
  if (places.empty()) return;
  const std::int64_t now = clock_.NowMs();
  Transaction([&](Connection& c) {
    for (const std::string& place : places) {
      c.Run("INSERT INTO known_places (account_id, place, last_at) VALUES (?1, ?2, ?3) "
            "ON CONFLICT (account_id, place) DO UPDATE SET last_at = ?3",
            {accountId, place, now});
    }
    // Keeps the kKnownPlacesPerAccount most recent places. Those written by one call share a time,
    // so `place` breaks the tie and makes the choice the same on every run.
    c.Run("DELETE FROM known_places WHERE account_id = ?1 AND place NOT IN (SELECT place FROM known_places "
          "WHERE account_id = ?1 ORDER BY last_at DESC, place LIMIT ?2)",
          {accountId, kKnownPlacesPerAccount});
    return 0;
  });
}

// Deletes rows that have outlived their use. The statements run without a shared transaction, so a
// failure part way leaves the earlier deletions in place and a later call takes up the rest.
// Accounts, sign-ins and play sessions are not touched.
void Store::Purge() {
  const std::int64_t now = clock_.NowMs();
  // Device codes and tickets stay for 86,400,000 ms, one day, past their expiry, so that a late
  // poll is still told Expired or Consumed instead of finding no row.
  constexpr std::int64_t kKeptMs = 24LL * 3600 * 1000;
  Lease lease = Acquire();
  lease->Run("DELETE FROM access_tokens WHERE expires_at < ?1", {now});
  lease->Run("DELETE FROM refresh_tokens WHERE expires_at < ?1", {now});
  lease->Run("DELETE FROM device_codes WHERE expires_at < ?1", {now - kKeptMs});
  lease->Run("DELETE FROM join_tickets WHERE expires_at < ?1", {now - kKeptMs});
  lease->Run("DELETE FROM web_sessions WHERE expires_at < ?1", {now});
  // Goes by window_start alone, so a counting window must not be longer than a day or its row
  // could go while it is still open. A turn kept by TakeTurn that lies ahead is not affected.
  lease->Run("DELETE FROM rate_limits WHERE window_start < ?1", {now - kKeptMs});
  lease->Run("DELETE FROM known_places WHERE last_at < ?1", {now - lifetimes_.knownPlaceMs});
}

// Lends a connection for the length of the call, without opening a transaction. `work` must not
// keep the reference, nor call Store methods that acquire a connection themselves.
void Store::WithConnection(const std::function<void(Connection&)>& work) {
  Lease lease = Acquire();
  work(*lease);
}

// Runs several reads inside one BeginRead. The commit closes the read even though nothing was
// written, so that the connection does not go back to the pool with a transaction open.
void Store::InSnapshot(const std::function<void(Connection&)>& work) {
  Lease lease = Acquire();
  lease->BeginRead();
  try {
    work(*lease);
    lease->Commit();
  } catch (...) {
    lease->Rollback();
    throw;
  }
}

// Gives outside code the commit and rollback of Transaction: `work` has to throw to undo its
// changes, as a normal return commits them.
void Store::InTransaction(const std::function<void(Connection&)>& work) {
  Transaction([&](Connection& c) {
    work(c);
    return 0;
  });
}

}  // namespace services
