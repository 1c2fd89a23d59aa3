// Signing in by password and by device code, refreshing, signing out and
// bans, against the real program on either engine.

#include <algorithm>
#include <atomic>
#include <regex>
#include <thread>
#include <vector>

#include "tests/services/services_fixture.h"

namespace zm_services_test {
namespace {

using SignInTest = ServicesTest;

// Runs the real service and checks how sign-ins begin, renew and end, through the game's JSON API
// and the website's pages. A test usually adds its accounts before Start, then judges statuses,
// bodies, cookies and row counts, while Verb runs operator commands against the same running
// service. Post, Get and Login act as the game, whereas a Browser carries a cookie and form token
// from one call to the next, so a page has to be fetched before its form is submitted. Secrets are
// recognised by shape alone: exactly 43 letters, digits, dashes or underscores.
bool IsSecret(const json& value) {
  return value.is_string() && std::regex_match(value.get<std::string>(), std::regex("[A-Za-z0-9_-]{43}"));
}

// The login's answer is checked first, then its access token reads the same account back, so the
// token, the id and the name have to agree.
TEST_P(SignInTest, PasswordSignInGivesTokensThatOpenTheAccount) {
  const std::string id = AddPlayer("Alice");
  // The second argument makes Root an admin, as the role read at the end shows; Alice, added
  // without it, stays a player.
  AddPlayer("Root", true);
  Start();
  const json signIn = Login("alice");  // the login ignores the case of letters
  EXPECT_TRUE(IsSecret(signIn["accessToken"]));
  EXPECT_TRUE(IsSecret(signIn["refreshToken"]));
  EXPECT_EQ(signIn["expiresIn"], 900);
  EXPECT_EQ(signIn["offlineAllowed"], true);
  EXPECT_EQ(signIn["player"]["id"], id);
  EXPECT_EQ(signIn["player"]["displayName"], "Alice");
  EXPECT_EQ(signIn["player"]["role"], "player");

  const Reply me = Get("/v1/game/me", signIn["accessToken"]);
  ASSERT_EQ(me.status, 200) << me.text;
  EXPECT_EQ(me.body["id"], id);
  EXPECT_EQ(me.body["displayName"], "Alice");
  EXPECT_EQ(me.body["totalSeconds"], 0);
  // The whole string has to match, so a time without its three digits of milliseconds, or with an
  // offset in place of Z, fails.
  EXPECT_TRUE(std::regex_match(me.body["createdAt"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
  EXPECT_EQ(Login("Root")["player"]["role"], "admin");

  // A wrong password and an unknown name must get the same status and code, so that the answer
  // does not tell whether an account exists.
  const struct {
    const char* login;
    const char* password;
  } refused[] = {{"Alice", "wrong password"}, {"Nobody", kPassword}};
  for (const auto& attempt : refused) {
    const Reply reply = Post("/v1/game/password/login", {{"login", attempt.login}, {"password", attempt.password}});
    EXPECT_EQ(reply.status, 401) << attempt.login;
    EXPECT_EQ(reply.Code(), "invalid_credentials") << attempt.login;
  }
}

// The first refresh token is spent once for a second pair, then sent again. The renewed access
// token has to be seen working before the replay, or its 401 afterwards would prove nothing.
TEST_P(SignInTest, RefreshRotatesAndASpentTokenUsedAgainEndsTheSignIn) {
  AddPlayer("Alice");
  Start();
  const json first = Login("Alice");
  const Reply renewed = Post("/v1/game/refresh", {{"refreshToken", first["refreshToken"]}});
  ASSERT_EQ(renewed.status, 200) << renewed.text;
  // If the same token came back, the replay below would not be one of a spent token.
  EXPECT_NE(renewed.body["refreshToken"], first["refreshToken"]);
  EXPECT_EQ(renewed.body["player"]["displayName"], "Alice");
  EXPECT_EQ(Get("/v1/game/me", renewed.body["accessToken"]).status, 200);

  // Someone replays the spent token: the whole sign-in ends, the rightful
  // holder's new tokens with it.
  const Reply replayed = Post("/v1/game/refresh", {{"refreshToken", first["refreshToken"]}});
  EXPECT_EQ(replayed.status, 401);
  EXPECT_EQ(replayed.Code(), "invalid_refresh");
  // This token was never used before; it is refused because it came from the same sign-in as the
  // replayed one.
  EXPECT_EQ(Post("/v1/game/refresh", {{"refreshToken", renewed.body["refreshToken"]}}).status, 401);
  EXPECT_EQ(Get("/v1/game/me", renewed.body["accessToken"]).status, 401);
  EXPECT_EQ(Get("/v1/game/me", first["accessToken"]).status, 401);
}

// Two logins to one account give two separate sign-ins, and the logout names one of them by its
// access token alone.
TEST_P(SignInTest, LogoutEndsOnlyItsOwnSignIn) {
  AddPlayer("Alice");
  Start();
  const json here = Login("Alice");
  const json elsewhere = Login("Alice");
  const Reply out = Post("/v1/game/logout", json::object(), here["accessToken"]);
  EXPECT_EQ(out.status, 200) << out.text;
  EXPECT_EQ(Get("/v1/game/me", here["accessToken"]).status, 401);
  // The logout was sent with the access token, yet the refresh token of that sign-in must end too,
  // or it could still be turned into a new pair.
  EXPECT_EQ(Post("/v1/game/refresh", {{"refreshToken", here["refreshToken"]}}).status, 401);
  EXPECT_EQ(Get("/v1/game/me", elsewhere["accessToken"]).status, 200);
}

// While the ban stands, the tokens and even the right password get 403 with account_banned, not
// 401, so that a client can tell a suspended account from an ended sign-in.
TEST_P(SignInTest, BanEndsEveryTokenUntilLifted) {
  AddPlayer("Alice");
  Start();
  const json signIn = Login("Alice");
  // The ban is made by a command while the service runs, and the very next request has to feel it
  // without a restart.
  ASSERT_EQ(Verb({"--ban", "Alice"}).code, 0);
  const Reply me = Get("/v1/game/me", signIn["accessToken"]);
  EXPECT_EQ(me.status, 403);
  EXPECT_EQ(me.Code(), "account_banned");
  const Reply refresh = Post("/v1/game/refresh", {{"refreshToken", signIn["refreshToken"]}});
  EXPECT_EQ(refresh.status, 403);
  EXPECT_EQ(refresh.Code(), "account_banned");
  const Reply login = Post("/v1/game/password/login", {{"login", "Alice"}, {"password", kPassword}});
  EXPECT_EQ(login.status, 403);
  EXPECT_EQ(login.Code(), "account_banned");

  ASSERT_EQ(Verb({"--unban", "Alice"}).code, 0);
  // Lifting the ban does not bring old sign-ins back.
  EXPECT_EQ(Get("/v1/game/me", signIn["accessToken"]).status, 401);
  // A fresh sign-in works, so the 401 before it comes from the old sign-in having ended and not
  // from a ban still in force.
  EXPECT_EQ(Get("/v1/game/me", Login("Alice")["accessToken"]).status, 200);
}

// The approval page is opened before the ban and submitted after it, so the refusal has to come
// from the submit itself.
TEST_P(SignInTest, BanEndsTheWebsiteSessionAndRefusesItsApprovals) {
  AddPlayer("Alice");
  Start();
  const Reply started = Post("/v1/game/device/start", {{"clientId", "zelmoran-native"}, {"label", "atelier-3"}});
  ASSERT_EQ(started.status, 200) << started.text;
  const std::string userCode = started.body["userCode"];
  const std::string link = "/game/link?code=" + userCode;
  Browser browser(origin_);
  ASSERT_EQ(browser.Get("/signin").status, 200);
  ASSERT_EQ(browser.Submit("/signin", {{"login", "Alice"}, {"password", kPassword}, {"next", "/"}}).status, 303);
  const Reply approval = browser.Get(link);
  ASSERT_NE(approval.text.find("id=\"approve\""), std::string::npos) << approval.text;
  // Another tab of the same browser, and the cookie as it stood before the ban.
  Browser otherTab = browser;
  // The copies go their own ways from here: otherTab gets a new cookie at its first visit after
  // the ban, while beforeBan keeps the old one to be tried again once the ban is lifted.
  Browser beforeBan = browser;

  ASSERT_EQ(Verb({"--ban", "Alice"}).code, 0);
  // The home page still opens, but as for a visitor who is not signed in: the sign-in link is
  // there and the name is gone.
  const Reply home = otherTab.Get("/");
  EXPECT_EQ(home.status, 200);
  EXPECT_EQ(home.text.find("signed-in-as"), std::string::npos) << home.text;
  EXPECT_NE(home.text.find("id=\"signin-link\""), std::string::npos) << home.text;
  EXPECT_NE(otherTab.cookie, browser.cookie) << "the ended session's cookie is replaced";
  EXPECT_EQ(otherTab.Get(link).text.find("id=\"approve\""), std::string::npos);

  const Reply approved = browser.Submit("/game/link", {{"code", userCode}, {"decision", "approve"}});
  EXPECT_EQ(approved.status, 403) << approved.text;
  // A bad form token is answered 403 as well, so the text is what shows that the ban was the
  // reason.
  EXPECT_NE(approved.text.find("This account has been suspended"), std::string::npos) << approved.text;
  EXPECT_EQ(approved.text.find("link-result"), std::string::npos) << approved.text;
  // The refused approval must leave the code undecided, neither approved nor denied.
  EXPECT_EQ(Post("/v1/game/device/poll", {{"deviceCode", started.body["deviceCode"]}}).body["status"], "pending");

  // Lifting the ban brings no session back; signing in again makes a new one.
  ASSERT_EQ(Verb({"--unban", "Alice"}).code, 0);
  EXPECT_EQ(beforeBan.Get("/").text.find("signed-in-as"), std::string::npos);
  Browser again(origin_);
  // Fetched for its cookie and form token; without them the submit below would be refused with
  // 403.
  again.Get("/signin");
  ASSERT_EQ(again.Submit("/signin", {{"login", "Alice"}, {"password", kPassword}, {"next", "/"}}).status, 303);
  EXPECT_NE(again.Get("/").text.find("signed-in-as"), std::string::npos);
}

// Follows the whole path: the game starts and polls, the person opens the link, signs up, returns
// to the same page and approves, and the next poll hands the game its credentials.
TEST_P(SignInTest, DeviceSignInApprovedByANewAccountOnTheWebsite) {
  Start();
  // The game sends its computer's host name as the label.
  const Reply started = Post("/v1/game/device/start", {{"clientId", "zelmoran-native"}, {"label", "atelier-3"}});
  ASSERT_EQ(started.status, 200) << started.text;
  EXPECT_TRUE(IsSecret(started.body["deviceCode"]));
  const std::string userCode = started.body["userCode"];
  EXPECT_TRUE(std::regex_match(userCode, std::regex("[A-Z]{4}-[A-Z]{4}")));
  const std::string link = started.body["verificationUriComplete"];
  ASSERT_EQ(link, origin_ + "/game/link?code=" + userCode);
  const json poll{{"deviceCode", started.body["deviceCode"]}};
  EXPECT_EQ(Post("/v1/game/device/poll", poll).body["status"], "pending");

  Browser browser(origin_);
  // The link was just shown to begin with origin_, so cutting by that length leaves the bare path,
  // the form in which next and Location carry it.
  const std::string path = link.substr(origin_.size());
  const Reply anonymous = browser.Get(path);
  ASSERT_EQ(anonymous.status, 200);
  // Followed as a browser would, so the page's own link must carry the way back.
  std::smatch signUpLink;
  ASSERT_TRUE(std::regex_search(anonymous.text, signUpLink, std::regex("id=\"signup-link\" href=\"([^\"]+)\"")));
  ASSERT_EQ(browser.Get(signUpLink[1].str()).status, 200) << signUpLink[1].str();
  const std::string anonymousCookie = browser.cookie;
  const Reply created = browser.Submit(
      "/signup", {{"displayName", "Newcomer"}, {"password", kPassword}, {"passwordRepeat", kPassword}, {"next", path}});
  ASSERT_EQ(created.status, 303) << created.text;
  EXPECT_EQ(created.headers.find("Location")->second, path);
  EXPECT_NE(browser.cookie, anonymousCookie) << "a sign-in opens a session of its own";

  const Reply page = browser.Get(path);
  ASSERT_EQ(page.status, 200);
  // It asks to check that name and offers what the game's card says to choose.
  EXPECT_NE(page.text.find("<p id=\"device-label\" class=\"code\">atelier-3</p>"), std::string::npos) << page.text;
  EXPECT_NE(page.text.find("Check that this is the name of the computer"), std::string::npos) << page.text;
  EXPECT_NE(page.text.find("type=\"submit\">Authorize this PC</button>"), std::string::npos) << page.text;
  EXPECT_NE(page.text.find(userCode), std::string::npos);
  const Reply approved = browser.Submit("/game/link", {{"code", userCode}, {"decision", "approve"}});
  ASSERT_EQ(approved.status, 200) << approved.text;
  EXPECT_NE(approved.text.find("id=\"link-result\""), std::string::npos);

  const Reply granted = Post("/v1/game/device/poll", poll);
  ASSERT_EQ(granted.body["status"], "approved") << granted.text;
  // A reference into granted.body, valid for as long as granted lives; the later polls have
  // replies of their own and do not touch it.
  const json& credentials = granted.body["credentials"];
  EXPECT_EQ(credentials["player"]["displayName"], "Newcomer");
  EXPECT_EQ(credentials["offlineAllowed"], true);
  EXPECT_EQ(Get("/v1/game/me", credentials["accessToken"]).body["displayName"], "Newcomer");
  // A code gives one sign-in.
  EXPECT_NE(Post("/v1/game/device/poll", poll).body["status"], "approved");
  // A second approval is a conflict, since the code was already decided.
  EXPECT_EQ(browser.Submit("/game/link", {{"code", userCode}, {"decision", "approve"}}).status, 409);
  // The new account signs in by password too.
  EXPECT_EQ(Login("Newcomer")["player"]["id"], credentials["player"]["id"]);
}

// The first code is approved by command and the second denied on the website; the game learns of
// either outcome by the same poll.
TEST_P(SignInTest, DeviceCodesApprovedFromTheCommandLineOrDenied) {
  AddPlayer("Alice");
  Start();
  const auto start = [&] {
    return Post("/v1/game/device/start", {{"clientId", "zelmoran-native"}, {"label", "Zelmoran"}}).body;
  };
  const json first = start();
  // Typed in lower case and without the dash, as a person might.
  std::string typed = first["userCode"];
  // The dash stands at index 4, so BCDF-GHJK becomes BCDFGHJK here and bcdfghjk after the loop.
  typed.erase(4, 1);
  // std::tolower takes only values that fit an unsigned char, or EOF, hence the cast before the
  // call.
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const zm_test::ServicesRun approved = Verb({"--approve", typed, "--player", "Alice"});
  EXPECT_EQ(approved.code, 0) << approved.err;
  const Reply granted = Post("/v1/game/device/poll", {{"deviceCode", first["deviceCode"]}});
  EXPECT_EQ(granted.body["credentials"]["player"]["displayName"], "Alice") << granted.text;
  // This time the code is given just as it was issued, so the failure comes from its being spent
  // and not from how it was typed.
  EXPECT_EQ(Verb({"--approve", first["userCode"], "--player", "Alice"}).code, 1) << "approved once";

  const json second = start();
  Browser browser(origin_);
  browser.Get("/signin");
  ASSERT_EQ(browser.Submit("/signin", {{"login", "Alice"}, {"password", kPassword}}).status, 303);
  // Opened for the form token of the signed-in session, which the submit below sends along.
  browser.Get("/game/link?code=" + second["userCode"].get<std::string>());
  ASSERT_EQ(browser.Submit("/game/link", {{"code", second["userCode"]}, {"decision", "deny"}}).status, 200);
  EXPECT_EQ(Post("/v1/game/device/poll", {{"deviceCode", second["deviceCode"]}}).body["status"], "denied");
}

// A few codes a minute from one browser, and a few more from one address,
// so that codes tried at random find none of the waiting ones.
TEST_P(SignInTest, DeviceCodesAreLookedUpAFewAMinuteByABrowserAndByAnAddress) {
  AddPlayer("Alice");
  AddPlayer("Carol");
  Start();
  const std::string userCode =
      Post("/v1/game/device/start", {{"clientId", "zelmoran-native"}, {"label", "atelier-3"}}).body["userCode"];
  // Each browser has a session of its own but connects from the address given, so several can
  // share one address and the two limits can be told apart.
  const auto signedIn = [&](const char* name, const char* from) {
    auto browser = std::make_unique<Browser>(origin_, from);
    browser->Get("/signin");
    EXPECT_EQ(browser->Submit("/signin", {{"login", name}, {"password", kPassword}}).status, 303) << name;
    browser->Get("/");  // the form token of its session
    return browser;
  };
  int tried = 0;
  // Writes the counter in base 20, so that no code is tried twice in this test: call 0 gives
  // BCDF-BBBZ and call 21 gives BCDF-BCCZ. The three changing letters allow 8,000 codes before any
  // repeats.
  const auto randomCode = [&] {
    constexpr char kLetters[] = "BCDFGHJKLMNPQRSTVWXZ";
    const int n = tried++;
    return std::string("BCDF-") + kLetters[n / 400 % 20] + kLetters[n / 20 % 20] + kLetters[n % 20] + "Z";
  };
  // Tries the code that is really waiting, by viewing it and by approving it, and wants 429 for
  // both. The submit is made only if the view was refused, so a failing check does not approve the
  // code by mistake.
  const auto refused = [&](Browser& browser) {
    const Reply page = browser.Get("/game/link?code=" + userCode);
    EXPECT_NE(page.text.find("Too many codes were tried"), std::string::npos) << page.text;
    return page.status == 429 && browser.Submit("/game/link", {{"code", userCode}, {"decision", "approve"}}).status == 429;
  };
  // Ten from each browser, then none, the waiting code included (those are
  // not counted for the address); thirty from one address, then none.
  std::vector<std::unique_ptr<Browser>> browsers;
  for (int b = 0; b < 3; ++b) {
    browsers.push_back(signedIn("Alice", "127.0.20.1"));
    // A 404 means that the code was looked up and not found; a browser held back would get 429
    // instead.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(browsers.back()->Get("/game/link?code=" + randomCode()).status, 404) << i;
    EXPECT_TRUE(refused(*browsers.back())) << "browser " << b;
  }
  // This browser has tried no code yet, so its own ten are untouched and only the address's
  // thirty, 3 browsers times 10, can refuse it.
  EXPECT_TRUE(refused(*signedIn("Alice", "127.0.20.1"))) << "a fourth browser at the address";
  // Another address is not held back.
  EXPECT_EQ(signedIn("Carol", "127.0.21.1")->Get("/game/link?code=" + userCode).status, 200);
  // A minute on, the first browser looks codes up again.
  SetClock(60);
  EXPECT_EQ(browsers.front()->Get("/game/link?code=" + randomCode()).status, 404);
  // The approvals refused above left the code waiting, so it can still be decided now.
  EXPECT_EQ(browsers.front()->Submit("/game/link", {{"code", userCode}, {"decision", "deny"}}).status, 200);
}

// The browser is signed in and the code is waiting, so each refusal can only come from the form's
// token or its origin.
TEST_P(SignInTest, WebsiteFormsNeedTheTokenOfTheirSession) {
  AddPlayer("Alice");
  Start();
  const json device = Post("/v1/game/device/start", {{"clientId", "zelmoran-native"}}).body;
  const std::string userCode = device["userCode"];
  Browser browser(origin_);
  browser.Get("/signin");
  ASSERT_EQ(browser.Submit("/signin", {{"login", "Alice"}, {"password", kPassword}}).status, 303);
  browser.Get("/game/link?code=" + userCode);
  Browser stranger(origin_);
  stranger.Get("/signup");
  // Counted after the sign-in and the page views, so that equal counts at the end show that the
  // refused forms wrote nothing.
  const auto rows = Rows();

  // Another site making the signed-in browser submit: no token, a stale one,
  // or a foreign origin.
  EXPECT_EQ(browser.Submit("/game/link", {{"code", userCode}, {"decision", "approve"}}, false).status, 403);
  // With false, Submit adds no token of its own, so x is the only one sent.
  EXPECT_EQ(browser.Submit("/game/link", {{"code", userCode}, {"decision", "approve"}, {"csrf", "x"}}, false).status, 403);
  // Built by hand with the session's own cookie, and a body with its own form token, so that the
  // foreign Origin is what sets this request apart.
  httplib::Headers foreign{{"Origin", "http://evil.example"}, {"Cookie", "zm_session=" + browser.cookie}};
  const std::string body = "code=" + userCode + "&decision=approve&csrf=" + browser.csrf();
  EXPECT_EQ(Send(origin_, "POST", "/game/link", body, "", "application/x-www-form-urlencoded", foreign).status, 403);
  // A visitor without an account is held to the same rule, so a sign-up needs its token too.
  EXPECT_EQ(stranger.Submit("/signup", {{"displayName", "Sneaky"}, {"password", kPassword}, {"passwordRepeat", kPassword}},
                            false)
                .status,
            403);
  EXPECT_EQ(Rows(), rows);
  EXPECT_EQ(Post("/v1/game/device/poll", {{"deviceCode", device["deviceCode"]}}).body["status"], "pending");
}

TEST_P(SignInTest, WebsiteRefusesBadNamesPasswordsAndTakenNames) {
  AddPlayer("Alice");
  Start();
  // 409 is for a name already taken, 400 for a name or password refused in itself. The long name
  // has exactly 33 characters, as it says.
  const struct {
    const char* name;
    const char* password;
    const char* repeat;
    int status;
  } cases[] = {
      {"alice", kPassword, kPassword, 409},  // taken, whatever the case of its letters
      {" Padded", kPassword, kPassword, 400},
      {"", kPassword, kPassword, 400},
      {"Thirty-three characters is a lot!", kPassword, kPassword, 400},
      {"Bob", "short", "short", 400},
      {"Bob", kPassword, "something else", 400},
  };
  // Each case gets a new browser and page, so its form token is good and only the fields decide
  // the answer.
  for (const auto& c : cases) {
    Browser browser(origin_);
    browser.Get("/signup");
    const Reply reply =
        browser.Submit("/signup", {{"displayName", c.name}, {"password", c.password}, {"passwordRepeat", c.repeat}});
    EXPECT_EQ(reply.status, c.status) << "\"" << c.name << "\"";
    EXPECT_NE(reply.text.find("id=\"form-error\""), std::string::npos) << c.name;
  }
  // Alice's is still the only account, so none of the refused forms made one.
  EXPECT_EQ(Rows()["accounts"], 1);
}

TEST_P(SignInTest, PasswordSignInIsLimitedPerAccountAndPerAddress) {
  AddPlayer("Alice");
  AddPlayer("Bob");
  // The first number allows 8 attempts from an address and the second 3 wrong ones at an account,
  // few enough for the test to pass both limits in nine posts.
  Start({"--rate-limits", "8,3,100,100"});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Post("/v1/game/password/login", {{"login", "Alice"}, {"password", "guess"}}).status, 401);
  }
  // The right password no longer helps once the account has seen too many
  // wrong ones; another account is not held back.
  const Reply limited = Post("/v1/game/password/login", {{"login", "Alice"}, {"password", kPassword}});
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.Code(), "rate_limited");
  EXPECT_EQ(Post("/v1/game/password/login", {{"login", "Bob"}, {"password", kPassword}}).status, 200);
  // Eight attempts a minute from one address, whatever the account.
  for (int i = 0; i < 3; ++i) Post("/v1/game/password/login", {{"login", "Bob"}, {"password", kPassword}});
  // The ninth post from this address: 3 guesses, 1 refused and 4 by Bob make the eight before it.
  EXPECT_EQ(Post("/v1/game/password/login", {{"login", "Bob"}, {"password", kPassword}}).status, 429);
}

// Gives an empty string when the reply sets no cookie, so that a search for Max-Age fails with a
// message instead of reading past the end.
std::string SetCookie(const Reply& reply) {
  const auto found = reply.headers.find("Set-Cookie");
  return found == reply.headers.end() ? std::string() : found->second;
}

// A visitor's cookie and form token have to work without any row being stored; only signing in
// adds one, to web_sessions.
TEST_P(SignInTest, PageViewsWriteNothingAndCookiesLastAsLongAsTheirSession) {
  AddPlayer("Alice");
  Start();
  const auto rows = Rows();
  for (const char* path : {"/", "/signin", "/signup", "/game/link", "/game/link?code=BCDF-GHJK"}) {
    for (int view = 0; view < 3; ++view) {
      const Reply page = Get(path);
      EXPECT_EQ(page.status, 200) << path;
      EXPECT_NE(SetCookie(page).find("Max-Age=3600"), std::string::npos) << path << ": " << SetCookie(page);
    }
  }
  Browser visitor(origin_);
  visitor.Get("/signup");
  visitor.Get("/signin");
  EXPECT_EQ(Rows(), rows);

  // A visitor's form token holds for its own cookie alone, and for an hour.
  Browser other(origin_);
  other.Get("/signin");
  // The cookie is one visitor's and the token in the body another's. Each is good with its own
  // partner, so only the mixture is refused.
  httplib::Headers theirs{{"Cookie", "zm_session=" + other.cookie}};
  const std::string body = "login=Alice&password=" + httplib::detail::encode_query_param(kPassword) +
                           "&csrf=" + httplib::detail::encode_query_param(visitor.csrf());
  EXPECT_EQ(Send(origin_, "POST", "/signin", body, "", "application/x-www-form-urlencoded", theirs).status, 403);
  // Moves the clock on by the hour that the cookie was given, so the visitor's token, though it
  // matches its cookie, is refused for its age.
  SetClock(3600);
  EXPECT_EQ(visitor.Submit("/signin", {{"login", "Alice"}, {"password", kPassword}}).status, 403);
  EXPECT_EQ(Rows(), rows);

  // A new view gives a token that is good at the later time, and the same form then passes.
  visitor.Get("/signin");
  const Reply signedIn = visitor.Submit("/signin", {{"login", "Alice"}, {"password", kPassword}});
  ASSERT_EQ(signedIn.status, 303) << signedIn.text;
  // 604,800 seconds are 7 times 86,400, a week, against the hour of a visitor's cookie.
  EXPECT_NE(SetCookie(signedIn).find("Max-Age=604800"), std::string::npos) << SetCookie(signedIn);
  EXPECT_EQ(Rows()["web_sessions"], rows.at("web_sessions") + 1);
  EXPECT_NE(visitor.Get("/").text.find("id=\"signed-in-as\""), std::string::npos);
}

// Fifty guesses race for ten checks. Which of them get one depends on timing, so the answers are
// counted and not matched to their guesses.
TEST_P(SignInTest, GuessesSentAtOnceAreCheckedNoMoreThanTheLimit) {
  AddPlayer("Alice");
  // The address may make 1,000 attempts, far more than the 50 sent, so it is the account's limit
  // of 10 that refuses them.
  Start({"--rate-limits", "1000,10,100,100"});
  constexpr int kGuesses = 50;
  // Given its full size before any thread starts: each thread writes only its own element, so no
  // lock is needed as long as the vector does not grow.
  std::vector<int> statuses(kGuesses);
  std::vector<std::thread> guessers;
  for (int i = 0; i < kGuesses; ++i) {
    // i is copied because the loop goes on changing it while the thread runs; the rest is shared
    // by reference and outlives the threads, which are joined below.
    guessers.emplace_back([&, i] {
      statuses[i] = Post("/v1/game/password/login", {{"login", "Alice"}, {"password", "guess " + std::to_string(i)}}).status;
    });
  }
  // The statuses may be read only after every join, and a thread destroyed before its join would
  // end the whole program.
  for (std::thread& guesser : guessers) guesser.join();
  // A 401 is a guess whose hash was checked; guesses that came while too
  // many others wrote their counts are refused without being counted.
  const auto checked = std::count(statuses.begin(), statuses.end(), 401);
  EXPECT_LE(checked, 10);
  // Without this a service that refused every guess would pass too.
  EXPECT_GT(checked, 0);
  // With 10 checked, the other 40 must all be 429, so a server error or a dropped request fails
  // the test.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), kGuesses - checked);
}

// Ten wrong guesses hold back the address they came from, not the account for everyone.
TEST_P(SignInTest, AStrangersWrongGuessesDoNotKeepThePlayerOut) {
  AddPlayer("Alice");
  Start();
  // Goes through Send for its last argument, the address to connect from; different loopback
  // addresses play different machines.
  const auto login = [&](const std::string& password, const std::string& from) {
    return Send(origin_, "POST", "/v1/game/password/login", json{{"login", "Alice"}, {"password", password}}.dump(), "",
                "application/json", {}, from);
  };
  for (int i = 0; i < 10; ++i) EXPECT_EQ(login("guess " + std::to_string(i), "127.0.0.1").status, 401) << i;
  // The guessing address is held back, even with the right password...
  const Reply held = login(kPassword, "127.0.0.1");
  EXPECT_EQ(held.status, 429);
  EXPECT_EQ(held.Code(), "rate_limited");
  // ...the player's own machine is not, by the API or on the website.
  const Reply player = login(kPassword, "127.0.0.2");
  ASSERT_EQ(player.status, 200) << player.text;
  EXPECT_EQ(player.body["player"]["displayName"], "Alice");
  Browser browser(origin_, "127.0.0.3");
  browser.Get("/signin");
  EXPECT_EQ(browser.Submit("/signin", {{"login", "Alice"}, {"password", kPassword}}).status, 303);
  // This address guessed only through the API, yet the website's form refuses it as well, so both
  // doors heed the same count.
  Browser guesser(origin_, "127.0.0.1");
  guesser.Get("/signin");
  const Reply refused = guesser.Submit("/signin", {{"login", "Alice"}, {"password", kPassword}});
  EXPECT_EQ(refused.status, 429);
  EXPECT_NE(refused.text.find("id=\"form-error\""), std::string::npos);
}

// Runs every test above once for each engine; the string reaches the fixture as its parameter, and
// EngineName turns it into part of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, SignInTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
}  // namespace zm_services_test
