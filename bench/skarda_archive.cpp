// Reads a kit-made archive of 50,000 small objects in each encoding: once driving the encoding
// reader directly (begin, typed reads, end), once through read_object, where the records leave
// their fields to the skip path. Bytes/s and items/s give MB/s and objects/s.
#include <skarda/archive.h>
#include <skarda/logger.h>
#include <skarda/stream.h>
#include <skarda/world/vob.h>
#include <skarda_kit/archive_samples.h>

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {
using skarda_kit::ArchiveEncoding;

constexpr std::size_t object_count = 50'000;

const std::vector<std::byte>& archive_bytes(ArchiveEncoding encoding) {
  static const auto archives = [] {
    std::array<std::vector<std::byte>, 3> all;
    for (auto e : skarda_kit::all_encodings)
      all[static_cast<std::size_t>(e)] = skarda_kit::many_small_objects(e, object_count).write();
    return all;
  }();
  return archives[static_cast<std::size_t>(encoding)];
}

ArchiveEncoding encoding_of(const benchmark::State& state) {
  return static_cast<ArchiveEncoding>(state.range(0));
}

void ReaderDirect(benchmark::State& state) {
  const auto& bytes = archive_bytes(encoding_of(state));
  state.SetLabel(skarda_kit::encoding_name(encoding_of(state)));
  for (auto _ : state) {
    auto r       = skarda::Read::from(bytes.data(), bytes.size());
    auto archive = skarda::ReadArchive::from(r.get());
    skarda::ArchiveObject obj;
    std::size_t objects = 0;
    while (archive->read_object_begin(obj)) {
      benchmark::DoNotOptimize(archive->read_string());
      benchmark::DoNotOptimize(archive->read_int());
      benchmark::DoNotOptimize(archive->read_float());
      benchmark::DoNotOptimize(archive->read_bool());
      benchmark::DoNotOptimize(archive->read_vec3());
      if (!archive->read_object_end()) {
        state.SkipWithError("object end missing");
        return;
      }
      if (++objects == object_count) break;  // binsafe: the key table follows
    }
    if (objects != object_count) state.SkipWithError("objects missing");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * object_count));
}

/// A record that reads no field, so that the benchmark measures the archive's object path and
/// skip path whatever the real records of these classes read.
class BareObject : public skarda::VirtualObject {
 public:
  void load(skarda::ReadArchive&, skarda::GameVersion) override {}
};

std::shared_ptr<skarda::Object> create_bare(skarda::ObjectType) {
  return std::make_shared<BareObject>();
}

struct BareRecords {
  BareRecords() { skarda::detail::set_object_factory(&create_bare); }
  ~BareRecords() { skarda::detail::set_object_factory(nullptr); }
};

void ReadObject(benchmark::State& state) {
  const auto& bytes = archive_bytes(encoding_of(state));
  state.SetLabel(skarda_kit::encoding_name(encoding_of(state)));
  // The bare records read no fields, so every object warns once; keep the sink out of the figures.
  skarda::Logger::set(skarda::LogLevel::ERROR, [](skarda::LogLevel, const char*, const char*) {});
  const BareRecords bare;
  for (auto _ : state) {
    auto r       = skarda::Read::from(bytes.data(), bytes.size());
    auto archive = skarda::ReadArchive::from(r.get());
    for (std::size_t i = 0; i < object_count; ++i) {
      if (archive->read_object(skarda::GameVersion::MORRAK_2) == nullptr) {
        state.SkipWithError("object missing");
        return;
      }
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * object_count));
}
}  // namespace

BENCHMARK(ReaderDirect)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadObject)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
