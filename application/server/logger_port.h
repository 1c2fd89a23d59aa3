#pragma once

#include <string_view>

namespace application::server {

// The server's log after start-up: one line per call, without the line feed.
class LoggerPort {
public:
    virtual ~LoggerPort() = default;
    virtual void Info(std::string_view text) = 0;
    virtual void Error(std::string_view text) = 0;
};

}  // namespace application::server
