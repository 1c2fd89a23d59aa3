// Stands in for a client: starts a local session of the real server program
// in the current folder and prints the server's process id once it is ready.
// Without FRAMES it then waits to be killed (a client that dies). With FRAMES,
// run under the test clock, it waits for a line on its input, then polls the
// session once a frame for FRAMES frames, printing "frame N" after each, then
// "done", and stops the session.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "application/client/session/session_setup.h"
#include "infra/adapters/client_files/local_session_adapter.h"
#include "infra/adapters/test_clock.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fputs("usage: local_session_holder SERVER MAP PRESET [FRAMES]\n", stderr);
        return 2;
    }
    const int frames = argc == 5 ? std::atoi(argv[4]) : -1;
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
            if (frames < 0) {
                for (;;) pause();
            }
            char line[64];
            if (std::fgets(line, sizeof line, stdin) == nullptr) return 1;
            for (int frame = 1; frame <= frames; ++frame) {
                infra::adapters::StepTestClock();
                adapter.Poll();
                std::printf("frame %d\n", frame);
                std::fflush(stdout);
            }
            std::puts("done");
            std::fflush(stdout);
            adapter.Stop();
            return 0;
        }
        if (status.state != 1) break;
        usleep(10000);
    }
    std::fputs("the server did not become ready\n", stderr);
    return 1;
}
