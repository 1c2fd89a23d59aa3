// Every per-user file the client reads, damaged one at a time: each is named
// once in the log with its path and why it failed, and its reader falls back
// as it always did.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "application/client/session/client_ports.h"
#include "infra/adapters/accounts/client/credential_vault.h"
#include "infra/adapters/client_files/local_collection_file.h"
#include "infra/adapters/client_files/local_session_adapter.h"
#include "infra/adapters/client_files/profile_frame_files.h"
#include "infra/adapters/client_files/settings_file.h"
#include "infra/adapters/tutorial_store_adapter.h"
#include "infra/replay/replay_archive.h"
#include "tests/maps/temp_folder.h"
#include "tests/replay/replay_fixtures.h"
#include "tests/support/acting_as.h"
#include "tests/support/file_log_lines.h"
#include "tests/support/read_text.h"

namespace {

namespace fs = std::filesystem;

// The parent folders come first because an ofstream opens no file in a folder that is absent. The
// stream is a temporary, so it is flushed and closed when the statement ends, and a reader called
// next sees all the bytes.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One case of the tables below. The test calls `damage` first, then `read` twice on the same
// folder. The path `damage` returns is the one the log line must name, which is not necessarily
// the file it changed. `reason` is compared with the start of the text after that path, so it may
// leave out the end of the line.
struct DamagedFile {
    const char* what;
    // Makes the damaged file under the folder and returns its path.
    std::function<fs::path(const fs::path& folder)> damage;
    // Reads it as the client does; false when the reader did not fall back.
    std::function<bool(const fs::path& folder)> read;
    // What the line says is wrong with it; any reason when empty.
    std::string reason = {};
};

// Shared by EquippedFrame, which writes under this account's folder, and the readers that look
// there. With two different ids the reader would meet a missing file instead of a damaged one.
const std::string kAccount = "2f9d3c41-7a6b-4e58-9c0d-1e2f3a4b5c6d";

// Each call builds a new vault object, so a Save and a later Read share nothing here but the
// folder on disk.
infra::adapters::accounts::CredentialVault VaultIn(const fs::path& folder) {
    infra::adapters::accounts::CredentialVault vault;
    vault.directory = (folder / "accounts").string();
    return vault;
}

// Only UnreadableVault counts as a refusal. A Read that returns, with or without a sign-in, gives
// false, and any other exception leaves the function and fails the test.
bool VaultRefused(const fs::path& folder) {
    try {
        VaultIn(folder).Read();
    } catch (const infra::adapters::accounts::UnreadableVault&) {
        return true;
    }
    return false;
}

// A stored sign-in whose vault or key `damage` then spoils; returns the
// spoilt file.
DamagedFile StoredSignIn(const char* what, bool key, std::function<void(const fs::path& file)> damage,
                         std::string reason) {
    // `key` and `damage` are captured by value, because the lambda runs from the case table long
    // after this call has returned.
    return {what,
            [key, damage](const fs::path& folder) {
                const auto vault = VaultIn(folder);
                // Save has to run before the damage: it puts both the vault and its key on disk,
                // and some damages read the file back to spoil part of it.
                vault.Save(R"({"accessToken":"a"})");
                const fs::path file = key ? vault.KeyPath() : vault.Path();
                damage(file);
                return file;
            },
            VaultRefused, std::move(reason)};
}

// The file goes first, since a folder cannot be created where a regular file stands. The inner
// folder keeps the new one from being empty, so a plain remove or a rename over it fails too.
void ReplaceByFolder(const fs::path& file) {
    fs::remove(file);
    fs::create_directories(file / "inside");
}

// Writes `bytes` as the folder's file `name`.
std::function<fs::path(const fs::path& folder)> Written(const char* name, std::string bytes) {
    // `bytes` is copied into the lambda, but `name` is only a copied pointer: pass a string
    // literal, or text that outlives the case table.
    return [name, bytes](const fs::path& folder) {
        WriteBytes(folder / name, bytes);
        return folder / name;
    };
}

// Writes `bytes` as the equipped profile frame of kAccount.
std::function<fs::path(const fs::path& folder)> EquippedFrame(std::string bytes) {
    return [bytes](const fs::path& folder) {
        // The folder is worked out by the adapter's own function, so the test follows the layout
        // that LoadProfileFrameHistory reads.
        const fs::path equipped = infra::adapters::ProfileAccountFolder(folder / "profile-frames", kAccount) / "equipped";
        WriteBytes(equipped, bytes);
        return equipped;
    };
}

// The readers as the client calls them, each true when it fell back.
bool PresetRefused(const fs::path& folder) {
    application::client::LocalSessionConfig config;
    return !infra::adapters::LocalSessionAdapter(folder / "local_session.cfg").LoadPreset(config);
}

bool CollectionIsDefault(const fs::path& folder) {
    // Equality with a default-constructed preference is the whole test of falling back; that the
    // file was met at all is proved by the log line the caller counts.
    return infra::adapters::ReadLocalCollectionFile(folder / "local-collection-v1.txt") ==
           infra::adapters::LocalCollectionPreference{};
}

bool EquippedFrameUnread(const fs::path& folder) {
    // -2 is what the history holds when the equipped file is there but gives no frame, be it for
    // its text, its emptiness or its permissions.
    return infra::adapters::LoadProfileFrameHistory(folder / "profile-frames", kAccount).equippedFrame == -2;
}

// "o" and "m" are the folder and file name of the saved demo, replays/o/m.zmr, the path the replay
// cases return.
bool ReplayRefused(const fs::path& folder) { return !infra::replay::LoadDemo(folder / "replays", "o", "m"); }

TEST(DamagedFiles, EachIsNamedOnceWithItsReason) {
    const std::vector<DamagedFile> cases = {
        {"settings",
         Written("settings.json", "\x89PNG not settings"),
         [](const fs::path& folder) {
             // Nothing reads: every setting stays as the game gave it.
             application::client::ClientSettings settings;
             // The result of Load is dropped here: the case is about the settings themselves,
             // which must still equal a fresh object after the failed read.
             infra::adapters::JsonSettingsAdapter(folder / "settings.json").Load(settings);
             return settings == application::client::ClientSettings{};
         },
         "it does not start with an object at byte 0; none of its settings reads, so every setting is its default; "},
        {"stored sign-in",
         [](const fs::path& folder) {
             const auto vault = VaultIn(folder);
             vault.Save(R"({"accessToken":"a"})");
             std::string bytes = zm_test::ReadText(vault.Path());
             // One bit of the middle byte changes and the length stays the same, so no size check
             // can catch this damage.
             bytes[bytes.size() / 2] ^= 0x20;
             WriteBytes(vault.Path(), bytes);
             return fs::path(vault.Path());
         },
         VaultRefused},
        {"the stored sign-in's key",
         [](const fs::path& folder) {
             const auto vault = VaultIn(folder);
             vault.Save(R"({"accessToken":"a"})");
             // Five bytes in place of the 32 of a key. The case gives no reason text, so any
             // reason passes.
             WriteBytes(vault.KeyPath(), "short");
             return fs::path(vault.KeyPath());
         },
         VaultRefused},
        StoredSignIn("a 50 MB vault", false, [](const fs::path& file) { WriteBytes(file, std::string(50 << 20, 'v')); },
                     "it holds 52428800 bytes, more than a vault ever holds (65536 bytes)"),
        StoredSignIn("a folder in the vault's place", false, ReplaceByFolder, "a folder stands in its place"),
        StoredSignIn("a cut key", true,
                     [](const fs::path& file) { WriteBytes(file, zm_test::ReadText(file).substr(0, 20)); },
                     "it holds 20 bytes, not the 32 bytes of a key"),
        StoredSignIn("random bytes for a key", true,
                     [](const fs::path& file) {
                         std::string noise(77, '\0');
                         // The bytes look random but are the same on each run, so a failure can be
                         // repeated. For example, i = 0 gives 0, and i = 1 gives 2654435761 >> 11
                         // = 1296111, whose low byte is 0xEF.
                         for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 11);
                         WriteBytes(file, noise);
                     },
                     "it holds 77 bytes, more than a key ever holds (32 bytes)"),
        StoredSignIn("a huge key", true, [](const fs::path& file) { WriteBytes(file, std::string(1 << 20, 'k')); },
                     "it holds 1048576 bytes, more than a key ever holds (32 bytes)"),
        StoredSignIn("a folder in the key's place", true, ReplaceByFolder, "a folder stands in its place"),
        // The seal cannot tell which of the two was spoilt: the line names both.
        {"a key with one bit flipped",
         [](const fs::path& folder) {
             // A folder of its own: the flipped vault above gives the same line.
             const auto vault = VaultIn(folder / "second");
             vault.Save(R"({"accessToken":"a"})");
             std::string key = zm_test::ReadText(vault.KeyPath());
             // The key keeps its length, so it passes as a key and the failure comes only when the
             // vault is opened with it.
             key[7] ^= 0x04;
             WriteBytes(vault.KeyPath(), key);
             // The key was changed, yet the vault's path is returned: the log line is about the
             // vault, and names the key within its reason.
             return fs::path(vault.Path());
         },
         [](const fs::path& folder) { return VaultRefused(folder / "second"); },
         "it does not open with the key in <key>: this vault or that key is damaged"},
        {"tutorial progress",
         Written("tutorial.progress", "ZMTUTORIAL_PROGRESS 5 1 garbage"),
         [](const fs::path& folder) {
             // The first path names a file that is never made, so the progress file is the only
             // one here to complain about.
             const application::tutorial::Progress progress =
                 infra::adapters::TutorialStoreAdapter(folder / "none.zmtutorial", folder / "tutorial.progress")
                     .LoadProgress();
             return progress.completed == 0 && progress.chapter == 0;
         }},
        {"custom-match preset", Written("local_session.cfg", "\"My game\"\n\"maps/ziv5.zmmap\"\n99\n"), PresetRefused},
        {"custom-match preset with one byte flipped",
         Written("local_session.cfg", "\"My game\"\n\"maps/\xfaiv5.zmmap\"\n8 1 0 0\n"),
         [](const fs::path& folder) {
             // The map path is refused, the rest is kept.
             application::client::LocalSessionConfig config;
             // Kept before the load, so the check holds whatever the default map path is. In the
             // file the byte 0xFA stands where "z" (0x7A) was, one bit away, and 0xFA occurs
             // nowhere in UTF-8.
             const std::string map = config.mapPath;
             // LoadPreset must stay first in the chain: `&&` runs left to right, and the fields
             // after it are those the load has filled in. A refused preset thus returns false and
             // still hands over its readable parts.
             return !infra::adapters::LocalSessionAdapter(folder / "local_session.cfg").LoadPreset(config) &&
                    config.mapPath == map && config.serverName == "My game" && config.maxPlayers == 8;
         },
         "the map path is not UTF-8 text"},
        {"custom-match preset cut short",
         Written("local_session.cfg", "\"My game\"\n\"maps/zi"),
         [](const fs::path& folder) {
             application::client::LocalSessionConfig config;
             // The text ends inside the second quoted string. The complete first line is kept as
             // the server name, while the load as a whole still reports failure.
             return !infra::adapters::LocalSessionAdapter(folder / "local_session.cfg").LoadPreset(config) &&
                    config.serverName == "My game";
         },
         "the map path, the player count, the mode, the score limit and the time limit cannot be read; "},
        {"custom-match preset as a folder",
         [](const fs::path& folder) {
             fs::create_directories(folder / "local_session.cfg");
             return folder / "local_session.cfg";
         },
         PresetRefused},
        {"cosmetic choice", Written("local-collection-v1.txt", "1 7 9 0 0\n"), CollectionIsDefault},
        {"profile frame", EquippedFrame("frame seven\n"), EquippedFrameUnread},
        {"empty profile frame", EquippedFrame(""), EquippedFrameUnread},
        {"replay cut short",
         [](const fs::path& folder) {
             // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda
             // must return a path.
             EXPECT_TRUE(infra::replay::SaveDemo(folder / "replays", replay_fixtures::MinimalDemo(), 5));
             const fs::path path = folder / "replays" / "o" / "m.zmr";
             // The whole stream again, cut before its last frame ends.
             gzFile in = gzopen(path.c_str(), "rb");
             std::string plain;
             char buffer[4096];
             // gzread gives 0 at the end and a negative number on an error, and both end the loop.
             for (int got; (got = gzread(in, buffer, sizeof buffer)) > 0;) plain.append(buffer, static_cast<size_t>(got));
             gzclose(in);
             // Compressing the shortened bytes anew makes a complete gzip file with a matching
             // checksum. The damage is then found by the replay reader in the content, not by zlib
             // in the container.
             gzFile out = gzopen(path.c_str(), "wb1");
             // Drops the last three bytes. The stream must be at least that long, or the unsigned
             // subtraction wraps round.
             gzwrite(out, plain.data(), static_cast<unsigned>(plain.size() - 3));
             gzclose(out);
             return path;
         },
         ReplayRefused},
    };
    for (const DamagedFile& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path path = c.damage(folder.path());
        // Set up after the damage and before the first read, so that both reads fall within its
        // span.
        zm_test::FileLogLines lines;
        EXPECT_TRUE(c.read(folder.path())) << "the reader did not fall back";
        // The second read must fall back just as the first did, and together with the count below
        // it shows that a repeated read adds no second line.
        EXPECT_TRUE(c.read(folder.path()));
        const std::vector<std::string> logged = lines.Take();
        // ASSERT, since the checks after it index logged[0]. It leaves the whole test, so the
        // cases after a failing one do not run.
        ASSERT_EQ(logged.size(), 1u) << (logged.empty() ? "nothing logged" : logged.back());
        const std::string start = "FILES: cannot read " + path.string() + ": ";
        // With position 0 as its limit, rfind can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(logged[0].rfind(start, 0), 0u) << logged[0];
        // Needed for the cases without a reason: an empty string is found at start.size() even
        // when nothing follows the path.
        EXPECT_GT(logged[0].size(), start.size()) << "no reason given";
        std::string reason = c.reason;
        const std::string keyMark = "<key>";
        // The key's path lies in a temporary folder and is known only now, so the table holds a
        // mark and the copy of the reason gets the real path, beside the vault.
        if (const size_t at = reason.find(keyMark); at != std::string::npos) {
            reason.replace(at, keyMark.size(), (path.parent_path() / "credentials.key").string());
        }
        // Finding the reason exactly at start.size() means it follows the path directly; whatever
        // comes after it is not compared.
        EXPECT_EQ(logged[0].find(reason, start.size()), start.size()) << logged[0];
    }
}

