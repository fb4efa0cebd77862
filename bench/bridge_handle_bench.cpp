#include <benchmark/benchmark.h>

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

}  // namespace
