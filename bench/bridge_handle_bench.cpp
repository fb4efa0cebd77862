// The bridge handler without WebKit: small calls, and 1 MiB file chunks stage by stage
// (envelope, Base64, file) and whole, each iteration one MiB.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "bridge/bridge.h"
#include "fake_platform.h"
#include "tab/tab.h"
#include "text/base64.h"

namespace {

using namespace velto;

constexpr std::size_t mebibyte = 1048576;
// How far a benchmark's file grows before it starts again.
constexpr int mebibytesPerFile = 256;

std::vector<unsigned char> chunkBytes() {
  std::vector<unsigned char> bytes(mebibyte);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<unsigned char>((i * 7919) & 0xFF);
  return bytes;
}

const std::string& chunkText() {
  static const std::string text = [] {
    const auto bytes = chunkBytes();
    return base64::encode(bytes.data(), bytes.size());
  }();
  return text;
}

std::string jsonText(const std::string& text) {
  std::string out;
  json::appendString(out, text);
  return out;
}

void perMiB(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mebibyte));
}

// A temporary folder, held as the bridge holds picked folders, and a tab that picked it.
struct Workspace {
  Workspace() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velto-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root = pattern;
    std::filesystem::create_directories(root + "/home");
    fake.files.home = root + "/home";
    folder = fake.files.holdFolder(root);
    tab = std::make_shared<Tab>(fake.platform, false);
    tab->bridge().handle(R"(["addFolder", []])");
    fake.mainQueue.runPending();
    auto& panels = static_cast<fakes::FakeWindow&>(*tab->window).panels;
    panels.back().done(std::vector<std::string>{root});
    panels.clear();
    fake.mainQueue.runPending();
    std::ofstream out(root + "/read.bin", std::ios::binary);
    const auto bytes = chunkBytes();
    for (int i = 0; i < 16; ++i) out.write(reinterpret_cast<const char*>(bytes.data()), mebibyte);
  }
  ~Workspace() { std::filesystem::remove_all(root); }

  std::unique_ptr<WritableFile> newFile() {
    std::filesystem::remove(root + "/write.bin");
    return folder->createFile("", "write.bin").file;
  }
  std::string handle(const std::string& envelope) { return tab->bridge().handle(envelope); }

  std::string root;
  fakes::FakePlatform fake;
  std::unique_ptr<HeldFolder> folder;
  std::shared_ptr<Tab> tab;
};

void BM_SmallCall(benchmark::State& state) {
  fakes::FakePlatform fake;
  Bridge bridge(std::weak_ptr<Tab>(), fake.platform);
  for (auto _ : state) benchmark::DoNotOptimize(bridge.handle(R"(["platform",[]])"));
}
BENCHMARK(BM_SmallCall);

// Save, stage 1: the envelope of a 1 MiB chunk, read with its chunk in place.
void BM_SaveEnvelopeParse(benchmark::State& state) {
  const std::string envelope = R"(["saveAppend",["id",")" + chunkText() + R"("]])";
  CallDecoder decoder;
  for (auto _ : state) benchmark::DoNotOptimize(decoder.decode(envelope));
  perMiB(state);
}
BENCHMARK(BM_SaveEnvelopeParse);

// The same envelope when its chunk holds an escape, so the whole text goes through the parser.
void BM_SaveEnvelopeParseEscaped(benchmark::State& state) {
  const std::string envelope = R"(["saveAppend",["id","\u0051)" + chunkText().substr(1) + R"("]])";
  CallDecoder decoder;
  for (auto _ : state) benchmark::DoNotOptimize(decoder.decode(envelope));
  perMiB(state);
}
BENCHMARK(BM_SaveEnvelopeParseEscaped);

// Save, stage 2: Base64 into the buffer that is written.
void BM_SaveBase64Decode(benchmark::State& state) {
  std::vector<unsigned char> buffer(base64::maxDecodedSize(chunkText().size()));
  for (auto _ : state) benchmark::DoNotOptimize(base64::decodeInto(chunkText(), buffer.data()));
  perMiB(state);
}
BENCHMARK(BM_SaveBase64Decode);

// Save, stage 3: one write of 1 MiB at the end of a file.
void BM_SaveFileWrite(benchmark::State& state) {
  Workspace workspace;
  const auto bytes = chunkBytes();
  auto file = workspace.newFile();
  int written = 0;
  for (auto _ : state) {
    if (++written % mebibytesPerFile == 0) {
      state.PauseTiming();
      file = workspace.newFile();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(file->write(bytes));
  }
  perMiB(state);
}
BENCHMARK(BM_SaveFileWrite);

// Save whole: saveAppend of a 1 MiB chunk through the handler into a file.
void BM_SaveWhole(benchmark::State& state) {
  Workspace workspace;
  const std::string begin = R"(["saveIntoBegin",[)" + jsonText(workspace.root) + R"(,"save.bin"]])";
  const auto open = [&] {
    const std::string reply = workspace.handle(begin);
    return reply.substr(2, reply.size() - 4);
  };
  std::string id = open();
  std::string envelope = R"(["saveAppend",[")" + id + R"(",")" + chunkText() + R"("]])";
  int written = 0;
  for (auto _ : state) {
    if (++written % mebibytesPerFile == 0) {
      state.PauseTiming();
      workspace.handle(R"(["saveEnd",[")" + id + R"("]])");
      std::filesystem::remove(workspace.root + "/save.bin");
      const std::string next = open();
      envelope.replace(envelope.find(id), id.size(), next);
      id = next;
      state.ResumeTiming();
    }
    if (workspace.handle(envelope) != "[true]") state.SkipWithError("saveAppend failed");
  }
  perMiB(state);
}
BENCHMARK(BM_SaveWhole);

// Read, stage 1: 1 MiB of a file beneath a held folder.
void BM_ReadFileRead(benchmark::State& state) {
  Workspace workspace;
  std::vector<unsigned char> buffer(mebibyte);
  std::uint64_t offset = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(workspace.folder->read("read.bin", offset, buffer));
    offset = (offset + mebibyte) % (16 * mebibyte);
  }
  perMiB(state);
}
BENCHMARK(BM_ReadFileRead);

// Read, stage 2: the reply envelope, Base64 written straight from the bytes read.
void BM_ReadBase64Reply(benchmark::State& state) {
  const auto bytes = chunkBytes();
  json::Base64Text text{std::make_shared_for_overwrite<unsigned char[]>(mebibyte), mebibyte};
  std::memcpy(text.data.get(), bytes.data(), mebibyte);
  const json::Value value = text;
  for (auto _ : state) benchmark::DoNotOptimize(json::reply(value));
  perMiB(state);
}
BENCHMARK(BM_ReadBase64Reply);

// Read whole: readFile of 1 MiB through the handler.
void BM_ReadWhole(benchmark::State& state) {
  Workspace workspace;
  const std::string path = jsonText(workspace.root + "/read.bin");
  std::vector<std::string> envelopes;
  for (int i = 0; i < 16; ++i)
    envelopes.push_back(R"(["readFile",[)" + path + "," + std::to_string(i * mebibyte) +
                        ",1048576]]");
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string reply = workspace.handle(envelopes[next++ % envelopes.size()]);
    if (reply.size() != chunkText().size() + 4) state.SkipWithError("readFile failed");
  }
  perMiB(state);
}
BENCHMARK(BM_ReadWhole);

}  // namespace
