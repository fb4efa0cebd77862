#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/wayland/wlr/wlr_selection_source.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;

namespace velto::native {

// The clipboard of a compositor that offers data control (wlroots, KDE), which tells a client
// of every new selection and takes one from it whether or not it has the focus. Each
// selection, this client's own too, is reported with its text once that is read (none for a
// cleared selection or one without text), the one found at the start marked as such. Runs on
// a connection of its own, dispatched by the main loop.
class WlrSelection {
 public:
  using Changed = std::function<void(std::optional<std::string> text, bool atStart)>;
  // Null where the compositor offers no data control.
  static std::unique_ptr<WlrSelection> open(Changed changed);
  ~WlrSelection();
  WlrSelection(const WlrSelection&) = delete;
  WlrSelection& operator=(const WlrSelection&) = delete;

  // Makes `text` the selection; `replaced` runs once another one takes its place.
  void hold(std::string text, std::function<void()> replaced);

 private:
  struct Offer;
  struct Reading;
  WlrSelection(wl_display* display, Changed changed);
  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version);
  static void globalRemove(void*, wl_registry*, std::uint32_t) {}
  static void dataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* id);
  static void selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* id);
  static void finished(void* data, zwlr_data_control_device_v1*);
  static void mimeOffered(void* data, zwlr_data_control_offer_v1* offer, const char* mime);
  // Whether to go on watching the connection.
  bool dispatch(unsigned condition);
  void read(zwlr_data_control_offer_v1* offer);

  wl_display* display;
  Changed changed;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  zwlr_data_control_manager_v1* manager = nullptr;
  zwlr_data_control_device_v1* device = nullptr;
  // The offer introduced last, with the text types it offers, until a selection names it.
  std::unique_ptr<Offer> introduced;
  std::unique_ptr<Offer> current;
  std::unique_ptr<Reading> reading;
  std::unique_ptr<WlrSelectionSource> ours;
  bool started = false;
  unsigned source = 0;
};

}  // namespace velto::native
