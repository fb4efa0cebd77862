#pragma once

#include <string_view>

#include "platform/device.h"

namespace velto::native {

class DesktopDevice final : public Device {
 public:
  std::optional<std::string> localizedHostName() override;
  std::vector<std::string> preferredLanguages() override;
  bool accessibilityTrusted() override;
  bool screenCaptureAllowed() override;
  void requestAccessibility() override;
  void requestScreenCapture() override;
};

// A POSIX locale name, language[_territory][.codeset][@modifier], as a BCP 47 tag:
// "en_US.UTF-8" is "en-US". Of the modifiers only the scripts count ("sr_RS@latin" is
// "sr-Latn-RS"); the others ("@euro") say nothing about the language. Nothing for names
// that are no language, such as "C" and "POSIX".
std::optional<std::string> languageTag(std::string_view locale);

}  // namespace velto::native
