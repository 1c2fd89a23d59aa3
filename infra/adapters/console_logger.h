#pragma once

#include "application/server/logger_port.h"

namespace infra::adapters {

// Information to standard output, errors to standard error, one line each.
class ConsoleLogger final : public application::server::LoggerPort {
public:
    ~ConsoleLogger() override {}
    void Info(std::string_view text) override;
    void Error(std::string_view text) override;
};

}  // namespace infra::adapters
