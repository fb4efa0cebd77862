#pragma once

#include "platform/clipboard.h"

namespace velto::native {

// The clipboard of a process without a display, such as an instance that only hands over to
// the running one: it holds no text and takes none.
class NullClipboard final : public Clipboard {
 public:
  std::int64_t changeCount() override { return 0; }
  std::optional<std::string> text() override { return std::nullopt; }
  void setText(const std::string&) override {}
};

}  // namespace velto::native
