#pragma once

#include <optional>
#include <vector>

#include "platform/linux/x11/keyboard_map.h"

typedef struct _XDisplay Display;

namespace velto::native {

// Finds the key for a keysym: the map's own if it has one, else a key the map leaves empty,
// bound to the keysym for a while. X clients read a key's meaning only when they handle its
// event, so a spare key keeps its binding until its last tap has surely been read: the spare
// keys take turns, and the one tapped longest ago changes only once it has settled.
class Typist {
 public:
  Typist(Display* display, KeyboardMap& map) : display(display), map(map) {}
  ~Typist();
  Typist(const Typist&) = delete;
  Typist& operator=(const Typist&) = delete;

  // Longer than a client that takes half a second per event needs to read a tap.
  static constexpr double settleSeconds = 1.0;
  // A binding nobody typed for this long is given back.
  static constexpr double keepSeconds = 10.0;

  struct Found {
    // Nothing: no key can type the keysym, there is no spare one.
    std::optional<Stroke> stroke;
    // Every spare key is still settling: ask again later.
    bool wait = false;
  };
  Found find(unsigned long keysym, unsigned group);
  // Notes that `stroke`, found above, was typed.
  void tapped(const Stroke& stroke);
  // Gives the bindings nobody typed for `keepSeconds` their empty mapping back.
  void restoreIdle();
  // Whether some spare key is bound.
  bool bound() const;
  // Gives every spare key back at once.
  void restoreAll();

 private:
  struct Spare {
    unsigned keycode;
    unsigned long keysym = 0;
    double lastTap = -1e300;
  };

  void refreshSpares();
  Spare* spareFor(unsigned long keysym);
  void bind(Spare& spare, unsigned long keysym);

  Display* display;
  KeyboardMap& map;
  std::vector<Spare> spares;
};

}  // namespace velto::native
