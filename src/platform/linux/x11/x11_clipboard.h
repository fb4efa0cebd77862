#pragma once

#include <cstdint>

#include "platform/clipboard.h"
#include "platform/linux/clipboard/gtk_selection.h"
#include "platform/linux/x11/x_selection_reader.h"

namespace velto::native {

// The CLIPBOARD selection on X11; every owner change, ours included, raises the count.
// Reading never runs the main loop: text set here is answered from memory, text of another
// part of this process by GTK inside the call, and another client's over a connection of its
// own.
class X11Clipboard final : public Clipboard {
 public:
  explicit X11Clipboard(GdkDisplay* display);

  std::int64_t changeCount() override { return count; }
  std::optional<std::string> text() override;
  void setText(const std::string& text) override { selection.hold(text); }

 private:
  bool ownedByThisProcess() const;

  GdkDisplay* display;
  XSelectionReader reader;
  std::int64_t count = 0;
  GtkSelection selection;
};

}  // namespace velto::native
