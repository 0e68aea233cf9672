/*
 * Turns a DLS file held in memory into a reference-counted collection of instruments, regions,
 * articulators, waves and a pool table. DmDls_parse takes over the buffer and sends its top-level
 * chunks to the list readers, which size their arrays, then fill them child by child. Counts
 * announced in a header chunk are used by a list that comes later, so chunk order matters. Errors
 * travel up as a DmResult and leave the partly filled collection to its owner; the last
 * DmDls_release frees the arrays and the buffer.
 */
#include "dls.h"

#include "io/chunks.h"
#include "util/array.h"
#include "util/refcount.h"

#include <cstring>

namespace {

// Bytes per stored connection: four 16-bit words (source, control, destination, transform) and a
// 32-bit scale.
constexpr uint32_t kConnectionSize = 12;

// The array type admits four characters plus the terminator, so a literal of another length does
// not compile.
uint32_t fourcc(const char (&s)[5]) {
  return DM_FOURCC(s[0], s[1], s[2], s[3]);
}

const char* yesNo(bool value) {
  return value ? "yes" : "no";
}

// Packs the curve type (0 to 3) with 16 for bipolar and 32 for inverted: type 2 with both flags
// gives 50. An unsupported type is reported and becomes linear, and its flags are dropped.
DmDlsArticulatorTransform decodeTransform(uint32_t type, bool bipolar, bool inverted) {
  if (type > 3) {
    Dm_report(DmLogLevel_DEBUG, "DmDls: Unsupported articulator transform; type=%d bipolar=%s inverted=%s",
              int(type), yesNo(bipolar), yesNo(inverted));
    return DmDlsArticulatorTransform_LINEAR;
  }
  return DmDlsArticulatorTransform(type + (bipolar ? 16 : 0) + (inverted ? 32 : 0));
}

void readWaveSample(DmDlsWaveSample* sample, DmRiff* chunk) {
  DmRiff_readDword(chunk);  // record size, not used to skip
  sample->unity_note        = DmRiff_readWord(chunk);
  sample->fine_tune         = DmRiff_readWord(chunk);
  sample->gain              = DmRiff_readInt(chunk);
  uint32_t options          = DmRiff_readDword(chunk);
  sample->allow_truncation  = (options & 1) != 0;
  sample->allow_compression = (options & 2) != 0;
  uint32_t loops            = DmRiff_readDword(chunk);
  sample->looping           = loops != 0;
  // Without a loop no loop record is read, and the loop fields keep the values they had.
  if (loops == 0) return;
  if (loops > 1) Dm_report(DmLogLevel_DEBUG, "DmDls: Wave sample reports more than 1 loop; ignoring excess");
  DmRiff_readDword(chunk);  // loop record size
  // Only the first loop record is read, however many are announced. Type 1 sets the release flag;
  // other types count as a plain loop.
  sample->loop_with_release = DmRiff_readDword(chunk) == 1;
  sample->loop_start        = DmRiff_readDword(chunk);
  sample->loop_length       = DmRiff_readDword(chunk);
}

DmResult readArticulator(DmDlsArticulator* articulator, DmRiff* chunk, bool level2) {
  articulator->level = level2 ? 2 : 1;
  DmRiff_readDword(chunk);  // header size, not used
  uint32_t count = DmRiff_readDword(chunk);
  // Both header words have been read by now, so the rest of the chunk is connection data: 40 bytes
  // left hold 3 connections, with 4 bytes over. Cutting the announced count to this bounds the
  // allocation by the size of the chunk.
  uint32_t held  = (chunk->len - chunk->pos) / kConnectionSize;
  if (count > held) {
    Dm_report(DmLogLevel_ERROR, "DmDls: Articulator announces %u connections but holds %u", count, held);
    count = held;
  }
  if (count == 0) return DmResult_SUCCESS;
  articulator->connections =
      static_cast<DmDlsArticulatorConnection*>(Dm_alloc(sizeof(DmDlsArticulatorConnection) * count));
  if (articulator->connections == nullptr) {
    Dm_report(DmLogLevel_FATAL, "DmDls: Failed to allocate %d connection blocks for articulator", int(count));
    return DmResult_MEMORY_EXHAUSTED;
  }
  // Set only once the array exists, so the count never promises connections that were not
  // allocated.
  articulator->connection_count = count;
  for (uint32_t i = 0; i < count; ++i) {
    DmDlsArticulatorConnection& c = articulator->connections[i];
    c.source                      = DmDlsArticulatorSource(DmRiff_readWord(chunk));
    c.control                     = DmDlsArticulatorSource(DmRiff_readWord(chunk));
    c.destination                 = DmDlsArticulatorDestination(DmRiff_readWord(chunk));
    uint16_t transform            = DmRiff_readWord(chunk);
    c.scale                       = DmRiff_readInt(chunk);
    // Level 2 packs three transforms into one word: bits 0-3 output, 4-9 control, 10-15 source,
    // the latter two with a type, a bipolar and an inverted bit. For example, 0x4510 gives output
    // 0, and 17 (type 1, bipolar) for both control and source.
    if (level2) {
      c.output_transform = decodeTransform(transform & 0xF, false, false);
      c.control_transform =
          decodeTransform((transform >> 4) & 0xF, (transform >> 8) & 1, (transform >> 9) & 1);
      c.source_transform =
          decodeTransform((transform >> 10) & 0xF, (transform >> 14) & 1, (transform >> 15) & 1);
    } else {
      // At level 1 the whole word is one curve type, used for output and source alike, so any
      // value above 3 ends up linear. Control has no stored transform here.
      c.output_transform  = decodeTransform(transform, false, false);
      c.control_transform = DmDlsArticulatorTransform_LINEAR;
      c.source_transform  = c.output_transform;
    }
  }
  return DmResult_SUCCESS;
}

// Works on the owner's own count and pointer, so instruments and regions share it, and both are
// reset together.
void freeArticulators(uint32_t* count, DmDlsArticulator** articulators) {
  for (uint32_t i = 0; *articulators != nullptr && i < *count; ++i)
    DmDlsArticulator_free(&(*articulators)[i]);
  Dm_free(*articulators);
  *articulators = nullptr;
  *count        = 0;
}

// An articulator list of an instrument or region. A "lar2" list replaces what an earlier list left;
// an "lart" after any list is passed over.
DmResult readArticulatorList(uint32_t* count, DmDlsArticulator** articulators, DmRiff* list) {
  bool level2List = list->typ == fourcc("lar2");
  if (*count != 0) {
    if (!level2List) {
      // Moving to the end leaves the caller's DmRiff_reportDone a list with nothing left to read.
      list->pos = list->len;
      return DmResult_SUCCESS;
    }
    // This also sets the count to 0, so a "lar2" list without children leaves the owner with no
    // articulators at all.
    freeArticulators(count, articulators);
  }
  uint32_t children = DmRiff_chunks(list);
  if (children == 0) return DmResult_SUCCESS;
  auto* read = static_cast<DmDlsArticulator*>(Dm_alloc(sizeof(DmDlsArticulator) * children));
  if (read == nullptr) return DmResult_MEMORY_EXHAUSTED;
  *articulators = read;
  *count        = children;
  DmRiff child;
  // Running out of children early just ends the loop, while a child of a foreign type fails the
  // list.
  for (uint32_t i = 0; i < children && DmRiff_readChunk(list, &child); ++i) {
    bool art1 = DmRiff_is(&child, fourcc("art1"), 0);
    bool art2 = DmRiff_is(&child, fourcc("art2"), 0);
    if (!art1 && !art2) return DmResult_FILE_CORRUPT;
    // The level comes from the child's own tag, not from the list's, so an "art2" inside an "lart"
    // list is still decoded as level 2.
    DmResult result = readArticulator(&read[i], &child, art2);
    // The array already belongs to the instrument or region, so nothing is freed here; it goes
    // when the owner is freed.
    if (result != DmResult_SUCCESS) return result;
    DmRiff_reportDone(&child);
  }
  return DmResult_SUCCESS;
}

bool isArticulatorList(const DmRiff* chunk) {
  return DmInt_isList(chunk, fourcc("lart")) || DmInt_isList(chunk, fourcc("lar2"));
}

// Children may come in any order. A repeated header, sample or link chunk overwrites the earlier
// values, while repeated articulator lists follow the rule of readArticulatorList.
DmResult readRegion(DmDlsRegion* region, DmRiff* list) {
  DmRiff child;
  while (DmRiff_readChunk(list, &child)) {
    if (DmRiff_is(&child, fourcc("rgnh"), 0)) {
      region->range_low     = DmRiff_readWord(&child);
      region->range_high    = DmRiff_readWord(&child);
      region->velocity_low  = DmRiff_readWord(&child);
      region->velocity_high = DmRiff_readWord(&child);
      // Bit 0 is the only option kept from this word.
      region->nonexclusive  = (DmRiff_readWord(&child) & 1) != 0;
      region->key_group     = DmRiff_readWord(&child);
    } else if (DmRiff_is(&child, fourcc("wsmp"), 0)) {
      readWaveSample(&region->sample, &child);
    } else if (DmInt_isList(&child, fourcc("INFO"))) {
      DmInfo_parse(&region->info, &child);
    } else if (DmRiff_is(&child, fourcc("wlnk"), 0)) {
      // Bit 0 marks the phase master and bit 1 multi-channel use, so a value of 3 sets both.
      uint16_t options           = DmRiff_readWord(&child);
      region->link_phase_master  = (options & 1) != 0;
      region->link_multi_channel = (options & 2) != 0;
      region->link_phase_group   = DmRiff_readWord(&child);
      region->link_channel       = DmRiff_readDword(&child);
      region->link_table_index   = DmRiff_readDword(&child);
    } else if (isArticulatorList(&child)) {
      DmResult result = readArticulatorList(&region->articulator_count, &region->articulators, &child);
      if (result != DmResult_SUCCESS) return result;
    }
    DmRiff_reportDone(&child);
  }
  return DmResult_SUCCESS;
}

// The count comes from the instrument's header, not from the list. With 3 children, an announced 2
// reads the first two and leaves the third, while an announced 4 is refused before the regions
// already held are touched.
DmResult readRegionList(DmDlsInstrument* instrument, uint32_t announced, DmRiff* list) {
  // Compared with the children present first, so a huge count in a broken file allocates nothing.
  if (announced > DmRiff_chunks(list)) return DmResult_FILE_CORRUPT;
  // The regions own their articulators, so they are freed one by one before the array that holds
  // them.
  for (uint32_t i = 0; instrument->regions != nullptr && i < instrument->region_count; ++i)
    DmDlsRegion_free(&instrument->regions[i]);
  Dm_free(instrument->regions);
  instrument->regions      = nullptr;
  instrument->region_count = 0;
  if (announced == 0) return DmResult_SUCCESS;
  instrument->regions = static_cast<DmDlsRegion*>(Dm_alloc(sizeof(DmDlsRegion) * announced));
  if (instrument->regions == nullptr) return DmResult_MEMORY_EXHAUSTED;
  instrument->region_count = announced;
  DmRiff child;
  for (uint32_t i = 0; i < announced; ++i) {
    if (!DmRiff_readChunk(list, &child)) return DmResult_FILE_CORRUPT;
    // Both region forms go through the same reader; their articulator lists tell the levels apart.
    if (!DmInt_isList(&child, fourcc("rgn ")) && !DmInt_isList(&child, fourcc("rgn2")))
      return DmResult_FILE_CORRUPT;
    DmResult result = readRegion(&instrument->regions[i], &child);
    if (result != DmResult_SUCCESS) return result;
  }
  return DmResult_SUCCESS;
}

DmResult readInstrument(DmDlsInstrument* instrument, DmRiff* list) {
  // Stays 0 until "insh" is read. A region list placed before that header therefore succeeds but
  // yields no regions.
  uint32_t announcedRegions = 0;
  DmRiff child;
  while (DmRiff_readChunk(list, &child)) {
    if (DmRiff_is(&child, fourcc("insh"), 0)) {
      announcedRegions  = DmRiff_readDword(&child);
      instrument->bank  = DmRiff_readDword(&child);
      instrument->patch = DmRiff_readDword(&child);
    } else if (DmRiff_is(&child, fourcc("dlid"), 0)) {
      DmGuid_parse(&instrument->guid, &child);
    } else if (DmInt_isList(&child, fourcc("INFO"))) {
      DmInfo_parse(&instrument->info, &child);
    } else if (DmInt_isList(&child, fourcc("lrgn"))) {
      DmResult result = readRegionList(instrument, announcedRegions, &child);
      if (result != DmResult_SUCCESS) return result;
      // Skips DmRiff_reportDone, as the list may still hold children beyond the announced number.
      continue;
    } else if (isArticulatorList(&child)) {
      DmResult result =
          readArticulatorList(&instrument->articulator_count, &instrument->articulators, &child);
      if (result != DmResult_SUCCESS) return result;
    }
    DmRiff_reportDone(&child);
  }
  return DmResult_SUCCESS;
}

// Frees what the instruments own, then the array, and resets both fields so that a new list or the
// final release starts from an empty state.
void freeInstruments(DmDls* dls) {
  for (uint32_t i = 0; dls->instruments != nullptr && i < dls->instrument_count; ++i)
    DmDlsInstrument_free(&dls->instruments[i]);
  Dm_free(dls->instruments);
  dls->instruments      = nullptr;
  dls->instrument_count = 0;
}

DmResult readInstrumentList(DmDls* dls, uint32_t announced, DmRiff* list) {
  // The check comes before freeInstruments, so a list refused here leaves the instruments of an
  // earlier one in place.
  if (announced > DmRiff_chunks(list)) return DmResult_FILE_CORRUPT;
  freeInstruments(dls);
  if (announced == 0) return DmResult_SUCCESS;
  dls->instruments = static_cast<DmDlsInstrument*>(Dm_alloc(sizeof(DmDlsInstrument) * announced));
  if (dls->instruments == nullptr) return DmResult_MEMORY_EXHAUSTED;
  // From here on the collection owns the array, so the early returns below need no cleanup of
  // their own.
  dls->instrument_count = announced;
  DmRiff child;
  for (uint32_t i = 0; i < announced; ++i) {
    // Any child other than an "ins " list within the announced number makes the whole parse fail.
    if (!DmRiff_readChunk(list, &child) || !DmInt_isList(&child, fourcc("ins ")))
      return DmResult_FILE_CORRUPT;
    DmResult result = readInstrument(&dls->instruments[i], &child);
    if (result != DmResult_SUCCESS) return result;
  }
  return DmResult_SUCCESS;
}

DmResult readPoolTable(DmDls* dls, DmRiff* chunk) {
  DmRiff_readDword(chunk);  // header size, not used
  uint32_t count = DmRiff_readDword(chunk);
  // Each offset takes 4 bytes, so 22 bytes left hold 5 of them. A larger announced count is
  // reported and cut to that, not treated as a corrupt file.
  uint32_t held  = (chunk->len - chunk->pos) / 4;
  if (count > held) {
    Dm_report(DmLogLevel_ERROR, "Dls: Pool table announces %u offsets but holds %u", count, held);
    count = held;
  }
  // A later table replaces the earlier one, and a table with no offsets leaves the pointer null
  // and the size 0.
  Dm_free(dls->pool_table);
  dls->pool_table      = nullptr;
  dls->pool_table_size = 0;
  if (count != 0) {
    dls->pool_table = static_cast<uint32_t*>(Dm_alloc(sizeof(uint32_t) * count));
    if (dls->pool_table == nullptr) {
      Dm_report(DmLogLevel_FATAL, "Dls: Failed to allocate %d pool-table items", int(count));
      return DmResult_MEMORY_EXHAUSTED;
    }
    dls->pool_table_size = count;
    for (uint32_t i = 0; i < count; ++i) dls->pool_table[i] = DmRiff_readDword(chunk);
  }
  Dm_report(DmLogLevel_TRACE, "Dls: pool-table-size=%d", int(dls->pool_table_size));
  return DmResult_SUCCESS;
}

const int16_t kStandardCoefficient1[7] = {256, 512, 0, 192, 240, 460, 392};
const int16_t kStandardCoefficient2[7] = {0, -256, 0, 64, 0, -208, -232};

// The first five fields are common to all formats; what follows depends on the tag. An unknown tag
// is reported but still stored, and the wave is kept, so users of a wave have to check its format.
void readFormat(DmDlsWave* wave, DmRiff* chunk) {
  uint16_t tag               = DmRiff_readWord(chunk);
  wave->format               = DmDlsWaveFormat(tag);
  wave->channels             = DmRiff_readWord(chunk);
  wave->samples_per_second   = DmRiff_readDword(chunk);
  wave->avg_bytes_per_second = DmRiff_readDword(chunk);
  wave->block_align          = DmRiff_readWord(chunk);
  if (tag == DmDlsWaveFormat_PCM) {
    wave->bits_per_sample = DmRiff_readWord(chunk);
    DmRiff_readWord(chunk);
  } else if (tag == DmDlsWaveFormat_ADPCM) {
    wave->bits_per_sample = DmRiff_readWord(chunk);
    DmRiff_readWord(chunk);  // extra size
    wave->samples_per_block = DmRiff_readWord(chunk);
    uint16_t coefficients   = DmRiff_readWord(chunk);
    // The file stores the pairs interleaved, first and second coefficient in turn, and they are
    // split over two tables here. With any count but 7 the file's pairs are ignored and the
    // standard ones used.
    if (coefficients == 7) {
      for (int i = 0; i < 7; ++i) {
        wave->coefficient_table_0[i] = DmRiff_readShort(chunk);
        wave->coefficient_table_1[i] = DmRiff_readShort(chunk);
      }
    } else {
      Dm_report(DmLogLevel_DEBUG, "DmDls: Invalid ADPCM coefficient count: %d", int(coefficients));
      std::memcpy(wave->coefficient_table_0, kStandardCoefficient1, sizeof kStandardCoefficient1);
      std::memcpy(wave->coefficient_table_1, kStandardCoefficient2, sizeof kStandardCoefficient2);
    }
  } else {
    Dm_report(DmLogLevel_ERROR, "DmDls: Unknown Wave Format: %d", int(tag));
  }
}

// Names the chunks a wave may carry that are not used. readWave skips them without a call to
// DmRiff_reportDone.
bool isPassedOver(const DmRiff* chunk) {
  static const char* const plain[] = {"wavh", "wavu", "smpl", "wvst", "cue ", "PAD ", "inst"};
  for (const char* id : plain)
    if (DmRiff_is(chunk, DM_FOURCC(id[0], id[1], id[2], id[3]), 0)) return true;
  return DmInt_isList(chunk, fourcc("adtl"));
}

void readWave(DmDlsWave* wave, DmRiff* list) {
  DmRiff child;
  while (DmRiff_readChunk(list, &child)) {
    if (DmInt_isList(&child, fourcc("INFO"))) {
      DmInfo_parse(&wave->info, &child);
    } else if (DmRiff_is(&child, fourcc("guid"), 0)) {
      DmGuid_parse(&wave->guid, &child);
    } else if (DmRiff_is(&child, fourcc("fmt "), 0)) {
      readFormat(wave, &child);
    } else if (DmRiff_is(&child, fourcc("data"), 0)) {
      // The samples are not copied: the wave keeps the chunk's own pointer, which is why the
      // collection holds on to the file buffer. The wave must not free it or outlive the
      // collection.
      wave->pcm      = child.mem;
      wave->pcm_size = child.len;
      // Nothing was read through the chunk's position, so it skips DmRiff_reportDone.
      continue;
    } else if (DmRiff_is(&child, fourcc("wsmp"), 0)) {
      readWaveSample(&wave->sample, &child);
    } else if (isPassedOver(&child)) {
      continue;
    }
    DmRiff_reportDone(&child);
  }
}

DmResult readWavePool(DmDls* dls, DmRiff* list) {
  // The table is sized by the children present, without regard to the pool table, so the two sizes
  // can differ.
  uint32_t count = DmRiff_chunks(list);
  // The table goes in one piece, since the waves have no free step of their own.
  Dm_free(dls->wave_table);
  dls->wave_table      = nullptr;
  dls->wave_table_size = 0;
  if (count == 0) return DmResult_SUCCESS;
  dls->wave_table = static_cast<DmDlsWave*>(Dm_alloc(sizeof(DmDlsWave) * count));
  if (dls->wave_table == nullptr) {
    Dm_report(DmLogLevel_FATAL, "Dls: Failed to allocate %d wave-pool items", int(dls->pool_table_size));
    return DmResult_MEMORY_EXHAUSTED;
  }
  dls->wave_table_size = count;
  DmRiff child;
  for (uint32_t i = 0; i < count; ++i) {
    if (!DmRiff_readChunk(list, &child)) {
      Dm_report(DmLogLevel_DEBUG, "Dls: Expected wave-pool chunk, didn't get one");
      // A missing or foreign child is no error. Its entry stays unfilled, which keeps the later
      // waves at the index of their child in the list.
      continue;
    }
    if (!DmInt_isList(&child, fourcc("wave"))) {
      // The tag is four characters without a terminator, so the precision in %.4s keeps the print
      // within it.
      Dm_report(DmLogLevel_DEBUG, "Dls: Expected wave-pool chunk to be of type 'wave'; got '%.4s'",
                reinterpret_cast<const char*>(&child.typ));
      continue;
    }
    readWave(&dls->wave_table[i], &child);
  }
  return DmResult_SUCCESS;
}

// The elements are pointers themselves, hence the double pointer; the collection lives on if
// others still hold it.
void releaseCachedDls(DmDls** dls) {
  DmDls_release(*dls);
}

}  // namespace

