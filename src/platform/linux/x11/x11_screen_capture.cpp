#include "platform/linux/x11/x11_screen_capture.h"

#include <gdk/gdkx.h>

#include "platform/linux/x11/x11_capture_stream.h"
#include "platform/linux/x11/x11_connection.h"
#include "platform/linux/x11/x11_monitors.h"

namespace velto::native {

// A local server answers at once, so this asks on the caller's thread.
void X11ScreenCapture::getShareableContent(
    std::function<void(std::optional<ShareableContent>)> done) {
  const auto x = connectDisplay(displayName);
  if (!x) return done(std::nullopt);
  auto content = shareableContent(listMonitors(x->connection.get(), x->screen));
  if (content.displays.empty()) return done(std::nullopt);
  done(std::move(content));
}

std::unique_ptr<CaptureStream> X11ScreenCapture::makeStream(
    const ScreenDisplay& display, const StreamConfiguration& configuration,
    std::function<void()> stoppedWithError) {
  return std::make_unique<X11CaptureStream>(displayName, display, configuration,
                                            std::move(stoppedWithError));
}

// Only where the application's display is an X one.
bool X11ScreenCapture::screenAllowed() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display);
}

}  // namespace velto::native
