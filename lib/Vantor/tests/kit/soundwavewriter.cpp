/*
 * Writes RIFF WAVE files in memory. Each chunk call appends to one byte buffer, and bytes puts the
 * file header in front of a copy, when the total size is known; the writer itself is unchanged and
 * can go on afterwards. Multi-byte numbers go through the two little-endian helpers, as RIFF
 * stores them low byte first.
 */
#include "soundwavewriter.h"

#include <algorithm>

namespace VantorKit {

void putLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void putLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

WaveWriter& WaveWriter::fmt(const WaveFmt& f) {
  std::vector<uint8_t> body;
  putLe16(body, f.format);
  putLe16(body, f.channels);
  putLe32(body, f.samplesPerSec);
  putLe32(body, f.bytesPerSec);
  putLe16(body, f.blockAlign);
  putLe16(body, f.bitsPerSample);
  // A size of 20 adds 4 zero bytes after the fields, and one below 16 cuts them short.
  body.resize(f.size, 0);
  return chunk("fmt ", body);
}

WaveWriter& WaveWriter::data(const std::vector<uint8_t>& body) {
  return chunk("data", body);
}

WaveWriter& WaveWriter::data(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> body;
  for (int16_t s : samples) putLe16(body, uint16_t(s));
  return chunk("data", body);
}

WaveWriter& WaveWriter::chunk(const std::string& id, const std::vector<uint8_t>& body) {
  rawChunk(id, uint32_t(body.size()), body);
  // The pad byte is not counted in the declared size: a 3-byte body is declared as 3 and takes 4.
  if (body.size() % 2 == 1) chunks.push_back(0);
  return *this;
}

WaveWriter& WaveWriter::rawChunk(const std::string& id, uint32_t declaredSize,
                                 const std::vector<uint8_t>& body) {
  for (size_t i = 0; i < 4; ++i) chunks.push_back(uint8_t(i < id.size() ? id[i] : ' '));
  putLe32(chunks, declaredSize);
  chunks.insert(chunks.end(), body.begin(), body.end());
  return *this;
}

std::vector<uint8_t> WaveWriter::bytes(const std::string& form) const {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  // The size covers the form and the chunks but not the first 8 bytes: two 16-bit mono samples
  // give 4 + 24 + 12 = 40 in a 48-byte file.
  putLe32(out, uint32_t(4 + chunks.size()));
  for (size_t i = 0; i < 4; ++i) out.push_back(uint8_t(i < form.size() ? form[i] : ' '));
  out.insert(out.end(), chunks.begin(), chunks.end());
  return out;
}

std::vector<uint8_t> pcm16Wave(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
  WaveFmt f;
  f.channels      = channels;
  f.samplesPerSec = rate;
  f.blockAlign    = uint16_t(2 * channels);
  f.bytesPerSec   = rate * f.blockAlign;
  return WaveWriter().fmt(f).data(samples).bytes();
}

std::vector<uint8_t> truncated(const std::vector<uint8_t>& file, size_t count) {
  return std::vector<uint8_t>(file.begin(), file.begin() + long(std::min(count, file.size())));
}

}  // namespace VantorKit
