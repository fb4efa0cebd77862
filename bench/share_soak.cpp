// Shares a changing screen with a real page for a number of minutes and prints, every minute,
// this process's resident memory and open descriptors, the web processes' memory, the frames
// captured, sent and acknowledged, and the oldest frame in flight: from leaving the capture to
// the page's acknowledgement, measured here, beside the longest gap between frames the page saw.
//   velto_bench_share_soak [minutes]   (default 30)
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "host.h"
#include "share_support.h"

namespace {

using namespace velto;

// When the frame the screen's queue is handling left the capture.
thread_local double capturedAt = 0;

// Frames between the capture and the page, oldest first.
class Flight {
 public:
  struct Reading {
    long captured = 0, sent = 0, acknowledged = 0;
    double oldestMs = 0;
  };
  void captured() {
    std::lock_guard hold(lock);
    ++tally.captured;
  }
  void sent(double at) {
    std::lock_guard hold(lock);
    ++tally.sent;
    inFlight.push_back(at);
  }
  void acknowledged(double at) {
    std::lock_guard hold(lock);
    ++tally.acknowledged;
    if (inFlight.empty()) return;
    tally.oldestMs = std::max(tally.oldestMs, (at - inFlight.front()) * 1000);
    inFlight.pop_front();
  }
  // What happened since the last reading; a frame still unacknowledged counts at its age now.
  Reading read(double now) {
    std::lock_guard hold(lock);
    Reading reading = tally;
    if (!inFlight.empty())
      reading.oldestMs = std::max(reading.oldestMs, (now - inFlight.front()) * 1000);
    tally = {};
    return reading;
  }

 private:
  std::mutex lock;
  std::deque<double> inFlight;
  Reading tally;
};

// Hands tasks on to `queue`, each noting when it was posted: a frame leaves the capture then.
class TimedQueue final : public TaskQueue {
 public:
  TimedQueue(TaskQueue& queue, Flight& flight) : queue(queue), flight(flight) {}
  void post(std::function<void()> task) override {
    flight.captured();
    queue.post([at = bench::now(), task = std::move(task)] {
      capturedAt = at;
      task();
    });
  }

 private:
  TaskQueue& queue;
  Flight& flight;
};

class TimedStream final : public CaptureStream {
 public:
  TimedStream(std::unique_ptr<CaptureStream> stream, Flight& flight)
      : flight(flight), stream(std::move(stream)) {}
  bool addOutput(std::function<void(const Sample&)> output, TaskQueue& queue) override {
    if (timed) return false;
    timed.emplace(queue, flight);
    return stream->addOutput(std::move(output), *timed);
  }
  void startCapture(std::function<void(bool started)> done) override {
    stream->startCapture(std::move(done));
  }
  void stopCapture() override { stream->stopCapture(); }
  void refresh() override { stream->refresh(); }

 private:
  Flight& flight;
  // Before the stream, so it outlives the capture thread that posts to it.
  std::optional<TimedQueue> timed;
  std::unique_ptr<CaptureStream> stream;
};

class TimedCapture final : public ScreenCapture {
 public:
  TimedCapture(ScreenCapture& capture, Flight& flight) : capture(capture), flight(flight) {}
  void getShareableContent(std::function<void(std::optional<ShareableContent>)> done) override {
    capture.getShareableContent(std::move(done));
  }
  std::unique_ptr<CaptureStream> makeStream(const ScreenDisplay& display,
                                            const StreamConfiguration& configuration,
                                            std::function<void()> stoppedWithError) override {
    auto stream = capture.makeStream(display, configuration, std::move(stoppedWithError));
    return stream ? std::make_unique<TimedStream>(std::move(stream), flight) : nullptr;
  }

 private:
  ScreenCapture& capture;
  Flight& flight;
};

// Screen encodes only the frames it then sends to the page.
class TimedJpeg final : public JpegEncoder {
 public:
  TimedJpeg(JpegEncoder& jpeg, Flight& flight) : jpeg(jpeg), flight(flight) {}
  std::optional<std::vector<unsigned char>> encode(const Sample& sample, int quality) override {
    auto encoded = jpeg.encode(sample, quality);
    if (encoded && !encoded->empty()) flight.sent(capturedAt);
    return encoded;
  }

