#pragma once

#include <optional>

#include "application/server/managed_command.h"
#include "application/server/managed_event.h"

namespace application::server {

// The managed worker's link to the game backend, used from the main thread.
class ManagedServerPort {
 public:
  virtual ~ManagedServerPort() = default;
  // One backend command, in the order the backend listed them, or nothing.
  virtual std::optional<ManagedCommand> Poll() = 0;
  // True once the port has taken the event and will persist it (a match
  // result: once it is on disk); a caller keeps an event it was refused and
  // submits it again later.
  virtual bool Submit(const ManagedEvent& event) = 0;
  // Whether the worker can still guarantee durable event delivery.
  virtual bool Healthy() const { return true; }
};

}  // namespace application::server
