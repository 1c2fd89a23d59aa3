// Display names are kept composed and unique by how they look: a name that
// only looks like a taken one, or hides invisible characters, is refused on
// the website, by the operator's command and at sign-in, while accounts made
// before the rule keep their names and their sign-ins.

#include <set>

#include "services/display_names.h"
#include "services/store.h"
#include "tests/services/services_fixture.h"

namespace zm_services_test {
namespace {

class DisplayNameTest : public ServicesTest {
 protected:
  // The id of an account made as an earlier schema made it, with the
  // skeletons it was given then, before `undo` takes the database back.
  std::string AddEarlierAccount(const std::string& name, const std::string& skeleton, const std::string& upperSkeleton,
                                const std::vector<const char*>& undo) {
    const std::string source = AddPlayer("bob");
    const std::string id = "5a0b3a9e-1c55-4f7e-9d5c-000000000001";
    const std::unique_ptr<services::Database> database = OpenDatabase();
    std::unique_ptr<services::Connection> c = database->Connect();
    c->Run("INSERT INTO accounts (id, name_key, name_skeleton, name_case_skeleton, name_upper_skeleton, display_name, "
           "password_hash, role, banned, created_at) "
           "SELECT ?1, ?2, ?3, ?3, ?4, ?5, password_hash, 'player', 0, created_at + 1 FROM accounts WHERE id = ?6",
           {id, services::NameKey(name), skeleton, upperSkeleton, name, source});
    for (const char* statement : undo) c->Run(statement);
    return id;
  }

  // A sign-up on the website from `from`, an address of its own so that no
  // case meets the sign-ups one address may make.
  Reply SignUp(const std::string& name, const std::string& from) {
    Browser browser(origin_, from);
    browser.Get("/signup");
    return browser.Submit("/signup",
                          {{"displayName", name}, {"password", kPassword}, {"passwordRepeat", kPassword}});
  }

