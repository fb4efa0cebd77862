#include "platform/linux/wayland/portal/portal_screen_capture.h"

#include <gio/gio.h>

#include "platform/linux/wayland/portal/permission_store.h"
#include "platform/linux/wayland/portal/portal_capture_stream.h"

namespace velto::native {

namespace {

const char* tokenKey(PortalSession::Kind kind) {
  return kind == PortalSession::Kind::remoteDesktop ? PortalScreenCapture::remoteRestoreTokenKey
                                                    : PortalScreenCapture::restoreTokenKey;
}

// The permission store's table of the portal's grants of each kind.
const char* grantTable(PortalSession::Kind kind) {
  return kind == PortalSession::Kind::remoteDesktop ? "remote-desktop" : "screencast";
}

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace

PortalScreenCapture::~PortalScreenCapture() {
  endAsking();
  if (alone.joinable()) {
    g_cancellable_cancel(askingAlone);
    alone.join();
    g_object_unref(askingAlone);
  }
}

// A request still waiting for the user is given up for the new one.
void PortalScreenCapture::endAsking() {
  if (asking) g_cancellable_cancel(asking);
  if (handshake.joinable()) handshake.join();
  if (asking) g_object_unref(asking);
  asking = nullptr;
}

PortalSession::Tokens PortalScreenCapture::storedTokens() const {
  return {nonEmpty(defaults.string(restoreTokenKey)),
          nonEmpty(defaults.string(remoteRestoreTokenKey))};
}

void PortalScreenCapture::getShareableContent(
    std::function<void(std::optional<ShareableContent>)> done) {
  endAsking();
  {
    const std::lock_guard hold(lock);
    granted.reset();
  }
  asking = g_cancellable_new();
  handshake = std::thread([this, tokens = storedTokens(), cancel = asking, done = std::move(done)] {
    ask(tokens, cancel, done);
  });
}

void PortalScreenCapture::ask(PortalSession::Tokens tokens, GCancellable* cancel,
                              const std::function<void(std::optional<ShareableContent>)>& done) {
  auto session = PortalSession::open(tokens, cancel);
  remember(session.get(), cancel);
  if (!session) return done(std::nullopt);
  const auto& stream = session->stream();
  ShareableContent content{{{stream.node, 0, 0, stream.width, stream.height}}, stream.node};
  {
    const std::lock_guard hold(lock);
    granted = std::move(session);
  }
  done(std::move(content));
}

// A start the user or the portal refused spends the tokens it was given, and a portal that
// gives none asks again next time. A request given up for another one says nothing.
void PortalScreenCapture::remember(const PortalSession* session, GCancellable* cancel) {
  if (!session && g_cancellable_is_cancelled(cancel)) return;
  std::vector<std::pair<const char*, std::string>> tokens;
  if (session)
    tokens.emplace_back(tokenKey(session->kind()), session->nextRestoreToken().value_or(""));
  else
    tokens = {{restoreTokenKey, ""}, {remoteRestoreTokenKey, ""}};
  mainQueue.post([&store = defaults, tokens = std::move(tokens)] {
    for (const auto& [key, token] : tokens) store.setString(key, token);
  });
}

// Where the permission store does not answer, the token alone tells.
bool PortalScreenCapture::grantKept(PortalSession::Kind kind) const {
  const auto token = nonEmpty(defaults.string(tokenKey(kind)));
  return token && PermissionStore::holds(grantTable(kind), *token).value_or(true);
}

void PortalScreenCapture::askWithoutSharing() {
  if (!aloneAnswered.load()) return;
  if (alone.joinable()) {
    alone.join();
    g_object_unref(askingAlone);
  }
  aloneAnswered.store(false);
  askingAlone = g_cancellable_new();
  alone = std::thread([this, cancel = askingAlone] {
    // Without a token, so that the dialog shows.
    const auto session = PortalSession::open({}, cancel);
    remember(session.get(), cancel);
    aloneAnswered.store(true);
  });
}

std::unique_ptr<CaptureStream> PortalScreenCapture::makeStream(
    const ScreenDisplay& display, const StreamConfiguration& configuration,
    std::function<void()> stoppedWithError) {
  const std::lock_guard hold(lock);
  if (!granted || granted->stream().node != display.identifier) return nullptr;
  return std::make_unique<PortalCaptureStream>(std::move(granted), sessions, configuration,
                                               std::move(stoppedWithError));
}

}  // namespace velto::native
