#include "platform/linux/gtk_clipboard_service.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace velto::native {

namespace {

// None without a display: an instance that only hands over to the running one never starts GTK.
GtkClipboard* defaultClipboard() {
  GdkDisplay* display = gdk_display_get_default();
  return display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
}

std::unique_ptr<XSelectionReader> makeReader() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return std::make_unique<XSelectionReader>(gdk_display_get_name(display));
}

// Whether a window of this process owns the clipboard; one GTK made for another of its users,
// such as a web view, counts too.
bool ownedByThisProcess() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  const Window owner =
      XGetSelectionOwner(gdk_x11_display_get_xdisplay(display),
                         gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD"));
  if (owner == None) return false;
  // GDK also keeps stand-ins for other clients' windows it has heard of.
  GdkWindow* window = gdk_x11_window_lookup_for_display(display, owner);
  return window && gdk_window_get_window_type(window) != GDK_WINDOW_FOREIGN;
}

// GTK hands over what this process owns inside the request itself; an answer that would come
// only later is not waited for.
std::optional<std::string> textOfThisProcess(GtkClipboard* clipboard) {
  using Answer = std::shared_ptr<std::optional<std::string>>;
  auto answer = std::make_shared<std::optional<std::string>>();
  gtk_clipboard_request_text(
      clipboard,
      +[](GtkClipboard*, const gchar* text, gpointer data) {
        auto* held = static_cast<Answer*>(data);
        if (text) **held = text;
        delete held;
      },
      new Answer(answer));
  return *answer;
}

bool onWayland() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_WAYLAND_DISPLAY(display);
}

}  // namespace

GtkClipboardService::GtkClipboardService()
    : clipboard(defaultClipboard()),
      reader(makeReader()),
      offer(onWayland() ? std::make_shared<Offer>(Offer{this, 0, std::nullopt}) : nullptr) {
  if (!clipboard) return;
  if (offer) useDataControl();
  if (dataControl) return;
  g_signal_connect_swapped(clipboard, "owner-change",
                           G_CALLBACK(+[](GtkClipboardService* self) { self->ownerChanged(); }),
                           this);
}

// Data control reports this process's own selections too, so GTK's word is not needed then.
// The selection found at the start is no change, as on X11.
void GtkClipboardService::useDataControl() {
  dataControl = WlrSelection::open([this](std::optional<std::string> text, bool atStart) {
    offer->text = std::move(text);
    if (!atStart) ++count;
  });
}

void GtkClipboardService::ownerChanged() {
  if (!offer) {
    ++count;
    return;
  }
  struct Asked {
    std::shared_ptr<Offer> offer;
    std::uint64_t number;
  };
  gtk_clipboard_request_text(
      clipboard,
      +[](GtkClipboard*, const gchar* text, gpointer data) {
        const std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
        Offer& offer = *asked->offer;
        // An answer to an earlier change, or one that came after the service went.
        if (!offer.service || asked->number != offer.asked) return;
        // GNOME tells a client that gets the focus what the clipboard holds, changed or not.
        std::optional<std::string> now = text ? std::optional<std::string>(text) : std::nullopt;
        if (now == offer.text) return;
        offer.text = std::move(now);
        offer.service->pageNewer = false;
        ++offer.service->count;
      },
      new Asked{offer, ++offer->asked});
}

GtkClipboardService::~GtkClipboardService() {
  dataControl.reset();
  if (offer) offer->service = nullptr;
  if (!clipboard) return;
  g_signal_handlers_disconnect_by_data(clipboard, this);
  // GTK would call back into this object when the next owner takes over.
  if (own) gtk_clipboard_clear(clipboard);
}

std::optional<std::string> GtkClipboardService::text() {
  if (own || !clipboard) return own;
  // A desktop that took no selection from an unfocused window tells of no change: the page
  // still reads what it set, until the desktop's selection changes.
  if (offer) return pageText && (pageNewer || !offer->text) ? pageText : offer->text;
  if (ownedByThisProcess()) return textOfThisProcess(clipboard);
  if (!reader) return std::nullopt;
  return reader->read();
}

// Data control sets the selection whether or not a window of this process has the focus,
// which GTK's clipboard on Wayland needs.
void GtkClipboardService::setText(const std::string& text) {
  if (!clipboard) return;
  if (dataControl) {
    own = text;
    dataControl->hold(text, [this] { own.reset(); });
    return;
  }
  if (offer) {
    pageText = text;
    pageNewer = true;
  }
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  int size = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &size);
  gtk_target_list_unref(list);
  // Replacing our own content first releases the old one, so `own` is set only afterwards.
  if (gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(size), &provide, &release,
                                  this))
    own = text;
  gtk_target_table_free(targets, size);
}

void GtkClipboardService::provide(GtkClipboard*, GtkSelectionData* data, unsigned int, void* self) {
  const auto& text = static_cast<GtkClipboardService*>(self)->own;
  if (text) gtk_selection_data_set_text(data, text->data(), static_cast<int>(text->size()));
}

void GtkClipboardService::release(GtkClipboard*, void* self) {
  static_cast<GtkClipboardService*>(self)->own.reset();
}

}  // namespace velto::native
