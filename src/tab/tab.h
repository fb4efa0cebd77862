#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/bridge.h"
#include "page/page.h"
#include "platform/platform.h"

namespace velto {

// One window with one web view running the web application. Main thread, except `js`.
// Always held by a shared_ptr: queued scripts keep the tab alive until they have run.
class Tab : public std::enable_shared_from_this<Tab>,
            public Page,
            public WebViewDelegate,
            public WindowDelegate {
 public:
  Tab(Platform& platform, bool extra);
  ~Tab() override;
  Tab(const Tab&) = delete;
  Tab& operator=(const Tab&) = delete;

  static constexpr std::string_view mainTitle = "Tumo Velto";
  static constexpr std::string_view extraTitle = "New session";
  static constexpr std::string_view extraFlag = "window.VELTO_TAB = true;";

  std::unique_ptr<Window> window;
  std::unique_ptr<WebView> web;
  // Called when the window is about to close; set for extra tabs only.
  std::function<void(Tab&)> closed;
  // Called when the page asks for another tab; set by the application's delegate.
  std::function<void()> newTab;

  void js(std::string text) override;
  void callFunction(const std::string& body, const std::string& parameter,
                    const std::string& argument) override;
  void dragWindow() override;
  void beginOpenPanel(const OpenPanelOptions& options, OpenPanelDone done) override;
  void openTab() override;
  // The tab's bridge, made on first use.
  Bridge& bridge();

  void windowWillClose() override;
  bool decidePolicyForNavigation(const std::optional<std::string>& url) override;
  std::optional<std::string> runTextInputPanel(const std::string& prompt,
                                               std::optional<std::string_view> text,
                                               const FrameInfo& frame) override;
  void runOpenPanel(bool allowsMultipleSelection, OpenPanelDone done) override;
  bool decideMediaCapturePermission(const std::string& protocol) override;

 private:
  void loadPage();

  Platform& system;
  std::unique_ptr<Bridge> bridgeInstance;
};

}  // namespace velto
