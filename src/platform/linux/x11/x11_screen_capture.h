#pragma once

#include <string>

#include "platform/linux/frames/capture_backend.h"

namespace velto::native {

// Display capture on X11: the RandR monitors of the X screen, each streamed on a connection
// of its own.
class X11ScreenCapture final : public CaptureBackend {
 public:
  // `displayName` as for XOpenDisplay; empty means $DISPLAY.
  explicit X11ScreenCapture(std::string displayName = {}) : displayName(std::move(displayName)) {}
  void getShareableContent(std::function<void(std::optional<ShareableContent>)> done) override;
  std::unique_ptr<CaptureStream> makeStream(const ScreenDisplay& display,
                                            const StreamConfiguration& configuration,
                                            std::function<void()> stoppedWithError) override;
  // Any X client may read the screen's image: nothing to grant or ask for.
  bool screenAllowed() override;
  void askForScreen() override {}

 private:
  std::string displayName;
};

}  // namespace velto::native
