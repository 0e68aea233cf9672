/* Sonvek: the DirectMusic library's public interface. Plain C-compatible declarations; the library
 * never throws, every fallible call returns a DmResult.
 *
 * This header is the library frame: results, the process-wide log, heap and random hooks, GUIDs,
 * the command and embellishment values and the typed-array family. The file formats have their own
 * headers (<sonvek/io/riff.h>, <sonvek/dls.h>, <sonvek/band.h>, <sonvek/message.h>,
 * <sonvek/segment.h>, <sonvek/style.h>, <sonvek/util/musictime.h>). */
#ifndef SONVEK_SONVEK_H
#define SONVEK_SONVEK_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum DmResult {
  DmResult_SUCCESS          = 0,
  DmResult_INVALID_ARGUMENT = 1,
  DmResult_INVALID_STATE    = 2,
  DmResult_MEMORY_EXHAUSTED = 3,
  DmResult_NOT_FOUND        = 4,
  DmResult_FILE_CORRUPT     = 5,
  DmResult_MUTEX_ERROR      = 6,
} DmResult;

/* A larger number is more verbose. */
typedef enum DmLogLevel {
  DmLogLevel_FATAL = 10,
  DmLogLevel_ERROR = 20,
  DmLogLevel_WARN  = 30,
  DmLogLevel_INFO  = 40,
  DmLogLevel_DEBUG = 50,
  DmLogLevel_TRACE = 60,
} DmLogLevel;

typedef void (*DmLogHandler)(void* context, DmLogLevel level, const char* message);
typedef void* (*DmMemoryAlloc)(void* context, size_t length);
typedef void (*DmMemoryFree)(void* context, void* block);
typedef uint32_t (*DmRng)(void* context);

/* Installs the process-wide log handler; messages above `level` are dropped. A null handler
 * switches reporting off. Set it before other threads use the library. */
void Dm_setLogger(DmLogLevel level, DmLogHandler handler, void* context);
/* Installs the built-in logger, which writes coloured lines with a UTC stamp to standard error. */
void Dm_setLoggerDefault(DmLogLevel level);
void Dm_setLoggerLevel(DmLogLevel level);

/* Formats a message and hands it to the handler. The text is cut to 4094 characters; the pointer
 * the handler gets stays valid only until the same thread reports again. */
void Dm_report(DmLogLevel level, const char* format, ...)
#if defined(__MINGW_PRINTF_FORMAT)
    /* MinGW's "printf" checks against Microsoft's runtime; the build formats with MinGW's own. */
    __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

/* The heap hooks can be replaced only before the first allocation. */
DmResult Dm_setHeapAllocator(DmMemoryAlloc alloc, DmMemoryFree free, void* context);
/* Zero-filled block, or null. */
void* Dm_alloc(size_t length);
void Dm_free(void* block);

/* A null generator restores the platform's. */
void Dm_setRandomNumberGenerator(DmRng rng, void* context);
uint32_t Dm_rand(void);
/* Between range - (range - 1) / 2 and range; 0 for a range of 0. */
int32_t Dm_randRange(int32_t range);

typedef enum DmEmbellishmentType {
  DmEmbellishment_NONE          = 0,
  DmEmbellishment_GROOVE        = 1,
  DmEmbellishment_FILL          = 2,
  DmEmbellishment_INTRO         = 3,
  DmEmbellishment_BREAK         = 4,
  DmEmbellishment_END           = 5,
  DmEmbellishment_END_AND_INTRO = 6,
} DmEmbellishmentType;

typedef enum DmCommandType {
  DmCommand_GROOVE        = 0,
  DmCommand_FILL          = 1,
  DmCommand_INTRO         = 2,
  DmCommand_BREAK         = 3,
  DmCommand_END           = 4,
  DmCommand_END_AND_INTRO = 5,
} DmCommandType;

DmCommandType Dm_embellishmentToCommand(DmEmbellishmentType embellishment);

/* 16 raw bytes in file order. */
typedef struct DmGuid {
  uint8_t data[16];
} DmGuid;

bool DmGuid_equals(const DmGuid* a, const DmGuid* b);
/* Writes at most `length` bytes (terminator included); returns the length of the whole text (36),
 * or 0 for a null GUID. */
size_t DmGuid_toString(const DmGuid* guid, char* out, size_t length);

/* Reference-counted objects of the library; each has create, retain and release calls. */
typedef struct DmSegment DmSegment;
typedef struct DmStyle DmStyle;
typedef struct DmBand DmBand;
typedef struct DmDls DmDls;

/* Typed arrays: `data`, `length` and `capacity` (element counts). `add` stores a copy and doubles
 * the storage (10 elements first); `get` does no bounds check; `free` releases every element. */
#define DM_ARRAY_DECLARE(Name, Element)                \
  typedef struct Name {                                \
    Element* data;                                     \
    uint64_t length;                                   \
    uint64_t capacity;                                 \
  } Name;                                              \
  void Name##_init(Name* array);                       \
  DmResult Name##_add(Name* array, Element value);     \
  Element Name##_get(const Name* array, size_t index); \
  void Name##_free(Name* array);

DM_ARRAY_DECLARE(DmBandList, DmBand*)
DM_ARRAY_DECLARE(DmStyleCache, DmStyle*)
DM_ARRAY_DECLARE(DmDlsCache, DmDls*)

/* Returns a heap block holding the whole file (freed by the library with Dm_free) and stores its
 * length, or null when the resolver does not have the file. */
typedef void* (*DmLoaderResolverCallback)(void* context, const char* file, size_t* length);

typedef struct DmResolver {
  DmLoaderResolverCallback resolve;
  void* context;
} DmResolver;

DM_ARRAY_DECLARE(DmResolverList, DmResolver)

#ifdef __cplusplus
}
#endif

#endif
