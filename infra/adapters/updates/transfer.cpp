/*
 * Fetches the update catalog and packages over HTTP with libcurl. Get checks the address, sets up
 * one GET and runs it; TakeHeader, TakeBody and the keep_going test share one Transfer, where the
 * first of them to end the transfer notes why. Once the transfer is over, Get turns that note into
 * a result or a translated exception. Catalog collects the body in a string, while Download writes
 * it to a file and hashes it on the way, and removes the file if the transfer or a later check
 * fails.
 */
#include "infra/adapters/updates/transfer.h"

#include <openssl/evp.h>
#include <sys/statvfs.h>

#include <exception>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "application/i18n.h"
#include "infra/adapters/updates/catalog.h"
#include "infra/crypto/crypto.h"
#include "infra/http/http_core.h"

namespace infra::adapters::updates {
namespace {

namespace http = infra::adapters::http;
using Clock = std::chrono::steady_clock;

constexpr char kUserAgent[] = "Zelmoran Updates";
// This build's own channel: a release for another system would not run here.
constexpr char kCatalogPath[] = "/api/v1/updates/linux-x64/stable";
constexpr char kPackagePath[] = "/api/v1/packages/";
constexpr long kReadBytes = 65'536;
// Free space must be at least this many times the package size.
constexpr std::uint64_t kSpaceFactor = 3;

[[noreturn]] void FailTransfer(const char* text) {
    throw std::runtime_error(application::client::i18n::Translate(text));
}

// Why a transfer stopped early; the first reason found wins.
enum class Stop { None, Missing, Refused, Interrupted, TooLarge, SinkFailed, SilentService, SilentBody };

// Lives on Get's stack for one transfer. The pointers borrow Get's arguments and the request's
// handle, so the callbacks may use it only while Get runs.
struct Transfer {
    std::uint64_t maxBytes = 0;
    const std::atomic<bool>* cancel = nullptr;
    const Sink* sink = nullptr;
    const TransferOptions* options = nullptr;
    CURL* easy = nullptr;
    Stop stop = Stop::None;
    std::exception_ptr sinkError;
    bool accepted = false;
    std::uint64_t total = 0;
    Clock::time_point acceptedAt{};
    Clock::time_point lastActivity{};

    Clock::time_point Now() const { return options->now ? options->now() : Clock::now(); }
    // Always false, so that a caller can note the reason and refuse in one statement. In the
    // callbacks this selects 0 instead of length, and libcurl aborts when a callback takes fewer
    // bytes than it was given.
    bool Halt(Stop reason) {
        if (stop == Stop::None) stop = reason;
        return false;
    }
    // Before every read of the body: the cancel flag and the body's deadline.
    bool MayRead() {
        if (cancel->load()) return Halt(Stop::Interrupted);
        // The deadline runs from the end of the accepted headers, not from the start of the
        // request; time spent connecting does not count.
        if (accepted && Now() - acceptedAt > options->bodyDeadline) return Halt(Stop::Interrupted);
        return true;
    }
};

std::size_t TakeHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    transfer->lastActivity = transfer->Now();
    // libcurl passes one header line per call, and the empty line that closes the headers holds
    // just its line ending.
    const bool blank = length <= 2 && (length == 0 || data[0] == '\r' || data[0] == '\n');
    if (!blank) return length;
    long status = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    // An interim answer: the real one is still to come.
    if (status < 200) return length;
    // Judged once the headers are complete, so that a refused answer is cut off before its body.
    if (status == 404) return transfer->Halt(Stop::Missing) ? length : 0;
    // Only 200 is accepted, so a redirect or a partial answer is refused as well.
    if (status != 200) return transfer->Halt(Stop::Refused) ? length : 0;
    transfer->accepted = true;
    transfer->acceptedAt = transfer->Now();
    return length;
}

std::size_t TakeBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    transfer->lastActivity = transfer->Now();
    if (!transfer->accepted || !transfer->MayRead()) return 0;
    // total never exceeds maxBytes, so the subtraction cannot wrap. With a limit of 1,000 and 900
    // received, 100 more bytes pass and 101 stop the transfer before the sink sees them.
    if (length > transfer->maxBytes - transfer->total) return transfer->Halt(Stop::TooLarge) ? length : 0;
    transfer->total += length;
    try {
        (*transfer->sink)(reinterpret_cast<const std::uint8_t*>(data), length);
    } catch (...) {
        // An exception must not travel through libcurl's C code, so it is kept here and thrown
        // again by Get.
        transfer->sinkError = std::current_exception();
        return transfer->Halt(Stop::SinkFailed) ? length : 0;
    }
    return length;
}

