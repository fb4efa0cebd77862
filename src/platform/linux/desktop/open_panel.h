#pragma once

#include "platform/window.h"

typedef struct _GtkWindow GtkWindow;

namespace velto::native {

// Shows a file or folder chooser modal to `parent`, titled with the application's name and
// what it is for, opening in the folder the user picked last in this process (at first their
// home folder). `done` is called once: with the user's answer, or with nothing when the user
// cancelled or `parent` went away first. Through the desktop portal where GTK uses it.
void showOpenPanel(GtkWindow* parent, const OpenPanelOptions& options, OpenPanelDone done);

}  // namespace velto::native
