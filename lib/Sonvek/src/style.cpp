/*
 * Turns the bytes of a style file into a DmStyle with its header fields, bands, parts and
 * patterns. DmStyle_parse walks the top-level chunks; for a part or a pattern it fills a zeroed
 * local struct through readPart or readPattern and then copies it into the style's array. After
 * that copy the array owns the heap blocks inside, so the local struct must not be freed. A reader
 * that fails has already freed what it was filling. Patterns name their parts by GUID, and
 * DmStyle_findPart resolves those names once the parts are loaded.
 */
#include "style.h"

#include "io/chunks.h"
#include "util/array.h"
#include "util/refcount.h"

#include <cstring>

namespace {

uint32_t fourcc(const char (&s)[5]) {
  return DM_FOURCC(s[0], s[1], s[2], s[3]);
}

// Widens a range byte in four stretches with growing steps: 190 stays 190, 191 gives 5 x 191 - 760
// = 195, 213 gives 10 x 213 - 1820 = 310 and 255 gives 50 x 255 - 11100 = 1650. The result no
// longer fits the byte it came from.
uint32_t expandRange(uint8_t r) {
  if (r <= 190) return r;
  if (r <= 212) return 5u * r - 760;
  if (r <= 232) return 10u * r - 1820;
  return 50u * r - 11100;
}

// The items of a "note" or "crve" chunk: item k at the first item + k x M, count = bytes left / M.
// An item size of 0 holds no items.
struct Items {
  uint32_t size;
  uint32_t first;
  uint32_t count;
};

Items countItems(DmRiff* chunk) {
  Items items{DmRiff_readDword(chunk), 0, 0};
  items.first = chunk->pos;
  // The division rounds down, so a cut-off last item is left out: with len 50, first 4 and size 22
  // the count is 46 / 22 = 2.
  if (items.size != 0) items.count = (chunk->len - items.first) / items.size;
  return items;
}

// Gives one item its own bounds and position. Items are spaced by the size the file states, not by
// the fields read, so extra bytes at the end of a longer item are skipped.
DmRiff itemAt(const DmRiff* chunk, const Items& items, uint32_t k) {
  DmRiff item = *chunk;
  // Widening k first keeps the product from wrapping at 32 bits.
  item.mem    = chunk->mem + items.first + uint64_t(k) * items.size;
  item.len    = items.size;
  item.pos    = 0;
  return item;
}

// Each read moves the item's position, so the order of these lines is the file layout, 22 bytes in
// all. Two of the range bytes go through expandRange; velocity_range is kept as stored.
void readNote(DmNote* note, DmRiff* item) {
  note->grid_start      = DmRiff_readDword(item);
  note->variation       = DmRiff_readDword(item);
  note->duration        = DmRiff_readDword(item);
  note->time_offset     = DmRiff_readShort(item);
  note->music_value     = DmRiff_readWord(item);
  note->velocity        = DmRiff_readByte(item);
  note->time_range      = expandRange(DmRiff_readByte(item));
  note->duration_range  = expandRange(DmRiff_readByte(item));
  note->velocity_range  = DmRiff_readByte(item);
  note->inversion_id    = DmRiff_readByte(item);
  note->play_mode_flags = DmPlayModeFlags(DmRiff_readByte(item));
}

// The file layout is four 32-bit values, four signed 16-bit values and four single bytes, 28 bytes
// in all.
void readCurve(DmCurve* curve, DmRiff* item) {
  curve->grid_start     = DmRiff_readDword(item);
  curve->variation      = DmRiff_readDword(item);
  curve->duration       = DmRiff_readDword(item);
  curve->reset_duration = DmRiff_readDword(item);
  curve->time_offset    = DmRiff_readShort(item);
  curve->start_value    = DmRiff_readShort(item);
  curve->end_value      = DmRiff_readShort(item);
  curve->reset_value    = DmRiff_readShort(item);
  curve->event_type     = DmCurveType(DmRiff_readByte(item));
  curve->curve_shape    = DmCurveShape(DmRiff_readByte(item));
  curve->cc_data        = DmRiff_readByte(item);
  curve->flags          = DmRiff_readByte(item);
}

// Reads a "note" or "crve" array into a part; a later chunk of the same kind replaces the earlier.
template <typename Record>
DmResult readRecords(DmPart* part, DmRiff* chunk, uint32_t* count, Record** records,
                     void (*read)(Record*, DmRiff*)) {
  Items items = countItems(chunk);
  // The items are read through copies of the chunk, which leave its own position alone, so it is
  // moved to the end here before readPart calls DmRiff_reportDone.
  chunk->pos  = chunk->len;
  // Pointer and count are cleared together before anything can fail, so the DmPart_free below
  // cannot free the old array a second time.
  Dm_free(*records);
  *records = nullptr;
  *count   = 0;
  // An empty chunk still counts as the later one: the part ends up with no records of this kind.
  if (items.count == 0) return DmResult_SUCCESS;
  auto* array = static_cast<Record*>(Dm_alloc(sizeof(Record) * items.count));
  if (array == nullptr) {
    // Frees the other record array as well, because neither readPart nor DmStyle_parse frees the
    // part when this error comes back.
    DmPart_free(part);
    return DmResult_MEMORY_EXHAUSTED;
  }
  for (uint32_t k = 0; k < items.count; ++k) {
    DmRiff item = itemAt(chunk, items, k);
    read(&array[k], &item);
  }
  *records = array;
  *count   = items.count;
  return DmResult_SUCCESS;
}

void readPartHeader(DmPart* part, DmRiff* chunk) {
  DmTimeSignature_parse(&part->time_signature, chunk);
  for (uint32_t& choice : part->variation_choices) choice = DmRiff_readDword(chunk);
  DmGuid_parse(&part->part_id, chunk);
  part->length_measures = DmRiff_readWord(chunk);
  part->play_mode_flags = DmPlayModeFlags(DmRiff_readByte(chunk));
  part->invert_upper    = DmRiff_readByte(chunk);
  part->invert_lower    = DmRiff_readByte(chunk);
  // Moves past one more byte; its value is not kept.
  DmRiff_readByte(chunk);
}

// Accepts the children in any order and passes over kinds it does not know. The part must have
// been through DmPart_init, since readRecords frees whatever the array pointers hold. On an error
// the part has already been emptied.
DmResult readPart(DmPart* part, DmRiff* list) {
  DmRiff child;
  while (DmRiff_readChunk(list, &child)) {
    DmResult result = DmResult_SUCCESS;
    if (DmRiff_is(&child, fourcc("prth"), 0)) {
      readPartHeader(part, &child);
    } else if (DmInt_isList(&child, fourcc("UNFO"))) {
      DmUnfo_parse(&part->info, &child);
    } else if (DmRiff_is(&child, fourcc("note"), 0)) {
      result = readRecords<DmNote>(part, &child, &part->note_count, &part->notes, readNote);
    } else if (DmRiff_is(&child, fourcc("crve"), 0)) {
      result = readRecords<DmCurve>(part, &child, &part->curve_count, &part->curves, readCurve);
    }
    if (result != DmResult_SUCCESS) return result;
    DmRiff_reportDone(&child);
  }
  return DmResult_SUCCESS;
}

// Collects one reference in a local struct and adds a copy to the pattern, even if the list held
// no "prfc" chunk; the fields then stay 0. If the add fails, readPattern frees the pattern.
DmResult readPartReference(DmPattern* pattern, DmRiff* list) {
  DmPartReference reference;
  DmPartReference_init(&reference);
  DmRiff child;
  while (DmRiff_readChunk(list, &child)) {
    if (DmRiff_is(&child, fourcc("prfc"), 0)) {
      DmGuid_parse(&reference.part_id, &child);
      reference.logical_part_id   = DmRiff_readWord(&child);
      reference.variation_lock_id = DmRiff_readByte(&child);
      reference.subchord_level    = DmRiff_readByte(&child);
      reference.priority          = DmRiff_readByte(&child);
      reference.random_variation  = DmVariationType(DmRiff_readByte(&child));
    } else if (DmInt_isList(&child, fourcc("UNFO"))) {
      DmUnfo_parse(&reference.info, &child);
    }
    DmRiff_reportDone(&child);
  }
  return DmPartReferenceList_add(&pattern->parts, reference);
}

DmResult readPattern(DmPattern* pattern, DmRiff* list) {
  DmRiff child;
  while (DmRiff_readChunk(list, &child)) {
    DmResult result = DmResult_SUCCESS;
    if (DmRiff_is(&child, fourcc("ptnh"), 0)) {
      DmTimeSignature_parse(&pattern->time_signature, &child);
      pattern->groove_bottom   = DmRiff_readByte(&child);
      pattern->groove_top      = DmRiff_readByte(&child);
      pattern->embellishment   = DmRiff_readWord(&child);
      pattern->length_measures = DmRiff_readWord(&child);
    } else if (DmInt_isList(&child, fourcc("UNFO"))) {
      DmUnfo_parse(&pattern->info, &child);
    } else if (DmRiff_is(&child, fourcc("rhtm"), 0)) {
      // Whole 32-bit values only: a chunk of 10 bytes gives 2 entries.
      uint32_t count = child.len / 4;
      // A later "rhtm" chunk replaces the earlier one, and the length is 0 whenever the pointer is
      // null.
      Dm_free(pattern->rhythm);
      pattern->rhythm     = nullptr;
      pattern->rhythm_len = 0;
      if (count != 0) {
        pattern->rhythm = static_cast<uint32_t*>(Dm_alloc(sizeof(uint32_t) * count));
        if (pattern->rhythm == nullptr) {
          result = DmResult_MEMORY_EXHAUSTED;
        } else {
          pattern->rhythm_len = count;
          for (uint32_t i = 0; i < count; ++i) pattern->rhythm[i] = DmRiff_readDword(&child);
        }
      }
    } else if (DmInt_isList(&child, fourcc("pref"))) {
      result = readPartReference(pattern, &child);
    }
    if (result != DmResult_SUCCESS) {
      // Frees the references and rhythm gathered so far, so the caller must not add the pattern
      // after an error.
      DmPattern_free(pattern);
      return result;
    }
    DmRiff_reportDone(&child);
  }
  return DmResult_SUCCESS;
}

// The array macros release elements through a pointer to the element, hence these small adapters;
// for the style cache the element is itself a pointer, so its adapter takes a DmStyle**.
void releaseListedPart(DmPart* part) {
  DmPart_free(part);
}
void releaseListedPattern(DmPattern* pattern) {
  DmPattern_free(pattern);
}
void releaseListedReference(DmPartReference* reference) {
  DmPartReference_free(reference);
}
void releaseCachedStyle(DmStyle** style) {
  DmStyle_release(*style);
}

}  // namespace

