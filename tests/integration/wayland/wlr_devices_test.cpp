// The virtual devices against a compositor of the test's own that refuses or accepts them.
#include <gtest/gtest.h>
#include <wayland-client.h>
#include <wayland-server.h>

#include <memory>
#include <thread>

#include "platform/linux/wayland/wlr/virtual_devices.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace velto::testing {
namespace {

// A compositor with a seat and a virtual keyboard manager that, when `refuses`, answers a new
// keyboard with the protocol's unauthorized error, as a compositor that keeps the keyboard to
// trusted clients does.
class TinyCompositor {
 public:
  explicit TinyCompositor(bool refuses) : refuses(refuses), display(wl_display_create()) {
    socket = wl_display_add_socket_auto(display);
    wl_global_create(display, &wl_seat_interface, 1, this, &TinyCompositor::bindSeat);
    wl_global_create(display, &zwp_virtual_keyboard_manager_v1_interface, 1, this,
                     &TinyCompositor::bindManager);
    loop = std::thread([this] { wl_display_run(display); });
  }
  ~TinyCompositor() {
    wl_display_terminate(display);
    loop.join();
    wl_display_destroy_clients(display);
    wl_display_destroy(display);
  }
  TinyCompositor(const TinyCompositor&) = delete;
  TinyCompositor& operator=(const TinyCompositor&) = delete;

  const char* socket = nullptr;

 private:
  static void bindSeat(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
  }
  static void bindManager(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* manager = wl_resource_create(client, &zwp_virtual_keyboard_manager_v1_interface,
                                              static_cast<int>(version), id);
    wl_resource_set_dispatcher(manager, &TinyCompositor::dispatch, nullptr, data, nullptr);
  }
  // Every request of the manager creates a keyboard; the keyboard's own requests do nothing.
  static int dispatch(const void*, void* target, std::uint32_t, const wl_message*,
                      wl_argument* arguments) {
    auto* manager = static_cast<wl_resource*>(target);
    auto* self = static_cast<TinyCompositor*>(wl_resource_get_user_data(manager));
    if (self->refuses) {
      wl_resource_post_error(manager, ZWP_VIRTUAL_KEYBOARD_MANAGER_V1_ERROR_UNAUTHORIZED,
                             "not for this client");
      return 0;
    }
    wl_resource* keyboard =
        wl_resource_create(wl_resource_get_client(manager), &zwp_virtual_keyboard_v1_interface,
                           wl_resource_get_version(manager), arguments[1].n);
    wl_resource_set_dispatcher(
        keyboard,
        +[](const void*, void*, std::uint32_t, const wl_message*, wl_argument*) { return 0; },
        nullptr, nullptr, nullptr);
    return 0;
  }

  bool refuses;
  wl_display* display;
  std::thread loop;
};

TEST(VirtualDevicesTest, ARefusalLeavesTheConnectionWhole) {
  for (const bool refuses : {true, false}) {
    SCOPED_TRACE(refuses ? "refused" : "accepted");
    TinyCompositor compositor(refuses);
    ASSERT_NE(compositor.socket, nullptr);
    wl_display* connection = wl_display_connect(compositor.socket);
    ASSERT_NE(connection, nullptr);
    {
      auto devices = native::VirtualDevices::open(connection, compositor.socket);
      EXPECT_EQ(devices == nullptr, refuses);
      if (devices) {
        EXPECT_TRUE(devices->hasKeyboard());
      }
    }
    EXPECT_GE(wl_display_roundtrip(connection), 0);
    EXPECT_EQ(wl_display_get_error(connection), 0);
    wl_display_disconnect(connection);
  }
}

}  // namespace
}  // namespace velto::testing
