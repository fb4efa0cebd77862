#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velto {

// A point in the global display space: origin at the top-left of the main display, y down.
struct Point {
  double x = 0;
  double y = 0;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// Mouse event types, numbered as the page-facing protocol's platform numbers them.
enum class MouseEventType : int {
  leftMouseDown = 1,
  leftMouseUp = 2,
  rightMouseDown = 3,
  rightMouseUp = 4,
  mouseMoved = 5,
  leftMouseDragged = 6,
  rightMouseDragged = 7,
  otherMouseDown = 25,
  otherMouseUp = 26,
};

enum class MouseButton : int { left = 0, right = 1, center = 2 };

struct MouseEvent {
  MouseEventType type = MouseEventType::mouseMoved;
  Point location;
  MouseButton button = MouseButton::left;
  std::int64_t clickState = 1;
  std::uint64_t flags = 0;
};

// One key press or release by virtual key code (the page-facing platform's numbering). With
// `text`, the event types those UTF-16 code units instead of the key's own character.
struct KeyEvent {
  std::uint16_t virtualKey = 0;
  bool down = true;
  std::uint64_t flags = 0;
  std::optional<std::u16string> text;
};

// Synthetic input for the whole desktop. Main thread; an event that cannot be made is
// skipped without a word. Events go out in the order they are posted, some of them later
// (a character may wait for a key to type it with); at most `mostWaiting` wait, and a post
// that would pass that is dropped whole.
class InputEvents {
 public:
  virtual ~InputEvents() = default;
  // The main display's rectangle in the global display space.
  virtual Rect mainDisplayBounds() = 0;
  // Where the pointer is, or nothing when it cannot be told.
  virtual std::optional<Point> pointerLocation() = 0;
  // The user's double-click interval, in seconds.
  virtual double doubleClickInterval() = 0;
  virtual void postMouse(const MouseEvent& event) = 0;
  // Scrolls by whole lines: positive `vertical` moves the content down (towards the top of
  // the document), positive `horizontal` moves it right.
  virtual void postScroll(std::int32_t vertical, std::int32_t horizontal) = 0;
  virtual void postKey(const KeyEvent& event) = 0;
  // Drops every event that still waits and finishes the text being typed, so that what is
  // posted next goes out at once and nothing posted before reaches the desktop.
  virtual void cancelPending() = 0;

  static constexpr std::size_t mostWaiting = 64 * 1024;
};

// The session's power actions. Main thread; every call is bounded, failures are silent.
class PowerActions {
 public:
  virtual ~PowerActions() = default;
  virtual void lockScreen() = 0;
  virtual void restart() = 0;
  virtual void shutDown() = 0;
  virtual void logOut() = 0;
};

}  // namespace velto
