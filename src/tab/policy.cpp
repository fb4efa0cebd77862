#include "tab/policy.h"

#include "text/paths.h"

namespace velto {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace

// Whoever sits on the path of a plain-http load could otherwise run code with the bridge.
// Inline code and eval stay as they were: the page's own files hold them. WebKit's policy
// parser takes no IPv6 address as a host (it ignores such a source, with a console
// message), so the IPv6 loopback is reached through the name localhost only.
const std::string_view contentSecurityPolicy =
    "default-src 'self' file: data: blob: https: wss: 'unsafe-inline' 'unsafe-eval' "
    "http://localhost:* http://127.0.0.1:* ws://localhost:* ws://127.0.0.1:*; "
    "img-src * file: data: blob:; media-src * file: data: blob:";

std::optional<std::string> standardizedFilePath(std::string_view url) {
  if (!startsWithNoCase(url, "file:")) return std::nullopt;
  std::string_view rest = url.substr(5);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    const std::size_t pathStart = rest.find('/', 2);
    rest = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
  }
  if (!rest.starts_with("/")) return std::nullopt;
  // Escapes are decoded before the dot segments are resolved, so "%2e%2e" cannot climb.
  const auto decoded = percentDecoded(rest);
  if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
  return standardizedPath(*decoded);
}

bool allowsNavigation(const std::optional<std::string>& url, std::string_view bundlePath) {
  if (!url) return false;
  if (const auto path = standardizedFilePath(*url)) {
    const std::string inside = std::string(bundlePath) + "/";
    if (path->starts_with(inside)) return true;
  }
  return *url == "about:blank";
}

}  // namespace velto
