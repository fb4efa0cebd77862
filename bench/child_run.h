#pragma once

#include <string>
#include <vector>

namespace velto::bench {

struct ChildRun {
  bool ok = false;
  double cpu = 0;
  double wall = 0;
  std::string output;
};

// Runs a program to its end with its output (stdout and stderr) kept; its own user and system
// CPU time, so a peer program's cost is measured apart from ours.
ChildRun runChild(const std::vector<std::string>& arguments);

}  // namespace velto::bench
