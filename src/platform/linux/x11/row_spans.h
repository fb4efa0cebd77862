#pragma once

#include <vector>

#include "platform/capture.h"

namespace velto::native {

// A set of a frame's rows, as the fewest spans in order, none touching another.
class RowSpans {
 public:
  void add(RowSpan span);
  void add(const RowSpans& other);
  void clear() { list.clear(); }
  bool empty() const { return list.empty(); }
  const std::vector<RowSpan>& spans() const { return list; }

 private:
  std::vector<RowSpan> list;
};

}  // namespace velto::native
