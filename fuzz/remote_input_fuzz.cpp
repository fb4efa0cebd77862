// Arbitrary command texts: no event may land outside the display, and after `release`
// nothing is held and no modifier flag is left.
#include <cstdlib>

#include "fake_platform.h"
#include "input/remote_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velto;
  static fakes::FakePlatform fake;
  static RemoteInput input(fake.platform);
  fake.device.trusted = true;
  fake.input.bounds = {-1280, 0, 1280, 1024};
  if (size < 2) return 0;
  const Size frame{static_cast<double>(data[0]) * 8, static_cast<double>(data[1]) * 4};
  input.apply(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2), frame);
  for (const auto& event : fake.input.mouse) {
    const Point p = event.location;
    const bool inside = p.x >= -1280 && p.x <= -1 && p.y >= 0 && p.y <= 1023;
    const bool atPointer = p.x == 100 && p.y == 200;  // the fake pointer's own place
    if (!inside && !atPointer) std::abort();
  }
  input.release();
  if (!input.keys.empty() || !input.buttons.empty() || input.flags != 0) std::abort();
  fake.input.mouse.clear();
  fake.input.keys.clear();
  fake.input.scrolls.clear();
  fake.input.order.clear();
  fake.power.actions.clear();
  return 0;
}
