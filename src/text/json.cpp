#include "text/json.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "text/base64.h"

namespace velto::json {

namespace {

constexpr std::string_view nullReply = "[null]";

void appendEscaped(std::string& out, char c) {
  static constexpr char hex[] = "0123456789abcdef";
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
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

// Whether any of eight bytes needs an escape, tested at once: Base64 file chunks are
// megabytes that never do.
bool wordNeedsEscape(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  const auto hasZeroByte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
  const std::uint64_t belowSpace = (word - ones * 0x20) & ~word & highs;
  return belowSpace | hasZeroByte(word ^ (ones * '"')) | hasZeroByte(word ^ (ones * '\\'));
}

bool appendNumber(std::string& out, double value) {
  if (!std::isfinite(value)) return false;
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
  return true;
}

}  // namespace

bool isUTF8(std::string_view text) {
  return simdjson::validate_utf8(text.data(), text.size());
}

bool appendString(std::string& out, std::string_view text) {
  if (!isUTF8(text)) return false;
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  // Clean runs are copied in one go.
  std::size_t runStart = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + 8 <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if (!wordNeedsEscape(word)) {
        i += 8;
        continue;
      }
    }
    for (const std::size_t end = std::min(i + 8, text.size()); i < end; ++i) {
      if (!needsEscape(text[i])) continue;
      out.append(text, runStart, i - runStart);
      appendEscaped(out, text[i]);
      runStart = i + 1;
    }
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
        } else if constexpr (std::is_same_v<T, Base64Text>) {
          out.reserve(4 * ((v.size + 2) / 3) + 4);
          out += '"';
          base64::append(out, v.data.get(), v.size);
          out += '"';
          return true;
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