DM_ARRAY_DEFINE(DmDlsCache, DmDls*, releaseCachedDls)

extern "C" DmResult DmDls_create(DmDls** out) {
  if (out == nullptr) return DmResult_INVALID_ARGUMENT;
  auto* dls = static_cast<DmDls*>(Dm_alloc(sizeof(DmDls)));
  if (dls == nullptr) return DmResult_MEMORY_EXHAUSTED;
  DmInt_refInit(&dls->reference_count);
  *out = dls;
  return DmResult_SUCCESS;
}

extern "C" DmDls* DmDls_retain(DmDls* dls) {
  if (dls == nullptr) return nullptr;
  DmInt_refAdd(&dls->reference_count);
  return dls;
}

// Returns the references left; 0 means that the collection was freed or was null.
extern "C" size_t DmDls_release(DmDls* dls) {
  if (dls == nullptr) return 0;
  uint64_t left = DmInt_refDrop(&dls->reference_count);
  if (left != 0) return size_t(left);
  freeInstruments(dls);
  Dm_free(dls->pool_table);
  Dm_free(dls->wave_table);
  // The file buffer is freed after the instruments and waves, which may point into it.
  Dm_free(dls->backing_memory);
  Dm_free(dls);
  return 0;
}

// Takes ownership of the buffer whatever the result: it is freed on a null collection or a bad
// header, and otherwise kept until the next parse or the last release. The caller must not free
// it, and it has to be memory that Dm_free accepts.
extern "C" DmResult DmDls_parse(DmDls* dls, void* buffer, size_t length) {
  if (dls == nullptr) {
    Dm_free(buffer);
    return DmResult_INVALID_ARGUMENT;
  }
  DmRiff riff;
  // Tested before the old buffer is dropped, so a bad header leaves the collection as it was.
  if (!DmRiff_init(&riff, buffer, length)) {
    Dm_free(buffer);
    Dm_report(DmLogLevel_FATAL, "Dls: File corrupted");
    return DmResult_FILE_CORRUPT;
  }
  Dm_free(dls->backing_memory);
  dls->backing_memory = buffer;
  // Filled by "colh" and used by "lins". If the list comes first, it is read as announcing 0
  // instruments and gives none, without an error.
  uint32_t announced  = 0;
  DmRiff child;
  while (DmRiff_readChunk(&riff, &child)) {
    DmResult result = DmResult_SUCCESS;
    if (DmRiff_is(&child, fourcc("dlid"), 0)) {
      DmGuid_parse(&dls->guid, &child);
      const uint8_t* g = dls->guid.data;
      Dm_report(DmLogLevel_TRACE,
                "Dls: guid={%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g[0],
                g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11], g[12], g[13], g[14],
                g[15]);
    } else if (DmRiff_is(&child, fourcc("vers"), 0)) {
      DmVersion_parse(&dls->version, &child);
      // Each 32-bit half holds two 16-bit numbers: ms 0x00010002 with ls 0x00000003 prints as
      // 1.2.0.3.
      Dm_report(DmLogLevel_TRACE, "Dls: version=%llu.%llu.%llu.%llu",
                (unsigned long long)(dls->version.ms >> 16), (unsigned long long)(dls->version.ms & 0xFFFF),
                (unsigned long long)(dls->version.ls >> 16), (unsigned long long)(dls->version.ls & 0xFFFF));
    } else if (DmRiff_is(&child, fourcc("colh"), 0)) {
      announced = DmRiff_readDword(&child);
      Dm_report(DmLogLevel_TRACE, "Dls: indicated-instrument-count=%llu", (unsigned long long)announced);
    } else if (DmInt_isList(&child, fourcc("INFO"))) {
      DmInfo_parse(&dls->info, &child);
    } else if (DmRiff_is(&child, fourcc("ptbl"), 0)) {
      result = readPoolTable(dls, &child);
    } else if (DmInt_isList(&child, fourcc("lins"))) {
      result = readInstrumentList(dls, announced, &child);
    } else if (DmInt_isList(&child, fourcc("wvpl"))) {
      result = readWavePool(dls, &child);
    }
    // Stops at the first failure. What was read so far stays in the collection, and releasing it
    // is still up to the caller.
    if (result != DmResult_SUCCESS) return result;
    DmRiff_reportDone(&child);
  }
  return DmResult_SUCCESS;
}

