#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace velto::json {

// Bytes whose reply is their Base64 text: written straight into the envelope, since Base64
// never needs an escape.
struct Base64Text {
  std::shared_ptr<unsigned char[]> data;
  std::size_t size = 0;
};

// A command's result: nothing, a text, a number, a boolean, or bytes given as Base64 text.
using Value = std::variant<std::monostate, std::string, double, bool, Base64Text>;

// The reply envelope for `value`: a one-element JSON array, or "[null]" for no result and for
// any value JSON cannot carry (text that is not UTF-8, a number that is not finite).
std::string reply(const Value& value);

bool isUTF8(std::string_view text);

// Appends `text` as a JSON string literal with RFC 8259 escaping. False, with `out` unchanged,
// when `text` is not valid UTF-8.
bool appendString(std::string& out, std::string_view text);

}  // namespace velto::json
