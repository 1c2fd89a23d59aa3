/*
 * Checks the length, then refuses at the first byte outside the set; the ranges are plain ASCII
 * comparisons, so the locale has no influence.
 */
#include "infra/adapters/accounts/client/profile_values.h"

namespace infra::adapters::accounts {

bool IsProfileCursor(const std::string& cursor) {
  constexpr std::size_t kMaxCursorBytes = 1024;
  if (cursor.size() > kMaxCursorBytes) return false;
  for (const char c : cursor) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '-' && c != '_') return false;
  }
  return true;
}

}  // namespace infra::adapters::accounts
