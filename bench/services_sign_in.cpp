// zelmoran_services against password guessers and sign-ups with many
// addresses, with the shipped hash cost and limits, the service pinned to 4
// cores, on SQLite and on a PostgreSQL cluster of its own (ZM_BENCH_ENGINES,
// "sqlite,postgresql"):
//  - a flood: 96 clients sign in with unknown logins from 400 addresses
//    (each address at most once in 3 s, far under its limit) while
//    token-authorized calls go on and a player signs in once a second from
//    addresses that have not failed;
//  - a flood of sign-ups: 96 clients make accounts on the website from 400
//    addresses (each under its sign-ups an hour) while token-authorized calls
//    go on and two players sign in once a second, one from an address it
//    signed in from, one from new addresses;
//  - a lock-out, for each number of ZM_BENCH_GUESSERS ("40,200"): clients
//    guess one account's password, each guess from a new address
//    (ZM_BENCH_GUESSES_PER_SECOND a client, 1.5 unless told), while its owner
//    signs in once a second by the API and on the website, from new
//    addresses of its own, from addresses it signed in from before and with
//    a browser that did, and another account's player from an address it
//    signed in from and from new ones.
//  - a spray, for each of "spray" and "spray-wide": ZM_BENCH_SPRAYERS (96)
//    clients guess one common password once at each of 2,000 accounts, each
//    guess from an address never used before (ZM_BENCH_GUESSES_PER_SECOND a
//    client, 1.5 unless told), no account reaching its failure limit, while
//    an account nobody guesses at signs in once a second from new addresses
//    of a /24 of its own and from an address it signed in from. "spray" takes
//    the addresses from 8 /24s; "spray-wide" each from a /24 of its own.
// ZM_BENCH_SCENES picks some of them ("flood,sign-ups,lock-out,spray,spray-wide").
// Prints, for every program of ZM_BENCH_PROGRAMS (services_bench.h), the
// token calls' p50, p99 and slowest, the players' outcomes, and how many
// guesses were checked (answered 401). ZM_BENCH_SECONDS (15) is the length of
// each.

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <regex>

#include "bench/services_bench.h"
#include "services/database.h"
#include "tests/support/connect_from.h"
#include "tests/support/test_postgres.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using zm_bench::EnvNumber;
using zm_bench::Service;

constexpr char kPassword[] = "correct horse battery";
constexpr char kOwner[] = "owner";
// An account nobody guesses at.
constexpr char kOther[] = "other";
constexpr int kFailuresLimit = 10;  // the shipped limit of failures per account