// A per-user file its owner may not read (mode 000) gives one reason in
// every file's line, whichever reader met it (the graphics start marker's
// test, with the client's libraries, checks the same line).
TEST(DamagedFiles, AFileItsOwnerMayNotReadReadsOneWayForEveryFile) {
    // Used as both user and group id when the test runs as root; it must differ from 0.
    constexpr uid_t kPlayer = 65534;
    const auto signIn = [](const fs::path& folder, bool key) {
        const auto vault = VaultIn(folder);
        vault.Save(R"({"accessToken":"a"})");
        return fs::path(key ? vault.KeyPath() : vault.Path());
    };
    const std::vector<DamagedFile> cases = {
        {"settings", Written("settings.json", "{}\n"),
         [](const fs::path& folder) {
             application::client::ClientSettings settings;
             // The file is an empty object with no setting to compare, so the result of Load tells
             // whether it was read.
             return !infra::adapters::JsonSettingsAdapter(folder / "settings.json").Load(settings);
         }},
        {"stored sign-in", [&](const fs::path& folder) { return signIn(folder, false); }, VaultRefused},
        {"the stored sign-in's key", [&](const fs::path& folder) { return signIn(folder, true); }, VaultRefused},
        {"tutorial progress", Written("tutorial.progress", "ZMTUTORIAL_PROGRESS 5 1 0 0\n"),
         [](const fs::path& folder) {
             return infra::adapters::TutorialStoreAdapter(folder / "none.zmtutorial", folder / "tutorial.progress")
                        .LoadProgress()
                        .completed == 0;
         }},
        {"custom-match preset", Written("local_session.cfg", "\"My game\"\n\"maps/ziv5.zmmap\"\n8 1 0 0\n"),
         PresetRefused},
        {"cosmetic choice", Written("local-collection-v1.txt", "1 7 9 0 0\n"), CollectionIsDefault},
        {"profile frame", EquippedFrame("3\n"), EquippedFrameUnread},
        {"replay",
         [](const fs::path& folder) {
             EXPECT_TRUE(infra::replay::SaveDemo(folder / "replays", replay_fixtures::MinimalDemo(), 5));
             return folder / "replays" / "o" / "m.zmr";
         },
         ReplayRefused},
    };
    // Root reads a file whatever its mode, so under root the files are handed to another user and
    // read as that user.
    const bool root = ::geteuid() == 0;
    for (const DamagedFile& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path path = c.damage(folder.path());
        if (root) {
            // The iterator yields what is inside the folder but not the folder itself, which
            // therefore gets its own chown below.
            for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
                ASSERT_EQ(::lchown(entry.path().c_str(), kPlayer, kPlayer), 0);
            }
            ASSERT_EQ(::chown(folder.path().c_str(), kPlayer, kPlayer), 0);
        }
        // Comes last, when the file is written and has its final owner. Mode 0 shuts out the owner
        // too.
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
        zm_test::FileLogLines lines;
        {
            // The inner block ends the change of user before the log lines are taken and the
            // temporary folder is cleared.
            const zm_test::ActingAs acting(kPlayer);
            EXPECT_TRUE(c.read(folder.path())) << "the reader did not fall back";
            EXPECT_TRUE(c.read(folder.path()));
        }
        const std::vector<std::string> logged = lines.Take();
        ASSERT_EQ(logged.size(), 1u) << (logged.empty() ? "nothing logged" : logged.back());
        // `reason` plays no part here: one fixed text is expected for each reader, and only the
        // start of the line is compared.
        EXPECT_EQ(logged[0].rfind("FILES: cannot read " + path.string() + ": its permissions do not let its owner read it", 0),
                  0u)
            << logged[0];
    }
}

