#pragma once

#include <optional>
#include <string_view>

#include "platform/device.h"
#include "platform/linux/frames/capture_backend.h"
#include "platform/linux/input/input_backend.h"

namespace velto::native {

// The permissions are the input and capture backends' own: on Wayland the portals guard them
// with dialogs, on X11 there is nothing to grant or ask for.
class DesktopDevice final : public Device {
 public:
  DesktopDevice(InputBackend& input, CaptureBackend& capture) : input(input), capture(capture) {}
  std::optional<std::string> localizedHostName() override;
  std::vector<std::string> preferredLanguages() override;
  bool accessibilityTrusted() override { return input.inputAllowed(); }
  bool screenCaptureAllowed() override { return capture.screenAllowed(); }
  void requestAccessibility() override { input.askForInput(); }
  void requestScreenCapture() override { capture.askForScreen(); }

 private:
  InputBackend& input;
  CaptureBackend& capture;
};

// A POSIX locale name, language[_territory][.codeset][@modifier], as a BCP 47 tag:
// "en_US.UTF-8" is "en-US". Of the modifiers only the scripts count ("sr_RS@latin" is
// "sr-Latn-RS"); the others ("@euro") say nothing about the language. Nothing for names
// that are no language, such as "C" and "POSIX".
std::optional<std::string> languageTag(std::string_view locale);

}  // namespace velto::native