std::string Loopback(int a, int b, int c) {
  return "127." + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Answer {
  int status = 0;
  std::string body;
  httplib::Headers headers;
  double ms = 0;
};

// One request on a connection of its own from the loopback address `from`.
Answer Send(const std::string& origin, const std::string& from, const std::string& method, const std::string& path,
            const std::string& body, const std::string& type, httplib::Headers headers = {}) {
  httplib::Client client(origin);
  client.set_socket_options([from](socket_t sock) { zm_test::BindFrom(sock, from.c_str()); });
  client.set_connection_timeout(10, 0);
  client.set_read_timeout(30, 0);
  const Clock::time_point begin = Clock::now();
  httplib::Result result = method == "GET" ? client.Get(path.c_str(), headers)
                                           : client.Post(path.c_str(), headers, body, type.c_str());
  Answer answer;
  answer.ms = Ms(Clock::now() - begin);
  if (!result) return answer;
  answer.status = result->status;
  answer.body = result->body;
  answer.headers = result->headers;
  return answer;
}

Answer Login(const std::string& origin, const std::string& from, const std::string& login, const std::string& password) {
  return Send(origin, from, "POST", "/v1/game/password/login", json{{"login", login}, {"password", password}}.dump(),
              "application/json");
}

// A browser: its cookies, and the form token of the sign-in page.
struct Browser {
  std::map<std::string, std::string> cookies;

  httplib::Headers Cookies() const {
    std::string line;
    for (const auto& [name, value] : cookies) line += (line.empty() ? "" : "; ") + name + "=" + value;
    return line.empty() ? httplib::Headers{} : httplib::Headers{{"Cookie", line}};
  }
  void Keep(const Answer& answer) {
    static const std::regex cookie("^([a-z_]+)=([^;]*)");
    for (const auto& [name, value] : answer.headers) {
      std::smatch found;
      if (name == "Set-Cookie" && std::regex_search(value, found, cookie)) cookies[found[1]] = found[2];
    }
  }
  // The page and the form sent as a person would; the answer to the form.
  Answer SignIn(const std::string& origin, const std::string& from, const std::string& login = kOwner) {
    const Answer page = Send(origin, from, "GET", "/signin", "", "", Cookies());
    Keep(page);
    std::smatch csrf;
    if (!std::regex_search(page.body, csrf, std::regex("name=\"csrf\" value=\"([^\"]+)\""))) return page;
    const std::string form = "login=" + login + "&password=" +
                             httplib::detail::encode_query_param(kPassword) +
                             "&csrf=" + httplib::detail::encode_query_param(csrf[1].str());
    Answer sent = Send(origin, from, "POST", "/signin", form, "application/x-www-form-urlencoded", Cookies());
    Keep(sent);
    sent.ms += page.ms;
    return sent;
  }
  // A new account's form, answered 303 once made.
  Answer SignUp(const std::string& origin, const std::string& from, const std::string& name) {
    const Answer page = Send(origin, from, "GET", "/signup", "", "", Cookies());
    Keep(page);
    std::smatch csrf;
    if (!std::regex_search(page.body, csrf, std::regex("name=\"csrf\" value=\"([^\"]+)\""))) return page;
    const std::string password = httplib::detail::encode_query_param(kPassword);
    const std::string form = "displayName=" + name + "&password=" + password + "&passwordRepeat=" + password +
                             "&csrf=" + httplib::detail::encode_query_param(csrf[1].str());
    Answer sent = Send(origin, from, "POST", "/signup", form, "application/x-www-form-urlencoded", Cookies());
    sent.ms += page.ms;
    return sent;
  }
};

struct Latencies {
  std::mutex mutex;
  std::vector<double> ms;
  std::map<int, int> statuses;
  int signedInWithin2s = 0;  // answered 200 (or 303 on the website) within 2 s
  void Add(const Answer& answer) {
    std::lock_guard<std::mutex> lock(mutex);
    ms.push_back(answer.ms);
    ++statuses[answer.status];
    if ((answer.status == 200 || answer.status == 303) && answer.ms <= 2000) ++signedInWithin2s;
  }
  std::string Line() {
    std::lock_guard<std::mutex> lock(mutex);
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return "none";
    char text[160];
    std::snprintf(text, sizeof text, "%zu, p50 %.1f ms, p99 %.1f ms, slowest %.1f ms, over 1 s %zu, over 2 s %zu",
                  ms.size(), ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.back(),
                  static_cast<std::size_t>(ms.end() - std::upper_bound(ms.begin(), ms.end(), 1000.0)),
                  static_cast<std::size_t>(ms.end() - std::upper_bound(ms.begin(), ms.end(), 2000.0)));
    std::string line = text;
    line += "; answered";
    for (const auto& [status, count] : statuses) line += " " + std::to_string(status) + "×" + std::to_string(count);
    if (signedInWithin2s > 0) line += "; in within 2 s " + std::to_string(signedInWithin2s) + " of " + std::to_string(ms.size());
    return line;
  }
};

// Token-authorized calls from 127.0.0.1 on kept-alive connections until `stop`.
std::vector<std::thread> TokenCalls(const std::string& origin, const std::string& token, int clients,
                                    const std::atomic<bool>& stop, Latencies& into) {
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, origin, token] {
      httplib::Client client(origin);
      client.set_keep_alive(true);
      client.set_read_timeout(30, 0);
      while (!stop) {
        const Clock::time_point begin = Clock::now();
        auto me = client.Get("/v1/game/me", {{"Authorization", "Bearer " + token}});
        Answer answer;
        answer.status = me ? me->status : 0;
        answer.ms = Ms(Clock::now() - begin);
        into.Add(answer);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  return threads;
}

std::string Token(const std::string& origin) {
  const Answer login = Login(origin, "127.0.0.1", "bench", kPassword);
  if (login.status != 200) return {};
  return json::parse(login.body)["accessToken"];
}

void Flood(const Service& service, int seconds) {
  const std::string token = Token(service.origin());
  constexpr int kGuessers = 96;
  constexpr int kAddresses = 400;
  constexpr auto kAddressPause = std::chrono::seconds(3);
  std::atomic<bool> stop{false};
  Latencies calls;
  Latencies guesses;
  Latencies player;
  std::vector<Clock::time_point> lastUse(kAddresses, Clock::time_point());
  std::mutex addressMutex;
  std::atomic<int> next{0};
  std::atomic<long> guessNumber{0};
  std::vector<std::thread> threads = TokenCalls(service.origin(), token, 8, stop, calls);
  for (int g = 0; g < kGuessers; ++g) {
    threads.emplace_back([&] {
      while (!stop) {
        const int address = next++ % kAddresses;
        Clock::time_point ready;
        {
          std::lock_guard<std::mutex> lock(addressMutex);
          ready = lastUse[address] + kAddressPause;
          lastUse[address] = std::max(ready, Clock::now());
        }
        std::this_thread::sleep_until(ready);
        if (stop) break;
        guesses.Add(Login(service.origin(), Loopback(1, address / 200, 1 + address % 200),
                          "nobody-" + std::to_string(guessNumber++), "guess"));
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; !stop; ++i) {
      const Clock::time_point begin = Clock::now();
      player.Add(Login(service.origin(), Loopback(3, 0, 1 + i % 250), kOwner, kPassword));
      std::this_thread::sleep_until(begin + std::chrono::seconds(1));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (std::thread& thread : threads) thread.join();
  std::printf("  flood of 96 sign-ins with unknown logins from 400 addresses for %d s:\n", seconds);
  std::printf("    token-authorized calls:            %s\n", calls.Line().c_str());
  std::printf("    the player from clean addresses:   %s\n", player.Line().c_str());
  std::printf("    the guesses:                       %s\n", guesses.Line().c_str());
  int checked = 0;
  {
    std::lock_guard<std::mutex> lock(guesses.mutex);
    checked = guesses.statuses[401];
  }
  std::printf("    guesses checked a second:          %.1f\n", static_cast<double>(checked) / seconds);
  std::fflush(stdout);
}

// Signs in once a second with `sign` until `stop`.
std::thread EverySecond(const std::atomic<bool>& stop, Latencies& into, std::function<Answer(int)> sign) {
  return std::thread([&stop, &into, sign = std::move(sign)] {
    for (int i = 0; !stop; ++i) {
      const Clock::time_point begin = Clock::now();
      into.Add(sign(i));
      std::this_thread::sleep_until(begin + std::chrono::seconds(1));
    }
  });
}

void SignUps(const Service& service, int seconds) {
  const std::string origin = service.origin();
  const std::string token = Token(origin);
  const std::string known = Loopback(20, 0, 1);
  Login(origin, known, kOther, kPassword);
  constexpr int kClients = 96;
  constexpr int kAddresses = 400;
  std::atomic<bool> stop{false};
  std::atomic<int> next{0};
  Latencies calls;
  Latencies signUps;
  Latencies fromKnown;
  Latencies fromNew;
  std::vector<std::thread> threads = TokenCalls(origin, token, 8, stop, calls);
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&] {
      while (!stop) {
        const int n = next++;
        const int address = n % kAddresses;
        signUps.Add(Browser{}.SignUp(origin, Loopback(1, address / 200, 1 + address % 200), "new" + std::to_string(n)));
      }
    });
  }
  threads.push_back(EverySecond(stop, fromKnown, [&](int) { return Login(origin, known, kOther, kPassword); }));
  threads.push_back(
      EverySecond(stop, fromNew, [&](int i) { return Login(origin, Loopback(21, 0, 1 + i % 250), kOther, kPassword); }));
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (std::thread& thread : threads) thread.join();
  std::printf("  %d clients signing up on the website from %d addresses for %d s:\n", kClients, kAddresses, seconds);
  std::printf("    token-authorized calls:            %s\n", calls.Line().c_str());
  std::printf("    a player, an address it signed in from: %s\n", fromKnown.Line().c_str());
  std::printf("    a player, new addresses:           %s\n", fromNew.Line().c_str());
  std::printf("    the sign-ups:                      %s\n", signUps.Line().c_str());
  std::fflush(stdout);
}

void LockOut(const Service& service, int seconds, int guessers) {
  const std::string origin = service.origin();
  const std::string token = Token(origin);
  // Before the attack the owner signed in by the API from five addresses and
  // on the website from two browsers; the other player from one address.
  std::vector<std::string> knownAddresses;
  for (int i = 1; i <= 5; ++i) {
    knownAddresses.push_back(Loopback(20, 0, i));
    Login(origin, knownAddresses.back(), kOwner, kPassword);
  }
  const std::string webAddress = Loopback(20, 1, 1);
  Browser{}.SignIn(origin, webAddress);
  Browser device;
  device.SignIn(origin, Loopback(20, 2, 1));
  const std::string otherAddress = Loopback(20, 3, 1);
  Login(origin, otherAddress, kOther, kPassword);

  const double perSecond = EnvNumber("ZM_BENCH_GUESSES_PER_SECOND", 0) > 0
                               ? EnvNumber("ZM_BENCH_GUESSES_PER_SECOND", 0) * guessers
                               : 1.5 * guessers;
  const auto pause = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(guessers / perSecond));
  std::atomic<bool> stop{false};
  std::atomic<int> fresh{0};
  Latencies calls;
  Latencies guesses;
  std::vector<std::thread> threads = TokenCalls(origin, token, 4, stop, calls);
  for (int g = 0; g < guessers; ++g) {
    threads.emplace_back([&, g] {
      std::this_thread::sleep_for(pause * g / guessers);
      while (!stop) {
        const Clock::time_point begin = Clock::now();
        const int n = fresh++;
        guesses.Add(Login(origin, Loopback(30 + n / 60000, n / 250 % 240, 1 + n % 250), kOwner,
                          "guess " + std::to_string(n)));
        std::this_thread::sleep_until(begin + pause);
      }
    });
  }
  const char* const kinds[] = {"owner, API, a new address of its own",     "owner, API, an address it signed in from",
                               "owner, website, an address it signed in from", "owner, website, a browser that signed in",
                               "other, API, an address it signed in from", "other, API, new addresses"};
  std::map<std::string, Latencies> players;
  for (const char* kind : kinds) players[kind];
  threads.push_back(EverySecond(stop, players[kinds[0]],
                                [&](int i) { return Login(origin, Loopback(21, 0, 1 + i % 250), kOwner, kPassword); }));
  threads.push_back(EverySecond(stop, players[kinds[1]], [&](int i) {
    return Login(origin, knownAddresses[static_cast<std::size_t>(i) % 5], kOwner, kPassword);
  }));
  threads.push_back(EverySecond(stop, players[kinds[2]], [&](int) { return Browser{}.SignIn(origin, webAddress); }));
  threads.push_back(
      EverySecond(stop, players[kinds[3]], [&](int i) { return device.SignIn(origin, Loopback(21, 1, 1 + i % 250)); }));
  threads.push_back(EverySecond(stop, players[kinds[4]], [&](int) { return Login(origin, otherAddress, kOther, kPassword); }));
  threads.push_back(EverySecond(stop, players[kinds[5]],
                                [&](int i) { return Login(origin, Loopback(21, 2, 1 + i % 250), kOther, kPassword); }));
  const Clock::time_point attackStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (std::thread& thread : threads) thread.join();
  // Until the last guess was answered, the ones waiting for their turn included.
  const double attackSeconds = std::chrono::duration<double>(Clock::now() - attackStart).count();
  int checked = 0;
  {
    std::lock_guard<std::mutex> lock(guesses.mutex);
    checked = guesses.statuses[401];
  }
  std::printf("  %d clients guessing the owner's password from %d new addresses (%.0f a second) for %d s:\n", guessers,
              fresh.load(), perSecond, seconds);
  std::printf("    token-authorized calls:            %s\n", calls.Line().c_str());
  for (const char* kind : kinds) {
    std::printf("    %-46s %s\n", (std::string(kind) + ":").c_str(), players[kind].Line().c_str());
  }
  std::printf("    the guesses:                       %s\n", guesses.Line().c_str());
  std::printf("    guesses checked: %d in %.1f s (the limit and one a second: %.0f)\n", checked, attackSeconds,
              kFailuresLimit + std::ceil(attackSeconds));
  std::fflush(stdout);
}

constexpr int kSprayedAccounts = 2000;
constexpr int kSprayNetworks = 8;

// The sprayed accounts, each with the password hash `kOther` was given at
// the shipped cost: made in the database at once rather than by 2,000 hashes.
void AddSprayedAccounts(const std::string& engine, const std::string& database, const std::filesystem::path& state) {
  const std::unique_ptr<services::Database> opened = engine == "postgresql"
                                                         ? services::OpenPostgres(database)
                                                         : services::OpenSqlite((state / "services.sqlite3").string());
  const std::unique_ptr<services::Connection> c = opened->Connect();
  c->Begin();
  for (int i = 0; i < kSprayedAccounts; ++i) {
    const std::string name = "sprayed" + std::to_string(i);
    c->Run("INSERT INTO accounts (id, name_key, display_name, password_hash, role, banned, created_at) "
           "SELECT ?1, ?2, ?2, password_hash, 'player', 0, created_at FROM accounts WHERE name_key = ?3",
           {"5b0c3a9e-1c55-4f7e-9d5c-" + std::string(12 - std::to_string(i).size(), '0') + std::to_string(i), name,
            std::string(kOther)});
  }
  c->Commit();
}

void Spray(const Service& service, int seconds, bool wide) {
  const std::string origin = service.origin();
  const std::string token = Token(origin);
  const std::string known = Loopback(20, 3, 1);
  Login(origin, known, kOther, kPassword);
  const int sprayers = EnvNumber("ZM_BENCH_SPRAYERS", 96);
  const double perSecond = EnvNumber("ZM_BENCH_GUESSES_PER_SECOND", 0) > 0
                               ? EnvNumber("ZM_BENCH_GUESSES_PER_SECOND", 0) * sprayers
                               : 1.5 * sprayers;
  const auto pause = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sprayers / perSecond));
  std::atomic<bool> stop{false};
  std::atomic<int> next{0};
  Latencies calls;
  Latencies guesses;
  Latencies fromNew;
  Latencies fromKnown;
  std::vector<std::thread> threads = TokenCalls(origin, token, 4, stop, calls);
  for (int g = 0; g < sprayers; ++g) {
    threads.emplace_back([&, g] {
      std::this_thread::sleep_for(pause * g / sprayers);
      while (!stop) {
        const Clock::time_point begin = Clock::now();
        const int n = next++;
        if (n >= kSprayedAccounts) break;
        // Never used before: in 8 /24s, or each in a /24 of its own.
        const std::string from = wide ? Loopback(40 + n / 256, n % 256, 1)
                                      : Loopback(50, n % kSprayNetworks, 1 + n / kSprayNetworks);
        guesses.Add(Login(origin, from, "sprayed" + std::to_string(n), "password1"));
        std::this_thread::sleep_until(begin + pause);
      }
    });
  }
  threads.push_back(EverySecond(stop, fromNew, [&](int i) { return Login(origin, Loopback(21, 2, 1 + i % 250), kOther, kPassword); }));
  threads.push_back(EverySecond(stop, fromKnown, [&](int) { return Login(origin, known, kOther, kPassword); }));
  const Clock::time_point start = Clock::now();
  // Until every account was guessed at once, or the scene's time is up.
  while (next < kSprayedAccounts + sprayers && Clock::now() - start < std::chrono::seconds(seconds)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const double spraySeconds = std::chrono::duration<double>(Clock::now() - start).count();
  stop = true;
  for (std::thread& thread : threads) thread.join();
  int checked = 0;
  {
    std::lock_guard<std::mutex> lock(guesses.mutex);
    checked = guesses.statuses[401];
  }
  std::printf("  %d clients spraying one password at %d accounts from new addresses %s (%.0f a second), %.1f s:\n",
              sprayers, std::min(next.load(), kSprayedAccounts), wide ? "each in a /24 of its own" : "in 8 /24s",
              perSecond, spraySeconds);
  std::printf("    token-authorized calls:            %s\n", calls.Line().c_str());
  std::printf("    other, API, new addresses of a /24 of its own: %s\n", fromNew.Line().c_str());
  std::printf("    other, API, an address it signed in from: %s\n", fromKnown.Line().c_str());
  std::printf("    the guesses:                       %s\n", guesses.Line().c_str());
  std::printf("    guesses checked a second:          %.1f\n", checked / spraySeconds);
  std::fflush(stdout);
}

std::vector<int> Guessers() {
  const char* listed = std::getenv("ZM_BENCH_GUESSERS");
  const std::string text = listed ? listed : "40,200";
  std::vector<int> counts;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    if (const int n = std::atoi(text.substr(start, end - start).c_str()); n > 0) counts.push_back(n);
    start = end + 1;
  }
  return counts;
}

