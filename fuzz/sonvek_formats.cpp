// Feeds the music library's form readers. The first byte chooses the reader; the rest is the file:
//   0 segment: parse, its length in seconds, a walk over its messages;
//   1 style: parse, the part of every pattern's part references, every part's variation count;
//   2 band: the rest are the children of a "DMBD" form; parse, then each instrument is looked up
//     in a small collection built here;
//   3 DLS collection: parse, then every wave is counted and decoded.
// The file is copied into a Dm_alloc block, which the parser takes over.
#include <sonvek/band.h>
#include <sonvek/dls.h>
#include <sonvek/segment.h>
#include <sonvek/style.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// An empty input still gets a one-byte block while the caller passes the real size of 0, so the
// parser is told the block holds nothing.
void* copyToLibrary(const uint8_t* data, size_t size) {
  void* block = Dm_alloc(size == 0 ? 1 : size);
  if (block != nullptr && size != 0) std::memcpy(block, data, size);
  return block;
}

// Little-endian, as RIFF stores its sizes: 258 goes out as 02 01 00 00.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Takes exactly four characters and no terminator, so shorter ids need their trailing space, as in
// "ins ".
void putId(std::vector<uint8_t>& out, const char* id) {
  out.insert(out.end(), id, id + 4);
}

// The size field counts the four type bytes and the body, but not the id or itself: a 20-byte body
// gives a size of 24 and 32 bytes in all. No pad byte follows an odd body; the collection built
// here has only even ones.
std::vector<uint8_t> container(const char* id, const char* type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out;
  putId(out, id);
  put32(out, uint32_t(body.size() + 4));
  putId(out, type);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Two instruments (bank 0 program 1, drum bank 1 program 2), each with an "insh" only.
DmDls* smallCollection() {
  std::vector<uint8_t> instruments;
  for (uint32_t i = 0; i < 2; ++i) {
    std::vector<uint8_t> insh;
    putId(insh, "insh");
    // Twelve bytes are the three words below: no regions, the bank, the program. The size must
    // change with them.
    put32(insh, 12);
    put32(insh, 0);
    put32(insh, i == 0 ? 0 : (DmDls_DRUM_KIT | 1));
    put32(insh, i + 1);
    std::vector<uint8_t> ins = container("LIST", "ins ", insh);
    instruments.insert(instruments.end(), ins.begin(), ins.end());
  }
  std::vector<uint8_t> body;
  putId(body, "colh");
  put32(body, 4);
  // The declared count must match the number of instruments the loop above adds.
  put32(body, 2);
  std::vector<uint8_t> lins = container("LIST", "lins", instruments);
  body.insert(body.end(), lins.begin(), lins.end());
  std::vector<uint8_t> file = container("RIFF", "DLS ", body);
  DmDls* dls                = nullptr;
  if (DmDls_create(&dls) != DmResult_SUCCESS) return nullptr;
  // The parser gets its own copy, since file is gone once this function returns.
  if (DmDls_parse(dls, copyToLibrary(file.data(), file.size()), file.size()) != DmResult_SUCCESS) {
    DmDls_release(dls);
    return nullptr;
  }
  return dls;
}

void fuzzSegment(const uint8_t* data, size_t size) {
  DmSegment* segment = nullptr;
  if (DmSegment_create(&segment) != DmResult_SUCCESS) return;
  if (DmSegment_parse(segment, copyToLibrary(data, size), size) == DmResult_SUCCESS) {
    volatile double seconds = DmSegment_getLength(segment);
    (void)seconds;
    uint64_t sum = 0;
    for (uint64_t i = 0; i < segment->messages.length; ++i) {
      const DmMessage& m = segment->messages.data[i];
      sum += m.time + uint32_t(m.type);
      if (m.type == DmMessage_BAND && m.band.band != nullptr) sum += m.band.band->instruments_len;
      if (m.type == DmMessage_CHORD) sum += std::strlen(m.chord.name) + m.chord.subchord_count;
      if (m.type == DmMessage_STYLE && m.style.reference.file != nullptr)
        sum += std::strlen(m.style.reference.file);
    }
    volatile uint64_t sink = sum;
    (void)sink;
  }
  DmSegment_release(segment);
}

void fuzzStyle(const uint8_t* data, size_t size) {
  DmStyle* style = nullptr;
  if (DmStyle_create(&style) != DmResult_SUCCESS) return;
  if (DmStyle_parse(style, copyToLibrary(data, size), size) == DmResult_SUCCESS) {
    uint64_t sum = 0;
    for (uint64_t p = 0; p < style->patterns.length; ++p) {
      DmPattern& pattern = style->patterns.data[p];
      for (uint64_t r = 0; r < pattern.parts.length; ++r) {
        // A reference may name a part the style lacks; the lookup then gives null and adds
        // nothing.
        DmPart* part = DmStyle_findPart(style, &pattern.parts.data[r]);
        if (part != nullptr) sum += part->note_count + part->curve_count;
      }
    }
    for (uint64_t p = 0; p < style->parts.length; ++p)
      sum += DmPart_getValidVariationCount(&style->parts.data[p]);
    volatile uint64_t sink = sum;
    (void)sink;
  }
  DmStyle_release(style);
}

void fuzzBand(const uint8_t* data, size_t size, DmDls* collection) {
  // The header is built here with a matching size, so mutations go into the children rather than
  // failing on the form. riff is set up over these bytes, so form has to outlive the parse.
  std::vector<uint8_t> form = container("RIFF", "DMBD", std::vector<uint8_t>(data, data + size));
  DmRiff riff;
  if (!DmRiff_init(&riff, form.data(), form.size())) return;
  DmBand* band = nullptr;
  if (DmBand_create(&band) != DmResult_SUCCESS) return;
  if (DmBand_parse(band, &riff) == DmResult_SUCCESS) {
    for (uint64_t i = 0; i < band->instruments_len; ++i) {
      // The collection is shared by every input of the process, so each instrument takes a
      // reference of its own instead of a bare copy of the pointer.
      band->instruments[i].dls = DmDls_retain(collection);
      DmInstrument_getDlsInstrument(&band->instruments[i]);
    }
  }
  DmBand_release(band);
}

void fuzzDls(const uint8_t* data, size_t size) {
  DmDls* dls = nullptr;
  if (DmDls_create(&dls) != DmResult_SUCCESS) return;
  if (DmDls_parse(dls, copyToLibrary(data, size), size) == DmResult_SUCCESS) {
    std::vector<float> out;
    for (uint32_t w = 0; w < dls->wave_table_size; ++w) {
      const DmDlsWave* wave = &dls->wave_table[w];
      // The first call, without a buffer, only asks for the sample count; the second fills a
      // buffer of just that size. A wave of no samples skips it, as an empty vector may have no
      // storage to point at.
      size_t count          = DmDls_decodeSamples(wave, nullptr, 0);
      out.resize(count);
      if (count != 0) DmDls_decodeSamples(wave, out.data(), out.size());
    }
  }
  DmDls_release(dls);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once, on the first call, and kept for the life of the process, so band inputs don't pay
  // for a new parse each time.
  static DmDls* collection = smallCollection();
  if (size == 0) return 0;
  switch (data[0] % 4) {
    case 0:
      fuzzSegment(data + 1, size - 1);
      break;
    case 1:
      fuzzStyle(data + 1, size - 1);
      break;
    case 2:
      fuzzBand(data + 1, size - 1, collection);
      break;
    case 3:
      fuzzDls(data + 1, size - 1);
      break;
  }
  return 0;
}
