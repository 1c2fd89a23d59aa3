#pragma once

#include <optional>
#include <string>

#include "services/crypto.h"

// The service's state folder and what it keeps there, readable by its owner
// alone whatever the umask: the folder 0700, the SQLite database with its
// journal files and the keys 0600.
namespace services {

// Creates the folder (and its parents) when missing and makes it 0700;
// false with the reason when it cannot.
bool OpenStateFolder(const std::string& folder, std::string* error);

// Makes a SQLite database and the journal files beside it (-wal, -shm,
// -journal) owner-only, creating the database empty when missing, so that the
// files SQLite makes next take the same mode. False with the reason.
bool MakeDatabaseOwnerOnly(const std::string& path, std::string* error);

// A 32-byte secret kept in `folder/name`, made on first use (0600, never
// through a link); empty with the reason when it cannot be read or made.
// `created`, when given, tells whether this call made it.
std::optional<Bytes32> LoadOrCreateKey(const std::string& folder, const std::string& name, std::string* error,
                                       bool* created = nullptr);

}  // namespace services
