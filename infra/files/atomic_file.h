#pragma once

// The one way every file of the project is written: the bytes go to a fresh
// temporary file beside the target, which is flushed to disk and then renamed
// over the target, and the folder is flushed so the rename survives a crash.
// A reader sees either the old file or the whole new one, never a mix.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace infra {

struct AtomicWriteOptions {
    // Permission bits of the new file (before the umask).
    unsigned mode = 0644;
    // A symbolic link in the target's place stays, and the file it leads to
    // is the one replaced. Only for files a user keeps in a folder of their
    // own: in a shared folder a planted link would steer the write elsewhere.
    bool throughLinks = false;
};

// The file a chain of symbolic links at `path` leads to, or `path` itself
// when no link stands there; empty when the chain loops or a link in it
// cannot be read. The file itself need not exist.
std::filesystem::path LinkedFile(const std::filesystem::path& path);

// Writes `size` bytes to `target`, replacing it. The parent folder must
// exist. On failure the old target is untouched, no temporary file remains,
// and `error` (when given) says what failed.
bool WriteFileAtomically(const std::filesystem::path& target, const uint8_t* data, size_t size,
                         const AtomicWriteOptions& options = {}, std::string* error = nullptr);

inline bool WriteFileAtomically(const std::filesystem::path& target,
                                const std::vector<uint8_t>& bytes,
                                const AtomicWriteOptions& options = {},
                                std::string* error = nullptr) {
    return WriteFileAtomically(target, bytes.data(), bytes.size(), options, error);
}

// The temporary name used for `target`: its full name, ".tmp-", the process
// id, "-" and a per-process counter, so neither two threads nor two
// processes writing the same target ever share a temporary file.
std::filesystem::path AtomicTemporaryPath(const std::filesystem::path& target);

}  // namespace infra

namespace infra {

// A file too large to hold in memory, written as it is made: its bytes go to
// "<target>.part" beside the target, which is flushed to disk and renamed
// over the target only once the writer says it is whole. A failed write, or
// a file given up, removes the ".part": no cut file is ever left under the
// target's name, nor as a leftover beside it.
class PartFile {
public:
    PartFile() = default;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile() { Abandon(); }

    // Starts "<target>.part" (a leftover of that name is replaced); false,
    // with the reason in `error`, when it cannot be made.
    bool Open(const std::filesystem::path& target, std::string* error = nullptr);
    bool IsOpen() const { return fd_ >= 0; }
    // Appends bytes; false once any write failed, and then Error() says why
    // and the ".part" is already gone.
    bool Write(const uint8_t* data, size_t size);
    // Bytes written so far, the ones still buffered among them.
    uint64_t Size() const { return size_; }
    // Flushes what is buffered, syncs, and renames the ".part" over the
    // target; false (the ".part" removed, the target untouched) when any of
    // it failed.
    bool Commit(std::string* error = nullptr);
    // Removes the ".part" unless committed.
    void Abandon();
    const std::string& Error() const { return error_; }

    static std::filesystem::path PartPath(const std::filesystem::path& target);

private:
    bool Flush();
    void Fail(const char* what, int code);

    int fd_ = -1;
    std::filesystem::path target_;
    std::filesystem::path part_;
    std::vector<uint8_t> buffer_;
    uint64_t size_ = 0;
    std::string error_;
};

}  // namespace infra
