#include <benchmark/benchmark.h>

#include <cstring>

#include "bridge/base64.h"
#include "bridge/bridge.h"
#include "fake_platform.h"

namespace {

void BM_SmallCall(benchmark::State& state) {
  velto::fakes::FakePlatform fake;
  velto::Bridge bridge(std::weak_ptr<velto::Tab>(), fake.platform);
  for (auto _ : state) benchmark::DoNotOptimize(bridge.handle(R"(["platform",[]])"));
}
BENCHMARK(BM_SmallCall);

// A file chunk as the page sends it: 1 MiB of data is about 1.4 MB of Base64.
void BM_ChunkEnvelope(benchmark::State& state) {
  velto::fakes::FakePlatform fake;
  velto::Bridge bridge(std::weak_ptr<velto::Tab>(), fake.platform);
  const std::string envelope = R"(["saveAppend",["id",")" + std::string(1'398'104, 'Q') + R"("]])";
  for (auto _ : state) benchmark::DoNotOptimize(bridge.handle(envelope));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * envelope.size()));
}
BENCHMARK(BM_ChunkEnvelope);

// The reply to a 1 MiB read: the Base64 text inside its envelope.
void BM_ChunkReply(benchmark::State& state) {
  const std::vector<unsigned char> bytes(1048576, 0xA5);
  for (auto _ : state) {
    velto::json::Base64Text text{std::make_shared_for_overwrite<unsigned char[]>(bytes.size()), bytes.size()};
    std::memcpy(text.data.get(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(velto::json::reply(std::move(text)));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ChunkReply);

void BM_ChunkEncode(benchmark::State& state) {
  const std::vector<unsigned char> bytes(1048576, 0xA5);
  for (auto _ : state) benchmark::DoNotOptimize(velto::base64::encode(bytes.data(), bytes.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ChunkEncode);

void BM_ChunkDecode(benchmark::State& state) {
  const std::vector<unsigned char> bytes(1048576, 0xA5);
  const std::string text = velto::base64::encode(bytes.data(), bytes.size());
  for (auto _ : state) benchmark::DoNotOptimize(velto::base64::decode(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ChunkDecode);

}  // namespace
