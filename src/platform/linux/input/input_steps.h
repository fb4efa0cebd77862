#pragma once

#include <cstdint>
#include <deque>

#include "platform/input_events.h"

namespace velto::native {

// One thing a synthetic input backend does to the desktop, in the order the events came.
struct InputStep {
  enum class Kind : std::uint8_t { motion, button, wheel, key, character };
  Kind kind;
  bool down = false;
  // Where a motion goes, in display points.
  double x = 0;
  double y = 0;
  // A button's MouseButton, a wheel click's axis (0 vertical, 1 horizontal; `down` when the
  // content moves down or right), or a key's or character's keysym.
  unsigned long value = 0;
};

// A move to where the event happened, then its button's press or release if it has one.
std::deque<InputStep> stepsOfMouse(const MouseEvent& event);
// One wheel click per three lines, at least one and at most 100 per axis.
std::deque<InputStep> stepsOfScroll(std::int32_t vertical, std::int32_t horizontal);
// A key by its keysym, or one character step per character of the event's text (on its
// press only: the release has nothing left to do). Nothing for a key without a keysym.
std::deque<InputStep> stepsOfKey(const KeyEvent& event);

// The user's double-click interval from GTK's settings, in seconds.
double desktopDoubleClickInterval();

// The steps that wait to go out, at most InputEvents::mostWaiting of them, and past that
// at most `releaseRoom` releases.
class InputBacklog {
 public:
  // More than there are keys and buttons to hold at once.
  static constexpr std::size_t releaseRoom = 1024;
  // Appends `steps`, or drops them when they would pass the bound (saying so once per
  // flood), all but their releases, or a key could stay down for good. True when any got in.
  bool add(std::deque<InputStep>&& steps);
  bool empty() const { return steps.empty(); }
  std::size_t size() const { return steps.size(); }
  const InputStep& front() const { return steps.front(); }
  const std::deque<InputStep>& all() const { return steps; }
  void pop();
  void clear();

 private:
  std::deque<InputStep> steps;
  bool dropping = false;
};

}  // namespace velto::native
