/*
 * Offers no capture: the content request is answered with nullopt before it returns, and a stream
 * request yields null without calling stoppedWithError.
 */
#include "platform/linux/capture.h"

namespace velto::native {

void X11ScreenCapture::getShareableContent(std::function<void(std::optional<ShareableContent>)> done) {
  done(std::nullopt);
}

std::unique_ptr<CaptureStream> X11ScreenCapture::makeStream(const ScreenDisplay&, const StreamConfiguration&,
                                                            std::function<void()>) {
  return nullptr;
}

}  // namespace velto::native
