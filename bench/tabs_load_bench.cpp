// Eight tabs under load for minutes: each page saves, reads and deletes files and calls small
// commands in setTimeout-chained batches, checking every reply itself. Prints the host
// process's memory every 30 s (flat after warm-up when nothing leaks), then every tab's calls
// and failures, and whether the files saved into the application's folder hold their bytes.
//
//   tests/harness/with-display build/default/bench/bundle/velto_bench_tabs_load [MINUTES]
//
// With a keyring on the bus (e.g. tests/integration/keyring.sh start first), the pages also
// protect and unprotect texts.
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "folder_chooser.h"
#include "host.h"
#include "page_bytes.h"
#include "text/json.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

// In seconds, on the scale of main's `seconds()`. The main loop looks at it after each one-second
// spin and cleaning, so a report can come a little later than its mark.
constexpr double reportInterval = 30;
// Saved files younger than this may still be written to.
constexpr auto settled = std::chrono::seconds(1);

// The page's side. Payload k of tab t is xorshift32 bytes from seed 0x1000193 * (t + 1) + k,
// 48 KiB + 1000 k long; the application's folder gets it twice as load-t-k.bin.
constexpr const char* loadScript = R"((window.startLoad = function (folder, tab, withKeyring) {
  const load = window.load = {running: true, stop: false, batches: 0, calls: 0, failures: 0, first: {}};
  function check(command, ok, detail) {
    load.calls++;
    if (ok) return;
    load.failures++;
    if (!(command in load.first)) load.first[command] = String(detail).slice(0, 160);
  }
  const payloads = [0, 1, 2, 3].map(k => {
    const bytes = xorshiftBytes(0x1000193 * (tab + 1) + k, 48 * 1024 + 1000 * k);
    return {size: bytes.length, whole: base64(bytes), slice: base64(bytes.subarray(1000, 6000))};
  });
  let code = null;
  function batch() {
    if (load.stop) { load.running = false; return; }
    try {
      const platform = AndroidApp.platform();
      check("platform", platform === "mac", platform);
      const version = AndroidApp.version();
      check("version", typeof version === "string" && version.length > 0, version);
      const c = AndroidApp.deviceCode();
      if (code === null) code = c;
      check("deviceCode", c === code && /^[1-9][0-9]{8}$/.test(c), c);
      const roots = AndroidApp.listFolder("");
      check("listFolder", roots === JSON.stringify([{n: folder.split("/").pop(), d: true, u: folder}]), roots);
      const size = AndroidApp.shareSize();
      check("shareSize", size === "0,0", size);

      const k = load.batches % 4, p = payloads[k];
      const id = AndroidApp.saveBegin("load-" + tab + "-" + k + ".bin");
      check("saveBegin", id.length > 0, id);
      check("saveAppend", AndroidApp.saveAppend(id, p.whole) === true, "first");
      check("saveAppend", AndroidApp.saveAppend(id, p.whole) === true, "second");
      const shown = AndroidApp.saveEnd(id);
      check("saveEnd", shown.startsWith("~/Downloads/Tumo Velto/load-" + tab + "-" + k), shown);

      const q = payloads[(k + 1) % 4];
      const into = AndroidApp.saveIntoBegin(folder, "round.bin");
      check("saveIntoBegin", into.length > 0, into);
      check("saveAppend", AndroidApp.saveAppend(into, q.whole) === true, "picked");
      const saved = AndroidApp.saveEnd(into);
      check("saveEnd", saved.endsWith(".bin"), saved);
      const path = folder + "/" + saved.split("/").pop();
      const bytes = AndroidApp.fileSize(path);
      check("fileSize", bytes === q.size, bytes);
      check("readFile", AndroidApp.readFile(path, 0, q.size) === q.whole, "whole");
      check("readFile", AndroidApp.readFile(path, 1000, 5000) === q.slice, "slice");
      check("deleteDoc", AndroidApp.deleteDoc(path) === true, path);

      if (withKeyring && load.batches % 10 === 0) {
        const text = "tab " + tab + " batch " + load.batches;
        const sealed = AndroidApp.protect(text);
        check("protect", sealed !== "", "empty");
        check("unprotect", AndroidApp.unprotect(sealed) === text, sealed);
      }
    } catch (error) {
      check("exception", false, error);
    }
    load.batches++;
    setTimeout(batch, 0);
  }
  setTimeout(batch, 0);
}, 1))";

// Quotes and escapes `text` as a JSON string, which the page reads as a JavaScript string, so a
// folder path with a quote or backslash can't break the `startLoad` call built around it.
std::string literal(const std::string& text) {
  std::string out;
  velto::json::appendString(out, text);
  return out;
}

// A file that cannot be opened gives an empty string, not an error. `helpers` relies on this for
// processes that end while it walks /proc; Cleaner would count such a file as damaged.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same bytes as the page's payload `k` of tab `tab`.
std::string payload(int tab, int k) {
  // The length comes first here and the seed second, the reverse of the page's function. Tab 0, k
  // 1 gives 49152 + 1000 = 50152 bytes from seed 0x1000194. Both sides must change together, or
  // every file checked counts as damaged.
  return velto::testing::xorshiftBytes(
      48 * 1024 + 1000 * k,
      0x1000193u * static_cast<std::uint32_t>(tab + 1) + static_cast<std::uint32_t>(k));
}

