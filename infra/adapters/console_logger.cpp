#include "infra/adapters/console_logger.h"

#include <cstdio>

namespace infra::adapters {

// Flushed per line so that a supervisor reading a pipe sees events as they happen.
void ConsoleLogger::Info(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void ConsoleLogger::Error(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace infra::adapters
