// The host's web process extension. WebKitGTK's UI process learns neither which frame
// asked a prompt nor which files a page reads, so this module, loaded into every web
// process, marks the prompts of main frames and refuses the loads the UI process did not
// grant.
#include <webkit2/webkit-web-extension.h>

#include <string>

#include "platform/linux/webkit_extension/main_frame_prompt.h"
#include "platform/linux/webkit_extension/protocol.h"
#include "platform/linux/webkit_extension/read_access.h"

namespace velto::native::extension {

namespace {

// One per web process, for its whole life. Without initialization data nothing is tagged
// and no file is granted, so a missing link to the UI process fails closed.
struct State {
  std::string tag;
  ReadAccess access;
};

State& state() {
  static State process;
  return process;
}

int onSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, void*) {
  return !state().access.allows(webkit_uri_request_get_uri(request));
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, void*) {
  g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, void*) {
  tagMainFramePrompts(frame, world, state().tag);
}

int onMessage(WebKitWebExtension*, WebKitUserMessage* message, void*) {
  if (g_strcmp0(webkit_user_message_get_name(message), grantMessage) != 0) return FALSE;
  GVariant* folder = webkit_user_message_get_parameters(message);
  if (folder && g_variant_is_of_type(folder, G_VARIANT_TYPE_STRING))
    state().access.grant(g_variant_get_string(folder, nullptr));
  return TRUE;
}

void readInitialization(GVariant* data) {
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE(initializationType))) return;
  const char* tag = nullptr;
  GVariantIter* folders = nullptr;
  g_variant_get(data, "(&sas)", &tag, &folders);
  state().tag = tag;
  const char* folder = nullptr;
  while (g_variant_iter_loop(folders, "&s", &folder)) state().access.grant(folder);
  g_variant_iter_free(folders);
}

}  // namespace

}  // namespace velto::native::extension

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
  using namespace velto::native::extension;
  readInitialization(const_cast<GVariant*>(data));
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(onMessage), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), nullptr);
}
