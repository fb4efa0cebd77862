#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace velto::fakes {

// Tasks wait until the test runs them; timers fire when the test says so.
class FakeMainQueue final : public MainQueue {
 public:
  void post(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  void every(double seconds, std::function<void()> tick) override {
    timers.push_back({seconds, std::move(tick)});
  }
  // Runs queued tasks, including those they queue, until none is left.
  void runPending();
  void fireTimers();

  struct Timer {
    double seconds;
    std::function<void()> tick;
  };
  std::deque<std::function<void()>> tasks;
  std::vector<Timer> timers;
};

class FakeMenuBar final : public MenuBar {
 public:
  void setMainMenu(std::vector<Submenu> value,
                   std::function<void(const MenuItem&)> callback) override {
    menus = std::move(value);
    chosen = std::move(callback);
  }
  // What the user choosing the item titled `title` does; false when there is none.
  bool choose(const std::string& title) const;

  std::vector<Submenu> menus;
  std::function<void(const MenuItem&)> chosen;
};

class FakeApplication final : public Application {
 public:
  void setDelegate(ApplicationDelegate* value) override { owner = value; }
  ApplicationDelegate* delegate() const override { return owner; }
  int run() override { return 0; }
  void activate() override { ++activations; }
  bool isActive() const override { return active; }
  void terminate() override { events.push_back("terminate"); }
  std::optional<int> currentEventType() const override { return eventType; }
  void requestUserAttention(int kind) override { attentionRequests.push_back(kind); }
  MenuBar& menuBar() override { return menu; }

  int terminations() const;

  ApplicationDelegate* owner = nullptr;
  bool active = false;
  int activations = 0;
  std::optional<int> eventType;
  std::vector<int> attentionRequests;
  FakeMenuBar menu;
  // Shared log of the application's and the workspace's actions, in order.
  std::vector<std::string> events;
};

class FakeWindowing;

class FakeWebView final : public WebView {
 public:
  explicit FakeWebView(WebViewConfiguration configuration)
      : configuration(std::move(configuration)) {}
  void setDelegate(WebViewDelegate* value) override { delegate = value; }
  void loadFileURL(const std::string& path, const std::string& readAccessFolder) override {
    loadedFile = path;
    readAccess = readAccessFolder;
  }
  void loadHTMLString(const std::string& html) override { loadedHTML.push_back(html); }
  void evaluateJavaScript(const std::string& script) override { evaluated.push_back(script); }
  void callFunction(const std::string& body, const std::string& parameter,
                    const std::string& argument) override {
    called.push_back({body, parameter, argument, evaluated.size()});
  }

  struct FunctionCall {
    std::string body, parameter, argument;
    // How many scripts had been evaluated before it: where it falls among them.
    std::size_t afterScripts = 0;
  };

  WebViewConfiguration configuration;
  WebViewDelegate* delegate = nullptr;
  std::optional<std::string> loadedFile;
  std::optional<std::string> readAccess;
  std::vector<std::string> loadedHTML;
  std::vector<std::string> evaluated;
  std::vector<FunctionCall> called;
};

class FakeWindow final : public Window {
 public:
  FakeWindow(FakeWindowing& windowing, Size contentSize)
      : windowing(windowing), contentSize(contentSize) {}
  ~FakeWindow() override;
  void setTitle(const std::string& value) override { title = value; }
  void setMinSize(Size size) override { minSize = size; }
  void setContentView(WebView& web) override { content = &web; }
  void setDelegate(WindowDelegate* value) override { delegate = value; }
  void center() override { centered = true; }
  void setFrameAutosaveName(const std::string& name) override { autosaveName = name; }
  void addTabbedWindowAbove(Window& other) override { tabbedAbove.push_back(&other); }
  void makeKeyAndOrderFront() override;
  bool isKeyWindow() const override;
  void beginOpenPanel(const OpenPanelOptions& options, OpenPanelDone done) override {
    panels.push_back({options, std::move(done)});
  }
  void performWindowDragWithCurrentEvent() override { ++drags; }
  // What the user closing the window does: it is hidden and loses the focus.
  void close();

  FakeWindowing& windowing;
  Size contentSize;
  std::string title;
  Size minSize;
  WebView* content = nullptr;
  WindowDelegate* delegate = nullptr;
  bool centered = false;
  bool visible = false;
  std::optional<std::string> autosaveName;
  std::vector<Window*> tabbedAbove;
  struct Panel {
    OpenPanelOptions options;
    OpenPanelDone done;
  };
  std::vector<Panel> panels;
  int drags = 0;
};

// Keeps track of which window has the focus, as a window system would.
class FakeWindowing final : public Windowing {
 public:
  std::unique_ptr<Window> makeWindow(Size contentSize) override;
  std::unique_ptr<WebView> makeWebView(const WebViewConfiguration& configuration) override;

