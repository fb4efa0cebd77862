#include "bridge/names.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "text/unicode.h"

namespace velto {

namespace {

constexpr std::size_t nameCharacters = 120;
// Linux file systems hold names of at most 255 bytes; a longer name could never be created.
constexpr std::size_t nameBytes = 255;
constexpr std::string_view reserved = ":*?\"<>|";

std::string_view lastPart(std::string_view name) {
  const std::size_t separator = name.find_last_of("/\\");
  return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

// Reserved characters, control and format characters, and bytes that are not UTF-8 each
// become one "_".
std::string withoutUnsafeCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    const int8_t category = c < 0 ? static_cast<int8_t>(U_CONTROL_CHAR) : u_charType(c);
    const bool unsafe = c < 0 || category == U_CONTROL_CHAR || category == U_FORMAT_CHAR ||
                        (c < 0x80 && reserved.find(static_cast<char>(c)) != std::string_view::npos);
    if (unsafe)
      out += '_';
    else
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(". ");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(". ") - first + 1);
}

// The longest run of whole characters that fits in `limit` bytes.
std::string fitted(const std::string& name, std::size_t limit) {
  if (name.size() <= limit) return name;
  std::string fit;
  for (std::size_t characters = 1;; ++characters) {
    std::string longer = firstCharacters(name, characters);
    if (longer.size() > limit || longer.size() == fit.size()) return fit;
    fit = std::move(longer);
  }
}

}  // namespace

std::string safe(std::string_view name) {
  const std::string cleaned = withoutUnsafeCharacters(lastPart(name));
  const std::string_view kept = trimmed(cleaned);
  if (kept.empty()) return "file";
  std::string result = fitted(firstCharacters(kept, nameCharacters), nameBytes);
  return result.empty() ? "file" : result;
}

}  // namespace velto
