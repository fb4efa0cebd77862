#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "platform/platform.h"

namespace velto {

// Turns the remote viewer's commands into input events and power actions. Main thread only.
class RemoteInput {
 public:
  explicit RemoteInput(Platform& platform);
  // The viewer loses the desktop with the tab: nothing it sent is left to come.
  ~RemoteInput();
  RemoteInput(const RemoteInput&) = delete;
  RemoteInput& operator=(const RemoteInput&) = delete;

  // Decodes one command text (a JSON object keyed by "t") and performs it; `frame` is the
  // size, in pixels, of the frames the viewer sees.
  void apply(std::string_view command, Size frame);
  // Drops what the viewer sent that has not reached the desktop yet, then lets go of every
  // key and button it still holds, at once.
  void release();

  // Browser key code to virtual key code.
  static const std::unordered_map<int, std::uint16_t>& codes();
  // Virtual key code of a modifier to its flag mask, or 0.
  static std::uint64_t modifierMask(std::uint16_t virtualKey);

  struct Click {
    double time = -1e300;
    Point point;
    std::int64_t count = 1;
  };

  std::set<std::int64_t> buttons;
  std::set<std::uint16_t> keys;
  std::uint64_t flags = 0;
  Click lastClick;

 private:
  void press(std::int64_t button, Point point, bool down);
  void move(Point point);
  void wheel(Point point, std::int64_t dx, std::int64_t dy);
  void key(std::uint16_t code, bool down);
  void type_(std::string_view text);
  void power(std::string_view action);
  void postButton(std::int64_t button, Point point, bool down);

  Platform& system;
};

}  // namespace velto
