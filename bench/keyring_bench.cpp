// Milliseconds per protect and unprotect through the bridge handler against a real
// gnome-keyring daemon, which this program starts on the session bus and stops again, beside
// a bare round trip to the daemon (a D-Bus ping), the least that any call to it costs:
//
//   tests/harness/with-display build/default/bench/velto_bench_keyring [CALLS]
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "platform/linux/system_platform.h"
#include "tool_output.h"

namespace {

using Steady = std::chrono::steady_clock;

int keyring(const char* command) {
  return velto::testing::toolOutput({std::string(VELTO_TEST_SCRIPTS) + "/keyring.sh", command})
      .status;
}

struct Timing {
  double mean = 0;
  double median = 0;
  double worst = 0;
};

Timing timed(int calls, const std::function<void()>& call) {
  std::vector<double> ms;
  for (int i = 0; i < calls; ++i) {
    const auto start = Steady::now();
    call();
    ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  Timing timing{0, ms[ms.size() / 2], ms.back()};
  for (double each : ms) timing.mean += each / static_cast<double>(ms.size());
  return timing;
}

void print(const char* what, const Timing& timing) {
  std::printf("%-10s %8.3f ms mean %8.3f ms median %8.3f ms worst\n", what, timing.mean,
              timing.median, timing.worst);
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(1, std::stoi(argv[1])) : 200;
  if (keyring("start") != 0) {
    std::fprintf(
        stderr, "velto_bench_keyring: no keyring daemon (needs gnome-keyring and a session bus)\n");
    return 1;
  }
  keyring("clear");
  int status = 0;
  {
    velto::native::LinuxPlatform platform(velto::native::LinuxPlatform::Options{.nonUnique = true});
    velto::Bridge bridge(std::weak_ptr<velto::Page>(), platform.platform());
    // The first call makes the key.
    const std::string reply = bridge.handle(R"(["protect",["warm up"]])");
    if (reply.size() < 10) {
      std::fprintf(stderr, "velto_bench_keyring: protect failed: %s\n", reply.c_str());
      status = 1;
    } else {
      const std::string sealed = reply.substr(1, reply.size() - 2);
      std::printf("%d calls each against gnome-keyring\n", calls);
      const std::string unprotect = "[\"unprotect\",[" + sealed + "]]";
      GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
      print("protect", timed(calls, [&] { bridge.handle(R"(["protect",["a short value"]])"); }));
      print("unprotect", timed(calls, [&] { bridge.handle(unprotect); }));
      print("bare ping", timed(calls, [&] {
              g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
                  bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                  "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                  G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr);
            }));
      g_object_unref(bus);
    }
  }
  keyring("clear");
  keyring("stop");
  return status;
}
