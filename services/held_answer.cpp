#include "services/http_server.h"

namespace services {

void Held::Wake() {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!wake_) {
      woken_ = true;
      return;
    }
    wake = wake_;
  }
  wake();
}

void Held::Attach(std::function<void()> wake) {
  bool woken = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = wake;
    woken = woken_;
    woken_ = false;
  }
  if (woken) wake();
}

void Held::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_ = nullptr;
}

}  // namespace services
