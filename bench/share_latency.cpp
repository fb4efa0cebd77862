/*
 * Times how long a change on the screen takes to reach the page's JS. Each round toggles the
 * square, which returns the wall-clock time of the change, runs the main loop so the frame can get
 * through, then reads the page's arrival times and takes the first one not before the change. One
 * path goes through the running share, the other grabs, encodes and calls the page directly. Both
 * leave out the warm-up rounds and reduce the rest to a median and a 95th percentile.
 */
#include "share_latency.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "platform/linux/desktop/webkit_view.h"
#include "raw_capture.h"
#include "share_support.h"

namespace velto::bench {

namespace {

// Long enough for the frame of one change to reach the page, and past the frame interval, so
// the pace never holds a frame back.
constexpr double settleSeconds = 0.3;
constexpr int warmUpChanges = 3;

Latency summary(std::vector<double> samples) {
  Latency latency;
  // With no samples ok stays false, and the index arithmetic below is never reached.
  if (samples.empty()) return latency;
  std::sort(samples.begin(), samples.end());
  latency.ok = true;
  latency.samples = static_cast<int>(samples.size());
  latency.medianMs = samples[samples.size() / 2];
  // Nearest rank, counted from one: 30 samples give 28.5, rounded up to 29, so index 28. The
  // median of 30 is index 15, the upper of the middle two.
  latency.p95Ms = samples[static_cast<std::size_t>(std::ceil(0.95 * samples.size())) - 1];
  return latency;
}

std::vector<double> arrivals(Tab& tab) {
  std::vector<double> times;
  const std::string list = testing::evaluate(tab, "shareArrivals()");
  // A JSON array of numbers, itself handed back as a JSON string.
  const char* at = list.c_str();
  // Brackets, commas and quotes are skipped one by one, and strtod takes each number whole. A
  // minus sign would be skipped too, so the times must not be negative.
  while (*at) {
    if ((*at >= '0' && *at <= '9') || *at == '.') {
      char* end = nullptr;
      times.push_back(std::strtod(at, &end));
      at = end;
    } else {
      ++at;
    }
  }
  return times;
}

// The first arrival after the change, if any came.
std::optional<double> firstAfter(const std::vector<double>& times, double change) {
  // Takes the first match in list order, so the times have to be ascending. A change at 1000 with
  // arrivals at 990 and 1012 gives 12.
  for (const double time : times)
    if (time >= change) return time - change;
  return std::nullopt;
}

}  // namespace

double wallMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

ToggledSquare::ToggledSquare() : x(connectScreen()) {
  const xcb_screen_t* screen = x.screen;
  if (!screen) return;
  xcb_connection_t* c = x.connection.get();
  const xcb_window_t id = xcb_generate_id(c);
  // Override-redirect: above the page's window and where it is put.
  const std::uint32_t values[] = {0x202020, 1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root,
                    static_cast<std::int16_t>(screen->width_in_pixels / 3),
                    static_cast<std::int16_t>(screen->height_in_pixels / 3), 32, 32, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(c, id);
  // The server handles a connection's requests in order, so this reply means the window has been
  // mapped.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  window = id;
}

double ToggledSquare::toggle() {
  xcb_connection_t* c = x.connection.get();
  light = !light;
  const std::uint32_t colour = light ? 0xe0e0e0 : 0x202020;
  // With no window manager a window mapped later covers it: it is raised again first.
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  // A new background pixel repaints nothing by itself. The clear does, and its zero width and
  // height stand for the whole window.
  xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXEL, &colour);
  xcb_clear_area(c, 0, window, 0, 0, 0, 0);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return wallMs();
}

Latency hostLatency(Tab& tab, ToggledSquare& square, int changes) {
  std::vector<double> samples;
  runFor(settleSeconds);
  arrivals(tab);
  for (int i = 0; i < warmUpChanges + changes; ++i) {
    const double change = square.toggle();
    runFor(settleSeconds);
    const auto latency = firstAfter(arrivals(tab), change);
    // A change without an arrival adds no sample, so the summary can hold fewer than changes.
    if (latency && i >= warmUpChanges) samples.push_back(*latency);
  }
  return summary(samples);
}

BareLatency bareLatency(Tab& tab, ToggledSquare& square, RawCapture& raw, int changes) {
  WebKitWebView* view = static_cast<native::WebKitView&>(*tab.web).view();
  std::vector<double> toBase64, toPage;
  std::string frame;
  arrivals(tab);
  for (int i = 0; i < warmUpChanges + changes; ++i) {
    const double change = square.toggle();
    // One failed frame abandons the run, and both summaries come back with ok false.
    if (!raw.frame(frame)) return {};
    const double encoded = wallMs();
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    // The variant copies the text, so the string can be reused in the next round.
    g_variant_dict_insert_value(&arguments, "frame", g_variant_new_string(frame.c_str()));
    webkit_web_view_call_async_javascript_function(view, "bareFrame(frame)", -1,
                                                   g_variant_dict_end(&arguments), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
    runFor(settleSeconds);
    const auto latency = firstAfter(arrivals(tab), change);
    if (i < warmUpChanges) continue;
    // Kept even when no frame arrived, so the two summaries can differ in sample count.
    toBase64.push_back(encoded - change);
    if (latency) toPage.push_back(*latency);
  }
  return {summary(toBase64), summary(toPage)};
}

}  // namespace velto::bench
