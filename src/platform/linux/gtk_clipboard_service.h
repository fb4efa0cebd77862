#pragma once

#include <cstdint>
#include <memory>

#include "platform/clipboard.h"
#include "platform/linux/wayland/wlr/wlr_selection.h"
#include "platform/linux/x11/x_selection_reader.h"

typedef struct _GtkClipboard GtkClipboard;
typedef struct _GtkSelectionData GtkSelectionData;

namespace velto::native {

// The CLIPBOARD selection; every owner change, ours included, raises the count. Reading never
// runs the main loop: text set here is answered from memory, text of another part of this
// process by GTK inside the call, and another client's over a connection of its own. On
// Wayland, which tells only the focused client of a new selection and lets it read only
// through its main loop, the text is fetched when the owner changes and counts as a change
// once it is in and differs; where the compositor offers data control, that tells of every
// change, focused or not. Without a display there is no clipboard: it holds no text and takes none.
class GtkClipboardService final : public Clipboard {
 public:
  GtkClipboardService();
  ~GtkClipboardService() override;
  GtkClipboardService(const GtkClipboardService&) = delete;
  GtkClipboardService& operator=(const GtkClipboardService&) = delete;

  std::int64_t changeCount() override { return count; }
  std::optional<std::string> text() override;
  void setText(const std::string& text) override;

 private:
  static void provide(GtkClipboard*, GtkSelectionData* data, unsigned int, void* self);
  static void release(GtkClipboard*, void* self);
  void ownerChanged();
  void useDataControl();

  // The latest selection's text on Wayland; the service leaving clears `service`.
  struct Offer {
    GtkClipboardService* service;
    std::uint64_t asked = 0;
    std::optional<std::string> text;
  };

  GtkClipboard* clipboard;
  std::unique_ptr<XSelectionReader> reader;
  std::shared_ptr<Offer> offer;
  std::unique_ptr<WlrSelection> dataControl;
  // What `setText` put there, for as long as this service owns the clipboard.
  std::optional<std::string> own;
  // On Wayland without data control: what the page set last, read back while the desktop
  // gives no text or told of no change since.
  std::optional<std::string> pageText;
  bool pageNewer = false;
  std::int64_t count = 0;
};

}  // namespace velto::native
