// Loads the input as a world file. The first byte picks the edition; the rest is the archive.
#include <skarda/errors.h>
#include <skarda/logger.h>
#include <skarda/stream.h>
#include <skarda/world/world.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace {
// Skipping unknown objects walks a file entry by entry, so a megabyte of noise costs a tenth of a
// second under the sanitizers; a quarter of a megabyte holds every structure a world has, and the
// depth limits have their own tests.
constexpr std::size_t max_input = 256 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > max_input) return 0;
  skarda::Logger::set(skarda::LogLevel::TRACE, [](skarda::LogLevel, const char*, const char*) {});

  const auto version = (data[0] & 1) != 0 ? skarda::GameVersion::MORRAK_2 : skarda::GameVersion::MORRAK_1;
  auto r             = skarda::Read::from(reinterpret_cast<const std::byte*>(data + 1), size - 1);
  skarda::World world;
  try {
    world.load(r.get(), version);
  } catch (const skarda::Error&) {
  } catch (const std::length_error&) {
  } catch (const std::out_of_range&) {
  }
  return 0;
}
