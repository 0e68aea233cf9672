// Opens the input as an object archive and reads objects until the stream ends.
#include <skarda/archive.h>
#include <skarda/errors.h>
#include <skarda/logger.h>
#include <skarda/stream.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A sink that drops everything, so that the messages are still formatted.
  skarda::Logger::set(skarda::LogLevel::TRACE, [](skarda::LogLevel, const char*, const char*) {});

  auto r = skarda::Read::from(reinterpret_cast<const std::byte*>(data), size);
  try {
    auto archive = skarda::ReadArchive::from(r.get());
    while (!r->eof()) {
      const std::size_t before = r->tell();
      (void)archive->read_object(skarda::GameVersion::MORRAK_2);
      if (r->tell() == before) break;  // an entry where an object should be: nothing consumes it
    }
  } catch (const skarda::Error&) {
  } catch (const std::out_of_range&) {
  }
  return 0;
}
