/*
 * Builds a window around a web view, loads the bundled page into it and answers the callbacks of
 * both. Requests from the page arrive as text input prompts, which are checked here and then
 * handed to the bridge. Scripts for the page go the other way, through the main queue. Navigation
 * is decided by the policy functions against the bundle path.
 */
#include "tab/tab.h"

#include <filesystem>

#include "tab/policy.h"

namespace velto {

namespace {

constexpr Size contentSize{1120, 720};
constexpr Size minimumSize{680, 480};

bool isFileURL(const std::optional<std::string>& url) {
  constexpr std::string_view scheme = "file:";
  if (!url || url->size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>((*url)[i])) != scheme[i]) return false;
  }
  return true;
}

}  // namespace

Tab::Tab(Platform& platform, bool extra) : system(platform) {
  WebViewConfiguration configuration;
  configuration.mediaRequiresUserAction = false;
  if (extra) configuration.userScripts.emplace_back(extraFlag);
  configuration.userScripts.emplace_back(Bridge::shim);
  configuration.contentSecurityPolicy = contentSecurityPolicy;
  web = system.windowing.makeWebView(configuration);
  web->setDelegate(this);

  window = system.windowing.makeWindow(contentSize);
  window->setTitle(std::string(extra ? extraTitle : mainTitle));
  window->setMinSize(minimumSize);
  window->setContentView(*web);
  window->setDelegate(this);
  window->center();
  // Extra tabs get no autosave name, so they do not share the main window's saved frame.
  if (!extra) window->setFrameAutosaveName("main");
  loadPage();
}

Tab::~Tab() {
  // Both objects hold a raw pointer to this tab, and the members are destroyed only after this
  // body has run, so the pointers are cleared first.
  web->setDelegate(nullptr);
  window->setDelegate(nullptr);
}

void Tab::loadPage() {
  const std::filesystem::path folder = std::filesystem::path(system.bundle.bundlePath()) / "web";
  const std::filesystem::path page = folder / "app.html";
  std::error_code error;
  // The overload taking an error code reports a failure as false instead of throwing; the view
  // then simply stays without a page.
  if (!std::filesystem::is_regular_file(page, error)) return;
  web->loadFileURL(page.string(), folder.string());
}

void Tab::js(std::string text) {
  // The captured shared_ptr keeps `web` valid until the script has run, even if every other owner
  // lets go of the tab meanwhile.
  system.mainQueue.post(
      [self = shared_from_this(), text = std::move(text)] { self->web->evaluateJavaScript(text); });
}

void Tab::callFunction(const std::string& body, const std::string& parameter,
                       const std::string& argument) {
  if (web) web->callFunction(body, parameter, argument);
}

void Tab::dragWindow() {
  if (window) window->performWindowDragWithCurrentEvent();
}

// Without a window no panel comes up: as if cancelled at once.
void Tab::beginOpenPanel(const OpenPanelOptions& options, OpenPanelDone done) {
  if (window)
    window->beginOpenPanel(options, std::move(done));
  else
    done(std::nullopt);
}

void Tab::openTab() {
  if (newTab) newTab();
}

Bridge& Tab::bridge() {
  // Cannot move into the constructor: weak_from_this() is empty until a shared_ptr owns the tab.
  if (!bridgeInstance) bridgeInstance = std::make_unique<Bridge>(weak_from_this(), system);
  return *bridgeInstance;
}

void Tab::windowWillClose() {
  if (closed) closed(*this);
}

std::optional<std::string> Tab::runTextInputPanel(const std::string& prompt,
                                                  std::optional<std::string_view> text,
                                                  const FrameInfo& frame) {
  // All three conditions must hold before text reaches the bridge: a prompt of "velto" from a
  // subframe, or from a main frame at an https address, gets no answer.
  if (prompt != "velto" || !frame.isMainFrame || !isFileURL(frame.url)) return std::nullopt;
  // No copy of the envelope: file chunks travel in it.
  return bridge().handle(text.value_or(std::string_view()));
}

bool Tab::decidePolicyForNavigation(const std::optional<std::string>& url) {
  return allowsNavigation(url, system.bundle.bundlePath());
}

void Tab::runOpenPanel(bool allowsMultipleSelection, OpenPanelDone done) {
  OpenPanelOptions options;
  options.allowsMultipleSelection = allowsMultipleSelection;
  window->beginOpenPanel(options, std::move(done));
}

// The application's own pages may use the camera and microphone; nothing else may.
bool Tab::decideMediaCapturePermission(const std::string& protocol) {
  return protocol == "file";
}

}  // namespace velto
