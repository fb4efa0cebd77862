#include "platform/linux/x11/x_selection_reader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <glib.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace velto::native {

namespace {

using Clock = std::chrono::steady_clock;

// How long an owner may take to answer one request, and to hand over a whole text.
constexpr auto answerTimeout = std::chrono::milliseconds(500);
constexpr auto transferTimeout = std::chrono::seconds(3);
constexpr std::size_t textLimit = std::size_t{64} << 20;

struct Property {
  Atom type = None;
  std::string bytes;
};

// Waits for the first event that `wanted` accepts, dropping the others, until `deadline`.
template <typename Wanted>
bool waitFor(Display* display, Clock::time_point deadline, XEvent& event, Wanted wanted) {
  for (;;) {
    while (XPending(display)) {
      XNextEvent(display, &event);
      if (wanted(event)) return true;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    if (poll(&connection, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
  }
}

// STRING is Latin-1; any other answer is taken as UTF-8 and made valid.
std::string utf8Text(const Property& value) {
  gchar* text =
      value.type == XA_STRING
          ? g_convert(value.bytes.data(), static_cast<gssize>(value.bytes.size()), "UTF-8",
                      "ISO-8859-1", nullptr, nullptr, nullptr)
          : g_utf8_make_valid(value.bytes.data(), static_cast<gssize>(value.bytes.size()));
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

// One request for the selection's text in one form, answered into `property` of `window`.
struct Transfer {
  Display* display;
  Window window;
  Atom selection, property, incr;
  Clock::time_point deadline;

  // Reads and deletes the property; nothing when it is missing or longer than the limit.
  std::optional<Property> take() const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, textLimit / 4, True, AnyPropertyType,
                           &type, &format, &count, &after, &data) != Success)
      return std::nullopt;
    Property value{type, {}};
    if (format == 8 && data) value.bytes.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    if (after > 0) {
      // The server deletes only what was read whole.
      XDeleteProperty(display, window, property);
      return std::nullopt;
    }
    if (type == None) return std::nullopt;
    return value;
  }

  // The INCR protocol: the owner writes each chunk once the last one is deleted, and an
  // empty chunk ends the text.
  std::optional<Property> receiveChunks() const {
    Property whole;
    for (;;) {
      XEvent event;
      const bool written =
          waitFor(display, std::min(deadline, Clock::now() + answerTimeout), event,
                  [this](const XEvent& e) {
                    return e.type == PropertyNotify && e.xproperty.window == window &&
                           e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
                  });
      if (!written) return std::nullopt;
      auto chunk = take();
      if (!chunk || whole.bytes.size() + chunk->bytes.size() > textLimit) return std::nullopt;
      if (chunk->bytes.empty()) return whole;
      whole.type = chunk->type;
      whole.bytes += chunk->bytes;
    }
  }

  struct Answer {
    // The owner answered that it has no text in this form.
    bool refused = false;
    std::optional<Property> value;
  };

  Answer convert(Atom target) const {
    XConvertSelection(display, selection, target, property, window, CurrentTime);
    XEvent event;
    const bool answered = waitFor(
        display, std::min(deadline, Clock::now() + answerTimeout), event, [&](const XEvent& e) {
          return e.type == SelectionNotify && e.xselection.requestor == window &&
                 e.xselection.selection == selection && e.xselection.target == target;
        });
    if (!answered) return {};
    if (event.xselection.property == None) return {.refused = true, .value = std::nullopt};
    auto value = take();
    if (value && value->type == incr) return {.value = receiveChunks()};
    return {.value = std::move(value)};
  }
};

}  // namespace

XSelectionReader::XSelectionReader(const char* displayName) : display(XOpenDisplay(displayName)) {
  if (!display) return;
  window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  // Chunks of long texts are announced as property changes, which must be selected before the
  // first chunk is asked for.
  XSelectInput(display, window, PropertyChangeMask);
  clipboard = XInternAtom(display, "CLIPBOARD", False);
  utf8 = XInternAtom(display, "UTF8_STRING", False);
  incr = XInternAtom(display, "INCR", False);
  property = XInternAtom(display, "VELTO_SELECTION", False);
}

XSelectionReader::~XSelectionReader() {
  if (display) XCloseDisplay(display);
}

std::optional<std::string> XSelectionReader::read() {
  if (!display) return std::nullopt;
  // An owner that answered an earlier read too late leaves events and data behind.
  XDeleteProperty(display, window, property);
  XSync(display, True);
  const Transfer transfer{display,  window, clipboard,
                          property, incr,   Clock::now() + transferTimeout};
  for (const Atom target : {static_cast<Atom>(utf8), static_cast<Atom>(XA_STRING)}) {
    const auto answer = transfer.convert(target);
    if (answer.value) return utf8Text(*answer.value);
    if (!answer.refused) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace velto::native
