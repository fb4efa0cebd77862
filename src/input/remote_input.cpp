#include "input/remote_input.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>

namespace velto {

namespace {

// A member counts as a number when JSON says so (true and false read as 1 and 0); its
// value is cut toward zero and kept inside the 64-bit range.
std::optional<std::int64_t> integer(simdjson::dom::object command, std::string_view key) {
  simdjson::dom::element value;
  if (command[key].get(value)) return std::nullopt;
  switch (value.type()) {
    case simdjson::dom::element_type::INT64:
      return value.get_int64().value_unsafe();
    case simdjson::dom::element_type::UINT64:
      return static_cast<std::int64_t>(
          std::min<std::uint64_t>(value.get_uint64().value_unsafe(), INT64_MAX));
    case simdjson::dom::element_type::DOUBLE: {
      const double number = std::trunc(value.get_double().value_unsafe());
      if (number >= 9.2e18) return INT64_MAX;
      if (number <= -9.2e18) return INT64_MIN;
      return static_cast<std::int64_t>(number);
    }
    case simdjson::dom::element_type::BOOL:
      return value.get_bool().value_unsafe() ? 1 : 0;
    default:
      return std::nullopt;
  }
}

std::string_view text(simdjson::dom::object command, std::string_view key) {
  std::string_view value;
  return command[key].get_string().get(value) ? std::string_view() : value;
}

Point mapped(Rect bounds, Size frame, std::int64_t x, std::int64_t y) {
  const double sx =
      std::clamp(bounds.width * static_cast<double>(x) / frame.width, 0.0, bounds.width - 1);
  const double sy =
      std::clamp(bounds.height * static_cast<double>(y) / frame.height, 0.0, bounds.height - 1);
  return {bounds.x + sx, bounds.y + sy};
}

}  // namespace

RemoteInput::RemoteInput(Platform& platform) : system(platform) {}

RemoteInput::~RemoteInput() {
  release();
}

void RemoteInput::apply(std::string_view command, Size frame) {
  if (!system.device.accessibilityTrusted()) return;
  if (!(frame.width > 0) || !(frame.height > 0)) return;
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  if (parser.parse(command.data(), command.size()).get_object().get(object)) return;
  std::string_view name;
  if (object["t"].get_string().get(name)) return;

  const Rect bounds = system.input.mainDisplayBounds();
  // The pointer is asked for only by commands that fall back to it: each ask is a round
  // trip to the display server, and moves come many times a second.
  const auto position = [&] {
    const auto px = integer(object, "px"), py = integer(object, "py");
    if (px && py) return mapped(bounds, frame, *px, *py);
    return system.input.pointerLocation().value_or(Point{});
  };
  const std::int64_t button = integer(object, "btn").value_or(1);

  if (name == "move") {
    const auto x = integer(object, "x"), y = integer(object, "y");
    if (x && y) move(mapped(bounds, frame, *x, *y));
  } else if (name == "down" || name == "up") {
    press(button, position(), name == "down");
  } else if (name == "click") {
    const Point at = position();
    press(button, at, true);
    press(button, at, false);
  } else if (name == "wheel") {
    wheel(position(), integer(object, "dx").value_or(0), integer(object, "dy").value_or(0));
  } else if (name == "keydown" || name == "keyup") {
    const auto code = integer(object, "code");
    if (!code) return;
    const auto entry =
        codes().find(static_cast<int>(std::clamp<std::int64_t>(*code, INT32_MIN, INT32_MAX)));
    if (entry != codes().end()) key(entry->second, name == "keydown");
  } else if (name == "text") {
    type_(text(object, "s"));
  } else if (name == "power") {
    power(text(object, "action"));
  }
}

}  // namespace velto
