// Mounting VDF archives and finding names in the mounted tree, each beside its peer in the same run:
//   - a synthetic archive of 20,000 files in 500 directories, mounted from memory;
//   - three mapped archives of 13,320 files each (39,960 in all) that share their 333 directory
//     names, as the game's archives share TEXTURES, MESHES and the rest: mounted by path, beside
//     the parse of the same three catalogues into entry records (name, offset, size, parent) with
//     the same bound checks and nothing else, which every mount must do at least;
//   - lookups by name, beside an std::unordered_map keyed by upper-cased names that upper-cases
//     each query into a reused buffer, as a case-insensitive map must, folding ASCII letters
//     only, as the Vfs does.
#include <skarda/vfs.h>
#include <skarda/vfs/name_fold.h>
#include <skarda_kit/vdf_builder.h>
#include <vantor_kit/tempdir.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {
constexpr int directories   = 500;
constexpr int files_per_dir = 40;

std::string file_name(int dir, int file) {
  char name[32];
  std::snprintf(name, sizeof name, "F_%03d_%02d.TGA", dir, file);
  return name;
}

const std::vector<std::byte>& image() {
  static const std::vector<std::byte> bytes = [] {
    std::vector<skarda_kit::VdfItem> dirs;
    const std::string content(64, 'x');
    for (int d = 0; d < directories; ++d) {
      std::vector<skarda_kit::VdfItem> files;
      for (int f = 0; f < files_per_dir; ++f)
        files.push_back(skarda_kit::VdfItem::file(file_name(d, f), content));
      char name[16];
      std::snprintf(name, sizeof name, "DIR_%03d", d);
      dirs.push_back(skarda_kit::VdfItem::dir(name, std::move(files)));
    }
    return skarda_kit::VdfBuilder(std::move(dirs)).build();
  }();
  return bytes;
}

// The three archives: shared directory names, file names of game length (half of them longer
// than a short string holds), and every tenth file of the second and third archive a later
// version of one in the first, which the mount's conflict rules replace.
constexpr int archives         = 3;
constexpr int shared_dirs      = 333;
constexpr int files_per_shared = 40;

std::string archive_file_name(int archive, int dir, int file) {
  if (archive > 0 && file % 10 == 0) archive = 0;
  char name[64];
  if (file % 2 == 0)
    std::snprintf(name, sizeof name, "K%d_%03d_%02d.TGA", archive, dir, file);
  else
    std::snprintf(name, sizeof name, "HUM_BODY_K%d_%03d_V%02d_C0.TEX", archive, dir, file);
  return name;
}

