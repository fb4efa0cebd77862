// Prints how fast a viewer's text reaches a GTK text view, a Qt 5 editor, Chromium's and
// Firefox's text areas and other X clients' windows, with and without pings answered, for real
// text in ASCII, Greek and Cyrillic, and CJK with emoji, beside xdotool typing the same text,
// and whether it arrived exactly; the CPU time an unfocused Qt window spends meanwhile; and how
// long after a stop the last injected event arrives when a long text is still waiting.
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "browser_text_area.h"
#include "host.h"
#include "input/remote_input.h"
#include "platform/linux/x11/typist.h"
#include "qt_text_window.h"
#include "text/json.h"
#include "text_view.h"
#include "x_recorder.h"

// After every other header: Xlib's macros would clash with them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

extern char** environ;

namespace {

using namespace velto;
using Clock = std::chrono::steady_clock;

constexpr const char* usage =
    "usage: velto_bench_typing [--ours] [PART...]   (under tests/harness/with-display)\n"
    "PART picks what runs, all by default: gtk xlib xterm qt chromium firefox bystander stop\n"
    "--ours leaves the xdotool rows out, for repeated runs of our own.\n"
    "The browser rows need the browsers, which ./velto deps does not install:\n"
    "  apt-get install --no-install-recommends chromium firefox-esr\n"
    "A row whose client is not installed is skipped.\n";

// Real text as people write it, sentences of one script after another and words coming back.
struct TypedSample {
  const char* name;
  std::string text;
};

std::string repeated(const std::string& sentences, std::size_t characters) {
  std::string text;
  while (g_utf8_strlen(text.c_str(), -1) < static_cast<long>(characters)) text += sentences;
  return text;
}

std::string repeatedFrom(const std::vector<gunichar>& alphabet, std::size_t count) {
  std::string text;
  char utf8[8];
  for (std::size_t i = 0; i < count; ++i)
    text.append(utf8, g_unichar_to_utf8(alphabet[i % alphabet.size()], utf8));
  return text;
}

std::vector<TypedSample> samples() {
  return {
      {"ASCII", repeated("All human beings are born free and equal in dignity and rights. They are "
                         "endowed with reason and conscience. ",
                         2000)},
      {"Greek+Cyrillic",
       repeated("Όλοι οι άνθρωποι γεννιούνται ελεύθεροι και ίσοι στην αξιοπρέπεια και τα "
                "δικαιώματα. Все люди рождаются свободными и равными в своём достоинстве и "
                "правах. Они наделены разумом и совестью. Είναι προικισμένοι με λογική. ",
                500)},
      {"CJK+emoji",
       repeated(
           "人人生而自由，在尊严和权利上一律平等。他们赋有理性和良心。すべての人間は、生まれながら"
           "にして自由であり、かつ、尊厳と権利とについて平等である。모든 인간은 태어날 때부터 "
           "자유로우며 그 존엄과 권리에 있어 동등하다. 👍🎉😀 ",
           500)},
  };
}

std::size_t charactersOf(const std::string& text) {
  return static_cast<std::size_t>(g_utf8_strlen(text.c_str(), -1));
}

// A window of another kind of client, and the text it received so far.
class Client {
 public:
  virtual ~Client() = default;
  virtual const char* name() const = 0;
  virtual void clear() = 0;
  virtual std::string text() = 0;
};

// Another X client's window, reading keys as the server maps them when they arrive.
class XlibClient : public Client {
 public:
  explicit XlibClient(bool pings) : recorder(0, 0, 400, 300), pings(pings) {
    if (pings) recorder.answerPings();
  }
  const char* name() const override {
    return pings ? "Xlib window, answers pings" : "Xlib window, no pings";
  }
  void clear() override {
    testing::spinFor(1);
    recorder.read();
    recorder.events.clear();
  }
  std::string text() override {
    recorder.read();
    std::string text;
    char utf8[8];
    for (const auto& press : recorder.of(KeyPress))
      if (const gunichar c = gdk_keyval_to_unicode(press.keysym))
        text.append(utf8, g_unichar_to_utf8(c, utf8));
    return text;
  }

