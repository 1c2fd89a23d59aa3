// A stand-in for the client's first steps: the update runtime's start-up,
// then one line with the working folder and exit code 3, so a test can tell
// this program from the release that replaced it.

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "infra/adapters/updates/update_adapter.h"

int main() {
    infra::adapters::InitializeUpdateRuntime();
    char folder[PATH_MAX] = {};
    if (getcwd(folder, sizeof(folder)) == nullptr) return 1;
    std::printf("old program in %s\n", folder);
    return 3;
}
