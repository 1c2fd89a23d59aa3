#include "infra/adapters/accounts/client/device_label.h"

#include <unistd.h>

#include <climits>

namespace infra::adapters {

namespace {

// The most the account service takes.
constexpr std::size_t kMaxLabelBytes = 64;

}  // namespace

std::string DeviceLabel(std::string_view hostName) {
  std::string label(hostName.substr(0, hostName.find('\0')));
  if (label.size() > kMaxLabelBytes) {
    std::size_t end = kMaxLabelBytes;
    // Back over the continuation bytes of a character cut in two.
    while (end > 0 && (static_cast<unsigned char>(label[end]) & 0xC0) == 0x80) --end;
    label.resize(end);
  }
  return label.empty() ? std::string("Zelmoran") : label;
}

std::string ThisComputersLabel() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return DeviceLabel("");
  return DeviceLabel(name);
}

}  // namespace infra::adapters
