/*
 * Runs a program to its end while capturing its standard output, and converts between bytes and
 * lower-case hex digits.
 */
#include "tool_output.h"

#include <glib.h>
#include <sys/wait.h>

namespace velto::testing {

ToolOutput toolOutput(const std::vector<std::string>& argv) {
  std::vector<char*> arguments;
  for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  gchar* out = nullptr;
  gint wait = 0;
  ToolOutput result;
  if (!g_spawn_sync(nullptr, arguments.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                    nullptr, &wait, nullptr))
    return result;
  result.text = out ? out : "";
  g_free(out);
  // A program ended by a signal keeps status -1, but the text it printed is still returned.
  if (WIFEXITED(wait)) result.status = WEXITSTATUS(wait);
  return result;
}

std::string toHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  // As unsigned char, the shift cannot give a negative index: byte 0xaf becomes "a", then "f".
  for (unsigned char byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

std::string fromHex(const std::string& hex) {
  std::string bytes;
  // A last digit without a partner is dropped: "0a1" gives the single byte 0x0a.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

}  // namespace velto::testing
