// Packers for DLS collection chunks, a form builder, and the Microsoft ADPCM block writer with a
// reference decoder of its own, written from the block formula apart from the library's decoder.
#pragma once

#include <sonvek_kit/riffbuilder.h>

#include <array>

namespace sonvek_kit {

Bytes colh(uint32_t instruments);
// "ptbl": header size 8, the count (or `count` when given), the offsets.
Bytes ptbl(const std::vector<uint32_t>& offsets, std::optional<uint32_t> count = std::nullopt);
Bytes insh(uint32_t regions, uint32_t bank, uint32_t program);
Bytes rgnh(uint16_t keyLow, uint16_t keyHigh, uint16_t velLow, uint16_t velHigh, uint16_t options,
           uint16_t keyGroup);
Bytes wlnk(uint16_t options, uint16_t phaseGroup, uint32_t channel, uint32_t tableIndex);

struct WaveSampleSpec {
  uint16_t unityNote = 60, fineTune = 0;
  int32_t gain       = 0;
  uint32_t options   = 0;
  uint32_t loopCount = 0;  // a loop record is written when not 0
  uint32_t loopType = 0, loopStart = 0, loopLength = 0;
};
Bytes wsmp(const WaveSampleSpec& sample);

struct ConnectionSpec {
  uint16_t source = 0, control = 0, destination = 0, transform = 0;
  int32_t scale = 0;
};
// "art1"/"art2": header size 8, the count (or `count`), the 12-byte blocks.
Bytes articulator(const std::string& id, const std::vector<ConnectionSpec>& connections,
                  std::optional<uint32_t> count = std::nullopt);
// "LIST" "lart" or "lar2".
Bytes articulatorList(const std::string& type, const std::vector<Bytes>& children);

// "fmt " for 16-bit PCM (18 bytes).
Bytes fmtPcm(uint16_t channels, uint32_t rate);
// "fmt " for ADPCM; the coefficient pairs are written when `coefficientCount` is 7.
Bytes fmtAdpcm(uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t coefficientCount = 7);
// "LIST" "wave": the format, "data" and any further children.
Bytes wave(const Bytes& format, const Bytes& data, const std::vector<Bytes>& extra = {});
Bytes dlsFile(const std::vector<Bytes>& children);

// A collection of plain instruments (bank, program), one region each, and no waves.
struct PatchSpec {
  uint32_t bank;
  uint32_t program;
};
Bytes simpleCollection(const std::vector<PatchSpec>& patches);

// The standard Microsoft ADPCM coefficient sets.
extern const std::array<int, 7> kAdpcmCoefficient1;
extern const std::array<int, 7> kAdpcmCoefficient2;

// One block: predictor, delta, sample 1, sample 2, then the nibbles two to a byte, high first
// (an odd count is padded with a 0 nibble). Block align = 7 + bytes of nibbles.
Bytes adpcmBlock(uint8_t predictor, int16_t delta, int16_t sample1, int16_t sample2,
                 const std::vector<uint8_t>& nibbles);
// The block's samples as integers: sample 2, sample 1, then one per nibble. Exact arithmetic (no
// bound on the step size), predictor taken from the standard sets.
std::vector<int32_t> referenceAdpcmDecode(const Bytes& block);

}  // namespace sonvek_kit
