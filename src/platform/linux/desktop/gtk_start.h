#pragma once

typedef struct _GApplication GApplication;
typedef struct _GtkApplication GtkApplication;

namespace velto::native {

// Opens the display and makes the application object that holds this process's windows, menus
// and accelerators. Without a display GTK stays closed and the object unregistered: the
// command line can still be answered.
GtkApplication* startGtk();

// The process's face on the session bus: one instance per user, activation by a later launch
// and replacement. Registered at once; without a session bus it is a lone instance.
GApplication* registerInstance(const char* id, bool unique, bool replace);

}  // namespace velto::native