 private:
  testing::XRecorder recorder;
  bool pings;
};

// A GTK text view of this process, with the keyboard focus.
class GtkClient : public Client {
 public:
  GtkClient() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    view = gtk_text_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    testing::spinUntil(
        [&] {
          if (gtk_widget_get_mapped(window)) gtk_window_present(GTK_WINDOW(window));
          gtk_widget_grab_focus(view);
          return gtk_window_is_active(GTK_WINDOW(window)) && gtk_widget_has_focus(view);
        },
        10);
  }
  ~GtkClient() override { gtk_widget_destroy(window); }
  const char* name() const override { return "GTK text view"; }
  void clear() override {
    testing::spinFor(1);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "", 0);
  }
  std::string text() override { return testing::textViewText(view); }

 private:
  GtkWidget* window;
  GtkWidget* view;
};

// Of a text that only grows, what came after `base` bytes.
std::string tailAfter(const std::string& all, std::size_t base) {
  return all.size() > base ? all.substr(base) : "";
}

// Without a window manager nobody gives a new window the focus: gives it to the viewable
// top-level of class `windowClass`.
bool focusTopLevelOf(const char* windowClass, double seconds) {
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  return testing::spinUntil(
      [&] {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        ::Window found = 0;
        for (unsigned i = 0; i < count && !found; ++i) {
          XClassHint hint{};
          XWindowAttributes attributes{};
          if (XGetClassHint(display, children[i], &hint)) {
            if (hint.res_class && g_ascii_strcasecmp(hint.res_class, windowClass) == 0 &&
                XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
              found = children[i];
            XFree(hint.res_name);
            XFree(hint.res_class);
          }
        }
        if (children) XFree(children);
        if (!found) return false;
        XSetInputFocus(display, found, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
        return true;
      },
      seconds);
}

// xterm, which answers no ping, with a shell copying what it reads to a file as it comes.
class XtermClient : public Client {
 public:
  XtermClient() : path(std::string(g_get_tmp_dir()) + "/velto-typing-bench-xterm") {
    g_remove(path.c_str());
    const std::string script = "stty raw -echo; exec cat > " + path;
    std::vector<std::string> arguments = {"xterm", "-u8", "-geometry", "80x24+0+0",
                                          "-e",    "sh",  "-c",        script};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
    focusTopLevelOf("XTerm", 10);
  }
  ~XtermClient() override {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    g_remove(path.c_str());
  }
  const char* name() const override { return "xterm (no pings)"; }
  void clear() override {
    testing::spinFor(1);
    base = contents().size();
  }
  std::string text() override { return tailAfter(contents(), base); }

 private:
  std::string contents() const {
    gchar* bytes = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &bytes, &length, nullptr)) return "";
    std::string text(bytes, length);
    g_free(bytes);
    return text;
  }
  std::string path;
  pid_t pid = -1;
  std::size_t base = 0;
};

// A Qt 5 editor in a process of its own, focused.
class QtClient : public Client {
 public:
  QtClient() : window({}) {
    started = testing::spinUntil([&] { return window.ready(); }, 30);
  }
  bool started = false;
  const char* name() const override { return "Qt 5 editor"; }
  void clear() override {
    testing::spinFor(1);
    base = window.text().size();
  }
  std::string text() override { return tailAfter(window.text(), base); }

 private:
  testing::QtTextWindow window;
  std::size_t base = 0;
};

// A browser's text area, focused.
class BrowserClient : public Client {
 public:
  explicit BrowserClient(bench::BrowserTextArea::Kind kind) : kind(kind), area(kind) {
    started = testing::spinUntil([&] { return area.loaded(); }, 60) &&
              focusTopLevelOf(bench::BrowserTextArea::windowClass(kind), 10);
    // Its own focus handling lands once the page has the X focus.
    testing::spinFor(1);
  }
  bool started = false;
  const char* name() const override {
    return kind == bench::BrowserTextArea::Kind::chromium ? "Chromium text area"
                                                          : "Firefox ESR text area";
  }
  void clear() override {
    testing::spinFor(1);
    base = area.text().size();
  }
  std::string text() override { return tailAfter(area.text(), base); }

 private:
  bench::BrowserTextArea::Kind kind;
  bench::BrowserTextArea area;
  std::size_t base = 0;
};

