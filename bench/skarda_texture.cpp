// RGBA conversion of one 2048 x 2048 level in the formats the game ships most, and the DDS
// wrapping of a compressed texture with its full mip chain. "bytes_per_second" counts RGBA output
// for the conversions and DDS bytes for the wrapping.
#include <skarda/texture.h>
#include <skarda_kit/ztex_writer.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {
using skarda::TextureFormat;

skarda::Texture make(TextureFormat format, std::uint32_t mipmaps) {
  const auto bytes = skarda_kit::ZtexWriter(format, 2048, 2048, mipmaps).build();
  auto r           = skarda::Read::from(bytes.data(), bytes.size());
  skarda::Texture tex;
  tex.load(r.get());
  return tex;
}

void BM_AsRgba8(benchmark::State& state, TextureFormat format) {
  const skarda::Texture tex = make(format, 1);
  for (auto _ : state) {
    auto rgba = tex.as_rgba8(0);
    benchmark::DoNotOptimize(rgba.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 2048 * 2048 * 4);
}
BENCHMARK_CAPTURE(BM_AsRgba8, DXT5, TextureFormat::DXT5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AsRgba8, DXT1, TextureFormat::DXT1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AsRgba8, R5G6B5, TextureFormat::R5G6B5)->Unit(benchmark::kMillisecond);

void BM_ToDdsDxt5FullChain(benchmark::State& state) {
  const skarda::Texture tex = make(TextureFormat::DXT5, 12);  // 2048 down to 1
  std::size_t size          = 0;
  for (auto _ : state) {
    auto dds = skarda::to_dds(tex);
    size     = dds.size();
    benchmark::DoNotOptimize(dds.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * size));
}
BENCHMARK(BM_ToDdsDxt5FullChain)->Unit(benchmark::kMillisecond);
}  // namespace
