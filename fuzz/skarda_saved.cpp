// Reads the input as one of the files of save folders and the dialogue library. The first byte
// picks the edition (bit 0) and the reader (bits 1 and 2): the dialogue library, a save
// description, a character, or the save state over the archive's top-level entries. The rest is
// the archive.
#include <skarda/archive.h>
#include <skarda/cutscene_library.h>
#include <skarda/errors.h>
#include <skarda/logger.h>
#include <skarda/save_game.h>
#include <skarda/stream.h>
#include <skarda/vobs/npc.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace {
void read_library(skarda::ReadArchive& archive, skarda::GameVersion version) {
  const auto lib = archive.read_object<skarda::CutsceneLibrary>(version);
  if (lib == nullptr) return;
  for (const auto& block : lib->blocks) {
    (void)lib->block_by_name(block->name);
    if (const auto msg = block->get_message()) (void)lib->block_by_name(msg->text);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  skarda::Logger::set(skarda::LogLevel::TRACE, [](skarda::LogLevel, const char*, const char*) {});

  const auto version = (data[0] & 1) != 0 ? skarda::GameVersion::MORRAK_2 : skarda::GameVersion::MORRAK_1;
  const int reader   = (data[0] >> 1) & 3;
  auto r             = skarda::Read::from(reinterpret_cast<const std::byte*>(data + 1), size - 1);
  try {
    auto archive = skarda::ReadArchive::from(r.get());
    switch (reader) {
      case 0:
        read_library(*archive, version);
        break;
      case 1:
        (void)archive->read_object<skarda::SaveMetadata>(version);
        break;
      case 2:
        (void)archive->read_object<skarda::VNpc>(version);
        break;
      default: {
        skarda::SaveState state;
        state.load(*archive, version);
        break;
      }
    }
  } catch (const skarda::Error&) {
  } catch (const std::length_error&) {
  } catch (const std::out_of_range&) {
  }
  return 0;
}