// Seconds until `count` characters have arrived, or a negative number once `over` says
// nothing more will come.
double untilArrived(Client& client, std::size_t count, Clock::time_point start,
                    const std::function<bool()>& over) {
  while (charactersOf(client.text()) < count) {
    if (over()) return -1;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(1000);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::function<bool()> after(double limit) {
  const auto start = Clock::now();
  return [=] { return std::chrono::duration<double>(Clock::now() - start).count() > limit; };
}

// Characters that differ from the ones typed, counting those missing or extra.
std::size_t wrongCharacters(const std::string& typed, const std::string& arrived) {
  std::size_t wrong = 0;
  const char* a = typed.c_str();
  const char* b = arrived.c_str();
  for (; *a && *b; a = g_utf8_next_char(a), b = g_utf8_next_char(b))
    if (g_utf8_get_char(a) != g_utf8_get_char(b)) ++wrong;
  return wrong + charactersOf(a) + charactersOf(b);
}

// Where what arrived first differs from what was typed, for telling the kind of fault.
void showDifference(const std::string& typed, const std::string& arrived) {
  std::size_t at = 0;
  while (at < typed.size() && at < arrived.size() && typed[at] == arrived[at]) ++at;
  const auto around = [at](const std::string& text) {
    const std::size_t from = at > 12 ? at - 12 : 0;
    return text.substr(from, 40);
  };
  std::printf(
      "    first difference at byte %zu: typed \"%s\", arrived \"%s\" (%zu bytes, %zu typed)\n", at,
      around(typed).c_str(), around(arrived).c_str(), arrived.size(), typed.size());
}

void report(const char* who, Client& client, const TypedSample& sample, double seconds) {
  const std::size_t characters = charactersOf(sample.text);
  const std::string arrived = client.text();
  const std::size_t wrong = wrongCharacters(sample.text, arrived);
  const std::string verdict = wrong ? std::to_string(wrong) + " WRONG" : "exact";
  if (seconds < 0) {
    std::printf("%-28s %-24s %-15s  only %zu of %zu characters within the limit, %s\n", who,
                client.name(), sample.name, charactersOf(arrived), characters, verdict.c_str());
    if (wrong) showDifference(sample.text, arrived);
    return;
  }
  std::printf("%-28s %-24s %-15s %9.1f chars/s  (%zu characters in %.2f s, %s)\n", who,
              client.name(), sample.name, characters / seconds, characters, seconds,
              verdict.c_str());
  if (wrong) showDifference(sample.text, arrived);
}

std::string textCommand(const std::string& text) {
  std::string command = R"({"t":"text","s":)";
  json::appendString(command, text);
  return command + "}";
}

void ours(Client& client, RemoteInput& input, const TypedSample& sample) {
  client.clear();
  const auto start = Clock::now();
  input.apply(textCommand(sample.text), {1920, 1080});
  const double seconds = untilArrived(client, charactersOf(sample.text), start, after(120));
  report("RemoteInput text", client, sample, seconds);
}

void xdotool(Client& client, const TypedSample& sample) {
  client.clear();
  std::vector<std::string> arguments = {"xdotool", "type", "--delay", "12", sample.text};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return;
  // What has not arrived a second after xdotool ended never will.
  bool ended = false;
  std::function<bool()> late;
  const double seconds = untilArrived(client, charactersOf(sample.text), start, [&] {
    if (!ended && waitpid(pid, nullptr, WNOHANG) == pid) ended = true, late = after(1);
    return ended && late();
  });
  if (!ended) waitpid(pid, nullptr, 0);
  report("xdotool type --delay 12", client, sample, seconds);
}

// Whether the xdotool rows run too.
bool beside = true;

void typeInto(Client& client, RemoteInput& input) {
  for (const TypedSample& sample : samples()) {
    ours(client, input, sample);
    input.release();
    // xdotool needs empty keys too, and the next text should find them as it would: the ones
    // bound here are given back first.
    testing::spinFor(native::Typist::keepSeconds + 2);
    if (!beside) continue;
    xdotool(client, sample);
  }
}

// From the stop to the last event that still arrives, with 600 CJK characters and more waiting;
// the viewer's Shift release is among what arrives.
void stopLatency(testing::XRecorder& recorder, RemoteInput& input) {
  std::vector<gunichar> cjk;
  for (gunichar c = 0x5000; c < 0x5000 + 600; ++c) cjk.push_back(c);
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  for (int round = 0; round < 5; ++round) {
    input.apply(R"({"t":"keydown","code":16})", {1920, 1080});
    input.apply(textCommand(repeatedFrom(cjk, 600) + "echo TYPED-AFTER-STOP\n"), {1920, 1080});
    testing::spinFor(0.2);
    recorder.read();
    recorder.events.clear();
    const auto stop = Clock::now();
    input.release();
    XSync(display, False);
    const auto returned = Clock::now();
    auto last = stop;
    std::size_t seen = 0;
    // Waits until nothing came for longer than a spare key takes to settle.
    while (Clock::now() - last < std::chrono::milliseconds(2500)) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      recorder.waitFor(KeyPress, 0.01);
      if (recorder.events.size() > seen) seen = recorder.events.size(), last = Clock::now();
    }
    const auto micros = [&](Clock::time_point at) {
      return std::chrono::duration<double, std::micro>(at - stop).count();
    };
    std::printf(
        "stop, 600 CJK characters waiting:  stop returned %7.1f us   last injected event "
        "%7.1f us after the stop   (%zu events after it)\n",
        micros(returned), seen ? micros(last) : 0.0, seen);
  }
}

// CPU time an unfocused Qt window spends while 2,000 CJK characters go to a GTK view: every
// keymap change reaches every X client.
void bystanderCost(RemoteInput& input) {
  testing::QtTextWindow bystander({.focused = false});
  if (!testing::spinUntil([&] { return bystander.ready(); }, 30)) {
    std::printf("bystander: the Qt window did not start, skipped\n");
    return;
  }
  // A window that does not grow with the text, as a GTK view that does not wrap would.
  XlibClient target(true);
  const TypedSample cjk{"CJK+emoji", repeated(samples()[2].text, 2000)};
  const auto measure = [&](const char* who, std::size_t typed, const std::function<void()>& type) {
    testing::spinFor(1);
    const double before = bystander.cpuSeconds();
    const auto start = Clock::now();
    type();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("bystander: unfocused Qt window  %-26s %6.3f s CPU over %.1f s (%zu characters)\n",
                who, bystander.cpuSeconds() - before, seconds, typed);
  };
  measure("idle, nothing typed", 0, [] { testing::spinFor(5); });
  measure("while RemoteInput types", charactersOf(cjk.text), [&] { ours(target, input, cjk); });
  input.release();
  if (!beside) return;
  testing::spinFor(native::Typist::keepSeconds + 2);
  measure("while xdotool types", charactersOf(cjk.text), [&] { xdotool(target, cjk); });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> parts(argv + 1, argv + argc);
  if (!parts.empty() && parts.front() == "--help") {
    std::fputs(usage, stdout);
    return 0;
  }
  if (!parts.empty() && parts.front() == "--ours") {
    beside = false;
    parts.erase(parts.begin());
  }
  const auto runs = [&](std::string_view part) {
    return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
  };
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  auto& system = testing::linuxPlatform();
  RemoteInput input{system.platform()};
  if (runs("gtk")) {
    GtkClient gtk;
    typeInto(gtk, input);
  }
  for (const bool pings : {true, false}) {
    if (!runs("xlib")) break;
    XlibClient xlib(pings);
    typeInto(xlib, input);
  }
  if (runs("xterm")) {
    XtermClient xterm;
    typeInto(xterm, input);
  }
  if (runs("qt")) {
    QtClient qt;
    if (qt.started)
      typeInto(qt, input);
    else
      std::printf("Qt 5 editor: did not start (python3-pyqt5 is in ./velto deps), skipped\n");
  }
  using Kind = bench::BrowserTextArea::Kind;
  for (const Kind kind : {Kind::chromium, Kind::firefox}) {
    if (!runs(kind == Kind::chromium ? "chromium" : "firefox")) continue;
    if (!bench::BrowserTextArea::installed(kind)) {
      std::printf("%s: not installed, skipped\n%s", bench::BrowserTextArea::windowClass(kind),
                  usage);
      continue;
    }
    BrowserClient browser(kind);
    if (browser.started)
      typeInto(browser, input);
    else
      std::printf("%s: the page did not load or take the focus, skipped\n", browser.name());
  }
  if (runs("bystander")) bystanderCost(input);
  if (runs("stop")) {
    testing::XRecorder recorder(0, 0, 400, 300);
    stopLatency(recorder, input);
  }
  std::printf(
      "(from the call until every character arrived in the focused window, then compared with "
      "what was typed)\n");
  return 0;
}
