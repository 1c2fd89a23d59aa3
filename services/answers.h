#pragma once

#include <nlohmann/json.hpp>

#include "services/http_server.h"

namespace services {

// The answer of a route: `body` as JSON with `status`.
inline void Answer(Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// A refusal: `status` with {"code": code}, the code clients read.
inline void Refuse(Response& res, int status, const char* code) {
  Answer(res, status, nlohmann::json{{"code", code}});
}

}  // namespace services