void Run(const zm_bench::Program& program, const std::string& engine, const std::filesystem::path& state,
         const std::string& cores) {
  std::printf("%s (%s) on %s\n", program.label.c_str(), program.path.c_str(), engine.c_str());
  std::fflush(stdout);
  const int seconds = EnvNumber("ZM_BENCH_SECONDS", 15);
  // ZM_BENCH_SCENES ("flood,sign-ups,lock-out") picks some of them.
  const char* picked = std::getenv("ZM_BENCH_SCENES");
  const std::string wanted = picked ? picked : "flood,sign-ups,lock-out,spray,spray-wide";
  std::vector<std::string> scenes;
  for (const char* scene : {"flood", "sign-ups"}) {
    if (wanted.find(scene) != std::string::npos) scenes.emplace_back(scene);
  }
  for (const int guessers : Guessers()) {
    if (wanted.find("lock-out") != std::string::npos) scenes.push_back("lock-out " + std::to_string(guessers));
  }
  // "spray" alone, or followed by a comma or the end, and "spray-wide".
  const std::regex spray("(^|,)spray(,|$)");
  if (std::regex_search(wanted, spray)) scenes.emplace_back("spray");
  if (wanted.find("spray-wide") != std::string::npos) scenes.emplace_back("spray-wide");
  for (std::size_t n = 0; n < scenes.size(); ++n) {
    const std::filesystem::path folder = state / std::to_string(n);
    std::filesystem::create_directories(folder);
    std::vector<std::string> common{"--state", folder.string()};
    std::string database;
    if (engine == "postgresql") {
      database = zm_test::TestPostgres::Shared().NewDatabase();
      common.insert(common.end(), {"--database", database});
    }
    for (const char* name : {kOwner, kOther, "bench"}) {
      std::vector<std::string> args{"--add-player", name};
      args.insert(args.end(), common.begin(), common.end());
      zm_bench::RunVerb(program.path, args, std::string(kPassword) + "\n");
    }
    if (scenes[n].rfind("spray", 0) == 0) AddSprayedAccounts(engine, database, folder);
    std::vector<std::string> args{"--listen", "127.0.0.1:0"};
    args.insert(args.end(), common.begin(), common.end());
    Service service(program.path, cores, args);
    if (scenes[n] == "flood") {
      Flood(service, seconds);
    } else if (scenes[n] == "sign-ups") {
      SignUps(service, seconds);
    } else if (scenes[n].rfind("spray", 0) == 0) {
      Spray(service, seconds, scenes[n] == "spray-wide");
    } else {
      LockOut(service, seconds, std::atoi(scenes[n].c_str() + 9));
    }
  }
}

}  // namespace

