// Arbitrary call envelopes against a bridge whose picked folder is a temporary tree. Every
// reply must be a one-element JSON array, and nothing outside the tree may change: a
// sentinel folder beside it (which a symbolic link inside points to) is checked after
// every input.
#include <simdjson.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fake_platform.h"
#include "tab/tab.h"

namespace {

namespace fs = std::filesystem;
using namespace velto;

// The temporary tree, the fake platform and the current tab, kept for the whole run. The tab is
// given only tree/picked; the link named escape inside it leads to the outside folder, whose state
// the sentinel records.
struct World {
  World() {
    std::string pattern = (fs::temp_directory_path() / "velto-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    // The temporary directory may itself be reached through a link, so root is stored in its
    // resolved form.
    root = fs::canonical(pattern);
    fs::create_directories(root / "tree" / "home");
    fs::create_directories(root / "tree" / "picked" / "sub");
    fs::create_directories(root / "outside" / "inner");
    std::ofstream(root / "outside" / "secret.txt") << "keep me";
    std::ofstream(root / "outside" / "inner" / "deep.txt") << "keep me too";
    fs::create_directory_symlink(root / "outside", root / "tree" / "picked" / "escape");
    std::ofstream(root / "tree" / "picked" / "a.txt") << "abc";
    fake.files.home = (root / "tree" / "home").string();
    // Taken once the outside folder is filled and before any call is handled, so later snapshots
    // have an untouched state to be compared with.
    sentinel = snapshot();
    reset();
  }
  ~World() { fs::remove_all(root); }

  // A fresh tab every so often, so open save streams cannot pile up without end.
  void reset() {
    tab = std::make_shared<Tab>(fake.platform, false);
    tab->bridge().handle(R"(["addFolder", []])");
    // Handling addFolder only queues the panel, so the queue must run before there is a panel to
    // answer. Calling done stands for the user's choice, and the queue then runs again for work
    // that the choice left behind.
    fake.mainQueue.runPending();
    auto& panels = static_cast<fakes::FakeWindow&>(*tab->window).panels;
    panels.back().done(std::vector<std::string>{(root / "tree" / "picked").string()});
    panels.clear();
    fake.mainQueue.runPending();
  }

  // One line for each entry with its path, plus the contents of regular files, so an added,
  // removed, renamed or rewritten file changes the string.
  std::string snapshot() const {
    std::string state;
    for (const auto& entry : fs::recursive_directory_iterator(root / "outside")) {
      state += entry.path().string() + "|";
      if (entry.is_regular_file()) {
        std::ifstream in(entry.path());
        state += std::string(std::istreambuf_iterator<char>(in), {});
      }
      state += "\n";
    }
    return state;
  }

  // Queued work runs first so that its effects on disk come before the snapshot. What the fakes
  // recorded is then dropped, as the same world serves all inputs and the records would otherwise
  // keep growing.
  void forgetRequests() {
    fake.mainQueue.runPending();
    fake.mainQueue.tasks.clear();
    fake.http.requests.clear();
    fake.capture.contentRequests.clear();
    fake.workspace.opened.clear();
    fake.workspace.notifications.clear();
    fake.application.events.clear();
    fake.files.selected.clear();
    fake.files.openedFolders.clear();
    static_cast<fakes::FakeWebView&>(*tab->web).evaluated.clear();
  }

  fs::path root;
  std::string sentinel;
  fakes::FakePlatform fake;
  std::shared_ptr<Tab> tab;
  int runs = 0;
};

// The single element must be a scalar: a listing, for instance, has to arrive as a string of JSON,
// not as a nested array.
void checkReply(const std::string& reply) {
  simdjson::dom::parser parser;
  simdjson::dom::array array;
  if (parser.parse(reply).get_array().get(array) || array.size() != 1) std::abort();
  simdjson::dom::element first;
  if (array.at(0).get(first)) std::abort();
  const auto type = first.type();
  using simdjson::dom::element_type;
  if (type == element_type::ARRAY || type == element_type::OBJECT) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  const std::string reply =
      world.tab->bridge().handle(std::string_view(reinterpret_cast<const char*>(data), size));
  checkReply(reply);
  world.forgetRequests();
  if (world.snapshot() != world.sentinel) std::abort();
  // Runs 200, 400 and so on end with a new tab. Only the tab is replaced; changes that earlier
  // inputs made in the tree on disk stay.
  if (++world.runs % 200 == 0) world.reset();
  return 0;
}
