// Prints document transfer throughput through a real web view, 1 MiB per call: saving
// (saveAppend of Base64 chunks into a picked folder) and reading (readFile), each next to the
// bare prompt channel carrying the same envelopes with no file work, measured in the same run.
#include <glib.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "folder_chooser.h"
#include "host.h"
#include "platform/linux/desktop/webkit_view.h"

namespace {

constexpr int chunksPerRound = 16;
constexpr int rounds = 21;
constexpr int readFileMiB = 16;
constexpr std::size_t mebibyte = 1048576;
// Base64 of 1 MiB.
constexpr std::size_t chunkCharacters = 1398104;

// What the bridge would answer, without decoding, writing or reading anything.
int answerConstant(WebKitWebView*, WebKitScriptDialog* dialog, void*) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_PROMPT) return FALSE;
  static const std::string readReply = "[\"" + std::string(chunkCharacters, 'A') + "\"]";
  const char* call = webkit_script_dialog_prompt_get_default_text(dialog);
  const bool read = call && std::string_view(call).starts_with("[\"readFile\"");
  webkit_script_dialog_prompt_set_text(dialog, read ? readReply.c_str() : "[true]");
  return TRUE;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Milliseconds the page reports for `expression`, or a negative number when it failed.
double timed(velto::Tab& tab, const std::string& expression) {
  const std::string answer = velto::testing::evaluate(tab, expression);
  return answer == "<error>" ? -1 : std::stod(answer);
}

std::string literal(const std::string& text) {
  return "'" + text + "'";
}

void writeReadFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(mebibyte);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) & 0xFF);
  for (int i = 0; i < readFileMiB; ++i)
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

void removeSaved(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().starts_with("bench"))
      std::filesystem::remove(entry.path());
}

struct Row {
  const char* name;
  std::vector<double> bridgeMs, rawMs;
  double bridgeRate() const { return chunksPerRound * 1000.0 / median(bridgeMs); }
  double rawRate() const { return chunksPerRound * 1000.0 / median(rawMs); }
};

}  // namespace

int main() {
  using namespace velto;
  const std::string folder = std::string(g_get_home_dir()) + "/bench";
  std::filesystem::create_directories(folder);
  const auto tabs = testing::openBenchTabs(answerConstant);
  if (!tabs) return 1;
  const auto& tab = tabs->bridge;
  const auto& rawTab = tabs->raw;
  if (!testing::pickFolder(*tab, folder)) {
    std::fprintf(stderr, "could not pick the bench folder\n");
    return 1;
  }
  const std::string readPath = folder + "/read.bin";
  writeReadFile(readPath);

  const std::string count = std::to_string(chunksPerRound);
  const std::string save = "(" + literal(folder) + ", " + count + ")";
  const std::string read =
      "(" + literal(readPath) + ", " + count + ", " + std::to_string(readFileMiB) + ")";
  Row saving{"save (saveAppend)", {}, {}}, reading{"read (readFile)", {}, {}};
  // The first round warms up both views and is not counted. Whichever view goes first in a
  // round measures a few percent faster, so the two take turns.
  for (int round = 0; round <= rounds; ++round) {
    const bool rawFirst = round % 2 == 0;
    const auto both = [&](const std::string& rawCall, const std::string& bridgeCall) {
      if (rawFirst) {
        const double raw = timed(*rawTab, rawCall);
        return std::pair{raw, timed(*tab, bridgeCall)};
      }
      const double bridge = timed(*tab, bridgeCall);
      return std::pair{timed(*rawTab, rawCall), bridge};
    };
    const auto [rawSave, bridgeSave] = both("rawSave" + save, "bridgeSave" + save);
    removeSaved(folder);
    const auto [rawRead, bridgeRead] = both("rawRead" + read, "bridgeRead" + read);
    if (std::min({rawSave, bridgeSave, rawRead, bridgeRead}) < 0) {
      std::fprintf(stderr, "a transfer failed in round %d\n", round);
      return 1;
    }
    if (round == 0) continue;
    saving.rawMs.push_back(rawSave);
    saving.bridgeMs.push_back(bridgeSave);
    reading.rawMs.push_back(rawRead);
    reading.bridgeMs.push_back(bridgeRead);
  }
  for (const Row& row : {saving, reading}) {
    std::printf("%-18s  bridge %7.1f MiB/s   raw prompt %7.1f MiB/s   bridge/raw %.3f\n", row.name,
                row.bridgeRate(), row.rawRate(), row.bridgeRate() / row.rawRate());
  }
  std::printf("(1 MiB per call, median of %d rounds of %d calls each)\n", rounds, chunksPerRound);
  return 0;
}
