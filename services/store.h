#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/clock.h"
#include "services/database.h"
#include "services/display_names.h"

// Everything the service knows, over either engine. No state lives only in a
// process: several processes on one PostgreSQL are one service.
namespace services {

struct Lifetimes {
  std::int64_t accessMs = 15 * 60 * 1000;
  std::int64_t refreshMs = 30LL * 24 * 3600 * 1000;
  std::int64_t deviceMs = 10 * 60 * 1000;
  std::int64_t devicePollMs = 5000;
  std::int64_t ticketMs = 60 * 1000;
  // A play session without a heartbeat for this long has ended.
  std::int64_t sessionIdleMs = 120 * 1000;
  std::int64_t webSessionMs = 7LL * 24 * 3600 * 1000;
  // How long a visitor who has not signed in may take to send a form.
  std::int64_t anonymousWebSessionMs = 3600 * 1000;
  // A place an account signed in from (an address, a browser) is known to it
  // for this long after its last sign-in there.
  std::int64_t knownPlaceMs = 90LL * 24 * 3600 * 1000;
};

// The places an account keeps, the most recent ones.
inline constexpr std::int64_t kKnownPlacesPerAccount = 32;

struct Account {
  std::string id;
  std::string displayName;
  std::string role;  // "player" or "admin"
  bool banned = false;
  std::int64_t createdAt = 0;
};

struct SignIn {
  std::string accessToken;
  std::string refreshToken;
  std::int64_t expiresInSeconds = 0;
  Account account;
};

struct TokenCheck {
  enum class State { Unknown, Expired, Revoked, Banned, Valid };
  State state = State::Unknown;
  Account account;
  std::string signInId;
  std::int64_t playedSeconds = 0;  // asked for with the check
};

struct RefreshOutcome {
  enum class State { Invalid, Reused, Banned, Refreshed };
  State state = State::Invalid;
  SignIn signIn;
};

struct DevicePoll {
  enum class State { Unknown, Expired, Denied, Consumed, Pending, SlowDown, Banned, Approved };
  State state = State::Unknown;
  SignIn signIn;
};

struct DeviceView {
  std::string userCode;
  std::string label;
  bool expired = false;
  bool decided = false;  // approved or denied already
};

struct PlaySession {
  enum class State { NotFound, Stale, Ended, Alive };
  State state = State::NotFound;
  std::string id;
  std::int64_t startedAt = 0;
  std::int64_t lastSeenAt = 0;
  std::int64_t endedAt = 0;  // 0 while it lasts
};

struct TicketRecord {
  std::string accountId;
  std::string displayName;
  std::string keyHash;  // hex SHA-256 of the ticket secret: the proof's key
  std::int64_t expiresAt = 0;
  bool redeemed = false;
  bool banned = false;
};

struct PlayerCheckResult {
  bool allowed = false;
  std::string displayName;
};

struct WebSession {
  std::string csrf;
  std::optional<Account> account;  // none once a ban ended it
  bool endedByBan = false;
};

// The case-folded name that makes two display names the same login.
std::string NameKey(const std::string& displayName);

class Store {
 public:
  // `connections` bounds the connections kept open (one per request worker).
  Store(std::unique_ptr<Database> database, Clock clock, Lifetimes lifetimes, std::size_t connections);
  ~Store();

  // Applies the schema steps this build knows and the database lacks.
  void Migrate();
  std::int64_t SchemaVersion();

  // How many addresses and browsers the accounts are known by now.
  std::int64_t KnownPlaceCount();
  // The fingerprint of the key `name` the database is kept under: the one
  // recorded, or `fingerprint` when none was. `replace` records
  // `fingerprint` over another, and forgets the places made with that one
  // when `placesUnderIt`.
  struct KeyClaim {
    std::string recorded;       // what the database holds now
    bool matched = false;       // the key is the database's (or now is)
    bool replaced = false;      // another key's was replaced
    std::int64_t forgotten = 0;  // places dropped with it
  };
  KeyClaim ClaimKey(const std::string& name, const std::string& fingerprint, bool replace, bool placesUnderIt = true);
  const Clock& clock() const { return clock_; }
  const Lifetimes& lifetimes() const { return lifetimes_; }
  std::string Engine() const { return database_->Engine(); }

  // Empty when the name, or a name that looks like it (either of its
  // skeletons), is taken.
  std::optional<Account> CreateAccount(const NewName& name, const std::string& passwordHash, bool admin);
  // The account and its password hash.
  std::optional<std::pair<Account, std::string>> FindLogin(const std::string& login);
  std::optional<Account> FindAccount(const std::string& id);
  // Bans or restores an account; a ban ends every sign-in it has.
  bool SetBanned(const std::string& displayName, bool banned);

  SignIn IssueSignIn(const Account& account);
  TokenCheck CheckAccessToken(const std::string& token, bool withPlayedSeconds = false);
  RefreshOutcome Refresh(const std::string& refreshToken);
  void EndSignIn(const std::string& signInId);

  // The user code given to the new device code, or empty.
  std::string CreateDevice(const std::string& deviceCode, const std::string& label);
  DevicePoll PollDevice(const std::string& deviceCode);
  std::optional<DeviceView> FindDevice(const std::string& userCode);
  // False when the code is unknown, expired or already decided.
  bool DecideDevice(const std::string& userCode, const std::string& accountId, bool approve);

