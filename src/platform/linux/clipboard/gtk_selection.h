#pragma once

#include <functional>
#include <optional>
#include <string>

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GtkClipboard GtkClipboard;
typedef struct _GtkSelectionData GtkSelectionData;

namespace velto::native {

// The display's CLIPBOARD selection as GTK holds it: it tells of every owner change, ours
// included, and serves text set here for as long as this process owns the selection, which
// it gives up when it goes.
class GtkSelection {
 public:
  GtkSelection(GdkDisplay* display, std::function<void()> ownerChanged);
  ~GtkSelection();
  GtkSelection(const GtkSelection&) = delete;
  GtkSelection& operator=(const GtkSelection&) = delete;

  // Makes `text` the selection, served from memory.
  void hold(const std::string& text);
  // What `hold` put there, while this process still owns it.
  const std::optional<std::string>& held() const { return own; }
  ::GtkClipboard* clipboard() const { return selection; }

 private:
  static void provide(::GtkClipboard*, GtkSelectionData* data, unsigned int, void* self);
  static void release(::GtkClipboard*, void* self);

  ::GtkClipboard* selection;
  std::function<void()> ownerChanged;
  std::optional<std::string> own;
};

}  // namespace velto::native
