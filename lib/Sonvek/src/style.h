/* Styles: tempo, time signature, bands, parts (note and curve sequences in up to 32 variations)
 * and patterns (which parts play together, for which groove levels and embellishments). */
#ifndef SONVEK_STYLE_H
#define SONVEK_STYLE_H

#include <sonvek/band.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Single bits that can be combined: a byte of 6 is CHORD_ROOT with SCALE_INTERVALS. FIXED is the
   absence of bits, so compare with it instead of masking. */
typedef enum DmPlayModeFlags {
  DmPlayMode_FIXED           = 0,
  DmPlayMode_KEY_ROOT        = 1,
  DmPlayMode_CHORD_ROOT      = 2,
  DmPlayMode_SCALE_INTERVALS = 4,
  DmPlayMode_CHORD_INTERVALS = 8,
  DmPlayMode_NONE            = 16,
  DmPlayMode_MAX             = 0xFF, /* files may hold any byte */
} DmPlayModeFlags;

/* MAX widens the range of the enum to 0 to 255. Without it the largest value, 6, would limit the
   range to 0 to 7, and the C++ cast from an arbitrary file byte could fall outside. */
typedef enum DmCurveType {
  DmCurveType_PITCH_BEND      = 3,
  DmCurveType_CONTROL_CHANGE  = 4,
  DmCurveType_MONO_AFTERTOUCH = 5,
  DmCurveType_POLY_AFTERTOUCH = 6,
  DmCurveType_MAX             = 0xFF,
} DmCurveType;

typedef enum DmCurveShape {
  DmCurveShape_LINEAR  = 0,
  DmCurveShape_INSTANT = 1,
  DmCurveShape_EXP     = 2,
  DmCurveShape_LOG     = 3,
  DmCurveShape_SINE    = 4,
  DmCurveShape_MAX     = 0xFF,
} DmCurveShape;

typedef enum DmCurveFlags {
  DmCurveFlags_RESET = 1,
} DmCurveFlags;

/* Unlisted values pass through the cast unchanged, so a switch over this type needs a default
   case. */
typedef enum DmVariationType {
  DmVariation_SEQUENTIAL   = 0,
  DmVariation_RANDOM       = 1,
  DmVariation_RANDOM_START = 2,
  DmVariation_NO_REPEAT    = 3,
  DmVariation_MAX          = 0xFF, /* files may hold 4 (random row) and others */
} DmVariationType;

/* Not the file layout: readNote fills it field by field, and the two 32-bit ranges come from
   single bytes. */
typedef struct DmNote {
  uint32_t grid_start;
  uint32_t variation;
  uint32_t duration;
  int16_t time_offset;
  uint16_t music_value;
  uint8_t velocity;
  /* Expanded by expandRange, so 0 to 1650. */
  uint32_t time_range;
  uint32_t duration_range;
  uint8_t velocity_range;
  uint8_t inversion_id;
  DmPlayModeFlags play_mode_flags;
} DmNote;

typedef struct DmCurve {
  uint32_t grid_start;
  uint32_t variation;
  uint32_t duration;
  uint32_t reset_duration;
  int16_t time_offset;
  int16_t start_value;
  int16_t end_value;
  int16_t reset_value;
  DmCurveType event_type;
  DmCurveShape curve_shape;
  uint8_t cc_data;
  /* Kept as the raw byte; test it with DmCurveFlags_RESET as a mask. */
  uint8_t flags;
} DmCurve;

/* Owns `notes` and `curves`. Plain copies share these pointers, so only one copy may be passed to
   DmPart_free. */
typedef struct DmPart {
  DmUnfo info;
  DmTimeSignature time_signature;
  /* Used from the front; DmPart_getValidVariationCount finds where the filled entries end. */
  uint32_t variation_choices[32];
  DmGuid part_id;
  uint16_t length_measures;
  DmPlayModeFlags play_mode_flags;
  uint8_t invert_upper;
  uint8_t invert_lower;
  uint32_t note_count;
  DmNote* notes;
  uint32_t curve_count;
  DmCurve* curves;
} DmPart;

/* Refers to its part by GUID, not by pointer, so parts and patterns may come in any order in the
   file and the part may turn out not to exist. */
typedef struct DmPartReference {
  DmGuid part_id;
  DmUnfo info;
  uint16_t logical_part_id;
  uint8_t variation_lock_id;
  uint8_t subchord_level;
  uint8_t priority;
  DmVariationType random_variation;
} DmPartReference;

DM_ARRAY_DECLARE(DmPartReferenceList, DmPartReference)

typedef struct DmPattern {
  DmUnfo info;
  DmTimeSignature time_signature;
  uint8_t groove_bottom;
  uint8_t groove_top;
  uint16_t embellishment;
  uint16_t length_measures;
  /* Number of entries in `rhythm`, which is null when this is 0. */
  uint32_t rhythm_len;
  uint32_t* rhythm;
  DmPartReferenceList parts;
} DmPattern;

DM_ARRAY_DECLARE(DmPartList, DmPart)
DM_ARRAY_DECLARE(DmPatternList, DmPattern)

struct DmStyle {
  uint64_t reference_count; /* changed with atomic operations only */
  /* The whole file buffer, freed with the style. */
  void* backing_memory;
  DmGuid guid;
  DmUnfo info;
  DmVersion version;
  DmTimeSignature time_signature;
  double tempo;
  DmBandList bands;
  DmPartList parts;
  DmPatternList patterns;
  bool empty_pattern_warned; /* patterns of 0 measures were reported once */
};

DmResult DmStyle_create(DmStyle** out);
DmStyle* DmStyle_retain(DmStyle* style);
void DmStyle_release(DmStyle* style);
/* The style owns `buffer` from then on, also when the parse fails. */
DmResult DmStyle_parse(DmStyle* style, void* buffer, size_t length);
/* The result belongs to the style and must not be freed; null when no part matches. */
DmPart* DmStyle_findPart(DmStyle* style, DmPartReference* reference);
uint32_t DmPart_getValidVariationCount(DmPart* part);

/* Run the init calls before the matching free; the free calls release contents, not the struct
   itself. */
void DmPart_init(DmPart* part);
void DmPart_free(DmPart* part);
void DmPattern_init(DmPattern* pattern);
void DmPattern_free(DmPattern* pattern);
void DmPartReference_init(DmPartReference* reference);
void DmPartReference_free(DmPartReference* reference);

#ifdef __cplusplus
}
#endif

#endif