  std::string OpenPlaySession(const std::string& accountId, const std::string& launchId, const std::string& version);
  PlaySession TouchPlaySession(const std::string& id, const std::string& accountId, std::int64_t sequence, bool close);

  // The usual beat and join ticket of a signed-in player, each in one
  // statement with the check of its access token. Empty when the token or the
  // work does not pass as usual: CheckAccessToken and TouchPlaySession or
  // CreateTicket then find out why.
  std::optional<std::pair<Account, PlaySession>> BeatWithToken(const std::string& token, const std::string& id,
                                                               std::int64_t sequence);
  // The account the ticket was made for.
  std::optional<std::string> TicketWithToken(const std::string& token, const std::string& ticketId,
                                             const std::string& serverId, const std::string& keyHash);

  bool AddServer(const std::string& id, const std::string& secret, const std::string& address);
  std::optional<std::string> ServerBySecret(const std::string& secret);
  std::optional<std::string> ResolveServer(const std::string& address);

  // A map publisher's token, kept as its digest; false when the name is taken.
  bool AddPublisher(const std::string& name, const std::string& token);
  std::optional<std::string> PublisherByToken(const std::string& token);

  // False when the server is not registered.
  bool CreateTicket(const std::string& ticketId, const std::string& accountId, const std::string& serverId,
                    const std::string& keyHash);
  std::optional<TicketRecord> FindTicket(const std::string& ticketId, const std::string& serverId);
  // True for the one redemption that takes the ticket.
  bool TakeTicket(const std::string& ticketId, const std::string& serverId);
  PlayerCheckResult CheckPlayer(const std::string& serverId, const std::string& playerId, const std::string& ticketId);

  // A signed-in visitor's session; a visitor who has not signed in has none.
  std::string CreateWebSession(const std::string& accountId, std::string* csrf);
  std::optional<WebSession> FindWebSession(const std::string& token);
  void EndWebSession(const std::string& token);

  // Counts one event under `key` in a fixed window; returns the count so far.
  std::int64_t CountEvent(const std::string& key, std::int64_t windowMs);
  // The same, with the window the event was counted in, so that it can be
  // given back: a slot taken before work whose outcome decides whether it counts.
  struct EventSlot {
    std::int64_t count = 0;
    std::int64_t windowStart = 0;
  };
  EventSlot TakeEvent(const std::string& key, std::int64_t windowMs);
  // Several events taken in order in one transaction, stopping after the
  // first whose count passes its limit: the slots taken, that one last.
  struct EventLimit {
    std::string key;
    std::int64_t windowMs = 0;
    std::int64_t limit = 0;
  };
  std::vector<EventSlot> TakeEventsWithin(const std::vector<EventLimit>& events);
  // Uncounts an event taken in that window; nothing once the window has passed.
  void GiveBackEvent(const std::string& key, const EventSlot& slot);
  // The same for several, in one transaction.
  void GiveBackEvents(const std::vector<std::pair<std::string, EventSlot>>& slots);
  // The count under `key` in its window, counting nothing.
  std::int64_t PeekEvent(const std::string& key, std::int64_t windowMs);
  // The same for several keys on one connection, in their order.
  std::vector<std::int64_t> PeekEvents(const std::vector<std::string>& keys, std::int64_t windowMs);
  // Turns under `key` come `spacingMs` apart, each to one caller in the order
  // they asked: the time of the turn taken (`nowMs` when none is waiting), or
  // nothing, taking none, when the next turn comes after `latestMs`.
  std::optional<std::int64_t> TakeTurn(const std::string& key, std::int64_t nowMs, std::int64_t spacingMs,
                                       std::int64_t latestMs);
  // The time of the next free turn under `key` as TakeTurn would find it,
  // writing nothing (nothing when none was taken), so that a caller who
  // would find none is refused on a read alone. Turns taken only move it later.
  std::optional<std::int64_t> NextTurn(const std::string& key);

  // Which of `places` (keyed digests of addresses or browsers) the account
  // signed in from within the known time.
  std::vector<std::string> KnownPlaces(const std::string& accountId, const std::vector<std::string>& places);
  // Marks the places as just signed in from; the account keeps its
  // kKnownPlacesPerAccount most recent ones.
  void RememberPlaces(const std::string& accountId, const std::vector<std::string>& places);

  // Drops what has expired for good.
  void Purge();

  // A leased connection, alone or in one transaction, for the stores that
  // keep their own tables in the same database.
  void WithConnection(const std::function<void(Connection&)>& work);
  void InTransaction(const std::function<void(Connection&)>& work);
  // Reads that must agree with each other, such as a queue place and an
  // assignment that a grouping replaces in one transaction.
  void InSnapshot(const std::function<void(Connection&)>& work);
  // What the other processes on the database tell on `channel`; null when
  // the engine cannot tell.
  std::unique_ptr<Listener> Listen(const std::string& channel) { return database_->Listen(channel); }

 private:
  class Lease;
  Lease Acquire();
  void Release(std::unique_ptr<Connection> connection);
  template <typename F>
  auto Transaction(F&& work);
  SignIn IssueTokens(Connection& c, const Account& account, const std::string& signInId);

  std::unique_ptr<Database> database_;
  Clock clock_;
  Lifetimes lifetimes_;
  std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable released_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::size_t open_ = 0;
};

}  // namespace services
