#include "platform/linux/desktop/gtk_app.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/linux/desktop/gtk_app_window.h"
#include "platform/linux/desktop/pointer_events.h"

namespace velto::native {

namespace {

// What command-line tools end with when called the wrong way.
constexpr int usageError = 2;

// The window that has the keyboard focus among every window of the process: the
// application's own and its dialogs (file and folder choosers), which GTK does not count as
// the application's windows.
GtkWindow* activeWindow() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* active = nullptr;
  for (GList* item = windows; item && !active; item = item->next)
    if (gtk_window_is_active(GTK_WINDOW(item->data))) active = GTK_WINDOW(item->data);
  g_list_free(windows);
  return active;
}

}  // namespace

GtkApp::GtkApp(GApplication* bus, GtkApplication* windows, CommandLine arguments,
               std::function<void()> persistState)
    : instance(bus),
      application(windows),
      commandLine(arguments),
      menus(windows, [this] { terminate(); }),
      persist(std::move(persistState)) {
  g_signal_connect(instance, "activate", G_CALLBACK(&GtkApp::onActivate), this);
  addOptions();
  // Dialogs are made out of sight of this class, so focus changes are heard for every window.
  // A class's signals can be looked up once the class is made.
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WINDOW));
  for (const char* change : {"focus-in-event", "focus-out-event"}) {
    const unsigned signal = g_signal_lookup(change, GTK_TYPE_WIDGET);
    focusHooks.emplace_back(
        signal, g_signal_add_emission_hook(signal, 0, &GtkApp::onFocusChange, this, nullptr));
  }
}

GtkApp::~GtkApp() {
  if (activityCheck) g_source_remove(activityCheck);
  for (const auto& [signal, hook] : focusHooks) g_signal_remove_emission_hook(signal, hook);
  forgetFocusHolder();
  g_signal_handlers_disconnect_by_data(instance, this);
}

void GtkApp::addOptions() {
  static const GOptionEntry options[] = {
      {"version", 0, 0, G_OPTION_ARG_NONE, nullptr, "Show the version and exit", nullptr},
      // Collected only to be refused: a desktop may pass a file or address all the same.
      {G_OPTION_REMAINING, 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_STRING_ARRAY, nullptr, nullptr,
       nullptr},
      {},
  };
  g_application_add_main_option_entries(instance, options);
  g_application_set_option_context_summary(
      instance, "Runs the Velto remote-desktop web client in its own windows.");
  g_signal_connect(instance, "handle-local-options", G_CALLBACK(&GtkApp::onLocalOptions), this);
}

int GtkApp::run() {
  return g_application_run(instance, commandLine.argc, commandLine.argv);
}

// Answered here, in the process that was started, also while another instance runs.
int GtkApp::onLocalOptions(GApplication* instance, GVariantDict* options, GtkApp*) {
  if (g_variant_dict_contains(options, "version")) {
    std::printf("velto %s\n", VELTO_VERSION);
    return EXIT_SUCCESS;
  }
  if (g_variant_dict_contains(options, G_OPTION_REMAINING))
    return refuseArguments(instance, options);
  if (!gdk_display_get_default()) {
    const char* name = gdk_get_display_arg_name();
    g_printerr("velto: cannot open display: %s\n", name ? name : "");
    return EXIT_FAILURE;
  }
  return -1;
}

// The user who launched it with an argument still wants the running application up, as a
// plain second launch brings it; a first launch does not start.
int GtkApp::refuseArguments(GApplication* instance, GVariantDict* options) {
  g_autofree const gchar** arguments = nullptr;
  g_variant_dict_lookup(options, G_OPTION_REMAINING, "^a&s", &arguments);
  g_autofree gchar* first = g_strescape(arguments && arguments[0] ? arguments[0] : "", nullptr);
  g_printerr("velto: takes no arguments, but was given \"%s\" (see velto --help)\n", first);
  if (g_application_get_is_registered(instance) && g_application_get_is_remote(instance)) {
    g_application_activate(instance);
    if (GDBusConnection* bus = g_application_get_dbus_connection(instance))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  return usageError;
}

void GtkApp::onActivate(GApplication*, GtkApp* self) {
  if (!self->owner) return;
  if (self->launched) {
    // A second launch hands over to this instance: the user wants the application up.
    self->owner->applicationShouldHandleReopen(
        gtk_application_get_active_window(self->application));
    return;
  }
  self->launched = true;
  // Closing every window must not end the application: only an explicit request does.
  if (!self->owner->applicationShouldTerminateAfterLastWindowClosed())
    g_application_hold(self->instance);
  self->owner->applicationDidFinishLaunching();
}

int GtkApp::onFocusChange(GSignalInvocationHint*, unsigned, const GValue* values, void* self) {
  if (GTK_IS_WINDOW(g_value_get_object(&values[0])))
    static_cast<GtkApp*>(self)->windowActivityChanged();
  return TRUE;
}

void GtkApp::windowActivityChanged() {
  // Focus moving between two of our windows passes through a moment where none is active;
  // deciding on idle sees only where it settled.
  if (activityCheck) return;
  activityCheck = g_idle_add(
      +[](void* data) -> int {
        auto* self = static_cast<GtkApp*>(data);
        self->activityCheck = 0;
        self->settleActivity();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkApp::settleActivity() {
  GtkWindow* active = activeWindow();
  if (!active) {
    // A dialog of ours that goes away leaves the focus nowhere until the window manager hands
    // it back to the window below, which is ours too: the user did not leave.
    const bool dialogWent =
        holderWasDialog && (!focusHolder || !gtk_widget_get_visible(GTK_WIDGET(focusHolder)));
    if (!dialogWent) wasActive = false;
    forgetFocusHolder();
    return;
  }
  const bool becameActive = !wasActive;
  wasActive = true;
  holdFocus(active);
  clearAttention();
  if (becameActive && owner) owner->applicationDidBecomeActive();
}

void GtkApp::holdFocus(GtkWindow* window) {
  if (window == focusHolder) return;
  forgetFocusHolder();
  focusHolder = window;
  holderWasDialog = gtk_window_get_transient_for(window) != nullptr;
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<void**>(&focusHolder));
}

void GtkApp::forgetFocusHolder() {
  if (focusHolder)
    g_object_remove_weak_pointer(G_OBJECT(focusHolder), reinterpret_cast<void**>(&focusHolder));
  focusHolder = nullptr;
  holderWasDialog = false;
}

std::optional<int> GtkApp::currentEventType() const {
  return PointerEvents::shared().currentType();
}

// X11's counterpart of a bouncing icon: the urgency hint, until a window is active again.
void GtkApp::requestUserAttention(int) {
  for (GList* item = gtk_application_get_windows(application); item; item = item->next)
    gtk_window_set_urgency_hint(GTK_WINDOW(item->data), TRUE);
}

void GtkApp::clearAttention() {
  for (GList* item = gtk_application_get_windows(application); item; item = item->next)
    gtk_window_set_urgency_hint(GTK_WINDOW(item->data), FALSE);
}

void GtkApp::activate() {
  GtkWindow* window = gtk_application_get_active_window(application);
  if (window) presentNow(window);
}

bool GtkApp::isActive() const {
  return activeWindow() != nullptr;
}

void GtkApp::terminate() {
  persist();
  std::fflush(nullptr);
  // Ends at once, inside the caller, so a page that asked to quit gets no reply.
  _exit(0);
}

}  // namespace velto::native
