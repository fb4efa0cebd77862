#pragma once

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

}  // namespace velto::native
