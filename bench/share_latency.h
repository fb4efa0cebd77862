#pragma once

#include <xcb/xcb.h>

#include "x_screen.h"

namespace velto {
class Tab;
}

namespace velto::bench {

class RawCapture;

// Milliseconds on the wall clock, which the page's performance.timeOrigin + now() also reads.
double wallMs();

struct Latency {
  bool ok = false;
  int samples = 0;
  double medianMs = 0;
  double p95Ms = 0;
};

// A cursor-sized square over a screen that is otherwise still, which changes colour.
class ToggledSquare {
 public:
  ToggledSquare();
  bool ready() const { return window != 0; }
  // Changes it; the wall-clock time at which the X server answered that it did.
  double toggle();

 private:
  XScreen x;
  xcb_window_t window = 0;
  bool light = false;
};

// From a change of the square to the page's JS holding the frame that shows it, through the
// share `tab` runs.
Latency hostLatency(Tab& tab, ToggledSquare& square, int changes);

// The same with the raw libraries on this thread right after the change and no host code:
// to the Base64 text, and to the page's JS through a bare WebKit call.
struct BareLatency {
  Latency toBase64;
  Latency toPage;
};
BareLatency bareLatency(Tab& tab, ToggledSquare& square, RawCapture& raw, int changes);

}  // namespace velto::bench
