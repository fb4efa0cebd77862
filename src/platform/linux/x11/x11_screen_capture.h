#pragma once

#include <string>

#include "platform/capture.h"

namespace velto::native {

// Display capture on X11: the RandR monitors of the X screen, each streamed on a connection
// of its own.
class X11ScreenCapture final : public ScreenCapture {
 public:
  // `displayName` as for XOpenDisplay; empty means $DISPLAY.
  explicit X11ScreenCapture(std::string displayName = {}) : displayName(std::move(displayName)) {}
  void getShareableContent(std::function<void(std::optional<ShareableContent>)> done) override;
  std::unique_ptr<CaptureStream> makeStream(const ScreenDisplay& display,
                                            const StreamConfiguration& configuration,
                                            std::function<void()> stoppedWithError) override;

 private:
  std::string displayName;
};

}  // namespace velto::native
