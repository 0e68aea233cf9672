/* The loader: the library's only way to files. Resolvers registered by the host turn names into
 * heap blocks; segments load by name, styles and DLS collections by reference and stay cached by
 * GUID. Downloading a segment fetches its styles, bands and the collections of their instruments. */
#ifndef SONVEK_LOADER_H
#define SONVEK_LOADER_H

#include <sonvek/segment.h>
#include <sonvek/style.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum DmLoaderOptions {
  DmLoader_DEFAULT  = 0,
  DmLoader_DOWNLOAD = 1, /* download each segment right after loading it */
} DmLoaderOptions;

typedef struct DmLoader DmLoader;

DmResult DmLoader_create(DmLoader** out, DmLoaderOptions options);
DmLoader* DmLoader_retain(DmLoader* loader);
void DmLoader_release(DmLoader* loader);
DmResult DmLoader_addResolver(DmLoader* loader, DmLoaderResolverCallback resolve, void* context);

/* A new segment owned by the caller; segments are never cached. */
DmResult DmLoader_getSegment(DmLoader* loader, const char* name, DmSegment** out);
/* Cached by the reference's GUID; the caller gets its own reference. */
DmResult DmLoader_getStyle(DmLoader* loader, const DmReference* reference, DmStyle** out);
DmResult DmLoader_getDownloadableSound(DmLoader* loader, const DmReference* reference, DmDls** out);

DmResult DmSegment_download(DmSegment* segment, DmLoader* loader);
DmResult DmStyle_download(DmStyle* style, DmLoader* loader);
DmResult DmBand_download(DmBand* band, DmLoader* loader);

#ifdef __cplusplus
}
#endif

#endif
