// Prints bridge round trips through a real web view next to WebKit's bare prompt round trip
// (a handler answering a constant), measured in the same run, and their ratio.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host.h"
#include "platform/linux/desktop/webkit_view.h"

namespace {

// The loops return the total time of one round in milliseconds, so many calls per round keep a
// coarse page clock from dominating the figure.
constexpr int callsPerRound = 2000;
// An odd number, so that the median is one measured round: index 11 / 2 = 5, with five rounds on
// either side.
constexpr int rounds = 11;

int answerConstant(WebKitWebView*, WebKitScriptDialog* dialog, void*) {
  // FALSE leaves alerts, confirmations and other dialogs to WebKit's own handling; TRUE below
  // tells it that the prompt has been answered.
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_PROMPT) return FALSE;
  webkit_script_dialog_prompt_set_text(dialog, R"(["mac"])");
  return TRUE;
}

// Sorts its own copy, so the caller's rounds keep their order. The vector must hold at least one
// value.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  using namespace velto;
  const auto tabs = testing::openBenchTabs(answerConstant);
  if (!tabs) return 1;
  const auto& tab = tabs->bridge;
  const auto& rawTab = tabs->raw;
  const std::string count = std::to_string(callsPerRound);
  // Short unmeasured loops first, so that the first timed round does not carry the cost of first
  // use.
  testing::evaluate(*tab, "bridgeLoop(200)");
  testing::evaluate(*rawTab, "rawLoop(200)");
  std::vector<double> bridgeMs, rawMs;
  for (int round = 0; round < rounds; ++round) {
    // The two loops alternate within each round, so a slow spell of the machine tends to weigh on
    // both medians alike.
    rawMs.push_back(std::stod(testing::evaluate(*rawTab, "rawLoop(" + count + ")")));
    bridgeMs.push_back(std::stod(testing::evaluate(*tab, "bridgeLoop(" + count + ")")));
  }
  // From milliseconds per round to microseconds per call: a median of 50 ms gives 50 * 1000 / 2000
  // = 25 us.
  const double bridgeMicros = median(bridgeMs) * 1000 / callsPerRound;
  const double rawMicros = median(rawMs) * 1000 / callsPerRound;
  std::printf("raw WebKit prompt round trip: %8.1f us/call  %8.0f calls/s\n", rawMicros,
              1e6 / rawMicros);
  std::printf("bridge round trip (platform): %8.1f us/call  %8.0f calls/s\n", bridgeMicros,
              1e6 / bridgeMicros);
  std::printf("bridge / raw: %.3f (%+.1f%%)\n", bridgeMicros / rawMicros,
              (bridgeMicros / rawMicros - 1) * 100);
  std::printf("(median of %d rounds of %d calls each)\n", rounds, callsPerRound);
  return 0;
}
