/*
 * Declares a ScreenCapture for which both answers can be absent, so callers must handle an empty
 * optional in the callback and a null stream.
 */
#pragma once

#include "platform/capture.h"

namespace velto::native {

// Display capture on X11.
class X11ScreenCapture final : public ScreenCapture {
 public:
  void getShareableContent(std::function<void(std::optional<ShareableContent>)> done) override;
  std::unique_ptr<CaptureStream> makeStream(const ScreenDisplay& display, const StreamConfiguration& configuration,
                                            std::function<void()> stoppedWithError) override;
};

}  // namespace velto::native
