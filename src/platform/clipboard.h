#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velto {

// The system clipboard. Main thread only.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // A counter that rises whenever the clipboard's owner changes, ours included.
  virtual std::int64_t changeCount() = 0;
  // The clipboard's plain text, or nothing when it holds none (or its owner did not answer
  // in time).
  virtual std::optional<std::string> text() = 0;
  // Replaces the clipboard's content with `text` as plain text.
  virtual void setText(const std::string& text) = 0;
};

}  // namespace velto
