#include "bridge/unicode.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>

namespace velto {

std::string firstCharacters(std::string_view text, std::size_t count) {
  if (text.size() <= count) return std::string(text);  // never more characters than bytes
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  std::unique_ptr<UText, decltype(&utext_close)> textGuard(utext, &utext_close);
  UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breakGuard(breaks, &ubrk_close);
  if (U_FAILURE(status)) return std::string(text);
  ubrk_setUText(breaks, utext, &status);
  if (U_FAILURE(status)) return std::string(text);
  int32_t boundary = ubrk_first(breaks);
  for (std::size_t seen = 0; seen < count && boundary != UBRK_DONE; ++seen)
    boundary = ubrk_next(breaks);
  if (boundary == UBRK_DONE) return std::string(text);
  // With UTF-8 UText, boundaries are byte offsets into `text`.
  return std::string(text.substr(0, static_cast<std::size_t>(boundary)));
}

}  // namespace velto
