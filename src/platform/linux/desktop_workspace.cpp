#include "platform/linux/desktop_workspace.h"

namespace velto::native {

namespace {

// The name the desktop shows for the application where it asks for one.
constexpr const char* applicationName = "Tumo Velto";

}  // namespace

DesktopWorkspace::DesktopWorkspace() : keepAwake(applicationName), notifications(applicationName) {}

}  // namespace velto::native
