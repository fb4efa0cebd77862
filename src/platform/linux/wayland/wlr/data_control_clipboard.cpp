/*
 * Takes what the data control selection reports into `offered` and the change count, and keeps
 * text set here in `own`, which hides `offered` until the selection's callback clears it.
 */
#include "platform/linux/wayland/wlr/data_control_clipboard.h"

namespace velto::native {

std::unique_ptr<DataControlClipboard> DataControlClipboard::open() {
  std::unique_ptr<DataControlClipboard> clipboard(new DataControlClipboard());
  // The callback holds the object's own address, which stays the same when the unique_ptr is
  // handed to the caller.
  DataControlClipboard* self = clipboard.get();
  clipboard->selection = WlrSelection::open([self](std::optional<std::string> text, bool atStart) {
    self->offered = std::move(text);
    if (!atStart) ++self->count;
  });
  if (!clipboard->selection) return nullptr;
  return clipboard;
}

void DataControlClipboard::setText(const std::string& text) {
  own = text;
  selection->hold(text, [this] { own.reset(); });
}

}  // namespace velto::native