// Resident memory in KiB of process `pid`, from its status file.
long residentKiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  // After the six characters of "VmRSS:" std::stol skips the blanks and stops before " kB", so the
  // number is already in KiB.
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  // A process that has ended, or has no such line, adds nothing to the sum in `report`.
  return 0;
}

// The web and network processes this host started.
std::vector<int> helpers() {
  std::vector<int> found;
  const std::string self = std::to_string(getpid());
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // Of the entries in /proc, those named with digits alone are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = contents(entry.path() / "stat");
    // The program name stands in parentheses and may itself hold spaces or ')', so the fields are
    // counted from the last one: "12 (a) b) S 77" leaves " S 77", state S and parent 77.
    const auto end = stat.rfind(')');
    if (end == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    // Direct children match; a process started by one of them has another parent and is left out.
    if (std::sscanf(stat.c_str() + end + 1, " %c %d", &state, &parent) == 2 &&
        std::to_string(parent) == self)
      found.push_back(std::stoi(name));
  }
  return found;
}

// Checks and removes the application folder's settled files and empties the Trash that
// deleteDoc fills; the host runs on this same thread, so no call is half done meanwhile.
struct Cleaner {
  Cleaner(std::string saved, std::string trash)
      : saved(std::move(saved)), trash(std::move(trash)) {}

  std::string saved;
  std::string trash;
  long checked = 0;
  // Names alone, since `run` removes the files themselves after comparing them.
  std::vector<std::string> damaged;
  // Keyed by tab and payload number and filled on first use. It stops growing once every pair has
  // been seen, which matters because this process's own memory is what the bench watches.
  std::map<std::pair<int, int>, std::string> expected;

  void run() {
    const auto now = fs::file_time_type::clock::now();
    // The optional part takes the number added to a name already in use: "load-3-1 (2).bin" is tab
    // 3, payload 1. Tab and payload are one digit each, so ten or more tabs would need a wider
    // pattern.
    const std::regex name(R"(load-(\d)-(\d)( \(\d+\))?\.bin)");
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(saved, error)) {
      std::smatch match;
      const std::string file = entry.path().filename().string();
      std::error_code stale;
      // A file too young, or whose time cannot be read, stays for a later call instead of being
      // compared half written.
      if (now - fs::last_write_time(entry.path(), stale) < settled || stale) continue;
      if (std::regex_match(file, match, name)) {
        const auto key = std::make_pair(std::stoi(match[1]), std::stoi(match[2]));
        // The page appends the same payload twice before `saveEnd`, so the file must be the
        // payload doubled: load-0-1.bin is 2 * 50152 = 100304 bytes.
        if (!expected.contains(key))
          expected[key] = payload(key.first, key.second) + payload(key.first, key.second);
        ++checked;
        if (contents(entry.path()) != expected[key]) damaged.push_back(file);
      }
      // Files with other names go too, unchecked. Removing them keeps the folder from growing for
      // the whole run.
      fs::remove(entry.path(), error);
    }
    // A trashed file has its content in "files" and its record in "info", so both are emptied.
    // When a folder does not exist yet, the error code makes its loop end at once.
    for (const char* part : {"/files", "/info"})
      for (const auto& entry : fs::directory_iterator(trash + part, error))
        fs::remove(entry.path(), error);
  }
};

struct Totals {
  long batches = 0, calls = 0, failures = 0;
};

