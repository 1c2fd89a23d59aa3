/*
 * Turns the command line into an Options value, or into one error message. ParseOptions walks the
 * arguments once, storing plain strings as typed and passing numbers through ParseInt, with
 * SplitCommas first for the flags that take a list. Rules that involve several flags are checked
 * after the walk, so the flags may come in any order. The first failure ends parsing with false
 * and a text in the error output, and fields filled before it keep their new values.
 */
#include "services/options.h"

#include <cctype>
#include <charconv>

namespace services {

namespace {

// Accepts the text only if all of it is a decimal number within low..high, both ends included. On
// failure the output is left untouched.
bool ParseInt(const std::string& text, long long low, long long high, long long* value) {
  long long parsed = 0;
  // from_chars skips no spaces, takes no plus sign and reports overflow as an error instead of
  // wrapping.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The end check refuses trailing characters: "12x" parses as 12 but stops before the x. Empty
  // text already fails with an error code.
  if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// Gives one part more than there are commas and keeps empty parts, so "3,,5" becomes "3", "" and
// "5", and empty text becomes one empty part. Callers can therefore rely on the count, and
// ParseInt refuses the empty parts.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

// The scheme of a URL ("mysql" of "mysql://x@y/z"); empty for what is no
// URL, such as a file path.
std::string SchemeOf(const std::string& text) {
  const std::size_t end = text.find("://");
  // The test for position 0 comes before text[0] is read, so that character exists. "sqlite:PATH"
  // has no "://" and so counts as having no scheme. The cast matters because isalpha is undefined
  // for negative char values.
  if (end == std::string::npos || end == 0 || std::isalpha(static_cast<unsigned char>(text[0])) == 0) return {};
  for (std::size_t i = 1; i < end; ++i) {
    const char c = text[i];
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '+' && c != '-' && c != '.') return {};
  }
  // The case is kept as typed, and ParseOptions compares it exactly, so only lower-case schemes
  // match there.
  return text.substr(0, end);
}

}  // namespace

// Compares text and resolves nothing. The IPv6 form has to come without brackets, which is how
// ParseOptions stores it; rfind from position 0 makes the last test a prefix match.
bool IsLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// This text is kept by hand, apart from the branches of ParseOptions, so a new flag has to be
// added in both places.
std::string Usage() {
  return "usage: zelmoran_services [--listen HOST:PORT] [--state DIR] [--database URL]\n"
         "                         [--website-origin URL] [--tls-cert FILE --tls-key FILE] [--threads N]\n"
         "                         [--connections-per-address N] [--request-memory MIB]\n"
         "                         [--sqlite-sync full|normal] [--forget-known-places]\n"
         "                         [--argon2 OPS,KIB] [--rate-limits SIGNIN,FAILURES,SIGNUP,DEVICE]\n"
         "                         [--releases-dir DIR] [--content-dir DIR] [--maps-dir DIR]\n"
         "                         [--modes FILE]   (the matchmaking modes, default: the shipped ones)\n"
         "       zelmoran_services --add-player NAME [--admin]     (password from the terminal or stdin)\n"
         "       zelmoran_services --approve CODE --player NAME\n"
         "       zelmoran_services --add-server ID [--address HOST:PORT]   (prints the secret once)\n"
         "       zelmoran_services --add-instance ID --address HOST:PORT   (a managed server; prints the secret once)\n"
         "       zelmoran_services --drain-instance ID | --resume-instance ID\n"
         "                         (out of service after its current match / back in service)\n"
         "       zelmoran_services --add-publisher NAME   (prints the map publication token once)\n"
         "       zelmoran_services --ban NAME | --unban NAME\n"
         "The administration verbs take the same --state and --database as the service.\n";
}

// Expects the arguments without the program name, since args[0] is already read as a flag. Flags
// that are absent leave their fields as the caller set them, and a repeated value flag keeps the
// last value.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Fetches the argument after the flag and moves i past it, so the loop does not read it as a
    // flag. Empty values are refused, which lets the checks after the loop treat an empty string
    // as not given.
    const auto value = [&](std::string* out) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        *error = arg + " needs a value";
        return false;
      }
      *out = args[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after this, so a bad argument later on still makes the call fail.
      options->help = true;
    } else if (arg == "--listen") {
      if (!value(&text)) return false;
      // Splitting at the last colon keeps IPv6 hosts whole: "[::1]:8080" gives the host "[::1]"
      // and the port 8080.
      const std::size_t colon = text.rfind(':');
      long long port = 0;
      if (colon == std::string::npos || colon == 0 || !ParseInt(text.substr(colon + 1), 0, 65535, &port)) {
        *error = "--listen takes HOST:PORT";
        return false;
      }
      options->host = text.substr(0, colon);
      // The brackets only separate host from port, so they are removed here. The size test leaves
      // a bare "[]" as it is.
      if (options->host.size() > 2 && options->host.front() == '[' && options->host.back() == ']') {
        options->host = options->host.substr(1, options->host.size() - 2);
      }
      // The name could stand for ::1 first; the game's clients reach the
      // loopback service only as 127.0.0.1.
      if (options->host == "localhost") options->host = "127.0.0.1";
      options->port = static_cast<int>(port);
    } else if (arg == "--state") {
      if (!value(&options->stateDir)) return false;
    } else if (arg == "--database") {
      if (!value(&options->database)) return false;
    } else if (arg == "--sqlite-sync") {
      if (!value(&text)) return false;
      if (text != "full" && text != "normal") {
        *error = "--sqlite-sync takes full or normal";
        return false;
      }
      options->sqliteDurable = text == "full";
    } else if (arg == "--forget-known-places") {
      options->forgetKnownPlaces = true;
    } else if (arg == "--website-origin") {
      if (!value(&options->websiteOrigin)) return false;
    } else if (arg == "--tls-cert") {
      if (!value(&options->tlsCert)) return false;
    } else if (arg == "--tls-key") {
      if (!value(&options->tlsKey)) return false;
    } else if (arg == "--clock-offset-file") {
      if (!value(&options->clockOffsetFile)) return false;
    } else if (arg == "--hash-budget-file") {
      if (!value(&options->hashBudgetFile)) return false;
    } else if (arg == "--threads") {
      long long threads = 0;
      // A missing value also ends here, and the range message replaces the one set by the lambda.
      if (!value(&text) || !ParseInt(text, 1, 1024, &threads)) {
        *error = "--threads takes a number from 1 to 1024";
        return false;
      }
      options->threads = static_cast<int>(threads);
    } else if (arg == "--connections-per-address") {
      long long most = 0;
      if (!value(&text) || !ParseInt(text, 0, 1000000, &most)) {
        *error = "--connections-per-address takes a number from 0 to 1000000";
        return false;
      }
      options->connectionsPerAddress = static_cast<int>(most);
    } else if (arg == "--request-memory") {
      long long mib = 0;
      if (!value(&text) || !ParseInt(text, 1, 1024 * 1024, &mib)) {
        *error = "--request-memory takes a number of MiB from 1 to 1048576";
        return false;
      }
      options->requestMemoryMib = static_cast<int>(mib);
    } else if (arg == "--argon2") {
      // A missing value becomes an empty list, so the size test below fails before parts[0] is
      // touched.
      const std::vector<std::string> parts = value(&text) ? SplitCommas(text) : std::vector<std::string>{};
      long long ops = 0;
      long long kib = 0;
      if (parts.size() != 2 || !ParseInt(parts[0], 1, 16, &ops) || !ParseInt(parts[1], 8, 4 * 1024 * 1024, &kib)) {
        *error = "--argon2 takes OPS,KIB (1..16 passes, 8 KiB..4 GiB)";
        return false;
      }
      options->passwordCost.opsLimit = static_cast<unsigned long long>(ops);
      // The upper limit of 4194304 KiB is 4294967296 bytes, more than 32 bits hold, so the cast
      // comes before the multiplication. As an example, "3,65536" stores 3 passes and 67108864
      // bytes.
      options->passwordCost.memLimitBytes = static_cast<std::size_t>(kib) * 1024;
    } else if (arg == "--rate-limits") {
      const std::vector<std::string> parts = value(&text) ? SplitCommas(text) : std::vector<std::string>{};
      long long numbers[4] = {};
      bool ok = parts.size() == 4;
      // The ok in the condition stops at the first bad number and keeps parts[k] from being read
      // when the count is not four.
      for (std::size_t k = 0; ok && k < 4; ++k) ok = ParseInt(parts[k], 1, 1000000000, &numbers[k]);
      if (!ok) {
        *error = "--rate-limits takes four positive numbers";
        return false;
      }
      // Filled by position, so the fields of RateLimits must stay in the order in which Usage
      // lists the numbers.
      options->limits = RateLimits{numbers[0], numbers[1], numbers[2], numbers[3]};
    } else if (arg == "--add-player") {
      if (!value(&options->addPlayer)) return false;
    } else if (arg == "--admin") {
      options->admin = true;
    } else if (arg == "--approve") {
      if (!value(&options->approveCode)) return false;
    } else if (arg == "--player") {
      if (!value(&options->player)) return false;
    } else if (arg == "--add-publisher") {
      if (!value(&options->addPublisher)) return false;
    } else if (arg == "--releases-dir") {
      if (!value(&options->releasesDir)) return false;
    } else if (arg == "--content-dir") {
      if (!value(&options->contentDir)) return false;
    } else if (arg == "--maps-dir") {
      if (!value(&options->mapsDir)) return false;
    } else if (arg == "--add-server") {
      if (!value(&options->addServer)) return false;
    } else if (arg == "--add-instance") {
      if (!value(&options->addInstance)) return false;
    } else if (arg == "--drain-instance") {
      if (!value(&options->drainInstance)) return false;
    } else if (arg == "--resume-instance") {
      if (!value(&options->resumeInstance)) return false;
    } else if (arg == "--modes") {
      if (!value(&options->modesFile)) return false;
    } else if (arg == "--address") {
      // Stored as typed; unlike --listen, the value is not split or checked here.
      if (!value(&options->serverAddress)) return false;
    } else if (arg == "--ban") {
      if (!value(&options->ban)) return false;
    } else if (arg == "--unban") {
      if (!value(&options->unban)) return false;
    } else {
      *error = "unknown argument " + arg;
      return false;
    }
  }
  // Each filled verb adds 1, so --ban together with --drain-instance gives 2 and is refused, while
  // 0 means no verb was given. --player, --admin and --address only accompany a verb and are not
  // counted. A new verb has to join this sum.
  const int verbs = !options->addPlayer.empty() + !options->approveCode.empty() + !options->addServer.empty() +
                    !options->addPublisher.empty() + !options->addInstance.empty() +
                    !options->drainInstance.empty() + !options->resumeInstance.empty() +
                    !options->ban.empty() + !options->unban.empty();
  if (verbs > 1) {
    *error = "give one administration verb at a time";
    return false;
  }
  if (!options->approveCode.empty() && options->player.empty()) {
    *error = "--approve needs --player NAME";
    return false;
  }
  if (options->admin && options->addPlayer.empty()) {
    *error = "--admin goes with --add-player";
    return false;
  }
  // A URL of a database this service does not speak is refused as one,
  // rather than taken for the name of a SQLite file.
  if (const std::string scheme = SchemeOf(options->database);
      !scheme.empty() && scheme != "postgresql" && scheme != "postgres" && scheme != "sqlite") {
    *error = "--database takes sqlite:PATH or a postgresql:// URL; " + scheme + ":// is not a database this service speaks";
    return false;
  }
  // The two tests differ only when exactly one of the files is given; both or neither pass.
  if (options->tlsCert.empty() != options->tlsKey.empty()) {
    *error = "--tls-cert and --tls-key go together";
    return false;
  }
  return true;
}

}  // namespace services
