#pragma once

#include <string>
#include <vector>

namespace velto::testing {

struct ToolOutput {
  // The exit status, or -1 when the program did not start or did not exit normally.
  int status = -1;
  std::string text;
};
// Runs a program without a shell and collects its standard output (text: the tools here print
// hex, Base64 or JSON); standard error is passed on.
ToolOutput toolOutput(const std::vector<std::string>& argv);

std::string toHex(const std::string& bytes);
std::string fromHex(const std::string& hex);

}  // namespace velto::testing
