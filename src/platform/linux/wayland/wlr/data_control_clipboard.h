#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/clipboard.h"
#include "platform/linux/wayland/wlr/wlr_selection.h"

namespace velto::native {

// The clipboard through a compositor's data control, which tells of every change, this
// process's own and those made while none of its windows has the focus, and sets the
// selection whether or not one has it. The selection found at the start is no change, as on
// X11.
class DataControlClipboard final : public Clipboard {
 public:
  // Null where the compositor offers no data control.
  static std::unique_ptr<DataControlClipboard> open();
  DataControlClipboard(const DataControlClipboard&) = delete;
  DataControlClipboard& operator=(const DataControlClipboard&) = delete;

  std::int64_t changeCount() override { return count; }
  std::optional<std::string> text() override { return own ? own : offered; }
  void setText(const std::string& text) override;

 private:
  DataControlClipboard() = default;

  // What `setText` put there, until another selection takes its place.
  std::optional<std::string> own;
  // The latest selection's text.
  std::optional<std::string> offered;
  std::int64_t count = 0;
  // Last, so that it goes first: it reports into the members above.
  std::unique_ptr<WlrSelection> selection;
};

}  // namespace velto::native