  void ExpectTaken(const std::vector<const char*>& names) {
    int address = 1;
    for (const char* name : names) {
      const Reply reply = SignUp(name, "127.0.6." + std::to_string(address++));
      EXPECT_EQ(reply.status, 409) << name << ": " << reply.text;
    }
  }
};

constexpr char kZeroWidthSpace[] = "\u200B";
constexpr char kInvisible[] = "invisible or formatting characters";
constexpr char kMixed[] = "mix letters of other alphabets";
constexpr char kUncommon[] = "historic or rarely used alphabets";

TEST_P(DisplayNameTest, LookAlikeAndInvisibleNamesAreRefused) {
  AddPlayer("mira");
  AddPlayer("alice");
  AddPlayer("Iuna");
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
      {"an invisible times inside", "mi\u2062ra", 400, kInvisible},
      {"a no-break space inside", "mi\u00A0ra", 400, kInvisible},
      {"a braille blank after it", "alice\u2800", 400, kInvisible},
      {"a braille blank alone", "\u2800", 400, kInvisible},
      {"a hieroglyph blank alone", "\U00013441", 400, kInvisible},
      {"a Hangul filler inside", "mi\u3164ra", 400, kInvisible},
      {"a halfwidth Hangul filler alone", "\uFFA0", 400, kInvisible},
      {"a Mongolian vowel separator inside", "mi\u180Era", 400, kInvisible},
      {"an emoji presentation selector after a letter", "mira\uFE0F", 400, kInvisible},
      {"a tag after it", "mira\U000E0061", 400, kInvisible},
      {"a fullwidth m", "\uFF4Dira", 409, "looks like it"},
      {"r and n for m", "rnira", 409, "looks like it"},
      {"a Cyrillic i", "m\u0456ra", 400, kMixed},
      {"capitals", "MIRA", 409, "looks like it"},
      {"a capital I for the l", "aIice", 409, "looks like it"},
      {"an l for the capital I", "luna", 409, "looks like it"},
      {"Greek capitals", "\u0391L\u0399C\u0395", 400, kMixed},
      {"Greek capitals with a lunate sigma", "\u0391L\u0399\u03F9\u0395", 400, kMixed},
      {"Greek capitals for mira", "\u039C\u0399R\u0391", 400, kMixed},
      {"small capitals", "\u1D00\u029F\u026A\u1D04\u1D07", 400, kUncommon},
      {"small capitals for mira", "\u1D0D\u026A\u0280\u1D00", 400, kUncommon},
      {"Cherokee letters", "\u13AA\u13DE\u13A5\u13DF\u13AC", 400, kUncommon},
      {"Cherokee letters with a QUA for the i", "\u13AA\u13DE\u13C6\u13DF\u13AC", 400, kUncommon},
      {"small Cherokee letters", "\uAB7A\uABAE\uAB75\uABAF\uAB7C", 400, kUncommon},
      {"a combining acute alone", "\u0301", 400, "1 to 32 characters"},
      {"a combining acute first", "\u0301mira", 400, "1 to 32 characters"},
      {"a left-to-right mark inside", "mi\u200Era", 400, kInvisible},
      {"an Arabic letter mark inside", "mi\u061Cra", 400, kInvisible},
      {"a right-to-left override first", "\u202Emira", 400, kInvisible},
  };
  int address = 1;
  for (const auto& c : cases) {
    // Each from its own address, past the sign-ups one address may make.
    const Reply reply = SignUp(c.name, "127.0.3." + std::to_string(address++));
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_NE(reply.text.find(c.says), std::string::npos) << c.what << ": " << reply.text;
  }
  for (const std::string& name : {std::string("mira") + kZeroWidthSpace, std::string("alice\u2800")}) {
    const zm_test::ServicesRun invisible = Verb({"--add-player", name}, "password 12\n");
    EXPECT_EQ(invisible.code, 2) << name;
    EXPECT_NE(invisible.err.find(kInvisible), std::string::npos) << invisible.err;
  }
  for (const std::string name : {"mi\u200Era", "\u202Emira"}) {
    const zm_test::ServicesRun invisible = Verb({"--add-player", name}, "password 12\n");
    EXPECT_EQ(invisible.code, 2) << name;
    EXPECT_NE(invisible.err.find(kInvisible), std::string::npos) << invisible.err;
  }
  for (const char* name : {"\uFF4Dira", "aIice"}) {
    const zm_test::ServicesRun lookalike = Verb({"--add-player", name}, "password 12\n");
    EXPECT_EQ(lookalike.code, 1) << name;
    EXPECT_NE(lookalike.err.find("looks like it"), std::string::npos) << lookalike.err;
  }
  const zm_test::ServicesRun uncommon = Verb({"--add-player", "\u13AA\u13DE\u13A5\u13DF\u13AC"}, "password 12\n");
  EXPECT_EQ(uncommon.code, 2);
  EXPECT_NE(uncommon.err.find(kUncommon), std::string::npos) << uncommon.err;
  // Latin letters mixed with others that pass for them are refused as such,
  // whatever name they would pass for.
  for (const char* name : {"\u0391L\u0399C\u0395", "\u039C\u0399R\u0391"}) {
    const zm_test::ServicesRun mixed = Verb({"--add-player", name}, "password 12\n");
    EXPECT_EQ(mixed.code, 2) << name;
    EXPECT_NE(mixed.err.find(kMixed), std::string::npos) << mixed.err;
  }
  EXPECT_EQ(Rows()["accounts"], 3);

