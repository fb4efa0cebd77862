#pragma once

#include <functional>

#include "platform/application.h"
#include "platform/linux/menu_bar.h"

typedef struct _GtkApplication GtkApplication;

namespace velto::native {

class GtkApp final : public Application {
 public:
  // `persist` runs before the process ends, so nothing waiting to be saved is lost.
  GtkApp(GtkApplication* application, std::function<void()> persist);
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

  // Every window of the application reports here when it gains or loses the focus.
  void windowActivityChanged();

 private:
  static void onActivate(GtkApplication*, GtkApp* self);
  static void onWindowAdded(GtkApplication*, void* window, GtkApp* self);
  void clearAttention();

  GtkApplication* application;
  GtkMenuBarService menus;
  std::function<void()> persist;
  ApplicationDelegate* owner = nullptr;
  bool launched = false;
  bool wasActive = false;
  unsigned activityCheck = 0;
};

}  // namespace velto::native
