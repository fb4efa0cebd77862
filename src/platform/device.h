#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velto {

// Facts about this computer and its user. Main thread; every call is bounded.
class Device {
 public:
  virtual ~Device() = default;
  // The computer's name as the user knows it, or nothing when it has none.
  virtual std::optional<std::string> localizedHostName() = 0;
  // The user's preferred languages as BCP 47 tags, most preferred first; may be empty.
  virtual std::vector<std::string> preferredLanguages() = 0;
  // Whether this process may synthesise input events, and may capture the screen.
  virtual bool accessibilityTrusted() = 0;
  virtual bool screenCaptureAllowed() = 0;
  // Asks the system to let this process synthesise input, prompting the user if needed.
  virtual void requestAccessibility() = 0;
  // Asks the system to let this process capture the screen, prompting the user if needed.
  virtual void requestScreenCapture() = 0;
};

}  // namespace velto