  // Signing in: the invisible spelling is told why, the compatibility
  // spelling is the composed name's.
  for (const std::string& login : {std::string("mira") + kZeroWidthSpace, std::string("alice\u2800")}) {
    const Reply hidden = Post("/v1/game/password/login", {{"login", login}, {"password", kPassword}});
    EXPECT_EQ(hidden.status, 400) << login;
    EXPECT_EQ(hidden.Code(), "invalid_request");
    EXPECT_NE(hidden.body.value("message", "").find(kInvisible), std::string::npos) << hidden.text;
  }
  Browser browser(origin_);
  browser.Get("/signin");
  const Reply page = browser.Submit("/signin", {{"login", std::string("mira") + kZeroWidthSpace}, {"password", kPassword}});
  EXPECT_EQ(page.status, 400);
  EXPECT_NE(page.text.find(kInvisible), std::string::npos) << page.text;
  EXPECT_EQ(Login("\uFF4Dira")["player"]["displayName"], "mira");
}

// What players write is taken, emoji sequences whose joiners and selectors
// draw as one picture among them, and each signs in under its own name.
TEST_P(DisplayNameTest, NamesPlayersWriteAreTaken) {
  Start();
  const char* const names[] = {
      "\u2764\uFE0F",                                                    // a red heart in emoji style
      "\U0001F468\u200D\U0001F469\u200D\U0001F467 family",                // a family
      "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F",  // the flag of England
      "1\uFE0F\u20E3 keycap",
      "Lu\u00EDs Ca\u00F1as",
      "\u674E\u5C0F\u9F8D",
      "xX_Sn1per_Xx",
      "\u0412\u043B\u0430\u0434",
      "Zo\u00EB",
      "\u0141ukasz",
      "\u0645\u0631\u064A\u0645",
      "\u3055\u304F\u3089",
      "\u2764\uFE0FAnna",
      "\u0391\u03B8\u03B7\u03BD\u03AC",
  };
  int address = 1;
  for (const char* name : names) {
    const Reply made = SignUp(name, "127.0.4." + std::to_string(address++));
    EXPECT_EQ(made.status, 303) << name << ": " << made.text;
    EXPECT_EQ(Login(name)["player"]["displayName"], name);
  }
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
// as itself; the oldest holds each look, so no new name can take it.
TEST_P(DisplayNameTest, NamesMadeBeforeTheRuleKeepWorking) {
  const std::string mira = AddPlayer("mira");
  const std::string alice = AddPlayer("alice");
  const std::vector<std::pair<std::string, std::string>> older = {
      {"5a0b3a9e-1c55-4f7e-9d5c-000000000001", std::string("mira") + kZeroWidthSpace},
      {"5a0b3a9e-1c55-4f7e-9d5c-000000000002", "\uFF4Dira"},
      {"5a0b3a9e-1c55-4f7e-9d5c-000000000003", "aIice"},
      {"5a0b3a9e-1c55-4f7e-9d5c-000000000004", "Iuna"},
      {"5a0b3a9e-1c55-4f7e-9d5c-000000000005", "alice\u2800"},
  };
  {
    // The database as the schema before both skeletons left it, with the
    // look-alikes it let in.
    const std::unique_ptr<services::Database> database = OpenDatabase();
    std::unique_ptr<services::Connection> c = database->Connect();
    for (const char* undo : {"DROP TABLE service_keys", "ALTER TABLE web_sessions DROP COLUMN ended_at",
                             "DROP INDEX accounts_name_upper_skeleton",
                             "ALTER TABLE accounts DROP COLUMN name_upper_skeleton", "DROP TABLE known_places",
                             "DROP INDEX accounts_name_case_skeleton",
                             "ALTER TABLE accounts DROP COLUMN name_case_skeleton",
                             "DROP INDEX accounts_name_skeleton", "ALTER TABLE accounts DROP COLUMN name_skeleton",
                             "DELETE FROM schema_migrations WHERE version >= 5"}) {
      c->Run(undo);
    }
    long long created = 1;
    for (const auto& [id, name] : older) {
      c->Run("INSERT INTO accounts (id, name_key, display_name, password_hash, role, banned, created_at) "
             "SELECT ?1, ?2, ?3, password_hash, 'player', 0, created_at + ?4 FROM accounts WHERE id = ?5",
             {id, services::NameKey(name), name, static_cast<std::int64_t>(created++), alice});
    }
  }
  Start();
  EXPECT_EQ(Login("mira")["player"]["id"], mira);
  EXPECT_EQ(Login("alice")["player"]["id"], alice);
  for (const auto& [id, name] : older) {
    const json signIn = Login(name);
    EXPECT_EQ(signIn["player"]["id"], id) << name;
    EXPECT_EQ(signIn["player"]["displayName"], name);
  }
  const std::unique_ptr<services::Database> database = OpenDatabase();
  std::unique_ptr<services::Connection> c = database->Connect();
  const auto holders = [&](const char* column) {
    std::set<std::string> names;
    for (const services::SqlRow& row :
         c->Run(std::string("SELECT display_name FROM accounts WHERE ") + column + " IS NOT NULL").rows) {
      names.insert(row.Text(0));
    }
    return names;
  };
  // "mira" and "alice" are the oldest of their looks either way; "aIice" is
  // alone in looking like "aiice" once folded, but "alice" as written.
  EXPECT_EQ(holders("name_skeleton"),
            (std::set<std::string>{"mira", "alice", "aIice", "Iuna", "alice\u2800"}));
  EXPECT_EQ(holders("name_case_skeleton"),
            (std::set<std::string>{"mira", "alice", "Iuna", std::string("mira") + kZeroWidthSpace, "alice\u2800"}));
  // In capitals "aIice" is "AIICE", which looks like no other.
  EXPECT_EQ(holders("name_upper_skeleton"), (std::set<std::string>{"mira", "alice", "aIice", "Iuna",
                                                                    std::string("mira") + kZeroWidthSpace,
                                                                    "alice\u2800"}));
  int address = 1;
  for (const char* name : {"rnira", "luna", "AIice"}) {
    EXPECT_EQ(SignUp(name, "127.0.5." + std::to_string(address++)).status, 409) << name;
  }
}

// An account whose name's look the earlier skeletons did not know holds it
// once they are made again: no new name can take it. Each stands where the
// schema stood before the step that taught the skeletons that look.
TEST_P(DisplayNameTest, SkeletonsOfEarlierAccountsAreMadeAgain) {
  const std::string smallCapitals = "\u1D00\u029F\u026A\u1D04\u1D07";
  const std::string id = AddEarlierAccount(smallCapitals, "\u1D00\u029Fic\u1D07", "\u1D00\u029F\uA7AEc\u1D07",
                                           {"DROP TABLE service_keys", "ALTER TABLE web_sessions DROP COLUMN ended_at",
                                            "DELETE FROM schema_migrations WHERE version >= 9"});
  Start();
  EXPECT_EQ(Login(smallCapitals)["player"]["id"], id);
  ExpectTaken({"alice", "ALICE"});
}

// A kra is drawn as the small capital K: "ĸate" made before that was known
// holds the look of "kate".
TEST_P(DisplayNameTest, AKraOfAnEarlierAccountHoldsTheK) {
  const std::string id =
      AddEarlierAccount("\u0138ate", "\u0138ate", "\u0138ATE", {"DELETE FROM schema_migrations WHERE version >= 13"});
  Start();
  EXPECT_EQ(Login("\u0138ate")["player"]["id"], id);
  ExpectTaken({"kate", "KATE", "Kate"});
}

// Look-alikes that pass one letter's check each but not together, and
// letter-art names of other scripts: refused beside the names they pass for,
// by their skeleton or, where scripts are mixed to pass for Latin, outright.
TEST_P(DisplayNameTest, LookAlikesOfEveryScriptAreRefused) {
  for (const char* taken : {"clara", "oscar", "alice", "mira", "kate", "sara"}) AddPlayer(taken);
  Start();
  const struct {
    const char* what;
    const char* name;
    int status;
    const char* says;
  } cases[] = {
      {"a lunate sigma symbol and a Latin alpha", "\u03F2lar\u0251", 400, kMixed},
      {"a lunate sigma symbol alone", "\u03F2lara", 400, kMixed},
      {"a Latin alpha alone", "clar\u0251", 400, kUncommon},
      {"a lunate sigma symbol and an alpha in oscar", "os\u03F2\u0251r", 400, kMixed},
      {"an alpha, a numeral, Cyrillic and Greek", "\u0251\u217C\u0456\u03F2\u0435", 400, kMixed},
      {"an alpha and a lunate sigma symbol", "\u0251li\u03F2e", 400, kMixed},
      {"Canadian syllabics with a Latin I", "\u15E9\u14AAI\u1455E", 400, kMixed},
      {"other Canadian syllabics", "\u15C5\u14AAI\u1455E", 400, kMixed},
      {"Canadian syllabics for mira", "\u15F0I\u1587\u15E9", 400, kMixed},
      {"Armenian letters", "\u0561\u056Cice", 400, kMixed},
      {"Coptic letters", "\u2C81\u2C97\u2C93\u2CA5\u2C89", 400, kUncommon},
      {"a lunate sigma symbol in capitals", "\u03F9LARA", 400, kMixed},
      {"a kra for the k", "\u0138ate", 409, "looks like it"},
      {"an Old Italic letter", "s\U00010300ra", 400, kUncommon},
      {"an NKo letter", "\u07CBscar", 400, kUncommon},
      {"Cherokee letters of their own", "\u13E3\u13B3\u13A9", 400, kUncommon},
      {"Tifinagh letters", "\u2D30\u2D4E\u2D30\u2D63\u2D49\u2D56", 400, kUncommon},
      {"a Cyrillic letter with a mark in a Latin word", "Zo\u0451", 400, kMixed},
      {"a Cyrillic i in the Latin word beside a Cyrillic one", "\u0412\u0435\u0440\u0430_Sm\u0456th", 400, kMixed},
  };
  int address = 1;
  for (const auto& c : cases) {
    const Reply reply = SignUp(c.name, "127.0.7." + std::to_string(address++));
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_NE(reply.text.find(c.says), std::string::npos) << c.what << ": " << reply.text;
  }
  // The skeletons themselves meet the taken names' too, whichever check
  // refuses first.
  const struct {
    const char* name;
    const char* looksLike;
  } looks[] = {
      {"\u03F2lar\u0251", "clara"},
      {"os\u03F2\u0251r", "oscar"},
      {"\u0251\u217C\u0456\u03F2\u0435", "alice"},
      {"\u0251li\u03F2e", "alice"},
      {"\u15E9\u14AAI\u1455E", "ALICE"},
      {"\u15C5\u14AAI\u1455E", "ALICE"},
      {"\u15F0I\u1587\u15E9", "MIRA"},
      {"\u2C81\u2C97\u2C93\u2CA5\u2C89", "alice"},
      {"\u0138ate", "kate"},
  };
  for (const auto& l : looks) {
    EXPECT_TRUE(services::NameSkeleton(l.name) == services::NameSkeleton(l.looksLike) ||
                services::CaseNameSkeleton(l.name) == services::CaseNameSkeleton(l.looksLike) ||
                services::UpperNameSkeleton(l.name) == services::UpperNameSkeleton(l.looksLike))
        << l.name << " beside " << l.looksLike;
  }
  const zm_test::ServicesRun mixed = Verb({"--add-player", "\u0561\u056Cice"}, "password 12\n");
  EXPECT_EQ(mixed.code, 2);
  EXPECT_NE(mixed.err.find(kMixed), std::string::npos) << mixed.err;
  EXPECT_EQ(Rows()["accounts"], 6);

  // Names of one script, words of other scripts beside Latin ones or mixed
  // with Latin letters where some of their letters are drawn as no ASCII
  // letter ("ТимурTV"), and emoji beside Latin letters, are their writers'
  // own.
  const char* const honest[] = {
      "Zo\u00EB",
      "\u0141ukasz",
      "\u0645\u0631\u064A\u0645",
      "\u3055\u304F\u3089",
      "\u2764\uFE0FAnna",
      "\u03A3\u03BF\u03C6\u03AF\u03B1",
      "\u041E\u043B\u044C\u0433\u0430",
      "Nguy\u1EC5n",
      "\u674E\u5C0F\u9F8D",
      "Jos\u00E9",
      "\u0394\u03B7\u03BC\u03AE\u03C4\u03C1\u03B7\u03C2",
      "\u0422\u0438\u043C\u0443\u0440_TV",
      "\u0420\u043E\u043C\u0430_TV",
      "\u0412\u0435\u0440\u0430_Smith",
      "Anna_\u0410\u043D\u0430",
      "Nikos_\u03A3",
      "\u0422\u0438\u043C\u0443\u0440TV",
      "Nikos\u03A3",
      "\U0001F468\u200D\U0001F469\u200D\U0001F467",
  };
  address = 1;
  for (const char* name : honest) {
    const Reply made = SignUp(name, "127.0.8." + std::to_string(address++));
    EXPECT_EQ(made.status, 303) << name << ": " << made.text;
    EXPECT_EQ(Login(name)["player"]["displayName"], name);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, DisplayNameTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
}  // namespace zm_services_test
