#pragma once

namespace application::server {

// Account admission through the account service. Start-up only needs to know
// whether one is present; the admission flow gives it its operations.
class AccountAdmissionPort {
public:
    virtual ~AccountAdmissionPort() = default;
};

}  // namespace application::server
