#pragma once

#include <gtk/gtk.h>

#include <string>

#include "tab/tab.h"

namespace velto::testing {

// The shown top-level window of `type` (or a type derived from it), or nothing.
GtkWidget* shownWindow(GType type);

// Answers the file chooser dialog that is open, or opens within `seconds`, the way a user
// does: selects `folder` and presses the accept button. False when no chooser came up or it
// would not select the folder.
bool answerFolderChooser(const std::string& folder, double seconds = 10);
// Cancels the file chooser dialog that is open or opens within `seconds`.
bool cancelFolderChooser(double seconds = 10);

// The page asks for a folder through AndroidApp.addFolder() and the user picks `folder`.
bool pickFolder(Tab& tab, const std::string& folder);
// Makes `folder` if missing, and the user picks it as above; true once the page's list of
// picked folders holds it.
bool pickListedFolder(Tab& tab, const std::string& folder);

}  // namespace velto::testing
