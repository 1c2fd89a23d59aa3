// Catalog and package transfers against the TLS update-service stand-in.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

#include "infra/adapters/updates/transfer.h"
#include "tests/updates/update_fixtures.h"

namespace {

using namespace update_test;
namespace updates = infra::adapters::updates;

// Member order matters. The certificates are written into scratch, and the service reads them when
// it is built; destruction runs backwards, so the server thread has ended before the folder is
// removed.
class UpdateTransfer : public ::testing::Test {
protected:
    Scratch scratch{"update_transfer"};
    TestTls tls{scratch.root};
    UpdateService service{tls};
    std::atomic<bool> cancel{false};
    updates::TransferOptions options;
    fs::path target = scratch.root / "package.nupkg";
    std::vector<int> progress;

    void SetUp() override {
        // Makes the client accept the test authority. Without it the connection fails before any
        // request is served, as a later test shows.
        options.caFile = tls.caFile.string();
        // Reports unlimited space, so the disk of the machine running the tests does not decide a
        // result.
        options.freeSpace = [](const fs::path&) { return std::optional<std::uint64_t>(UINT64_MAX); };
    }
    // The "body:" prefix keeps an empty answer apart from an error text: a 404 gives "body:", a
    // refusal gives the bare message.
    std::string CatalogOutcome() {
        try {
            return "body:" + updates::Catalog(service.Origin(), cancel, options);
        } catch (const std::exception& failure) {
            return failure.what();
        }
    }
    // "ok", "false" or the error text; the target must be gone after an error.
    std::string DownloadOutcome(const json& entry) {
        // Several downloads may run in one test, and each should be judged by its own progress
        // values.
        progress.clear();
        try {
            const bool ok = updates::Download(service.Origin(), entry, target, cancel,
                                              [this](int value) { progress.push_back(value); }, options);
            return ok ? "ok" : "false";
        } catch (const std::exception& failure) {
            // The target is checked on the error path alone; a plain false comes back without this
            // check.
            EXPECT_FALSE(fs::exists(target)) << failure.what();
            return failure.what();
        }
    }
};

TEST_F(UpdateTransfer, CatalogAnswers) {
    EXPECT_EQ(CatalogOutcome(), "body:");  // nothing published: 404
    service.SetCatalog("", 200);
    EXPECT_EQ(CatalogOutcome(), "body:");
    // The largest catalog accepted is 262'144 bytes; one byte more is refused, not cut short.
    service.SetCatalog(std::string(262'144, 'c'));
    EXPECT_EQ(CatalogOutcome(), "body:" + std::string(262'144, 'c'));
    service.SetCatalog(std::string(262'145, 'c'));
    EXPECT_EQ(CatalogOutcome(), "Fichier trop volumineux.");
    // Redirects are refused like server errors. The 301 answer carries a Location header, so
    // following it would show up as a different outcome.
    for (int status : {301, 302, 500, 403}) {
        service.SetCatalog("x", status);
        EXPECT_EQ(CatalogOutcome(), "Téléchargement refusé par le serveur.") << status;
    }
}

TEST_F(UpdateTransfer, AddressesAndPeersThatAreRefused) {
    EXPECT_STREQ([&] {
        try {
            updates::Catalog("http://127.0.0.1:1", cancel, options);
        } catch (const std::exception& failure) {
            return std::string(failure.what());
        }
        return std::string();
    }().c_str(), "Adresse de mise à jour invalide.");
    // A certificate from an authority the client does not trust.
    options.caFile.clear();
    service.SetCatalog("x");
    EXPECT_EQ(CatalogOutcome(), "Serveur de mise à jour indisponible.");
    // The handshake fails first, so the published catalog is never asked for.
    EXPECT_EQ(service.CatalogRequests(), 0);
}

TEST_F(UpdateTransfer, PlainHttpReachesOnlyALoopbackServiceItWasAdmittedFor) {
    httplib::Server plain;
    plain.Get("/api/v1/updates/linux-x64/stable",
              [](const httplib::Request&, httplib::Response& response) { response.set_content("local", "text/plain"); });
    const int port = plain.bind_to_any_port("127.0.0.1");
    // Stands before the thread is started, because a failed ASSERT returns at once and a thread
    // left unjoined would end the whole program.
    ASSERT_GT(port, 0);
    std::thread serving([&] { plain.listen_after_bind(); });
    while (!plain.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto outcome = [&](const std::string& origin) {
        try {
            return "body:" + updates::Catalog(origin, cancel, options);
        } catch (const std::exception& failure) {
            return std::string(failure.what());
        }
    };
    const std::string local = "http://127.0.0.1:" + std::to_string(port);
    // The same origin is tried before and after allowLoopback is set, so the flag alone makes the
    // difference.
    EXPECT_EQ(outcome(local), "Adresse de mise à jour invalide.");
    options.allowLoopback = true;
    EXPECT_EQ(outcome(local), "body:local");
    // Even with the flag set these are refused: a loopback address without a port, a private
    // network address, the name localhost, a longer name that begins with it, and another scheme.
    for (const char* refused : {"http://127.0.0.1", "http://10.1.2.3:8080", "http://localhost:8080",
                                "http://localhost.example.org:8080",
                                "ftp://127.0.0.1:21"}) {
        EXPECT_EQ(outcome(refused), "Adresse de mise à jour invalide.") << refused;
    }
    // The listening call returns after stop, so joining before it would hang.
    plain.stop();
    serving.join();
}

TEST_F(UpdateTransfer, AServiceThatNeverAnswersTimesOut) {
    // A socket that listens but never speaks: the connection is made, the handshake never ends.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which lets the system choose a free one; getsockname then reads back
    // which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // The system completes connections for a listening socket by itself, so the client connects
    // although accept is not called, and then waits for a handshake answer.
    ASSERT_EQ(::listen(listener, 4), 0);
    // Keeps the test short; the limit has to end a stalled handshake, since the connection itself
    // succeeds.
    options.connectMs = 200;
    std::string outcome;
    try {
        updates::Catalog("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)), cancel, options);
    } catch (const std::exception& failure) {
        outcome = failure.what();
    }
    ::close(listener);
    EXPECT_EQ(outcome, "Serveur de mise à jour indisponible.");
}

TEST_F(UpdateTransfer, APackageIsWrittenAndVerified) {
    std::string bytes(300'000, '\0');
    // The values repeat every 251 bytes, which does not divide the service's 65'536-byte chunks,
    // so a lost, repeated or swapped full chunk changes the content. At 300'000 bytes the body
    // takes several chunks.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
    service.SetPackage("Zelmoran-1-full.nupkg", {bytes});
    ASSERT_EQ(DownloadOutcome(Entry("Zelmoran-1-full.nupkg", bytes, "1")), "ok");
    EXPECT_EQ(ReadWhole(target), bytes);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    // Progress may repeat a value but not fall. It has to begin below 100 and end there, so a
    // single report at the end would not pass.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LT(progress.front(), 100);
}

TEST_F(UpdateTransfer, PackageFailuresLeaveNoFile) {
    const std::string bytes(5000, 'p');
    const json entry = Entry("Zelmoran-1-full.nupkg", bytes, "1");
    struct Case {
        const char* what;
        UpdateService::Package package;
        std::string expected;
    };
    // The entry promises 5000 bytes of 'p' throughout and the service varies. 'q' bytes have the
    // right size and fail on the hash, 4999 and 5001 bytes fail on the size, and the cut-off
    // answer announces 5000 bytes but stops after 2000.
    const std::vector<Case> cases = {
        {"bytes that differ", {std::string(5000, 'q')}, "Vérification du fichier échouée."},
        {"one byte short", {bytes.substr(1)}, "Fichier incomplet."},
        {"one byte long", {bytes, 200, -1, false, "x"}, "Fichier trop volumineux."},
        {"refused", {bytes, 403}, "Téléchargement refusé par le serveur."},
        {"cut off", {bytes, 200, 2000}, "Connexion interrompue. Réessaie."},
    };
    for (const Case& c : cases) {
        service.SetPackage("Zelmoran-1-full.nupkg", c.package);
        // Puts a file at the target first, so even a refusal that delivers no body has to remove
        // what was there.
        WriteWhole(target, "an earlier partial file");
        EXPECT_EQ(DownloadOutcome(entry), c.expected) << c.what;
    }
    // An unpublished package reads as incomplete, while a 403 reads as refused.
    EXPECT_EQ(DownloadOutcome(Entry("Zelmoran-2-full.nupkg", bytes, "2")), "Fichier incomplet.");  // 404
    json outOfRange = entry;
    outOfRange["Size"] = 536'870'913;
    // A size out of range is answered with false and not with an exception.
    EXPECT_EQ(DownloadOutcome(outOfRange), "false");
    // An array has no named fields, so the JSON library's own error passes through Download
    // unchanged.
    EXPECT_NE(DownloadOutcome(json::array()).find("type_error.304"), std::string::npos);
    // A cut-off download succeeds when it is asked for again.
    service.SetPackage("Zelmoran-1-full.nupkg", {bytes});
    EXPECT_EQ(DownloadOutcome(entry), "ok");
}

TEST_F(UpdateTransfer, FreeSpaceOfThreeTimesThePackageIsEnough) {
    const std::string bytes(1000, 'p');
    service.SetPackage("Zelmoran-1-full.nupkg", {bytes});
    // A package of 1000 bytes needs 3000 free: 2999 is refused and 3000 is enough.
    std::uint64_t space = 2999;
    options.freeSpace = [&space](const fs::path&) { return std::optional<std::uint64_t>(space); };
    EXPECT_EQ(DownloadOutcome(Entry("Zelmoran-1-full.nupkg", bytes, "1")),
              "Espace disque insuffisant pour installer la mise à jour.");
    // An empty optional stands for space that could not be determined, and it is treated like too
    // little.
    options.freeSpace = [](const fs::path&) { return std::optional<std::uint64_t>(); };
    EXPECT_EQ(DownloadOutcome(Entry("Zelmoran-1-full.nupkg", bytes, "1")),
              "Espace disque insuffisant pour installer la mise à jour.");
    space = 3000;
    options.freeSpace = [&space](const fs::path&) { return std::optional<std::uint64_t>(space); };
    EXPECT_EQ(DownloadOutcome(Entry("Zelmoran-1-full.nupkg", bytes, "1")), "ok");
}

TEST_F(UpdateTransfer, CancellingStopsAtTheNextChunkAndDeletesThePartialFile) {
    const std::string bytes(400'000, 'p');
    // The last argument holds the body back after the first chunk. The callback cancels on the
    // first progress report, so Download has to end without receiving the remaining bytes.
    service.SetPackage("Zelmoran-1-full.nupkg", {bytes, 200, -1, true});
    progress.clear();
    std::string outcome;
    try {
        updates::Download(service.Origin(), Entry("Zelmoran-1-full.nupkg", bytes, "1"), target, cancel,
                          [this](int) { cancel = true; }, options);
    } catch (const std::exception& failure) {
        outcome = failure.what();
    }
    // Lets the waiting server side go on; it has been held since the first chunk.
    service.Release();
    EXPECT_EQ(outcome, "Téléchargement interrompu.");
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(UpdateTransfer, TheBodyDeadlineCountsFromTheStatus) {
    const std::string bytes(400'000, 'p');
    service.SetPackage("Zelmoran-1-full.nupkg", {bytes});
    // Each look at the clock is a minute later: the deadline passes during the body.
    auto now = std::chrono::steady_clock::now();
    // The lambda advances the captured time and returns it, so ten looks make ten minutes without
    // any real waiting. The cancel flag stays false, so the message is due to the clock.
    options.now = [&now] { return now += std::chrono::seconds(60); };
    options.receiveMs = INT32_MAX;
    EXPECT_EQ(DownloadOutcome(Entry("Zelmoran-1-full.nupkg", bytes, "1")), "Téléchargement interrompu.");
}

}  // namespace
