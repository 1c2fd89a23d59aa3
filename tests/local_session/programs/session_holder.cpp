// Stands in for a client that dies: starts a local session of the real
// server program in the current folder, prints the server's process id once
// it is ready, then waits to be killed.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "application/client/session/session_setup.h"
#include "infra/adapters/client_files/local_session_adapter.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: local_session_holder SERVER MAP PRESET\n", stderr);
        return 2;
    }
    infra::adapters::LocalSessionAdapterOptions options;
    options.serverProgram = argv[1];
    infra::adapters::LocalSessionAdapter adapter(argv[3], options);
    application::client::LocalSessionConfig config;
    config.serverName = "Holder";
    config.mapPath = argv[2];
    config.maxPlayers = 1;
    std::string error;
    if (!adapter.Start(config, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    for (int i = 0; i < 6000; ++i) {
        const application::client::LocalSessionStatus status = adapter.Poll();
        if (status.state == 2) {
            std::printf("%d\n", adapter.ServerProcess());
            std::fflush(stdout);
            for (;;) pause();
        }
        if (status.state != 1) break;
        usleep(10000);
    }
    std::fputs("the server did not become ready\n", stderr);
    return 1;
}
