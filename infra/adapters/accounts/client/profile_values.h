#pragma once

// The value rules of the account service's profile answers.

#include <string>

namespace infra::adapters::accounts {

// A history cursor as the service hands them out: at most 1024 ASCII
// letters, digits, "-" and "_", so it needs no escaping in a query; the
// empty text (the first page) passes.
bool IsProfileCursor(const std::string& cursor);

}  // namespace infra::adapters::accounts
