#pragma once

#include <cstdint>
#include <memory>

#include "platform/clipboard.h"
#include "platform/linux/clipboard/gtk_selection.h"

namespace velto::native {

// GTK's clipboard on a Wayland compositor without data control, which tells only the focused
// client of a new selection and lets it read only through its main loop: the text is fetched
// when the owner changes, and counts as a change once it is in and differs.
class GtkWaylandClipboard final : public Clipboard {
 public:
  explicit GtkWaylandClipboard(GdkDisplay* display);
  ~GtkWaylandClipboard() override;
  GtkWaylandClipboard(const GtkWaylandClipboard&) = delete;
  GtkWaylandClipboard& operator=(const GtkWaylandClipboard&) = delete;

  std::int64_t changeCount() override { return count; }
  std::optional<std::string> text() override;
  void setText(const std::string& text) override;

 private:
  void ownerChanged();

  // The latest selection's text; the clipboard leaving clears `clipboard`.
  struct Offer {
    GtkWaylandClipboard* clipboard;
    std::uint64_t asked = 0;
    std::optional<std::string> text;
  };

  std::shared_ptr<Offer> offer;
  GtkSelection selection;
  // What the page set last, read back while the desktop gives no text or told of no change
  // since.
  std::optional<std::string> pageText;
  bool pageNewer = false;
  std::int64_t count = 0;
};

}  // namespace velto::native
