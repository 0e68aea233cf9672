/*
 * Writes a VDF archive straight to disk without building the file bodies in memory. The flat path
 * list becomes a directory tree, the tree a breadth-first catalogue, and the catalogue the header
 * bytes; the bodies are then streamed in catalogue order from one shared pattern buffer. The hash
 * of a path picks where its body starts in the pattern, which lets `vdf_disk_body` recompute the
 * same bytes for comparison.
 */
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/vdf_builder.h>
#include <skarda_kit/vdf_disk_writer.h>

#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

namespace skarda_kit {
namespace {
constexpr std::size_t pattern_size = 1 << 20;

/// A fixed run of pseudo-random bytes; bodies are windows of it.
const std::vector<char>& pattern() {
  static const std::vector<char> bytes = [] {
    // The extra 4096 bytes let a full window of `pattern_size` begin at any start from 0 to 4095.
    std::vector<char> out(pattern_size + 4096);
    // The xorshift state must not be zero, since zero would only ever produce zero. The fixed seed
    // gives the same pattern in each run.
    std::uint32_t x = 2463534242u;
    for (auto& c : out) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    return out;
  }();
  return bytes;
}

// The standard promises equal `std::hash` results only within one run of a program, so expected
// bodies should be computed in the process that wrote the archive.
std::size_t start_of(const std::string& path) {
  return std::hash<std::string>{}(path) % 4096;
}

// Subdirectories come out sorted by name because of the map, while files keep the caller's order.
// The file pointers refer to the caller's vector, which has to outlive the tree.
struct Dir {
  std::map<std::string, Dir> dirs;
  std::vector<const VdfDiskFile*> files;
};

struct Entry {
  std::string name;
  std::uint32_t offset    = 0;
  std::uint32_t size      = 0;
  std::uint32_t type      = 0;
  const VdfDiskFile* file = nullptr;
};
}  // namespace

std::vector<std::byte> vdf_disk_body(const std::string& path, std::uint32_t size) {
  std::vector<std::byte> out(size);
  const auto& p         = pattern();
  const std::size_t at0 = start_of(path);
  for (std::size_t i = 0; i < size; ++i)
    out[i] = std::byte(static_cast<unsigned char>(p[at0 + i % pattern_size]));
  return out;
}

void write_vdf_file(const std::filesystem::path& out, const std::vector<VdfDiskFile>& files,
                    std::uint32_t timestamp) {
  Dir root;
  for (const auto& f : files) {
    Dir* at          = &root;
    std::string path = f.path;
    // Peels off one directory at a time, creating those not seen before: "A/B/c.txt" goes through
    // A and B, and the file is then listed in B.
    for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/')) {
      at   = &at->dirs[path.substr(0, slash)];
      path = path.substr(slash + 1);
    }
    at->files.push_back(&f);
  }

  // Breadth first, each directory's entries consecutive and the last one flagged.
  std::vector<Entry> entries;
  std::deque<std::pair<const Dir*, std::size_t>> pending{{&root, SIZE_MAX}};
  while (!pending.empty()) {
    auto [dir, owner] = pending.front();
    pending.pop_front();
    const std::size_t first = entries.size();
    for (const auto& [name, sub] : dir->dirs) {
      entries.push_back({name, 0, 0, VdfBuilder::type_directory, nullptr});
      pending.emplace_back(&sub, entries.size() - 1);
    }
    for (const auto* f : dir->files) {
      const auto slash = f->path.rfind('/');
      entries.push_back({slash == std::string::npos ? f->path : f->path.substr(slash + 1), 0, f->size, 0, f});
    }
    if (owner != SIZE_MAX) entries[owner].offset = static_cast<std::uint32_t>(first);
    if (entries.size() > first) entries.back().type |= VdfBuilder::type_last;
  }

  // Summed in 64 bits so that an archive that is too large is noticed instead of wrapping round.
  std::uint64_t at = VdfBuilder::header_size + std::uint64_t(entries.size()) * VdfBuilder::entry_size;
  const std::uint64_t data_start = at;
  for (auto& e : entries) {
    if (e.file == nullptr) continue;
    e.offset = static_cast<std::uint32_t>(at);
    at += e.size;
  }
  // Offsets above may already have been cut to 32 bits, but this throws before the output is
  // opened, so an existing file stays untouched.
  if (at > UINT32_MAX) throw std::length_error("an archive holds at most 4 GiB");

  ByteWriter w;
  w.text("Made for benchmarks").pad_to(256, 0x1A);
  w.text(std::string("PSVDSC_V2.00\n\r\n\r", 16));
  w.u32(static_cast<std::uint32_t>(entries.size()));
  w.u32(static_cast<std::uint32_t>(files.size()));
  w.u32(timestamp);
  w.u32(static_cast<std::uint32_t>(at - data_start));
  w.u32(VdfBuilder::header_size);
  w.u32(0x50);
  for (const auto& e : entries) {
    std::string name = e.name.substr(0, 64);
    name.resize(64, ' ');
    w.text(name);
    w.u32(e.offset);
    w.u32(e.size);
    w.u32(e.type);
    w.u32((e.type & VdfBuilder::type_directory) != 0 ? 0x10 : 0x20);
  }

  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  const auto& head = w.data();
  file.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  const auto& p = pattern();
  for (const auto& e : entries) {
    if (e.file == nullptr) continue;
    const std::size_t at0 = start_of(e.file->path);
    for (std::size_t done = 0; done < e.size;) {
      // Each piece stops at the end of the window, and the next starts at the window's beginning
      // again. A body of 1.5 MiB is written as 1048576 bytes and then 524288 bytes from the same
      // start, matching the modulo in `vdf_disk_body`.
      const std::size_t n = std::min<std::size_t>(e.size - done, pattern_size - done % pattern_size);
      file.write(p.data() + at0 + done % pattern_size, static_cast<std::streamsize>(n));
      done += n;
    }
  }
  if (!file) throw std::runtime_error("cannot write " + out.string());
}
}  // namespace skarda_kit
