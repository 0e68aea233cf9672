// Writes the first corpus of fuzz_sound: small files of every kind the clip decoder reads.
#include "seedfolder.h"

#include <vantor_kit/soundadpcmblock.h>
#include <vantor_kit/soundvorbisclip.h>
#include <vantor_kit/soundwavewriter.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace VantorKit;

namespace {

// Waves with plain samples, ADPCM blocks and Vorbis streams are built in memory and written under
// names that tell their kind and channel count. The stream is a temporary, so each file is flushed
// and closed before the next one is built.
void put(const std::filesystem::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = seedFolder(argc, argv);
  if (!folder) return 2;
  const std::filesystem::path& dir = *folder;

  put(dir, "pcm16-mono.wav", pcm16Wave(1, 22050, sineSamples(1, 22050, 64)));
  put(dir, "pcm16-stereo.wav", pcm16Wave(2, 44100, sineSamples(2, 44100, 32)));
  WaveFmt pcm8;
  pcm8.bitsPerSample = 8;
  pcm8.blockAlign    = 1;
  // The 16 basic bytes of a format chunk plus the 2-byte field for the size of an extension.
  pcm8.size          = 18;
  // Both the LIST chunk and the data have 3 bytes, and RIFF pads odd chunks to an even length.
  // LIST also comes before the format, so a reader has to step over it first.
  put(dir, "pcm8-odd-chunks.wav",
      WaveWriter().chunk("LIST", {1, 2, 3}).fmt(pcm8).data(std::vector<uint8_t>{128, 130, 126}).bytes());

  const auto mono = AdPcmBlock(1).header(0, 0, 0).codes(0, {7, 8, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12}).bytes(36);
  put(dir, "adpcm-mono.wav", adPcmWave(1, 36, mono));
  auto stereo =
      AdPcmBlock(2).header(0, 100, 10).header(1, -100, 20).codes(0, {7, 7, 7}).codes(1, {15, 1}).bytes(40);
  // IMA ADPCM's step table ends at index 88, so 89 is the first index out of range. The block
  // follows a valid one, so decoding fails only after it has begun.
  const auto refused = AdPcmBlock(2).header(0, 0, 89).bytes(40);
  stereo.insert(stereo.end(), refused.begin(), refused.end());
  put(dir, "adpcm-stereo.wav", adPcmWave(2, 40, stereo));

  // Vorbis streams are large next to the rest; short ones keep the fuzzer's inputs small.
  put(dir, "vorbis-mono.ogg", vorbisSineClip(1, 8000, 400));
  put(dir, "vorbis-stereo.ogg", vorbisSineClip(2, 11025, 300));
  return 0;
}
