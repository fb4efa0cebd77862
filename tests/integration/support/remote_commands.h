#pragma once

// Remote-input commands as the page sends them, and texts to type with them.
#include <glib.h>

#include <cstddef>
#include <string>

#include "text/json.h"

namespace velto::testing {

inline std::string textCommand(const std::string& text) {
  std::string command = R"({"t":"text","s":)";
  json::appendString(command, text);
  return command + "}";
}

inline std::string keyCommand(int code, bool down) {
  return std::string(R"({"t":")") + (down ? "keydown" : "keyup") + R"(","code":)" +
         std::to_string(code) + "}";
}

// `count` ideographs, none repeated within 20,000: characters no keymap carries.
inline std::string ideographs(std::size_t count) {
  std::string text;
  char utf8[8];
  for (std::size_t i = 0; i < count; ++i)
    text.append(utf8, g_unichar_to_utf8(static_cast<gunichar>(0x4e00 + i % 20000), utf8));
  return text;
}

}  // namespace velto::testing
