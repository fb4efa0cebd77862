#include "platform/linux/desktop/webkit_view.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/linux/desktop/context_menu.h"
#include "platform/linux/desktop/pointer_events.h"
#include "platform/linux/desktop/rendering.h"
#include "platform/linux/webkit_extension/link.h"

namespace velto::native {

namespace {

// For the log only: how many tabs' views are open.
unsigned openViews = 0;

const char* endReason(WebKitWebProcessTerminationReason reason) {
  if (reason == WEBKIT_WEB_PROCESS_CRASHED) return "crashed";
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) return "out of memory";
  return "ended by the host";
}

// A page that went blank is most often a web process that crashed or was killed.
void logWebProcessEnd(WebKitWebView*, WebKitWebProcessTerminationReason reason, void*) {
  g_warning("tab: the web process ended (%s)", endReason(reason));
}

std::optional<std::string> optionalText(const char* text) {
  if (!text) return std::nullopt;
  return std::string(text);
}

}  // namespace

WebKitView::WebKitView(const WebViewConfiguration& configuration) {
  extension::Link::shared();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const auto& source : configuration.userScripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  // WebKit's own default lets media start without a gesture only while it makes no sound,
  // whatever the user-gesture setting says.
  const WebKitAutoplayPolicy autoplay =
      configuration.mediaRequiresUserAction ? WEBKIT_AUTOPLAY_DENY : WEBKIT_AUTOPLAY_ALLOW;
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", autoplay, nullptr);
  const char* contentPolicy = configuration.contentSecurityPolicy.empty()
                                  ? nullptr
                                  : configuration.contentSecurityPolicy.c_str();
  web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                     "website-policies", policies,
                                     "default-content-security-policy", contentPolicy, nullptr));
  g_object_unref(policies);
  g_object_unref(content);
  g_object_ref_sink(web);
  WebKitSettings* settings = webkit_web_view_get_settings(web);
  webkit_settings_set_media_playback_requires_user_gesture(settings,
                                                           configuration.mediaRequiresUserAction);
  // Camera and microphone exist for pages only when this is on; each use still asks.
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // Decided once: the machine does not change under the process.
  static const bool gpu = paintsWithGpu();
  if (!gpu)
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(web, "script-dialog", G_CALLBACK(&WebKitView::onScriptDialog), this);
  g_signal_connect(web, "decide-policy", G_CALLBACK(&WebKitView::onDecidePolicy), this);
  g_signal_connect(web, "run-file-chooser", G_CALLBACK(&WebKitView::onFileChooser), this);
  g_signal_connect(web, "permission-request", G_CALLBACK(&WebKitView::onPermission), this);
  g_signal_connect(web, "context-menu", G_CALLBACK(&WebKitView::onContextMenu), nullptr);
  g_signal_connect(web, "web-process-terminated", G_CALLBACK(&logWebProcessEnd), nullptr);
  PointerEvents::shared().watch(GTK_WIDGET(web));
  g_debug("tab opened: %u open", ++openViews);
}

WebKitView::~WebKitView() {
  g_signal_handlers_disconnect_by_data(web, this);
  gtk_widget_destroy(GTK_WIDGET(web));
  g_object_unref(web);
  g_debug("tab closed: %u open", --openViews);
}

GtkWidget* WebKitView::widget() const {
  return GTK_WIDGET(web);
}

void WebKitView::loadFileURL(const std::string& path, const std::string& readAccessFolder) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return;
  extension::Link::shared().grantReadAccess(readAccessFolder);
  g_debug("tab: loading %s", uri);
  webkit_web_view_load_uri(web, uri);
  g_free(uri);
}

void WebKitView::loadHTMLString(const std::string& html) {
  webkit_web_view_load_html(web, html.c_str(), nullptr);
}

void WebKitView::evaluateJavaScript(const std::string& script) {
  webkit_web_view_evaluate_javascript(web, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The same way into the page as a script, so the two keep their order.
void WebKitView::callFunction(const std::string& body, const std::string& parameter,
                              const std::string& argument) {
  if (!g_utf8_validate(argument.data(), static_cast<gssize>(argument.size()), nullptr)) return;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(
      &arguments, parameter.c_str(),
      g_variant_new_take_string(g_strndup(argument.data(), argument.size())));
  // Held here, whether WebKit takes the floating reference or a reference of its own.
  GVariant* held = g_variant_ref_sink(g_variant_dict_end(&arguments));
  webkit_web_view_call_async_javascript_function(web, body.data(), static_cast<gssize>(body.size()),
                                                 held, nullptr, nullptr, nullptr, nullptr, nullptr);
  g_variant_unref(held);
}

// Only prompts have an owner to ask. The others never show a window: an alert is taken as
// seen, a confirm as declined and leaving a page as allowed.
int WebKitView::onScriptDialog(WebKitWebView*, void* data, WebKitView* self) {
  auto* dialog = static_cast<WebKitScriptDialog*>(data);
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      self->answerPrompt(dialog);
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
    default:
      break;
  }
  return TRUE;
}

// The web process extension names the frame, as WebKit's own dialog does not, and vouches
// that both texts arrived whole.
void WebKitView::answerPrompt(WebKitScriptDialog* dialog) {
  if (!owner) return;
  const auto prompt =
      extension::Link::shared().prompt(webkit_script_dialog_get_message(dialog),
                                       webkit_script_dialog_prompt_get_default_text(dialog));
  const auto answer = owner->runTextInputPanel(prompt.message, prompt.text, prompt.frame);
  if (answer) webkit_script_dialog_prompt_set_text(dialog, answer->c_str());
}

// Navigations of every frame, new windows included, are the owner's to decide.
int WebKitView::onDecidePolicy(WebKitWebView*, void* data, int type, WebKitView* self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* decision = static_cast<WebKitPolicyDecision*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const auto url = optionalText(request ? webkit_uri_request_get_uri(request) : nullptr);
  if (self->owner && self->owner->decidePolicyForNavigation(url))
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

int WebKitView::onFileChooser(WebKitWebView*, void* data, WebKitView* self) {
  auto* request = WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(data));
  if (!self->owner) {
    webkit_file_chooser_request_cancel(request);
    g_object_unref(request);
    return TRUE;
  }
  self->owner->runOpenPanel(webkit_file_chooser_request_get_select_multiple(request),
                            [request](std::optional<std::vector<std::string>> chosen) {
                              if (chosen) {
                                std::vector<const char*> names;
                                for (const auto& name : *chosen) names.push_back(name.c_str());
                                names.push_back(nullptr);
                                webkit_file_chooser_request_select_files(request, names.data());
                              } else {
                                webkit_file_chooser_request_cancel(request);
                              }
                              g_object_unref(request);
                            });
  return TRUE;
}

// The menu is shown as it is left; with nothing left WebKit shows none.
int WebKitView::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, void*, void*, void*) {
  keepInPageItems(menu);
  return FALSE;
}

int WebKitView::onPermission(WebKitWebView*, void* data, WebKitView* self) {
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(data)) return FALSE;
  auto* request = WEBKIT_PERMISSION_REQUEST(data);
  // The request names no origin: the page asking is the one the view shows.
  std::string protocol;
  if (const char* uri = webkit_web_view_get_uri(self->web)) {
    gchar* scheme = g_uri_parse_scheme(uri);
    if (scheme) protocol = scheme;
    g_free(scheme);
  }
  if (self->owner && self->owner->decideMediaCapturePermission(protocol))
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

}  // namespace velto::native
