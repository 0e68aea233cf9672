/* Sonvek: the DirectMusic library's public interface. Plain C-compatible declarations; the library
 * never throws, every fallible call returns a DmResult. */
#ifndef SONVEK_SONVEK_H
#define SONVEK_SONVEK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A larger number is more verbose. */
typedef enum DmLogLevel {
  DmLogLevel_FATAL = 10,
  DmLogLevel_ERROR = 20,
  DmLogLevel_WARN = 30,
  DmLogLevel_INFO = 40,
  DmLogLevel_DEBUG = 50,
  DmLogLevel_TRACE = 60,
} DmLogLevel;

typedef void (*DmLogHandler)(void* context, DmLogLevel level, const char* message);

/* Installs the process-wide log handler; messages above `level` are dropped. A null handler
 * switches reporting off. Set it before other threads use the library. */
void Dm_setLogger(DmLogLevel level, DmLogHandler handler, void* context);

/* Formats a message and hands it to the handler. The text is cut to 4094 characters; the pointer
 * the handler gets stays valid only until the same thread reports again. */
void Dm_report(DmLogLevel level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

#ifdef __cplusplus
}
#endif

#endif
