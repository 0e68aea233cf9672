#pragma once
#include <skarda_kit/archive_writer.h>

namespace skarda_kit {
/// A small world-like tree: typed entries of every kind, nested objects, a reference, a null
/// object and a class the reader does not know.
ArchiveDocument sample_archive(ArchiveEncoding encoding);

/// `count` small sibling objects of a handful of typed fields each, as the benchmarks read them.
ArchiveDocument many_small_objects(ArchiveEncoding encoding, std::size_t count);
}  // namespace skarda_kit
