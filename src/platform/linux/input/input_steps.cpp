#include "platform/linux/input/input_steps.h"

#include <X11/X.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "platform/linux/input/key_translation.h"

namespace velto::native {

namespace {

constexpr std::int64_t linesPerClick = 3;
// Bounds one command, so that a huge amount cannot flood the desktop.
constexpr std::int64_t mostClicks = 100;
constexpr double gtkDoubleClickSeconds = 0.4;

std::optional<bool> pressOf(MouseEventType type) {
  switch (type) {
    case MouseEventType::leftMouseDown:
    case MouseEventType::rightMouseDown:
    case MouseEventType::otherMouseDown:
      return true;
    case MouseEventType::leftMouseUp:
    case MouseEventType::rightMouseUp:
    case MouseEventType::otherMouseUp:
      return false;
    default:
      return std::nullopt;
  }
}

std::int64_t clicks(std::int32_t lines) {
  if (lines == 0) return 0;
  const std::int64_t magnitude = std::abs(std::int64_t{lines});
  return std::clamp((magnitude + linesPerClick / 2) / linesPerClick, std::int64_t{1}, mostClicks);
}

bool isRelease(const InputStep& step) {
  return (step.kind == InputStep::Kind::key || step.kind == InputStep::Kind::button) && !step.down;
}

}  // namespace

std::deque<InputStep> stepsOfMouse(const MouseEvent& event) {
  std::deque<InputStep> steps{{InputStep::Kind::motion, false, event.location.x, event.location.y}};
  if (const auto press = pressOf(event.type))
    steps.push_back(
        {InputStep::Kind::button, *press, 0, 0, static_cast<unsigned long>(event.button)});
  return steps;
}

std::deque<InputStep> stepsOfScroll(std::int32_t vertical, std::int32_t horizontal) {
  std::deque<InputStep> steps;
  const auto add = [&steps](std::int32_t lines, unsigned long axis) {
    for (std::int64_t i = clicks(lines); i > 0; --i)
      steps.push_back({InputStep::Kind::wheel, lines > 0, 0, 0, axis});
  };
  add(vertical, 0);
  add(horizontal, 1);
  return steps;
}

std::deque<InputStep> stepsOfKey(const KeyEvent& event) {
  std::deque<InputStep> steps;
  if (event.text) {
    if (!event.down) return steps;
    for (const unsigned long keysym : keysymsOfText(*event.text))
      steps.push_back({InputStep::Kind::character, true, 0, 0, keysym});
    return steps;
  }
  const unsigned long keysym = keysymOfVirtualKey(event.virtualKey);
  if (keysym != NoSymbol) steps.push_back({InputStep::Kind::key, event.down, 0, 0, keysym});
  return steps;
}

double desktopDoubleClickInterval() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return gtkDoubleClickSeconds;
  int milliseconds = 0;
  g_object_get(settings, "gtk-double-click-time", &milliseconds, nullptr);
  return milliseconds / 1000.0;
}

bool InputBacklog::add(std::deque<InputStep>&& more) {
  if (steps.size() + more.size() <= InputEvents::mostWaiting) {
    steps.insert(steps.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
    return true;
  }
  if (!dropping)
    g_message("remote input: %zu events wait already, commands are dropped until they are out",
              steps.size());
  dropping = true;
  // Past the bound only the releases get in, and no more of them than there can be keys and
  // buttons held, so that a flood of them cannot grow the backlog either.
  bool added = false;
  for (const InputStep& step : more) {
    if (!isRelease(step) || steps.size() >= InputEvents::mostWaiting + releaseRoom) continue;
    steps.push_back(step);
    added = true;
  }
  return added;
}

void InputBacklog::pop() {
  steps.pop_front();
  if (steps.empty()) dropping = false;
}

void InputBacklog::clear() {
  steps.clear();
  dropping = false;
}

}  // namespace velto::native
