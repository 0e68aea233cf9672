#pragma once
#include <skarda/archive.h>
#include <skarda/stream.h>
#include <skarda_kit/archive_writer.h>

#include <memory>
#include <vector>

namespace archive_test {
/// An archive over bytes it keeps alive.
struct Opened {
  std::vector<std::byte> bytes;
  std::unique_ptr<skarda::Read> stream;
  std::unique_ptr<skarda::ReadArchive> archive;

  skarda::ReadArchive* operator->() const { return archive.get(); }
};

inline Opened open(std::vector<std::byte> bytes) {
  Opened o;
  o.bytes   = std::move(bytes);
  o.stream  = skarda::Read::from(o.bytes.data(), o.bytes.size());
  o.archive = skarda::ReadArchive::from(o.stream.get());
  return o;
}

inline Opened open(const skarda_kit::ArchiveDocument& doc) {
  return open(doc.write());
}

inline skarda_kit::ArchiveDocument document(skarda_kit::ArchiveEncoding encoding) {
  skarda_kit::ArchiveDocument doc;
  doc.encoding = encoding;
  return doc;
}
}  // namespace archive_test
