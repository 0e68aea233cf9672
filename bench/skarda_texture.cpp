// RGBA conversion of one 2048 x 2048 level in the formats the game ships most, and the DDS
// wrapping of a compressed texture with its full mip chain, and the building of a compressed
// texture from a 1024 x 1024 RGBA chain. "bytes_per_second" counts RGBA output for the
// conversions, DDS bytes for the wrapping and RGBA input for the building.
#include <skarda/texture.h>
#include <skarda/texture_builder.h>
#include <skarda_kit/ztex_writer.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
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

// One build of the 1024 x 1024 chain in DXT5 takes seconds; the smoke run (BRISVELDAN_BENCH_SMOKE),
// which only proves the building runs, builds a 256 x 256 one.
std::uint32_t buildSide() {
  return std::getenv("BRISVELDAN_BENCH_SMOKE") != nullptr ? 256 : 1024;
}

void BM_BuildFromRgbaFullChain(benchmark::State& state, TextureFormat format) {
  const std::uint32_t size = buildSide();
  skarda::TextureBuilder builder(size, size);
  std::int64_t input = 0;
  for (std::uint32_t level = 0, side = size; side > 0; ++level, side /= 2) {  // the side down to 1
    std::vector<std::uint8_t> rgba(std::size_t(side) * side * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
      rgba[i] = std::uint8_t((i * 7 + i / (side * 4) * 3) ^ level);
    input += std::int64_t(rgba.size());
    builder.add_mipmap(std::move(rgba), TextureFormat::R8G8B8A8);
  }
  for (auto _ : state) {
    auto tex = builder.build(format);
    benchmark::DoNotOptimize(tex.levels().data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * input);
}
BENCHMARK_CAPTURE(BM_BuildFromRgbaFullChain, DXT1, TextureFormat::DXT1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildFromRgbaFullChain, DXT5, TextureFormat::DXT5)->Unit(benchmark::kMillisecond);
}  // namespace
