#pragma once

#include <string>

namespace velto::native {

// Opens URLs with the user's default handler for each, started on GTK's display.
class UrlLauncher {
 public:
  void open(const std::string& url);
};

}  // namespace velto::native
