#pragma once

#include <vector>

#include "platform/linux/x11/keyboard_map.h"

typedef struct _XDisplay Display;

namespace velto::native {

// Typed text must not depend on the modifiers that happen to be in effect: for the length of a
// text the held modifier keys are let go and the locks and latches undone, each character gets
// exactly the group and modifiers its level needs, and afterwards everything is put back.
class TextModifiers {
 public:
  TextModifiers(Display* display, KeyboardMap& map) : display(display), map(map) {}

  bool active() const { return isActive; }
  // The group in effect when the text began.
  unsigned group() const { return lockedGroup; }
  // Takes every modifier off; nothing happens while already active.
  void begin();
  // Whether `stroke` needs other modifiers or another group than are in effect.
  bool changes(const Stroke& stroke) const {
    return stroke.modifiers != currentModifiers ||
           (!stroke.anyGroup && stroke.group != currentGroup);
  }
  // Puts in effect exactly what `stroke` needs, leaving the group where it does not matter:
  // every change reaches every client, and some take long over each.
  void select(const Stroke& stroke);
  // Puts back what `begin` found; nothing happens while not active.
  void end();

 private:
  Display* display;
  KeyboardMap& map;
  bool isActive = false;
  unsigned lockedModifiers = 0;
  unsigned latchedModifiers = 0;
  unsigned lockedGroup = 0;
  std::vector<unsigned> releasedKeys;
  unsigned currentModifiers = 0;
  unsigned currentGroup = 0;
};

}  // namespace velto::native
