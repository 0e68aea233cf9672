/* The RIFF cursor and the chunks every DirectMusic form shares. The cursor walks a tree inside one
 * byte buffer without copying it; the records filled here point into those bytes. */
#ifndef SONVEK_IO_RIFF_H
#define SONVEK_IO_RIFF_H

#include <sonvek/sonvek.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A four-character code as the little-endian number of its bytes. */
#define DM_FOURCC(a, b, c, d)                                                                \
  ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | \
   ((uint32_t)(uint8_t)(d) << 24))

/* A cursor over one chunk's data: `mem` is its first data byte (after the header and, for "RIFF" and
 * "LIST", after the type), `typ` is 0 for plain chunks. */
typedef struct DmRiff {
  const uint8_t* mem;
  uint32_t len;
  uint32_t pos;
  uint32_t id;
  uint32_t typ;
} DmRiff;

typedef struct DmVersion {
  uint32_t ms;
  uint32_t ls;
} DmVersion;

typedef struct DmUnfo {
  char* unam;
} DmUnfo;

typedef struct DmInfo {
  const char* inam;
  const char* icmt;
  const char* icop;
  const char* ieng;
  const char* isbj;
  const char* isft;
  const char* date;
} DmInfo;

typedef struct DmReference {
  DmGuid class_id;
  uint32_t valid_data;
  DmGuid guid;
  const char* name;
  const char* file;
  DmVersion version;
} DmReference;

typedef struct DmTimeSignature {
  uint8_t beats_per_measure;
  uint8_t beat;
  uint16_t grids_per_beat;
} DmTimeSignature;

/* Opens the top-level chunk: false for a null argument, fewer than 12 bytes, or a size that does
 * not fit the buffer. Neither the id nor the form type is compared. */
bool DmRiff_init(DmRiff* riff, const void* buffer, size_t length);
bool DmRiff_is(const DmRiff* riff, uint32_t id, uint32_t type);
/* The next child, or false when none is left. A child that runs past its parent is cut to the
 * bytes left and ends the walk. */
bool DmRiff_readChunk(DmRiff* parent, DmRiff* child);
/* Number of children counted from the start; `pos` is kept. */
uint32_t DmRiff_chunks(DmRiff* riff);

/* Copies the next n bytes and advances; a short read fills the destination with zeros, keeps `pos`
 * and reports. */
bool DmRiff_read(DmRiff* riff, void* destination, size_t n);
uint8_t DmRiff_readByte(DmRiff* riff);
uint16_t DmRiff_readWord(DmRiff* riff);
int16_t DmRiff_readShort(DmRiff* riff);
int32_t DmRiff_readInt(DmRiff* riff);
uint32_t DmRiff_readDword(DmRiff* riff);
double DmRiff_readDouble(DmRiff* riff);
/* The 8-bit text at `pos`; `pos` moves past its terminator. A text without terminator inside the
 * chunk is reported and gives the empty text. */
const char* DmRiff_readString(DmRiff* riff);
/* The UTF-16 text at the start of the data, or null (reported) when it has no terminator inside
 * the chunk. */
const uint16_t* DmRiff_readStringUtf(DmRiff* riff);
/* Warns when the chunk was not read to its end. */
void DmRiff_reportDone(DmRiff* riff);

/* Converts a UTF-16 text unit by unit: UTF-8 below U+0800, '?' for every other unit. The output is
 * never longer than the UTF-16 storage, so `out` may be the text itself. */
char* Dm_utf16ToUtf8Inline(char* out, const uint16_t* text);

void DmGuid_parse(DmGuid* guid, DmRiff* riff);
void DmVersion_parse(DmVersion* version, DmRiff* riff);
void DmTimeSignature_parse(DmTimeSignature* signature, DmRiff* riff);
void DmUnfo_parse(DmUnfo* unfo, DmRiff* riff);
void DmInfo_parse(DmInfo* info, DmRiff* riff);
void DmReference_parse(DmReference* reference, DmRiff* riff);

#ifdef __cplusplus
}
#endif

#endif
