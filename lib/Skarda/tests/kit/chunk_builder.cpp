/*
 * Frames payloads as chunks and joins them in one buffer, which can in turn serve as the body of
 * an outer chunk.
 */
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/chunk_builder.h>

namespace skarda_kit {
std::vector<std::byte> chunk(std::uint16_t type, const std::vector<std::byte>& body,
                             std::optional<std::uint32_t> declared_length) {
  ByteWriter w;
  // A declared length changes only this field; the body is still written whole.
  w.u16(type).u32(declared_length.value_or(static_cast<std::uint32_t>(body.size()))).bytes(body);
  return w.take();
}

ChunkBuilder& ChunkBuilder::add_raw(const std::vector<std::byte>& bytes) {
  _m_bytes.insert(_m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

std::vector<std::byte> softskins_payload(std::uint32_t checksum,
                                         const std::vector<std::vector<std::byte>>& meshes) {
  ByteWriter w;
  w.u32(checksum).u16(static_cast<std::uint16_t>(meshes.size()));
  // The meshes follow one another with no lengths of their own between them.
  for (const auto& mesh : meshes) w.bytes(mesh);
  return w.take();
}
}  // namespace skarda_kit
