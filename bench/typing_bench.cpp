// Prints how fast a viewer's text reaches a GTK text view and other X clients' windows, with
// and without pings answered, for real text in ASCII, Greek and Cyrillic, and CJK with emoji,
// beside xdotool typing the same text, and whether it arrived exactly; and how long after a
// stop the last injected event arrives when a long text is still waiting.
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host.h"
#include "input/remote_input.h"
#include "platform/linux/x11/typist.h"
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
    focus();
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
  std::string text() override {
    const std::string all = contents();
    return all.size() > base ? all.substr(base) : "";
  }

 private:
  std::string contents() const {
    gchar* bytes = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &bytes, &length, nullptr)) return "";
    std::string text(bytes, length);
    g_free(bytes);
    return text;
  }
  // Without a window manager nobody gives the new window the focus.
  void focus() {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    testing::spinUntil(
        [&] {
          ::Window root = 0, parent = 0, *children = nullptr;
          unsigned count = 0;
          XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
          ::Window found = 0;
          for (unsigned i = 0; i < count && !found; ++i) {
            XClassHint hint{};
            if (XGetClassHint(display, children[i], &hint)) {
              if (hint.res_class && std::string(hint.res_class) == "XTerm") found = children[i];
              XFree(hint.res_name);
              XFree(hint.res_class);
            }
          }
          if (children) XFree(children);
          XWindowAttributes attributes{};
          if (!found || !XGetWindowAttributes(display, found, &attributes) ||
              attributes.map_state != IsViewable)
            return false;
          XSetInputFocus(display, found, RevertToPointerRoot, CurrentTime);
          XSync(display, False);
          return true;
        },
        10);
  }

  std::string path;
  pid_t pid = -1;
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

void report(const char* who, Client& client, const TypedSample& sample, double seconds) {
  const std::size_t characters = charactersOf(sample.text);
  const std::string arrived = client.text();
  const std::size_t wrong = wrongCharacters(sample.text, arrived);
  const std::string verdict = wrong ? std::to_string(wrong) + " WRONG" : "exact";
  if (seconds < 0) {
    std::printf("%-28s %-24s %-15s  only %zu of %zu characters within the limit, %s\n", who,
                client.name(), sample.name, charactersOf(arrived), characters, verdict.c_str());
    return;
  }
  std::printf("%-28s %-24s %-15s %9.1f chars/s  (%zu characters in %.2f s, %s)\n", who,
              client.name(), sample.name, characters / seconds, characters, seconds,
              verdict.c_str());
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

void typeInto(Client& client, RemoteInput& input) {
  for (const TypedSample& sample : samples()) {
    ours(client, input, sample);
    input.release();
    // xdotool needs empty keys too: the ones bound here are given back first.
    testing::spinFor(native::Typist::keepSeconds + 2);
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

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  auto& system = testing::linuxPlatform();
  RemoteInput input{system.platform()};
  {
    GtkClient gtk;
    typeInto(gtk, input);
  }
  for (const bool pings : {true, false}) {
    XlibClient xlib(pings);
    typeInto(xlib, input);
  }
  {
    XtermClient xterm;
    typeInto(xterm, input);
  }
  testing::XRecorder recorder(0, 0, 400, 300);
  stopLatency(recorder, input);
  std::printf(
      "(from the call until every character arrived in the focused window, then compared with "
      "what was typed)\n");
  return 0;
}
