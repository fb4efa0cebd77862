#include "platform/linux/desktop/context_menu.h"

#include <webkit2/webkit2.h>

#include <vector>

namespace velto::native {

namespace {

// The web application lives in its one page: going back or reloading would throw it away in
// the middle of a session, and other windows and downloads are no part of the host.
bool leavesThePage(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
      return true;
    default:
      return false;
  }
}

}  // namespace

void keepInPageItems(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> gone;
  // A separator stays only between two items that stay.
  WebKitContextMenuItem* pendingSeparator = nullptr;
  bool anyKept = false;
  for (GList* entry = webkit_context_menu_get_items(menu); entry; entry = entry->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
    if (webkit_context_menu_item_is_separator(item)) {
      if (!anyKept || pendingSeparator)
        gone.push_back(item);
      else
        pendingSeparator = item;
    } else if (leavesThePage(webkit_context_menu_item_get_stock_action(item))) {
      gone.push_back(item);
    } else {
      anyKept = true;
      pendingSeparator = nullptr;
    }
  }
  if (pendingSeparator) gone.push_back(pendingSeparator);
  for (WebKitContextMenuItem* item : gone) webkit_context_menu_remove(menu, item);
}

}  // namespace velto::native
