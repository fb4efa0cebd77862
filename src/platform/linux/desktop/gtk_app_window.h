/*
 * Drives one GTK window behind the platform's Window interface. Closing hides the window and tells
 * the delegate, so it can be shown again with its page intact. Once an autosave name is set, the
 * stored frame is restored, and from then on each configure event stages the new frame and
 * restarts a timer that writes it out.
 */
#pragma once

#include <string>

#include "platform/window.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkApplication GtkApplication;
typedef struct _GdkEventKey GdkEventKey;

namespace velto::native {

class KeyFileDefaults;

// Brings `window` to the front with the keyboard focus, whatever happened since the last input.
void presentNow(GtkWindow* window);

class GtkAppWindow final : public Window {
 public:
  GtkAppWindow(GtkApplication* application, KeyFileDefaults& defaults, Size contentSize);
  ~GtkAppWindow() override;
  GtkAppWindow(const GtkAppWindow&) = delete;
  GtkAppWindow& operator=(const GtkAppWindow&) = delete;

  void setTitle(const std::string& title) override;
  void setMinSize(Size size) override;
  void setContentView(WebView& web) override;
  void setDelegate(WindowDelegate* delegate) override { owner = delegate; }
  void center() override;
  void setFrameAutosaveName(const std::string& name) override;
  void addTabbedWindowAbove(Window& other) override;
  void makeKeyAndOrderFront() override;
  bool isKeyWindow() const override;
  void beginOpenPanel(const OpenPanelOptions& options, OpenPanelDone done) override;
  void performWindowDragWithCurrentEvent() override;

  GtkWidget* widget() const { return window; }

 private:
  static int onDelete(GtkWidget*, void*, GtkAppWindow* self);
  static int onKeyPress(GtkWidget* window, GdkEventKey* event, void*);
  static int onConfigure(GtkWidget*, void*, GtkAppWindow* self);
  void stageFrame();
  bool restoreFrame();
  void applyMinSize();
  void followDecorations();

  // Held by a reference of our own, which the destructor drops after destroying the widget.
  GtkWidget* window;
  KeyFileDefaults& defaults;
  WindowDelegate* owner = nullptr;
  std::string autosaveKey;
  // Source id of the waiting save, 0 when there is none; the callback uses this object, so the
  // destructor removes it.
  unsigned saveTimer = 0;
  Size minSize;
  // What client-side decorations add around the window's size, as last seen.
  int decorationWidth = 0, decorationHeight = 0;
};

}  // namespace velto::native
