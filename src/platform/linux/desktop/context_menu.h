#pragma once

typedef struct _WebKitContextMenu WebKitContextMenu;

namespace velto::native {

// Takes out of a page's context menu the items that would leave or reload the page, open
// something in another window or save it to disk, and the separators left without a neighbour.
// Editing, spelling, input method and media items stay.
void keepInPageItems(WebKitContextMenu* menu);

}  // namespace velto::native
