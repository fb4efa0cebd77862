#include "platform/linux/x11/wakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace velto::native {

Wakeup::Wakeup() : handle(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Wakeup::~Wakeup() {
  if (handle >= 0) close(handle);
}

void Wakeup::signal() {
  const std::uint64_t one = 1;
  // Only fails when the counter is already huge, which wakes the reader just the same.
  [[maybe_unused]] const auto written = write(handle, &one, sizeof one);
}

void Wakeup::clear() {
  std::uint64_t count = 0;
  [[maybe_unused]] const auto read_ = read(handle, &count, sizeof count);
}

}  // namespace velto::native
