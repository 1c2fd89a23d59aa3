// The account website: sign-up, sign-in and the page where a player approves
// a device's sign-in. Plain forms, rendered here, each carrying the token of
// its visitor's session so another site cannot submit them.

#include <charconv>
#include <map>
#include <vector>

#include "services/address_group.h"
#include "services/crypto.h"
#include "services/display_names.h"
#include "services/requests.h"
#include "services/service.h"

namespace services {

namespace {

// One cookie name serves two kinds of visitor: its value is either the token of a stored session
// or a random value that no session stands behind. FindWebSession decides which, so the code below
// asks it before trusting a signed form token.
constexpr char kCookieName[] = "zm_session";
// Marks a browser that signed in here before, signed with the sign-in key.
constexpr char kDeviceCookieName[] = "zm_device";
// The window in which new accounts from one address group are counted.
constexpr std::int64_t kHourMs = 3600 * 1000;
constexpr std::int64_t kClockSkewSeconds = 60;
// Device codes a browser, and an address, may look up or decide on a minute:
// a person types a few, while one who tries codes at random would otherwise
// find a waiting one long before it expires.
constexpr std::int64_t kCodeLookupWindowMs = 60 * 1000;
// Both the page that shows a code and the form that decides on it draw on this count, so looking
// up a code and approving it costs two of the ten.
constexpr std::int64_t kCodeLookupsPerBrowserPerMinute = 10;
// Higher than the browser's limit because browsers behind one address share it: three of them at
// 10 a minute use up the 30.
constexpr std::int64_t kCodeLookupsPerAddressPerMinute = 30;
constexpr char kTooManyCodes[] = "Too many codes were tried. Wait a minute before trying again.";

// Replaces both kinds of quote as well, so the result fits element text and quoted attribute
// values alike. Apply it exactly once: a second pass would escape the ampersands of the first and
// show the entities to the reader.
std::string Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Percent-encodes each byte outside the unreserved set, slashes and question marks included, so a
// path with its own query can travel as one parameter value: "/signup?a=1" becomes
// "%2Fsignup%3Fa%3D1".
std::string UrlEncode(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // The loop variable is unsigned because isalnum is undefined for negative values, and because
    // the shift below must give 0 to 15 for bytes of 0x80 and above too.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // The high half of the byte comes first: '/' is 0x2F, so digits 2 and 15 give "%2F".
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 15]);
    }
  }
  return out;
}

// Only a path of this site; anything else could send the player elsewhere.
std::string SafeNext(const std::string& next) {
  // Browsers read "//host" as another site's address and treat a backslash like a slash, so
  // "/\host" is refused as well. The size test lets a lone "/" through without reading past it.
  if (next.empty() || next[0] != '/' || (next.size() > 1 && (next[1] == '/' || next[1] == '\\'))) return "/";
  for (unsigned char c : next) {
    // Browsers drop tabs and line breaks inside an address, which would turn a slash, a tab and a
    // slash into "//", and a line break must not reach the Location header. A raw space is refused
    // too, so paths carrying free text have to arrive encoded.
    if (c < 0x21 || c == 0x7F || c == '\\') return "/";
  }
  return next;
}

// Placed inside each page rather than served as a file, since the content policy set further down
// allows inline styles and no other source.
const char kStyle[] =
    "body{font-family:system-ui,sans-serif;background:#14161c;color:#e8e8ec;margin:0;}"
    "main{max-width:28rem;margin:4rem auto;padding:2rem;background:#1e212a;border-radius:12px;}"
    "h1{font-size:1.5rem;margin-top:0;}label{display:block;margin:1rem 0 .3rem;}"
    "input{width:100%;box-sizing:border-box;padding:.6rem;font-size:1rem;border-radius:6px;border:1px solid #444;"
    "background:#101217;color:#e8e8ec;}"
    "button{margin-top:1.2rem;padding:.6rem 1.2rem;font-size:1rem;border:0;border-radius:6px;background:#e0a030;"
    "color:#14161c;cursor:pointer;}button.secondary{background:#555;color:#eee;}"
    "a{color:#f0b850;}.error{color:#ff7a7a;}.ok{color:#8fe08f;}"
    ".code{font-size:2rem;letter-spacing:.2em;font-family:monospace;text-align:center;margin:1rem 0;}"
    "nav{margin-top:1.5rem;font-size:.9rem;}";

