/*
 * Builds what an update client meets, from signed catalogs and ustar packages to an HTTPS service
 * that hands them out. For a catalog, Entry describes a package, Payload wraps the entries, and
 * SignedCatalog serialises and signs the result through Envelope. Archive makes package bytes that
 * a test either writes into an installation or publishes. Scratch must exist before TestTls, which
 * writes its certificates there, and TestTls before UpdateService, which loads them. The service
 * answers from its own threads, so its catalog and packages are guarded by a mutex and may be
 * changed while it runs.
 */
#pragma once

// Keys, signed catalogs, release packages and a TLS update-service stand-in
// with its own certificate authority, for the update tests.

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "infra/crypto/crypto.h"
#include "tests/support/test_certificate_authority.h"

namespace update_test {

namespace fs = std::filesystem;
using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// A fixed moment for catalog dates, so expiry does not depend on the day the tests run.
inline constexpr std::int64_t kNow = 1'800'000'000;

inline std::string Base64(const std::string& bytes) {
    // Every started group of three bytes takes four characters, and EVP_EncodeBlock adds a zero
    // byte that it does not count. Four bytes need 4 * 2 + 1 = 9 places; the call returns 8 and
    // the resize drops the ninth.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Entry takes its announced hash from here, so the hex form has to be the one the client compares
// with.
inline std::string Sha256Hex(const std::string& bytes) {
    return infra::adapters::accounts::Hex(infra::adapters::accounts::Sha256(Bytes(bytes.begin(), bytes.end())));
}

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// An RSA signing key and its public half as the client takes it.
struct SigningKey {
    KeyPtr key{nullptr, EVP_PKEY_free};
    std::string publicBase64;

    explicit SigningKey(unsigned bits) : key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)), EVP_PKEY_free) {
        if (!key) throw std::runtime_error("test key generation failed");
        // A null pointer makes i2d_PUBKEY allocate the buffer itself, which is why it is released
        // with OPENSSL_free after copying.
        unsigned char* der = nullptr;
        const int length = i2d_PUBKEY(key.get(), &der);
        publicBase64 = Base64(std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(length)));
        OPENSSL_free(der);
    }
    std::string Sign(const std::string& bytes) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        std::size_t length = 0;
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get());
        // Without an output buffer this call just reports the room a signature may take: 384 bytes
        // for a 3072-bit key. The second call signs and sets the length used, to which the string
        // is then cut.
        EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        std::string signature(length, '\0');
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        signature.resize(length);
        return signature;
    }
};

// Generated once per test program: a 3072-bit key takes a moment.
inline const SigningKey& TestKey() {
    // Deliberately not freed: the key lasts until the program ends, so no static object destroyed
    // earlier or later can find it gone.
    static const SigningKey* key = new SigningKey(3072);
    return *key;
}
inline const SigningKey& OtherKey() {
    // A second key for signatures that do not match TestKey. Envelope names the same keyId for
    // both, so the name does not reveal the difference.
    static const SigningKey* key = new SigningKey(2048);
    return *key;
}

// Size and hash come from the bytes given here. Publishing other bytes under the same name is how
// a test produces a mismatch.
inline json Entry(const std::string& fileName, const std::string& bytes, const std::string& version,
                  const std::string& type = "Full") {
    return json{{"FileName", fileName}, {"PackageId", "Zelmoran"}, {"Type", type},
                {"Size", bytes.size()}, {"SHA256", Sha256Hex(bytes)},  {"Version", version}};
}

// By default the catalog expires 86'400 after kNow, at 1'800'086'400; pass a smaller value for one
// that has run out.
inline json Payload(std::uint64_t sequence, json assets, std::int64_t expiresAt = kNow + 86'400) {
    return json{{"schema", 1},           {"appId", "Zelmoran"},  {"platform", "linux-x64"}, {"channel", "stable"},
                {"expiresAt", expiresAt}, {"sequence", sequence}, {"Assets", std::move(assets)}};
}

