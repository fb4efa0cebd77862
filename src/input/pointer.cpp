#include <algorithm>
#include <cmath>

#include "input/remote_input.h"

namespace velto {

namespace {

constexpr double clickDistance = 5.0;
constexpr double wheelLinesPerStep = -3.0;

struct ButtonRow {
  MouseEventType pressed;
  MouseEventType released;
  MouseButton button;
};

ButtonRow rowOf(std::int64_t button) {
  if (button == 2)
    return {MouseEventType::rightMouseDown, MouseEventType::rightMouseUp, MouseButton::right};
  if (button == 3)
    return {MouseEventType::otherMouseDown, MouseEventType::otherMouseUp, MouseButton::center};
  return {MouseEventType::leftMouseDown, MouseEventType::leftMouseUp, MouseButton::left};
}

std::int32_t wheelLines(std::int64_t steps) {
  const double lines = wheelLinesPerStep * static_cast<double>(steps);
  return static_cast<std::int32_t>(
      std::clamp(lines, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

}  // namespace

void RemoteInput::postButton(std::int64_t button, Point point, bool down) {
  const ButtonRow row = rowOf(button);
  // Only the left button carries the click count: the others are single presses.
  const std::int64_t clickState = row.button == MouseButton::left ? lastClick.count : 1;
  system.input.postMouse({down ? row.pressed : row.released, point, row.button, clickState, flags});
}

void RemoteInput::press(std::int64_t button, Point point, bool down) {
  if (down) {
    buttons.insert(button);
    const double now = system.clock.now();
    const bool quick = now - lastClick.time < system.input.doubleClickInterval();
    const bool near = quick && std::hypot(point.x - lastClick.point.x,
                                          point.y - lastClick.point.y) < clickDistance;
    lastClick = {now, point, near ? lastClick.count + 1 : 1};
  } else {
    buttons.erase(button);
  }
  postButton(button, point, down);
}

void RemoteInput::move(Point point) {
  MouseEvent event{MouseEventType::mouseMoved, point, MouseButton::left, 1, flags};
  if (buttons.count(1)) {
    event.type = MouseEventType::leftMouseDragged;
  } else if (buttons.count(2)) {
    event.type = MouseEventType::rightMouseDragged;
    event.button = MouseButton::right;
  }
  system.input.postMouse(event);
}

void RemoteInput::wheel(Point point, std::int64_t dx, std::int64_t dy) {
  system.input.postMouse({MouseEventType::mouseMoved, point, MouseButton::left, 1, flags});
  system.input.postScroll(wheelLines(dy), wheelLines(dx));
}

void RemoteInput::release() {
  system.input.cancelPending();
  for (const std::uint16_t code : std::set<std::uint16_t>(keys)) {
    flags &= ~modifierMask(code);
    keys.erase(code);
    system.input.postKey({code, false, flags, std::nullopt});
  }
  const Point current = system.input.pointerLocation().value_or(Point{});
  for (const std::int64_t button : std::set<std::int64_t>(buttons)) {
    buttons.erase(button);
    postButton(button, current, false);
  }
  flags = 0;
}

}  // namespace velto
