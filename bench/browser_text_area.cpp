/*
 * Runs a real browser against a small loopback HTTP server and keeps the latest text its page has
 * posted. The constructor must have the server listening before it builds the command line,
 * because the port is part of the page's address. From then on the browser fetches the page and
 * posts its text area to the server's handler, which stores the value and its number in the
 * object. The server works through the GLib main context, so that state changes while the context
 * is being run. Destruction ends the browser first, then the server, and removes the profile last.
 */
#include "browser_text_area.h"

#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

extern char** environ;

namespace velto::bench {

namespace {

// Posts come in order of their number, whatever order their connections deliver them in.
constexpr std::string_view page = R"(<!doctype html><meta charset="utf-8"><title>typing</title>
<textarea id="area" autofocus spellcheck="false" style="width:95vw;height:90vh"></textarea>
<script>
const area = document.getElementById("area");
let sent = 0, pending = false;
function post() {
  pending = false;
  fetch("/value?n=" + sent++, {method: "POST", body: area.value});
}
area.addEventListener("input", () => {
  if (!pending) pending = true, setTimeout(post, 5);
});
addEventListener("focus", () => area.focus());
post();
</script>)";

// What only a first run would ask or show.
constexpr std::string_view firefoxPreferences = R"(
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("trailhead.firstrun.didSeeAboutWelcome", true);
)";

const char* programOf(BrowserTextArea::Kind kind) {
  return kind == BrowserTextArea::Kind::chromium ? "chromium" : "firefox-esr";
}

std::vector<std::string> commandLine(BrowserTextArea::Kind kind, const std::string& profile,
                                     const std::string& url) {
  // Starting through env sets the variable for this browser alone and leaves the environment of
  // the benchmark as it is. With Wayland turned off Firefox opens an X11 window, which is what
  // carries a WM_CLASS.
  if (kind == BrowserTextArea::Kind::firefox)
    return {"env",
            "MOZ_ENABLE_WAYLAND=0",
            programOf(kind),
            "--no-remote",
            "--new-instance",
            "--profile",
            profile,
            "-width",
            "800",
            "-height",
            "600",
            url};
  std::vector<std::string> line = {programOf(kind),
                                   "--user-data-dir=" + profile,
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--password-store=basic",
                                   "--disable-gpu",
                                   "--window-position=0,0",
                                   "--window-size=800,600",
                                   "--app=" + url};
  // Its sandbox refuses to start as root.
  if (geteuid() == 0) line.insert(line.begin() + 1, "--no-sandbox");
  return line;
}

}  // namespace

bool BrowserTextArea::installed(Kind kind) {
  gchar* path = g_find_program_in_path(programOf(kind));
  g_free(path);
  return path != nullptr;
}

const char* BrowserTextArea::windowClass(Kind kind) {
  return kind == Kind::chromium ? "Chromium" : "firefox-esr";
}

void BrowserTextArea::answer(SoupServer*, SoupServerMessage* message, const char* path,
                             GHashTable* query, void* self) {
  auto* area = static_cast<BrowserTextArea*>(self);
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  // Any other path gets the page, so the address needs no file name. The page is a constant that
  // lives as long as the program, which is what lets the server send it as static memory.
  if (std::string_view(path) != "/value") {
    soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, page.data(),
                                     page.size());
    return;
  }
  const char* number = query ? static_cast<const char*>(g_hash_table_lookup(query, "n")) : nullptr;
  // A post without a number counts as -1, which the test below drops, since the stored sequence
  // starts at -1. If post 4 arrives before post 3, then 3 <= 4 drops the older text.
  const long sequence = number ? std::strtol(number, nullptr, 10) : -1;
  if (sequence <= area->sequence) return;
  GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(message));
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
  // An empty text area posts an empty body, whose data pointer can be null, so the empty literal
  // stands in for it.
  area->value.assign(bytes ? bytes : "", size);
  area->sequence = sequence;
  g_bytes_unref(body);
}

BrowserTextArea::BrowserTextArea(Kind kind) : server(soup_server_new(nullptr, nullptr)) {
  soup_server_add_handler(server, nullptr, answer, this, nullptr);
  // Port 0 lets the system pick a free one, which is read back below. Returning here leaves pid at
  // -1 and the profile empty, and the destructor skips the steps that need them.
  if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr)) return;
  GSList* uris = soup_server_get_uris(server);
  const int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  gchar* made = g_dir_make_tmp("velto-browser-XXXXXX", nullptr);
  profile = made ? made : "";
  g_free(made);
  if (kind == Kind::firefox)
    g_file_set_contents((profile + "/user.js").c_str(), firefoxPreferences.data(),
                        static_cast<gssize>(firefoxPreferences.size()), nullptr);
  auto arguments = commandLine(kind, profile, "http://127.0.0.1:" + std::to_string(port) + "/");
  // These pointers reach into the strings of arguments, which must stay unchanged until the spawn.
  // The null at the end marks where the list stops.
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // A group of its own, so that its helper processes end with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  // A failed spawn leaves no usable pid, and -1 keeps the destructor from signalling or waiting.
  if (posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
}

BrowserTextArea::~BrowserTextArea() {
  if (pid > 0) {
    // The negative pid addresses the whole group. Waiting for the leader gives it time to close
    // down, and the second signal ends helpers that outlived it, before their profile folder is
    // removed.
    kill(-pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    kill(-pid, SIGKILL);
  }
  soup_server_disconnect(server);
  g_object_unref(server);
  std::error_code ignored;
  if (!profile.empty()) std::filesystem::remove_all(profile, ignored);
}

}  // namespace velto::bench