// Takes raw bytes instead of JSON, so a test can sign a payload that does not parse. The signature
// covers these bytes as they were before Base64.
inline std::string Envelope(const std::string& payloadBytes, const SigningKey& key = TestKey()) {
    return json{{"algorithm", "RSA-SHA256"},
                {"keyId", "release-1"},
                {"payload", Base64(payloadBytes)},
                {"signature", Base64(key.Sign(payloadBytes))}}
        .dump();
}
inline std::string SignedCatalog(const json& payload, const SigningKey& key = TestKey()) {
    // Serialised once, so the signed bytes and the embedded ones are identical.
    return Envelope(payload.dump(), key);
}

// A ustar archive: (name, bytes, type) entries; type '5' is a folder, '2' a link.
struct ArchiveEntry {
    std::string name;
    std::string bytes;
    char type = '0';
    std::string link;
    unsigned mode = 0644;
    // The defaults let a file be written as name and bytes alone. The mode counts for anything but
    // a folder, which gets 0755 in Archive.
    ArchiveEntry(std::string name, std::string bytes, char type = '0', std::string link = {}, unsigned mode = 0644)
        : name(std::move(name)), bytes(std::move(bytes)), type(type), link(std::move(link)), mode(mode) {}
};

inline std::string Archive(const std::vector<ArchiveEntry>& entries) {
    std::string out;
    for (const ArchiveEntry& entry : entries) {
        // Starts as zeros, so fields that are not set below are empty. Names and links keep at
        // most 99 characters, because snprintf reserves the last place for its zero byte.
        char header[512] = {};
        std::snprintf(header, 100, "%s", entry.name.c_str());
        std::snprintf(header + 100, 8, "%07o", entry.type == '5' ? 0755u : entry.mode);
        std::snprintf(header + 108, 8, "%07o", 0u);
        std::snprintf(header + 116, 8, "%07o", 0u);
        // The size is eleven octal digits: 300 bytes become 00000000454. Folders and links state
        // zero, matching the missing body below; otherwise a reader would take the next header for
        // data.
        std::snprintf(header + 124, 12, "%011llo", static_cast<unsigned long long>(entry.type == '0' ? entry.bytes.size() : 0));
        std::snprintf(header + 136, 12, "%011o", 0u);
        header[156] = entry.type;
        std::snprintf(header + 157, 100, "%s", entry.link.c_str());
        std::memcpy(header + 257, "ustar", 6);
        std::memcpy(header + 263, "00", 2);
        // The checksum is defined over the header with its own field filled with spaces, so this
        // has to follow every other field.
        std::memset(header + 148, ' ', 8);
        unsigned sum = 0;
        // Summed as unsigned: with a signed char, bytes above 127 would be subtracted.
        for (unsigned char c : header) sum += c;
        // Writes six digits and a zero byte; the eighth place keeps its space, as the format
        // expects.
        std::snprintf(header + 148, 8, "%06o", sum);
        out.append(header, 512);
        if (entry.type == '0') {
            out += entry.bytes;
            // Pads to a full block: 4 bytes get 508 more. The outer remainder turns 512 into 0, so
            // an empty or exactly full body gets none.
            out.append((512 - entry.bytes.size() % 512) % 512, '\0');
        }
    }
    // Two zero blocks mark the end of the archive.
    out.append(1024, '\0');
    return out;
}

