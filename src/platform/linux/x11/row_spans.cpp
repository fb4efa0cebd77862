#include "platform/linux/x11/row_spans.h"

#include <algorithm>

namespace velto::native {

void RowSpans::add(RowSpan span) {
  if (span.first >= span.end) return;
  // Past every span ending before it; then every span it overlaps or touches merges into it.
  auto at = std::find_if(list.begin(), list.end(),
                         [&](const RowSpan& kept) { return kept.end >= span.first; });
  auto last = at;
  while (last != list.end() && last->first <= span.end) {
    span.first = std::min(span.first, last->first);
    span.end = std::max(span.end, last->end);
    ++last;
  }
  list.insert(list.erase(at, last), span);
}

void RowSpans::add(const RowSpans& other) {
  for (const RowSpan& span : other.list) add(span);
}

}  // namespace velto::native