 private:
  JpegEncoder& jpeg;
  Flight& flight;
};

// Sees every bridge call before the bridge does: the page's acknowledgements among them.
gboolean onScriptDialog(GSignalInvocationHint*, guint count, const GValue* values,
                        gpointer flight) {
  if (count < 2) return TRUE;
  auto* dialog = static_cast<WebKitScriptDialog*>(g_value_get_boxed(&values[1]));
  if (!dialog || webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_PROMPT)
    return TRUE;
  const char* call = webkit_script_dialog_prompt_get_default_text(dialog);
  if (call && std::string_view(call).starts_with("[\"shareFrameDone\""))
    static_cast<Flight*>(flight)->acknowledged(bench::now());
  return TRUE;
}

Platform timed(Platform& p, ScreenCapture& capture, JpegEncoder& jpeg) {
  return {p.mainQueue, p.application, p.windowing, p.clipboard, p.bundle, p.defaults,
          p.device,    p.workspace,   p.files,     p.secrets,   p.http,   capture,
          jpeg,        p.clock,       p.input,     p.power};
}

double mebibytes(long kib) {
  return static_cast<double>(kib) / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  const int minutes = argc > 1 ? std::atoi(argv[1]) : 30;
  if (minutes <= 0) {
    std::fprintf(stderr, "usage: %s [minutes]\n", argv[0]);
    return 2;
  }
  bench::ChangingScreen painter(10);
  Flight flight;
  auto& system = testing::linuxPlatform();
  TimedCapture capture(system.platform().capture, flight);
  TimedJpeg jpeg(system.platform().jpeg, flight);
  Platform platform = timed(system.platform(), capture, jpeg);
  auto tab = std::make_shared<Tab>(platform, false);
  tab->window->makeKeyAndOrderFront();
  // Once a web view exists, its class has the signal.
  g_signal_add_emission_hook(g_signal_lookup("script-dialog", WEBKIT_TYPE_WEB_VIEW), 0,
                             onScriptDialog, &flight, nullptr);
  if (!bench::benchPageReady(*tab) || !bench::startShare(*tab)) {
    std::fprintf(stderr, "the page could not start a share\n");
    return 1;
  }
  bench::readPage(*tab);
  flight.read(bench::now());
  std::printf(
      "sharing a screen repainted 10 times/s with a page acknowledging every frame, %d min\n",
      minutes);
  std::printf("%4s %10s %9s %5s %9s %6s %6s %6s %12s %12s\n", "min", "host MiB", "web MiB", "fds",
              "captured", "sent", "acked", "page", "oldest ms", "page gap ms");
  // The process facts of one reading.
  struct Facts {
    long hostKiB, webKiB;
    int descriptors;
  };
  const auto facts = [&] {
    return Facts{bench::residentKiB(), bench::residentOf(bench::descendants(painter.pid())),
                 bench::openDescriptors()};
  };
  const auto line = [](int minute, const Facts& now, const Flight::Reading& f,
                       const bench::PageReading& page) {
    std::printf("%4d %10.1f %9.1f %5d %9ld %6ld %6ld %6ld %12.0f %12.0f\n", minute,
                mebibytes(now.hostKiB), mebibytes(now.webKiB), now.descriptors, f.captured, f.sent,
                f.acknowledged, page.frames, f.oldestMs, page.longestGapMs);
    std::fflush(stdout);
  };
  line(0, facts(), {}, {0, 0});
  // Ranges from the first minute on, when the share has settled: a collector's sawtooth shows
  // as a range that stops widening, growth as one that keeps widening.
  Facts low{}, high{};
  double oldest = 0, longestGap = 0;
  for (int minute = 1; minute <= minutes; ++minute) {
    bench::runFor(60);
    const auto reading = flight.read(bench::now());
    const auto page = bench::readPage(*tab);
    const Facts now = facts();
    if (minute == 1) low = high = now;
    low = {std::min(low.hostKiB, now.hostKiB), std::min(low.webKiB, now.webKiB),
           std::min(low.descriptors, now.descriptors)};
    high = {std::max(high.hostKiB, now.hostKiB), std::max(high.webKiB, now.webKiB),
            std::max(high.descriptors, now.descriptors)};
    line(minute, now, reading, page);
    oldest = std::max(oldest, reading.oldestMs);
    longestGap = std::max(longestGap, page.longestGapMs);
  }
  std::printf(
      "minutes 1 to %d: host memory %.1f to %.1f MiB, web processes %.1f to %.1f MiB, "
      "descriptors %d to %d\n",
      minutes, mebibytes(low.hostKiB), mebibytes(high.hostKiB), mebibytes(low.webKiB),
      mebibytes(high.webKiB), low.descriptors, high.descriptors);
  std::printf(
      "oldest frame in flight %.0f ms, longest gap the page saw %.0f ms (claim: under 3000 ms)\n",
      oldest, longestGap);
  bench::stopShare(*tab);
  return 0;
}
