#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/application.h"
#include "platform/linux/desktop/gtk_menu_bar_service.h"

typedef struct _GApplication GApplication;
typedef struct _GtkApplication GtkApplication;
typedef struct _GVariantDict GVariantDict;
typedef struct _GtkWindow GtkWindow;
typedef struct _GSignalInvocationHint GSignalInvocationHint;
typedef struct _GValue GValue;

namespace velto::native {

class GtkApp final : public Application {
 public:
  // What the process was started with; `run` answers the options it knows.
  struct CommandLine {
    int argc = 0;
    char** argv = nullptr;
  };
  // `instance` meets other launches on the session bus, `windows` holds the windows and the
  // menus. `persist` runs before the process ends, so nothing waiting to be saved is lost.
  GtkApp(GApplication* instance, GtkApplication* windows, CommandLine commandLine,
         std::function<void()> persist);
  ~GtkApp() override;
  GtkApp(const GtkApp&) = delete;
  GtkApp& operator=(const GtkApp&) = delete;

  void setDelegate(ApplicationDelegate* delegate) override { owner = delegate; }
  ApplicationDelegate* delegate() const override { return owner; }
  int run() override;
  void activate() override;
  bool isActive() const override;
  void terminate() override;
  std::optional<int> currentEventType() const override;
  void requestUserAttention(int kind) override;
  MenuBar& menuBar() override { return menus; }

 private:
  static void onActivate(GApplication*, GtkApp* self);
  static int onLocalOptions(GApplication*, GVariantDict* options, GtkApp* self);
  static int refuseArguments(GApplication* instance, GVariantDict* options);
  void addOptions();
  static int onFocusChange(GSignalInvocationHint*, unsigned, const GValue* values, void* self);
  // Every window of the process reports here when it gains or loses the focus.
  void windowActivityChanged();
  // The application became active when one of its windows took the focus while none had it.
  void settleActivity();
  void holdFocus(GtkWindow* window);
  void forgetFocusHolder();
  void clearAttention();

  GApplication* instance;
  GtkApplication* application;
  CommandLine commandLine;
  GtkMenuBarService menus;
  std::function<void()> persist;
  ApplicationDelegate* owner = nullptr;
  bool launched = false;
  bool wasActive = false;
  unsigned activityCheck = 0;
  // Signal and emission hook of each focus change heard.
  std::vector<std::pair<unsigned, unsigned long>> focusHooks;
  // The window that had the focus when it was last looked at; cleared when it is destroyed.
  GtkWindow* focusHolder = nullptr;
  bool holderWasDialog = false;
};

}  // namespace velto::native