// All zero means null arrays with zero counts, a state that DmDlsInstrument_free accepts.
extern "C" void DmDlsInstrument_init(DmDlsInstrument* instrument) {
  if (instrument != nullptr) std::memset(instrument, 0, sizeof *instrument);
}

// Frees what the instrument owns but not the struct itself, which may be an element of a
// collection's array. The fields are reset, so a second call finds nothing left to free.
extern "C" void DmDlsInstrument_free(DmDlsInstrument* instrument) {
  if (instrument == nullptr) return;
  for (uint32_t i = 0; instrument->regions != nullptr && i < instrument->region_count; ++i)
    DmDlsRegion_free(&instrument->regions[i]);
  Dm_free(instrument->regions);
  instrument->regions      = nullptr;
  instrument->region_count = 0;
  freeArticulators(&instrument->articulator_count, &instrument->articulators);
}

extern "C" void DmDlsRegion_init(DmDlsRegion* region) {
  if (region != nullptr) std::memset(region, 0, sizeof *region);
}

// A region owns just its articulators; its sample settings and wave link are plain values that
// need no release.
extern "C" void DmDlsRegion_free(DmDlsRegion* region) {
  if (region == nullptr) return;
  freeArticulators(&region->articulator_count, &region->articulators);
}

extern "C" void DmDlsArticulator_init(DmDlsArticulator* articulator) {
  if (articulator != nullptr) std::memset(articulator, 0, sizeof *articulator);
}

// Clears the pointer and the count together, so the struct can be filled again or freed once more.
extern "C" void DmDlsArticulator_free(DmDlsArticulator* articulator) {
  if (articulator == nullptr) return;
  Dm_free(articulator->connections);
  articulator->connections      = nullptr;
  articulator->connection_count = 0;
}
