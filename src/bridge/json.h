#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace velto::json {

// A command's result: nothing, a text, a number or a boolean.
using Value = std::variant<std::monostate, std::string, double, bool>;

// The reply envelope for `value`: a one-element JSON array, or "[null]" for no result and for
// any value JSON cannot carry (text that is not UTF-8, a number that is not finite).
std::string reply(const Value& value);

bool isUTF8(std::string_view text);

// Appends `text` as a JSON string literal with RFC 8259 escaping. False, with `out` unchanged,
// when `text` is not valid UTF-8.
bool appendString(std::string& out, std::string_view text);

}  // namespace velto::json