DM_ARRAY_DEFINE(DmPartReferenceList, DmPartReference, releaseListedReference)
DM_ARRAY_DEFINE(DmPartList, DmPart, releaseListedPart)
DM_ARRAY_DEFINE(DmPatternList, DmPattern, releaseListedPattern)
DM_ARRAY_DEFINE(DmStyleCache, DmStyle*, releaseCachedStyle)

extern "C" DmResult DmStyle_create(DmStyle** out) {
  if (out == nullptr) return DmResult_INVALID_ARGUMENT;
  // Dm_alloc zero-fills, so the fields not set below start as 0 or null, including backing_memory,
  // which the first parse frees before it stores its own buffer.
  auto* style = static_cast<DmStyle*>(Dm_alloc(sizeof(DmStyle)));
  if (style == nullptr) return DmResult_MEMORY_EXHAUSTED;
  DmInt_refInit(&style->reference_count);
  DmBandList_init(&style->bands);
  DmPartList_init(&style->parts);
  DmPatternList_init(&style->patterns);
  *out = style;
  return DmResult_SUCCESS;
}

extern "C" DmStyle* DmStyle_retain(DmStyle* style) {
  if (style == nullptr) return nullptr;
  DmInt_refAdd(&style->reference_count);
  return style;
}

extern "C" void DmStyle_release(DmStyle* style) {
  // Only the call that drops the count to 0 goes on to free the style.
  if (style == nullptr || DmInt_refDrop(&style->reference_count) != 0) return;
  DmPatternList_free(&style->patterns);
  DmBandList_free(&style->bands);
  DmPartList_free(&style->parts);
  Dm_free(style->backing_memory);
  Dm_free(style);
}

