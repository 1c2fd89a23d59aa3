/*
 * Saves lists of linked map-publication servers, reads them back, and compares the results and the
 * bytes on disk with fixed expectations. A test that touches the disk first builds a
 * ProfileFolder, because the code under test finds its file and key through APPDATA. That variable
 * belongs to the whole process, so two of these tests cannot share a process at the same time. The
 * earlier tests call the save and load functions directly, the later ones go through linking,
 * unlinking and the command line, and they meet in the same file. The messages, the header line
 * and the limit of eight are spelled out here, so a change to any of them must be made here too.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "infra/adapters/map_tools/map_publication_adapter.h"
#include "infra/adapters/map_tools/publication_servers.h"
#include "tests/map_tools/map_tools_fixture.h"

namespace {

namespace publication = infra::adapters::publication;
using infra::adapters::MapPublicationTarget;

// 40 characters, inside the accepted range of 32 to 128.
const std::string kLinkedToken(40, 't');
// 36 characters that use both permitted punctuation marks, so saving and reading is also tried
// with them.
const std::string kOtherToken = std::string(32, 'A') + "-_09";

TEST(PublicationServers, UrlAndTokenRules) {
  struct Case {
    std::string text;
    bool url;
  };
  // The two long entries sit on the length limit: the scheme takes 8 characters, so 8 + 248 = 256
  // passes and 8 + 249 = 257 does not. The refused ones below show that a query, a fragment, a
  // user name, percent escapes, spaces, an upper-case scheme and non-ASCII bytes each rule a URL
  // out.
  const std::vector<Case> urls = {
      {"https://a", true},
      {"https://", false},
      {"https://" + std::string(248, 'a'), true},
      {"https://" + std::string(249, 'a'), false},
      {"https://maps.example.org:8443/zelmoran/v1", true},
      {"https://[::1]:8443", true},
      {"https://host/?q=1", false},
      {"https://host/#top", false},
      {"https://user@host", false},
      {"https://host/%41", false},
      {"https://host/a b", false},
      {"HTTPS://host", false},
      {"http://host", false},
      {"https://h\xc3\xa9te", false},
  };
  for (const Case& c : urls) EXPECT_EQ(publication::ValidUrl(c.text), c.url) << c.text;
  // Both ends of the length range are tried from either side: 31 and 129 fail, 32 and 128 pass.
  // The entries ending in +, / and = have 32 characters, so it is the character and not the length
  // that refuses them.
  const std::vector<std::pair<std::string, bool>> tokens = {
      {std::string(31, 'a'), false}, {std::string(32, 'a'), true},           {std::string(128, 'Z'), true},
      {std::string(129, 'Z'), false}, {std::string(31, 'a') + "+", false},   {std::string(31, 'a') + "/", false},
      {std::string(31, 'a') + "=", false}, {std::string(30, 'a') + "-_", true}, {kLinkedToken + " ", false},
  };
  for (const auto& [token, valid] : tokens) EXPECT_EQ(publication::ValidToken(token), valid) << token;
}

TEST(PublicationServers, SavedTokensAreSealedAndReadBack) {
  zm_test::ProfileFolder profile;
  std::string error;
  ASSERT_TRUE(publication::SaveTargets({{"https://a.example", kLinkedToken}, {"https://b.example:444/x", kOtherToken}}, error))
      << error;
  const std::string text = zm_test::ReadAll(profile.conf());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // fixes the layout: a header line, then the URL and a tab before the sealed token.
  EXPECT_EQ(text.rfind("ZELMORAN-MAP-SERVERS-1\nhttps://a.example\t", 0), 0u) << text;
  EXPECT_EQ(text.find(kLinkedToken), std::string::npos) << "a token reached the disk in the clear";
  EXPECT_EQ(text.back(), '\n');
  const std::vector<MapPublicationTarget> read = publication::LoadTargets();
  ASSERT_EQ(read.size(), 2u);
  // The order of saving is kept, so the entries can be checked by index.
  EXPECT_EQ(read[0].url, "https://a.example");
  EXPECT_EQ(read[0].token, kLinkedToken);
  EXPECT_EQ(read[1].url, "https://b.example:444/x");
  EXPECT_EQ(read[1].token, kOtherToken);

  // Saving an empty list is valid and leaves the header alone, which drops the two servers saved
  // above.
  ASSERT_TRUE(publication::SaveTargets({}, error));
  EXPECT_EQ(zm_test::ReadAll(profile.conf()), "ZELMORAN-MAP-SERVERS-1\n");
}

// Each failed save names the step that failed and leaves what stands there.
TEST(PublicationServers, FailedSavesSayWhatFailed) {
  std::string error;
  {
    // The folder name comes from the test name and the process id, so both profiles in this test
    // have the same path. The inner scope removes the first one, with its blocking file, before
    // the second is made.
    zm_test::ProfileFolder profile;
    std::ofstream(profile.root() / "zelmoran") << "a file where the folder belongs";
    EXPECT_FALSE(publication::SaveTargets({}, error));
    EXPECT_EQ(error, "Cannot create the private profile directory.");
  }
  zm_test::ProfileFolder profile;
  // A folder that is not empty stands where the file belongs, so the new file cannot be moved over
  // it. The save gets past creating the profile directory and fails at the last step.
  std::filesystem::create_directories(profile.conf() / "inside");
  EXPECT_FALSE(publication::SaveTargets({{"https://a.example", kLinkedToken}}, error));
  EXPECT_EQ(error, "Cannot replace the private profile.");
  EXPECT_TRUE(std::filesystem::is_directory(profile.conf() / "inside"));
}

// Lines that must be skipped, and whole files that give nothing.
TEST(PublicationServers, DamagedFilesAndLines) {
  zm_test::ProfileFolder profile;
  std::string error;
  ASSERT_TRUE(publication::SaveTargets({{"https://a.example", kLinkedToken}}, error));
  const std::string good = zm_test::ReadAll(profile.conf());
  const std::string line = good.substr(good.find('\n') + 1);
  // Cuts out the sealed token alone. With the tab at position t, the text starts at t + 1, and
  // taking 2 from the remaining size accounts for the tab and the closing line feed.
  const std::string hex = line.substr(line.find('\t') + 1, line.size() - line.find('\t') - 2);
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  // Replaces the profile file with the given bytes and returns how many servers are read from it.
  // The key made by the save above stays in place, so the sealed token still opens.
  auto load = [&](const std::string& bytes) {
    std::ofstream(profile.conf(), std::ios::binary | std::ios::trunc) << bytes;
    return publication::LoadTargets().size();
  };
  EXPECT_EQ(load(""), 0u);
  // One space after the header is enough to reject the file, although the line below it is good.
  EXPECT_EQ(load("ZELMORAN-MAP-SERVERS-1 \n" + line), 0u);
  // Pads the file to 65537 bytes, one more than 64 KiB. The good line at the top no longer counts,
  // so the size limit rejects the file as a whole.
  EXPECT_EQ(load(good + std::string(65537 - good.size(), 'x')), 0u);
  // The same sealed bytes in upper-case hex are refused; only the lower-case form is read.
  EXPECT_EQ(load("ZELMORAN-MAP-SERVERS-1\nhttps://a.example\t" + upper + "\n"), 0u);
  // A space instead of the tab spoils just that line, and the good one after it is still read.
  EXPECT_EQ(load("ZELMORAN-MAP-SERVERS-1\nhttps://a.example " + hex + "\n" + line), 1u);
  EXPECT_EQ(load("ZELMORAN-MAP-SERVERS-1\nhttp://a.example\t" + hex + "\n"), 0u);
  std::string ten = "ZELMORAN-MAP-SERVERS-1\n";
  for (int i = 0; i < 10; ++i) ten += line;
  // Ten copies of one line give eight entries: reading stops at the limit and does not merge equal
  // URLs.
  EXPECT_EQ(load(ten), 8u);
  // The last line may lack its line feed.
  EXPECT_EQ(load(good.substr(0, good.size() - 1)), 1u);

  // A key that is not the one the token was sealed with (another user's file) opens nothing.
  std::ofstream(profile.conf(), std::ios::binary | std::ios::trunc) << good;
  // The file on disk is the good one again, so only the replaced key can be the reason that
  // nothing is read.
  std::ofstream(profile.root() / "zelmoran" / "map-servers.key", std::ios::binary | std::ios::trunc)
      << std::string(32, '\x5a');
  EXPECT_TRUE(publication::LoadTargets().empty());
}

// Without APPDATA the links go to the same per-user folder as the settings,
// never into the working folder (a checkout would get the sealed tokens and
// their key in its root).
TEST(PublicationServers, WithoutAppDataTheLinksGoToTheUserConfigFolder) {
  zm_test::ProfileFolder profile;
  const std::filesystem::path xdg = profile.root() / "xdg";
  const std::filesystem::path work = profile.root() / "work";
  std::filesystem::create_directories(work);
  const char* previousXdg = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, because setting the variable below may invalidate the pointer that getenv
  // returned.
  const std::string savedXdg = previousXdg != nullptr ? previousXdg : "";
  const std::filesystem::path previousWork = std::filesystem::current_path();
  ::unsetenv("APPDATA");
  ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  std::filesystem::current_path(work);

  EXPECT_EQ(publication::ProfilePath(), xdg / "zelmoran" / "map-servers.conf");
  std::string error;
  // The results are kept and checked only after the environment is restored. A failing ASSERT
  // returns from the test at once and would leave later tests with this working folder and
  // XDG_CONFIG_HOME.
  const bool saved = publication::SaveTargets({{"https://a.example", kLinkedToken}}, error);
  const std::vector<MapPublicationTarget> read = publication::LoadTargets();

  // The working folder must be left before the profile is destroyed, because it lies inside the
  // tree that is then deleted.
  std::filesystem::current_path(previousWork);
  if (previousXdg != nullptr) ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(saved) << error;
  EXPECT_TRUE(std::filesystem::exists(xdg / "zelmoran" / "map-servers.conf"));
  EXPECT_TRUE(std::filesystem::is_empty(work)) << "the links were written into the working folder";
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].token, kLinkedToken);
}

TEST(PublicationServers, WebsiteJoinsTheTargetsUnlessLinked) {
  zm_test::ProfileFolder profile;
  const std::string website = "https://zelmoran.example";
  // Nothing is linked yet, so the website is the only target, and its token is empty.
  std::vector<MapPublicationTarget> targets = publication::PublicationTargets(website);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].url, website);
  EXPECT_TRUE(targets[0].token.empty());
  EXPECT_TRUE(publication::PublicationTargets("http://zelmoran.example").empty());

  std::string error;
  ASSERT_TRUE(publication::SaveTargets({{website, kLinkedToken}}, error));
  // The website is now linked under the same URL. It must appear once, with the saved token, and
  // not a second time without one.
  targets = publication::PublicationTargets(website);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].token, kLinkedToken);
}

TEST(PublicationServers, LinkAndUnlink) {
  zm_test::ProfileFolder profile;
  std::string error;
  EXPECT_FALSE(infra::adapters::LinkMapPublicationServer("http://a.example", kLinkedToken, error));
  EXPECT_EQ(error, "Use an HTTPS server URL and its dedicated map-publication token.");
  // Links s0 to s7, which fills the list.
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(infra::adapters::LinkMapPublicationServer("https://s" + std::to_string(i) + ".example", kLinkedToken, error));
  }
  const std::string eight = zm_test::ReadAll(profile.conf());
  EXPECT_FALSE(infra::adapters::LinkMapPublicationServer("https://ninth.example", kLinkedToken, error));
  EXPECT_EQ(error, "At most eight linked servers.");
  // The refused ninth link must leave the file unchanged to the byte.
  EXPECT_EQ(zm_test::ReadAll(profile.conf()), eight);
  // A linked URL takes its new token even with eight linked.
  ASSERT_TRUE(infra::adapters::LinkMapPublicationServer("https://s3.example", kOtherToken, error));
  // Index 3 is still s3, so a new token replaces the old one in place and does not move the server
  // to the end.
  EXPECT_EQ(publication::LoadTargets()[3].token, kOtherToken);

  ASSERT_TRUE(infra::adapters::UnlinkMapPublicationServer("https://s3.example", error));
  EXPECT_EQ(publication::LoadTargets().size(), 7u);
  // Unlinking what is not linked still succeeds and rewrites the file, without the lines reading skipped.
  std::ofstream(profile.conf(), std::ios::binary | std::ios::app) << "garbage line\n";
  ASSERT_TRUE(infra::adapters::UnlinkMapPublicationServer("https://nowhere.example", error));
  EXPECT_EQ(zm_test::ReadAll(profile.conf()).find("garbage"), std::string::npos);
  EXPECT_EQ(publication::LoadTargets().size(), 7u);
}

// The command line as the client's entry point runs it.
TEST(PublicationServers, Commands) {
  zm_test::ProfileFolder profile;
  const std::filesystem::path in = profile.Write("token.txt", kLinkedToken + "\n");
  const std::filesystem::path spaced = profile.Write("spaced.txt", kLinkedToken + " \n");
  // Runs one command with real streams, since the command reads the token from its input and
  // writes to FILE handles. An empty result means that the command was not taken, which differs
  // from any exit code.
  auto run = [&](const std::string& command, std::vector<std::string> arguments, const std::filesystem::path& input,
                 const std::string& website, std::string& out, std::string& err) {
    std::FILE* input_file = std::fopen(input.c_str(), "rb");
    std::FILE* out_file = std::tmpfile();
    std::FILE* err_file = std::tmpfile();
    const std::optional<int> code =
        infra::adapters::RunMapPublicationCommand(command, arguments, website, input_file, out_file, err_file);
    out = zm_test::ReadAndClose(out_file);
    err = zm_test::ReadAndClose(err_file);
    std::fclose(input_file);
    return code;
  };
  std::string out, err;
  EXPECT_EQ(run("--link-map-server", {"https://maps.example"}, in, "", out, err), 0);
  EXPECT_EQ(out, "Map publication server configuration saved.\n");
  // The line feed after a token is dropped, but the space before it is not, so this token is
  // refused with code 1.
  EXPECT_EQ(run("--link-map-server", {"https://other.example"}, spaced, "", out, err), 1);
  EXPECT_EQ(err, "Use an HTTPS server URL and its dedicated map-publication token.\n");
  EXPECT_EQ(run("--list-map-servers", {}, in, "https://zelmoran.example", out, err), 0);
  // Linked servers come first and the website follows them.
  EXPECT_EQ(out, "https://maps.example\nhttps://zelmoran.example\n");
  EXPECT_EQ(run("--unlink-map-server", {"https://maps.example"}, in, "", out, err), 0);
  EXPECT_EQ(out, "Map publication server configuration saved.\n");
  const std::filesystem::path map = profile.Write("arena.zmmap", "map");
  // The only link was removed just above and no website is given, so there is no target: code 2.
  EXPECT_EQ(run("--publish-map", {map.string()}, in, "", out, err), 2);
  EXPECT_EQ(err, "No map-publication server linked to this profile.\n");
  EXPECT_EQ(run("--version", {}, in, "", out, err), std::nullopt);
  // Without a map path the command is not taken at all, just like an unknown one.
  EXPECT_EQ(run("--publish-map", {}, in, "", out, err), std::nullopt);
}

}  // namespace
