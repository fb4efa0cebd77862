#include "platform/linux/desktop/gtk_wayland_clipboard.h"

#include <gtk/gtk.h>

namespace velto::native {

GtkWaylandClipboard::GtkWaylandClipboard(GdkDisplay* display)
    : offer(std::make_shared<Offer>(Offer{this, 0, std::nullopt})),
      selection(display, [this] { ownerChanged(); }) {}

GtkWaylandClipboard::~GtkWaylandClipboard() {
  offer->clipboard = nullptr;
}

void GtkWaylandClipboard::ownerChanged() {
  struct Asked {
    std::shared_ptr<Offer> offer;
    std::uint64_t number;
  };
  gtk_clipboard_request_text(
      selection.clipboard(),
      +[](GtkClipboard*, const gchar* text, gpointer data) {
        const std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
        Offer& offer = *asked->offer;
        // An answer to an earlier change, or one that came after the clipboard went.
        if (!offer.clipboard || asked->number != offer.asked) return;
        // GNOME tells a client that gets the focus what the clipboard holds, changed or not.
        std::optional<std::string> now = text ? std::optional<std::string>(text) : std::nullopt;
        if (now == offer.text) return;
        offer.text = std::move(now);
        offer.clipboard->pageNewer = false;
        ++offer.clipboard->count;
      },
      new Asked{offer, ++offer->asked});
}

// A desktop that took no selection from an unfocused window tells of no change: the page
// still reads what it set, until the desktop's selection changes.
std::optional<std::string> GtkWaylandClipboard::text() {
  if (selection.held()) return selection.held();
  return pageText && (pageNewer || !offer->text) ? pageText : offer->text;
}

void GtkWaylandClipboard::setText(const std::string& text) {
  pageText = text;
  pageNewer = true;
  selection.hold(text);
}

}  // namespace velto::native