extern "C" DmResult DmStyle_parse(DmStyle* style, void* buffer, size_t length) {
  if (style == nullptr) {
    Dm_free(buffer);
    return DmResult_INVALID_ARGUMENT;
  }
  DmRiff riff;
  if (!DmRiff_init(&riff, buffer, length)) {
    Dm_free(buffer);
    return DmResult_FILE_CORRUPT;
  }
  // From here on the buffer is freed by DmStyle_release, so the error returns below must leave it
  // alone. The two returns above free it themselves, which keeps the ownership rule for failed
  // calls.
  Dm_free(style->backing_memory);
  style->backing_memory = buffer;
  DmRiff child;
  while (DmRiff_readChunk(&riff, &child)) {
    DmResult result = DmResult_SUCCESS;
    if (DmRiff_is(&child, fourcc("styh"), 0)) {
      DmTimeSignature_parse(&style->time_signature, &child);
      style->tempo = DmRiff_readDouble(&child);
    } else if (DmRiff_is(&child, fourcc("guid"), 0)) {
      DmGuid_parse(&style->guid, &child);
    } else if (DmRiff_is(&child, fourcc("vers"), 0)) {
      DmVersion_parse(&style->version, &child);
    } else if (DmInt_isList(&child, fourcc("UNFO"))) {
      DmUnfo_parse(&style->info, &child);
    } else if (DmRiff_is(&child, DmInt_RIFF, fourcc("DMBD"))) {
      DmBand* band = nullptr;
      result       = DmBand_create(&band);
      if (result == DmResult_SUCCESS) result = DmBand_parse(band, &child);
      if (result == DmResult_SUCCESS) result = DmBandList_add(&style->bands, band);
      // After a successful add the list holds this reference and DmStyle_release gives it up; only
      // a failure releases the band here.
      if (result != DmResult_SUCCESS) DmBand_release(band);
    } else if (DmInt_isList(&child, fourcc("part"))) {
      DmPart part;
      DmPart_init(&part);
      result = readPart(&part, &child);
      if (result == DmResult_SUCCESS) {
        result = DmPartList_add(&style->parts, part);
        // Needed only when the add fails, since a failed readPart has already freed the part's
        // arrays.
        if (result != DmResult_SUCCESS) DmPart_free(&part);
      }
    } else if (DmInt_isList(&child, fourcc("pttn"))) {
      DmPattern pattern;
      DmPattern_init(&pattern);
      result = readPattern(&pattern, &child);
      if (result == DmResult_SUCCESS) {
        result = DmPatternList_add(&style->patterns, pattern);
        if (result != DmResult_SUCCESS) DmPattern_free(&pattern);
      }
    }
    // What was read before the error stays in the style until it is released.
    if (result != DmResult_SUCCESS) return result;
    DmRiff_reportDone(&child);
  }
  return DmResult_SUCCESS;
}

