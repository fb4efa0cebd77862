// How web views paint: with the GPU only where there is one, on the CPU where GL would be
// Mesa's software rasteriser.
#include "platform/linux/desktop/rendering.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop_support.h"
#include "host.h"
#include "platform/linux/desktop/webkit_view.h"

namespace velto::testing {
namespace {

// Sets an environment variable, or removes it, until this goes.
class Variable {
 public:
  Variable(const char* name, const char* value) : name(name) {
    if (const char* old = g_getenv(name)) before = old;
    if (value) {
      g_setenv(name, value, TRUE);
    } else {
      g_unsetenv(name);
    }
  }
  ~Variable() {
    if (before) {
      g_setenv(name, before->c_str(), TRUE);
    } else {
      g_unsetenv(name);
    }
  }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

 private:
  const char* name;
  std::optional<std::string> before;
};

TEST(RenderingTest, PaintsWithTheGpuOnlyWithARenderNodeAndNoSoftwareGl) {
  const struct {
    std::vector<std::string> devices;
    const char* alwaysSoftware;
    const char* galliumDriver;
    bool gpu;
  } cases[] = {
      {{"card0", "renderD128"}, nullptr, nullptr, true},
      {{"renderD129"}, nullptr, nullptr, true},
      {{}, nullptr, nullptr, false},
      {{"card0"}, nullptr, nullptr, false},
      {{"renderD128"}, "1", nullptr, false},
      {{"renderD128"}, "true", nullptr, false},
      {{"renderD128"}, "0", nullptr, true},
      {{"renderD128"}, "false", nullptr, true},
      {{"renderD128"}, nullptr, "llvmpipe", false},
      {{"renderD128"}, nullptr, "softpipe", false},
      {{"renderD128"}, nullptr, "iris", true},
  };
  for (const auto& c : cases) {
    ScratchFolder folder;
    for (const auto& device : c.devices) writeFile(folder.path() + "/" + device, "");
    const Variable software("LIBGL_ALWAYS_SOFTWARE", c.alwaysSoftware);
    const Variable gallium("GALLIUM_DRIVER", c.galliumDriver);
    EXPECT_EQ(native::paintsWithGpu(folder.path()), c.gpu)
        << c.devices.size()
        << " devices, LIBGL_ALWAYS_SOFTWARE=" << (c.alwaysSoftware ? c.alwaysSoftware : "(unset)")
        << " GALLIUM_DRIVER=" << (c.galliumDriver ? c.galliumDriver : "(unset)");
  }
  EXPECT_FALSE(native::paintsWithGpu("/nonexistent/dri"));
}

TEST(RenderingTest, WebViewsPaintOnTheCpuWithoutAGpu) {
  if (native::paintsWithGpu()) GTEST_SKIP() << "this machine has a GPU: WebKit's default applies";
  linuxPlatform();
  const native::WebKitView web(WebViewConfiguration{});
  EXPECT_EQ(
      webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(web.view())),
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace
}  // namespace velto::testing
