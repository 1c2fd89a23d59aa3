#pragma once

// Value rules shared by the readers of the account service's documents.

#include <cstddef>
#include <string>

namespace infra::adapters::accounts {

// At most `maxBytes` bytes, none below 0x20 and no 0x7F.
bool IsPlainText(const std::string& text, std::size_t maxBytes);

// "YYYY-MM-DDTHH:MM:SS.mmmZ" with month 01 to 12, day 01 to 31 (whatever the
// month), hour 00 to 23 and minute and second 00 to 59; in this fixed form
// the text order is the time order.
bool IsTimeStamp(const std::string& text);

}  // namespace infra::adapters::accounts
