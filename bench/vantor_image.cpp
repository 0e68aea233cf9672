/*
 * Measures pixel format conversion and the decoding of PNG and HDR pictures. The sources are
 * synthetic and made before the timed loops: pseudo-random bytes feed the conversions and add
 * grain to the PNG, which both PNG benchmarks share. One of these decodes from memory, the other
 * from a scratch file through a wrapper that counts device calls, so the two can be compared.
 * Throughput is given in bytes of decoded or converted pixels, not of input.
 */
#include <Vantor/formats/pixmap.h>
#include <Vantor/io/memreader.h>
#include <Vantor/io/rfile.h>
#include <vantor_kit/hdrwriter.h>
#include <vantor_kit/pngwriter.h>

#include <bench_kit/processfiles.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Vantor;

namespace {

// A linear congruential generator with a fixed seed, so the bytes are the same in each run. The
// top byte is taken because the low bits of such a generator repeat after short periods; the first
// byte is 60.
std::vector<uint8_t> noise(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t s = 1;
  for (auto& b : v) {
    s = s * 1664525u + 1013904223u;
    b = uint8_t(s >> 24);
  }
  return v;
}

// Copies as many bytes as the pixmap holds, so the vector must be at least that long.
Pixmap filled(uint32_t w, uint32_t h, TextureFormat frm, const std::vector<uint8_t>& bytes) {
  Pixmap p(w, h, frm);
  std::memcpy(p.data(), bytes.data(), p.dataSize());
  return p;
}

void convert(benchmark::State& state, TextureFormat from, TextureFormat to) {
  const uint32_t n = 1024;
  // The temporary pixmap is there only to tell how many bytes this format needs, which for DXT1 is
  // the compressed size.
  const Pixmap src = filled(n, n, from, noise(Pixmap(n, n, from).dataSize()));
  if (from == TextureFormat::RGBA32F) {
    // Floats in and around [0, 1], not bit noise.
    auto* f = static_cast<float*>(const_cast<void*>(src.data()));
    // Values run from -0.1 to about 1.07, so both ends of the clamp are reached; random bits would
    // also give NaNs and huge numbers.
    for (size_t i = 0; i < size_t(n) * n * 4; ++i) f[i] = float(i % 300) / 256.0f - 0.1f;
  }
  for (auto _ : state) {
    Pixmap out(src, to);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n) * n * 4);
}

void BM_Dxt1ToRgba8(benchmark::State& state) {
  convert(state, TextureFormat::DXT1, TextureFormat::RGBA8);
}
void BM_Rgb8ToRgba8(benchmark::State& state) {
  convert(state, TextureFormat::RGB8, TextureFormat::RGBA8);
}
void BM_Rgba32fToRgba8(benchmark::State& state) {
  convert(state, TextureFormat::RGBA32F, TextureFormat::RGBA8);
}

// A photo-like 2048 x 2048 RGBA8 picture: smooth gradients with some noise, so deflate has work.
const std::vector<uint8_t>& bigPng() {
  // Built on the first call and kept, so the encoding is paid once and stays outside the timed
  // loops.
  static const std::vector<uint8_t> bytes = [] {
    const uint32_t n = 2048;
    Kit::PngFile png;
    png.colorType = Kit::PngFile::Rgba;
    png.width = png.height = n;
    png.rows.resize(size_t(n) * n * 4);
    const auto grain = noise(png.rows.size());
    for (uint32_t y = 0; y < n; ++y)
      for (uint32_t x = 0; x < n; ++x) {
        uint8_t* p     = &png.rows[(size_t(y) * n + x) * 4];
        const size_t i = size_t(y) * n + x;
        // The sum can pass 255 and wrap: x = 2047 gives 255, and grain 7 makes it 6. Blue peaks at
        // 4094 / 16 = 255 and never wraps.
        p[0]           = uint8_t(x / 8 + (grain[i * 4] & 7));
        p[1]           = uint8_t(y / 8 + (grain[i * 4 + 1] & 7));
        p[2]           = uint8_t((x + y) / 16);
        p[3]           = 255;
      }
    return png.bytes();
  }();
  return bytes;
}

void BM_DecodePng2048FromMemory(benchmark::State& state) {
  const auto& bytes = bigPng();
  for (auto _ : state) {
    MemReader in(bytes);
    Pixmap p(in);
    benchmark::DoNotOptimize(p.data());
  }
  state.counters["file_bytes"] = double(bytes.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * 2048 * 2048 * 4);
}

// Counts the calls that reach the unbuffered file, each of which is a system call.
class CountingDevice : public IDevice {
 public:
  // Keeps a reference, so the inner device must outlive this one. size() is passed on uncounted.
  explicit CountingDevice(IDevice& inner) : inner(inner) {}
  size_t read(void* dest, size_t count) override {
    ++reads;
    return inner.read(dest, count);
  }
  size_t size() const override { return inner.size(); }
  uint8_t peek() override {
    ++others;
    return inner.peek();
  }
  size_t seek(size_t n) override {
    ++others;
    return inner.seek(n);
  }
  size_t unget(size_t n) override {
    ++others;
    return inner.unget(n);
  }
  size_t reads  = 0;
  size_t others = 0;

 private:
  IDevice& inner;
};

void BM_DecodePng2048FromFile(benchmark::State& state) {
  // In UTF-8, as the engine's files take their paths.
  const std::string path = bench_kit::ProcessFiles::scratchPath("vantor-bench.png");
  {
    const auto& bytes = bigPng();
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read. Going through u8string makes the path be read as UTF-8 on Windows too.
    std::ofstream(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  size_t reads  = 0;
  size_t others = 0;
  for (auto _ : state) {
    RFile file(path);
    CountingDevice in(file);
    Pixmap p(in);
    benchmark::DoNotOptimize(p.data());
    // Assigned, not added up: the counters show the calls of one decode, the last.
    reads  = in.reads;
    others = in.others;
  }
  std::filesystem::remove(std::filesystem::path(std::u8string(path.begin(), path.end())));
  state.counters["read_calls"]  = double(reads);
  state.counters["other_calls"] = double(others);
  state.SetBytesProcessed(int64_t(state.iterations()) * 2048 * 2048 * 4);
}

void BM_DecodeRunLengthHdr1024(benchmark::State& state) {
  Kit::HdrFile hdr;
  hdr.width = hdr.height = 1024;
  hdr.encoding           = Kit::HdrFile::Encoding::RunLength;
  hdr.pixels             = Kit::hdrPattern(1024, 1024);
  const auto bytes       = hdr.bytes();
  for (auto _ : state) {
    MemReader in(bytes);
    Pixmap p(in);
    benchmark::DoNotOptimize(p.data());
  }
  state.counters["file_bytes"] = double(bytes.size());
  // Counts 12 bytes for each decoded pixel, whatever the packed file's size.
  state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 1024 * 12);
}

}  // namespace

// Registration runs before main and makes no pictures, so a filtered-out benchmark costs no setup.
BENCHMARK(BM_Dxt1ToRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rgb8ToRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rgba32fToRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePng2048FromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePng2048FromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRunLengthHdr1024)->Unit(benchmark::kMillisecond);
