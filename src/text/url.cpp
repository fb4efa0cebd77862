#include "text/url.h"

#include <algorithm>
#include <cctype>

namespace velto {

namespace {

bool isURLCharacter(unsigned char c) {
  static constexpr std::string_view punctuation = "-._~:/?#[]@!$&'()*+,;=%";
  return std::isalnum(c) || punctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

bool hasValidEscapes(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
      return false;
    i += 2;
  }
  return true;
}

bool isScheme(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

std::optional<std::string> urlScheme(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(),
                   [](char c) { return isURLCharacter(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  if (!hasValidEscapes(text) || std::count(text.begin(), text.end(), '#') > 1) return std::nullopt;
  const std::size_t end = text.find_first_of(":/?#");
  if (end == std::string_view::npos || text[end] != ':') return std::string();
  const std::string_view scheme = text.substr(0, end);
  return isScheme(scheme) ? std::string(scheme) : std::string();
}

}  // namespace velto
