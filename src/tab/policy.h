#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velto {

// Whether a web view may load `url`: files inside the bundle folder and the exact blank page.
bool allowsNavigation(const std::optional<std::string>& url, std::string_view bundlePath);

// The content policy every page runs under, as if its server had sent it: code and
// everything else the page acts on (scripts, workers, style sheets, frames, fonts, fetch,
// XMLHttpRequest, EventSource, WebSockets) only over https and wss, or plain http and ws to
// the loopback host (localhost, 127.0.0.1), besides the page's own files and data and
// blob addresses; images, audio and video over plain http too. A refused load is a console
// message and the load's usual error, nothing else.
extern const std::string_view contentSecurityPolicy;

// The lexically normalised path of a file URL ("." and ".." resolved, percent escapes
// decoded, no trailing separator), or nothing when `url` is not a file URL.
std::optional<std::string> standardizedFilePath(std::string_view url);

}  // namespace velto