// Escapes the title but inserts the body as it is, so the caller must already have escaped any
// outside text in the body.
std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>" +
         Escape(title) + " - Zelmoran</title><style>" + kStyle + "</style></head><body><main>" + body +
         "</main></body></html>\n";
}

// Escapes the value only; the name goes in raw and has to be a literal from this code.
std::string Hidden(const char* name, const std::string& value) {
  return std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" + Escape(value) + "\">";
}

// An empty message gives no paragraph at all, so the form builders can add the result without a
// condition. The message is escaped, so it cannot carry a link or other markup.
std::string ErrorLine(const std::string& error) {
  return error.empty() ? std::string() : "<p id=\"form-error\" class=\"error\">" + Escape(error) + "</p>";
}

// Walks the Cookie header part by part and returns the first match, or an empty string when there
// is none. From "a=1; zm_session=x" it takes "a=1", then " zm_session=x" without its leading
// space, and returns "x".
std::string CookieValue(const Request& req, const char* name = kCookieName) {
  const std::string header = req.get_header_value("Cookie");
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(at, end - at);
    const std::size_t first = part.find_first_not_of(' ');
    // A part of nothing but spaces has no first character to cut from; substr would throw on npos,
    // so it becomes an empty part that matches no name.
    part = first == std::string::npos ? std::string() : part.substr(first);
    const std::string prefix = std::string(name) + "=";
    // The prefix includes the equals sign, so a cookie whose name merely begins with this one does
    // not match.
    if (part.rfind(prefix, 0) == 0) return part.substr(prefix.size());
    // After the last part this lands one past the header's size, which ends the loop.
    at = end + 1;
  }
  return {};
}

// The form token of a visitor who has not signed in: when it was issued and
// a signature binding that time to the visitor's cookie.
std::string FormToken(const Bytes32& key, const std::string& cookie, std::int64_t issuedSeconds) {
  const std::string issued = std::to_string(issuedSeconds);
  // The time is readable in front and also signed, together with the cookie, so neither can be
  // swapped: issued at 1000, the token is "1000." and the signature's text. The "form" line keeps
  // these signatures apart from others made with the same key over different text.
  return issued + "." + SecretText(HmacSha256(key, "form\n" + cookie + "\n" + issued));
}

// Needs no stored state: it reads the time in front of the dot, checks its age, then builds the
// token anew and compares. With a lifetime of 3600 seconds, a token issued at 1000 holds up to
// 4599 and fails from 4600 on.
bool FormTokenHolds(const Bytes32& key, const std::string& cookie, const std::string& token, std::int64_t nowSeconds,
                    std::int64_t lifetimeSeconds) {
  const std::size_t dot = token.find('.');
  // The largest 64-bit signed number has 19 digits, so a longer time cannot be valid. A dot in
  // first place would leave no number to read.
  if (dot == std::string::npos || dot == 0 || dot > 19) return false;
  std::int64_t issued = 0;
  const auto read = std::from_chars(token.data(), token.data() + dot, issued);
  // The reading must stop exactly at the dot, which refuses "12x."; a number of 19 digits that
  // still does not fit is reported through ec.
  if (read.ec != std::errc() || read.ptr != token.data() + dot) return false;
  // Another process of the website may run a little ahead of this one.
  if (issued > nowSeconds + kClockSkewSeconds || nowSeconds - issued >= lifetimeSeconds) return false;
  // Compares the whole token, digits included, so another spelling of the same time such as "0012"
  // for 12 fails. The constant-time comparison keeps its duration from telling how much of a guess
  // was right.
  return EqualConstantTime(token, FormToken(key, cookie, issued));
}

// One button of the approval page; its form id is the button's id and "-form".
std::string DecisionForm(const std::string& csrf, const std::string& code, const char* decision, const char* label,
                         const char* kind) {
  // Approve and deny are separate forms, so each button sends its own hidden decision and no
  // script is needed. Hidden escapes the token and the code; the decision, label and kind go in
  // raw and must be literals.
  return std::string("<form id=\"") + decision + "-form\" method=\"post\" action=\"/game/link\">" +
         Hidden("csrf", csrf) + Hidden("code", code) + Hidden("decision", decision) + "<button id=\"" + decision +
         "\" class=\"" + kind + "\" type=\"submit\">" + label + "</button></form>";
}

}  // namespace

