/*
 * Packs DLS chunks into byte vectors, from single records up to whole collections, and holds a
 * small ADPCM encoder and decoder pair for checking audio. Small packers return finished chunks,
 * which the list and file functions nest as children, so a file is built from the inside out.
 * Values are written as given, without range checks, and some counts can be overridden, which lets
 * a test describe a file that contradicts itself. The coefficient tables are shared by the ADPCM
 * format chunk and the decoder.
 */
#include "dlsbuilder.h"

namespace sonvek_kit {

// Both tables share one index and are scaled by 256. Set 0 repeats the last sample; set 1 (512,
// -256) continues the line, so 50 then 100 predicts 150.
const std::array<int, 7> kAdpcmCoefficient1 = {256, 512, 0, 192, 240, 460, 392};
const std::array<int, 7> kAdpcmCoefficient2 = {0, -256, 0, 64, 0, -208, -232};

Bytes colh(uint32_t instruments) {
  return chunk("colh", Pack().u32(instruments));
}

// `count` changes only the number written, not the entries: offsets {0, 40} with count 5 give 8,
// 5, 0, 40.
Bytes ptbl(const std::vector<uint32_t>& offsets, std::optional<uint32_t> count) {
  Pack p;
  p.u32(8).u32(count ? *count : uint32_t(offsets.size()));
  for (uint32_t o : offsets) p.u32(o);
  return chunk("ptbl", p);
}

Bytes insh(uint32_t regions, uint32_t bank, uint32_t program) {
  return chunk("insh", Pack().u32(regions).u32(bank).u32(program));
}

Bytes rgnh(uint16_t keyLow, uint16_t keyHigh, uint16_t velLow, uint16_t velHigh, uint16_t options,
           uint16_t keyGroup) {
  return chunk("rgnh", Pack().u16(keyLow).u16(keyHigh).u16(velLow).u16(velHigh).u16(options).u16(keyGroup));
}

Bytes wlnk(uint16_t options, uint16_t phaseGroup, uint32_t channel, uint32_t tableIndex) {
  return chunk("wlnk", Pack().u16(options).u16(phaseGroup).u32(channel).u32(tableIndex));
}

Bytes wsmp(const WaveSampleSpec& s) {
  Pack p;
  p.u32(20).u16(s.unityNote).u16(s.fineTune).i32(s.gain).u32(s.options).u32(s.loopCount);
  // At most one loop record is written, whatever the count says. The body is 20 bytes without it
  // and 36 with it.
  if (s.loopCount != 0) p.u32(16).u32(s.loopType).u32(s.loopStart).u32(s.loopLength);
  return chunk("wsmp", p);
}

Bytes articulator(const std::string& id, const std::vector<ConnectionSpec>& connections,
                  std::optional<uint32_t> count) {
  Pack p;
  p.u32(8).u32(count ? *count : uint32_t(connections.size()));
  for (const ConnectionSpec& c : connections)
    p.u16(c.source).u16(c.control).u16(c.destination).u16(c.transform).i32(c.scale);
  return chunk(id, p);
}

Bytes articulatorList(const std::string& type, const std::vector<Bytes>& children) {
  return list(type, children);
}

Bytes fmtPcm(uint16_t channels, uint32_t rate) {
  // For 44100 Hz stereo this gives 176400 bytes per second and 4 bytes per frame. The last field
  // is an extension size of 0.
  return chunk(
      "fmt ",
      Pack().u16(1).u16(channels).u32(rate).u32(rate * 2 * channels).u16(2 * channels).u16(16).u16(0));
}

Bytes fmtAdpcm(uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t coefficientCount) {
  Pack p;
  p.u16(2).u16(channels).u32(rate).u32(rate / 2).u16(blockAlign).u16(4).u16(32);
  // Samples per block for one channel: the 7 header bytes carry 2 samples and each further byte 2
  // more, so 2 + 2 * (blockAlign - 7). A block of 256 bytes gives 500.
  p.u16(uint16_t(2 * blockAlign - 12)).u16(coefficientCount);
  // The extension size of 32 covers two 16-bit fields and seven 4-byte pairs. With another count
  // no pairs follow and the 32 stays, so the body is 22 bytes instead of 50.
  if (coefficientCount == 7)
    for (int i = 0; i < 7; ++i) p.i16(int16_t(kAdpcmCoefficient1[i])).i16(int16_t(kAdpcmCoefficient2[i]));
  return chunk("fmt ", p);
}

Bytes wave(const Bytes& format, const Bytes& data, const std::vector<Bytes>& extra) {
  std::vector<Bytes> children{format, chunk("data", data)};
  children.insert(children.end(), extra.begin(), extra.end());
  return list("wave", children);
}

Bytes dlsFile(const std::vector<Bytes>& children) {
  return riff("DLS ", children);
}

Bytes simpleCollection(const std::vector<PatchSpec>& patches) {
  std::vector<Bytes> instruments;
  // Each region spans all keys and velocities and links to wave table index 0.
  for (const PatchSpec& patch : patches)
    instruments.push_back(
        list("ins ", {insh(1, patch.bank, patch.program),
                      list("lrgn", {list("rgn ", {rgnh(0, 127, 0, 127, 0, 0), wlnk(0, 0, 1, 0)})})}));
  return dlsFile({colh(uint32_t(patches.size())), list("lins", instruments)});
}

Bytes adpcmBlock(uint8_t predictor, int16_t delta, int16_t sample1, int16_t sample2,
                 const std::vector<uint8_t>& nibbles) {
  Pack p;
  p.u8(predictor).i16(delta).i16(sample1).i16(sample2);
  for (size_t i = 0; i < nibbles.size(); i += 2) {
    uint8_t low = i + 1 < nibbles.size() ? nibbles[i + 1] : 0;
    p.u8(uint8_t((nibbles[i] & 0xF) << 4 | (low & 0xF)));
  }
  return p;
}

// Needs at least the 7 header bytes and a predictor from 0 to 6, as neither is checked. A pad
// nibble is decoded like any other and adds a sample.
std::vector<int32_t> referenceAdpcmDecode(const Bytes& block) {
  static const int adapt[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                768, 614, 512, 409, 307, 230, 230, 230};
  auto s16                   = [&](size_t at) { return int16_t(uint16_t(block[at] | block[at + 1] << 8)); };
  int p                      = block[0];
  // Nibble 8 triples the step. From 32767, eleven in a row already exceed 32 bits, hence the wide
  // type.
  __int128 delta             = s16(1);
  __int128 s1 = s16(3), s2 = s16(5);
  std::vector<int32_t> out{int32_t(s2), int32_t(s1)};
  for (size_t i = 7; i < block.size(); ++i) {
    for (int nibble : {block[i] >> 4, block[i] & 0xF}) {
      // Reads the nibble as 4-bit two's complement: 7 stays 7, 8 becomes -8 and 15 becomes -1.
      int n              = nibble >= 8 ? nibble - 16 : nibble;
      __int128 predicted = (s1 * kAdpcmCoefficient1[p] + s2 * kAdpcmCoefficient2[p]) / 256;
      __int128 value     = predicted + n * delta;
      // Clamped before it becomes history, so the next prediction starts from the sample that was
      // output.
      if (value > 32767) value = 32767;
      if (value < -32768) value = -32768;
      out.push_back(int32_t(value));
      // The step changes only after the sample has used it, and the table takes the raw nibble
      // 0..15, not the signed one. A step of 16 with nibble 1 gives 16 * 230 / 256 = 14, which is
      // raised back to 16.
      delta = delta * adapt[nibble] / 256;
      if (delta < 16) delta = 16;
      s2 = s1;
      s1 = value;
    }
  }
  return out;
}

}  // namespace sonvek_kit
