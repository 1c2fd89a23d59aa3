// Display names are kept composed and unique by how they look: a name that
// only looks like a taken one, or hides invisible characters, is refused on
// the website, by the operator's command and at sign-in, while accounts made
// before the rule keep their names and their sign-ins.

#include "tests/services/services_fixture.h"

namespace zm_services_test {
namespace {

using DisplayNameTest = ServicesTest;

constexpr char kZeroWidthSpace[] = "\u200B";
constexpr char kInvisible[] = "invisible or formatting characters";

TEST_P(DisplayNameTest, LookAlikeAndInvisibleNamesAreRefused) {
  AddPlayer("mira");
  Start();
  const struct {
    const char* what;
    std::string name;
    int status;
    const char* says;
  } cases[] = {
      {"a zero-width space after it", std::string("mira") + kZeroWidthSpace, 400, kInvisible},
      {"a soft hyphen inside", "mi\u00ADra", 400, kInvisible},
      {"a word joiner inside", "mi\u2060ra", 400, kInvisible},
      {"a no-break space inside", "mi\u00A0ra", 400, kInvisible},
      {"a fullwidth m", "\uFF4Dira", 409, "looks like it"},
      {"r and n for m", "rnira", 409, "looks like it"},
      {"a Cyrillic i", "m\u0456ra", 409, "looks like it"},
      {"capitals", "MIRA", 409, "looks like it"},
  };
  for (const auto& c : cases) {
    Browser browser(origin_);
    browser.Get("/signup");
    const Reply reply =
        browser.Submit("/signup", {{"displayName", c.name}, {"password", kPassword}, {"passwordRepeat", kPassword}});
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_NE(reply.text.find(c.says), std::string::npos) << c.what << ": " << reply.text;
  }
  const zm_test::ServicesRun invisible = Verb({"--add-player", std::string("mira") + kZeroWidthSpace}, "password 12\n");
  EXPECT_EQ(invisible.code, 2);
  EXPECT_NE(invisible.err.find(kInvisible), std::string::npos) << invisible.err;
  const zm_test::ServicesRun lookalike = Verb({"--add-player", "\uFF4Dira"}, "password 12\n");
  EXPECT_EQ(lookalike.code, 1);
  EXPECT_NE(lookalike.err.find("looks like it"), std::string::npos) << lookalike.err;
  EXPECT_EQ(Rows()["accounts"], 1);

  // Signing in: the invisible spelling is told why, the compatibility
  // spelling is the composed name's.
  const Reply hidden = Post("/v1/game/password/login", {{"login", std::string("mira") + kZeroWidthSpace},
                                                       {"password", kPassword}});
  EXPECT_EQ(hidden.status, 400);
  EXPECT_EQ(hidden.Code(), "invalid_request");
  EXPECT_NE(hidden.body.value("message", "").find(kInvisible), std::string::npos) << hidden.text;
  Browser browser(origin_);
  browser.Get("/signin");
  const Reply page = browser.Submit("/signin", {{"login", std::string("mira") + kZeroWidthSpace}, {"password", kPassword}});
  EXPECT_EQ(page.status, 400);
  EXPECT_NE(page.text.find(kInvisible), std::string::npos) << page.text;
  EXPECT_EQ(Login("\uFF4Dira")["player"]["displayName"], "mira");
}

TEST_P(DisplayNameTest, ANewNameIsKeptComposed) {
  Start();
  Browser browser(origin_);
  browser.Get("/signup");
  // "Zoë" typed with a combining diaeresis.
  const Reply made = browser.Submit(
      "/signup", {{"displayName", "Zoe\u0308"}, {"password", kPassword}, {"passwordRepeat", kPassword}});
  ASSERT_EQ(made.status, 303) << made.text;
  const json signIn = Login("Zo\u00EB");
  EXPECT_EQ(signIn["player"]["displayName"], "Zo\u00EB");
  EXPECT_EQ(Login("Zoe\u0308")["player"]["id"], signIn["player"]["id"]);
}

// Look-alikes made before names were checked this way: each still signs in
// as itself; the oldest holds the look, so no new name can take it.
TEST_P(DisplayNameTest, NamesMadeBeforeTheRuleKeepWorking) {
  const std::string mira = AddPlayer("mira");
  const std::vector<std::pair<std::string, std::string>> older = {
      {"5a0b3a9e-1c55-4f7e-9d5c-000000000001", std::string("mira") + kZeroWidthSpace},
      {"5a0b3a9e-1c55-4f7e-9d5c-000000000002", "\uFF4Dira"},
  };
  {
    // The database as the previous schema left it, with the look-alikes it let in.
    const std::unique_ptr<services::Database> database = OpenDatabase();
    std::unique_ptr<services::Connection> c = database->Connect();
    c->Run("DROP INDEX accounts_name_skeleton");
    c->Run("ALTER TABLE accounts DROP COLUMN name_skeleton");
    c->Run("DELETE FROM schema_migrations WHERE version = 5");
    long long created = 1;
    for (const auto& [id, name] : older) {
      c->Run("INSERT INTO accounts (id, name_key, display_name, password_hash, role, banned, created_at) "
             "SELECT ?1, ?2, ?2, password_hash, 'player', 0, created_at + ?3 FROM accounts WHERE id = ?4",
             {id, name, static_cast<std::int64_t>(created++), mira});
    }
  }
  Start();
  EXPECT_EQ(Login("mira")["player"]["id"], mira);
  for (const auto& [id, name] : older) {
    const json signIn = Login(name);
    EXPECT_EQ(signIn["player"]["id"], id) << name;
    EXPECT_EQ(signIn["player"]["displayName"], name);
  }
  const std::unique_ptr<services::Database> database = OpenDatabase();
  std::unique_ptr<services::Connection> c = database->Connect();
  const services::SqlResult skeletons =
      c->Run("SELECT id FROM accounts WHERE name_skeleton IS NOT NULL ORDER BY id");
  ASSERT_EQ(skeletons.rows.size(), 1u);
  EXPECT_EQ(skeletons.rows[0].Text(0), mira);
  Browser browser(origin_);
  browser.Get("/signup");
  EXPECT_EQ(browser.Submit("/signup", {{"displayName", "rnira"}, {"password", kPassword}, {"passwordRepeat", kPassword}})
                .status,
            409);
}

INSTANTIATE_TEST_SUITE_P(Engines, DisplayNameTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
}  // namespace zm_services_test
