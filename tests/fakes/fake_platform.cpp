#include "fake_platform.h"

#include <algorithm>
#include <filesystem>

#include "platform/linux/folders/beneath_folder.h"

namespace velto::fakes {

void FakeMainQueue::runPending() {
  while (!tasks.empty()) {
    auto task = std::move(tasks.front());
    tasks.pop_front();
    task();
  }
}

void FakeMainQueue::fireTimers() {
  for (auto& timer : timers) timer.tick();
}

bool FakeMenuBar::choose(const std::string& title) const {
  for (const auto& submenu : menus) {
    for (const auto& item : submenu.items) {
      if (item.title != title || item.separator) continue;
      if (item.action == StandardAction::none && chosen) chosen(item);
      return true;
    }
  }
  return false;
}

int FakeApplication::terminations() const {
  return static_cast<int>(std::count(events.begin(), events.end(), "terminate"));
}

std::optional<std::string> FakeDefaults::string(const std::string& key) const {
  const auto found = values.find(key);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

std::uint64_t FakeWorkspace::beginActivity(std::uint64_t options, const std::string& reason) {
  activities.push_back({options, reason});
  return activitiesHoldNothing ? 0 : activities.size();
}

std::unique_ptr<HeldFolder> FakeFiles::holdFolder(const std::string& path) {
  return native::BeneathFolder::open(path, native::Trash(home, home + "/.local/share/Trash"));
}

SecretStore::Lookup FakeSecretStore::find(const std::string& service, const std::string& account) {
  if (!available) return {Status::failed, {}};
  const auto item = items.find({service, account});
  if (item == items.end()) return {Status::missing, {}};
  return {Status::found, item->second};
}

bool FakeSecretStore::add(const std::string& service, const std::string& account,
                          const std::vector<unsigned char>& secret) {
  ++adds;
  if (!available || items.count({service, account})) return false;
  items[{service, account}] = secret;
  return true;
}

bool FakeCaptureStream::addOutput(std::function<void(const Sample&)> value, TaskQueue& target) {
  if (!record->acceptsOutput) return false;
  record->output = std::move(value);
  record->queue = &target;
  return true;
}

void StreamRecord::feed(const Sample& sample) {
  // The pixels live only during the call, as with a real stream: keep them for the task.
  auto pixels = std::make_shared<std::vector<unsigned char>>();
  if (sample.pixels)
    pixels->assign(sample.pixels,
                   sample.pixels + static_cast<std::size_t>(sample.stride) * sample.height);
  queue->post([handler = output, sample, pixels] {
    Sample copy = sample;
    copy.pixels = pixels->empty() ? nullptr : pixels->data();
    handler(copy);
  });
}

std::unique_ptr<CaptureStream> FakeScreenCapture::makeStream(
    const ScreenDisplay& display, const StreamConfiguration& configuration,
    std::function<void()> stoppedWithError) {
  auto record = std::make_shared<StreamRecord>();
  record->display = display;
  record->configuration = configuration;
  record->stoppedWithError = std::move(stoppedWithError);
  record->acceptsOutput = acceptsOutput;
  streams.push_back(record);
  return std::make_unique<FakeCaptureStream>(record);
}

std::optional<std::vector<unsigned char>> FakeJpegEncoder::encode(const Sample& sample,
                                                                  int quality) {
  qualities.push_back(quality);
  if (fails) return std::nullopt;
  // A stand-in image that still says which frame it came from.
  return std::vector<unsigned char>{0xFF, 0xD8, sample.pixels[0],
                                    static_cast<unsigned char>(sample.width)};
}

FakeWindow::~FakeWindow() {
  if (windowing.keyWindow == this) windowing.keyWindow = nullptr;
  std::erase(windowing.windows, this);
}

void FakeWindow::makeKeyAndOrderFront() {
  visible = true;
  windowing.keyWindow = this;
}

bool FakeWindow::isKeyWindow() const {
  return windowing.keyWindow == this;
}

void FakeWindow::close() {
  visible = false;
  if (windowing.keyWindow == this) windowing.keyWindow = nullptr;
  if (delegate) delegate->windowWillClose();
}

std::unique_ptr<Window> FakeWindowing::makeWindow(Size contentSize) {
  auto window = std::make_unique<FakeWindow>(*this, contentSize);
  windows.push_back(window.get());
  return window;
}

std::unique_ptr<WebView> FakeWindowing::makeWebView(const WebViewConfiguration& configuration) {
  return std::make_unique<FakeWebView>(configuration);
}

}  // namespace velto::fakes
