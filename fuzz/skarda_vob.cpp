// Reads the input as an object archive of world objects. The first byte picks the edition; the
// rest is the archive, read object by object until it yields nothing new.
#include <skarda/archive.h>
#include <skarda/errors.h>
#include <skarda/logger.h>
#include <skarda/stream.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  skarda::Logger::set(skarda::LogLevel::TRACE, [](skarda::LogLevel, const char*, const char*) {});

  const auto version = (data[0] & 1) != 0 ? skarda::GameVersion::MORRAK_2 : skarda::GameVersion::MORRAK_1;
  auto r             = skarda::Read::from(reinterpret_cast<const std::byte*>(data + 1), size - 1);
  // Records read without an owner are dropped before their archive, which frees their rings then.
  std::unique_ptr<skarda::ReadArchive> archive;
  std::vector<std::shared_ptr<skarda::Object>> objects;
  try {
    archive = skarda::ReadArchive::from(r.get());
    for (;;) {
      const std::size_t before = r->tell();
      auto obj                 = archive->read_object(version);
      if (obj != nullptr) objects.push_back(std::move(obj));
      if (r->eof() || r->tell() == before) break;
    }
  } catch (const skarda::Error&) {
  } catch (const std::length_error&) {
  } catch (const std::out_of_range&) {
  }
  return 0;
}
