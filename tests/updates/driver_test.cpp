// The update driver of an installed copy against the TLS update-service
// stand-in: checks, downloads, the hand-over and what each failure shows.

#include <gtest/gtest.h>

#include "infra/adapters/updates/update_adapter.h"
#include "infra/adapters/updates/update_runtime.h"
#include "tests/updates/update_fixtures.h"

namespace {

using namespace update_test;
using application::client::UpdateStatus;
using infra::adapters::UpdateAdapter;

// Publish uses this name both in the catalog entry and for the served file, and the tests look for
// the download under it in the packages folder.
constexpr char kName[] = "Zelmoran-0.4.303-full.nupkg";

// Runs a real adapter against a local TLS service. Publish sets what the service offers, Options
// points the adapter at it, and WaitFor polls for the outcome. The members depend on their order:
// tls needs the scratch folder and service needs tls, and they are destroyed in reverse. Each test
// creates its adapter as a local, so the adapter is gone before the service is. In the states used
// here, 2 means no newer release, 3 a release found, 5 ready to install and 6 failed.
class UpdateDriver : public ::testing::Test {
protected:
    Scratch scratch{"update_driver"};
    TestTls tls{scratch.root};
    UpdateService service{tls};
    fs::path install = scratch.root / "install";
    fs::path user = scratch.root / "user";
    // The package the catalog describes. A test may replace it, but has to do so before Publish,
    // which builds the entry from the current value.
    std::string package = Archive({{"sq.version", "0.4.303"}, {"zelmoran", "new program"}});

    // This file is what makes the folder an installed copy; without it the adapter stays inert.
    // Its version is one below the published 0.4.303.
    void SetUp() override { WriteWhole(install / "sq.version", "0.4.302"); }

