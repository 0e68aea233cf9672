// The first byte picks an encoding, whose valid headers go in front of a body taken from the
// input; the rest of the input chooses a sequence of reader operations over that body.
#include <skarda/archive.h>
#include <skarda/archive/ascii.h>
#include <skarda/archive/binary.h>
#include <skarda/archive/binsafe.h>
#include <skarda/cutscene_library.h>
#include <skarda/errors.h>
#include <skarda/logger.h>
#include <skarda/stream.h>
#include <skarda/vobs/misc.h>
#include <skarda/vobs/npc.h>
#include <skarda/world/event_manager.h>
#include <skarda/world/world.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
/// Opens the protected entry skip to the operations.
template <typename Reader>
struct Exposed : Reader {
  using Reader::read_header;
  using Reader::Reader;
  using Reader::skip_entry;
};

// An input becomes an archive in three steps: headers writes a valid start, the parsed header
// selects the reader class, and make builds that reader. After that the input acts as a program,
// each number drawn from it naming one call on the same archive. Calls need not suit the data or
// each other, so readers are met in states that well-formed files don't lead to. An error ends one
// call, not the run.
template <typename Reader>
std::unique_ptr<skarda::ReadArchive> make(skarda::ArchiveHeader&& header, skarda::Read* r,
                                          std::function<void()>& skip_entry) {
  auto archive = std::make_unique<Exposed<Reader>>(std::move(header), r);
  // Has to come before the operations, as it reads what lies between the common header and the
  // body. If it throws, no archive is returned and skip_entry stays unset.
  archive->read_header();
  // The function keeps a plain pointer, taken while the Exposed type is still known. It may be
  // called only as long as the returned archive lives.
  skip_entry = [a = archive.get()] { a->skip_entry(); };
  return archive;
}

// The encoding indexes words, so it must be 0, 1 or 2.
std::string headers(std::uint8_t encoding) {
  static const char* const words[] = {"ASCII", "BINARY", "BIN_SAFE"};
  const std::string common =
      std::string("ZenGin Archive\nver 1\nzCArchiverGeneric\n") + words[encoding] + "\nsaveGame 0\nEND\n";
  if (encoding != 2) return common + "objects 1\nEND\n";
  // Version 0 and a key table offset pointing at it: an empty key table in front of the body.
  std::string binsafe           = common;
  // The common part has 63 bytes for BIN_SAFE, so the offset is 63, where the first value, 0,
  // doubles as the table's count. The body starts at 63 + 12 = 75.
  const auto at                 = static_cast<std::uint32_t>(common.size());
  const std::uint32_t values[3] = {0, 1, at};
  binsafe.append(reinterpret_cast<const char*>(values), sizeof values);
  return binsafe;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte is read below, and size - 1 would wrap around for an empty input.
  if (size == 0) return 0;
  skarda::Logger::set(skarda::LogLevel::TRACE, [](skarda::LogLevel, const char*, const char*) {});

  FuzzedDataProvider input(data + 1, size - 1);
  std::string bytes = headers(data[0] % 3);
  // The string can end before 4096 bytes, at a backslash followed by another character, which lets
  // an input divide itself between body and operations.
  bytes += input.ConsumeRandomLengthString(4096);

  // The reader is given the string's memory, so bytes is declared before it and must not change
  // from here on.
  auto r = skarda::Read::from(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size());
  std::unique_ptr<skarda::ReadArchive> archive;
  std::function<void()> skip_entry;
  try {
    skarda::ArchiveHeader header;
    header.load(r.get());
    // Goes by the format that was parsed, not by the first byte, so the header's own parser is
    // exercised as well.
    switch (header.format) {
      case skarda::ArchiveFormat::ASCII:
        archive = make<skarda::ReadArchiveAscii>(std::move(header), r.get(), skip_entry);
        break;
      case skarda::ArchiveFormat::BINARY:
        archive = make<skarda::ReadArchiveBinary>(std::move(header), r.get(), skip_entry);
        break;
      default:
        archive = make<skarda::ReadArchiveBinsafe>(std::move(header), r.get(), skip_entry);
        break;
    }
  } catch (const skarda::Error&) {
    return 0;  // the body's first bytes may still belong to the last header line
  }

  constexpr auto G2 = skarda::GameVersion::MORRAK_2;
  // Each step draws at least one byte, so the loop ends with the input; the limit of 256 bounds
  // the time long inputs take.
  for (int step = 0; step < 256 && input.remaining_bytes() > 0; ++step) {
    // Inside the loop, so that after a failed call the next one carries on from wherever the
    // stream was left.
    try {
      // The upper bound must match the last case. The number is a remainder, so a byte of 27 gives
      // 27 % 26 = 1, and adding a case changes what existing inputs do.
      switch (input.ConsumeIntegralInRange<int>(0, 25)) {
        case 0:
          (void)archive->read_string();
          break;
        case 1:
          (void)archive->read_int();
          break;
        case 2:
          (void)archive->read_float();
          break;
        case 3:
          (void)archive->read_byte();
          break;
        case 4:
          (void)archive->read_word();
          break;
        case 5:
          (void)archive->read_enum();
          break;
        case 6:
          (void)archive->read_bool();
          break;
        case 7:
          (void)archive->read_color();
          break;
        case 8:
          (void)archive->read_vec3();
          break;
        case 9:
          (void)archive->read_vec2();
          break;
        case 10:
          (void)archive->read_bbox();
          break;
        case 11:
          (void)archive->read_mat3x3();
          break;
        case 12:
          (void)archive->read_raw(input.ConsumeIntegralInRange<std::size_t>(0, 256));
          break;
        case 13: {
          // The object is thrown away, and nothing pairs this call with case 14: ends may come
          // without a begin and the reverse.
          skarda::ArchiveObject obj;
          (void)archive->read_object_begin(obj);
          break;
        }
        case 14:
          (void)archive->read_object_end();
          break;
        case 15:
          archive->skip_object(false);
          break;
        case 16:
          archive->skip_object(true);
          break;
        case 17:
          // Set by this point, because the loop is reached only if make returned.
          skip_entry();
          break;
        case 18:
          (void)archive->read_object(G2);
          break;
        case 19:
          (void)archive->read_object<skarda::VNpc>(G2);
          break;
        case 20:
          (void)archive->read_object<skarda::VItem>(G2);
          break;
        case 21:
          (void)archive->read_object<skarda::World>(G2);
          break;
        case 22:
          (void)archive->read_object<skarda::CutsceneLibrary>(G2);
          break;
        case 23:
          (void)archive->read_object<skarda::EventManager>(G2);
          break;
        // Takes a byte behind the archive's back, so later reads can start in the middle of an
        // entry.
        case 24:
          (void)archive->get_stream()->read_ubyte();
          break;
        case 25:
          // The qualified name turns off virtual dispatch, so the base version runs even where a
          // reader has its own.
          archive->ReadArchive::skip_object(false);
          break;  // the generic, entry-by-entry skip
      }
    } catch (const skarda::Error&) {
    } catch (const std::out_of_range&) {
    }
  }
  return 0;
}
