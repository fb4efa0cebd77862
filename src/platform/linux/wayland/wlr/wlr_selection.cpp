#include "platform/linux/wayland/wlr/wlr_selection.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>
#include <wayland-client.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace velto::native {

namespace {

int rankOf(const char* mime) {
  for (std::size_t i = 0; i < selectionTextTypes.size(); ++i)
    if (selectionTextTypes[i] == mime) return static_cast<int>(i);
  return -1;
}

}  // namespace

struct WlrSelection::Offer {
  explicit Offer(zwlr_data_control_offer_v1* proxy) : proxy(proxy) {}
  ~Offer() { zwlr_data_control_offer_v1_destroy(proxy); }
  Offer(const Offer&) = delete;
  Offer& operator=(const Offer&) = delete;
  zwlr_data_control_offer_v1* proxy;
  // The best text type offered so far, as its rank in selectionTextTypes; -1 for none.
  int rank = -1;
};

// The bytes of one selection as its owner writes them, until it closes its end.
struct WlrSelection::Reading {
  Reading(WlrSelection& watch, int fd, bool atStart) : watch(watch), fd(fd), atStart(atStart) {
    source = g_unix_fd_add(
        fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        +[](int, GIOCondition, void* data) -> gboolean {
          return static_cast<Reading*>(data)->more();
        },
        this);
  }
  ~Reading() {
    if (source) g_source_remove(source);
    close(fd);
  }
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;

  bool more() {
    char block[65536];
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got > 0) {
      bytes.append(block, static_cast<std::size_t>(got));
      return G_SOURCE_CONTINUE;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
    source = 0;
    // Owners write what they like: the page gets valid UTF-8.
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string text = valid;
    g_free(valid);
    // The reading ends here; nothing of it is touched afterwards.
    WlrSelection& owner = watch;
    const bool found = atStart;
    owner.reading.reset();
    owner.changed(std::move(text), found);
    return G_SOURCE_REMOVE;
  }

  WlrSelection& watch;
  int fd;
  bool atStart;
  std::string bytes;
  unsigned source = 0;
};

std::unique_ptr<WlrSelection> WlrSelection::open(Changed changed) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return nullptr;
  std::unique_ptr<WlrSelection> watch(new WlrSelection(display, std::move(changed)));
  if (!watch->device) return nullptr;
  return watch;
}

WlrSelection::WlrSelection(wl_display* display, Changed changed)
    : display(display), changed(std::move(changed)) {
  registry = wl_display_get_registry(display);
  static const wl_registry_listener listener{&WlrSelection::global, &WlrSelection::globalRemove};
  wl_registry_add_listener(registry, &listener, this);
  if (wl_display_roundtrip(display) < 0 || !manager || !seat) return;
  device = zwlr_data_control_manager_v1_get_data_device(manager, seat);
  static const zwlr_data_control_device_v1_listener deviceListener{
      &WlrSelection::dataOffer, &WlrSelection::selection, &WlrSelection::finished};
  zwlr_data_control_device_v1_add_listener(device, &deviceListener, this);
  // The selection there is now comes first.
  wl_display_roundtrip(display);
  started = true;
  source = g_unix_fd_add(
      wl_display_get_fd(display), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      +[](int, GIOCondition condition, void* data) -> gboolean {
        return static_cast<WlrSelection*>(data)->dispatch(condition);
      },
      this);
}

WlrSelection::~WlrSelection() {
  if (source) g_source_remove(source);
  reading.reset();
  ours.reset();
  introduced.reset();
  current.reset();
  if (device) zwlr_data_control_device_v1_destroy(device);
  if (manager) zwlr_data_control_manager_v1_destroy(manager);
  if (seat) wl_seat_destroy(seat);
  if (registry) wl_registry_destroy(registry);
  wl_display_disconnect(display);
}

void WlrSelection::hold(std::string text, std::function<void()> replaced) {
  ours = std::make_unique<WlrSelectionSource>(manager, std::move(text), std::move(replaced));
  if (device) zwlr_data_control_device_v1_set_selection(device, ours->proxy());
  wl_display_flush(display);
}

void WlrSelection::global(void* data, wl_registry* registry, std::uint32_t name,
                          const char* interface, std::uint32_t) {
  auto* self = static_cast<WlrSelection*>(data);
  if (!self->manager && std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
    self->manager = static_cast<zwlr_data_control_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
  else if (!self->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
    self->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}

void WlrSelection::dataOffer(void* data, zwlr_data_control_device_v1*,
                             zwlr_data_control_offer_v1* id) {
  auto* self = static_cast<WlrSelection*>(data);
  self->introduced = std::make_unique<Offer>(id);
  static const zwlr_data_control_offer_v1_listener listener{&WlrSelection::mimeOffered};
  zwlr_data_control_offer_v1_add_listener(id, &listener, self->introduced.get());
}

void WlrSelection::mimeOffered(void* data, zwlr_data_control_offer_v1*, const char* mime) {
  auto* offer = static_cast<Offer*>(data);
  const int rank = rankOf(mime);
  if (rank >= 0 && (offer->rank < 0 || rank < offer->rank)) offer->rank = rank;
}

void WlrSelection::selection(void* data, zwlr_data_control_device_v1*,
                             zwlr_data_control_offer_v1* id) {
  auto* self = static_cast<WlrSelection*>(data);
  self->reading.reset();
  self->current.reset();
  if (id && self->introduced && self->introduced->proxy == id)
    self->current = std::move(self->introduced);
  if (self->current && self->current->rank >= 0) return self->read(self->current->proxy);
  self->changed(std::nullopt, !self->started);
}

void WlrSelection::read(zwlr_data_control_offer_v1* offer) {
  int ends[2];
  // Only this end waits for nothing: the owner writes as it likes.
  if (pipe2(ends, O_CLOEXEC) != 0) return changed(std::nullopt, !started);
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  zwlr_data_control_offer_v1_receive(
      offer, selectionTextTypes[static_cast<std::size_t>(current->rank)].data(), ends[1]);
  wl_display_flush(display);
  close(ends[1]);
  reading = std::make_unique<Reading>(*this, ends[0], !started);
}

// The compositor took the device away: there is nothing more to watch.
void WlrSelection::finished(void* data, zwlr_data_control_device_v1*) {
  auto* self = static_cast<WlrSelection*>(data);
  zwlr_data_control_device_v1_destroy(self->device);
  self->device = nullptr;
}

bool WlrSelection::dispatch(unsigned condition) {
  if ((condition & (G_IO_HUP | G_IO_ERR)) || wl_display_dispatch(display) < 0) {
    source = 0;
    return G_SOURCE_REMOVE;
  }
  wl_display_flush(display);
  return G_SOURCE_CONTINUE;
}

}  // namespace velto::native