int main() {
  zm_test::RaiseDescriptorLimit();
  const std::vector<int> allowed = zm_bench::AllowedCores();
  const std::string service = zm_bench::CoreList(allowed, 0, 4);
  const std::string database = zm_bench::CoreList(allowed, 4, 4);
  const std::string clients = zm_bench::CoreList(allowed, 8, allowed.size());
  const char* listed = std::getenv("ZM_BENCH_ENGINES");
  const std::string engines = listed ? listed : "sqlite,postgresql";
  std::printf("services_sign_in: service on cores %s, PostgreSQL on %s, clients on %s, the shipped hash cost and limits\n",
              service.c_str(), database.c_str(), clients.c_str());
  char pattern[] = "/tmp/zm-services-sign-in-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path folder = pattern;
  bool postgres = false;
  if (engines.find("postgresql") != std::string::npos) {
    // The cluster starts on the database's cores; its server processes keep them.
    zm_bench::PinTo(database);
    postgres = zm_test::TestPostgres::Shared().available();
    if (!postgres) std::printf("postgresql skipped: %s\n", zm_test::TestPostgres::Shared().reason().c_str());
  }
  zm_bench::PinTo(clients);
  const std::vector<zm_bench::Program> programs = zm_bench::Programs();
  for (const char* engine : {"sqlite", "postgresql"}) {
    if (engines.find(engine) == std::string::npos || (std::string(engine) == "postgresql" && !postgres)) continue;
    for (std::size_t i = 0; i < programs.size(); ++i) {
      Run(programs[i], engine, folder / (std::string(engine) + std::to_string(i)), service);
    }
  }
  std::filesystem::remove_all(folder);
  return 0;
}