// A page that gives no answer counts as -1. That is not zero, so the final table treats such a tab
// as failing; in the running totals it takes one off the sum.
long number(const std::string& text) {
  return text == "<error>" ? -1 : std::stol(text);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velto;
  // Fractions work: 0.5 runs the load for 30 seconds.
  const double minutes = argc > 1 ? std::stod(argv[1]) : 3;
  auto& system = testing::linuxPlatform();
  auto delegate = std::make_shared<AppDelegate>(system.platform());
  delegate->applicationDidFinishLaunching();
  while (delegate->tabs.size() < AppDelegate::tabLimit) delegate->newTab();
  const auto& tabs = delegate->tabs;
  const auto ready = [](Tab& tab) {
    return testing::evaluate(tab, "window.benchReady === true") == "true";
  };
  for (const auto& tab : tabs) {
    if (!testing::spinUntil([&] { return ready(*tab); }, 60)) {
      std::fprintf(stderr, "a bench page did not load\n");
      return 1;
    }
  }

  const std::string home = g_get_home_dir();
  std::vector<std::string> folders;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    // One folder per tab, because every page saves under the same name, "round.bin", and expects
    // `listFolder` to return exactly its own folder.
    const std::string folder = home + "/load-" + std::to_string(i);
    if (!testing::pickListedFolder(*tabs[i], folder)) {
      std::fprintf(stderr, "could not pick the folder of tab %zu\n", i);
      return 1;
    }
    folders.push_back(folder);
  }
  // Asked once through the first tab and applied to all: an empty reply means nothing was
  // protected, and the pages then skip both commands rather than count failures.
  const bool keyring = testing::evaluate(*tabs[0], "AndroidApp.protect('probe') !== ''") == "true";
  std::printf("%zu tabs for %.1f min; protect/unprotect %s\n", tabs.size(), minutes,
              keyring ? "included" : "skipped (no unlocked keyring)");

  for (std::size_t i = 0; i < tabs.size(); ++i) {
    // The order matters: loadScript's payloads need `xorshiftBytes` and `base64`, which it does
    // not define, and `startLoad` exists only after loadScript ran. Both scripts end in the value
    // 1, so any other answer means they did not run through.
    if (!testing::addPageBytes(*tabs[i]) || testing::evaluate(*tabs[i], loadScript) != "1" ||
        testing::evaluate(*tabs[i], "(startLoad(" + literal(folders[i]) + ", " + std::to_string(i) +
                                        ", " + (keyring ? "true" : "false") + "), 1)") != "1") {
      std::fprintf(stderr, "could not start the load in tab %zu\n", i);
      return 1;
    }
  }

  Cleaner cleaner{system.platform().files.downloadsDirectory() + "/Tumo Velto",
                  std::string(g_get_user_data_dir()) + "/Trash"};
  const auto totals = [&] {
    Totals sum;
    for (const auto& tab : tabs) {
      // The pages keep working between these questions, so the three sums belong to slightly
      // different moments.
      sum.batches += number(testing::evaluate(*tab, "load.batches"));
      sum.calls += number(testing::evaluate(*tab, "load.calls"));
      sum.failures += number(testing::evaluate(*tab, "load.failures"));
    }
    return sum;
  };
  const auto start = Steady::now();
  const auto seconds = [&] { return std::chrono::duration<double>(Steady::now() - start).count(); };
  std::printf("%7s  %14s  %20s  %12s  %9s  %12s\n", "time s", "host VmRSS MiB",
              "web+network RSS MiB", "calls", "failures", "evaluate ms");
  const auto report = [&] {
    const auto asked = Steady::now();
    const Totals sum = totals();
    // `totals` asks every tab three questions, so eight tabs make 24: 480 ms in all prints as 20
    // ms. It shows how quickly a loaded page still answers.
    const double evaluateMs =
        std::chrono::duration<double, std::milli>(Steady::now() - asked).count() /
        (3.0 * tabs.size());
    long others = 0;
    const auto children = helpers();
    // Memory shared between these processes is counted once in each, so the sum is useful for its
    // trend more than its size.
    for (int pid : children) others += residentKiB(pid);
    std::printf("%7.0f  %14.1f  %15.1f (%2zu)  %12ld  %9ld  %12.1f\n", seconds(),
                residentKiB(getpid()) / 1024.0, others / 1024.0, children.size(), sum.calls,
                sum.failures, evaluateMs);
    std::fflush(stdout);
  };
  // A first row before the loop gives the later ones something to compare with.
  report();
  double nextReport = reportInterval;
  while (seconds() < minutes * 60) {
    testing::spinFor(1);
    cleaner.run();
    if (seconds() >= nextReport) {
      report();
      // Stepping from the planned time, not the actual one, keeps reports from drifting: one
      // printed at 31 s is still followed by the one due at 60 s.
      nextReport += reportInterval;
    }
  }

  // A page looks at `stop` when its next batch begins and then clears `running`, so no batch is
  // cut short. All tabs are told before any is waited for, so they finish together.
  for (const auto& tab : tabs) testing::evaluate(*tab, "(load.stop = true, 1)");
  for (const auto& tab : tabs)
    testing::spinUntil([&] { return testing::evaluate(*tab, "load.running") == "false"; }, 30);
  report();
  // Longer than `settled`, so the last files saved are old enough for the final `run` to check
  // them.
  testing::spinFor(1.5);
  cleaner.run();

  std::printf("\n%4s  %9s  %10s  %9s  %s\n", "tab", "batches", "calls", "failures",
              "first failure of each command");
  int failingTabs = 0;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const long tabFailures = number(testing::evaluate(*tabs[i], "load.failures"));
    if (tabFailures != 0) ++failingTabs;
    std::printf("%4zu  %9ld  %10ld  %9ld  %s\n", i,
                number(testing::evaluate(*tabs[i], "load.batches")),
                number(testing::evaluate(*tabs[i], "load.calls")), tabFailures,
                tabFailures == 0 ? "" : testing::evaluate(*tabs[i], "load.first").c_str());
  }
  std::printf("\napplication folder: %ld saved files checked, %zu with other bytes than sent\n",
              cleaner.checked, cleaner.damaged.size());
  for (const auto& file : cleaner.damaged) std::printf("  %s\n", file.c_str());
  // Success needs zero failures reported by every tab and no damaged file, so a script can go by
  // the exit status.
  return failingTabs == 0 && cleaner.damaged.empty() ? 0 : 1;
}
