// Typed reads on a memory stream. Counts heap allocations per read, which must stay at zero.
#include <skarda/stream.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<std::size_t> allocations{0};
}

namespace {
// Out of line, so the optimiser never pairs an inlined malloc with a delete it cannot see through.
[[gnu::noinline]] void* counted_allocate(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void counted_free(void* p) noexcept {
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) {
  return counted_allocate(n);
}
void* operator new[](std::size_t n) {
  return counted_allocate(n);
}
void operator delete(void* p) noexcept {
  counted_free(p);
}
void operator delete[](void* p) noexcept {
  counted_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  counted_free(p);
}

namespace {
constexpr std::size_t reads_per_pass = 256;

// Each pass rewinds and reads 256 values, so the rewind is spread thin; "per_read" is the time of
// one typed read.
template <typename Fn>
void typed_reads(benchmark::State& state, std::size_t width, Fn&& read) {
  std::vector<std::byte> bytes(reads_per_pass * width, std::byte{0x3F});
  auto r                   = skarda::Read::from(bytes.data(), bytes.size());
  const std::size_t before = allocations.load();
  for (auto _ : state) {
    r->seek(0, skarda::Whence::BEG);
    for (std::size_t i = 0; i < reads_per_pass; ++i) benchmark::DoNotOptimize(read(*r));
  }
  const double reads            = double(state.iterations()) * reads_per_pass;
  state.counters["allocs/read"] = double(allocations.load() - before) / (reads > 0 ? reads : 1);
  state.counters["per_read"]    = benchmark::Counter(
         reads_per_pass, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReadUint(benchmark::State& state) {
  typed_reads(state, 4, [](skarda::Read& r) { return r.read_uint(); });
}
BENCHMARK(BM_ReadUint);

void BM_ReadFloat(benchmark::State& state) {
  typed_reads(state, 4, [](skarda::Read& r) { return r.read_float(); });
}
BENCHMARK(BM_ReadFloat);

void BM_ReadVec3(benchmark::State& state) {
  typed_reads(state, 12, [](skarda::Read& r) { return r.read_vec3(); });
}
BENCHMARK(BM_ReadVec3);
}  // namespace
