#pragma once

namespace velto::native {

// Where the desktop portal answers, and how long a call to it may take before it counts as
// lost.
inline constexpr const char* portalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
inline constexpr int callTimeoutMs = 5000;

}  // namespace velto::native
