// The chunk loop over 100,000 small chunks of 8-byte payloads that the handler reads whole: the
// time per chunk is the frame read, the handler call, the end comparison and the seek.
#include <skarda/proto.h>
#include <skarda_kit/chunk_builder.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {
constexpr std::size_t chunk_count = 100000;

void BM_ReadChunked(benchmark::State& state) {
  skarda_kit::ChunkBuilder builder;
  const std::vector<std::byte> payload(8, std::byte{0x5A});
  for (std::size_t i = 0; i + 1 < chunk_count; ++i) builder.add(skarda::MeshChunkType::VERTICES, payload);
  builder.add(skarda::MeshChunkType::END, payload);
  const std::vector<std::byte>& bytes = builder.data();
  auto r                              = skarda::Read::from(bytes.data(), bytes.size());

  std::uint32_t sum                                                       = 0;
  const std::function<bool(skarda::Read*, skarda::MeshChunkType)> handler = [&](skarda::Read* in,
                                                                                skarda::MeshChunkType type) {
    sum += in->read_uint() ^ in->read_uint();
    return type == skarda::MeshChunkType::END;
  };
  for (auto _ : state) {
    r->seek(0, skarda::Whence::BEG);
    skarda::proto::read_chunked<skarda::MeshChunkType>(r.get(), "Mesh", handler);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_chunk"] = benchmark::Counter(
      chunk_count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadChunked)->Unit(benchmark::kMillisecond);
}  // namespace
