#pragma once

#include <vector>

typedef struct _XDisplay Display;

namespace velto::native {

// Types characters by keysym through XTest: those on the keyboard map by their own key (with
// Shift for the shifted level), any other by binding it for a while to a key the map leaves
// empty. X clients read a key's meaning only when they handle its event, so a binding stays
// until its last tap has settled: only then may it change again or be undone.
class Typist {
 public:
  explicit Typist(Display* display) : display(display) {}
  ~Typist();
  Typist(const Typist&) = delete;
  Typist& operator=(const Typist&) = delete;

  static constexpr double settleSeconds = 0.2;

  // Taps the key of `keysym`; false, with nothing done, while every spare key is bound and
  // unsettled.
  bool tap(unsigned long keysym);
  // Gives the settled spare keys their empty mapping back.
  void restoreSettled();
  // Whether some spare key is bound.
  bool bound() const;
  // Gives every spare key back at once.
  void restoreAll();

 private:
  struct Spare {
    int keycode;
    unsigned long keysym = 0;
    double lastTap = 0;
  };
  struct Key {
    int keycode;
    bool shifted;
  };

  void loadMap();
  Key lookUp(unsigned long keysym);
  Spare* spareFor(unsigned long keysym);
  void bind(Spare& spare, unsigned long keysym);
  // Presses and releases the key.
  void strike(int keycode);

  Display* display;
  std::vector<Spare> spares;
  // The core keyboard map, read again once the main loop has turned.
  std::vector<unsigned long> map;
  int firstKeycode = 0;
  int perKeycode = 0;
  unsigned staleSource = 0;
};

}  // namespace velto::native
