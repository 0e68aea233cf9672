#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor_kit {

using Bytes = std::vector<std::uint8_t>;

// The regular face built into the library, as bytes.
Bytes embeddedFace();
// The first n bytes of the embedded face.
Bytes truncatedFace(std::size_t n);
// The embedded face with the bit `bit` of byte `at` flipped.
Bytes bitFlippedFace(std::size_t at, unsigned bit);
// The embedded face with a 32-bit big-endian value written at `at`.
Bytes patchedFace(std::size_t at, std::uint32_t value);
// The byte offset of the table directory record of a table (e.g. "cmap"), or 0 when absent.
std::size_t tableRecordOffset(const Bytes& face, const char* tag);
// n bytes from a fixed seed.
Bytes randomBytes(std::size_t n, std::uint32_t seed);

}  // namespace vantor_kit
