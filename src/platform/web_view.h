#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// The frame that asked for something, as far as the web view knows it.
struct FrameInfo {
  bool isMainFrame = false;
  std::optional<std::string> url;
};

// Created once per web view; user scripts run at document start in the top frame only.
struct WebViewConfiguration {
  bool mediaRequiresUserAction = true;
  std::vector<std::string> userScripts;
  // A Content-Security-Policy that every document of the view obeys, as if its server had
  // sent it; pages can only narrow it. Empty: none.
  std::string contentSecurityPolicy;
};

// What a web view asks its owner. Every call comes on the main thread.
class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  // Any navigation in any frame; `url` absent when the request has none. True allows it.
  virtual bool decidePolicyForNavigation(const std::optional<std::string>& url) = 0;
  // A page's window.prompt. The answer is what the prompt returns; nothing returns null.
  // `text` is valid during the call.
  virtual std::optional<std::string> runTextInputPanel(const std::string& prompt,
                                                       std::optional<std::string_view> text,
                                                       const FrameInfo& frame) = 0;
  // A file input wants files. `done` is called exactly once, later, with the chosen file
  // paths in order, or with nothing when the user cancelled.
  using OpenPanelDone = std::function<void(std::optional<std::vector<std::string>>)>;
  virtual void runOpenPanel(bool allowsMultipleSelection, OpenPanelDone done) = 0;
  // The page asks for camera or microphone; `protocol` is its origin's scheme. True grants.
  virtual bool decideMediaCapturePermission(const std::string& protocol) = 0;
};

// One web view. Main thread only.
class WebView {
 public:
  virtual ~WebView() = default;
  // The delegate is not owned; it must outlive the web view or be reset to nullptr first.
  virtual void setDelegate(WebViewDelegate* delegate) = 0;
  // Loads a local file; the page may read files below `readAccessFolder` and nothing else.
  virtual void loadFileURL(const std::string& path, const std::string& readAccessFolder) = 0;
  // Replaces the page with `html` that has no base address.
  virtual void loadHTMLString(const std::string& html) = 0;
  // Runs `script` in the top frame; its result and any error are ignored.
  virtual void evaluateJavaScript(const std::string& script) = 0;
  // Runs `body` as the body of a function in the top frame whose one parameter, named
  // `parameter`, holds the text `argument`; its result and any error are ignored. The body
  // stays the same from call to call, so a large argument leaves no script source behind as
  // a script holding it would. Runs in order with evaluateJavaScript. An argument that is
  // not UTF-8, or holds a NUL, is not delivered.
  virtual void callFunction(const std::string& body, const std::string& parameter,
                            const std::string& argument) = 0;
};

}  // namespace velto
