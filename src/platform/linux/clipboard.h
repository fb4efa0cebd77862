#pragma once

#include <cstdint>

#include "platform/clipboard.h"

typedef struct _GtkClipboard GtkClipboard;

namespace velto::native {

// The CLIPBOARD selection; every owner change, ours included, raises the count.
class GtkClipboardService final : public Clipboard {
 public:
  GtkClipboardService();
  ~GtkClipboardService() override;
  std::int64_t changeCount() override { return count; }
  std::optional<std::string> text() override;
  void setText(const std::string& text) override;

 private:
  GtkClipboard* clipboard;
  std::int64_t count = 0;
};

}  // namespace velto::native
