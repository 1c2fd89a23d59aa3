/*
 * Checks single text values by their bytes alone, with no locale or calendar. IsTimeStamp uses
 * IsPlainText first, then tests separators, digits and field ranges in that order, each step
 * relying on the one before.
 */
#include "infra/adapters/accounts/client/document_rules.h"

namespace infra::adapters::accounts {
namespace {

constexpr std::size_t kTimeBytes = 24;

bool Digits(const std::string& text, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

}  // namespace

bool IsPlainText(const std::string& text, std::size_t maxBytes) {
  if (text.size() > maxBytes) return false;
  for (const char c : text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and be refused,
    // and with them all non-ASCII UTF-8.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool IsTimeStamp(const std::string& text) {
  // The exact length must hold before the fixed positions below are indexed.
  if (!IsPlainText(text, kTimeBytes) || text.size() != kTimeBytes) return false;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != '.' ||
      text[23] != 'Z') {
    return false;
  }
  if (!Digits(text, 0, 4) || !Digits(text, 5, 2) || !Digits(text, 8, 2) || !Digits(text, 11, 2) ||
      !Digits(text, 14, 2) || !Digits(text, 17, 2) || !Digits(text, 20, 3)) {
    return false;
  }
  // Both sides are two digits by now, so comparing them as text gives the numeric order.
  const std::string month = text.substr(5, 2);
  const std::string day = text.substr(8, 2);
  return month >= "01" && month <= "12" && day >= "01" && day <= "31" && text.substr(11, 2) <= "23" &&
         text.substr(14, 2) <= "59" && text.substr(17, 2) <= "59";
}

}  // namespace infra::adapters::accounts