// An https address with a host, or, when admitted, plain http to this machine
// with an explicit port. `secure` tells which.
bool AllowedUrl(const std::string& url, bool allowLoopback, bool& secure) {
    CURLU* parsed = curl_url();
    if (!parsed) return false;
    // Without flags libcurl guesses no scheme, so an address that names none is refused.
    bool ok = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    ok = ok && curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
         curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != '\0';
    if (ok) {
        const std::string name(host);
        secure = std::string(scheme) == "https";
        // Compared as text: a name such as localhost is not accepted, even where it leads to the
        // same machine.
        const bool loopbackHost = name == "127.0.0.1";
        // Asked without flags, libcurl reports an error when the address names no port instead of
        // giving the default one; this is what makes the port mandatory.
        const bool plainLoopback = allowLoopback && std::string(scheme) == "http" && loopbackHost &&
                                   curl_url_get(parsed, CURLUPART_PORT, &port, 0) == CURLUE_OK;
        ok = secure || plainLoopback;
    }
    // The strings belong to the caller and need curl_free; those never filled in are null, which
    // it accepts.
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parsed);
    return ok;
}

std::optional<std::uint64_t> FileSystemFreeSpace(const std::filesystem::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize; space reserved for
    // the superuser is left out.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// Start must succeed before the context is used; it also reports a context that could not be
// allocated.
struct HashContext {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(), EVP_MD_CTX_free};
    bool Start() { return context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1; }
};

}  // namespace

TransferResult Get(const std::string& url, std::uint64_t maxBytes, const std::atomic<bool>& cancel, const Sink& sink,
                   const TransferOptions& options) {
    bool secure = true;
    if (!AllowedUrl(url, options.allowLoopback, secure)) FailTransfer("Adresse de mise à jour invalide.");
    http::CurlRequest request;
    if (!http::PrepareRequest(request, url, secure, kUserAgent, options.connectMs)) {
        FailTransfer("Connexion indisponible.");
    }
    Transfer transfer;
    transfer.maxBytes = maxBytes;
    transfer.cancel = &cancel;
    transfer.sink = &sink;
    transfer.options = &options;
    transfer.easy = request.easy;
    CURL* easy = request.easy;
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadBytes);
    // The body arrives as it was sent, so the size limit and Download's hash apply to the
    // transferred bytes and not to an unpacked form.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // Keeps a proxy's answer to CONNECT away from TakeHeader, which would judge it as the server's
    // own.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, TakeHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, TakeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    if (!options.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str());
    // A name with nothing after the colon makes libcurl leave out the Accept header it sends by
    // default.
    if (!http::AppendHeader(request, "Accept:")) FailTransfer("Connexion indisponible.");

    // False until the connection is ready. Up to then silence is not measured here, and the
    // connect limit given to PrepareRequest applies.
    bool sent = false;
    const auto keep_going = [&] {
        // Read while connecting too, so that a stop never waits out the connect and receive limits.
        if (cancel.load()) return transfer.Halt(Stop::Interrupted);
        if (transfer.stop != Stop::None) return false;
        const auto now = transfer.Now();
        if (!sent) {
            curl_off_t pretransfer = 0;
            curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
            // A GET goes out in one write once the connection is ready.
            if (pretransfer > 0) {
                sent = true;
                // The wait for an answer starts now, so a slow connection does not use up the
                // receive limit.
                transfer.lastActivity = now;
            }
            return true;
        }
        if (now - transfer.lastActivity > std::chrono::milliseconds(options.receiveMs)) {
            // The same silence gets a different message depending on whether an answer had already
            // been accepted.
            return transfer.Halt(transfer.accepted ? Stop::SilentBody : Stop::SilentService);
        }
        return transfer.MayRead();
    };
    const std::optional<CURLcode> result = http::RunTransfer(request, keep_going);
    // Looked at before libcurl's own result, because a callback that stops the transfer also makes
    // libcurl report an error, which would hide the reason. The failing cases need no break:
    // FailTransfer and rethrow_exception do not return.
    switch (transfer.stop) {
        case Stop::Missing: return TransferResult::Missing;
        case Stop::Refused: FailTransfer("Téléchargement refusé par le serveur.");
        case Stop::Interrupted: FailTransfer("Téléchargement interrompu.");
        case Stop::TooLarge: FailTransfer("Fichier trop volumineux.");
        case Stop::SinkFailed: std::rethrow_exception(transfer.sinkError);
        case Stop::SilentService: FailTransfer("Serveur de mise à jour indisponible.");
        case Stop::SilentBody: FailTransfer("Connexion interrompue. Réessaie.");
        case Stop::None: break;
    }
    if (!result || *result != CURLE_OK) {
        if (transfer.accepted) FailTransfer("Connexion interrompue. Réessaie.");
        FailTransfer("Serveur de mise à jour indisponible.");
    }
    // libcurl may finish without an error although no complete set of headers with status 200 was
    // seen.
    if (!transfer.accepted) FailTransfer("Réponse HTTP invalide.");
    return TransferResult::Ok;
}

