#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_delegate.h"
#include "main_loop.h"
#include "platform/linux/system_platform.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitScriptDialog WebKitScriptDialog;

namespace velto::testing {

// The one GTK platform of the test process: GTK can start only once per process.
native::LinuxPlatform& linuxPlatform();

// Evaluates `expression` in the tab's page and returns JSON.stringify of its value, or
// "<error>" when it threw or the page did not answer in time.
std::string evaluate(Tab& tab, const std::string& expression);
// Waits until the tab's test page has run its first script.
bool waitForPage(Tab& tab);

// Two shown tabs of the bench page, loaded: one answering through its bridge, one whose
// prompts `answer` handles instead (WebKit's bare prompt channel, for comparison). Nothing,
// and a line on standard error, when the page does not load in time.
using PromptAnswer = int (*)(WebKitWebView* view, WebKitScriptDialog* dialog, void* data);
struct BenchTabs {
  std::shared_ptr<Tab> bridge;
  std::shared_ptr<Tab> raw;
};
std::optional<BenchTabs> openBenchTabs(PromptAnswer answer);

// Runs `command` through the shell and returns its exit status.
int shell(const std::string& command);

}  // namespace velto::testing
