/*
 * Carries out one administration command against the store and reports it as text and an exit
 * code. RunAdminVerb picks the handler from whichever option is filled in, and each handler checks
 * its input before it asks the store to change anything. Exit code 2 means the input was refused
 * before any change, 1 that the store or the hashing refused, and 0 that the change was made.
 * Secrets and tokens are made here, handed to the store and printed only after the store has
 * accepted them.
 */
#include "services/admin.h"

#include "services/online.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>

#include "services/crypto.h"
#include "services/display_names.h"
#include "services/requests.h"

namespace services {

namespace {

// One line from standard input; without echo when it is a terminal.
bool ReadSecretLine(const char* prompt, std::string* line) {
  const bool terminal = isatty(STDIN_FILENO) != 0;
  termios saved{};
  if (terminal) {
    // The prompt goes to stderr, so redirected standard output holds only the command's answer.
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  const bool read = static_cast<bool>(std::getline(std::cin, *line));
  if (terminal) {
    // The saved settings are put back whether or not a line was read; otherwise the operator's
    // shell would stay without echo. The newline after it stands in for the one typed unseen.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fputs("\n", stderr);
  }
  // Piped input with CRLF line ends would otherwise leave the '\r' as part of the password.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return read;
}

// The name is checked before the password is asked for, so a bad name costs no typing. The account
// is created last, when the hash exists, and a taken name is found out only there.
int AddPlayer(const Options& options, Store& store, std::FILE* out, std::FILE* err) {
  std::string problem;
  const std::optional<NewName> name = PrepareNewName(options.addPlayer, &problem);
  if (!name) {
    std::fprintf(err, "zelmoran_services: %s\n", problem.c_str());
    return 2;
  }
  std::string password;
  if (!ReadSecretLine("Password: ", &password)) {
    std::fprintf(err, "zelmoran_services: no password given\n");
    return 2;
  }
  // Only a person typing can mistype unseen, so piped input supplies the password as a single line
  // and is not asked for a second.
  if (isatty(STDIN_FILENO)) {
    std::string repeated;
    if (!ReadSecretLine("Repeat the password: ", &repeated) || repeated != password) {
      std::fprintf(err, "zelmoran_services: the passwords differ\n");
      return 2;
    }
  }
  // The length is counted in bytes, so a character outside ASCII counts for more than one in
  // UTF-8.
  if (password.size() < kMinNewPasswordBytes || password.size() > kMaxPasswordBytes) {
    std::fprintf(err, "zelmoran_services: a password has 8 to 512 bytes\n");
    return 2;
  }
  const std::string hash = HashPassword(password, options.passwordCost);
  std::fill(password.begin(), password.end(), '\0');
  if (hash.empty()) {
    std::fprintf(err, "zelmoran_services: the password could not be hashed (out of memory?)\n");
    return 1;
  }
  const std::optional<Account> account = store.CreateAccount(*name, hash, options.admin);
  if (!account) {
    std::fprintf(err, "zelmoran_services: the display name %s, or one that looks like it, is taken\n",
                 name->displayName.c_str());
    return 1;
  }
  std::fprintf(out, "added %s %s %s\n", account->role.c_str(), account->displayName.c_str(), account->id.c_str());
  return 0;
}

// The player is looked up before the code is decided, so a mistyped name leaves the waiting
// sign-in as it was and the same code can be tried again.
int Approve(const Options& options, Store& store, std::FILE* out, std::FILE* err) {
  const std::string code = NormalizeUserCode(options.approveCode);
  const auto login = store.FindLogin(options.player);
  if (!login) {
    std::fprintf(err, "zelmoran_services: no player named %s\n", options.player.c_str());
    return 1;
  }
  if (code.empty() || !store.DecideDevice(code, login->first.id, true)) {
    std::fprintf(err, "zelmoran_services: no sign-in is waiting for the code %s (expired or already used?)\n",
                 options.approveCode.c_str());
    return 1;
  }
  std::fprintf(out, "approved %s for %s\n", code.c_str(), login->first.displayName.c_str());
  return 0;
}

int AddServer(const Options& options, Store& store, std::FILE* out, std::FILE* err) {
  if (!ParseUuid(options.addServer)) {
    std::fprintf(err, "zelmoran_services: a server id is a UUID such as %s\n", NewUuid().c_str());
    return 2;
  }
  std::string id = options.addServer;
  // One spelling per id: the same UUID typed in capitals meets the existing registration instead
  // of looking like a new one. The cast to unsigned char is needed because std::tolower is
  // undefined for negative values.
  for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string secret = NewSecret();
  if (!store.AddServer(id, secret, options.serverAddress)) {
    std::fprintf(err, "zelmoran_services: the server %s or its address is already registered\n", id.c_str());
    return 1;
  }
  // Printed once: only its digest is kept.
  std::fprintf(out, "server %s\nsecret %s\n", id.c_str(), secret.c_str());
  return 0;
}

int AddManagedInstance(const Options& options, Store& store, std::FILE* out, std::FILE* err) {
  if (!ParseUuid(options.addInstance)) {
    std::fprintf(err, "zelmoran_services: an instance id is a UUID such as %s\n", NewUuid().c_str());
    return 2;
  }
  // The address players are sent to: HOST:PORT of the server's game port.
  const std::string& address = options.serverAddress;
  // The split is at the last colon: "play.example:1234" gives host "play.example" and port 1234.
  // In "::1:1234" the host would be "::1", which the character check below refuses, so IPv6
  // literals are not accepted.
  const std::size_t colon = address.rfind(':');
  const std::string host = colon == std::string::npos ? std::string() : address.substr(0, colon);
  const std::string portText = colon == std::string::npos ? std::string() : address.substr(colon + 1);
  // At most five digits reach std::stoi, so it cannot throw: the largest, 99999, fits an int and
  // fails the 65535 bound. Text that is empty, signed or not numeric becomes port 0, which the
  // lower bound refuses.
  const bool numeric = !portText.empty() && portText.size() <= 5 &&
                       portText.find_first_not_of("0123456789") == std::string::npos;
  const int port = numeric ? std::stoi(portText) : 0;
  if (host.empty() || host.size() > 253 || port < 1 || port > 65535 ||
      host.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-") != std::string::npos) {
    std::fprintf(err, "zelmoran_services: --add-instance needs --address HOST:PORT, the game port players reach\n");
    return 2;
  }
  std::string id = options.addInstance;
  for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string secret = NewSecret();
  if (!AddInstance(store, id, secret, host, port)) {
    std::fprintf(err, "zelmoran_services: the instance %s or its address is already registered\n", id.c_str());
    return 1;
  }
  // Printed once: only its digest is kept.
  std::fprintf(out, "instance %s\nsecret %s\n", id.c_str(), secret.c_str());
  return 0;
}

// Serves both directions; when both options are filled in, draining wins and the resume id is
// ignored.
int DrainOrResumeInstance(const Options& options, Store& store, std::FILE* out, std::FILE* err) {
  const bool drain = !options.drainInstance.empty();
  std::string id = drain ? options.drainInstance : options.resumeInstance;
  if (!ParseUuid(id)) {
    std::fprintf(err, "zelmoran_services: an instance id is a UUID such as %s\n", NewUuid().c_str());
    return 2;
  }
  for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!SetInstanceDrained(store, id, drain)) {
    std::fprintf(err, "zelmoran_services: no instance %s is registered\n", id.c_str());
    return 1;
  }
  std::fprintf(out, drain ? "draining %s: it finishes its match and takes no other\n" : "resumed %s\n", id.c_str());
  return 0;
}

int AddPublisher(const Options& options, Store& store, std::FILE* out, std::FILE* err) {
  if (!IsValidNewName(options.addPublisher)) {
    std::fprintf(err, "zelmoran_services: %s is not a name a publisher can have\n", options.addPublisher.c_str());
    return 2;
  }
  // The token is made before the store is asked, as the store takes both together; if the name is
  // taken, it is dropped without being printed.
  const std::string token = NewSecret();
  if (!store.AddPublisher(options.addPublisher, token)) {
    std::fprintf(err, "zelmoran_services: a publisher named %s exists already\n", options.addPublisher.c_str());
    return 1;
  }
  // Printed once: only its digest is kept.
  std::fprintf(out, "publisher %s\ntoken %s\n", options.addPublisher.c_str(), token.c_str());
  return 0;
}

}  // namespace

// One verb runs per call: the first filled option in this order decides, and further ones are
// ignored.
int RunAdminVerb(const Options& options, Store& store, std::FILE* out, std::FILE* err) {
  if (!options.addPlayer.empty()) return AddPlayer(options, store, out, err);
  if (!options.approveCode.empty()) return Approve(options, store, out, err);
  if (!options.addServer.empty()) return AddServer(options, store, out, err);
  if (!options.addInstance.empty()) return AddManagedInstance(options, store, out, err);
  if (!options.addPublisher.empty()) return AddPublisher(options, store, out, err);
  if (!options.drainInstance.empty() || !options.resumeInstance.empty()) {
    return DrainOrResumeInstance(options, store, out, err);
  }
  // What remains is a ban or its removal, both through SetBanned with the flag telling which; a
  // filled `ban` goes before `unban`.
  const bool ban = !options.ban.empty();
  const std::string& name = ban ? options.ban : options.unban;
  if (!store.SetBanned(name, ban)) {
    std::fprintf(err, "zelmoran_services: no player named %s\n", name.c_str());
    return 1;
  }
  std::fprintf(out, "%s %s\n", ban ? "banned" : "restored", name.c_str());
  return 0;
}

}  // namespace services