// A file that cannot be opened reads as an empty string, so use fs::exists where the difference
// matters.
inline std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Creates missing folders and replaces earlier content. The stream is a temporary, so the file is
// closed when the statement ends.
inline void WriteWhole(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A temporary folder removed with the fixture.
struct Scratch {
    fs::path root;
    explicit Scratch(const std::string& name) {
        // The process id keeps test programs running side by side apart. Within one program two
        // objects need different names, since the second would wipe the first one's folder.
        root = fs::temp_directory_path() / ("zm_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~Scratch() {
        std::error_code ignored;
        // The overload with an error code is used because an exception must not leave a
        // destructor.
        fs::remove_all(root, ignored);
    }
};

// A certificate authority of the tests and a server certificate for 127.0.0.1 it signed.
struct TestTls {
    fs::path caFile;
    fs::path certFile;
    fs::path keyFile;

    explicit TestTls(const fs::path& folder) {
        const zm_test::TestCertificates files = zm_test::MakeTestCertificates(folder);
        caFile = files.authorityFile;
        certFile = files.certificateFile;
        keyFile = files.keyFile;
    }
};

// The update service over TLS on 127.0.0.1: the catalog and packages it
// holds, and scripted misbehaviour.
class UpdateService {
public:
    struct Package {
        std::string bytes;
        int status = 200;
        // Bytes sent before the connection is cut (all when negative).
        long cutAfter = -1;
        // Sends the first chunk, then waits for Release().
        bool hold = false;
        // Bytes in the body beyond the package.
        std::string extra;
        Package() = default;
        Package(std::string bytes, int status = 200, long cutAfter = -1, bool hold = false, std::string extra = {})
            : bytes(std::move(bytes)), status(status), cutAfter(cutAfter), hold(hold), extra(std::move(extra)) {}
    };

    // Handlers are registered and the port is bound before the thread starts, so Origin is valid
    // as soon as the constructor returns. The wait until the server runs means a first request, or
    // an early stop, meets a working server.
    explicit UpdateService(const TestTls& tls) : server_(tls.certFile.c_str(), tls.keyFile.c_str()) {
        server_.Get("/api/v1/updates/linux-x64/stable", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            ++catalogRequests_;
            response.status = catalogStatus_;
            if (catalogStatus_ == 301) response.set_header("Location", "https://127.0.0.1/elsewhere");
            if (catalogStatus_ == 200) response.set_content(catalog_, "application/json");
        });
        server_.Get(R"(/api/v1/packages/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
            // Copied under the lock, which is released before the body goes out, so a held
            // transfer does not block SetPackage.
            Package package;
            {
                std::lock_guard lock(mutex_);
                const auto found = packages_.find(request.matches[1]);
                if (found == packages_.end()) {
                    response.status = 404;
                    return;
                }
                package = found->second;
            }
            response.status = package.status;
            if (package.status != 200) return;
            const std::string body = package.bytes + package.extra;
            const std::size_t total = body.size();
            // Announces the full length even when cutAfter will end the body early. The inner
            // function runs after this handler has returned, so it captures body and package by
            // value.
            response.set_content_provider(total, "application/octet-stream",
                                          [this, body, package](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (package.hold && offset > 0) {
                    while (!released_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                std::size_t chunk = std::min<std::size_t>(length, 65'536);
                if (package.cutAfter >= 0) {
                    // Returning false breaks the connection off. With cutAfter 2000 and a body of
                    // 5000 bytes, the call at offset 0 sends 2000 and the call at offset 2000 ends
                    // it.
                    if (offset >= static_cast<std::size_t>(package.cutAfter)) return false;
                    chunk = std::min<std::size_t>(chunk, static_cast<std::size_t>(package.cutAfter) - offset);
                }
                sink.write(body.data() + offset, chunk);
                return true;
            });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~UpdateService() {
        // Comes first, since a transfer still waiting for its release would keep the server from
        // finishing and the join from returning.
        released_ = true;
        server_.stop();
        thread_.join();
    }

    std::string Origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    void SetCatalog(const std::string& text, int status = 200) {
        std::lock_guard lock(mutex_);
        catalog_ = text;
        catalogStatus_ = status;
    }
    void SetPackage(const std::string& name, Package package) {
        std::lock_guard lock(mutex_);
        packages_[name] = std::move(package);
    }
    // Stays in force for the rest of the service's life: a package published with hold afterwards
    // is sent without a pause.
    void Release() { released_ = true; }
    int CatalogRequests() {
        std::lock_guard lock(mutex_);
        return catalogRequests_;
    }

private:
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string catalog_;
    // Until SetCatalog is called the service answers 404, as if nothing had been published.
    int catalogStatus_ = 404;
    int catalogRequests_ = 0;
    std::map<std::string, Package> packages_;
    std::atomic<bool> released_{false};
};

}  // namespace update_test
