/*
 * Gives tests one shared GTK platform and a way to run JavaScript in a tab and wait for the
 * answer. evaluate makes WebKit's asynchronous call blocking by spinning the main loop, and
 * waitForPage and openBenchTabs poll the page through it. Other events and callbacks are therefore
 * handled while these calls wait.
 */
#include "host.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/linux/desktop/webkit_view.h"

namespace velto::testing {

native::LinuxPlatform& linuxPlatform() {
  static native::LinuxPlatform platform(native::LinuxPlatform::Options{.nonUnique = true});
  return platform;
}

namespace {

struct Evaluation {
  bool finished = false;
  // Stays in place when the script throws, and also when its value has no JSON text:
  // JSON.stringify(undefined) gives undefined, not a string.
  std::string result = "<error>";
};

void onEvaluated(GObject* view, GAsyncResult* result, void* data) {
  auto* evaluation = static_cast<Evaluation*>(data);
  evaluation->finished = true;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (!value) return;
  if (jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    evaluation->result = text;
    g_free(text);
  }
  g_object_unref(value);
}

}  // namespace

std::string evaluate(Tab& tab, const std::string& expression) {
  auto* view = static_cast<native::WebKitView&>(*tab.web).view();
  // The text lands inside return (...), so it must be a single expression, not statements. A
  // string result keeps its JSON quotes, which is why waitForPage compares with a quoted "object".
  const std::string script = "JSON.stringify((function () { return (" + expression + "); })())";
  auto evaluation = std::make_shared<Evaluation>();
  // The callback may outlive a timed-out wait, so it keeps its own reference.
  auto* keep = new std::shared_ptr<Evaluation>(evaluation);
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, void* data) {
        auto* holder = static_cast<std::shared_ptr<Evaluation>*>(data);
        onEvaluated(source, result, holder->get());
        delete holder;
      },
      keep);
  spinUntil([&] { return evaluation->finished; }, 10);
  return evaluation->result;
}

bool waitForPage(Tab& tab) {
  return spinUntil([&] { return evaluate(tab, "typeof window.startFacts") == "\"object\""; });
}

std::optional<BenchTabs> openBenchTabs(PromptAnswer answer) {
  Platform& platform = linuxPlatform().platform();
  BenchTabs tabs{std::make_shared<Tab>(platform, false), std::make_shared<Tab>(platform, true)};
  tabs.bridge->window->makeKeyAndOrderFront();
  tabs.raw->window->makeKeyAndOrderFront();
  auto* rawView = static_cast<native::WebKitView&>(*tabs.raw->web).view();
  // Handlers that were connected with the web object as their data are removed first, so that
  // answer gets this view's script dialogs in their place.
  g_signal_handlers_disconnect_matched(rawView, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                       tabs.raw->web.get());
  g_signal_connect(rawView, "script-dialog", G_CALLBACK(answer), nullptr);
  const auto ready = [&](Tab& tab) {
    return evaluate(tab, "window.benchReady === true") == "true";
  };
  if (!spinUntil([&] { return ready(*tabs.bridge) && ready(*tabs.raw); }, 30)) {
    std::fprintf(stderr, "bench page did not load\n");
    return std::nullopt;
  }
  return tabs;
}

int shell(const std::string& command) {
  return std::system(command.c_str());
}

}  // namespace velto::testing
