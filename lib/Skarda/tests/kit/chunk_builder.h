#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace skarda_kit {
/// One chunk: u16 type, u32 payload length (computed, or `declared_length` to write a wrong one)
/// and the payload.
std::vector<std::byte> chunk(std::uint16_t type, const std::vector<std::byte>& body,
                             std::optional<std::uint32_t> declared_length = std::nullopt);

/// A sequence of chunks. Bodies may themselves be chunk sequences, for nested formats.
class ChunkBuilder {
 public:
  template <typename T>
  ChunkBuilder& add(T type, const std::vector<std::byte>& body = {},
                    std::optional<std::uint32_t> declared_length = std::nullopt) {
    return add_raw(chunk(static_cast<std::uint16_t>(type), body, declared_length));
  }
  /// Bytes outside any frame (a partial frame, garbage between chunks).
  ChunkBuilder& add_raw(const std::vector<std::byte>& bytes);

  [[nodiscard]] const std::vector<std::byte>& data() const noexcept { return _m_bytes; }
  [[nodiscard]] std::size_t size() const noexcept { return _m_bytes.size(); }

 private:
  std::vector<std::byte> _m_bytes;
};

/// The payload of a model mesh's soft-skin chunk: u32 checksum, u16 mesh count and the meshes, each
/// a complete chunk sequence of its own. Its reader disregards the chunk's declared length, so
/// pass a wrong `declared_length` to `add` to test that.
std::vector<std::byte> softskins_payload(std::uint32_t checksum,
                                         const std::vector<std::vector<std::byte>>& meshes);
}  // namespace skarda_kit
