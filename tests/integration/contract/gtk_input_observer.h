#pragma once

#include <optional>
#include <vector>

#include "input_contract.h"
#include "input_target.h"

namespace velto::testing {

// What the input contract observes, read off a GTK window of the test program, in frame pixels.
class GtkInputObserver {
 public:
  explicit GtkInputObserver(InputTarget& target) : target(target) {}
  // Frame pixels per root coordinate of the window: 1 unless the frames are scaled.
  void scaleBy(double frameScale) { scale = frameScale; }

  Rect area() {
    const GdkRectangle extents = target.extents();
    return {extents.x * scale, extents.y * scale, extents.width * scale, extents.height * scale};
  }
  Point wheelPoint() {
    const Rect all = area();
    return {static_cast<double>(static_cast<int>(all.x + all.width / 2)),
            static_cast<double>(static_cast<int>(all.y + all.height / 2))};
  }
  std::optional<Point> pointer() {
    if (target.seen.moves.empty()) return std::nullopt;
    const auto [x, y] = target.seen.moves.back();
    return Point{x * scale, y * scale};
  }
  std::vector<Press> presses() {
    std::vector<Press> presses;
    for (const auto& b : target.seen.buttons)
      presses.push_back({pageButton(b.button), b.down, {b.x * scale, b.y * scale}});
    return presses;
  }
  Steps scrolled() {
    const auto [down, right] = target.scrolled();
    return {down, right};
  }
  std::string text() { return target.text(); }
  void clear() {
    target.seen = {};
    target.clear();
  }

 private:
  // GDK numbers the middle button 2 and the right one 3.
  static int pageButton(unsigned button) {
    return button == 2 ? 3 : button == 3 ? 2 : static_cast<int>(button);
  }

  InputTarget& target;
  double scale = 1;
};

}  // namespace velto::testing
