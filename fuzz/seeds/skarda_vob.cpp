// Seed corpus: one kit record of every world-object kind, in every encoding, both editions, plain
// and saved; the first byte selects the edition as the target reads it.
#include <skarda_kit/record_samples.h>

#include <fstream>
#include <string>

int main(int argc, char** argv) {
  using namespace skarda_kit;
  if (argc < 2) return 2;
  VobRecord base;
  base.vob_name = "SEED";
  int n         = 0;
  for (const auto& sample : sample_records()) {
    for (const auto encoding : all_encodings) {
      for (const bool second : {false, true}) {
        for (const bool save : {false, true}) {
          auto bytes = record_document(encoding, sample.record, base, second, save).write();
          bytes.insert(bytes.begin(), std::byte{static_cast<unsigned char>(second ? 1 : 0)});
          std::ofstream f(std::string(argv[1]) + "/vob" + std::to_string(n++), std::ios::binary);
          f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
      }
    }
  }
  return 0;
}