std::string Catalog(const std::string& origin, const std::atomic<bool>& cancel, const TransferOptions& options) {
    std::string body;
    const TransferResult result = Get(
        origin + kCatalogPath, kMaxCatalogBytes, cancel,
        [&body](const std::uint8_t* data, std::size_t size) { body.append(reinterpret_cast<const char*>(data), size); },
        options);
    // A 404 is not an error here: it gives an empty string, while other refusals throw.
    if (result == TransferResult::Missing) return {};
    return body;
}

bool Download(const std::string& origin, const nlohmann::json& entry, const std::filesystem::path& target,
              const std::atomic<bool>& cancel, const std::function<void(int)>& progress,
              const TransferOptions& options) {
    const auto size = entry.at("Size").get<std::uint64_t>();
    // Refused before the target is opened, so an existing file stays as it was. It also rules out
    // a division by zero in the progress figure.
    if (size == 0 || size > kMaxPackageBytes) return false;
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    const std::optional<std::uint64_t> space = options.freeSpace ? options.freeSpace(folder) : FileSystemFreeSpace(folder);
    // Dividing the space avoids an overflow in size * 3. For a size of 100, 300 free bytes pass,
    // while 299 / 3 gives 99 and is refused. An unknown amount of space counts as too little.
    if (!space || *space / kSpaceFactor < size) FailTransfer("Espace disque insuffisant pour installer la mise à jour.");

    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    if (!file) FailTransfer("Impossible de préparer le téléchargement.");
    HashContext hash;
    if (!hash.Start()) FailTransfer("Vérification cryptographique indisponible.");
    try {
        const std::string url = origin + kPackagePath + entry.at("FileName").get<std::string>();
        std::uint64_t received = 0;
        const TransferResult result = Get(
            url, size, cancel,
            [&](const std::uint8_t* data, std::size_t length) {
                file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
                if (!file || EVP_DigestUpdate(hash.context.get(), data, length) != 1) {
                    FailTransfer("Écriture ou vérification du fichier impossible.");
                }
                received += length;
                // At most 100, since received cannot pass size, and the product stays far below 64
                // bits at the largest package size: 500 of 2,000 bytes give 25. An exception from
                // progress ends the transfer like a failed write.
                progress(static_cast<int>(received * 100 / size));
            },
            options);
        accounts::Digest256 digest{};
        unsigned int digest_length = 0;
        // A missing package is treated like a short one. The hash may be finished only once, and
        // only after the last byte has arrived.
        if (result != TransferResult::Ok || received != size ||
            EVP_DigestFinal_ex(hash.context.get(), digest.data(), &digest_length) != 1 ||
            digest_length != digest.size()) {
            FailTransfer("Fichier incomplet.");
        }
        // Compared as text, so the catalog's digest must be spelled exactly as accounts::Hex
        // writes it.
        if (accounts::Hex(digest) != entry.at("SHA256").get<std::string>()) FailTransfer("Vérification du fichier échouée.");
        // Pushes out what the stream still holds, so that a full disk shows here and not after
        // success has been reported.
        file.flush();
        if (!file) FailTransfer("Écriture du fichier impossible.");
    } catch (...) {
        file.close();
        // The error_code form keeps a failed removal from replacing the exception that is thrown
        // on below.
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        throw;
    }
    return true;
}

}  // namespace infra::adapters::updates
