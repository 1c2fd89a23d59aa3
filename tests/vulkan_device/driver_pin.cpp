// lavapipe keeps a small allocation per load; the loader unloads it with
// every instance, which leaves the allocation without a module name for the
// leak suppressions. Loaded once here and never unloaded, it keeps its name.
#include <dlfcn.h>

namespace {

const bool kPinned = dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE) != nullptr;

}  // namespace
