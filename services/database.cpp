/*
 * Reads a row's columns as text, and integers by parsing that text.
 */
#include "services/database.h"

#include <charconv>

namespace services {

const std::string& SqlRow::Text(std::size_t i) const {
  // Static because a reference to it outlives the call.
  static const std::string kEmpty;
  const auto& column = columns.at(i);
  return column ? *column : kEmpty;
}

std::int64_t SqlRow::Int(std::size_t i) const {
  const std::string& text = Text(i);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // NULL throws too, being empty text here; "12a" parses as 12 but stops before the end.
  if (error != std::errc() || end != text.data() + text.size()) throw DatabaseError("not an integer column");
  return value;
}

}  // namespace services
