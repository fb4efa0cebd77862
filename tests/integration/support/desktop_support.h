#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;
typedef struct _XDisplay Display;
typedef struct _GtkWidget GtkWidget;

// What the tests of the desktop services need around the host: files, processes, D-Bus mocks
// and a foreign X client.
namespace velto::testing {

std::string readFile(const std::string& path);
// The file `name` in this program's own folder, wherever a harness has run the program from.
std::string besideThisProgram(const std::string& name);
// Creates the folders on the way.
void writeFile(const std::string& path, const std::string& content);
std::string repeat(std::string_view text, int times);
// `text` as a JavaScript string literal.
std::string jsString(std::string_view text);

// A folder of its own, removed with everything in it when this goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return folder; }

 private:
  std::string folder;
};

// A child process; stopped (SIGTERM, then SIGKILL) when this goes.
class Background {
 public:
  // `environment` holds NAME=VALUE entries added to this process' own.
  explicit Background(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment = {});
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  int pid() const { return child; }
  // Reaps the child once it has ended.
  bool exited();
  std::optional<int> exitStatus() const { return status; }

 private:
  int child = -1;
  std::optional<int> status;
};

// Runs `command` through the shell while the main loop runs, so it can talk to this process'
// windows and clipboard. Its exit status, or -1 when it did not end within `seconds`.
int shellSpinning(const std::string& command, double seconds = 10);

// Whether process `pid` runs (a zombie does not).
bool running(int pid);
// The session process `pid` belongs to, or -1.
int sessionOf(int pid);
// Ends a process that is not a child of the test: SIGTERM, then SIGKILL.
void stop(int pid);
// The processes that run the executable `path`.
std::vector<int> processesOf(const std::string& path);

// The test process' own connection to the session bus.
GDBusConnection* sessionBus();
// The pid of the process that owns `name` on `bus`.
std::optional<int> ownerPid(GDBusConnection* bus, const std::string& name);

// python-dbusmock serving `name` at `path` on `bus` (the session bus unless `system`).
// A system bus of the test program's own, so no test reaches the machine's; register it
// with ::testing::AddGlobalTestEnvironment.
class PrivateSystemBus final : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

 private:
  ScratchFolder folder;
  std::unique_ptr<Background> daemon;
};

// A connection to that bus, made on first use and kept.
GDBusConnection* systemBusConnection();

class DBusMock {
 public:
  DBusMock(GDBusConnection* bus, bool system, const std::string& name, const std::string& path,
           const std::vector<std::string>& arguments);
  // Whether it owns its name; the constructor waits for that.
  bool ready() const { return serving; }
  // Calls `method` of the mock's control interface and drops the reply; false on an error.
  bool control(const char* method, GVariant* parameters);
  // The arguments of each recorded call of `method`, as text: strings as they are, integers
  // in decimal, anything else as GVariant prints it. Of the object at `object` when given
  // (one the mock added), else of the one at its own path.
  std::vector<std::vector<std::string>> calls(const std::string& method,
                                              const std::string& object = {});

 private:
  GDBusConnection* bus;
  std::string name, path;
  Background process;
  bool serving = false;
};

// Another X client on the test's display: an application the host knows nothing of.
class XClient {
 public:
  XClient();
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  // Takes the CLIPBOARD and never answers a request for it.
  void ownClipboardSilently();
  // Leaves the CLIPBOARD without an owner.
  void clearClipboard();
  // Shows a window and gives it the keyboard focus.
  void takeFocus();
  // Gives the keyboard focus to a window of the host.
  void focus(GtkWidget* hostWindow);

 private:
  Display* display;
  unsigned long window;
};

}  // namespace velto::testing
