#include "infra/crypto/desktop_secrets.h"

#include <dlfcn.h>
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

namespace infra::adapters::accounts {
namespace {

// Only the library's types come from its header; its functions are looked up
// at run time, so the program never needs the library to start.
struct SecretLibrary {
  decltype(&secret_password_store_sync) store = nullptr;
  decltype(&secret_password_lookup_sync) lookUp = nullptr;
  decltype(&secret_password_free) freePassword = nullptr;
  decltype(&g_error_free) freeError = nullptr;
  bool loaded = false;
};

template <typename Function>
bool Bind(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  return function != nullptr;
}

const SecretLibrary& Library() {
  static SecretLibrary library;
  static std::once_flag once;
  std::call_once(once, [] {
    void* handle = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return;
    library.loaded = Bind(handle, "secret_password_store_sync", library.store) &&
                     Bind(handle, "secret_password_lookup_sync", library.lookUp) &&
                     Bind(handle, "secret_password_free", library.freePassword) &&
                     Bind(handle, "g_error_free", library.freeError);
    // The handle stays open: the library keeps its connection for the
    // process's life.
  });
  return library;
}

const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "org.zelmoran.UserKey",
      SECRET_SCHEMA_NONE,
      {{"kind", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"folder", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// The library ready and a bus to ask; never starts a bus of its own (without
// one the library would try to launch a private bus on the X display).
const SecretLibrary* Usable() {
  if (!SessionBusPresent()) return nullptr;
  const SecretLibrary& library = Library();
  return library.loaded ? &library : nullptr;
}

void Drop(const SecretLibrary& library, GError* error) {
  if (error != nullptr) library.freeError(error);
}

}  // namespace

bool SessionBusPresent() {
  // Set and empty says there is none, without looking further.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) return address[0] != '\0';
  // A per-user bus at its standard place, which the library finds by itself.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] == '\0') return false;
  struct stat info {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::optional<std::string> LookUpSecret(const SecretName& name) {
  const SecretLibrary* library = Usable();
  if (library == nullptr) return std::nullopt;
  GError* error = nullptr;
  gchar* found = library->lookUp(Schema(), nullptr, &error, "kind", name.kind.c_str(), "folder", name.folder.c_str(),
                                 nullptr);
  Drop(*library, error);
  if (found == nullptr) return std::nullopt;
  std::string secret(found);
  library->freePassword(found);  // wipes it first
  return secret;
}

bool KeepSecret(const SecretName& name, const std::string& label, const std::string& secret) {
  const SecretLibrary* library = Usable();
  if (library == nullptr) return false;
  GError* error = nullptr;
  const gboolean kept =
      library->store(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error, "kind",
                     name.kind.c_str(), "folder", name.folder.c_str(), nullptr);
  const bool taken = kept != FALSE && error == nullptr;
  Drop(*library, error);
  return taken;
}

}  // namespace infra::adapters::accounts
