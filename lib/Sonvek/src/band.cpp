/*
 * Reads bands from RIFF chunks into reference-counted objects and finds the DLS patch that an
 * instrument plays. DmBand_parse walks the children and hands an "lbil" list to
 * readInstrumentList, which makes one array entry per child and fills it through readInstrument.
 * The last DmBand_release frees that array, and with it the reference an instrument holds on its
 * collection. DmInstrument_getDlsInstrument finds nothing until that collection has been set,
 * which parsing does not do.
 */
#include "band.h"

#include "io/chunks.h"
#include "util/array.h"
#include "util/refcount.h"
#include "util/text.h"

namespace {

uint32_t fourcc(const char (&s)[5]) {
  return DM_FOURCC(s[0], s[1], s[2], s[3]);
}

// The reads follow the stored layout and each one moves the position, so swapping two lines would
// shift the fields after them.
void readInstrumentRecord(DmInstrument* instrument, DmRiff* chunk) {
  instrument->patch        = DmRiff_readDword(chunk);
  instrument->assign_patch = DmRiff_readDword(chunk);
  for (uint32_t& range : instrument->note_ranges) range = DmRiff_readDword(chunk);
  instrument->channel          = DmRiff_readDword(chunk);
  instrument->options          = DmRiff_readDword(chunk);
  instrument->pan              = DmRiff_readByte(chunk);
  instrument->volume           = DmRiff_readByte(chunk);
  instrument->transpose        = DmRiff_readShort(chunk);
  instrument->channel_priority = DmRiff_readDword(chunk);
  // Values above the maximum are cut instead of refused: a stored 200 becomes 127.
  if (instrument->pan > DmBand_MAX_PAN) instrument->pan = DmBand_MAX_PAN;
  if (instrument->volume > DmBand_MAX_VOLUME) instrument->volume = DmBand_MAX_VOLUME;
}

void readInstrument(DmInstrument* instrument, DmRiff* list) {
  DmRiff child;
  while (DmRiff_readChunk(list, &child)) {
    if (DmRiff_is(&child, fourcc("bins"), 0)) {
      readInstrumentRecord(instrument, &child);
    } else if (DmInt_isList(&child, fourcc("DMRF"))) {
      DmReference_parse(&instrument->reference, &child);
    }
    DmRiff_reportDone(&child);
  }
}

void freeInstruments(DmBand* band) {
  for (uint64_t i = 0; band->instruments != nullptr && i < band->instruments_len; ++i)
    DmInstrument_free(&band->instruments[i]);
  Dm_free(band->instruments);
  band->instruments     = nullptr;
  band->instruments_len = 0;
}

DmResult readInstrumentList(DmBand* band, DmRiff* list) {
  uint32_t count = DmRiff_chunks(list);
  // A second list in the same band replaces the first, and an empty one leaves the band without
  // instruments.
  freeInstruments(band);
  if (count == 0) return DmResult_SUCCESS;
  band->instruments = static_cast<DmInstrument*>(Dm_alloc(sizeof(DmInstrument) * count));
  if (band->instruments == nullptr) return DmResult_MEMORY_EXHAUSTED;
  // The length is set before any child is read, so after an early return freeInstruments still
  // covers the whole array.
  band->instruments_len = count;
  DmRiff child;
  for (uint32_t i = 0; i < count; ++i) {
    if (!DmRiff_readChunk(list, &child) || !DmInt_isList(&child, fourcc("lbin")))
      return DmResult_FILE_CORRUPT;
    readInstrument(&band->instruments[i], &child);
  }
  return DmResult_SUCCESS;
}

void releaseListedBand(DmBand** band) {
  DmBand_release(*band);
}

}  // namespace

DM_ARRAY_DEFINE(DmBandList, DmBand*, releaseListedBand)

extern "C" DmResult DmBand_create(DmBand** out) {
  if (out == nullptr) return DmResult_INVALID_ARGUMENT;
  auto* band = static_cast<DmBand*>(Dm_alloc(sizeof(DmBand)));
  if (band == nullptr) return DmResult_MEMORY_EXHAUSTED;
  DmInt_refInit(&band->reference_count);
  *out = band;
  return DmResult_SUCCESS;
}

extern "C" DmBand* DmBand_retain(DmBand* band) {
  if (band == nullptr) return nullptr;
  DmInt_refAdd(&band->reference_count);
  return band;
}

extern "C" void DmBand_release(DmBand* band) {
  // A null band never reaches the counter. For the others, only the call that brings the count to
  // 0 goes on to free.
  if (band == nullptr || DmInt_refDrop(&band->reference_count) != 0) return;
  freeInstruments(band);
  Dm_free(band);
}

extern "C" DmResult DmBand_parse(DmBand* band, DmRiff* chunk) {
  if (band == nullptr || chunk == nullptr) return DmResult_INVALID_ARGUMENT;
  DmRiff child;
  while (DmRiff_readChunk(chunk, &child)) {
    if (DmRiff_is(&child, fourcc("guid"), 0)) {
      DmGuid_parse(&band->guid, &child);
    } else if (DmInt_isList(&child, fourcc("UNFO"))) {
      DmUnfo_parse(&band->info, &child);
    } else if (DmInt_isList(&child, fourcc("lbil"))) {
      DmResult result = readInstrumentList(band, &child);
      // What was read up to the failure stays in the band, and the caller still has to release it.
      if (result != DmResult_SUCCESS) return result;
    }
    DmRiff_reportDone(&child);
  }
  return DmResult_SUCCESS;
}

extern "C" void DmInstrument_free(DmInstrument* instrument) {
  if (instrument == nullptr) return;
  // Gives up the collection but not the struct, which is an element of the band's array. With the
  // pointer cleared, a second call releases nothing.
  DmDls_release(instrument->dls);
  instrument->dls = nullptr;
}

extern "C" DmDlsInstrument* DmInstrument_getDlsInstrument(DmInstrument* instrument) {
  if (instrument == nullptr || instrument->dls == nullptr) return nullptr;
  // The low byte is the program and the next byte the bank: patch 0x0205 means program 5 in bank
  // 2. Higher bits are ignored.
  uint32_t program = instrument->patch & 0xFF;
  uint32_t bank    = (instrument->patch >> 8) & 0xFF;
  DmDls* dls       = instrument->dls;
  // Counting from the length down to 1 and indexing with i - 1 keeps the unsigned counter from
  // wrapping, also for an empty collection.
  for (uint32_t i = dls->instrument_count; i > 0; --i) {
    DmDlsInstrument* candidate = &dls->instruments[i - 1];
    // Only the low 7 bits of the collection's bank count, so a bank of 0x80000002 still matches 2.
    if ((candidate->bank & 0x7F) == bank && candidate->patch == program) return candidate;
  }
  Dm_report(DmLogLevel_WARN, "DmBand: Instrument patch %d:%d not found in band '%s'", int(bank), int(program),
            DmInt_text(instrument->reference.name));
  return nullptr;
}
