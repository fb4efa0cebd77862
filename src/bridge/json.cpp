/*
 * Builds the JSON reply text for a command's result. The reply function branches on the type the
 * variant holds and lets the string or number helper append to one buffer. A helper that returns
 * false makes it drop that buffer, opening bracket included, and answer with the null envelope.
 */
#include "bridge/json.h"

#include <charconv>
#include <cmath>
#include <simdjson.h>

namespace velto::json {

namespace {

constexpr std::string_view nullReply = "[null]";

void appendEscaped(std::string& out, char c) {
  static constexpr char hex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up would compare as less
  // than 0x20. Byte 0x1f gives the hex digits 1 and f.
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20) {
    out += "\\u00";
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
  } else {
    out += c;
  }
}

bool needsEscape(char c) {
  return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
}

bool appendNumber(std::string& out, double value) {
  if (!std::isfinite(value)) return false;
  // The shortest text that reads back as the same double has at most 24 characters, so the
  // conversion cannot run out of room.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
  return true;
}

}  // namespace

bool isUTF8(std::string_view text) { return simdjson::validate_utf8(text.data(), text.size()); }

bool appendString(std::string& out, std::string_view text) {
  if (!isUTF8(text)) return false;
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  // Copy clean runs in one go: Base64 payloads are megabytes without a single escape.
  std::size_t runStart = 0;
  // For a"b, the quote at index 1 flushes a, adds its escape and moves runStart to 2; the append
  // after the loop writes b.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!needsEscape(text[i])) continue;
    out.append(text, runStart, i - runStart);
    appendEscaped(out, text[i]);
    runStart = i + 1;
  }
  out.append(text, runStart, text.size() - runStart);
  out += '"';
  return true;
}

std::string reply(const Value& value) {
  std::string out = "[";
  const bool written = std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return false;
        } else if constexpr (std::is_same_v<T, std::string>) {
          return appendString(out, v);
        } else if constexpr (std::is_same_v<T, double>) {
          return appendNumber(out, v);
        } else {
          out += v ? "true" : "false";
          return true;
        }
      },
      value);
  if (!written) return std::string(nullReply);
  out += ']';
  return out;
}

}  // namespace velto::json