// Linear search; the first part with a matching GUID wins. The result points into the style's
// array, so it goes stale when a further parse makes that array grow.
extern "C" DmPart* DmStyle_findPart(DmStyle* style, DmPartReference* reference) {
  if (style == nullptr || reference == nullptr) return nullptr;
  for (uint64_t i = 0; i < style->parts.length; ++i)
    if (DmGuid_equals(&style->parts.data[i].part_id, &reference->part_id)) return &style->parts.data[i];
  return nullptr;
}

// Counts leading entries up to the first whose low 28 bits are all 0; the top four bits are
// ignored. For 0x1, 0x80000002, 0x10000000, 0x4 the result is 2, because the third entry has only
// a top bit set and the fourth is not reached.
extern "C" uint32_t DmPart_getValidVariationCount(DmPart* part) {
  if (part == nullptr) return 0;
  uint32_t count = 0;
  while (count < 32 && (part->variation_choices[count] & 0x0FFFFFFF) != 0) ++count;
  return count;
}

extern "C" void DmPart_init(DmPart* part) {
  // Null array pointers with counts of 0 let DmPart_free run on a part that never got any records.
  if (part != nullptr) std::memset(part, 0, sizeof *part);
}

// Frees what the part owns but not the struct, which may sit on the stack or inside an array.
// Clearing the fields makes a second call harmless.
extern "C" void DmPart_free(DmPart* part) {
  if (part == nullptr) return;
  Dm_free(part->notes);
  Dm_free(part->curves);
  part->notes       = nullptr;
  part->curves      = nullptr;
  part->note_count  = 0;
  part->curve_count = 0;
}

extern "C" void DmPattern_init(DmPattern* pattern) {
  if (pattern == nullptr) return;
  // The zeroing must come before the list's init, or it would overwrite what that sets up.
  std::memset(pattern, 0, sizeof *pattern);
  DmPartReferenceList_init(&pattern->parts);
}

extern "C" void DmPattern_free(DmPattern* pattern) {
  if (pattern == nullptr) return;
  DmPartReferenceList_free(&pattern->parts);
  Dm_free(pattern->rhythm);
  pattern->rhythm     = nullptr;
  pattern->rhythm_len = 0;
}

extern "C" void DmPartReference_init(DmPartReference* reference) {
  if (reference != nullptr) std::memset(reference, 0, sizeof *reference);
}

// References need no work when they are freed; the array's release adapter still calls this.
extern "C" void DmPartReference_free(DmPartReference*) {}