  const FakeWindow* keyWindow = nullptr;
  std::vector<FakeWindow*> windows;
};

class FakeClipboard final : public Clipboard {
 public:
  std::int64_t changeCount() override { return count; }
  std::optional<std::string> text() override { return content; }
  void setText(const std::string& value) override {
    content = value;
    ++count;
  }
  std::int64_t count = 0;
  std::optional<std::string> content;
};

class FakeDefaults final : public Defaults {
 public:
  std::optional<std::string> string(const std::string& key) const override;
  void setString(const std::string& key, const std::string& value) override { values[key] = value; }
  std::map<std::string, std::string> values;
};

class FakeDevice final : public Device {
 public:
  std::optional<std::string> localizedHostName() override { return hostName; }
  std::vector<std::string> preferredLanguages() override { return languages; }
  bool accessibilityTrusted() override { return trusted; }
  bool screenCaptureAllowed() override { return captureAllowed; }
  void requestAccessibility() override { ++accessibilityRequests; }
  void requestScreenCapture() override { ++captureRequests; }

  std::optional<std::string> hostName;
  std::vector<std::string> languages;
  bool trusted = false;
  bool captureAllowed = false;
  int accessibilityRequests = 0;
  int captureRequests = 0;
};

class FakeWorkspace final : public Workspace {
 public:
  explicit FakeWorkspace(std::vector<std::string>& events) : events(events) {}
  void openURL(const std::string& url) override { opened.push_back(url); }
  void openSettingsURL(const std::string& url) override { settingsOpened.push_back(url); }
  std::uint64_t beginActivity(std::uint64_t options, const std::string& reason) override;
  void endActivity(std::uint64_t token) override { ended.push_back(token); }
  void requestNotificationAuthorization(std::uint64_t options) override {
    authorizationRequests.push_back(options);
  }
  void postNotification(const std::string& identifier, const std::string& title,
                        const std::string& body) override {
    notifications.push_back({identifier, title, body});
  }
  bool launchNewInstance() override {
    events.push_back("launch");
    return launchSucceeds;
  }

  struct Activity {
    std::uint64_t options;
    std::string reason;
  };
  // No service to hold an activity: each is refused with token 0.
  bool activitiesHoldNothing = false;
  struct Notification {
    std::string identifier, title, body;
  };
  std::vector<std::string>& events;
  std::vector<std::string> opened;
  std::vector<std::string> settingsOpened;
  std::vector<Activity> activities;
  std::vector<std::uint64_t> ended;
  std::vector<std::uint64_t> authorizationRequests;
  std::vector<Notification> notifications;
  bool launchSucceeds = true;
};

class FakeBundle final : public Bundle {
 public:
  std::string bundlePath() const override { return path; }
  std::string shortVersion() const override { return version; }
  std::string path = "/nonexistent-bundle";
  std::string version = "1.2.3";
};

// Works on real folders the test chose, held as the system holds them, with the Trash of
// the test's home; opening and selecting are recorded.
class FakeFiles final : public Files {
 public:
  std::string homeDirectory() override { return home; }
  std::string downloadsDirectory() override { return home + "/Downloads"; }
  std::unique_ptr<HeldFolder> holdFolder(const std::string& path) override;
  void openFolder(const std::string& path) override { openedFolders.push_back(path); }
  void selectInFileManager(const std::string& path) override { selected.push_back(path); }

  std::string home = "/nonexistent-home";
  std::vector<std::string> openedFolders;
  std::vector<std::string> selected;
};

// A store that holds items in memory; the test decides whether it answers.
class FakeSecretStore final : public SecretStore {
 public:
  Lookup find(const std::string& service, const std::string& account) override;
  bool add(const std::string& service, const std::string& account,
           const std::vector<unsigned char>& secret) override;

