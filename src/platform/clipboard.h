#pragma once

#include <cstdint>

namespace velto {

// The system clipboard. Main thread only.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // A counter that rises whenever the clipboard's owner changes, ours included.
  virtual std::int64_t changeCount() = 0;
};

}  // namespace velto