    infra::adapters::UpdateAdapterOptions Options() {
        infra::adapters::UpdateAdapterOptions options;
        options.programFolder = install;
        options.program = install / "zelmoran";
        options.origin = service.Origin();
        options.releaseKey = TestKey().publicBase64;
        options.userFolder = user;
        options.transfer.caFile = tls.caFile.string();
        options.wallClock = [] { return kNow; };
        return options;
    }
    // The entry describes `package` while the service delivers `served`. Passing different bytes
    // gives a correctly signed catalog whose download does not match it.
    void Publish(std::uint64_t sequence, const std::string& served, const SigningKey& key = TestKey()) {
        service.SetCatalog(SignedCatalog(Payload(sequence, json::array({Entry(kName, package, "0.4.303")})), key));
        service.SetPackage(kName, {served});
    }
    // Polls until the state is one of `until`; every status seen is kept.
    UpdateStatus WaitFor(UpdateAdapter& adapter, std::initializer_list<int> until) {
        // The steady clock keeps the time limit independent of changes to the system time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            if (auto status = adapter.Poll()) {
                seen.push_back(*status);
                // Other states, such as progress during a download, are recorded and passed over.
                for (int state : until) {
                    if (status->state == state) return *status;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Marks the test as failed without ending it; the caller goes on with a default status.
        ADD_FAILURE() << "no status in time";
        return {};
    }
    // Checks, and downloads the release found; the status the download ended with.
    UpdateStatus CheckAndDownload(UpdateAdapter& adapter) {
        adapter.Check();
        const UpdateStatus found = WaitFor(adapter, {2, 3, 6});
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with
        // a result does not allow.
        EXPECT_EQ(found.state, 3) << found.message;
        adapter.Download();
        return WaitFor(adapter, {5, 6});
    }
    std::vector<UpdateStatus> seen;
};

TEST_F(UpdateDriver, ACopyThatIsNotInstalledStaysInert) {
    fs::remove(install / "sq.version");
    UpdateAdapter adapter(false, Options());
    adapter.Check();
    adapter.Download();
    // Gives any background work time to show itself before the test concludes that there is none.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(adapter.Poll().has_value());
    std::string message;
    EXPECT_FALSE(adapter.PrepareRestart(message));
    EXPECT_EQ(message, "Mise à jour pas encore prête.");
    EXPECT_EQ(service.CatalogRequests(), 0);
}

TEST_F(UpdateDriver, ASignedReleaseIsFoundDownloadedAndAppliedAtTheNextStart) {
    Publish(7, package);
    UpdateAdapter adapter(false, Options());
    adapter.Download();  // nothing found yet: ignored
    EXPECT_FALSE(adapter.Poll().has_value());
    adapter.Check();
    adapter.Check();  // pending: ignored
    const UpdateStatus found = WaitFor(adapter, {2, 3, 6});
    ASSERT_EQ(found.state, 3) << found.message;
    EXPECT_EQ(found.version, "0.4.303");
    EXPECT_EQ(found.message, "Une nouvelle version est disponible.");
    EXPECT_EQ(service.CatalogRequests(), 1);
    // The sequence is stored as soon as the catalog is accepted, before anything is downloaded.
    EXPECT_EQ(ReadWhole(user / "release-revision.txt"), "7");

    adapter.Download();
    const UpdateStatus ready = WaitFor(adapter, {5, 6});
    ASSERT_EQ(ready.state, 5) << ready.message;
    EXPECT_EQ(ready.version, "0.4.303");
    EXPECT_EQ(ready.percent, 100);
    EXPECT_EQ(ready.message, "Installation au redémarrage…");
    EXPECT_EQ(ReadWhole(install / "packages" / kName), package);
    // A ready release is only reported again; a check is ignored.
    adapter.Check();
    adapter.Download();
    EXPECT_EQ(WaitFor(adapter, {5}).state, 5);

    // A marker text: a successful PrepareRestart must leave the message alone.
    std::string message = "untouched";
    ASSERT_TRUE(adapter.PrepareRestart(message));
    EXPECT_EQ(message, "untouched");
    std::string applied;
    // The marker names this process, which counts as the exited client here.
    ASSERT_EQ(infra::adapters::updates::ApplyPendingUpdate(install, applied),
              infra::adapters::updates::ApplyResult::Applied)
        << applied;
    EXPECT_EQ(ReadWhole(install / "zelmoran"), "new program");
    EXPECT_EQ(infra::adapters::updates::InstalledVersion(install), "0.4.303");
}

TEST_F(UpdateDriver, CheckOutcomes) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        int state;
        std::string message;
        // Only an accepted catalog moves the last accepted sequence.
        std::string revision = "5";
    };
    // The preparations are functions, not finished values, because all cases share one service and
    // each must set it up right before its own check. The two catalogs with sequence 3 are also
    // older than the stored 5, yet they report the signature and the channel: those are judged
    // before the age. A catalog that offers only the installed version is still accepted and moves
    // the sequence to 6. The oversized one is 256 × 1024 + 1 bytes.
    const std::vector<Case> cases = {
        {"no catalog published", [&] { service.SetCatalog("", 404); }, 2, ""},
        {"the installed release is the newest",
         [&] {
             service.SetCatalog(SignedCatalog(Payload(6, json::array({Entry("Zelmoran-0.4.302-full.nupkg", package, "0.4.302")}))));
         },
         2, "", "6"},
        {"signed with another key", [&] { Publish(3, package, OtherKey()); }, 6, "Signature de la mise à jour invalide."},
        {"another channel",
         [&] {
             json payload = Payload(3, json::array({Entry(kName, package, "0.4.303")}));
             payload["channel"] = "beta";
             service.SetCatalog(SignedCatalog(payload));
         },
         6, "Catalogue expiré ou incompatible."},
        {"an older catalog than the last accepted", [&] { Publish(4, package); }, 6, "Ancien catalogue refusé."},
        {"a redirect", [&] { service.SetCatalog("x", 302); }, 6, "Téléchargement refusé par le serveur."},
        {"an oversized catalog", [&] { service.SetCatalog(std::string(262'145, ' ')); }, 6, "Fichier trop volumineux."},
    };
    for (const Case& c : cases) {
        // Put back for each case, since an accepted catalog in an earlier one has changed it, and
        // written before the adapter exists.
        WriteWhole(user / "release-revision.txt", "5");
        c.prepare();
        UpdateAdapter adapter(false, Options());
        adapter.Check();
        const UpdateStatus status = WaitFor(adapter, {2, 3, 6});
        EXPECT_EQ(status.state, c.state) << c.what;
        EXPECT_EQ(status.message, c.message) << c.what;
        // No outcome in the table names a version, not even the refused catalogs that offer
        // 0.4.303.
        EXPECT_EQ(status.version, "") << c.what;
        EXPECT_EQ(ReadWhole(user / "release-revision.txt"), c.revision) << c.what;
    }
}

// Only a lower sequence is refused. The same catalog is served until the next release, so a
// repeated check at 7 with 7 stored must still find it.
TEST_F(UpdateDriver, AnEqualSequenceIsAcceptedAgain) {
    WriteWhole(user / "release-revision.txt", "7");
    Publish(7, package);
    UpdateAdapter adapter(false, Options());
    adapter.Check();
    EXPECT_EQ(WaitFor(adapter, {2, 3, 6}).state, 3);
}

// The restart asks only for the staged file's size, so the frame that asks
// never hashes the package; the next start's check still refuses a package
// changed after its download.
TEST_F(UpdateDriver, ThePackageIsHashedByTheDownloadAndTheNextStartNotByTheRestart) {
    Publish(7, package);
    UpdateAdapter adapter(false, Options());
    ASSERT_EQ(CheckAndDownload(adapter).state, 5);
    const fs::path staged = install / "packages" / kName;
    std::string changed = ReadWhole(staged);
    // Flipping one bit of the last byte changes the hash but not the size, which is all the
    // restart looks at.
    changed.back() = static_cast<char>(changed.back() ^ 0x01);
    // The temporary stream closes at the end of this statement, so the changed bytes are in the
    // file before the restart is prepared.
    std::ofstream(staged, std::ios::binary | std::ios::trunc) << changed;
    std::string message;
    ASSERT_TRUE(adapter.PrepareRestart(message)) << message;
    std::string applied;
    EXPECT_EQ(infra::adapters::updates::ApplyPendingUpdate(install, applied),
              infra::adapters::updates::ApplyResult::Failed);
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_NE(ReadWhole(install / "zelmoran"), "new program");

    // A staged file gone or cut short is refused at once.
    UpdateAdapter again(false, Options());
    // The refused file was deleted above, so a new adapter has to download it again; the stored
    // sequence 7 does not stand in the way.
    ASSERT_EQ(CheckAndDownload(again).state, 5);
    // One byte less is enough for the size comparison to fail.
    fs::resize_file(staged, fs::file_size(staged) - 1);
    EXPECT_FALSE(again.PrepareRestart(message));
    EXPECT_EQ(message, "Impossible de lancer la mise à jour. Réessaie.");
}

TEST_F(UpdateDriver, APackageThatFailsItsCheckIsDeletedAndNeverHandedOver) {
    const std::string tampered = Archive({{"sq.version", "0.4.303"}, {"zelmoran", "other program!"}});
    // The case depends on equal sizes: with them the size cannot give the change away, and the
    // hash has to.
    ASSERT_EQ(tampered.size(), package.size());
    Publish(7, tampered);
    UpdateAdapter adapter(false, Options());
    const UpdateStatus failed = CheckAndDownload(adapter);
    EXPECT_EQ(failed.state, 6);
    EXPECT_EQ(failed.message, "Vérification du fichier échouée.");
    // A failed download still names its release, unlike a failed check.
    EXPECT_EQ(failed.version, "0.4.303");
    EXPECT_FALSE(fs::exists(install / "packages" / kName));
    std::string message;
    EXPECT_FALSE(adapter.PrepareRestart(message));
    EXPECT_EQ(message, "Mise à jour pas encore prête.");
    std::string applied;
    // The refused PrepareRestart left nothing for the next start to apply.
    EXPECT_EQ(infra::adapters::updates::ApplyPendingUpdate(install, applied),
              infra::adapters::updates::ApplyResult::Nothing);
}

TEST_F(UpdateDriver, ACutOffDownloadFailsWithItsTextAndSucceedsWhenRetried) {
    Publish(7, package);
    service.SetPackage(kName, {package, 200, 1000});
    UpdateAdapter adapter(false, Options());
    const UpdateStatus failed = CheckAndDownload(adapter);
    EXPECT_EQ(failed.state, 6);
    EXPECT_EQ(failed.message, "Connexion interrompue. Réessaie.");
    EXPECT_FALSE(fs::exists(install / "packages" / kName));
    service.SetPackage(kName, {package});
    // No new check is needed: the release found earlier stays available after a failed download.
    adapter.Download();
    EXPECT_EQ(WaitFor(adapter, {5, 6}).state, 5);
}

TEST_F(UpdateDriver, DestroyingTheDriverEndsADownloadInProgress) {
    const std::string big(2'000'000, 'b');
    package = big;
    Publish(7, big);
    // The service holds this transfer open until Release is called, so the download cannot finish
    // by itself.
    service.SetPackage(kName, {big, 200, -1, true});
    {
        // The inner scope destroys the adapter while the service still holds the transfer. A
        // destructor that waited for the download to complete would hang here.
        UpdateAdapter adapter(false, Options());
        adapter.Check();
        ASSERT_EQ(WaitFor(adapter, {3, 6}).state, 3);
        adapter.Download();
        // The first chunk arrived: the package file exists.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(install / "packages" / kName) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Called only after the adapter is gone, so the end of the transfer cannot be what stopped the
    // download.
    service.Release();
    // The partly written package must not stay behind either.
    EXPECT_FALSE(fs::exists(install / "packages" / kName));
}

}  // namespace
