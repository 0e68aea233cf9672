// Reads the input as a BSP chunk stream. The first four bytes are the section's BSP version.
#include <skarda/errors.h>
#include <skarda/logger.h>
#include <skarda/stream.h>
#include <skarda/world/bsp_tree.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  skarda::Logger::set(skarda::LogLevel::TRACE, [](skarda::LogLevel, const char*, const char*) {});

  std::uint32_t version = 0;
  std::memcpy(&version, data, 4);
  auto r = skarda::Read::from(reinterpret_cast<const std::byte*>(data + 4), size - 4);
  try {
    skarda::BspTree tree;
    tree.load(r.get(), version);
  } catch (const skarda::Error&) {
  }
  return 0;
}
