#pragma once

#include <glib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Steering and reading back the portal stand-in that screencast.sh runs (screencast_portal.py).
namespace velto::testing {

GVariant* callMock(const char* method, GVariant* parameters);
void setStream(std::uint32_t node);
void setStartResponse(std::uint32_t response);
// The RemoteDesktop device types the portal offers (none at first) and its version.
void setRemoteDesktop(std::uint32_t types, std::uint32_t version);
// The device types the user allows of those a RemoteDesktop session selects.
void setGrantedDevices(std::uint32_t types);
std::uint32_t starts();
// The options of the newest SelectSources or SelectDevices call, as "name=value" texts.
std::map<std::string, std::string> lastSelection(const char* method = "SelectedOptions");
// The session calls since the last look, as "Interface.Method".
std::vector<std::string> sessionCalls();
// The Notify calls since the last look, as "Method argument..." after the session and options.
std::vector<std::string> notifyCalls();

// The test sources' node ids by pixel format.
std::map<std::string, std::uint32_t> sourceNodes();
std::uint32_t sourceColour();

}  // namespace velto::testing
