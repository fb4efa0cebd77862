#include "text/unicode.h"

#include <unicode/ubrk.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <memory>

namespace velto {

namespace {

// Calls `each` with the byte offset of every character boundary after the start, at most
// `count` times; false when the text could not be segmented.
template <typename Each>
bool forEachBoundary(std::string_view text, std::size_t count, Each each) {
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  std::unique_ptr<UText, decltype(&utext_close)> textGuard(utext, &utext_close);
  UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breakGuard(breaks, &ubrk_close);
  if (U_FAILURE(status)) return false;
  ubrk_setUText(breaks, utext, &status);
  if (U_FAILURE(status)) return false;
  ubrk_first(breaks);
  // With UTF-8 UText, boundaries are byte offsets into `text`.
  for (std::size_t seen = 0; seen < count; ++seen) {
    const int32_t boundary = ubrk_next(breaks);
    if (boundary == UBRK_DONE) break;
    each(static_cast<std::size_t>(boundary));
  }
  return true;
}

}  // namespace

std::string firstCharacters(std::string_view text, std::size_t count) {
  if (text.size() <= count) return std::string(text);  // never more characters than bytes
  std::size_t end = text.size();
  std::size_t seen = 0;
  if (!forEachBoundary(text, count, [&](std::size_t boundary) { end = boundary, ++seen; }))
    return std::string(text);
  return std::string(text.substr(0, seen < count ? text.size() : end));
}

std::vector<std::string_view> characters(std::string_view text, std::size_t count) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  forEachBoundary(text, count, [&](std::size_t boundary) {
    result.push_back(text.substr(start, boundary - start));
    start = boundary;
  });
  return result;
}

std::u16string utf16(std::string_view text) {
  std::u16string units(text.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()),
                       &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
  units.resize(U_FAILURE(status) ? 0 : static_cast<std::size_t>(length));
  return units;
}

}  // namespace velto