TEST(DamagedFiles, MissingFilesAreNotReported) {
    TempFolder folder;
    zm_test::FileLogLines lines;
    application::client::ClientSettings settings;
    EXPECT_FALSE(infra::adapters::JsonSettingsAdapter(folder / "settings.json").Load(settings));
    // A missing vault is an empty result, not an UnreadableVault; a throw here would fail the
    // test.
    EXPECT_FALSE(VaultIn(folder.path()).Read());
    // The result is dropped here, as for the collection and the frame history below: these calls
    // are made only to show that they log nothing.
    infra::adapters::TutorialStoreAdapter(folder / "none.zmtutorial", folder / "tutorial.progress").LoadProgress();
    application::client::LocalSessionConfig config;
    EXPECT_FALSE(infra::adapters::LocalSessionAdapter(folder / "local_session.cfg").LoadPreset(config));
    infra::adapters::ReadLocalCollectionFile(folder / "local-collection-v1.txt");
    infra::adapters::LoadProfileFrameHistory(folder / "profile-frames", kAccount);
    EXPECT_FALSE(infra::replay::LoadDemo(folder / "replays", "o", "m"));
    EXPECT_TRUE(infra::replay::RecentDemos(folder / "replays", "o", 5).empty());
    // One check covers all the readers above, so a stray line fails it without telling which call
    // wrote it.
    EXPECT_TRUE(lines.Take().empty());
}

}  // namespace