// Builds the shared helpers first, then registers the routes. A page read goes through visit and
// html; a submitted form goes through submitted before anything is changed. Handlers hold the
// helpers by value because these locals are gone once this method returns, while the captured
// Service must outlive the server's use of the handlers.
void Service::InstallWebsite(HttpServer& server) {
  // Who a request comes from, and the token its forms must carry: the stored session's own one, or
  // a signed form token. Without an account it is a visitor who has not signed in.
  struct Visit {
    std::string csrf;
    std::optional<Account> account;
  };
  // The cookie lives as long as what it stands for: a signed-in session, or
  // the form token of a visitor who has not signed in.
  const auto setCookie = [this](Response& res, const std::string& token, std::int64_t lifetimeMs) {
    // Max-Age counts seconds, so the default session of 7 days becomes 604800. SameSite=Lax sends
    // the cookie when a link from elsewhere is followed but not with a form posted from another
    // site, and HttpOnly hides it from scripts.
    std::string cookie = std::string(kCookieName) + "=" + token + "; Path=/; HttpOnly; SameSite=Lax; Max-Age=" +
                         std::to_string(lifetimeMs / 1000);
    // Set by configuration because browsers do not send a Secure cookie over plain HTTP, where a
    // sign-in would then not last.
    if (settings_.secureCookies) cookie += "; Secure";
    res.set_header("Set-Cookie", cookie);
  };
  // The browser's device cookie lasts as long as the account knows it.
  const auto setDeviceCookie = [this](Response& res, const std::string& value) {
    // With no value to set, the browser keeps the device cookie it may already have.
    if (value.empty()) return;
    std::string cookie = std::string(kDeviceCookieName) + "=" + value + "; Path=/; HttpOnly; SameSite=Lax; Max-Age=" +
                         std::to_string(store_.lifetimes().knownPlaceMs / 1000);
    if (settings_.secureCookies) cookie += "; Secure";
    // A sign-in puts this and the session cookie on one response, so set_header has to add a
    // second Set-Cookie header here, not replace the first.
    res.set_header("Set-Cookie", cookie);
  };
  // The visitor's session. A visitor who has not signed in has none stored:
  // a random cookie and form tokens signed for it, so reading a page writes
  // nothing.
  const auto visit = [this, setCookie](const Request& req, Response& res) {
    // A well-formed token without a session is kept, not replaced, so forms already open in other
    // tabs stay valid; a missing or malformed one is replaced by a new secret.
    std::string token = CookieValue(req);
    if (DecodeSecretText(token)) {
      const std::optional<WebSession> session = store_.FindWebSession(token);
      // Returns without setting the cookie, so reading pages does not extend the Max-Age a
      // signed-in browser received at its sign-in.
      if (session && !session->endedByBan) return Visit{session->csrf, session->account};
      // A session a ban ended signs its browser out: it goes on as a visitor
      // under a new cookie, whose forms the ended one cannot refuse.
      if (session) token = NewSecret();
    } else {
      token = NewSecret();
    }
    // The same lifetime limits the form token when submitted checks it, so the cookie and the form
    // issued here run out together.
    const std::int64_t lifetime = store_.lifetimes().anonymousWebSessionMs;
    setCookie(res, token, lifetime);
    // Must sign the very token that was just sent as the cookie, or the form would be refused when
    // it comes back. The clock's milliseconds become the seconds that FormTokenHolds works in.
    return Visit{FormToken(settings_.formKey, token, store_.clock().NowMs() / 1000), std::nullopt};
  };
  // The fields of a submitted form whose token matches its session.
  const auto submitted = [this](const Request& req, Response& res, std::optional<Visit>* who) {
    // An empty result means the refusal has already been written to the response, so a handler
    // must return at once and leave it alone.
    const std::string origin = req.get_header_value("Origin");
    const std::optional<std::map<std::string, std::string>> form = ParseForm(req.body);
    if (!form) {
      res.status = 400;
      res.set_content(Page("Bad request", "<h1>Bad request</h1><p id=\"form-error\" class=\"error\">The form could not be read.</p>"),
                      "text/html; charset=utf-8");
      return std::optional<std::map<std::string, std::string>>();
    }
    const std::string token = CookieValue(req);
    const auto csrf = form->find("csrf");
    std::optional<Visit> visitor;
    // A malformed cookie or a form without its token leaves the visitor unset, which ends in the
    // 403 below.
    if (DecodeSecretText(token) && csrf != form->end()) {
      // When a session is stored for the cookie, only that session's token counts; the signed form
      // token is not tried. A form opened before signing in therefore fails after it, since the
      // cookie has changed by then.
      if (const std::optional<WebSession> session = store_.FindWebSession(token)) {
        // The suspension is told only to a form that carries the ended session's own token; any
        // other form under that cookie gets the general expired page.
        if (session->endedByBan && EqualConstantTime(csrf->second, session->csrf)) {
          res.status = 403;
          res.set_header("Set-Cookie", std::string(kCookieName) + "=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0");
          res.set_content(Page("Signed out", "<h1>Signed out</h1><p id=\"form-error\" class=\"error\">This account "
                                             "has been suspended, so it was signed out of this website and nothing "
                                             "was done.</p><nav><a href=\"/\">Home</a></nav>"),
                          "text/html; charset=utf-8");
          return std::optional<std::map<std::string, std::string>>();
        }
        if (!session->endedByBan && EqualConstantTime(csrf->second, session->csrf)) {
          visitor = Visit{session->csrf, session->account};
        }
      } else if (FormTokenHolds(settings_.formKey, token, csrf->second, store_.clock().NowMs() / 1000,
                                store_.lifetimes().anonymousWebSessionMs / 1000)) {
        // Keeps the token that came in, so a form shown again with an error keeps its first issue
        // time. Under the default lifetime, corrections work for an hour after the page was first
        // read and need a reload afterwards.
        visitor = Visit{csrf->second, std::nullopt};
      }
    }
    // The origin is checked on top of the token. A request without the header passes on the token
    // alone, while one that names an origin must match the website's exactly, so "null" is
    // refused.
    if (!visitor || (!origin.empty() && origin != settings_.websiteOrigin)) {
      res.status = 403;
      res.set_content(Page("Form expired", "<h1>Form expired</h1><p id=\"form-error\" class=\"error\">This form has "
                                           "expired. <a href=\"/\">Reload the page</a> and try again.</p>"),
                      "text/html; charset=utf-8");
      return std::optional<std::map<std::string, std::string>>();
    }
    *who = std::move(visitor);
    // The visitor is filled in only on this path, so handlers may dereference it once they hold a
    // form.
    return form;
  };
  const auto html = [](Response& res, int status, const std::string& page) {
    res.status = status;
    // Only inline styles are allowed, so no script runs and nothing is loaded from elsewhere.
    // Refusing frames keeps another site from laying its own page over the approval buttons.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
    res.set_header("X-Frame-Options", "DENY");
    // The device page's address holds the user code: it never leaves for
    // another site. Same-origin, not no-referrer: under no-referrer a browser
    // posts the forms with "Origin: null", which the form check refuses.
    res.set_header("Referrer-Policy", "same-origin");
    // Pages hold form tokens and account names; a stored copy could show the name after a sign-out
    // or submit a token that no longer matches the cookie.
    res.set_header("Cache-Control", "no-store");
    res.set_content(page, "text/html; charset=utf-8");
  };
  // Counted before the code is looked up, so lookups sent at once cannot
  // pass the limits between the reading of a count and its writing. The
  // browser's first: one past its own limit takes nothing from the others at
  // its address.
  const auto mayLookUpCode = [this](const Request& req) {
    // The cookie goes into the key as a hash, so the stored counters do not reveal session tokens.
    const std::vector<Store::EventLimit> counts{
        {"device-lookup-browser:" + SecretHash(CookieValue(req)), kCodeLookupWindowMs, kCodeLookupsPerBrowserPerMinute},
        {"device-lookup-address:" + AddressGroup(req.remote_addr), kCodeLookupWindowMs, kCodeLookupsPerAddressPerMinute}};
    const std::vector<Store::EventSlot> taken = store_.TakeEventsWithin(counts);
    // Fewer slots than limits means an earlier limit stopped the taking; with all taken, the last
    // may still be over. A browser's 11th lookup yields one slot of two and is refused; an
    // address's 31st yields both, with 31 above 30.
    return taken.size() == counts.size() && taken.back().count <= counts.back().limit;
  };
  // Draws both the empty form and the one returned with an error. The name is filled in again but
  // never a password, and the length attributes only help the person typing: the handler checks
  // the lengths itself.
  const auto signUpForm = [html](Response& res, int status, const Visit& who, const std::string& next,
                                 const std::string& name, const std::string& error) {
    html(res, status,
         Page("Create an account",
              "<h1>Create your Zelmoran account</h1>" + ErrorLine(error) +
                  "<form id=\"signup-form\" method=\"post\" action=\"/signup\">" + Hidden("csrf", who.csrf) +
                  Hidden("next", next) +
                  "<label for=\"display-name\">Display name</label><input id=\"display-name\" name=\"displayName\" "
                  "autocomplete=\"username\" maxlength=\"32\" required value=\"" +
                  Escape(name) +
                  "\"><label for=\"password\">Password (at least 8 characters)</label><input id=\"password\" "
                  "name=\"password\" type=\"password\" autocomplete=\"new-password\" minlength=\"8\" required>"
                  "<label for=\"password-repeat\">Repeat the password</label><input id=\"password-repeat\" "
                  "name=\"passwordRepeat\" type=\"password\" autocomplete=\"new-password\" required>"
                  "<button id=\"signup-submit\" type=\"submit\">Create account</button></form>"
                  "<nav>Already have an account? <a id=\"signin-link\" href=\"/signin?next=" +
                  UrlEncode(next) + "\">Sign in</a></nav>"));
  };
  const auto signInForm = [html](Response& res, int status, const Visit& who, const std::string& next,
                                 const std::string& login, const std::string& error) {
    html(res, status,
         Page("Sign in",
              "<h1>Sign in to Zelmoran</h1>" + ErrorLine(error) +
                  "<form id=\"signin-form\" method=\"post\" action=\"/signin\">" + Hidden("csrf", who.csrf) +
                  Hidden("next", next) +
                  "<label for=\"login\">Display name</label><input id=\"login\" name=\"login\" autocomplete=\"username\" "
                  "required value=\"" +
                  Escape(login) +
                  "\"><label for=\"password\">Password</label><input id=\"password\" name=\"password\" "
                  "type=\"password\" autocomplete=\"current-password\" required>"
                  "<button id=\"signin-submit\" type=\"submit\">Sign in</button></form>"
                  "<nav>New here? <a id=\"signup-link\" href=\"/signup?next=" +
                  UrlEncode(next) + "\">Create an account</a></nav>"));
  };
  // A fresh session for a player who just proved who they are, so a session
  // token planted before the sign-in is worth nothing after it.
  const auto signedIn = [this, setCookie](const Request& req, Response& res, const Account& account,
                                          const std::string& next) {
    const std::string old = CookieValue(req);
    // Ending the old session has to use the request's cookie, read before the new one is sent.
    if (DecodeSecretText(old)) store_.EndWebSession(old);
    std::string csrf;
    // The new form token is not needed here, because the page the browser goes to next reads it
    // from the stored session.
    setCookie(res, store_.CreateWebSession(account.id, &csrf), store_.lifetimes().webSessionMs);
    // Status 303 makes the browser fetch the next page with GET, so reloading it does not send the
    // password again.
    res.status = 303;
    // Checked here as well, so the redirect does not depend on the caller having done it; a path
    // that passed once passes unchanged.
    res.set_header("Location", SafeNext(next));
  };

  server.Get("/", Guarded([visit, html](const Request& req, Response& res) {
    // Comes before any rendering, since it may set a cookie and supplies the token the sign-out
    // form needs.
    const Visit who = visit(req, res);
    std::string body = "<h1>Zelmoran account</h1>";
    if (who.account) {
      body += "<p id=\"signed-in-as\">Signed in as <strong>" + Escape(who.account->displayName) +
              "</strong>.</p><p>To sign in the game, choose Sign in there and approve the code it shows.</p>"
              "<form id=\"signout-form\" method=\"post\" action=\"/signout\">" +
              Hidden("csrf", who.csrf) +
              "<button id=\"signout-submit\" class=\"secondary\" type=\"submit\">Sign out</button></form>"
              "<nav><a id=\"link-page\" href=\"/game/link\">Enter a device code</a></nav>";
    } else {
      body += "<p>Sign in or create an account to play online.</p><nav><a id=\"signin-link\" href=\"/signin\">Sign "
              "in</a> &middot; <a id=\"signup-link\" href=\"/signup\">Create an account</a></nav>";
    }
    html(res, 200, Page("Account", body));
  }));

  server.Get("/signup", Guarded([visit, signUpForm](const Request& req, Response& res) {
    signUpForm(res, 200, visit(req, res), SafeNext(req.get_param_value("next")), "", "");
  }));

  server.Post("/signup", Guarded([this, submitted, signUpForm, signedIn, setDeviceCookie](const Request& req,
                                                                                          Response& res) {
    std::optional<Visit> who;
    const auto form = submitted(req, res, &who);
    if (!form) return;
    // A field the form lacks reads as empty, so the checks below treat missing and blank input
    // alike.
    const auto field = [&](const char* name) {
      const auto found = form->find(name);
      return found == form->end() ? std::string() : found->second;
    };
    const std::string name = field("displayName");
    const std::string password = field("password");
    const std::string next = SafeNext(field("next"));
    std::string problem;
    const std::optional<NewName> newName = PrepareNewName(name, &problem);
    // The refused name is not filled in again; the later refusals do return it, as it has passed
    // by then.
    if (!newName) return signUpForm(res, 400, *who, next, "", problem);
    // The size is in bytes, not letters: in UTF-8 an accented letter may count as two.
    if (password.size() < kMinNewPasswordBytes || password.size() > kMaxPasswordBytes) {
      return signUpForm(res, 400, *who, next, name, "Choose a password of 8 to 512 characters.");
    }
    if (password != field("passwordRepeat")) {
      return signUpForm(res, 400, *who, next, name, "The two passwords differ.");
    }
    // Refused before the count is written when the hashes could not take it.
    if (!HasNewPasswordRoom(req.remote_addr)) {
      return signUpForm(res, 429, *who, next, name, "The account could not be made now. Try again.");
    }
    const std::string countKey = "sign-up-address:" + AddressGroup(req.remote_addr);
    // Counts first and compares afterwards, so sign-ups sent at once cannot all pass on the same
    // old count. An attempt refused over the limit stays counted, which does not lengthen the
    // fixed window.
    const Store::EventSlot counted = store_.TakeEvent(countKey, kHourMs);
    if (counted.count > settings_.limits.signUpsPerAddressPerHour) {
      return signUpForm(res, 429, *who, next, name, "Too many new accounts from here. Try again later.");
    }
    // A sign-up that made no account does not count, its client's going away included.
    const auto uncount = [this, countKey, counted] { store_.GiveBackEvent(countKey, counted); };
    // The callback holds its own copies of the visitor, name and path and does not rely on this
    // handler's locals. The request is held by reference and must live until the callback has run.
    HashNewPassword(password, req.remote_addr, res,
                    [this, &req, signUpForm, signedIn, setDeviceCookie, who = *who, next, name, newName = *newName](
                        Response& r, const std::optional<std::string>& hash, const char* refusal) {
                      if (!hash || hash->empty()) {
                        // The refusal may be null, so it is tested before a string is made from
                        // it. Being too busy gives 429; a missing or empty hash for another reason
                        // gives 503.
                        const bool busy = refusal != nullptr && std::string(refusal) == "rate_limited";
                        return signUpForm(r, busy ? 429 : 503, who, next, name,
                                          "The account could not be made now. Try again.");
                      }
                      // Whether the name is free is settled here by the store, not before the
                      // hashing, so of two sign-ups for one name the later gets the 409.
                      const std::optional<Account> account =
                          store_.CreateAccount(newName, *hash, false);
                      if (!account) {
                        return signUpForm(r, 409, who, next, name,
                                          "That display name, or one that looks like it, is taken. Choose another.");
                      }
                      signedIn(req, r, *account, next);
                      setDeviceCookie(r, RememberSignIn(account->id,
                                                        SignInPlace{req.remote_addr, CookieValue(req, kDeviceCookieName)},
                                                        std::nullopt));
                    },
                    uncount);
  }));

  server.Get("/signin", Guarded([visit, signInForm](const Request& req, Response& res) {
    signInForm(res, 200, visit(req, res), SafeNext(req.get_param_value("next")), "", "");
  }));

  server.Post("/signin", Guarded([this, submitted, signInForm, signedIn, setDeviceCookie](const Request& req,
                                                                                          Response& res) {
    std::optional<Visit> who;
    const auto form = submitted(req, res, &who);
    if (!form) return;
    const auto field = [&](const char* name) {
      const auto found = form->find(name);
      return found == form->end() ? std::string() : found->second;
    };
    const std::string login = field("login");
    const std::string password = field("password");
    const std::string next = SafeNext(field("next"));
    // Turns away blank and oversized input before any password work is done.
    if (login.empty() || login.size() > kMaxLoginBytes || password.empty() || password.size() > kMaxPasswordBytes) {
      return signInForm(res, 400, *who, next, "", "Enter your display name and password.");
    }
    SignInByPassword(login, password, SignInPlace{req.remote_addr, CookieValue(req, kDeviceCookieName)}, res,
                     [&req, signInForm, signedIn, setDeviceCookie, who = *who, next, login](
                         Response& r, const PasswordOutcome& outcome) {
                       if (outcome.account) {
                         signedIn(req, r, *outcome.account, next);
                         return setDeviceCookie(r, outcome.deviceCookie);
                       }
                       const std::string& code = outcome.code;
                       // A specific problem text wins over the code. Codes not listed fall to the
                       // last message, which does not say whether the name or the password was
                       // wrong.
                       const std::string message =
                           !outcome.problem.empty()   ? outcome.problem
                           : code == "rate_limited"   ? "Too many attempts. Wait a minute before trying again."
                           : code == "account_banned" ? "This account has been suspended."
                           : code == "service_unavailable" ? "Signing in is not possible now. Try again in a moment."
                                                      : "Incorrect display name or password.";
                       signInForm(r, outcome.status, who, next, login, message);
                     });
  }));

  server.Post("/signout", Guarded([this, submitted](const Request& req, Response& res) {
    std::optional<Visit> who;
    if (!submitted(req, res, &who)) return;
    // Runs only after the form's token was accepted, so a mere link to this address cannot sign a
    // player out.
    store_.EndWebSession(CookieValue(req));
    res.set_header("Set-Cookie", std::string(kCookieName) + "=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0");
    res.status = 303;
    res.set_header("Location", "/");
  }));

  server.Get("/game/link", Guarded([this, visit, html, mayLookUpCode](const Request& req, Response& res) {
    const Visit who = visit(req, res);
    const std::string typed = req.get_param_value("code");
    const std::string code = NormalizeUserCode(typed);
    // Keeps what was typed, encoded, so the player returns to the same code after signing in. The
    // links encode it a second time: "A B" is "A%20B" here and "A%2520B" inside next, which
    // decodes back to this path, and SafeNext accepts it because it has no raw space.
    const std::string self = "/game/link" + (typed.empty() ? std::string() : "?code=" + UrlEncode(typed));
    // Answers before any lookup, so a visitor neither learns whether the code exists nor uses up
    // the lookup counts.
    if (!who.account) {
      return html(res, 200,
                  Page("Approve a device",
                       "<h1>Sign in to approve the game</h1><p>The game asked to sign in" +
                           (code.empty() ? std::string() : " with the code <strong id=\"user-code\">" + Escape(code) + "</strong>") +
                           ". Sign in or create an account first.</p><nav><a id=\"signin-link\" href=\"/signin?next=" +
                           UrlEncode(self) + "\">Sign in</a> &middot; <a id=\"signup-link\" href=\"/signup?next=" +
                           UrlEncode(self) + "\">Create an account</a></nav>"));
    }
    // Sent with GET because it only looks a code up; it needs no form token, and the code ends up
    // in the page's address.
    const std::string codeForm =
        "<form id=\"code-form\" method=\"get\" action=\"/game/link\"><label for=\"code\">Code shown in the "
        "game</label><input id=\"code\" name=\"code\" autocomplete=\"off\" required maxlength=\"16\">"
        "<button id=\"code-submit\" type=\"submit\">Continue</button></form>";
    // No code at all is a plain first view with 200; text that does not normalize to a code gets
    // 400. Neither uses up a lookup.
    if (code.empty()) {
      return html(res, typed.empty() ? 200 : 400,
                  Page("Approve a device", "<h1>Approve a device</h1>" +
                                               ErrorLine(typed.empty() ? "" : "That is not a code of the game.") + codeForm));
    }
    if (!mayLookUpCode(req)) {
      return html(res, 429,
                  Page("Approve a device", "<h1>Approve a device</h1><p id=\"link-error\" class=\"error\">" +
                                               std::string(kTooManyCodes) + "</p>"));
    }
    const std::optional<DeviceView> device = store_.FindDevice(code);
    // A known code that can no longer be used gives 410, an unknown one 404. One that is both
    // expired and decided is reported as expired.
    if (!device || device->expired || device->decided) {
      const char* why = !device         ? "No sign-in is waiting for this code."
                        : device->expired ? "This code has expired. Start the sign-in again in the game."
                                          : "This code has already been used.";
      return html(res, device ? 410 : 404,
                  Page("Approve a device", "<h1>Approve a device</h1><p id=\"link-error\" class=\"error\">" +
                                               std::string(why) + "</p>" + codeForm));
    }
    // The game's sign-in card asks the player to check this computer's name
    // here (the game sends its host name as the device's label).
    const std::string decision = DecisionForm(who.csrf, code, "approve", "Authorize this PC", "") +
                                 DecisionForm(who.csrf, code, "deny", "Deny", "secondary");
    // The label is text the device sent, so it is escaped like any other outside input.
    html(res, 200,
         Page("Approve a device",
              "<h1>Authorize this PC?</h1><p>Signed in as <strong id=\"signed-in-as\">" +
                  Escape(who.account->displayName) + "</strong>.</p><p>Check that this is the name of the computer "
                  "you are signing in on:</p><p id=\"device-label\" class=\"code\">" + Escape(device->label) +
                  "</p><p>Sign-in code: <span id=\"user-code\">" + Escape(code) + "</span></p>" + decision));
  }));

  server.Post("/game/link", Guarded([this, submitted, html, mayLookUpCode](const Request& req, Response& res) {
    std::optional<Visit> who;
    const auto form = submitted(req, res, &who);
    if (!form) return;
    // A visitor's signed form token passes submitted without an account, so the account has to be
    // checked separately before a device is tied to it.
    if (!who->account) {
      return html(res, 403, Page("Approve a device", "<h1>Sign in first</h1><p id=\"link-error\" class=\"error\">Sign in "
                                                     "before approving a device.</p><nav><a href=\"/signin\">Sign in</a></nav>"));
    }
    const auto code = form->find("code");
    const auto decision = form->find("decision");
    // The hidden field comes back from the browser, so the code is normalized again rather than
    // taken as the page wrote it.
    const std::string userCode = code == form->end() ? std::string() : NormalizeUserCode(code->second);
    // Only the two exact words are accepted, so a garbled decision is refused instead of being
    // taken as a denial.
    if (userCode.empty() || decision == form->end() || (decision->second != "approve" && decision->second != "deny")) {
      return html(res, 400, Page("Approve a device", "<h1>Approve a device</h1><p id=\"link-error\" class=\"error\">The "
                                                     "request could not be read.</p>"));
    }
    if (!mayLookUpCode(req)) {
      return html(res, 429,
                  Page("Approve a device", "<h1>Approve a device</h1><p id=\"link-error\" class=\"error\">" +
                                               std::string(kTooManyCodes) + "</p>"));
    }
    const bool approve = decision->second == "approve";
    // The device may have expired or been decided since the page was shown, so the store's answer
    // counts, not the earlier lookup. Submitting the form twice gives the second request the 409.
    if (!store_.DecideDevice(userCode, who->account->id, approve)) {
      return html(res, 409, Page("Approve a device", "<h1>Approve a device</h1><p id=\"link-error\" class=\"error\">This "
                                                     "code has expired or was already used. Start the sign-in again in "
                                                     "the game.</p>"));
    }
    html(res, 200,
         Page("Approve a device",
              approve ? "<h1>Device approved</h1><p id=\"link-result\" class=\"ok\">The game is signed in as " +
                            Escape(who->account->displayName) + ". You can return to it now.</p>"
                      : std::string("<h1>Sign-in denied</h1><p id=\"link-result\" class=\"ok\">The game was not signed "
                                    "in. You can close this page.</p>")));
  }));
}

}  // namespace services
