#include "platform/linux/x11/ping_witness.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace velto::native {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> owned(T* reply) {
  return Reply<T>(reply, &std::free);
}

std::uint32_t atom(xcb_connection_t* connection, std::string_view name) {
  const auto reply = owned(xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr));
  return reply ? reply->atom : 0;
}

// Sent on the toolkit's connection, whose default error handler would end the process if the
// window went away meanwhile.
void sendPing(Display* display, Window window, long protocols, long ping, std::uint32_t id) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = static_cast<Atom>(protocols);
  event.xclient.format = 32;
  event.xclient.data.l[0] = ping;
  event.xclient.data.l[1] = id;
  event.xclient.data.l[2] = static_cast<long>(window);
  GdkDisplay* gdk = gdk_x11_lookup_xdisplay(display);
  if (gdk) gdk_x11_display_error_trap_push(gdk);
  XSendEvent(display, window, False, NoEventMask, &event);
  if (gdk) gdk_x11_display_error_trap_pop_ignored(gdk);
}

}  // namespace

PingWitness::PingWitness(Display* input) : input(input) {
  own = xcb_connect(DisplayString(input), nullptr);
  if (xcb_connection_has_error(own)) return;
  root = xcb_setup_roots_iterator(xcb_get_setup(own)).data->root;
  protocolsAtom = atom(own, "WM_PROTOCOLS");
  pingAtom = atom(own, "_NET_WM_PING");
  // GTK answers to the root's substructure, Qt to the root's structure.
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(own, root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(own);
}

PingWitness::~PingWitness() {
  xcb_disconnect(own);
}

bool PingWitness::answersPings(std::uint32_t window) {
  const auto reply = owned(xcb_get_property_reply(
      own, xcb_get_property(own, 0, window, protocolsAtom, XCB_ATOM_ATOM, 0, 32), nullptr));
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::find(atoms, atoms + count, pingAtom) != atoms + count;
}

// The focus may be a child of the top-level, or the top-level inside a window manager's frame.
std::uint32_t PingWitness::pingableTopLevel(std::uint32_t window) {
  while (window != XCB_NONE && window != root) {
    if (answersPings(window)) return window;
    const auto tree = owned(xcb_query_tree_reply(own, xcb_query_tree(own, window), nullptr));
    if (!tree) return 0;
    window = tree->parent;
  }
  return 0;
}

std::uint32_t PingWitness::focusedClient() {
  if (xcb_connection_has_error(own) || !pingAtom) return 0;
  const auto focus = owned(xcb_get_input_focus_reply(own, xcb_get_input_focus(own), nullptr));
  // PointerRoot and None have no client to ask.
  if (!focus || focus->focus <= XCB_INPUT_FOCUS_POINTER_ROOT) return 0;
  return pingableTopLevel(focus->focus);
}

bool PingWitness::ask(std::uint64_t mark) {
  // Looked up anew each time: the server gives a gone window's id to new ones.
  const std::uint32_t target = focusedClient();
  if (!target) return false;
  const std::uint32_t id = nextId++;
  sendPing(input, target, static_cast<long>(protocolsAtom), static_cast<long>(pingAtom), id);
  XFlush(input);
  pings.push_back({id, mark});
  return true;
}

void PingWitness::take(const void* data) {
  const auto* event = static_cast<const xcb_generic_event_t*>(data);
  if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return;
  const auto* message = static_cast<const xcb_client_message_event_t*>(data);
  if (message->type != protocolsAtom || message->format != 32 ||
      message->data.data32[0] != pingAtom)
    return;
  // Answers come in order; one to a ping of somebody else's is not among ours.
  const std::uint32_t id = message->data.data32[1];
  const auto ours =
      std::find_if(pings.begin(), pings.end(), [id](const Ping& ping) { return ping.id == id; });
  if (ours == pings.end()) return;
  highest = std::max(highest, ours->mark);
  pings.erase(pings.begin(), ours + 1);
}

int PingWitness::descriptor() const {
  return xcb_connection_has_error(own) ? -1 : xcb_get_file_descriptor(own);
}

std::uint64_t PingWitness::answered() {
  if (xcb_connection_has_error(own)) return highest;
  while (xcb_generic_event_t* event = xcb_poll_for_event(own)) {
    take(event);
    std::free(event);
  }
  return highest;
}

bool PingWitness::waitForAll(double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    answered();
    if (pings.empty()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || xcb_connection_has_error(own)) return false;
    pollfd descriptor{xcb_get_file_descriptor(own), POLLIN, 0};
    poll(&descriptor, 1, static_cast<int>(left.count()));
  }
}

}  // namespace velto::native
