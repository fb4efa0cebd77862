#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "platform/device.h"

namespace velto::native {

// Where the display server guards input and capture with dialogs of its own (Wayland's
// portals), how they are told and asked for.
struct DesktopPermissions {
  std::function<bool()> inputAllowed;
  std::function<bool()> screenAllowed;
  std::function<void()> askForInput;
  std::function<void()> askForScreen;
};

// Without permissions, an X11 desktop's: nothing to grant or ask for.
class DesktopDevice final : public Device {
 public:
  explicit DesktopDevice(std::optional<DesktopPermissions> permissions = std::nullopt)
      : permissions(std::move(permissions)) {}
  std::optional<std::string> localizedHostName() override;
  std::vector<std::string> preferredLanguages() override;
  bool accessibilityTrusted() override;
  bool screenCaptureAllowed() override;
  void requestAccessibility() override;
  void requestScreenCapture() override;

 private:
  std::optional<DesktopPermissions> permissions;
};

// A POSIX locale name, language[_territory][.codeset][@modifier], as a BCP 47 tag:
// "en_US.UTF-8" is "en-US". Of the modifiers only the scripts count ("sr_RS@latin" is
// "sr-Latn-RS"); the others ("@euro") say nothing about the language. Nothing for names
// that are no language, such as "C" and "POSIX".
std::optional<std::string> languageTag(std::string_view locale);

}  // namespace velto::native
