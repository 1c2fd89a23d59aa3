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
