#pragma once

#include <memory>
#include <optional>
#include <stdexcept>

#include "application/server/managed_server_port.h"
#include "infra/adapters/managed/managed_adapter_options.h"

namespace infra::adapters {

// The worker's state folder (or its outbox) could not be made: not a setting
// at fault but the file system, so the message names the folder and the reason.
class ManagedStateFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The managed worker's only link to the game backend. A poll thread long-polls
// the assignment and queues its commands; a delivery thread persists every
// submitted event in the outbox, posts the outbox to the backend in order and
// rewrites the health file. The port's operations only take a lock.
class ManagedServerAdapter final : public application::server::ManagedServerPort {
 public:
  // Throws on invalid settings, an unreadable sequence file or an outbox
  // written for another instance, and ManagedStateFolderError when the state
  // folder cannot be made; no thread is left running then.
  explicit ManagedServerAdapter(ManagedAdapterOptions options);
  ~ManagedServerAdapter() override;
  ManagedServerAdapter(const ManagedServerAdapter&) = delete;
  ManagedServerAdapter& operator=(const ManagedServerAdapter&) = delete;

  std::optional<application::server::ManagedCommand> Poll() override;
  bool Submit(const application::server::ManagedEvent& event) override;
  bool Healthy() const override;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace infra::adapters
