#pragma once

#include <optional>
#include <string>

namespace velto::native {

// Asks the desktop portal to keep the session from idling and suspending, for desktops that
// have neither a session manager nor a screen saver service (wlroots compositors, sandboxes).
// The path of the portal's request that holds the inhibition, or nothing when no portal
// answers. Bounded by `timeoutMs`; the main loop does not run meanwhile.
std::optional<std::string> inhibitThroughPortal(const std::string& why, int timeoutMs);
// Ends the inhibition held by the request at `requestPath`; closing the connection ends it too.
void closePortalRequest(const std::string& requestPath, int timeoutMs);

}  // namespace velto::native