  std::map<std::pair<std::string, std::string>, std::vector<unsigned char>> items;
  bool available = true;
  int adds = 0;
};

// Requests wait until the test answers them, on whatever thread it likes.
class FakeHttp final : public Http {
 public:
  void get(const std::string& url, double timeoutSeconds, std::size_t bodyLimit,
           Done done) override {
    requests.push_back({url, timeoutSeconds, bodyLimit, std::move(done)});
  }
  struct Request {
    std::string url;
    double timeoutSeconds;
    std::size_t bodyLimit;
    Done done;
  };
  std::vector<Request> requests;
};

// What a test sees of one stream; it outlives the stream, so a stopped and destroyed
// stream can still be asked about.
struct StreamRecord {
  // Posts `sample` to the output's queue as the capture would.
  void feed(const Sample& sample);

  bool acceptsOutput = true;
  std::function<void(const Sample&)> output;
  TaskQueue* queue = nullptr;
  std::function<void(bool)> startDone;
  std::function<void()> stoppedWithError;
  bool stopped = false;
  int refreshes = 0;
  ScreenDisplay display;
  StreamConfiguration configuration;
};

// Streams the test feeds by hand.
class FakeCaptureStream final : public CaptureStream {
 public:
  explicit FakeCaptureStream(std::shared_ptr<StreamRecord> record) : record(std::move(record)) {}
  bool addOutput(std::function<void(const Sample&)> value, TaskQueue& queue) override;
  void startCapture(std::function<void(bool)> done) override {
    record->startDone = std::move(done);
  }
  void stopCapture() override { record->stopped = true; }
  void refresh() override { ++record->refreshes; }

 private:
  std::shared_ptr<StreamRecord> record;
};

class FakeScreenCapture final : public ScreenCapture {
 public:
  void getShareableContent(std::function<void(std::optional<ShareableContent>)> done) override {
    contentRequests.push_back(std::move(done));
  }
  std::unique_ptr<CaptureStream> makeStream(const ScreenDisplay& display,
                                            const StreamConfiguration& configuration,
                                            std::function<void()> stoppedWithError) override;

  std::vector<std::function<void(std::optional<ShareableContent>)>> contentRequests;
  // One record per stream made, in order.
  std::vector<std::shared_ptr<StreamRecord>> streams;
  bool acceptsOutput = true;
};

class FakeJpegEncoder final : public JpegEncoder {
 public:
  std::optional<std::vector<unsigned char>> encode(const Sample& sample, int quality) override;
  bool fails = false;
  std::vector<int> qualities;
};

class FakeClock final : public Clock {
 public:
  double now() override { return seconds; }
  std::atomic<double> seconds{1000};
};

// Records every event posted, in order.
class FakeInputEvents final : public InputEvents {
 public:
  Rect mainDisplayBounds() override { return bounds; }
  std::optional<Point> pointerLocation() override { return pointer; }
  double doubleClickInterval() override { return doubleClick; }
  void postMouse(const MouseEvent& event) override { mouse.push_back(event), order.push_back('m'); }
  void postScroll(std::int32_t vertical, std::int32_t horizontal) override {
    scrolls.push_back({vertical, horizontal});
    order.push_back('s');
  }
  void postKey(const KeyEvent& event) override { keys.push_back(event), order.push_back('k'); }
  // Marked 'x' in `order`.
  void cancelPending() override { order.push_back('x'); }

  Rect bounds{0, 0, 2560, 1440};
  std::optional<Point> pointer = Point{100, 200};
  double doubleClick = 0.5;
  std::vector<MouseEvent> mouse;
  std::vector<std::pair<std::int32_t, std::int32_t>> scrolls;
  std::vector<KeyEvent> keys;
  std::string order;
};

class FakePowerActions final : public PowerActions {
 public:
  void lockScreen() override { actions.push_back("lock"); }
  void restart() override { actions.push_back("restart"); }
  void shutDown() override { actions.push_back("shutdown"); }
  void logOut() override { actions.push_back("logout"); }
  std::vector<std::string> actions;
};

// Every fake, wired as one platform.
struct FakePlatform {
  FakeMainQueue mainQueue;
  FakeApplication application;
  FakeWindowing windowing;
  FakeClipboard clipboard;
  FakeBundle bundle;
  FakeDefaults defaults;
  FakeDevice device;
  FakeWorkspace workspace{application.events};
  FakeFiles files;
  FakeSecretStore secrets;
  FakeHttp http;
  FakeScreenCapture capture;
  FakeJpegEncoder jpeg;
  FakeClock clock;
  FakeInputEvents input;
  FakePowerActions power;
  Platform platform{mainQueue, application, windowing, clipboard, bundle, defaults,
                    device,    workspace,   files,     secrets,   http,   capture,
                    jpeg,      clock,       input,     power};
};

}  // namespace velto::fakes
