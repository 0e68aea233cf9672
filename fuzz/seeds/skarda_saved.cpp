// Seed corpus: kit-made inputs of every reader of the target, in every encoding and both
// editions, plain and saved; the first byte selects the edition and the reader as the target
// reads it.
#include <skarda_kit/cutscene_writer.h>
#include <skarda_kit/npc_writer.h>
#include <skarda_kit/save_folder.h>

#include <fstream>
#include <string>

namespace {
using namespace skarda_kit;

// Shared by all calls of write, so file names follow the order of the calls. Each encoding adds 16
// files: six for every edition and save flag pair would be too many, so it is three per pair, plus
// two per edition.
int n = 0;

void write(const char* folder, int reader, bool second, std::vector<std::byte> bytes) {
  // The lowest bit holds the edition and the bits above it the reader: reader 2 with the second
  // edition gives 2 * 2 + 1 = 5. The vector is taken by value, so the caller's bytes stay as they
  // were.
  bytes.insert(bytes.begin(), std::byte{static_cast<unsigned char>((reader << 1) | (second ? 1 : 0))});
  std::ofstream f(std::string(folder) + "/saved" + std::to_string(n++), std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

ArchiveObjectNode library(bool save) {
  return library_object(
      1, {line_object(10, "DIA_B", save), line_object(20, "DIA_A", save),
          block_object(30, "DIA_NESTED", block_object(31, "INNER", line_object(32, "IN", save))),
          block_object(40, "DIA_SELF", block_object(41, "INNER", archive_reference(40))),
          block_object(50, "DIA_SHARED", archive_reference(20)), archive_null()});
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  for (const auto encoding : all_encodings) {
    for (const bool second : {false, true}) {
      for (const bool save : {false, true}) {
        write(argv[1], 0, second, one_object_document(encoding, library(save), save).write());

        NpcFixture npc;
        npc.enemy     = [](bool, bool) { return archive_reference(1, "enemy"); };  // itself
        npc.carry_vob = [](bool, bool save_game) {
          ContextFixture c;
          // The stage refers to index 700, the context object itself, which gives a second cycle
          // beside that of the enemy.
          c.index = 700;
          c.save  = save_game;
          c.stage = archive_reference(700, "stage");
          return context_object(c);
        };
        VobRecord base;
        base.vob_name = "SEED";
        write(argv[1], 2, second, record_document(encoding, npc_record(npc), base, second, save).write());
        write(argv[1], 2, second, record_document(encoding, npc_record({}), base, second, save).write());
      }
      // These two files take no save flag, so they are written once per encoding and edition,
      // outside the inner loop.
      SaveFixture s;
      s.encoding       = encoding;
      s.second_edition = second;
      write(argv[1], 1, second, save_info_file(s));
      write(argv[1], 3, second, save_state_file(s));
    }
  }
  return 0;
}
