// The exception firewall of every native table slot: raylib is C and must
// never see an exception, so a thrown value is logged and the operation
// answers the zero value of its result.
#pragma once

#include "raylib_core/raylib.h"

#include <exception>
#include <type_traits>

namespace infra::rhi {

template <auto Op>
struct Safe;

template <typename R, typename... A, R (*Op)(A...)>
struct Safe<Op> {
    static R Call(A... args) {
        try {
            return Op(args...);
        } catch (const std::exception &e) {
            TraceLog(LOG_ERROR, "RHI: native rlgl: %s", e.what());
        } catch (...) {
            TraceLog(LOG_ERROR, "RHI: native rlgl: %s", "unknown exception");
        }
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

}  // namespace infra::rhi
