/*
 * Hands the URL to GIO with the default display's launch context, or with none when there is no
 * display; a failed launch goes unreported.
 */
#include "platform/linux/desktop/url_launcher.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

namespace velto::native {

void UrlLauncher::open(const std::string& url) {
  GdkDisplay* display = gdk_display_get_default();
  GdkAppLaunchContext* context = display ? gdk_display_get_app_launch_context(display) : nullptr;
  g_app_info_launch_default_for_uri(url.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr);
  if (context) g_object_unref(context);
}

}  // namespace velto::native