class Archives {
 public:
  Archives() {
    for (int a = 0; a < archives; ++a) {
      std::vector<skarda_kit::VdfItem> dirs;
      const std::string content(64, char('a' + a));
      for (int d = 0; d < shared_dirs; ++d) {
        std::vector<skarda_kit::VdfItem> files;
        for (int f = 0; f < files_per_shared; ++f)
          files.push_back(skarda_kit::VdfItem::file(archive_file_name(a, d, f), content));
        char name[32];
        std::snprintf(name, sizeof name, "TEXTURES_%03d", d);
        dirs.push_back(skarda_kit::VdfItem::dir(name, std::move(files)));
      }
      const auto bytes = skarda_kit::VdfBuilder(std::move(dirs)).date(2002, 1 + a, 1).build();
      _m_paths.push_back(
          _m_dir.write("archive" + std::to_string(a) + ".vdf",
                       std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    }
  }
  [[nodiscard]] const std::vector<std::string>& paths() const { return _m_paths; }

 private:
  vantor_kit::TempDir _m_dir;
  std::vector<std::string> _m_paths;
};

const Archives& three_archives() {
  static const Archives archives;
  return archives;
}

void mount_three(skarda::Vfs& vfs) {
  for (const auto& path : three_archives().paths())
    vfs.mount_disk(path, skarda::VfsOverwriteBehavior::OLDER, skarda::VfsDiskLoad::MAP);
}

// One catalogue entry as a parser that builds no tree would keep it.
struct CatalogueEntry {
  std::string name;
  std::uint32_t offset = 0;
  std::uint32_t size   = 0;
  std::uint32_t parent = 0;
  bool directory       = false;
};

std::uint32_t u32_at(const std::byte* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Reads a mapped catalogue into `out` with the checks a mount makes: header and entries inside the
// archive, every entry reached once, data inside the archive; false for a damaged one.
bool parse_catalogue(const std::byte* bytes, std::size_t size, std::vector<CatalogueEntry>& out) {
  constexpr std::size_t header = 296, entry = 80;
  if (size < header) return false;
  if (std::memcmp(bytes + 256, "PSVDSC_V2.00", 12) != 0) return false;
  std::uint64_t catalogue = u32_at(bytes + 288);
  if (catalogue == 0) catalogue = header;
  if (catalogue + entry > size) return false;
  std::vector<bool> seen((size - catalogue) / entry, false);
  out.reserve(out.size() + std::min<std::size_t>(u32_at(bytes + 272), seen.size()));

  struct Frame {
    std::uint64_t index;
    std::uint32_t parent;
  };
  std::vector<Frame> stack{{0, 0}};
  while (!stack.empty()) {
    const std::uint64_t index  = stack.back().index++;
    const std::uint32_t parent = stack.back().parent;
    if (index >= seen.size() || seen[index]) return false;
    seen[index]        = true;
    const std::byte* e = bytes + catalogue + index * entry;
    // The Vfs's own trim, so that both sides pay the same for it.
    const std::string_view name =
        skarda::detail::trim_trailing(std::string_view(reinterpret_cast<const char*>(e), 64));
    const std::uint32_t type = u32_at(e + 72);
    if ((type & 0x40000000u) != 0) stack.pop_back();
    CatalogueEntry record{std::string(name), u32_at(e + 64), u32_at(e + 68), parent,
                          (type & 0x80000000u) != 0};
    if (record.directory) {
      if (stack.size() >= skarda::Vfs::max_disk_depth) return false;
      stack.push_back({record.offset, std::uint32_t(out.size())});
    } else if (std::uint64_t(record.offset) + record.size > size) {
      continue;
    }
    out.push_back(std::move(record));
  }
  return true;
}

void BM_MountDisk(benchmark::State& state) {
  const auto& bytes = image();
  for (auto _ : state) {
    skarda::Vfs vfs;
    vfs.mount_disk(bytes.data(), bytes.size(), skarda::VfsOverwriteBehavior::OLDER);
    benchmark::DoNotOptimize(vfs.root());
    state.PauseTiming();
    {
      skarda::Vfs gone = std::move(vfs);  // the tree's destruction is not part of the mount
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
  state.counters["files"] = directories * files_per_dir;
}
BENCHMARK(BM_MountDisk)->Unit(benchmark::kMillisecond);

constexpr double three_archive_files = archives * shared_dirs * files_per_shared;

void BM_MountThreeMapped(benchmark::State& state) {
  for (auto _ : state) {
    skarda::Vfs vfs;
    mount_three(vfs);
    benchmark::DoNotOptimize(vfs.root());
    state.PauseTiming();
    { skarda::Vfs gone = std::move(vfs); }
    state.ResumeTiming();
  }
  state.counters["files"]    = three_archive_files;
  state.counters["per_file"] = benchmark::Counter(three_archive_files * double(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MountThreeMapped)->Unit(benchmark::kMillisecond);

// The peer: the same three files mapped and their catalogues parsed, without a tree or an index.
void BM_ParseThreeCatalogues(benchmark::State& state) {
  const auto& paths = three_archives().paths();
  for (auto _ : state) {
    std::vector<skarda::detail::MappedFile> maps;
    std::vector<CatalogueEntry> entries;
    for (const auto& path : paths) {
      std::string why_not;
      maps.push_back(skarda::detail::MappedFile::map(path, why_not));
      if (!parse_catalogue(maps.back().data(), maps.back().size(), entries))
        state.SkipWithError("catalogue refused");
    }
    benchmark::DoNotOptimize(entries.data());
    state.PauseTiming();
    {
      auto gone_entries = std::move(entries);
      auto gone_maps    = std::move(maps);
    }
    state.ResumeTiming();
  }
  state.counters["files"]    = three_archive_files;
  state.counters["per_file"] = benchmark::Counter(three_archive_files * double(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseThreeCatalogues)->Unit(benchmark::kMillisecond);

// The three archives mounted once, and the upper-cased map of the same names, each name holding
// the node the Vfs's search reaches first.
struct Mounted {
  skarda::Vfs vfs;
  std::unordered_map<std::string, const skarda::VfsNode*> upper;

  Mounted() {
    mount_three(vfs);
    std::vector<const skarda::VfsNode*> stack{&vfs.root()};
    while (!stack.empty()) {
      const skarda::VfsNode* dir = stack.back();
      stack.pop_back();
      for (const auto& child : dir->children()) upper.try_emplace(to_upper(child.name()), &child);
      for (const auto& child : dir->children())
        if (child.type() == skarda::VfsNodeType::DIRECTORY) stack.push_back(&child);
    }
  }
  // ASCII letters only, as the Vfs folds names, and inline: a call to the locale's toupper for
  // every byte would slow the peer down for a folding the Vfs does not do.
  static char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
  static std::string to_upper(std::string_view name) {
    std::string s(name);
    for (char& c : s) c = upper_ascii(c);
    return s;
  }
};

Mounted& mounted() {
  static Mounted m;
  return m;
}

struct Query {
  const char* name;
  bool present;
};
// Directories are searched from the greatest name down: TEXTURES_332 first, TEXTURES_000 last.
constexpr Query queries[] = {
    {"k2_332_22.tga", true},               // short name, first directory searched
    {"k0_000_20.tga", true},               // short name, last directory searched
    {"hum_body_k1_000_v21_c0.tex", true},  // long name
    {"missing.tga", false},
    {"hum_body_missing_v00_c0.tex", false},
};

void BM_VfsFind(benchmark::State& state) {
  const Query& q = queries[state.range(0)];
  auto& vfs      = mounted().vfs;
  if ((vfs.find(q.name) != nullptr) != q.present) state.SkipWithError("unexpected lookup result");
  for (auto _ : state) benchmark::DoNotOptimize(vfs.find(q.name));
  state.SetLabel(q.name);
}

// The peer: the query upper-cased into a buffer kept between lookups, then an ordinary map lookup.
void BM_UpperMapFind(benchmark::State& state) {
  const Query& q  = queries[state.range(0)];
  const auto& map = mounted().upper;
  const auto& vfs = mounted().vfs;
  if ((map.find(Mounted::to_upper(q.name)) != map.end()) != q.present ||
      (q.present && map.find(Mounted::to_upper(q.name))->second != vfs.find(q.name)))
    state.SkipWithError("the map disagrees with the Vfs");
  std::string key;
  for (auto _ : state) {
    const std::string_view name = q.name;
    key.resize(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) key[i] = Mounted::upper_ascii(name[i]);
    const auto it = map.find(key);
    benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
  }
  state.SetLabel(q.name);
}
BENCHMARK(BM_VfsFind)->DenseRange(0, std::size(queries) - 1);
BENCHMARK(BM_UpperMapFind)->DenseRange(0, std::size(queries) - 1);

void find(benchmark::State& state, const std::string& name, bool present) {
  const auto& bytes = image();
  skarda::Vfs vfs;
  vfs.mount_disk(bytes.data(), bytes.size(), skarda::VfsOverwriteBehavior::OLDER);
  if ((vfs.find(name) != nullptr) != present) state.SkipWithError("unexpected lookup result");
  for (auto _ : state) benchmark::DoNotOptimize(vfs.find(name));
}

// Directories are searched from the greatest name down: DIR_499 first, DIR_000 last.
void BM_FindHitFirstSearched(benchmark::State& state) {
  find(state, "f_499_20.tga", true);
}
void BM_FindHitLastSearched(benchmark::State& state) {
  find(state, "f_000_20.tga", true);
}
void BM_FindMiss(benchmark::State& state) {
  find(state, "missing.tga", false);
}
BENCHMARK(BM_FindHitFirstSearched);
BENCHMARK(BM_FindHitLastSearched);
BENCHMARK(BM_FindMiss);
}  // namespace
