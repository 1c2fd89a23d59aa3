// The website's form bodies and typed device codes on arbitrary bytes. A
// form is refused or gives distinct non-empty names that read back the same
// once written out again; a normalised code is always eight capital letters
// around one dash, and normalising it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "services/requests.h"

using namespace services;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Encoded(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out.push_back('%');
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto form = ParseForm(text)) {
    Check(form->size() <= 16);
    std::string again;
    for (const auto& [name, value] : *form) {
      Check(!name.empty());
      again += (again.empty() ? "" : "&") + Encoded(name) + "=" + Encoded(value);
    }
    // What was read is read the same once written out again.
    const auto reread = ParseForm(again);
    Check(reread.has_value() && *reread == *form);
  }
  const std::string code = NormalizeUserCode(text);
  if (!code.empty()) {
    Check(code.size() == 9 && code[4] == '-');
    for (std::size_t i = 0; i < code.size(); ++i) Check(i == 4 || (code[i] >= 'A' && code[i] <= 'Z'));
    Check(NormalizeUserCode(code) == code);
  }
  const bool valid = IsValidDisplayName(text);
  if (IsValidNewName(text)) Check(valid);
  return 0;
}
